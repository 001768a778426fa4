// Kernel handles over the stand-in's kernel-driver model, through the driver
// binding and the preloaded ioctl interposer: CreateKernelHandle on good and
// bad answers, the boot EEPROM with its faults, and the JTAG chain (scan, user
// codes, programming) on an asymmetric chain. The same program runs once
// without the interposer, where the descriptor is not a kernel driver.
#include <QtTest>

#include <cerrno>
#include <dlfcn.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "kernel/bitvector.h"
#include "binding/drvlib.h"
#include "kernel/eeprombootplx.h"
#include "kernelfixture.h"

using namespace zelmvjlinux;

namespace {
const int32_t TYPE_KA7 = 0x033011;      // series 3, signature 0: chain type 2
const int32_t TYPE_KA9X = 0x066010;     // series 6, signature 64: chain type 3
const int32_t TYPE_LU6 = 0x074421;

bool InterposerLoaded() { return dlsym(RTLD_DEFAULT, "zelmsim_kdrv_attach") != nullptr; }
} // namespace

class TstKernel : public QObject {
    Q_OBJECT

private:
    void Load(int32_t lType, const QByteArray& baKeys, bool bKeepState = false)
    {
        m_oModel.Load(lType, baKeys, bKeepState);
    }
    CKernelHandleLinux* Open(int32_t lType) { return m_oModel.Open(lType); }
    int KernelTraceLines() const { return m_oModel.TraceCount(); }
    int Reloads() const;
    // Reads the EEPROM through a new handle (the model counts requests per handle).
    std::vector<uint32_t> ReadContent(int32_t lType, bool* pbOk);
    static bool EnableWrite(CKernelHandleBase* poKernel, int32_t lType, bool bOn);

    QTemporaryDir m_oDir;
    CKernelModel m_oModel;

private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();

    void createKernelHandle_data();
    void createKernelHandle();
    void notAKernelDriver();
    void kernelOpen_data();
    void kernelOpen();
    void otherDescriptorsPassOn();
    void eepromRoundTrip_data();
    void eepromRoundTrip();
    void eepromFaults_data();
    void eepromFaults();
    void asymmetricChain_data();
    void asymmetricChain();
    void scan_data();
    void scan();
    void stuckBit();
    void deviceRules_data();
    void deviceRules();
    void controlLogicAfterPowerCycle();
};

void TstKernel::initTestCase()
{
    QVERIFY(m_oDir.isValid());
    m_oModel.Init(m_oDir.path());
}

void TstKernel::cleanup()
{
    m_oModel.CloseHandles();
}

void TstKernel::cleanupTestCase()
{
    DrvLib_vUnload();
}

int TstKernel::Reloads() const
{
    const QByteArray ba = m_oModel.Trace();
    const int p = ba.lastIndexOf("reloads=");
    if (p < 0)
        return 0;
    int lCount = 0;
    for (int i = p + 8; i < ba.size() && ba[i] >= '0' && ba[i] <= '9'; ++i)
        lCount = lCount * 10 + (ba[i] - '0');
    return lCount;
}

std::vector<uint32_t> TstKernel::ReadContent(int32_t lType, bool* pbOk)
{
    std::unique_ptr<CKernelHandleLinux> po(Open(lType));
    CEEPromBootPLX oEeprom(po.get(), 4096, 127);
    std::vector<uint32_t> vec(128, 0);
    *pbOk = oEeprom.ReadEEProm(vec.data());
    return vec;
}

bool TstKernel::EnableWrite(CKernelHandleBase* poKernel, int32_t lType, bool bOn)
{
    return (lType == TYPE_KA9X ? WriteControlWord32(poKernel, bOn) : WriteControlWord64(poKernel, bOn)) == 0;
}

// ---------------------------------------------------------------------------

