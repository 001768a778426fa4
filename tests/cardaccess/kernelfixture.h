// Shared by the kernel tests: the stand-in with one card for its kernel-driver
// model, JTAG images for the model (its own erase / program / verify
// instructions) and a kernel handle that records requests instead of sending them.
#ifndef ZELM_TEST_KERNELFIXTURE_H
#define ZELM_TEST_KERNELFIXTURE_H

#include <QtTest>

#include <cstdlib>
#include <deque>
#include <vector>

#include "binding/drvlib.h"
#include "firmwarefile/firmwarewriter.h"
#include "kernel/jtagchain.h"
#include "kernel/kernelhandle.h"

// The stand-in loaded with one card from an inventory of its own, its trace
// and its persistent state in a folder of the test.
class CKernelModel {
public:
    // Points the stand-in at files in sDir (before the first Load).
    void Init(const QString& sDir)
    {
        m_sInventory = sDir + "/inventory.conf";
        m_sTrace = sDir + "/trace.txt";
        m_sState = sDir + "/state";
        setenv("ZELM_SIM_CONFIG", m_sInventory.toLocal8Bit().constData(), 1);
        setenv("ZELM_SIM_TRACE", m_sTrace.toLocal8Bit().constData(), 1);
        setenv("ZELM_SIM_STATE_DIR", m_sState.toLocal8Bit().constData(), 1);
    }
    // Loads the stand-in afresh with one card; fresh state unless bKeepState.
    void Load(int32_t lType, const QByteArray& baKeys, bool bKeepState = false)
    {
        CloseHandles();
        DrvLib_vUnload();
        if (!bKeepState)
            QDir(m_sState).removeRecursively();
        QFile::remove(m_sTrace);
        QFile f(m_sInventory);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("[card c]\ntype = 0x" + QByteArray::number(lType, 16) + "\n" + baKeys + "\n");
        f.close();
        QCOMPARE(DrvLib_dwLoad(), uint32_t(DRV_LOAD_OK));
    }
    // A new driver handle of the card, closed with the others.
    drv_handle OpenDriver()
    {
        drv_handle h = DrvLib_hOpen("/dev/zelm0");
        if (h)
            m_vecHandles.push_back(h);
        return h;
    }
    // A kernel handle over a new driver handle of the card.
    zelmvjlinux::CKernelHandleLinux* Open(int32_t lType)
    {
        drv_handle h = OpenDriver();
        return h ? CreateKernelHandle(lType, h) : nullptr;
    }
    void CloseHandles()
    {
        for (drv_handle h : m_vecHandles)
            DrvLib_vClose(h);
        m_vecHandles.clear();
    }
    QByteArray Trace() const
    {
        QFile f(m_sTrace);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Lines of the trace with this text (every kernel request by default).
    int TraceCount(const char* pszWhat = " kdrv ") const { return Trace().count(pszWhat); }

private:
    QString m_sInventory, m_sTrace, m_sState;
    std::vector<drv_handle> m_vecHandles;
};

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

// Erase, program the words (word 0 is the user code) and, with bVerify, verify
// them, as the model's devices take it; the steps as they go into a file.
inline std::vector<FWWRITESTEP> ModelProgramSteps(int32_t lDeviceType, const std::vector<uint32_t>& vecWords,
                                                  bool bVerify = true)
{
    const uint32_t dwIr = FindJtagDevice(lDeviceType)->dwIrBits;
    const uint32_t dwIn = uint32_t(JTAGSTEP_HAS_INPUT) << 16, dwOut = uint32_t(JTAGSTEP_HAS_OUTPUT) << 16;
    auto Instruction = [&](uint32_t dwCode) { return FWWRITESTEP{JTAGSTEP_INSTRUCTION, 0, dwIn, dwIr, {dwCode}, {}, {}}; };
    std::vector<FWWRITESTEP> vec;
    vec.push_back(FWWRITESTEP{JTAGSTEP_RESET, 0, 0, 0, {}, {}, {}});
    vec.push_back(Instruction(0x03));
    vec.push_back(FWWRITESTEP{JTAGSTEP_WAIT, 10, 0, 0, {}, {}, {}});
    vec.push_back(Instruction(0x05));
    for (uint32_t dw : vecWords)
        vec.push_back(FWWRITESTEP{JTAGSTEP_DATA, 0, dwIn, 32, {dw}, {}, {}});
    if (bVerify) {
        vec.push_back(Instruction(0x06));
        for (uint32_t dw : vecWords)
            vec.push_back(FWWRITESTEP{JTAGSTEP_DATA, 0, dwIn | dwOut, 32, {0}, {dw}, {}});
    }
    vec.push_back(FWWRITESTEP{JTAGSTEP_RESET, 0, 0, 0, {}, {}, {}});
    return vec;
}

// The same steps as a JTAG image in memory.
inline void BuildProgramImage(TESTIMAGE& rImage, int32_t lDeviceType, const std::vector<uint32_t>& vecWords)
{
    rImage.stProgram.dwDeviceType = static_cast<uint32_t>(lDeviceType);
    for (const FWWRITESTEP& s : ModelProgramSteps(lDeviceType, vecWords))
        rImage.Step(static_cast<uint16_t>(s.dwControl), s.dwBits, s.vecInput, s.vecExpected, s.vecMask, s.dwClocks,
                    static_cast<uint16_t>(s.dwWait & 0xffff));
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
