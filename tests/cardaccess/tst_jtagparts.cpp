// The pieces below the kernel requests, against a recording kernel handle:
// register command lists, bit vectors and control words, the EEPROM checksum,
// the register encodings of every chain type, waits and progress, and the
// player's refusals before the first clock.
#include <QtTest>

#include "kernel/bitvector.h"
#include "kernel/eeprombootplx.h"
#include "kernelfixture.h"
#include "kernel/registerlist.h"

using namespace zelmvjlinux;
using ENTRY = CRecordingKernel::ENTRY;

Q_DECLARE_METATYPE(std::vector<ENTRY>)

class TstJtagParts : public QObject {
    Q_OBJECT
private slots:
    void registerList();
    void registerListStopsAtFailedRead();
    void bitVector();
    void controlWords();
    void checksum();
    void encodings_data();
    void encodings();
    void waitParts_data();
    void waitParts();
    void longWaitProgress();
    void refusedImages_data();
    void refusedImages();
};

void TstJtagParts::registerList()
{
    CRecordingKernel oKernel;
    oKernel.vecAnswers = {0x11, 0x22};
    CRegisterList oList(&oKernel);
    for (uint32_t i = 0; i < 20; ++i)
        oList.Add(KCMD_WRITE_CARD, i * 4, i);
    QCOMPARE(oList.Capacity(), 20u);
    oList.Add(KCMD_READ_CARD, 512, 0);
    QCOMPARE(oList.Capacity(), 40u);
    QCOMPARE(oList.GetOffset(19), 76u);
    QCOMPARE(oList.GetData(19), 19u);
    oList.Add(KCMD_WAIT, 0, 1500);
    oList.Add(KCMD_READ_BRIDGE, 108, 0);
    QCOMPARE(oList.GetData(oList.Count()), 0xffffffffu);

    // Entry by entry: writes, reads with their answers in place, the wait sleeps.
    QElapsedTimer oTimer;
    oTimer.start();
    QCOMPARE(oList.Execute(false, false), 0u);
    QVERIFY(oTimer.elapsed() >= 2);
    QCOMPARE(oKernel.vecSent.size(), size_t(22));
    QCOMPARE(oList.GetData(20), 0x11u);
    QCOMPARE(oList.GetData(22), 0x22u);
    QCOMPARE(oList.ExecutedCount(), 23u);

    // As one list; with reset afterwards the storage goes and the step is back at 20.
    oList.RaiseGrowthStep(100);
    QCOMPARE(oList.GrowthStep(), 100u);
    QCOMPARE(oList.Execute(true, true), 0u);
    QCOMPARE(oKernel.dwLists, 1u);
    QCOMPARE(oList.Count(), 0u);
    QCOMPARE(oList.Capacity(), 0u);
    QCOMPARE(oList.GrowthStep(), 20u);
    QCOMPARE(oList.Execute(false, true), 0u);   // empty: nothing sent
    QCOMPARE(oKernel.dwLists, 1u);
}

void TstJtagParts::registerListStopsAtFailedRead()
{
    // A handle without a descriptor: the read fails, and no write may follow it.
    CKernelHandleLinux oKernel(new KERNELDEVICE{0, nullptr, 0}, KERNEL_KIND_OLDER);
    CRegisterList oList(&oKernel);
    oList.Add(KCMD_READ_BRIDGE, 108, 0);
    oList.Add(KCMD_WRITE_BRIDGE, 108, 0x40000000);
    QCOMPARE(oList.Execute(false, false), uint32_t(KERNEL_ERR_REQUEST));
    QCOMPARE(oList.ExecutedCount(), 1u);
    QVERIFY(oKernel.RequestFailed());
    QCOMPARE(oKernel.KernelWriteSingle(KCMD_WRITE_CARD, 0, 0), uint32_t(KERNEL_ERR_NODEVICE));
}

