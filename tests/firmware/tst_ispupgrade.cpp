// The older series' upgrade route over the stand-in's kernel-driver model:
// the status the job shows for a card (current, behind its EEPROM, newer
// files, a wrong folder, an unusable chain), and runs of the worker with the
// records the job gets, the boot-EEPROM bytes afterwards, the bridge's write
// enable after a failed rewrite, and a second Start on a new driver handle.
// The status runs once more without the ioctl interposer.
#include <QtTest>

#include <dlfcn.h>
#include <memory>

#include "../cardaccess/kernelfixture.h"
#include "kernel/bitvector.h"
#include "driverdefs/controlwordbits.h"
#include "kernel/eeprombootplx.h"
#include "firmware/firmware_upgrade.h"
#include "firmware/fwupgradethread.h"
#include "firmware/ispupgraderoute.h"
#include "firmwarefile/firmwarewriter.h"
#include "kernel/ispupdate.h"

using namespace zelmvjlinux;

namespace {
const int32_t TYPE_KA7 = 0x033011;    // series 3, signature 0, default chain 20, 60, 30 (clock), 10 (module)
const int32_t TYPE_KA9X = 0x066010;   // series 6, signature 64
const int32_t TYPE_KA7_NO_FAMILY = 0x035011;   // series 3, a family without module components

const char* const CURRENT_STATUS = "<b><H3>Current Status:</H3></b>";
const char* const EEPROM_NEEDED = "<b>The EEprom needs to be updated!</b>";
const char* const PRESS_START = "<b><H3>Press Start button to do the update ...</H3></b>";
const char* const NOTHING_NEEDED = "<b><H3>No firmware update needed ...</H3></b>";
const char* const NO_FILE = "<b><H3>No firmware file for this card was found in the folder:</H3></b>";
// The current logic of a default Ka7 card.
const QStringList KA7_CURRENT = {"Ka7Ctrl_ad_type01_ver18_cc00.kfw", "Ka7Clock_type01_ver09_cc00.kfw",
                                 "Ka7Mod30_type01_ver12_cc00.kfw"};

bool InterposerLoaded() { return dlsym(RTLD_DEFAULT, "zelmsim_kdrv_attach") != nullptr; }

struct REPORT {
    uint32_t dwError;
    bool bFinished;
    QString sText;
};

QString Red(const QString& rsText) { return "<b><font color=red>" + rsText + "</font></b>"; }
} // namespace

typedef QMap<int, int> BYTEMAP;
Q_DECLARE_METATYPE(QList<REPORT>)

class TstIspUpgrade : public QObject {
    Q_OBJECT

private:
    // Loads the stand-in with one card and reads its record as the enumeration does.
    void LoadCard(int32_t lType, const QByteArray& baKeys, bool bKeepState = false);
    // A firmware file named as the updater looks for it; it programs the
    // version of its name and a second word. A name ending in "!" is written
    // corrupted.
    void WriteFile(QString sName);
    // Runs a worker on hDrv, which it then owns, to its end.
    void Run(CFwUpgradeThread* poWorker, drv_handle hDrv, QList<REPORT>& rlistReports);
    // The boot EEPROM through a handle of its own (empty when it cannot be read).
    QByteArray EEProm();
    // Card registers through a handle of its own.
    std::vector<uint32_t> CardRegisters(const std::vector<uint32_t>& vecOffsets);

    QTemporaryDir m_oDir;
    CKernelModel m_oModel;
    QString m_sFolder;
    CARDINFO m_stCard;

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void openStatus_data();
    void openStatus();
    void runOutcomes_data();
    void runOutcomes();
    void rewriteFollowsEveryComponent();
    void secondStartBuildsOnNewHandle();
    void upgradeJobTakesTheRoute();
};

void TstIspUpgrade::initTestCase()
{
    QVERIFY(m_oDir.isValid());
    m_oModel.Init(m_oDir.path());
    // The model runs new logic and takes EEPROM writes at once; the settle time
    // and the bridge's pause would only make the tests slow.
    g_dwIspSettleMs = 0;
    g_dwEEPromPauseMs = 0;
}

