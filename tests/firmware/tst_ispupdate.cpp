// The older series' ISP updater over the stand-in's kernel-driver model, with
// firmware files made by the writer: construction on good and broken chains,
// file names and the search for the newest file, the status text, and
// UpdateAll with its power-cycle flag, its failures and the cases in which it
// must not touch the chain. The same program runs once without the ioctl
// interposer, where the descriptor is no kernel driver. Also the adapter that
// turns a firmware image into the JTAG player's program.
#include <QtTest>

#include <dlfcn.h>

#include "../cardaccess/kernelfixture.h"
#include "firmwarefile/firmwarewriter.h"
#include "kernel/ispupdate.h"
#include "kernel/jtagfwprogram.h"

using namespace zelmvjlinux;

namespace {
const int32_t TYPE_KA7 = 0x033011;    // series 3, signature 0: chain type 2, control file "Ka7Ctrl_ad"
const int32_t TYPE_KA9X = 0x066010;   // series 6, signature 64: chain type 3, control file "Ka9Ctrl"

// Asks the dynamic linker at run time whether some loaded library exports the interposer's symbol,
// so one binary serves both runs. Tests that need the model skip themselves when this is false;
// construction() changes its expectations instead.
bool InterposerLoaded() { return dlsym(RTLD_DEFAULT, "zelmsim_kdrv_attach") != nullptr; }

// Takes the version apart as the status text shows it: type, version and custom code, one byte
// each from the top. 0x02150300 becomes "2.21-03". The lowest byte is not shown.
QString VersionText(uint32_t dw)
{
    return QString::asprintf("%d.%02d-%02d", (dw >> 24) & 0xff, (dw >> 16) & 0xff, (dw >> 8) & 0xff);
}

// Reached through the pvContext pointer of ISPPROGRESS, so one log must outlive the UpdateAll call
// that fills it.
struct PROGRESSLOG {
    QStringList lstTexts;   // the text at each change of phase
    double dLast = 0;
    // Latched: once a step fails to rise it stays false for the rest of the run.
    bool bRising = true;
};
void RecordProgress(ISPPROGRESS* pstProgress, double dPercent)
{
    PROGRESSLOG* p = static_cast<PROGRESSLOG*>(pstProgress->pvContext);
    const QString s = pstProgress->pszText ? QString(pstProgress->pszText) : QString("(none)");
    // Only a change of text is logged, so a phase with hundreds of reports gives one entry. The
    // percentage starts again from 0 with each phase, otherwise the first report of a second phase
    // would count as a fall.
    if (p->lstTexts.isEmpty() || p->lstTexts.last() != s) {
        p->lstTexts << s;
        p->dLast = 0;
    }
    // The comparison is strict: a repeated percentage, a first report of 0 or a value above 100
    // all clear the flag.
    p->bRising = p->bRising && dPercent > p->dLast && dPercent <= 100.0;
    p->dLast = dPercent;
}
} // namespace

// Qt Test runs the private slots in the order of their declaration and calls a test once for each
// row of its _data slot. init() and cleanup() run around each such row, so rows share only the
// temporary folder and the model object.
class TstIspUpdate : public QObject {
    Q_OBJECT

private:
    std::vector<uint32_t> BridgeWords(int32_t lType);
    // A firmware file in the folder that programs the model's device with these words.
    void WriteFile(const QString& sName, int32_t lDeviceType, uint32_t dwVersion, const std::vector<uint32_t>& vecWords,
                   bool bVerify = true);
    // A kernel handle and an updater over the card of the last Load, set up as the job sets it up.
    std::unique_ptr<CISPUpdate> Updater(int32_t lType, std::unique_ptr<CKernelHandleLinux>& rpoKernel);

    // Holds the firmware folders of all tests and is the model's working folder too; it is deleted
    // with its contents when the test object goes.
    QTemporaryDir m_oDir;
    CKernelModel m_oModel;
    // The folder WriteFile() writes to and Updater() searches. init() sets it before each row, so
    // a test may point it elsewhere without restoring it.
    QString m_sFolder;

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void construction_data();
    void construction();
    void fileNames_data();
    void fileNames();
    void newestVersionInAnyFolder();
    void versionStatus_data();
    void versionStatus();
    void updateAllTouchesNothing_data();
    void updateAllTouchesNothing();
    void newControlNeedsPowerCycle();
    void failuresEachOnTheirLine();
    void kernelFailsWhileProgramming();
    void imageToProgram_data();
    void imageToProgram();
};

void TstIspUpdate::initTestCase()
{
    QVERIFY(m_oDir.isValid());
    m_oModel.Init(m_oDir.path());
    // The model runs new logic at once; the settle time would only make the tests slow.
    g_dwIspSettleMs = 0;
}

void TstIspUpdate::init()
{
    // The blank in the name is deliberate test data. The folder is emptied for each row because
    // the search for the newest file would otherwise find the files of an earlier row.
    m_sFolder = m_oDir.filePath("fw folder");
    QDir(m_sFolder).removeRecursively();
    QVERIFY(QDir().mkpath(m_sFolder));
}

// Also runs when a failed check has left the test function early, which is why the handles are
// closed here and not at the end of each test.
void TstIspUpdate::cleanup()
{
    m_oModel.CloseHandles();
}

void TstIspUpdate::cleanupTestCase()
{
    DrvLib_vUnload();
}

