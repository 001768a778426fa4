// Shared by the kernel tests: JTAG images for the stand-in's kernel-driver
// model (its own erase / program / verify instructions) and a kernel handle
// that records requests instead of sending them.
#ifndef ZELM_TEST_KERNELFIXTURE_H
#define ZELM_TEST_KERNELFIXTURE_H

#include <deque>
#include <vector>

#include "jtagchain.h"
#include "kernelhandle.h"

// A JTAG image built in memory.
struct TESTIMAGE {
    std::deque<std::vector<uint32_t>> dqArrays;
    std::vector<JTAGSTEP> vecSteps;
    JTAGPROGRAM stProgram = {true, 0, nullptr, 0};

    const uint32_t* Keep(const std::vector<uint32_t>& vec)
    {
        if (vec.empty())
            return nullptr;
        dqArrays.push_back(vec);
        return dqArrays.back().data();
    }
    void Step(uint16_t wKind, uint32_t dwBits, const std::vector<uint32_t>& vecIn = {},
              const std::vector<uint32_t>& vecOut = {}, const std::vector<uint32_t>& vecMask = {},
              uint32_t dwClocks = 0, uint16_t wWaitMs = 0)
    {
        JTAGSTEP s = {};
        s.wKind = wKind;
        s.dwBits = dwBits;
        s.dwClocks = dwClocks;
        s.wWaitMs = wWaitMs;
        s.pdwInput = Keep(vecIn);
        s.pdwOutput = Keep(vecOut);
        s.pdwMask = Keep(vecMask);
        s.wFlags = static_cast<uint16_t>((s.pdwInput ? JTAGSTEP_HAS_INPUT : 0) | (s.pdwOutput ? JTAGSTEP_HAS_OUTPUT : 0) |
                                         (s.pdwMask ? JTAGSTEP_HAS_MASK : 0));
        vecSteps.push_back(s);
        Seal();
    }
    void Seal()
    {
        stProgram.pstSteps = vecSteps.data();
        stProgram.dwStepCount = static_cast<uint32_t>(vecSteps.size());
    }
};

// Erase, program the words (word 0 is the user code) and verify them, as the model's devices take it.
inline void BuildProgramImage(TESTIMAGE& rImage, int32_t lDeviceType, const std::vector<uint32_t>& vecWords)
{
    const uint32_t dwIr = FindJtagDevice(lDeviceType)->dwIrBits;
    rImage.stProgram.dwDeviceType = static_cast<uint32_t>(lDeviceType);
    rImage.Step(JTAGSTEP_RESET, 0);
    rImage.Step(JTAGSTEP_INSTRUCTION, dwIr, {0x03});
    rImage.Step(JTAGSTEP_WAIT, 0, {}, {}, {}, 10, 0);
    rImage.Step(JTAGSTEP_INSTRUCTION, dwIr, {0x05});
    for (uint32_t dw : vecWords)
        rImage.Step(JTAGSTEP_DATA, 32, {dw});
    rImage.Step(JTAGSTEP_INSTRUCTION, dwIr, {0x06});
    for (uint32_t dw : vecWords)
        rImage.Step(JTAGSTEP_DATA, 32, {0}, {dw});
    rImage.Step(JTAGSTEP_RESET, 0);
}

// Answers reads from a script (0 when it runs out) and records every request.
class CRecordingKernel : public zelmvjlinux::CKernelHandleLinux {
public:
    struct ENTRY {
        uint32_t dwCommand, dwOffset, dwData;
        bool operator==(const ENTRY& o) const
        {
            return dwCommand == o.dwCommand && dwOffset == o.dwOffset && dwData == o.dwData;
        }
    };
    std::vector<ENTRY> vecSent;
    std::vector<uint32_t> vecAnswers;
    size_t nNextAnswer = 0;
    uint32_t dwLists = 0;

    uint32_t KernelReadSingle(uint32_t dwCommand, uint32_t dwOffset) override
    {
        const uint32_t dw = nNextAnswer < vecAnswers.size() ? vecAnswers[nNextAnswer++] : 0;
        vecSent.push_back({dwCommand, dwOffset, dw});
        return dw;
    }
    uint32_t KernelWriteSingle(uint32_t dwCommand, uint32_t dwOffset, uint32_t dwData) override
    {
        vecSent.push_back({dwCommand, dwOffset, dwData});
        return 0;
    }
    uint32_t KernelReadWriteList(uint32_t* pdwCommands, uint32_t* pdwOffsets, uint32_t* pdwData, uint32_t dwCount,
                                 uint32_t) override
    {
        ++dwLists;
        for (uint32_t i = 0; i < dwCount; ++i)
            vecSent.push_back({pdwCommands[i], pdwOffsets[i], pdwData[i]});
        return 0;
    }
};

#endif