void TstIspUpgrade::init()
{
    m_sFolder = m_oDir.filePath("fw folder");
    QDir(m_sFolder).removeRecursively();
    QVERIFY(QDir().mkpath(m_sFolder));
}

void TstIspUpgrade::cleanup()
{
    m_oModel.CloseHandles();
}

void TstIspUpgrade::cleanupTestCase()
{
    DrvLib_vUnload();
}

void TstIspUpgrade::LoadCard(int32_t lType, const QByteArray& baKeys, bool bKeepState)
{
    m_oModel.Load(lType, baKeys, bKeepState);
    drv_handle h = m_oModel.OpenDriver();
    QVERIFY(h);
    m_stCard = CARDINFO();
    m_stCard.pszDeviceName = "/dev/zelm0";
    m_stCard.pszDisplayName = "card";
    const std::pair<int32_t, int32_t*> aRegs[] = {
        {REG_CARD_TYPE, &m_stCard.lCardType},      {REG_FNC_TYPE, &m_stCard.lFncType},
        {REG_FEATURES, &m_stCard.lFeatures},       {REG_FW_MAIN_CONTROL, &m_stCard.lFwMainControl},
        {REG_FW_CLOCK, &m_stCard.lFwClock},        {REG_FW_CONFIG, &m_stCard.lFwConfig},
        {REG_FW_MODULE_A, &m_stCard.lFwModuleA},   {REG_FW_MODULE_B, &m_stCard.lFwModuleB},
        {REG_FW_EXTENSION, &m_stCard.lFwExtension}};
    for (const auto& r : aRegs)
        DrvLib_dwGetParam_i32(h, r.first, r.second);
    QCOMPARE(m_stCard.lCardType, lType);
}

void TstIspUpgrade::WriteFile(QString sName)
{
    const bool bBroken = sName.endsWith('!');
    if (bBroken)
        sName.chop(1);
    const QRegularExpressionMatch m = QRegularExpression("type(\\d+)_ver(\\d+)").match(sName);
    QVERIFY(m.hasMatch());
    const uint32_t dwVersion = m.captured(1).toUInt() << 24 | m.captured(2).toUInt() << 16;
    const int32_t lDevice = sName.contains("Ctrl") ? 60 : sName.contains("Clock") ? 30 : 10;
    const FWWRITEPLAN stPlan =
        MakeTaggedPlan(uint32_t(lDevice), 0, dwVersion, 0, 0, ModelProgramSteps(lDevice, {dwVersion, 0x0000000f}));
    const QString sPath = QDir(m_sFolder).filePath(sName);
    QVERIFY(SaveFirmwareFile(QFile::encodeName(sPath).constData(), MakeFirmwareFile(stPlan)));
    if (bBroken) {
        QFile f(sPath);
        QVERIFY(f.open(QIODevice::ReadWrite));
        f.seek(30);
        f.write("\x55");
    }
}

void TstIspUpgrade::Run(CFwUpgradeThread* poWorker, drv_handle hDrv, QList<REPORT>& rlistReports)
{
    QVERIFY(poWorker);
    std::unique_ptr<CFwUpgradeThread> po(poWorker);
    bool bEnded = false;
    QObject oReceiver;
    connect(po.get(), &CJobThread::sigSendJobInfo, &oReceiver,
            [&](JOBINFO* p) {
                // Progress alone is the bar's business.
                if (p->pvData || p->bFinished)
                    rlistReports << REPORT{p->dwError, p->bFinished,
                                           p->pvData ? QString(static_cast<const char*>(p->pvData)) : QString()};
                bEnded = bEnded || p->dProgress == JOB_FINAL_PROGRESS;
                FreeJobInfo(p);
            },
            Qt::QueuedConnection);
    po->SetDriverHandle(hDrv);
    po->start();
    QTRY_VERIFY_WITH_TIMEOUT(bEnded, 120000);
    QVERIFY(po->wait(120000));
}