void TstJtagParts::bitVector()
{
    CBitVector oReversed(nullptr, 0, 0, 32, 1);
    oReversed.Append(1, 3, 1);
    QVERIFY(!oReversed.Bit(0) && !oReversed.Bit(1) && oReversed.Bit(2));
    oReversed.Append(1, 3, 0);   // order flag differs from the mode: as it stands
    QVERIFY(oReversed.Bit(3) && !oReversed.Bit(4) && !oReversed.Bit(5));
    QCOMPARE(oReversed.UsedBits(), 6u);

    // Crossing a word boundary, refusing what does not fit, aligning to the top.
    CRegisterList oList(nullptr);
    CBitVector oVector(&oList, 80, 84, 64, 0);
    oVector.Append(0xabc, 12, 1);
    oVector.Append(0xffffffff, 30, 1);
    oVector.Append(0xffffffff, 32, 1);   // 74 bits would not fit 64
    QCOMPARE(oVector.UsedBits(), 42u);
    QCOMPARE(oVector.Word(0), 0xabcu | (0xfffffu << 12));
    QCOMPARE(oVector.Word(1), 0x3ffu);
    oVector.Flush(true);
    QCOMPARE(oList.Count(), 2u);
    QCOMPARE(oList.GetOffset(0), 80u);
    QCOMPARE(oList.GetOffset(1), 84u);
    QCOMPARE(oList.GetData(0), (0x2bcu << 22));
    QCOMPARE(oList.GetData(1), 0xfffffffeu);
}

void TstJtagParts::controlWords()
{
    CRecordingKernel oKernel;
    QCOMPARE(WriteControlWord32(&oKernel, true), 0u);
    QCOMPARE(WriteControlWord32(&oKernel, false), 0u);
    QCOMPARE(oKernel.dwLists, 2u);
    QCOMPARE(oKernel.vecSent, (std::vector<ENTRY>{{KCMD_WRITE_CARD, 104, 8}, {KCMD_WRITE_CARD, 104, 0}}));

    // The 64-bit word: two writes in one list, differing in the flag bit only (bit 12 + 20 of 64).
    oKernel.vecSent.clear();
    WriteControlWord64(&oKernel, true);
    WriteControlWord64(&oKernel, false);
    QCOMPARE(oKernel.vecSent.size(), size_t(4));
    QCOMPARE(oKernel.vecSent[0].dwOffset, 80u);
    QCOMPARE(oKernel.vecSent[1].dwOffset, 84u);
    QCOMPARE(oKernel.vecSent[0].dwData ^ oKernel.vecSent[2].dwData, 0u);
    QCOMPARE(oKernel.vecSent[1].dwData ^ oKernel.vecSent[3].dwData, 1u);
    QCOMPARE(oKernel.vecSent[0].dwData & 0xfffffu, 0u);   // aligned to the top
}

void TstJtagParts::checksum()
{
    CEEPromBootPLX oEeprom(nullptr, 4096, 127);
    std::vector<uint8_t> vec(512, 0);
    QCOMPARE(oEeprom.UpdateChecksum(vec.data()), uint8_t(0x5a));
    QCOMPARE(vec[127], uint8_t(0x5a));
    vec[0] = 0xff;     // contributes 0x7f
    vec[511] = 0x03;   // contributes 0x01
    vec[127] = 0xee;   // the checksum byte itself does not count
    QCOMPARE(oEeprom.UpdateChecksum(vec.data()), uint8_t(0x5a ^ 0x7f ^ 0x01));
    QCOMPARE(vec[127], uint8_t(0x5a ^ 0x7f ^ 0x01));
}