// Takes a snapshot of the bridge through a handle of its own, for comparison before and after an
// updater ran. The reads are requests to the driver as well, so callers take their trace counts
// after this call.
std::vector<uint32_t> TstIspUpdate::BridgeWords(int32_t lType)
{
    std::unique_ptr<CKernelHandleLinux> po(m_oModel.Open(lType));
    std::vector<uint32_t> vec;
    // Offsets 0 to 44 and 240 to 260 in steps of 4, which gives 12 + 6 = 18 words. The range
    // between them is not read, so a change there would go unnoticed.
    for (uint32_t dw = 0; dw <= 260; dw += 4)
        if (dw <= 44 || dw >= 240)
            vec.push_back(po->KernelReadSingle(KCMD_READ_BRIDGE, dw));
    return vec;
}

// The name, the version in the header and the programmed words are independent of each other,
// which lets a test write a file whose content contradicts its name. The first word is the user
// code the device reports afterwards. A failed QVERIFY leaves only this helper; the calling test
// runs on, although it is marked as failed.
void TstIspUpdate::WriteFile(const QString& sName, int32_t lDeviceType, uint32_t dwVersion,
                             const std::vector<uint32_t>& vecWords, bool bVerify)
{
    const FWWRITEPLAN stPlan =
        MakeTaggedPlan(uint32_t(lDeviceType), 0, dwVersion, 0, 0, ModelProgramSteps(lDeviceType, vecWords, bVerify));
    QVERIFY(SaveFirmwareFile(QDir(m_sFolder).filePath(sName).toLocal8Bit().constData(), MakeFirmwareFile(stPlan)));
}

// The caller owns both objects, and the updater gets only a plain pointer to the handle. The
// updater must therefore go first: tests declare the handle before it, and reset both in the order
// updater, handle before they call this again.
std::unique_ptr<CISPUpdate> TstIspUpdate::Updater(int32_t lType, std::unique_ptr<CKernelHandleLinux>& rpoKernel)
{
    rpoKernel.reset(m_oModel.Open(lType));
    std::unique_ptr<CISPUpdate> po(new CISPUpdate(rpoKernel.get(), 0, nullptr));
    // Installed type and card type are equal here, so no module counts as a new type unless the
    // test sets other values afterwards.
    po->SetInstalledType(lType);
    po->SetCardType(lType, 0);
    // Function type 1 selects the control file with "_ad" in its name for the Ka7 family.
    po->SetModuleType(1);
    po->SetFirmwarePath(m_sFolder.toLocal8Bit().constData());
    return po;
}

// ---------------------------------------------------------------------------

void TstIspUpdate::construction_data()
{
    // Each row gives the model's settings and what the constructor must make of them. A signature
    // of 4032 is expected where no valid one could be read. The rows with a bad chain or an erased
    // control still expect 0, because the signature is known there even though the updater is
    // unusable.
    QTest::addColumn<int>("lType");
    QTest::addColumn<QByteArray>("baKeys");
    QTest::addColumn<QString>("sMessage");   // empty: usable
    QTest::addColumn<int>("lSignature");
    // Control, Clock, Module A, Module B, Extra.
    QTest::addColumn<std::vector<uint32_t>>("vecVersions");
    // Marks a component that is not in the chain. Rows that end unusable expect it for all five,
    // even where a device such as the control has a user code set in the model.
    const uint32_t N = ISP_VERSION_NONE;
    // Two devices but one version: device 60 is the program device of the control and adds no
    // component of its own. In the next row its code 0x01130000 differs from the control's
    // 0x01120000 and must not show up in the expected list.
    QTest::newRow("control and its program device, no module")
        << TYPE_KA7 << QByteArray("kernel.chain = 20, 60\nkernel.usercode.0 = 0x01120000") << QString() << 0
        << std::vector<uint32_t>{0x01120000, N, N, N, N};
    // From the TDO end 20 (IR 6), 60 (IR 8), 10 (IR 6), 30 (IR 8), 70, 31, each with its own code.
    QTest::newRow("every component, chain type 3")
        << TYPE_KA9X
        << QByteArray("kernel.chain = 20, 60, 10, 30, 70, 31\nkernel.usercode.0 = 0x01120000\n"
                      "kernel.usercode.1 = 0x01130000\nkernel.usercode.2 = 0x02150300\n"
                      "kernel.usercode.3 = 0x03090000\nkernel.usercode.4 = 0x04160000\nkernel.usercode.5 = 0x05020100")
        << QString() << 64 << std::vector<uint32_t>{0x01120000, 0x03090000, 0x02150300, 0x04160000, 0x05020100};
    QTest::newRow("broken chain") << TYPE_KA7 << QByteArray("kernel.broken_after = 0")
                                  << QString("ISP chain isn't continuous. Check empty module slots for connections.")
                                  << 0 << std::vector<uint32_t>{N, N, N, N, N};
    // The IDCODE is overridden for position 2 only, counted from 0, so the two devices before it
    // are still known. One unknown device makes the whole chain unusable.
    QTest::newRow("unknown IDCODE") << TYPE_KA7 << QByteArray("kernel.chain = 20, 60, 10\nkernel.idcode.2 = 0x12345679")
                                    << QString("unknown device type found in ISP chain, please update the program")
                                    << 0 << std::vector<uint32_t>{N, N, N, N, N};
    QTest::newRow("signature 0x80") << TYPE_KA7 << QByteArray("kernel.signature = 0x80")
                                    << QString("Invalid Config Signature found.") << 4032
                                    << std::vector<uint32_t>{N, N, N, N, N};
    // A user code of all ones is what erased logic returns, so it must be reported as empty
    // firmware and not taken for a very high version.
    QTest::newRow("erased control") << TYPE_KA7 << QByteArray("kernel.chain = 20, 60, 10\nkernel.usercode.0 = 0xffffffff")
                                    << QString("The firmware of the card seems to be empty") << 0
                                    << std::vector<uint32_t>{N, N, N, N, N};
    // The one row whose expectation holds with and without the interposer, because no request ever
    // gets as far as a descriptor.
    QTest::newRow("no descriptor") << TYPE_KA7 << QByteArray("kernel.handle = error")
                                   << QString("Kernel driver not accessible: No such device") << 4032
                                   << std::vector<uint32_t>{N, N, N, N, N};
    QTest::newRow("a bridge read fails") << TYPE_KA7 << QByteArray("kernel.fail_after = 5")
                                         << QString("Kernel driver not accessible: Input/output error") << 4032
                                         << std::vector<uint32_t>{N, N, N, N, N};
}