void TstKernel::createKernelHandle_data()
{
    QTest::addColumn<int>("lType");
    QTest::addColumn<QByteArray>("baKeys");
    QTest::addColumn<bool>("bDescriptor");
    QTest::addColumn<int>("lKind");
    QTest::newRow("older card") << TYPE_KA9X << QByteArray() << true << KERNEL_KIND_OLDER;
    QTest::newRow("newer card: driver error") << TYPE_LU6 << QByteArray() << false << KERNEL_KIND_NEWER;
    QTest::newRow("driver error") << TYPE_KA7 << QByteArray("kernel.handle = error") << false << KERNEL_KIND_OLDER;
    QTest::newRow("-1") << TYPE_KA7 << QByteArray("kernel.handle = -1") << false << KERNEL_KIND_OLDER;
    QTest::newRow("2^32 + 5") << TYPE_KA7 << QByteArray("kernel.handle = 4294967301") << false << KERNEL_KIND_OLDER;
    QTest::newRow("0") << TYPE_KA7 << QByteArray("kernel.handle = 0") << false << KERNEL_KIND_OLDER;
}

void TstKernel::createKernelHandle()
{
    if (!InterposerLoaded())
        QSKIP("needs the kernel-driver model");
    QFETCH(int, lType);
    QFETCH(QByteArray, baKeys);
    QFETCH(bool, bDescriptor);
    QFETCH(int, lKind);
    Load(lType, baKeys);
    std::unique_ptr<CKernelHandleLinux> po(Open(lType));
    QVERIFY(po);
    QCOMPARE(po->DriverKind(), lKind);
    QCOMPARE(po->GetKernelDevice()->lFd > 0, bDescriptor);
    const uint32_t dwSignature = po->KernelReadSingle(KCMD_READ_CARD, 512);
    if (bDescriptor) {
        QCOMPARE(dwSignature, 0x40u);
        QVERIFY(!po->RequestFailed());
        QCOMPARE(KernelTraceLines(), 1);
        return;
    }
    // No descriptor: every read answers 0 and marks the handle, writes fail, nothing is sent.
    QCOMPARE(dwSignature, 0u);
    QVERIFY(po->RequestFailed());
    QCOMPARE(po->RequestErrno(), ENODEV);
    QCOMPARE(po->KernelWriteSingle(KCMD_WRITE_BRIDGE, 108, 0x40000000), uint32_t(KERNEL_ERR_NODEVICE));
    uint32_t dwCmd = KCMD_READ_BRIDGE, dwOffs = 108, dwData = 0;
    QCOMPARE(po->KernelReadWriteList(&dwCmd, &dwOffs, &dwData, 1, 1), uint32_t(KERNEL_ERR_NODEVICE));
    QCOMPARE(KernelTraceLines(), 0);
}

void TstKernel::notAKernelDriver()
{
    if (InterposerLoaded())
        QSKIP("runs without the interposer");
    Load(TYPE_KA7, QByteArray());
    std::unique_ptr<CKernelHandleLinux> po(Open(TYPE_KA7));
    QVERIFY(po->GetKernelDevice()->lFd >= 3);
    QCOMPARE(po->KernelReadSingle(KCMD_READ_CARD, 512), 0u);
    QVERIFY(po->RequestFailed());
    QCOMPARE(po->RequestErrno(), ENOTTY);
    QCOMPARE(po->KernelWriteSingle(KCMD_WRITE_CARD, 512, 1), uint32_t(KERNEL_ERR_REQUEST));
    CEEPromBootPLX oEeprom(po.get(), 4096, 127);
    std::vector<uint32_t> vec(128, 0);
    QVERIFY(!oEeprom.ReadEEProm(vec.data()));
}

void TstKernel::kernelOpen_data()
{
    QTest::addColumn<QString>("sPath");
    QTest::addColumn<int>("lError");
    QTest::newRow("no such file") << QString("/nonexistent/zelm0") << KERNEL_OPEN_NODEVICE;
    QTest::newRow("a file that is no kernel driver") << QString("/dev/null") << KERNEL_OPEN_OTHER;
}

void TstKernel::kernelOpen()
{
    QFETCH(QString, sPath);
    QFETCH(int, lError);
    CKernelHandleLinux oKernel;
    QVERIFY(!oKernel.KernelOpen(sPath.toLocal8Bit().constData(), KERNEL_KIND_OLDER, true));
    QCOMPARE(oKernel.LastOpenError(), lError);
    QVERIFY(!oKernel.GetKernelDevice());
    // Without a device record reads answer 0 and writes 9.
    QCOMPARE(oKernel.KernelReadSingle(KCMD_READ_CARD, 512), 0u);
    QCOMPARE(oKernel.KernelWriteSingle(KCMD_WRITE_CARD, 512, 0), uint32_t(KERNEL_ERR_NODEVICE));
    QCOMPARE(oKernel.KernelCardCount(3), 0u);
}