void TstJtagParts::encodings_data()
{
    // Ten clocks: TDI 1010110011 and TMS 0000000011, first clock first.
    QTest::addColumn<int>("lType");
    QTest::addColumn<std::vector<ENTRY>>("vecExpected");
    const uint32_t R = KCMD_READ_CARD, W = KCMD_WRITE_CARD;
    QTest::newRow("2: 4 clocks per write, count in bits 12-14")
        << 2 << std::vector<ENTRY>{{W, 512, 0x5 | (0x0 << 6) | (4 << 12)}, {R, 512, 0},
                                   {W, 512, 0x3 | (0x0 << 6) | (4 << 12)}, {R, 512, 0},
                                   {W, 512, 0x3 | (0x3 << 6) | (2 << 12)}, {R, 512, 0}};
    QTest::newRow("3: 8 clocks, a shorter last group announced on 516")
        << 3 << std::vector<ENTRY>{{W, 512, 0x35 | (0x00 << 8)}, {R, 512, 0}, {W, 516, 3}, {W, 512, 0x3 | (0x3 << 8)}, {R, 512, 0}};
    QTest::newRow("4: port 2080, control flags 96, TDO 2144")
        << 4 << std::vector<ENTRY>{{W, 2100, 96 | 7}, {W, 2080, 0x35}, {R, 2144, 0}, {W, 2100, 96 | 1},
                                   {W, 2080, 0x3 | (0x3 << 16)}, {R, 2144, 0}, {W, 2100, 64 | 1}};
    QTest::newRow("5: port 2092, flags 32, TDO 2256")
        << 5 << std::vector<ENTRY>{{W, 2100, 32 | 7}, {W, 2092, 0x35}, {R, 2256, 0}, {W, 2100, 32 | 1},
                                   {W, 2092, 0x3 | (0x3 << 16)}, {R, 2256, 0}, {W, 2100, 1}};
    QTest::newRow("6: port 2108, flags 32, TDO 2272")
        << 6 << std::vector<ENTRY>{{W, 2100, 32 | 7}, {W, 2108, 0x35}, {R, 2272, 0}, {W, 2100, 32 | 1},
                                   {W, 2108, 0x3 | (0x3 << 16)}, {R, 2272, 0}, {W, 2100, 1}};
    QTest::newRow("7: port 2092, no flags")
        << 7 << std::vector<ENTRY>{{W, 2100, 7}, {W, 2092, 0x35}, {R, 2256, 0}, {W, 2100, 1},
                                   {W, 2092, 0x3 | (0x3 << 16)}, {R, 2256, 0}};
    QTest::newRow("8: port 2108, no flags")
        << 8 << std::vector<ENTRY>{{W, 2100, 7}, {W, 2108, 0x35}, {R, 2272, 0}, {W, 2100, 1},
                                   {W, 2108, 0x3 | (0x3 << 16)}, {R, 2272, 0}};
    QTest::newRow("9: port 2092, TDO from the control register")
        << 9 << std::vector<ENTRY>{{W, 2100, 7}, {W, 2092, 0x35}, {R, 2100, 0}, {W, 2100, 1},
                                   {W, 2092, 0x3 | (0x3 << 16)}, {R, 2100, 0}};
}

void TstJtagParts::encodings()
{
    QFETCH(int, lType);
    QFETCH(std::vector<ENTRY>, vecExpected);
    const uint8_t abyTdi[2] = {0x35, 0x03};   // 1010110011 read from bit 0
    const uint8_t abyTms[2] = {0x00, 0x03};
    CRecordingKernel oKernel;
    CRegisterList oList(&oKernel);
    const std::vector<JTAGGROUP> vecGroups = JtagEncodeClocks(lType, abyTms, abyTdi, 0, 10, true, oList);
    std::vector<ENTRY> vecGot;
    for (uint32_t i = 0; i < oList.Count(); ++i)
        vecGot.push_back({oList.GetCommand(i), oList.GetOffset(i), oList.GetData(i)});
    QCOMPARE(vecGot, vecExpected);

    // The answers of the reads become the TDO bits of their clocks.
    const uint32_t dwShift = lType == 2 ? 8 : 0;
    const uint32_t dwPer = JtagClocksPerWrite(lType);
    for (size_t i = 0; i < vecGroups.size(); ++i)
        oKernel.vecAnswers.push_back((i % 2 ? 0x0u : 0xffu) << dwShift);
    QCOMPARE(oList.Execute(false, false), 0u);
    uint8_t abyTdo[2] = {};
    JtagDecodeTdo(lType, vecGroups, oList, abyTdo);
    uint32_t dwTdo = abyTdo[0] | (abyTdo[1] << 8);
    uint32_t dwExpected = 0;
    for (uint32_t c = 0; c < 10; ++c)
        if ((c / dwPer) % 2 == 0)
            dwExpected |= 1u << c;
    QCOMPARE(dwTdo, dwExpected);

    // Without capture nothing is read back.
    CRegisterList oQuiet(&oKernel);
    JtagEncodeClocks(lType, abyTms, abyTdi, 0, 10, false, oQuiet);
    for (uint32_t i = 0; i < oQuiet.Count(); ++i)
        QVERIFY(oQuiet.GetCommand(i) != KCMD_READ_CARD);
}

void TstJtagParts::waitParts_data()
{
    QTest::addColumn<uint>("dwPeriodNs");
    QTest::addColumn<uint>("dwClocks");
    QTest::addColumn<uint>("dwMs");
    QTest::addColumn<QList<qulonglong>>("listParts");
    QTest::newRow("short wait: the time's clocks") << 500u << 10u << 2u << QList<qulonglong>{4001};
    QTest::newRow("clock count larger") << 500u << 9000u << 2u << QList<qulonglong>{9000};
    QTest::newRow("250 ms: 150 then 100") << 500u << 0u << 250u << QList<qulonglong>{300000, 200000};
    QTest::newRow("exactly 100 ms: one part") << 125u << 0u << 100u << QList<qulonglong>{800001};
    QTest::newRow("420 ms: 120, 100, 100, 100") << 125u << 0u << 420u
                                                << QList<qulonglong>{960000, 800000, 800000, 800000};
}