QByteArray TstIspUpgrade::EEProm()
{
    std::unique_ptr<CKernelHandleLinux> poKernel(m_oModel.Open(m_stCard.lCardType));
    QByteArray ba(ISP_EEPROM_BITS / 8, '\0');
    CEEPromBootPLX oEEProm(poKernel.get(), ISP_EEPROM_BITS, ISP_EEPROM_CHECKSUM);
    std::vector<uint32_t> vecWords(ISP_EEPROM_BITS / 32);
    if (!oEEProm.ReadEEProm(vecWords.data()))
        return QByteArray();
    memcpy(ba.data(), vecWords.data(), size_t(ba.size()));
    return ba;
}

std::vector<uint32_t> TstIspUpgrade::CardRegisters(const std::vector<uint32_t>& vecOffsets)
{
    std::unique_ptr<CKernelHandleLinux> poKernel(m_oModel.Open(m_stCard.lCardType));
    std::vector<uint32_t> vec;
    for (uint32_t dw : vecOffsets)
        vec.push_back(poKernel->KernelReadSingle(KCMD_READ_CARD, dw));
    return vec;
}

// ---------------------------------------------------------------------------

void TstIspUpgrade::openStatus_data()
{
    QTest::addColumn<int>("lType");
    QTest::addColumn<QByteArray>("baKeys");
    QTest::addColumn<QStringList>("lstFiles");
    QTest::addColumn<QStringList>("lstTail");   // the lines after the status text ("%1": the folder)
    QTest::addColumn<bool>("bStart");
    QTest::addColumn<QString>("sUnusable");     // the red line instead of a status; empty: usable

    QTest::newRow("up to date") << TYPE_KA7 << QByteArray() << KA7_CURRENT << QStringList{NOTHING_NEEDED} << false
                                << QString();
    // The module runs 1.13, the EEPROM (and with it the record) still says 1.12.
    QTest::newRow("EEPROM behind the logic")
        << TYPE_KA7 << QByteArray("kernel.usercode.3 = 0x010d0000") << KA7_CURRENT
        << QStringList{EEPROM_NEEDED, PRESS_START} << true << QString();
    // No file loads in that run: the folder need not hold any.
    QTest::newRow("EEPROM behind the logic, empty folder")
        << TYPE_KA7 << QByteArray("kernel.usercode.3 = 0x010d0000") << QStringList()
        << QStringList{NO_FILE, "%1", EEPROM_NEEDED, PRESS_START} << true << QString();
    QTest::newRow("family without firmware components")
        << TYPE_KA7_NO_FAMILY << QByteArray() << QStringList()
        << QStringList{Red("fatal internal error: family not supported yet")} << false << QString();
    QTest::newRow("configuration type 0") << TYPE_KA7 << QByteArray("fw_config = 0.11") << KA7_CURRENT
                                          << QStringList{EEPROM_NEEDED, PRESS_START} << true << QString();
    QTest::newRow("newer module file") << TYPE_KA7 << QByteArray()
                                       << (KA7_CURRENT + QStringList{"Ka7Mod30_type01_ver13_cc00.kfw"})
                                       << QStringList{PRESS_START} << true << QString();
    QTest::newRow("only other cards' files")
        << TYPE_KA7 << QByteArray() << QStringList{"Ka9Ctrl_type01_ver19_cc00.kfw", "Ka7Mod30_type02_ver19_cc00.kfw"}
        << QStringList{NO_FILE, "%1"} << false << QString();
    QTest::newRow("broken chain") << TYPE_KA7 << QByteArray("kernel.broken_after = 0") << KA7_CURRENT << QStringList()
                                  << false << "ISP chain isn't continuous. Check empty module slots for connections.";
    QTest::newRow("no descriptor") << TYPE_KA7 << QByteArray("kernel.handle = error") << KA7_CURRENT << QStringList()
                                   << false << "Kernel driver not accessible: No such device";
    QTest::newRow("signature 64, up to date") << TYPE_KA9X << QByteArray() << QStringList{"Ka9Ctrl_type01_ver18_cc00.kfw"}
                                              << QStringList{NOTHING_NEEDED} << false << QString();
}