void TstKernel::otherDescriptorsPassOn()
{
    if (!InterposerLoaded())
        QSKIP("needs the kernel-driver model");
    Load(TYPE_KA7, QByteArray());
    std::unique_ptr<CKernelHandleLinux> po(Open(TYPE_KA7));
    int aFds[2];
    QCOMPARE(pipe(aFds), 0);
    QCOMPARE(write(aFds[1], "abc", 3), ssize_t(3));
    int lPending = 0;
    QCOMPARE(ioctl(aFds[0], FIONREAD, &lPending), 0);
    QCOMPARE(lPending, 3);
    close(aFds[0]);
    close(aFds[1]);
    // Requests the model does not know are refused.
    int32_t lInterface = 0;
    QCOMPARE(po->KernelGetVersion(&lInterface, nullptr), 0xffffffffu);
    QCOMPARE(lInterface, -1);
    QCOMPARE(po->RequestErrno(), EINVAL);
}

void TstKernel::eepromRoundTrip_data()
{
    QTest::addColumn<int>("lType");
    QTest::newRow("signature 0: 64-bit control word") << TYPE_KA7;
    QTest::newRow("signature 64: register 104") << TYPE_KA9X;
}

void TstKernel::eepromRoundTrip()
{
    if (!InterposerLoaded())
        QSKIP("needs the kernel-driver model");
    QFETCH(int, lType);
    Load(lType, QByteArray());
    std::unique_ptr<CKernelHandleLinux> po(Open(lType));
    CEEPromBootPLX oEeprom(po.get(), 4096, 127);
    std::vector<uint32_t> vecWords(256, 0);   // the 1024-byte buffer of the firmware update
    QVERIFY(oEeprom.ReadEEProm(vecWords.data()));
    uint8_t* pby = reinterpret_cast<uint8_t*>(vecWords.data());
    std::vector<uint8_t> vecImage(pby, pby + 512);
    QCOMPARE(oEeprom.UpdateChecksum(vecImage.data()), pby[127]);   // the model's image is consistent
    pby[112] = 21;   // control version
    pby[118] = 2;    // control type
    oEeprom.UpdateChecksum(pby);
    QVERIFY(EnableWrite(po.get(), lType, true));
    QVERIFY(oEeprom.WriteEEProm(vecWords.data()));
    QVERIFY(EnableWrite(po.get(), lType, false));
    QCOMPARE(Reloads(), 1);
    bool bOk = false;
    std::vector<uint32_t> vecBack = ReadContent(lType, &bOk);
    QVERIFY(bOk);
    QVERIFY(memcmp(vecBack.data(), vecWords.data(), 512) == 0);

    // After a power cycle the driver reports the versions the EEPROM holds.
    po.reset();
    Load(lType, QByteArray(), true);
    drv_handle h = m_oModel.OpenDriver();
    int32_t lMain = 0;
    QCOMPARE(DrvLib_dwGetParam_i32(h, REG_FW_MAIN_CONTROL, &lMain), 0u);
    QCOMPARE(lMain, 2 << 16 | 21);
}

void TstKernel::eepromFaults_data()
{
    QTest::addColumn<QByteArray>("baKeys");
    QTest::addColumn<bool>("bEnable");
    QTest::addColumn<bool>("bReadable");
    QTest::newRow("write enable off") << QByteArray() << false << true;
    QTest::newRow("ignores writes") << QByteArray("kernel.vpd = ignore_writes") << true << true;
    // Request 772 + 64 * 12 + 2 of the write is the start of word 64.
    QTest::newRow("request fails mid-write") << QByteArray("kernel.fail_after = 1542") << true << true;
    QTest::newRow("never completes") << QByteArray("kernel.vpd = never") << true << false;
}