void TstIspUpdate::construction()
{
    QFETCH(int, lType);
    QFETCH(QByteArray, baKeys);
    QFETCH(QString, sMessage);
    QFETCH(int, lSignature);
    QFETCH(std::vector<uint32_t>, vecVersions);
    // Whether the model answers decides the expectations below. A row that sets "kernel.handle"
    // has no descriptor in either run and keeps its own message.
    const bool bModel = InterposerLoaded();
    const bool bDescriptor = !baKeys.contains("kernel.handle");
    const bool bFailAfter = baKeys.contains("fail_after");
    if (!bModel && bDescriptor) {
        // Without the interposer the descriptor answers no request at all.
        sMessage = "Kernel driver not accessible: Inappropriate ioctl for device";
        lSignature = 4032;
        vecVersions.assign(5, ISP_VERSION_NONE);
    }
    m_oModel.Load(lType, baKeys);
    // Read before the updater exists, to have the untouched state. It is left out for the failing
    // row, since these reads would use up the requests that are counted until the failure.
    const std::vector<uint32_t> vecBridge = bModel && !bFailAfter ? BridgeWords(lType) : std::vector<uint32_t>();
    const int lWritesBefore = m_oModel.TraceCount("write bridge");

    std::unique_ptr<CKernelHandleLinux> poKernel(m_oModel.Open(lType));
    // Starts at a value no row expects, so a constructor that leaves it unwritten fails the
    // comparison below.
    int32_t lOut = -1;
    CISPUpdate oUpdate(poKernel.get(), 0, &lOut);
    QCOMPARE(QString(oUpdate.GetMessage()), sMessage.isEmpty() ? QString("no error") : sMessage);
    QCOMPARE(oUpdate.IsUsable(), sMessage.isEmpty());
    QCOMPARE(oUpdate.GetConfigSignature(), lSignature);
    QCOMPARE(lOut, lSignature);
    const std::vector<uint32_t> vecGot = {oUpdate.GetControlVersion(), oUpdate.GetClockVersion(),
                                          oUpdate.GetModuleAVersion(), oUpdate.GetModuleBVersion(),
                                          oUpdate.GetExtraVersion()};
    QCOMPARE(vecGot, vecVersions);
    if (sMessage.isEmpty()) {
        const std::vector<bool> vecHas = {oUpdate.HasControl(), oUpdate.HasClock(), oUpdate.HasModuleA(),
                                          oUpdate.HasModuleB(), oUpdate.HasExtra()};
        std::vector<bool> vecExpected;
        // The Has functions and the versions must agree: a component is present exactly when its
        // version is not ISP_VERSION_NONE.
        for (uint32_t dw : vecVersions)
            vecExpected.push_back(dw != ISP_VERSION_NONE);
        QCOMPARE(vecHas, vecExpected);
        QVERIFY(oUpdate.HasControlProgramDevice());
    }
    // A failed read writes nothing; otherwise the bridge comes back as it was.
    if (bFailAfter || !bDescriptor)
        QCOMPARE(m_oModel.TraceCount("write bridge"), lWritesBefore);
    if (!vecBridge.empty())
        QCOMPARE(BridgeWords(lType), vecBridge);
    // An unusable updater changes nothing on the card.
    if (!sMessage.isEmpty()) {
        // Counted after the bridge comparison, whose reads add to the trace. UpdateAll must then
        // add no line at all, neither writes nor reads.
        const int lLines = m_oModel.TraceCount();
        // Starts true so that the check proves UpdateAll clears the flag even when it refuses to
        // work.
        bool bPowerCycle = true;
        QVERIFY(!oUpdate.UpdateAll(&bPowerCycle, nullptr, nullptr, true));
        QVERIFY(!bPowerCycle);
        QCOMPARE(QString(oUpdate.GetMessage()), sMessage);
        QCOMPARE(m_oModel.TraceCount(), lLines);
    }
}

