// libFuzzer target for the firmware-file reader. Besides crashes, sanitizer
// reports and hangs it checks that
// - the file header reader and the buffer header reader agree (code and values),
// - the full reader agrees with them on the header and yields an image only
//   with code 0,
// - an accepted image, written again, gives back the input up to check word 2.
// Build (from the project folder):
//   clang++ -std=c++17 -g -O1 -fsanitize=fuzzer,address,undefined -I cardaccess/core \
//     fuzz/fuzz_firmwarefile.cpp cardaccess/core/firmwarefile/firmwarefile.cpp cardaccess/core/firmwarefile/firmwarewriter.cpp -o fuzz_firmwarefile
// Run (new inputs go to the first folder, the seeds stay as they are):
//   ./fuzz_firmwarefile -seed=1 -runs=20000 -max_len=4096 "$(mktemp -d)" fuzz/corpus/firmwarefile
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

#include "firmwarefile/firmwarefile.h"
#include "firmwarefile/firmwarewriter.h"

namespace {

void Fail(const char* pszWhat)
{
    fprintf(stderr, "fuzz_firmwarefile: %s\n", pszWhat);
    abort();
}

// A file in memory that the path-based readers can open.
class CMemFile {
public:
    CMemFile()
    {
        m_lFd = memfd_create("fwfuzz", 0);
        if (m_lFd < 0)
            Fail("memfd_create failed");
        snprintf(m_szPath, sizeof(m_szPath), "/proc/self/fd/%d", m_lFd);
    }
    void Set(const uint8_t* pbData, size_t nSize)
    {
        if (ftruncate(m_lFd, 0) != 0 || pwrite(m_lFd, pbData, nSize, 0) != static_cast<ssize_t>(nSize))
            Fail("memfd write failed");
    }
    const char* Path() const { return m_szPath; }

private:
    int m_lFd = -1;
    char m_szPath[64] = {};
};

bool Same(const FWFILEINFO& a, const FWFILEINFO& b) { return memcmp(&a, &b, sizeof(a)) == 0; }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pbData, size_t nSize)
{
    static CMemFile s_oFile;
    static const char s_cEmpty = 0;
    const char* pc = nSize ? reinterpret_cast<const char*>(pbData) : &s_cEmpty;

    const FWFILEINFO stPreset = {0x11111111, 0x22222222, 0x33333333, 0x44444444, 0x55555555};
    FWFILEINFO stBuffer = stPreset, stFile = stPreset;
    const uint32_t dwBuffer = ReadFirmwareBufferInfo(pc, nSize, &stBuffer);
    s_oFile.Set(pbData, nSize);
    const uint32_t dwFile = ReadFirmwareFileInfo(s_oFile.Path(), &stFile);
    if (dwBuffer != dwFile || !Same(stBuffer, stFile))
        Fail("file and buffer header readers disagree");

    FWIMAGE* pstImage = nullptr;
    const uint32_t dwLoad = LoadFirmwareBuffer(&pstImage, pc, nSize);
    if ((dwLoad == 0) != (pstImage != nullptr))
        Fail("an image without code 0, or code 0 without an image");
    if (dwBuffer != 0 && dwLoad != dwBuffer)
        Fail("the full reader disagrees on a header error");
    if (!pstImage)
        return 0;
    if (dwBuffer != 0)
        Fail("an image of a file whose header fails");
    // The image's header words are what the header reader returned.
    FWFILEINFO stImage = stPreset;
    stImage.dwDeviceType = pstImage->adwHeader[0];
    stImage.dwComponentId = pstImage->adwHeader[1];
    stImage.dwVersion = pstImage->adwHeader[2];
    if (pstImage->dwFormat == FWFORMAT_TAGGED) {
        const uint32_t adwTag[5] = {FWTAG_DEVICE_TYPE, FWTAG_COMPONENT, FWTAG_VERSION, FWTAG_MIN_DRIVER, FWTAG_MIN_BASE};
        uint32_t* apdw[5] = {&stImage.dwDeviceType, &stImage.dwComponentId, &stImage.dwVersion,
                             &stImage.dwMinDriverBuild, &stImage.dwMinBaseFirmware};
        for (int i = 0; i < 5; ++i) {
            *apdw[i] = (&stPreset.dwDeviceType)[i];
            for (uint32_t t = 0; t < pstImage->dwTagCount; ++t)
                if (pstImage->astTags[t].dwTag == adwTag[i] && pstImage->astTags[t].dwLength > 0)
                    *apdw[i] = pstImage->astTags[t].pdwData[0];
        }
    }
    if (!Same(stImage, stBuffer))
        Fail("the image's header differs from the header reader's");
    const std::vector<uint8_t> vecAgain = MakeFirmwareFile(FirmwarePlanFromImage(*pstImage));
    FreeFirmwareImage(pstImage);
    if (vecAgain.size() > nSize || memcmp(vecAgain.data(), pbData, vecAgain.size()) != 0)
        Fail("an accepted image written again differs from its input");
    return 0;
}