void TstIspUpgrade::openStatus()
{
    QFETCH(int, lType);
    QFETCH(QByteArray, baKeys);
    QFETCH(QStringList, lstFiles);
    QFETCH(QStringList, lstTail);
    QFETCH(bool, bStart);
    QFETCH(QString, sUnusable);
    if (!InterposerLoaded() && !baKeys.contains("kernel.handle")) {
        // Without the interposer the descriptor answers no request at all.
        sUnusable = "Kernel driver not accessible: Inappropriate ioctl for device";
        bStart = false;
    }
    LoadCard(lType, baKeys);
    for (const QString& s : lstFiles)
        WriteFile(s);

    drv_handle h = m_oModel.OpenDriver();
    QVERIFY(h);
    CIspUpgradeRoute oRoute(&m_stCard, m_sFolder);
    const ISPROUTESTATUS stStatus = oRoute.Open(h);
    QCOMPARE(stStatus.bStartEnabled, bStart);
    QCOMPARE(oRoute.CanStartAgain(), bStart);
    QStringList lstLines;
    QList<bool> listPlain;
    for (const FWLOGLINE& l : stStatus.listLines) {
        lstLines << l.sText;
        listPlain << l.bPlainText;
    }
    QVERIFY(!lstLines.isEmpty());
    QCOMPARE(lstLines.first(), QString(CURRENT_STATUS));
    if (!sUnusable.isEmpty()) {
        // An unusable updater says why, and nothing claims the card is current.
        QCOMPARE(lstLines, (QStringList{CURRENT_STATUS, Red(sUnusable)}));
        return;
    }
    QVERIFY(lstLines.size() >= 2);
    // Without the family's components there is nothing to list.
    const QString sStatusStart = lType == TYPE_KA7_NO_FAMILY ? "Firmware version Status:" : "Firmware version Status:\nControl:";
    QVERIFY2(lstLines[1].startsWith(sStatusStart), qPrintable(lstLines[1]));
    QVERIFY(listPlain[1]);
    for (QString& s : lstTail)
        s.replace("%1", m_sFolder);
    QCOMPARE(lstLines.mid(2), lstTail);
    // The folder name is text, never markup.
    if (lstTail.contains(m_sFolder))
        QVERIFY(listPlain[2 + lstTail.indexOf(m_sFolder)]);
}