void TstIspUpdate::fileNames_data()
{
    // All rows use version 0x01120200: type 0x01, version 0x12 = 18 and custom code 0x02, hence
    // "type01_ver18_cc02".
    QTest::addColumn<int>("lCardType");
    QTest::addColumn<int>("lFncType");
    QTest::addColumn<int>("lComponent");
    QTest::addColumn<QString>("sName");   // after "<folder>/"; empty: no file name
    QTest::newRow("Ka7 control, analog in") << TYPE_KA7 << 1 << 3 << "Ka7Ctrl_ad_type01_ver18_cc02.kfw";
    QTest::newRow("Ka7 control, digital") << TYPE_KA7 << 16 << 3 << "Ka7Ctrl_dadio_type01_ver18_cc02.kfw";
    QTest::newRow("Ka7 control, analog out") << TYPE_KA7 << 2 << 3 << "Ka7Ctrl_dadio_type01_ver18_cc02.kfw";
    // The Ka7 control has one file for function type 1 and another for 2 and 16. Type 3 fits
    // neither, so there is no name; the Ka9 control below has one file whatever the function type.
    QTest::newRow("Ka7 control, function type 3") << TYPE_KA7 << 3 << 3 << "";
    QTest::newRow("Ka9 control") << TYPE_KA9X << 3 << 13 << "Ka9Ctrl_type01_ver18_cc02.kfw";
    QTest::newRow("clock") << TYPE_KA7 << 1 << 2 << "Ka7Clock_type01_ver18_cc02.kfw";
    QTest::newRow("module") << TYPE_KA7 << 1 << 230 << "Ka7Mod30_type01_ver18_cc02.kfw";
    QTest::newRow("no such component") << TYPE_KA7 << 1 << 999 << "";
    QTest::newRow("no extension feature") << TYPE_KA7 << 1 << 0 << "";
}

void TstIspUpdate::fileNames()
{
    QFETCH(int, lCardType);
    QFETCH(int, lFncType);
    QFETCH(int, lComponent);
    QFETCH(QString, sName);
    // A handle without a device leaves the updater unusable, yet names depend only on the types,
    // the folder and the version. This lets the test run without the interposer.
    CKernelHandleLinux oNoDevice;
    CISPUpdate oUpdate(&oNoDevice, 0, nullptr);
    QVERIFY(!oUpdate.IsUsable());
    oUpdate.SetCardType(lCardType, 0);
    oUpdate.SetModuleType(lFncType);
    oUpdate.SetFirmwarePath("/fw");
    const std::string s = oUpdate.FirmwareFileName(lComponent, 0x01120200);
    // Where no name exists the result is an empty string, not the folder with a slash, which could
    // be taken for a path.
    QCOMPARE(QString::fromStdString(s), sName.isEmpty() ? QString() : "/fw/" + sName);
}

void TstIspUpdate::newestVersionInAnyFolder()
{
    // Blanks, non-ASCII and a path of some 4,000 characters are searched whole.
    QString sFolder = m_oDir.filePath("Prüf ordner");
    // Each pass adds 201 characters, so the path ends between 3,900 and 4,100. Parts of 200
    // characters stay below the usual limit of 255 bytes for a single name.
    while (sFolder.size() < 3900)
        sFolder += "/" + QString(200, QChar('d'));
    QVERIFY(QDir().mkpath(sFolder));
    // WriteFile() has to write to the long folder; init() sets the usual one again before the next
    // test.
    m_sFolder = sFolder;
    WriteFile("Ka7Mod30_type02_ver05_cc03.kfw", 10, 0x02050300, {0x02050300});   // older than the card's
    WriteFile("Ka7Mod30_type02_ver33_cc03.kfw", 10, 0x02210300, {0x02210300});
    WriteFile("Ka7Mod30_type02_ver40_cc04.kfw", 10, 0x02280400, {0x02280400});   // another custom code
    WriteFile("Ka7Mod30_type03_ver50_cc03.kfw", 10, 0x03320300, {0x03320300});   // another type

    CKernelHandleLinux oNoDevice;
    CISPUpdate oUpdate(&oNoDevice, 0, nullptr);
    oUpdate.SetCardType(TYPE_KA7, 0);
    oUpdate.SetFirmwarePath(sFolder.toUtf8().constData());
    // Type and custom code of the given version must match, so of the four files only 5 and 33 are
    // candidates, and 33 = 0x21 wins. Versions 40 and 50 are higher but belong to another custom
    // code and another type.
    QCOMPARE(oUpdate.FindNewestVersion(230, 0x02070300), 0x02210300u);
    QCOMPARE(oUpdate.FindNewestVersion(230, 0x02220300), 0x02220300u);   // only older files: the card's own
    QCOMPARE(oUpdate.FindNewestVersion(230, 0x02040300), 0x02210300u);
    QCOMPARE(oUpdate.FindNewestVersion(240, 0x02070300), 0x02070300u);   // none of the component
    // init() empties only its own folder, so this tree is removed here.
    QDir(m_oDir.filePath("Prüf ordner")).removeRecursively();
}