void TstKernel::eepromFaults()
{
    if (!InterposerLoaded())
        QSKIP("needs the kernel-driver model");
    QFETCH(QByteArray, baKeys);
    QFETCH(bool, bEnable);
    QFETCH(bool, bReadable);
    Load(TYPE_KA7, baKeys);
    bool bOk = false;
    const std::vector<uint32_t> vecOriginal = ReadContent(TYPE_KA7, &bOk);
    QCOMPARE(bOk, bReadable);
    std::unique_ptr<CKernelHandleLinux> poEnable(Open(TYPE_KA7));
    QVERIFY(EnableWrite(poEnable.get(), TYPE_KA7, bEnable));

    std::vector<uint32_t> vecNew(128);
    for (uint32_t i = 0; i < 128; ++i)
        vecNew[i] = 0x01010101u * i;
    std::unique_ptr<CKernelHandleLinux> po(Open(TYPE_KA7));
    CEEPromBootPLX oEeprom(po.get(), 4096, 127);
    QElapsedTimer oTimer;
    oTimer.start();
    QVERIFY(!oEeprom.WriteEEProm(vecNew.data()));
    QVERIFY2(oTimer.elapsed() < 5000, "a failing EEPROM must give up after about a second");
    QCOMPARE(Reloads(), 0);
    // The bridge control register is back where it was.
    po->ClearRequestFailure();
    QCOMPARE(po->KernelReadSingle(KCMD_READ_BRIDGE, 108), 0x100f767eu);
    if (bReadable) {
        const std::vector<uint32_t> vecNow = ReadContent(TYPE_KA7, &bOk);
        QVERIFY(bOk);
        QVERIFY(vecNow == vecOriginal);
    }
}

void TstKernel::asymmetricChain_data()
{
    QTest::addColumn<int>("lType");
    QTest::newRow("chain type 2") << TYPE_KA7;
    QTest::newRow("chain type 3") << TYPE_KA9X;
}

void TstKernel::asymmetricChain()
{
    if (!InterposerLoaded())
        QSKIP("needs the kernel-driver model");
    QFETCH(int, lType);
    // From the TDO end: 20 (IR 6), 60 (IR 8), 10 (IR 6), 30 (IR 8), each with its own user code.
    Load(lType, "kernel.chain = 20, 60, 10, 30\n"
                "kernel.usercode.0 = 0x01120000\nkernel.usercode.1 = 0x01130000\n"
                "kernel.usercode.2 = 0x02150300\nkernel.usercode.3 = 0x03090000");
    std::unique_ptr<CKernelHandleLinux> po(Open(lType));
    const uint32_t dwSignature = po->KernelReadSingle(KCMD_READ_CARD, 512);
    ISPCHAIN* pstChain = IspCreateChain(((dwSignature >> 6) & 0x3f) == 0 ? 2 : 3, 0, po.get());
    uint32_t adwTypes[10] = {}, dwFound = 0;
    QVERIFY(IspScanChain(pstChain, adwTypes, 10, &dwFound));
    QCOMPARE(dwFound, 4u);
    QCOMPARE(std::vector<uint32_t>(adwTypes, adwTypes + 4), (std::vector<uint32_t>{20, 60, 10, 30}));
    const int32_t alKinds[4] = {2, 3, 5, 4};
    for (int i = 0; i < 4; ++i)
        IspAddDevice(pstChain, static_cast<int32_t>(adwTypes[i]), alKinds[i]);
    QCOMPARE(IspReadUserCode(pstChain, 2), 0x01120000u);
    QCOMPARE(IspReadUserCode(pstChain, 3), 0x01130000u);
    QCOMPARE(IspReadUserCode(pstChain, 5), 0x02150300u);
    QCOMPARE(IspReadUserCode(pstChain, 4), 0x03090000u);
    QCOMPARE(IspReadUserCode(pstChain, 6), 0xffffffffu);

    // Programming Module A, then Clock, changes exactly that device each time.
    TESTIMAGE oModule;
    BuildProgramImage(oModule, 10, {0x02160300, 0xdeadbeef, 0x00000000, 0x12345678});
    QCOMPARE(IspProgramDevice(pstChain, 5, &oModule.stProgram, false, nullptr, nullptr), uint8_t(JTAG_OK));
    QCOMPARE(IspReadUserCode(pstChain, 5), 0x02160300u);
    QCOMPARE(IspReadUserCode(pstChain, 4), 0x03090000u);
    QCOMPARE(IspReadUserCode(pstChain, 3), 0x01130000u);
    TESTIMAGE oClock;
    BuildProgramImage(oClock, 30, {0x030a0000, 0x55aa55aa});
    QCOMPARE(IspProgramDevice(pstChain, 4, &oClock.stProgram, false, nullptr, nullptr), uint8_t(JTAG_OK));
    QCOMPARE(IspReadUserCode(pstChain, 4), 0x030a0000u);
    QCOMPARE(IspReadUserCode(pstChain, 5), 0x02160300u);
    QCOMPARE(IspReadUserCode(pstChain, 2), 0x01120000u);
    QVERIFY(!po->RequestFailed());
    IspFreeChain(pstChain);
}