void TstIspUpgrade::runOutcomes_data()
{
    QTest::addColumn<int>("lType");
    QTest::addColumn<QByteArray>("baKeys");
    QTest::addColumn<QStringList>("lstFiles");
    QTest::addColumn<QStringList>("lstTexts");        // texts of the records that do not finish
    QTest::addColumn<QList<REPORT>>("listFinished");   // the finished records, the final one last
    QTest::addColumn<BYTEMAP>("mapBytes");      // EEPROM bytes afterwards; empty: as before
    const QString sWriting = "Writing EEProm ...";
    const REPORT stFailedEnd = {JOBRESULT_FAILED, true, QString()};
    const REPORT stEEPromFailure = {JOBRESULT_FAILED, true, "EEProm update failure!"};

    QTest::newRow("new control logic: cold start")
        << TYPE_KA7 << QByteArray() << (KA7_CURRENT + QStringList{"Ka7Ctrl_ad_type01_ver19_cc00.kfw"})
        << QStringList{"Writing Control ...", sWriting, ISP_COLD_START_TEXT} << QList<REPORT>{{0, true, QString()}}
        << BYTEMAP{{112, 19}, {118, 1}, {113, 9}, {115, 12}};
    // Clock (position 2) cannot take its program; Module A after it can.
    QTest::newRow("one component fails, the other is recorded")
        << TYPE_KA7 << QByteArray("kernel.stuck_bit = 2:1:3")
        << (KA7_CURRENT + QStringList{"Ka7Clock_type01_ver10_cc00.kfw", "Ka7Mod30_type01_ver13_cc00.kfw"})
        << QStringList{"Writing Clock ...", "Writing Module A ...", sWriting}
        << QList<REPORT>{{JOBRESULT_FAILED, true, "Programming of Firmware for Clock\nproduced error 10 (bit compare error)"},
                         stFailedEnd}
        << BYTEMAP{{112, 18}, {113, 9}, {115, 13}, {121, 1}};
    QTest::newRow("a file does not load: the EEPROM stays")
        << TYPE_KA7 << QByteArray() << (KA7_CURRENT + QStringList{"Ka7Mod30_type01_ver13_cc00.kfw!"}) << QStringList()
        << QList<REPORT>{{JOBRESULT_FAILED, true,
                          "Loading of firmware %1/Ka7Mod30_type01_ver13_cc00.kfw\nproduced error 4 (file corrupted "
                          "(checksum error))"},
                         stFailedEnd}
        << BYTEMAP();
    QTest::newRow("only the EEPROM: configuration type set")
        << TYPE_KA7 << QByteArray("fw_config = 0.11") << KA7_CURRENT << QStringList{sWriting}
        << QList<REPORT>{{0, true, QString()}} << BYTEMAP{{114, 11}, {120, 1}, {112, 18}};
    QTest::newRow("only the EEPROM, empty folder")
        << TYPE_KA7 << QByteArray("kernel.usercode.3 = 0x010d0000") << QStringList() << QStringList{sWriting}
        << QList<REPORT>{{0, true, QString()}} << BYTEMAP{{115, 13}};
    QTest::newRow("EEPROM writes ignored, signature 0")
        << TYPE_KA7 << QByteArray("fw_config = 0.11\nkernel.vpd = ignore_writes") << KA7_CURRENT
        << QStringList{sWriting} << QList<REPORT>{stEEPromFailure, stFailedEnd} << BYTEMAP();
    QTest::newRow("EEPROM writes ignored, signature 64")
        << TYPE_KA9X << QByteArray("fw_config = 0.11\nkernel.vpd = ignore_writes")
        << QStringList{"Ka9Ctrl_type01_ver18_cc00.kfw"} << QStringList{sWriting}
        << QList<REPORT>{stEEPromFailure, stFailedEnd} << BYTEMAP();
    QTest::newRow("EEPROM never answers") << TYPE_KA9X << QByteArray("fw_config = 0.11\nkernel.vpd = never")
                                          << QStringList{"Ka9Ctrl_type01_ver18_cc00.kfw"} << QStringList{sWriting}
                                          << QList<REPORT>{stEEPromFailure, stFailedEnd} << BYTEMAP();
}