void TstIspUpdate::versionStatus_data()
{
    // The card is the same in all rows: Control 1.18, Clock 3.09 and Module A 2.21. A file counts
    // as newer only above these numbers.
    QTest::addColumn<QStringList>("lstFiles");   // module A files (device 10)
    QTest::addColumn<int>("lInstalledType");
    QTest::addColumn<int>("lCardType");
    QTest::addColumn<int>("lFncType");
    QTest::addColumn<QStringList>("lstStates");   // Control, Clock, Module A; empty: the family is not supported
    QTest::addColumn<bool>("bNeeded");
    const QString sUp = "Up to date", sNeeded = "Update needed";
    QTest::newRow("no files") << QStringList() << TYPE_KA7 << TYPE_KA7 << 1 << QStringList{sUp, sUp, sUp} << false;
    QTest::newRow("only an older file") << QStringList{"Ka7Mod30_type02_ver05_cc00.kfw"} << TYPE_KA7 << TYPE_KA7 << 1
                                        << QStringList{sUp, sUp, sUp} << false;
    QTest::newRow("newer module and control")
        << QStringList{"Ka7Mod30_type02_ver22_cc00.kfw", "Ka7Ctrl_ad_type01_ver19_cc00.kfw"} << TYPE_KA7 << TYPE_KA7
        << 1 << QStringList{sNeeded, sUp, sNeeded} << true;
    // Version 19 would be newer than the control's 18, but function type 3 has no control file
    // name for this family, so neither file is considered.
    QTest::newRow("function type 3 finds no control file")
        << QStringList{"Ka7Ctrl_ad_type01_ver19_cc00.kfw", "Ka7Ctrl_dadio_type01_ver19_cc00.kfw"} << TYPE_KA7
        << TYPE_KA7 << 3 << QStringList{sUp, sUp, sUp} << false;
    // A change of family needs new module logic even when no newer file exists. Control and Clock
    // are not affected by the change of type.
    QTest::newRow("other family installed") << QStringList() << 0x034010 << TYPE_KA7 << 1
                                            << QStringList{sUp, sUp, "New Type -> Update"} << true;
    // Installed and wanted type are both in the 0x0372 family, but 0x10 and 0x20 are in different
    // groups. The next row differs only in the last hex digit, 0x10 against 0x1f, and needs no
    // update.
    QTest::newRow("into a model group") << QStringList() << 0x037210 << 0x037220 << 1
                                        << QStringList{sUp, sUp, "New Type -> Update"} << true;
    QTest::newRow("within a model group") << QStringList() << 0x037210 << 0x03721f << 1 << QStringList{sUp, sUp, sUp}
                                          << false;
    QTest::newRow("family not supported") << QStringList() << 0x035010 << 0x035010 << 1 << QStringList() << false;
}

void TstIspUpdate::versionStatus()
{
    if (!InterposerLoaded())
        QSKIP("needs the kernel-driver model");
    QFETCH(QStringList, lstFiles);
    QFETCH(int, lInstalledType);
    QFETCH(int, lCardType);
    QFETCH(int, lFncType);
    QFETCH(QStringList, lstStates);
    QFETCH(bool, bNeeded);
    m_oModel.Load(TYPE_KA7, "kernel.chain = 20, 60, 30, 10\nkernel.usercode.0 = 0x01120000\nkernel.usercode.2 = 0x03090000\n"
                   "kernel.usercode.3 = 0x02150000");
    // Header version and user code are 0 in these files, yet their newer versions are found. The
    // status thus rests on the file names alone; the content matters only when UpdateAll loads it.
    for (const QString& s : lstFiles)
        WriteFile(s, s.contains("Ctrl") ? 60 : 10, 0, {0});
    std::unique_ptr<CKernelHandleLinux> poKernel;
    std::unique_ptr<CISPUpdate> po = Updater(TYPE_KA7, poKernel);
    // Replaces what Updater() has set, so that installed and wanted type can differ.
    po->SetInstalledType(lInstalledType);
    po->SetCardType(lCardType, 0);
    po->SetModuleType(lFncType);
    char szText[1024];
    QCOMPARE(po->GetVersionStatus(szText, sizeof(szText), true), bNeeded);
    // For an unsupported family the text ends after its heading and the reason is in the message.
    // There are no component lines to compare.
    if (lstStates.isEmpty()) {
        QCOMPARE(QString(po->GetMessage()), QString("fatal internal error: family not supported yet"));
        QCOMPARE(QString(szText), QString("Firmware version Status:\n"));
        return;
    }
    const uint32_t adwCurrent[3] = {0x01120000, 0x03090000, 0x02150000};
    const uint32_t adwNew[3] = {po->GetControlNewVersion(), po->GetClockNewVersion(), po->GetModuleANewVersion()};
    const char* apszLabel[3] = {"Control:   ", "Clock:     ", "Module A:  "};
    QString sExpected = "Firmware version Status:\n";
    for (int i = 0; i < 3; ++i) {
        // A new version differs from the current one only for "Update needed". With "New Type ->
        // Update" both numbers are the same and the type alone asks for the update.
        QCOMPARE(adwNew[i] != adwCurrent[i], lstStates[i] == "Update needed");
        sExpected += QString("%1\t[current %2]   [new %3]  [%4]\n")
                         .arg(apszLabel[i], VersionText(adwCurrent[i]), VersionText(adwNew[i]), lstStates[i]);
    }
    QCOMPARE(QString(szText), sExpected);
    // The file names carry decimal numbers: ver19 becomes 0x13 and, for Module A, ver22 becomes
    // 0x16.
    if (lstStates[0] == "Update needed")
        QCOMPARE(po->GetControlNewVersion(), 0x01130000u);
    if (lstStates[2] == "Update needed")
        QCOMPARE(po->GetModuleANewVersion(), 0x02160000u);
    // A short buffer gets the beginning, terminated.
    char szShort[10];
    po->GetVersionStatus(szShort, sizeof(szShort), false);
    // Ten bytes hold nine characters and the terminating zero, which is "Firmware " with its
    // blank.
    QCOMPARE(QString(szShort), QString("Firmware "));
}