void TstKernel::scan_data()
{
    QTest::addColumn<QByteArray>("baKeys");
    QTest::addColumn<std::vector<uint32_t>>("vecTypes");
    QTest::newRow("two devices, then zero words") << QByteArray("kernel.chain = 20, 60") << std::vector<uint32_t>{20, 60};
    QTest::newRow("other revision still matches")
        << QByteArray("kernel.chain = 20, 60, 10\nkernel.idcode.2 = 0x9756e157") << std::vector<uint32_t>{20, 60, 10};
    QTest::newRow("unknown IDCODE is type 0")
        << QByteArray("kernel.chain = 20, 60, 10\nkernel.idcode.1 = 0x12345679") << std::vector<uint32_t>{20, 0, 10};
    QTest::newRow("broken chain") << QByteArray("kernel.chain = 20, 60\nkernel.broken_after = 0") << std::vector<uint32_t>{};
    QTest::newRow("default chain of a Ka7") << QByteArray() << std::vector<uint32_t>{20, 60, 30, 10};
}

void TstKernel::scan()
{
    if (!InterposerLoaded())
        QSKIP("needs the kernel-driver model");
    QFETCH(QByteArray, baKeys);
    QFETCH(std::vector<uint32_t>, vecTypes);
    Load(TYPE_KA7, baKeys);
    std::unique_ptr<CKernelHandleLinux> po(Open(TYPE_KA7));
    ISPCHAIN* pstChain = IspCreateChain(2, 0, po.get());
    uint32_t adwTypes[10] = {}, dwFound = 99;
    QVERIFY(IspScanChain(pstChain, adwTypes, 10, &dwFound));
    QCOMPARE(std::vector<uint32_t>(adwTypes, adwTypes + dwFound), vecTypes);
    IspFreeChain(pstChain);
}

void TstKernel::stuckBit()
{
    if (!InterposerLoaded())
        QSKIP("needs the kernel-driver model");
    Load(TYPE_KA9X, "kernel.chain = 20, 60, 70\nkernel.stuck_bit = 2:0:16");
    std::unique_ptr<CKernelHandleLinux> po(Open(TYPE_KA9X));
    ISPCHAIN* pstChain = IspCreateChain(3, 0, po.get());
    IspAddDevice(pstChain, 20, 2);
    IspAddDevice(pstChain, 60, 3);
    IspAddDevice(pstChain, 70, 5);
    TESTIMAGE oImage;
    BuildProgramImage(oImage, 70, {0x02170000});   // bit 16 set
    QCOMPARE(IspProgramDevice(pstChain, 5, &oImage.stProgram, false, nullptr, nullptr), uint8_t(JTAG_ERR_COMPARE));
    QCOMPARE(IspReadUserCode(pstChain, 5), 0x02160000u);
    IspFreeChain(pstChain);
}

void TstKernel::deviceRules_data()
{
    QTest::addColumn<int>("lDeviceType");
    QTest::newRow("type 90: instruction 103 goes straight on to the data") << 90;
    QTest::newRow("type 70: a 48-bit read-out switches to the split data shift") << 70;
}