void TstIspUpgrade::runOutcomes()
{
    if (!InterposerLoaded())
        QSKIP("needs the kernel-driver model");
    QFETCH(int, lType);
    QFETCH(QByteArray, baKeys);
    QFETCH(QStringList, lstFiles);
    QFETCH(QStringList, lstTexts);
    QFETCH(QList<REPORT>, listFinished);
    QFETCH(BYTEMAP, mapBytes);
    LoadCard(lType, baKeys);
    for (const QString& s : lstFiles)
        WriteFile(s);
    const QByteArray baBefore = EEProm();
    QCOMPARE(baBefore.isEmpty(), baKeys.contains("never"));

    drv_handle h = DrvLib_hOpen("/dev/zelm0");
    QVERIFY(h);
    CIspUpgradeRoute oRoute(&m_stCard, m_sFolder);
    QVERIFY(oRoute.Open(h).bStartEnabled);
    QList<REPORT> listReports;
    Run(oRoute.CreateWorker(h, nullptr), h, listReports);
    if (QTest::currentTestFailed())
        return;

    QStringList lstGot;
    QList<REPORT> listGotFinished;
    for (const REPORT& r : listReports) {
        if (r.bFinished)
            listGotFinished << r;
        else
            lstGot << r.sText;
    }
    QCOMPARE(lstGot, lstTexts);
    QCOMPARE(listGotFinished.size(), listFinished.size());
    for (int i = 0; i < listFinished.size(); ++i) {
        QCOMPARE(listGotFinished[i].dwError, listFinished[i].dwError);
        const QString& rsText = listFinished[i].sText;
        QCOMPARE(listGotFinished[i].sText, rsText.contains("%1") ? rsText.arg(m_sFolder) : rsText);
    }
    // Nothing finishes before the EEPROM is done with.
    QVERIFY(listReports.last().bFinished);

    const QByteArray baAfter = EEProm();
    if (mapBytes.isEmpty()) {
        QCOMPARE(baAfter, baBefore);
    } else {
        QByteArray baExpected = baBefore;
        for (auto it = mapBytes.cbegin(); it != mapBytes.cend(); ++it)
            baExpected[it.key()] = char(it.value());
        CEEPromBootPLX oChecksum(nullptr, ISP_EEPROM_BITS, ISP_EEPROM_CHECKSUM);
        oChecksum.UpdateChecksum(reinterpret_cast<uint8_t*>(baExpected.data()));
        QCOMPARE(baAfter.toHex(), baExpected.toHex());
    }

    // The bridge's write enable is off again, however the rewrite ended.
    if (lType == TYPE_KA9X) {
        QCOMPARE(CardRegisters({CONTROLWORD_REG_32})[0] & (1u << CONTROLWORD_32_ENABLE_BIT), 0u);
    } else {
        CRecordingKernel oOn;
        WriteControlWord64(&oOn, true);
        QCOMPARE(oOn.vecSent.size(), size_t(2));
        const std::vector<uint32_t> vecOn = {oOn.vecSent[0].dwData, oOn.vecSent[1].dwData};
        QVERIFY(CardRegisters({oOn.vecSent[0].dwOffset, oOn.vecSent[1].dwOffset}) != vecOn);
    }
}

void TstIspUpgrade::rewriteFollowsEveryComponent()
{
    if (!InterposerLoaded())
        QSKIP("needs the kernel-driver model");
    // Every component runs other logic than its EEPROM bytes say; each lands
    // in its own bytes, and after a power cycle the record agrees with the chain.
    const QByteArray baKeys = "fw_clock = 3.1\nfw_module_a = 2.1\nfw_module_b = 4.1\nfw_extension = 5.1\n"
                              "kernel.chain = 20, 60, 10, 30, 70, 31\nkernel.usercode.0 = 0x01120000\n"
                              "kernel.usercode.1 = 0x01120000\nkernel.usercode.2 = 0x02150300\n"
                              "kernel.usercode.3 = 0x03090000\nkernel.usercode.4 = 0x04160000\n"
                              "kernel.usercode.5 = 0x05020100";
    LoadCard(TYPE_KA9X, baKeys);
    WriteFile("Ka9Ctrl_type01_ver18_cc00.kfw");
    drv_handle h = DrvLib_hOpen("/dev/zelm0");
    QVERIFY(h);
    {
        CIspUpgradeRoute oRoute(&m_stCard, m_sFolder);
        const ISPROUTESTATUS stStatus = oRoute.Open(h);
        QVERIFY(stStatus.bStartEnabled);
        QCOMPARE(stStatus.listLines.at(stStatus.listLines.size() - 2).sText, QString(EEPROM_NEEDED));
        QList<REPORT> listReports;
        Run(oRoute.CreateWorker(h, nullptr), h, listReports);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(listReports.size(), 2);
        QCOMPARE(listReports[0].sText, QString("Writing EEProm ..."));
        QCOMPARE(listReports[1].dwError, 0u);
    }

    LoadCard(TYPE_KA9X, baKeys, true);
    QCOMPARE(m_stCard.lFwMainControl, 0x10012);
    QCOMPARE(m_stCard.lFwClock, 0x30009);
    QCOMPARE(m_stCard.lFwModuleA, 0x20015);
    QCOMPARE(m_stCard.lFwModuleB, 0x40016);
    QCOMPARE(m_stCard.lFwExtension, 0x50002);
    h = m_oModel.OpenDriver();
    CIspUpgradeRoute oRoute(&m_stCard, m_sFolder);
    const ISPROUTESTATUS stStatus = oRoute.Open(h);
    QVERIFY(!stStatus.bStartEnabled);
    QCOMPARE(stStatus.listLines.last().sText, QString(NOTHING_NEEDED));
}