void TstIspUpdate::updateAllTouchesNothing_data()
{
    QTest::addColumn<QString>("sCase");
    QTest::addColumn<bool>("bResult");
    QTest::addColumn<QString>("sMessage");
    QTest::newRow("nothing to do") << "none" << true << "no error";
    // The folder is known only at run time, so %1 stands for it until the comparison.
    QTest::newRow("a needed file is broken")
        << "broken" << false << "Loading of firmware %1/Ka7Ctrl_ad_type01_ver19_cc00.kfw\nproduced error 4 (file corrupted (checksum error))";
    QTest::newRow("no card type") << "type" << false << "fatal internal error: CardType not set";
    QTest::newRow("no folder") << "folder" << false << "fatal internal error: FirmwarePath not set";
}

void TstIspUpdate::updateAllTouchesNothing()
{
    if (!InterposerLoaded())
        QSKIP("needs the kernel-driver model");
    QFETCH(QString, sCase);
    QFETCH(bool, bResult);
    QFETCH(QString, sMessage);
    m_oModel.Load(TYPE_KA7, "kernel.chain = 20, 60, 10\nkernel.usercode.0 = 0x01120000");
    std::unique_ptr<CKernelHandleLinux> poKernel(m_oModel.Open(TYPE_KA7));
    CISPUpdate oUpdate(poKernel.get(), 0, nullptr);
    QVERIFY(oUpdate.IsUsable());
    // One setting is left out in the cases "type" and "folder"; all others are made, so the
    // message must come from the missing one.
    if (sCase != "type")
        oUpdate.SetCardType(TYPE_KA7, 0);
    oUpdate.SetInstalledType(TYPE_KA7);
    oUpdate.SetModuleType(1);
    if (sCase != "folder")
        oUpdate.SetFirmwarePath(m_sFolder.toLocal8Bit().constData());
    // The file is sound while the status is determined, which marks the control as needing an
    // update. One byte is then overwritten, so the checksum error can only appear when UpdateAll
    // loads the file.
    if (sCase == "broken") {
        WriteFile("Ka7Ctrl_ad_type01_ver19_cc00.kfw", 60, 0x01130000, {0x01130000});
        QVERIFY(oUpdate.GetVersionStatus(nullptr, true));
        QFile f(QDir(m_sFolder).filePath("Ka7Ctrl_ad_type01_ver19_cc00.kfw"));
        QVERIFY(f.open(QIODevice::ReadWrite));
        f.seek(30);
        f.write("\x55");
        f.close();
    } else if (sCase == "none") {
        QVERIFY(!oUpdate.GetVersionStatus(nullptr, true));
    }
    // Taken just before the call. The unchanged count shows that a needed file is loaded and
    // checked before the first request to the chain, so a broken file cannot leave the card half
    // programmed.
    const int lLines = m_oModel.TraceCount();
    bool bPowerCycle = true;
    ISPPROGRESS stProgress = {nullptr, nullptr};
    QCOMPARE(oUpdate.UpdateAll(&bPowerCycle, &stProgress, nullptr, false), bResult);
    QVERIFY(!bPowerCycle);
    // arg() is called only where the text has a place for it, since Qt prints a warning otherwise.
    QCOMPARE(QString(oUpdate.GetMessage()), sMessage.contains("%1") ? sMessage.arg(m_sFolder) : sMessage);
    QCOMPARE(m_oModel.TraceCount(), lLines);
    QVERIFY(!stProgress.pszText);
}

void TstIspUpdate::newControlNeedsPowerCycle()
{
    if (!InterposerLoaded())
        QSKIP("needs the kernel-driver model");
    const QByteArray baKeys = "kernel.chain = 20, 60, 10\nkernel.usercode.0 = 0x01120000\nkernel.usercode.1 = 0x01120000\n"
                              "kernel.usercode.2 = 0x02150000";
    m_oModel.Load(TYPE_KA7, baKeys);
    // Version 20 is 0x14, newer than the card's 0x12. The file is for device 60, the program
    // device, not for device 20 that runs the logic.
    WriteFile("Ka7Ctrl_ad_type01_ver20_cc00.kfw", 60, 0x01140000, {0x01140000, 0xcafe0001, 0x12345678});
    std::unique_ptr<CKernelHandleLinux> poKernel;
    std::unique_ptr<CISPUpdate> po = Updater(TYPE_KA7, poKernel);
    QVERIFY(po->GetVersionStatus(nullptr, true));
    QCOMPARE(po->GetControlNewVersion(), 0x01140000u);

    PROGRESSLOG stLog;
    ISPPROGRESS stProgress = {&stLog, nullptr};
    bool bPowerCycle = false;
    // On failure QVERIFY2 prints the updater's own message, which names the component and the
    // error.
    QVERIFY2(po->UpdateAll(&bPowerCycle, &stProgress, RecordProgress, false), po->GetMessage());
    // Only the program device has been written. The running control logic keeps its old program
    // until the card is powered again.
    QVERIFY(bPowerCycle);
    // The updater reports the programmed version at once, although the logic that runs is still
    // the old one.
    QCOMPARE(po->GetControlVersion(), 0x01140000u);
    QCOMPARE(po->GetModuleAVersion(), 0x02150000u);
    // Exactly one phase: the module has no newer file and must not be announced, and no report may
    // come without a text.
    QCOMPARE(stLog.lstTexts, QStringList{"Writing Control ..."});
    QVERIFY(stLog.bRising);
    QCOMPARE(stLog.dLast, 100.0);
    // The text pointer is cleared at the end, so the caller does not keep showing the last phase.
    QVERIFY(!stProgress.pszText);
    // The updater goes before the handle it works on.
    po.reset();
    poKernel.reset();

    // After a power cycle the control logic runs the new program: nothing left to do.
    m_oModel.Load(TYPE_KA7, baKeys, true);
    po = Updater(TYPE_KA7, poKernel);
    QVERIFY(po->IsUsable());
    // The settings still name 0x01120000 for the control, so this value can only come from what
    // was programmed before.
    QCOMPARE(po->GetControlVersion(), 0x01140000u);
    QVERIFY(!po->GetVersionStatus(nullptr, true));
}