void TstJtagParts::waitParts()
{
    QFETCH(uint, dwPeriodNs);
    QFETCH(uint, dwClocks);
    QFETCH(uint, dwMs);
    QFETCH(QList<qulonglong>, listParts);
    QList<qulonglong> listGot;
    for (uint64_t q : JtagWaitParts(dwPeriodNs, dwClocks, dwMs))
        listGot << q;
    QCOMPARE(listGot, listParts);
}

namespace {
std::vector<double> g_vecProgress;
void RecordProgress(ISPPROGRESS*, double dPercent) { g_vecProgress.push_back(dPercent); }
} // namespace

void TstJtagParts::longWaitProgress()
{
    // A 250 ms wait plays as two parts, each with its report: the total grows by one.
    CRecordingKernel oKernel;
    ISPCHAIN* pstChain = IspCreateChain(2, 0, &oKernel);
    IspAddDevice(pstChain, 20, 2);
    TESTIMAGE oImage;
    oImage.stProgram.dwDeviceType = 20;
    oImage.Step(JTAGSTEP_WAIT, 0, {}, {}, {}, 0, 250);
    g_vecProgress.clear();
    QElapsedTimer oTimer;
    oTimer.start();
    QCOMPARE(IspProgramDevice(pstChain, 2, &oImage.stProgram, false, nullptr, RecordProgress), uint8_t(JTAG_OK));
    QCOMPARE(g_vecProgress, (std::vector<double>{50.0, 100.0}));
    // Both parts were played (500,000 clocks of 4, each write read back), unless
    // the first one already took longer than the whole wait.
    if (oTimer.elapsed() < 250)
        QCOMPARE(oKernel.vecSent.size(), size_t(2 * 500000 / 4));
    else
        QVERIFY(oKernel.vecSent.size() >= size_t(2 * 300000 / 4));
    IspFreeChain(pstChain);
}

void TstJtagParts::refusedImages_data()
{
    QTest::addColumn<int>("lCase");
    QTest::addColumn<int>("lCode");
    QTest::newRow("file for type 70 on a type 71 device") << 0 << 8;
    QTest::newRow("no device of the kind") << 1 << 8;
    QTest::newRow("no device type in the image") << 2 << 9;
    QTest::newRow("no steps") << 3 << 9;
    QTest::newRow("input flag without data") << 4 << 9;
    QTest::newRow("step beyond the buffer") << 5 << 9;
    QTest::newRow("no image") << 6 << 9;
}

void TstJtagParts::refusedImages()
{
    QFETCH(int, lCase);
    QFETCH(int, lCode);
    CRecordingKernel oKernel;
    ISPCHAIN* pstChain = IspCreateChain(3, 0, &oKernel);
    IspAddDevice(pstChain, 20, 2);
    IspAddDevice(pstChain, 71, 5);
    IspAddDevice(pstChain, 99, 7);   // not in the table: ignored
    QCOMPARE(pstChain->dwDeviceCount, 2u);
    TESTIMAGE oImage;
    BuildProgramImage(oImage, 71, {0x01020000});
    int32_t lKind = 5;
    switch (lCase) {
    case 0: oImage.stProgram.dwDeviceType = 70; break;
    case 1: lKind = 6; break;
    case 2: oImage.stProgram.bHasDeviceType = false; break;
    case 3: oImage.stProgram.dwStepCount = 0; break;
    case 4: oImage.vecSteps.back().wFlags = JTAGSTEP_HAS_INPUT; break;
    case 5: oImage.vecSteps.back() = JTAGSTEP{JTAGSTEP_DATA, 0, 0, 0, JTAG_BUFFER_CLOCKS, nullptr, nullptr, nullptr}; break;
    default: break;
    }
    QCOMPARE(int(IspProgramDevice(pstChain, lKind, lCase == 6 ? nullptr : &oImage.stProgram, false, nullptr, nullptr)),
             lCode);
    QVERIFY(oKernel.vecSent.empty());
    IspFreeChain(pstChain);
}

QTEST_GUILESS_MAIN(TstJtagParts)
#include "tst_jtagparts.moc"
