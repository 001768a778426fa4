// LoadFirmwareImage of a file with two sections of 300,000 steps that carry
// all three bit arrays, against a plain read of the same file plus one codec
// pass over its words (the least any reader must do), measured in the same
// run. Also: the header readers on that file against a file without steps.
// Prints the ratios (1.0: as fast as the reference); the goal is >= 0.5.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "firmwarefile/firmwarecodec.h"
#include "firmwarefile/firmwarefile.h"
#include "firmwarefile/firmwarewriter.h"

namespace {

double Seconds(const std::chrono::steady_clock::time_point& t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

template <class F>
double Best(int lRuns, F fn)
{
    double dBest = 1e30;
    for (int i = 0; i < lRuns; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        fn();
        dBest = std::min(dBest, Seconds(t0));
    }
    return dBest;
}

std::vector<FWWRITESTEP> Steps(int lCount, uint32_t dwSeed)
{
    std::vector<FWWRITESTEP> vec(static_cast<size_t>(lCount));
    uint32_t x = dwSeed;
    for (FWWRITESTEP& st : vec) {
        st.dwControl = FWSTEP_SHIFT_DR;
        st.dwWait = 7u << 16;
        st.dwBits = 64;
        for (auto* p : {&st.vecInput, &st.vecExpected, &st.vecMask})
            for (int w = 0; w < 2; ++w)
                p->push_back(x = x * 1664525u + 1013904223u);
    }
    return vec;
}

} // namespace

int main(int argc, char** argv)
{
    const int lSteps = argc > 1 ? atoi(argv[1]) : 300000;
    char szBig[] = "/tmp/bench_fw_big_XXXXXX";
    char szSmall[] = "/tmp/bench_fw_small_XXXXXX";
    close(mkstemp(szBig));
    close(mkstemp(szSmall));
    const std::vector<uint8_t> vecBig = MakeFirmwareFile(MakeTaggedPlan(20, 3, 0x10000, 0, 0, Steps(lSteps, 1), Steps(lSteps, 2)));
    if (!SaveFirmwareFile(szBig, vecBig) || !SaveFirmwareFile(szSmall, MakeFirmwareFile(MakeTaggedPlan(20, 3, 0x10000, 0, 0)))) {
        fprintf(stderr, "cannot write the bench files\n");
        return 1;
    }

    volatile uint32_t dwSink = 0;
    const double dRef = Best(5, [&] {
        FILE* p = fopen(szBig, "rb");
        std::vector<uint8_t> vec(vecBig.size());
        const size_t n = fread(vec.data(), 1, vec.size(), p);
        fclose(p);
        CFwCodec oCodec;
        for (size_t i = FWFILE_IDENT_LEN; i + 4 <= n; i += 4)
            oCodec.Decode(static_cast<uint32_t>(vec[i]) | vec[i + 1] << 8 | vec[i + 2] << 16 | static_cast<uint32_t>(vec[i + 3]) << 24);
        dwSink = dwSink + oCodec.Check();
    });
    uint32_t dwError = 0;
    const double dLoad = Best(5, [&] {
        FWIMAGE* pst = nullptr;
        dwError |= LoadFirmwareImage(&pst, szBig);
        FreeFirmwareImage(pst);
    });
    FWFILEINFO st;
    const double dHeaderBig = Best(200, [&] { dwError |= ReadFirmwareFileInfo(szBig, &st); });
    const double dHeaderSmall = Best(200, [&] { dwError |= ReadFirmwareFileInfo(szSmall, &st); });
    unlink(szBig);
    unlink(szSmall);
    if (dwError) {
        fprintf(stderr, "a read failed (%u)\n", dwError);
        return 1;
    }
    printf("file: %zu bytes, 2 x %d steps\n", vecBig.size(), lSteps);
    printf("plain read + codec pass: %.4f s, LoadFirmwareImage: %.4f s, ratio %.2f (goal >= 0.5)\n", dRef, dLoad, dRef / dLoad);
    printf("header reader, small file / big file: ratio %.2f (about 1: does not grow with the file)\n",
           dHeaderSmall / dHeaderBig);
    return 0;
}