void TstIspUpdate::failuresEachOnTheirLine()
{
    if (!InterposerLoaded())
        QSKIP("needs the kernel-driver model");
    // Clock (position 2) has a bit that stays 0; Module B's file programs
    // another user code than its name says; Module A between them is sound.
    const QByteArray baKeys = "kernel.chain = 20, 60, 30, 10, 11\nkernel.usercode.0 = 0x01120000\n"
                              "kernel.usercode.2 = 0x03090000\nkernel.usercode.3 = 0x02150000\n"
                              "kernel.usercode.4 = 0x04150000\nkernel.stuck_bit = 2:1:3";
    m_oModel.Load(TYPE_KA7, baKeys);
    // The second word 0x0000000f wants ones in its low bits. The stuck bit stays 0, so the
    // comparison within the file's own steps fails.
    WriteFile("Ka7Clock_type03_ver10_cc00.kfw", 30, 0x030a0000, {0x030a0000, 0x0000000f});
    WriteFile("Ka7Mod30_type02_ver22_cc00.kfw", 10, 0x02160000, {0x02160000, 0xabcdef01});
    // Without verify steps the player has nothing to complain about. The difference shows only
    // when the updater reads the user code back: 0x17 = 23 where the name promised 22.
    WriteFile("Ka7Mod30_type04_ver22_cc00.kfw", 11, 0x04160000, {0x04170000}, false);
    std::unique_ptr<CKernelHandleLinux> poKernel;
    std::unique_ptr<CISPUpdate> po = Updater(TYPE_KA7, poKernel);
    QVERIFY(po->GetVersionStatus(nullptr, true));
    QCOMPARE(po->GetModuleBNewVersion(), 0x04160000u);

    bool bPowerCycle = true;
    // The failure of the Clock must not stop the components after it: Module A is still programmed
    // and Module B still tried. The result is false as soon as one of them fails.
    QVERIFY(!po->UpdateAll(&bPowerCycle, nullptr, nullptr, false));
    QVERIFY(!bPowerCycle);
    // One entry for each failed component, joined by line breaks in the order of programming. The
    // sound Module A is not mentioned.
    QCOMPARE(QString(po->GetMessage()),
             QString("Programming of Firmware for Clock\nproduced error 10 (bit compare error)\n"
                     "Firmware Module B: Reloaded firmware version does not match the expected one:\n"
                     "[Programmed: 4.22]   [Reloaded: 4.23]"));
    // A component whose programming failed keeps its old version.
    QCOMPARE(po->GetClockVersion(), 0x03090000u);
    QCOMPARE(po->GetModuleAVersion(), 0x02160000u);
    QCOMPARE(po->GetModuleBVersion(), 0x04170000u);   // what the device holds, not what was asked
    po.reset();
    poKernel.reset();

    // A new look at the card: Module A runs its new logic, Module B what it got.
    po = Updater(TYPE_KA7, poKernel);
    QVERIFY(po->IsUsable());
    // Read from the chain by a new updater without loading the model again. Modules run their new
    // logic without a power cycle, unlike the control.
    QCOMPARE(po->GetModuleAVersion(), 0x02160000u);
    QCOMPARE(po->GetModuleBVersion(), 0x04170000u);
}

void TstIspUpdate::kernelFailsWhileProgramming()
{
    if (!InterposerLoaded())
        QSKIP("needs the kernel-driver model");
    const QByteArray baKeys = "kernel.chain = 20, 60, 10\nkernel.usercode.0 = 0x01120000\nkernel.usercode.2 = 0x02150000";
    // Four words, so that programming takes enough requests for the fault to fall inside it.
    WriteFile("Ka7Ctrl_ad_type01_ver19_cc00.kfw", 60, 0x01130000, {0x01130000, 1, 2, 3});
    WriteFile("Ka7Mod30_type02_ver22_cc00.kfw", 10, 0x02160000, {0x02160000});
    // The requests before UpdateAll, counted on a card without the fault.
    m_oModel.Load(TYPE_KA7, baKeys);
    std::unique_ptr<CKernelHandleLinux> poKernel;
    std::unique_ptr<CISPUpdate> po = Updater(TYPE_KA7, poKernel);
    QVERIFY(po->GetVersionStatus(nullptr, true));
    // Both passes make the same calls up to this point, so the number of requests is the same in
    // the second one. The setup there must stay identical, or the fault moves to another place.
    const int lBefore = m_oModel.TraceCount();
    po.reset();
    poKernel.reset();

    // One request in the middle of the control logic's programming fails.
    m_oModel.Load(TYPE_KA7, baKeys + "\nkernel.fail_after = " + QByteArray::number(lBefore + 40));
    po = Updater(TYPE_KA7, poKernel);
    QVERIFY(po->GetVersionStatus(nullptr, true));
    bool bPowerCycle = true;
    QVERIFY(!po->UpdateAll(&bPowerCycle, nullptr, nullptr, false));
    // The control was not programmed successfully, so there is no new program for which a power
    // cycle would be needed.
    QVERIFY(!bPowerCycle);
    // To the player a failed request looks like data that does not match, so both components
    // report a compare error. The kernel's own error follows once, at the end, and gives the real
    // cause.
    QCOMPARE(QString(po->GetMessage()), QString("Programming of Firmware for Control\nproduced error 10 (bit compare error)\n"
                                                "Programming of Firmware for Module A\nproduced error 10 (bit compare error)\n"
                                                "Kernel driver not accessible: Input/output error"));
    QCOMPARE(po->GetControlVersion(), 0x01120000u);
    QCOMPARE(po->GetModuleAVersion(), 0x02150000u);
}