void TstKernel::deviceRules()
{
    if (!InterposerLoaded())
        QSKIP("needs the kernel-driver model");
    QFETCH(int, lDeviceType);
    // The device sits between others on both sides, so that a shift addressing
    // the wrong position or losing a bit in the pause does not go unnoticed.
    Load(TYPE_KA9X, "kernel.chain = 20, 60, " + QByteArray::number(lDeviceType) + ", 10");
    std::unique_ptr<CKernelHandleLinux> po(Open(TYPE_KA9X));
    ISPCHAIN* pstChain = IspCreateChain(3, 0, po.get());
    const int32_t alTypes[4] = {20, 60, lDeviceType, 10};
    const int32_t alKinds[4] = {2, 3, 5, 6};
    for (int i = 0; i < 4; ++i)
        IspAddDevice(pstChain, alTypes[i], alKinds[i]);
    const uint32_t dwModuleB = IspReadUserCode(pstChain, 6);

    TESTIMAGE oImage;
    oImage.stProgram.dwDeviceType = static_cast<uint32_t>(lDeviceType);
    oImage.Step(JTAGSTEP_RESET, 0);
    oImage.Step(JTAGSTEP_INSTRUCTION, 8, {0x03});
    oImage.Step(JTAGSTEP_WAIT, 0, {}, {}, {}, 10, 0);
    if (lDeviceType == 70) {
        // Read the erased word and what follows it: one bypass bit (device 3), then
        // the two bypass zeros shifted in first, then the first 13 input bits.
        const uint32_t dwIn = 0x000012d5;
        oImage.Step(JTAGSTEP_INSTRUCTION, 8, {0x06});
        oImage.Step(JTAGSTEP_DATA, 48, {dwIn, 0}, {0xffffffff, (dwIn & 0x1fff) << 3});
        oImage.Step(JTAGSTEP_INSTRUCTION, 8, {0x05});
    } else {
        oImage.Step(JTAGSTEP_INSTRUCTION, 8, {103});
    }
    oImage.Step(JTAGSTEP_DATA, 32, {0x02190000});
    oImage.Step(JTAGSTEP_DATA, 32, {0x8badf00d});
    oImage.Step(JTAGSTEP_INSTRUCTION, 8, {0x06});
    oImage.Step(JTAGSTEP_DATA, 32, {0}, {0x02190000});
    oImage.Step(JTAGSTEP_DATA, 32, {0}, {0x8badf00d});
    QCOMPARE(IspProgramDevice(pstChain, 5, &oImage.stProgram, false, nullptr, nullptr), uint8_t(JTAG_OK));
    QCOMPARE(pstChain->bSplitShift, lDeviceType == 70);
    QCOMPARE(IspReadUserCode(pstChain, 5), 0x02190000u);
    QCOMPARE(IspReadUserCode(pstChain, 6), dwModuleB);
    IspFreeChain(pstChain);
}

void TstKernel::controlLogicAfterPowerCycle()
{
    if (!InterposerLoaded())
        QSKIP("needs the kernel-driver model");
    // The control logic's program goes into device 60; device 20 runs it after the next load.
    Load(TYPE_KA7, "kernel.chain = 20, 60, 10");
    std::unique_ptr<CKernelHandleLinux> po(Open(TYPE_KA7));
    ISPCHAIN* pstChain = IspCreateChain(2, 0, po.get());
    IspAddDevice(pstChain, 20, 2);
    IspAddDevice(pstChain, 60, 3);
    IspAddDevice(pstChain, 10, 5);
    const uint32_t dwRunning = IspReadUserCode(pstChain, 2);
    QCOMPARE(dwRunning, 0x01120000u);   // fw_main 1.18 of the series
    TESTIMAGE oImage;
    BuildProgramImage(oImage, 60, {0x01140000, 0xcafe0001});
    QCOMPARE(IspProgramDevice(pstChain, 3, &oImage.stProgram, false, nullptr, nullptr), uint8_t(JTAG_OK));
    QCOMPARE(IspReadUserCode(pstChain, 3), 0x01140000u);
    QCOMPARE(IspReadUserCode(pstChain, 2), dwRunning);
    IspFreeChain(pstChain);
    po.reset();

    Load(TYPE_KA7, "kernel.chain = 20, 60, 10", true);
    po.reset(Open(TYPE_KA7));
    pstChain = IspCreateChain(2, 0, po.get());
    IspAddDevice(pstChain, 20, 2);
    IspAddDevice(pstChain, 60, 3);
    IspAddDevice(pstChain, 10, 5);
    QCOMPARE(IspReadUserCode(pstChain, 2), 0x01140000u);
    QCOMPARE(IspReadUserCode(pstChain, 3), 0x01140000u);
    IspFreeChain(pstChain);
}

QTEST_GUILESS_MAIN(TstKernel)
#include "tst_kernel.moc"