void TstIspUpgrade::secondStartBuildsOnNewHandle()
{
    if (!InterposerLoaded())
        QSKIP("needs the kernel-driver model");
    LoadCard(TYPE_KA7, QByteArray());
    for (const QString& s : KA7_CURRENT + QStringList{"Ka7Mod30_type01_ver13_cc00.kfw"})
        WriteFile(s);
    CIspUpgradeRoute oRoute(&m_stCard, m_sFolder);
    drv_handle h1 = DrvLib_hOpen("/dev/zelm0");
    QVERIFY(oRoute.Open(h1).bStartEnabled);
    QList<REPORT> listReports;
    Run(oRoute.CreateWorker(h1, nullptr), h1, listReports);   // closes h1 with the worker
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(listReports.last().dwError, 0u);
    QVERIFY(oRoute.CanStartAgain());

    // Start again on a new handle: the chain is read anew, the module now
    // current and the EEPROM telling so, although the record still says 1.12.
    drv_handle h2 = DrvLib_hOpen("/dev/zelm0");
    QVERIFY(h2);
    ISPROUTESTATUS stStatus;
    QVERIFY(!oRoute.CreateWorker(h2, &stStatus));
    QCOMPARE(stStatus.listLines.last().sText, QString(NOTHING_NEEDED));
    QVERIFY(stStatus.listLines.at(1).sText.contains("Module A:  \t[current 1.13-00]   [new 1.13-00]  [Up to date]"));
    QVERIFY(!oRoute.CanStartAgain());
    QCOMPARE(oRoute.ISPUpdate()->GetModuleAVersion(), 0x010d0000u);

    // A newer clock file meanwhile: the run goes through the new handle.
    WriteFile("Ka7Clock_type01_ver10_cc00.kfw");
    listReports.clear();
    Run(oRoute.CreateWorker(h2, &stStatus), h2, listReports);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(listReports.first().sText, QString("Writing Clock ..."));
    QCOMPARE(listReports.last().dwError, 0u);
    const QByteArray ba = EEProm();
    QCOMPARE(int(ba[113]), 10);
    QCOMPARE(int(ba[115]), 13);
}

// The upgrade job on an older card: the route's status, Start, the run to its
// end, and afterwards the card runs the new control logic.
void TstIspUpgrade::upgradeJobTakesTheRoute()
{
    if (!InterposerLoaded())
        QSKIP("needs the kernel-driver model");
    LoadCard(TYPE_KA7, QByteArray());
    for (const QString& s : KA7_CURRENT + QStringList{"Ka7Ctrl_ad_type01_ver19_cc00.kfw"})
        WriteFile(s);
    m_oModel.CloseHandles();
    {
        CFwUpgrade oJob(&m_stCard, m_sFolder);
        QTextEdit* poLog = oJob.findChild<QTextEdit*>(QStringLiteral("m_poLog"));
        QPushButton* poStart = oJob.findChild<QPushButton*>(QStringLiteral("m_poButtonStart"));
        QVERIFY(poLog && poStart);
        QVERIFY2(poLog->toPlainText().contains("Press Start button to do the update ..."), qPrintable(poLog->toPlainText()));
        QVERIFY(poStart->isEnabled());
        oJob.show();
        QTest::mouseClick(poStart, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!oJob.IsRunning() && poLog->toPlainText().contains("Finished sucessfully"), 120000);
        QVERIFY2(poLog->toPlainText().contains(ISP_COLD_START_TEXT), qPrintable(poLog->toPlainText()));
    }
    // The new control logic is what the card reports now.
    LoadCard(TYPE_KA7, QByteArray(), true);
    QCOMPARE(m_stCard.lFwMainControl, 0x10013);   // type 1, version 19
}

QTEST_MAIN(TstIspUpgrade)
#include "tst_ispupgrade.moc"