void TstIspUpdate::imageToProgram_data()
{
    QTest::addColumn<int>("lFormat");
    QTest::addColumn<bool>("bTag1");
    QTest::addColumn<bool>("bTag4");
    QTest::addColumn<int>("lResult");
    QTest::newRow("tagged") << FWFORMAT_TAGGED << true << true << int(JTAG_OK);
    // This format has no tags; the device type must reach the program from the header words just
    // the same.
    QTest::newRow("fixed format: header words") << FWFORMAT_FIXED << true << true << int(JTAG_OK);
    QTest::newRow("no tag 1") << FWFORMAT_TAGGED << false << true << int(JTAG_ERR_STRUCTURE);
    QTest::newRow("no tag 4") << FWFORMAT_TAGGED << true << false << int(JTAG_ERR_STRUCTURE);
}

void TstIspUpdate::imageToProgram()
{
    QFETCH(int, lFormat);
    QFETCH(bool, bTag1);
    QFETCH(bool, bTag4);
    QFETCH(int, lResult);
    // Without verification, so that the recording kernel's zeros pass.
    const std::vector<FWWRITESTEP> vecSteps =
        bTag4 ? ModelProgramSteps(10, {0x02160000, 0x0badcafe}, false) : std::vector<FWWRITESTEP>();
    FWWRITEPLAN stPlan = lFormat == FWFORMAT_FIXED ? MakeFixedPlan(10, 230, 0x02160000, vecSteps)
                                                   : MakeTaggedPlan(10, 230, 0x02160000, 0, 0, vecSteps);
    // Takes a tag out of the plan before the file is made, so the file lacks it but is otherwise
    // well formed, with a checksum that fits.
    auto Drop = [&](uint32_t dwTag) {
        stPlan.vecTags.erase(std::remove_if(stPlan.vecTags.begin(), stPlan.vecTags.end(),
                                            [&](const std::pair<uint32_t, std::vector<uint32_t>>& r) { return r.first == dwTag; }),
                             stPlan.vecTags.end());
    };
    if (!bTag1)
        Drop(FWTAG_DEVICE_TYPE);
    if (!bTag4)
        Drop(FWTAG_STEPS_A);
    const std::vector<uint8_t> vecFile = MakeFirmwareFile(stPlan);
    FWIMAGE* pstImage = nullptr;
    // Loading succeeds even without the tags. Completeness is judged later, by the player, not by
    // the loader.
    QCOMPARE(LoadFirmwareBuffer(&pstImage, reinterpret_cast<const char*>(vecFile.data()), vecFile.size()),
             uint32_t(FWERR_OK));
    QVERIFY(pstImage);
    JTAGFWPROGRAM stProgram;
    MakeJtagProgram(pstImage, &stProgram);
    QCOMPARE(stProgram.stProgram.bHasDeviceType, bTag1);
    if (lResult == JTAG_OK) {
        QCOMPARE(stProgram.stProgram.dwDeviceType, 10u);
        QCOMPARE(stProgram.stProgram.dwStepCount, uint32_t(vecSteps.size()));
        // The data words are followed by one more step, so the last word is the second from the
        // end.
        const JTAGSTEP& s = stProgram.stProgram.pstSteps[vecSteps.size() - 2];   // the last data word
        QCOMPARE(s.wKind, uint16_t(JTAGSTEP_DATA));
        QCOMPARE(s.dwBits, 32u);
        // Input only: the steps were made without verification, so there is no expected output to
        // compare and its pointer must be null.
        QCOMPARE(s.wFlags, uint16_t(JTAGSTEP_HAS_INPUT));
        QCOMPARE(s.pdwInput[0], 0x0badcafeu);
        QVERIFY(!s.pdwOutput);
        QCOMPARE(stProgram.stProgram.pstSteps[2].dwClocks, 10u);
    }
    // The player refuses a program without device type or steps before any clock.
    CRecordingKernel oKernel;
    ISPCHAIN* pstChain = IspCreateChain(2, 0, &oKernel);
    IspAddDevice(pstChain, 20, ISPKIND_CONTROL);
    IspAddDevice(pstChain, 10, ISPKIND_MODULE_A);
    // The chain has two devices, but only the one registered as Module A is addressed; its type 10
    // is the device type in the program.
    const uint8_t byResult = IspProgramDevice(pstChain, ISPKIND_MODULE_A, &stProgram.stProgram, false, nullptr, nullptr);
    QCOMPARE(int(byResult), lResult);
    // Nothing may have been sent when the program is refused, and something must have been sent
    // when it is accepted.
    QCOMPARE(oKernel.vecSent.empty(), lResult != JTAG_OK);
    IspFreeChain(pstChain);
    // The image is kept until the player is done, because the program was made from it.
    FreeFirmwareImage(pstImage);
}

// Needs no display, as only a core application is created. The moc file is included after it
// because the class with Q_OBJECT is defined in this source and not in a header.
QTEST_GUILESS_MAIN(TstIspUpdate)
#include "tst_ispupdate.moc"
