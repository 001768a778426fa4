// The per-series firmware updaters and their base against the stand-in
// driver: the updater each series gets, configuration areas compared byte by
// byte with what was read, images written through the update thread with its
// progress, the file search and the manual choice with their boxes, the
// minimum checks, failed reads and writes, and the new versions after a power
// cycle.
#include <QtTest>
#include <QtWidgets>

#include <functional>
#include <memory>

#include "tables/cardtables.h"
#include "binding/drvlib.h"
#include "firmware/dlgswitchfirmware.h"
#include "firmware/firmwareupdatethread.h"
#include "firmware/firmwareseriesupdate.h"
#include "firmwarefile/firmwaretables.h"
#include "firmwarefile/firmwarewriter.h"
#include "uianswerer.h"

namespace {

// Devices of tests/fixtures/firmware/cards.conf.
enum { DEV_LU6, DEV_NY3, DEV_RO4, DEV_LU6_BADEXT, DEV_LU6_FAILGOLDEN, DEV_LU6_DDS, DEV_KA7, DEV_NY3_LOCKED, DEV_LU6_44 };
// Indexed by the DEV_ numbers above, which also form the device names, so both lists and the
// devices of the configuration must keep the same order. The upper byte gives the series: 0x093021
// is series 9, 0x0A4010 is series 10.
const int32_t g_alTypes[] = {0x072210, 0x093021, 0x0A4010, 0x072210, 0x072210, 0x076810, 0x033010, 0x093110, 0x074410};

// memcpy avoids a misaligned read, as an offset into the byte array need not suit a uint32_t. The
// word is taken in the byte order of the host, and lOffset + 4 must not exceed the size of the
// array.
uint32_t Word(const QByteArray& ab, int lOffset)
{
    uint32_t dw = 0;
    memcpy(&dw, ab.constData() + lOffset, 4);
    return dw;
}

// The non-const data() detaches a shared QByteArray. A test can therefore copy an area, change the
// copy into the expected state and still have the original bytes.
void PutWord(QByteArray& ab, int lOffset, uint32_t dw) { memcpy(ab.data() + lOffset, &dw, 4); }

// The updater of a device, with the handle it works through.
struct CARD {
    CARDINFO stInfo;
    // The updater is given the address of this member, not its value. A CARD must therefore stay
    // where it was created, and RunOnWorker() can change the handle the updater uses by assigning
    // here.
    drv_handle hDrv = nullptr;
    std::unique_ptr<FirmwareSeriesUpdate> poUpdater;

    ~CARD()
    {
        // The updater goes first because it was given pointers to the handle and to stInfo, and
        // the members would otherwise be destroyed only after the handle is closed.
        poUpdater.reset();
        if (hDrv)
            DrvLib_vClose(hDrv);
    }
};

std::unique_ptr<CARD> MakeCard(int lDevice, const QString& sFolder)
{
    std::unique_ptr<CARD> po(new CARD);
    po->stInfo.pszDeviceName = "/dev/zelm" + QByteArray::number(lDevice);
    po->stInfo.lCardType = g_alTypes[lDevice];
    po->hDrv = DrvLib_hOpen(po->stInfo.pszDeviceName.constData());
    po->poUpdater.reset(CreateSeriesUpdater(&po->hDrv, &po->stInfo, sFolder));
    return po;
}

// An area of a device as the stand-in holds it now (empty when it cannot be read).
QByteArray ReadArea(int lDevice, uint32_t dwArea, int lLength)
{
    // A handle of its own keeps this read apart from the updater under test, so what comes back is
    // the state of the device and not something the updater remembers.
    drv_handle h = DrvLib_hOpen(("/dev/zelm" + QByteArray::number(lDevice)).constData());
    QByteArray ab(lLength, '\0');
    const uint32_t dw = DrvLib_dwReadConfig(h, dwArea, ab.data(), static_cast<uint32_t>(lLength), 0);
    DrvLib_vClose(h);
    // The empty array is how the tests tell that a card lacks an area, for example the second
    // module area of a card with one module.
    return dw == 0 ? ab : QByteArray();
}

int32_t Register(int lDevice, int32_t lRegister)
{
    drv_handle h = DrvLib_hOpen(("/dev/zelm" + QByteArray::number(lDevice)).constData());
    // Stays -1 if the driver stores nothing, so a failed read does not look like a version of 0.
    int32_t l = -1;
    DrvLib_dwGetParam_i32(h, lRegister, &l);
    DrvLib_vClose(h);
    return l;
}

// Version and custom code are padded with zeros: "Lu622xxCtrl", 1, 48 gives
// "Lu622xxCtrl_type1_ver048_cc00.kfw". The callers use type 2 together with the control's name for
// a golden image.
QString FileName(const QString& sBase, int lType, int lVersion, int lCustom = 0)
{
    return QString("%1_type%2_ver%3_cc%4.kfw").arg(sBase).arg(lType).arg(lVersion, 3, 10, QChar('0')).arg(lCustom, 2, 10, QChar('0'));
}

// A firmware file of a component (its table row) with the version in its header.
void WriteFile(const QString& sPath, const char* pszRowName, int32_t lFamily, int lVersion, uint32_t dwMinDriver = 0,
               uint32_t dwMinBase = 0, int lCustom = 0)
{
    // The component is looked up by family and row name, so the id in the header comes from the
    // same table the updaters use. A failed QVERIFY leaves only this function; the calling test is
    // marked as failed but runs on.
    const FWCOMPONENTROW* pst = FindFirmwareComponentByName(lFamily, pszRowName);
    QVERIFY2(pst, pszRowName);
    // The version goes to bit 16 and the custom code to bit 8: version 13 with custom code 7 gives
    // 0x000D0700.
    const uint32_t dwVersion = static_cast<uint32_t>(lVersion) << 16 | static_cast<uint32_t>(lCustom) << 8;
    QVERIFY(SaveFirmwareFile(QFile::encodeName(sPath).constData(),
                             MakeFirmwareFile(MakeTaggedPlan(60, pst->lComponentId, dwVersion, dwMinDriver, dwMinBase,
                                                             MakeFirmwareSteps(6, 40, uint32_t(lVersion))))));
}

// One worker run of the updater, as the firmware jobs do it.
struct RUN {
    // A value other than 0, so a run that delivers no finished report cannot pass for a success.
    uint32_t dwResult = 0xBAD;
    QStringList listPhases;
    QList<int> listProgress;
    QStringList listFailures;   // texts of the finished reports before the final one
};

// Runs the updater in its worker thread and turns the signals of the thread into a RUN. The thread
// reports through queued connections, so the lambdas run in the calling thread while
// QTRY_VERIFY_WITH_TIMEOUT turns its event loop, and stRun needs no lock.
RUN RunOnWorker(CARD& rCard)
{
    RUN stRun;
    bool bDone = false;
    // As receiver of the connections it ties the lambdas to the thread that called this function.
    // It is declared after stRun and bDone and so destroyed before them, which ends the
    // connections while the captured variables still exist.
    QObject oContext;
    std::unique_ptr<FirmwareUpdateThread> poThread(new FirmwareUpdateThread(rCard.poUpdater.get()));
    QObject::connect(poThread.get(), &FirmwareUpdateThread::sigPrintMessage, &oContext,
                     [&](const QString& s) { stRun.listPhases << s; }, Qt::QueuedConnection);
    QObject::connect(poThread.get(), &CJobThread::sigSendJobInfo, &oContext, [&](JOBINFO* pst) {
        // A run can send several finished reports. Each one overwrites dwResult and may add a
        // text, but only the one carrying JOB_FINAL_PROGRESS ends the wait, so the result kept is
        // that of the last report.
        if (pst->bFinished) {
            stRun.dwResult = pst->dwError;
            if (pst->pvData)
                stRun.listFailures << QString::fromLocal8Bit(static_cast<const char*>(pst->pvData));
            bDone = pst->dProgress == JOB_FINAL_PROGRESS;
        } else {
            stRun.listProgress << int(pst->dProgress);
        }
        // The report arrives as a bare pointer and the receiver has to free it. This comes last
        // because the text behind pvData is copied above.
        FreeJobInfo(pst);
    }, Qt::QueuedConnection);
    // The worker owns and closes the handle it is given: hand it a second one.
    poThread->SetDriverHandle(DrvLib_hOpen(rCard.stInfo.pszDeviceName.constData()));
    // The updater reads its handle through the address of rCard.hDrv, so for the time of the run
    // that member holds the worker's handle. The card's own handle is kept here, as it is still
    // needed afterwards and ~CARD() closes it.
    drv_handle hOwn = rCard.hDrv;
    rCard.hDrv = poThread->DriverHandle();
    poThread->start();
    // On failure the macro executes a plain return, which does not compile in a function returning
    // a RUN; the lambda gives it a void function to leave. After a timeout the code below still
    // runs.
    [&] { QTRY_VERIFY_WITH_TIMEOUT(bDone, 60000); }();
    // The thread must have ended before the handle is switched back, or the updater could change
    // handles in the middle of its work.
    poThread->wait();
    rCard.hDrv = hOwn;
    poThread.reset();
    return stRun;
}

// Reduces the driver's trace to its configuration writes, in call order. "area=" and a number of
// six digits make the 11 characters taken, and the part from the last "->" is the result, so an
// entry reads "area=901214 -> 0". A missing trace gives an empty list.
QStringList TraceWrites()
{
    QFile oFile("trace.txt");
    QStringList list;
    if (!oFile.open(QIODevice::ReadOnly))
        return list;
    for (const QByteArray& ab : oFile.readAll().split('\n'))
        if (ab.contains("zelm_dwWriteConfig"))
            list << QString::fromLatin1(ab.mid(ab.indexOf("area="), 11)) + " " + QString::fromLatin1(ab.mid(ab.lastIndexOf("->")));
    return list;
}

// The key's table row name on a series ("<series>GoldCtrl" for the golden image).
QByteArray RowName(const FWSERIESTRAITS& rTraits, int32_t lFamilyByte, int32_t lKey)
{
    char sz[32] = {};
    switch (lKey) {
    // The control and module names depend on the family byte and are composed into sz; the other
    // three are fixed names of the series. Returning sz builds a QByteArray, which copies the
    // characters before the buffer goes out of scope.
    case FWCOMP_CONTROL: FirmwareControlName(rTraits, lFamilyByte, sz); return sz;
    case FWCOMP_GOLDEN: return rTraits.pszGoldenName;
    case FWCOMP_EXTENSION: return rTraits.pszExtensionName;
    case FWCOMP_POWER: return rTraits.pszPowerName;
    default: FirmwareModuleName(rTraits, lFamilyByte, sz); return sz;
    }
}

// A stub on the base alone, for its pure arithmetic.
class CProgressProbe : public FirmwareUpdateBase {
public:
    CProgressProbe(int lStep, int lSteps) : FirmwareUpdateBase(&m_hNone, nullptr, QString())
    {
        // Sets the counters directly, so that GetOverallProgress() can be checked without running
        // an update.
        m_lStep = lStep;
        m_lSteps = lSteps;
    }
    uint32_t UpdateFirmware() override { return 0; }
    QString GetVersionStatus() override { return QString(); }
    bool IsUpdateAvailable() override { return false; }
    uint32_t CheckFirmwareFile(const QString&, const FWFILEINFO&, QString*) override { return 1; }

private:
    drv_handle m_hNone = nullptr;
};

} // namespace

class TestFirmwareUpdaters : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase() { DrvLib_vUnload(); }
    void progress_data();
    void progress();
    void checkErrorText();
    void seriesUpdater_data();
    void seriesUpdater();
    void componentTableCoversTheCardTables();
    void updateEverything_data();
    void updateEverything();
    void failedAreaReadRefusesTheUpdate();
    void writeFailingInTheSecondComponent();
    void onlyPowerWritten();
    void flagRules_data();
    void flagRules();
    void checksBeforeAnyWrite_data();
    void checksBeforeAnyWrite();
    void fileSearch();
    void checkFirmwareFile_data();
    void checkFirmwareFile();
    void aliasedFamily_data();
    void aliasedFamily();
    void manualChoice();

private:
    // A fresh lab: no state from an earlier run, the library loaded anew.
    void PowerCycle(bool bForget);
    // Shared by the whole class and emptied by init(), so a test finds only the firmware files it
    // wrote itself.
    QTemporaryDir m_oFolder;
};

void TestFirmwareUpdaters::initTestCase()
{
    QVERIFY(m_oFolder.isValid());
}

// Runs before each data row. Firmware written by one row would otherwise be the current version of
// the next, and left-over files would be found by its search.
void TestFirmwareUpdaters::init()
{
    PowerCycle(true);
    // Folders need their own branch, since fileSearch() creates one under the name of a firmware
    // file and QFile::remove() does not delete folders.
    for (const QString& s : QDir(m_oFolder.path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot))
        QVERIFY(QFileInfo(m_oFolder.filePath(s)).isDir() ? QDir(m_oFolder.filePath(s)).removeRecursively()
                                                          : QFile::remove(m_oFolder.filePath(s)));
    // Emptied after the library has been loaded, so TraceWrites() sees only the calls of the row
    // about to run.
    QFile oTrace("trace.txt");
    QVERIFY(oTrace.open(QIODevice::WriteOnly | QIODevice::Truncate));
}

// Unloading and loading the library plays the part of switching the card off and on. With bForget
// false the state folder stays, so the card comes up with what was written before; with true it
// starts from its initial state. The folder is removed only while the library is unloaded.
void TestFirmwareUpdaters::PowerCycle(bool bForget)
{
    DrvLib_vUnload();
    if (bForget)
        QDir(QString::fromLocal8Bit(qgetenv("ZELM_SIM_STATE_DIR"))).removeRecursively();
    QCOMPARE(DrvLib_dwLoad(), uint32_t(DRV_LOAD_OK));
}

// For step s of n, a progress of p percent within the step gives (s - 1 + p / 100) / n of the
// whole. The rows pin down this share and the rounding to whole percent.
void TestFirmwareUpdaters::progress_data()
{
    QTest::addColumn<int>("lStep");
    QTest::addColumn<int>("lSteps");
    QTest::addColumn<double>("dProgress");
    QTest::addColumn<int>("lPercent");
    QTest::newRow("one write, start") << 1 << 1 << 0.0 << 0;
    QTest::newRow("one write, rounds half up") << 1 << 1 << 37.5 << 38;
    QTest::newRow("one write, below half") << 1 << 1 << 37.49 << 37;
    QTest::newRow("one write, end") << 1 << 1 << 100.0 << 100;
    QTest::newRow("second of two, start") << 2 << 2 << 0.0 << 50;
    // Half of the total is done, and a quarter of the second half adds 12.5: 62.5 becomes 63.
    QTest::newRow("second of two, a quarter") << 2 << 2 << 25.0 << 63;
    QTest::newRow("second of two, half") << 2 << 2 << 50.0 << 75;
    // With no steps to divide by, the progress passes through unchanged.
    QTest::newRow("no write counted") << 0 << 0 << 40.0 << 40;
}

void TestFirmwareUpdaters::progress()
{
    QFETCH(int, lStep);
    QFETCH(int, lSteps);
    QFETCH(double, dProgress);
    QFETCH(int, lPercent);
    CProgressProbe oProbe(lStep, lSteps);
    QCOMPARE(oProbe.GetOverallProgress(dProgress), lPercent);
}

void TestFirmwareUpdaters::checkErrorText()
{
    const QStringList list = {FirmwareUpdateBase::GetCheckErrorText(1), FirmwareUpdateBase::GetCheckErrorText(2),
                              FirmwareUpdateBase::GetCheckErrorText(4), FirmwareUpdateBase::GetCheckErrorText(8),
                              FirmwareUpdateBase::GetCheckErrorText(3), FirmwareUpdateBase::GetCheckErrorText(16),
                              FirmwareUpdateBase::GetCheckErrorText(0)};
    // The codes are single bits, and a text exists only for exactly one of them. The combination 3
    // is as unknown as 16 or 0.
    QCOMPARE(list, QStringList({"Unknown firmware for this device", "Minimum driver error", "Minimum base firmware error",
                                "Family mismatch error", "Unknown error", "Unknown error", "Unknown error"}));
    // The write callback never stops a write.
    QCOMPARE(FirmwareWriteCallback(nullptr, 50.0), 1);
}

void TestFirmwareUpdaters::seriesUpdater_data()
{
    QTest::addColumn<int>("lType");
    QTest::addColumn<int>("lDevice");   // the card it reads, -1 none
    QTest::addColumn<QString>("sClass");
    QTest::addColumn<QString>("sSeriesName");
    // clang-format off
    QTest::newRow("Lu6")          << 0x072210 << int(DEV_LU6) << "Lu6FirmwareUpdate" << "Lu6";
    QTest::newRow("Lu9 as Lu6")   << 0x082210 << int(DEV_LU6) << "Lu6FirmwareUpdate" << "Lu6";
    QTest::newRow("Ny3")          << 0x093021 << int(DEV_NY3) << "Ny3FirmwareUpdate" << "Ny3";
    QTest::newRow("Ro4")          << 0x0A4010 << int(DEV_RO4) << "Ro4FirmwareUpdate" << "Ro4";
    QTest::newRow("Ka7")          << 0x033010 << -1 << "" << "";
    QTest::newRow("Ka7 Express")  << 0x043010 << -1 << "" << "";
    QTest::newRow("Ka9")          << 0x052010 << -1 << "" << "";
    QTest::newRow("Ka9 Express")  << 0x062010 << -1 << "" << "";
    QTest::newRow("series 0")     << 0x000123 << -1 << "" << "";
    QTest::newRow("series 11")    << 0x0B1001 << -1 << "" << "";
    QTest::newRow("series 39")    << 0x271001 << -1 << "" << "";
    // clang-format on
}

void TestFirmwareUpdaters::seriesUpdater()
{
    QFETCH(int, lType);
    QFETCH(int, lDevice);
    QFETCH(QString, sClass);
    QFETCH(QString, sSeriesName);
    CARD stCard;
    stCard.stInfo.lCardType = lType;
    if (lDevice >= 0) {
        stCard.stInfo.pszDeviceName = "/dev/zelm" + QByteArray::number(lDevice);
        stCard.hDrv = DrvLib_hOpen(stCard.stInfo.pszDeviceName.constData());
        QVERIFY(stCard.hDrv);
    }
    stCard.poUpdater.reset(CreateSeriesUpdater(&stCard.hDrv, &stCard.stInfo, m_oFolder.path()));
    if (sClass.isEmpty()) {
        QVERIFY(!stCard.poUpdater);
        return;
    }
    QVERIFY(stCard.poUpdater);
    QCOMPARE(QString(stCard.poUpdater->metaObject()->className()), sClass);
    QCOMPARE(QString(stCard.poUpdater->Traits().pszSeriesName), sSeriesName);
    QVERIFY(!CreateSeriesUpdater(&stCard.hDrv, nullptr, m_oFolder.path()));
}

void TestFirmwareUpdaters::componentTableCoversTheCardTables()
{
    // Every newer family of the card tables has a family row, a control and a module component.
    for (const CARDMODEL* p = CardModelTable; p->lCardType != TABLE_END_KEY; ++p) {
        // The traits are found by series, the family row by card type within them.
        // updateEverything() dereferences both results without a check and relies on the tables
        // being complete.
        const FWSERIESTRAITS* pstTraits = FindFirmwareSeriesTraits(CardTypeSeries(p->lCardType));
        QVERIFY(pstTraits);
        QVERIFY2(FindFirmwareFamilyRow(*pstTraits, p->lCardType), p->pszModelName);
        const int32_t lFamily = CardTypeFamilyByte(p->lCardType);
        // Each key is turned into a name, looked up in the component table and turned back into
        // the key. A name that the table lacks, or that maps to another key, would make the
        // updaters miss a file or treat it as a different component.
        for (int32_t lKey : {FWCOMP_CONTROL, FWCOMP_GOLDEN, FWCOMP_EXTENSION, FWCOMP_POWER, FWCOMP_MODULE}) {
            const QByteArray abyName = RowName(*pstTraits, lFamily, lKey);
            QVERIFY2(FindFirmwareComponentByName(pstTraits->lTableFamily, abyName.constData()), abyName.constData());
            // A start value that is no family byte, so the comparison below cannot succeed with a
            // variable that was left untouched.
            int32_t lNameFamily = -2;
            QCOMPARE(FirmwareKeyOfName(*pstTraits, abyName.constData(), &lNameFamily), lKey);
            // Only these two names are built from the family byte, so only they can give it back.
            if (lKey == FWCOMP_CONTROL || lKey == FWCOMP_MODULE)
                QCOMPARE(lNameFamily, lFamily);
        }
    }
    // The older series: the fixed ids and a module per family.
    for (int32_t lId : {2, 3, 13, 100, 101, 110, 111})
        QVERIFY(FirmwareUpdateBase::FindFirmwareComponent(lId, nullptr, nullptr));
    for (const OLDCARD* p = OldCardTable; p->lCardType != TABLE_END_KEY; ++p) {
        int32_t lFamily = 0;
        QString sName;
        QVERIFY2(FirmwareUpdateBase::FindFirmwareComponent(OlderModuleComponentId(p->lCardType), &lFamily, &sName),
                 p->pszModelName);
        // Series up to 4 belong to one component family and the later ones of this table to the
        // other. A new entry in the table of older cards must fit this split.
        QCOMPARE(lFamily, CardTypeSeries(p->lCardType) <= 4 ? FWFAMILY_KA7 : FWFAMILY_KA9);
    }
    QVERIFY(!FirmwareUpdateBase::FindFirmwareComponent(0, nullptr, nullptr));
}

// The two expectations use different orders: the phases follow the writing, with power and
// extension before the modules, while the status names the modules right after the golden image.
// The new versions are the current ones plus 1, as updateEverything() writes its files that way.
void TestFirmwareUpdaters::updateEverything_data()
{
    QTest::addColumn<int>("lDevice");
    QTest::addColumn<QStringList>("listPhases");
    QTest::addColumn<QString>("sStatus");
    QTest::newRow("Lu6 with hub")
        << int(DEV_LU6)
        << QStringList({"Updating Base Firmware...", "Updating Golden Firmware...", "Updating Power Firmware...",
                        "Updating Extension Firmware (this will take several minutes)...", "Updating Module Firmware..."})
        << "Firmware version Status:\n"
           "Control: [current 1.012-00]  [new 1.013-00] -> Update available\n"
           "Golden:  [current 1.010-00]  [new 1.011-00] -> Update available\n"
           "Module:  [current 1.017-00]  [new 1.018-00] -> Update available\n"
           "Power:   [current 1.007-00]  [new 1.008-00] -> Update available\n"
           "Hexasync: [current 1.004-00]  [new 1.005-00] -> Update available\n";
    QTest::newRow("Ny3 with module B")
        << int(DEV_NY3)
        << QStringList({"Updating Base Firmware...", "Updating Golden Firmware...", "Updating Power Firmware...",
                        "Updating Extension Firmware (this will take several minutes)...",
                        "Updating Module A Firmware...", "Updating Module B Firmware..."})
        << "Firmware version Status:\n"
           "Control: [current 1.026-00]  [new 1.027-00] -> Update available\n"
           "Golden:  [current 1.010-00]  [new 1.011-00] -> Update available\n"
           "Module A:  [current 1.017-00]  [new 1.018-00] -> Update available\n"
           "Module B:  [current 1.017-00]  [new 1.018-00] -> Update available\n"
           "Power:   [current 1.007-00]  [new 1.008-00] -> Update available\n"
           "Hexasync: [current 1.004-00]  [new 1.005-00] -> Update available\n";
    // updateEverything() creates an extension file for this card too. As the card has no such
    // component, the file must appear neither in the phases nor in the status.
    QTest::newRow("Ro4 without hub")
        << int(DEV_RO4)
        << QStringList({"Updating Base Firmware...", "Updating Golden Firmware...", "Updating Power Firmware...",
                        "Updating Module Firmware..."})
        << "Firmware version Status:\n"
           "Control: [current 1.026-00]  [new 1.027-00] -> Update available\n"
           "Golden:  [current 1.010-00]  [new 1.011-00] -> Update available\n"
           "Module:  [current 1.017-00]  [new 1.018-00] -> Update available\n"
           "Power:   [current 1.007-00]  [new 1.008-00] -> Update available\n";
}

// Takes a card through a complete update: read the areas, offer a newer file for each component,
// run the worker, compare each area byte by byte, then switch the card off and on. The expected
// areas are built from the bytes read at the start, so a byte changed without need fails the test
// as much as a missing change.
void TestFirmwareUpdaters::updateEverything()
{
    QFETCH(int, lDevice);
    QFETCH(QStringList, listPhases);
    QFETCH(QString, sStatus);
    const int32_t lType = g_alTypes[lDevice];
    const FWSERIESTRAITS& rTraits = *FindFirmwareSeriesTraits(CardTypeSeries(lType));
    const FWFAMILYROW& rFamily = *FindFirmwareFamilyRow(rTraits, lType);
    // The length of a module area depends on the layout of the card's family, not on the series
    // alone.
    const int lModuleLength = int(rTraits.pstLayouts[rFamily.lLayout].dwLength);
    const QByteArray abyBase = ReadArea(lDevice, FWAREA_BASE, int(rTraits.dwBaseLength));
    const QByteArray abyExt = ReadArea(lDevice, FWAREA_EXTENSION, FWAREA_EXTENSION_LEN);
    const QByteArray abyModule = ReadArea(lDevice, FWAREA_MODULE, lModuleLength);
    const QByteArray abyModuleB = ReadArea(lDevice, FWAREA_MODULE_B, lModuleLength);
    // Only these two areas exist on each of the tested cards. The extension and the second module
    // may be missing and then stay empty, which the code below takes as absent.
    QVERIFY(!abyBase.isEmpty() && !abyModule.isEmpty());

    // A file one version above the card's for every component; module A and B share one.
    const int32_t lFamily = CardTypeFamilyByte(lType);
    // Indexed by component key: 1 control, 2 golden, 3 extension, 4 power, 5 module. Control,
    // golden and power have their versions in the base area. Without an extension area a 4 fills
    // the place, so the file for it gets version 5 although the card cannot use it.
    const int alCurrent[7] = {0, int(Word(abyBase, 56)), int(Word(abyBase, 60)), abyExt.isEmpty() ? 4 : int(Word(abyExt, 16)),
                              int(Word(abyBase, 76)), int(Word(abyModule, 32)), 0};
    for (int32_t lKey : {FWCOMP_CONTROL, FWCOMP_GOLDEN, FWCOMP_EXTENSION, FWCOMP_POWER, FWCOMP_MODULE}) {
        char szBase[32];
        FirmwareControlName(rTraits, lFamily, szBase);
        const QByteArray abyRow = RowName(rTraits, lFamily, lKey);
        const QString sBase = lKey == FWCOMP_GOLDEN ? QString(szBase) : QString(abyRow);
        // Each file gets its own minimum driver build, 9000 plus its key, so the areas show which
        // file a recorded build came from. The extension also asks for control version 5, and the
        // control carries custom code 7, which is looked for after the power cycle.
        WriteFile(m_oFolder.filePath(FileName(sBase, lKey == FWCOMP_GOLDEN ? 2 : 1, alCurrent[lKey] + 1)),
                  abyRow.constData(), rTraits.lTableFamily, alCurrent[lKey] + 1, 9000 + uint32_t(lKey), lKey == 3 ? 5 : 0,
                  lKey == FWCOMP_CONTROL ? 7 : 0);
    }

    std::unique_ptr<CARD> poCard = MakeCard(lDevice, m_oFolder.path());
    QCOMPARE(poCard->poUpdater->GetVersionStatus(), sStatus);
    QVERIFY(poCard->poUpdater->IsUpdateAvailable());
    const RUN stRun = RunOnWorker(*poCard);
    QCOMPARE(stRun.dwResult, 0u);
    QCOMPARE(stRun.listPhases, listPhases);
    QVERIFY(!stRun.listProgress.isEmpty());
    // The run must end at exactly 100, and the order check that follows means the display does not
    // jump back between two components.
    QCOMPARE(stRun.listProgress.last(), 100);
    QVERIFY(std::is_sorted(stRun.listProgress.begin(), stRun.listProgress.end()));

    // The areas: what was read, with only the fields of the written components changed.
    QByteArray abyExpected = abyBase;
    PutWord(abyExpected, 0, rTraits.dwBaseLayoutWord);
    // Control, golden and power share this one field. Power is written last of the three, so its
    // 9004 remains and not 9001 or 9002.
    PutWord(abyExpected, 16, 9004);
    PutWord(abyExpected, 56, uint32_t(alCurrent[1] + 1));
    PutWord(abyExpected, 60, uint32_t(alCurrent[2] + 1));
    PutWord(abyExpected, 76, uint32_t(alCurrent[4] + 1));
    // Compared as hex text, so a failure prints readable bytes instead of binary data.
    QCOMPARE(ReadArea(lDevice, FWAREA_BASE, int(rTraits.dwBaseLength)).toHex(), abyExpected.toHex());
    if (!abyExt.isEmpty()) {
        abyExpected = abyExt;
        PutWord(abyExpected, 16, uint32_t(alCurrent[3] + 1));
        // The fields of the extension area: its version at 16, a value fixed per series at 20,
        // then the two minimum versions of the file, 9003 for the driver and 5 for the control.
        PutWord(abyExpected, 20, rTraits.dwExtSeriesValue);
        PutWord(abyExpected, 24, 9003);
        PutWord(abyExpected, 28, 5);
        QCOMPARE(ReadArea(lDevice, FWAREA_EXTENSION, FWAREA_EXTENSION_LEN).toHex(), abyExpected.toHex());
    }
    for (const QByteArray* pab : {&abyModule, &abyModuleB}) {
        // A card with a single module has an empty second area and nothing to compare there.
        if (pab->isEmpty())
            continue;
        abyExpected = *pab;
        PutWord(abyExpected, 0, rTraits.pstLayouts[rFamily.lLayout].dwLayoutWord);
        PutWord(abyExpected, 4, 9005);
        PutWord(abyExpected, 8, 0);
        PutWord(abyExpected, 32, uint32_t(alCurrent[5] + 1));
        QCOMPARE(ReadArea(lDevice, pab == &abyModule ? FWAREA_MODULE : FWAREA_MODULE_B, lModuleLength).toHex(),
                 abyExpected.toHex());
    }
    // Written once: a second run finds nothing to do.
    QVERIFY(!poCard->poUpdater->IsUpdateAvailable());
    // ~CARD() closes its handle through the driver library, so the card must be gone before
    // PowerCycle() unloads that library.
    poCard.reset();

    // Until the power cycle the card runs its old firmware; then the new one, custom code included.
    QCOMPARE(Register(lDevice, REG_FW_MAIN_CONTROL) & 0xFFF, alCurrent[1]);
    PowerCycle(false);
    QCOMPARE(Register(lDevice, REG_FW_MAIN_CONTROL) & 0xFFF, alCurrent[1] + 1);
    // For the Lu6 card, version 12 becomes 13 and the register reads 0x100D0700: the new version
    // at bit 16 and the custom code 7 from the file's header at bit 8.
    QCOMPARE(Register(lDevice, REG_FW_MAIN_CONTROL_ACTIVE), (1 << 28) | (alCurrent[1] + 1) << 16 | 7 << 8);
    QCOMPARE(Register(lDevice, REG_FW_POWER) & 0xFFF, alCurrent[4] + 1);
    // A new updater reads the card afresh, so this shows that the versions lasted through the
    // power cycle and that the same files are no longer offered.
    poCard = MakeCard(lDevice, m_oFolder.path());
    QCOMPARE(poCard->poUpdater->Component(FWCOMP_MODULE).lCurrentVersion, alCurrent[5] + 1);
    QVERIFY(!poCard->poUpdater->IsUpdateAvailable());
    QVERIFY(!poCard->poUpdater->GetVersionStatus().contains("Update available"));
}

// One unreadable area blocks the whole card, even for a control file that has nothing to do with
// the extension area. The error of the failed read, 0x10b, appears in the status and comes back
// from UpdateFirmware().
void TestFirmwareUpdaters::failedAreaReadRefusesTheUpdate()
{
    WriteFile(m_oFolder.filePath(FileName("Lu622xxCtrl", 1, 40)), "Lu622xxCtrl", FWFAMILY_LU6, 40);
    std::unique_ptr<CARD> poCard = MakeCard(DEV_LU6_BADEXT, m_oFolder.path());
    QVERIFY(poCard->poUpdater->GetVersionStatus().contains(
        "Configuration area 901202 could not be read (error 0x10b): no firmware update possible"));
    QVERIFY(!poCard->poUpdater->IsUpdateAvailable());
    QVERIFY(!poCard->poUpdater->Component(FWCOMP_EXTENSION).bPresent);
    // Also a file chosen by hand is not written.
    FWFILEINFO st;
    QCOMPARE(ReadFirmwareFileInfo(QFile::encodeName(m_oFolder.filePath(FileName("Lu622xxCtrl", 1, 40))).constData(), &st), 0u);
    // The file itself fits the card, so the check returns 0 and marks it. The refusal has to come
    // from UpdateFirmware(), which the next two lines establish.
    QCOMPARE(poCard->poUpdater->CheckFirmwareFile("x", st, nullptr), 0u);
    QCOMPARE(poCard->poUpdater->UpdateFirmware(), 0x10bu);
    QCOMPARE(TraceWrites(), QStringList());
}

// The control image succeeds and the golden image fails. The base area is written only after the
// images, so it must keep its old bytes; that leaves both components needed and lets a later run
// repeat them.
void TestFirmwareUpdaters::writeFailingInTheSecondComponent()
{
    WriteFile(m_oFolder.filePath(FileName("Lu622xxCtrl", 1, 30)), "Lu622xxCtrl", FWFAMILY_LU6, 30, 9100);
    WriteFile(m_oFolder.filePath(FileName("Lu622xxCtrl", 2, 20)), "Lu6GoldCtrl", FWFAMILY_LU6, 20, 9200);
    const QByteArray abyBase = ReadArea(DEV_LU6_FAILGOLDEN, FWAREA_BASE, 188);
    std::unique_ptr<CARD> poCard = MakeCard(DEV_LU6_FAILGOLDEN, m_oFolder.path());
    const RUN stRun = RunOnWorker(*poCard);
    // The driver's error reaches the final report unchanged. The trace below prints the same
    // number in decimal, 287.
    QCOMPARE(stRun.dwResult, 0x11fu);
    QCOMPARE(stRun.listFailures, QStringList());
    QCOMPARE(stRun.listProgress.last(), 70);   // half for the first write, 40 % of the second's half
    // 50 is the start of the second write and 63 is a quarter of it: 50 + 25 / 2 = 62.5, rounded
    // up.
    QVERIFY(stRun.listProgress.contains(50) && stRun.listProgress.contains(63));
    // The control image is on the card; the areas still tell what was there before.
    QCOMPARE(TraceWrites(), QStringList({"area=901210 -> 0", "area=901211 -> 287"}));
    QCOMPARE(ReadArea(DEV_LU6_FAILGOLDEN, FWAREA_BASE, 188).toHex(), abyBase.toHex());
    // A new start writes both again, and then records both.
    QVERIFY(poCard->poUpdater->IsComponentNeeded(FWCOMP_CONTROL));
    QVERIFY(poCard->poUpdater->IsComponentNeeded(FWCOMP_GOLDEN));
}

void TestFirmwareUpdaters::onlyPowerWritten()
{
    // Offset 16 becomes the power file's minimum build (0 when it has none); 56 and 60 stay.
    WriteFile(m_oFolder.filePath(FileName("Ro4Power", 1, 9)), "Ro4Power", FWFAMILY_RO4, 9, 0);
    const QByteArray abyBase = ReadArea(DEV_RO4, FWAREA_BASE, 244);
    // Makes sure that the field holds something other than 0 beforehand; otherwise the change to 0
    // expected below would prove nothing.
    QCOMPARE(Word(abyBase, 16), 8000u);
    std::unique_ptr<CARD> poCard = MakeCard(DEV_RO4, m_oFolder.path());
    QCOMPARE(poCard->poUpdater->UpdateFirmware(), 0u);
    QByteArray abyExpected = abyBase;
    PutWord(abyExpected, 16, 0);
    PutWord(abyExpected, 76, 9);
    QCOMPARE(ReadArea(DEV_RO4, FWAREA_BASE, 244).toHex(), abyExpected.toHex());
    // The image goes first and the area that records it second. In the other order, a failed image
    // write would leave the card claiming a version it does not have.
    QCOMPARE(TraceWrites(), QStringList({"area=901214 -> 0", "area=901200 -> 0"}));
}

// Some control versions change flag words in the base area, at offsets 28 and 32, depending on the
// card's family. Each limit is tested at its value and one above, as the flag belongs only to
// versions greater than the limit.
void TestFirmwareUpdaters::flagRules_data()
{
    QTest::addColumn<int>("lDevice");
    QTest::addColumn<int>("lControl");
    QTest::addColumn<uint>("dwWord28");
    QTest::addColumn<uint>("dwWord32");
    QTest::newRow("F1 at 30") << int(DEV_LU6) << 30 << 0u << 0u;
    QTest::newRow("F1 above 30") << int(DEV_LU6) << 31 << 0u << 4u;
    QTest::newRow("F2 at 15") << int(DEV_LU6_44) << 15 << 0u << 0u;
    QTest::newRow("F2 above 15") << int(DEV_LU6_44) << 16 << 0x1000u << 0u;
    // Version 22 exceeds both limits of this family, so the flags of both rules are set: 0x1000
    // from the limit 15 and 4 from the limit 21.
    QTest::newRow("F2 above 21") << int(DEV_LU6_44) << 22 << 0x1004u << 0u;
}

void TestFirmwareUpdaters::flagRules()
{
    QFETCH(int, lDevice);
    QFETCH(int, lControl);
    QFETCH(uint, dwWord28);
    QFETCH(uint, dwWord32);
    char szName[32];
    FirmwareControlName(g_stLu6Traits, CardTypeFamilyByte(g_alTypes[lDevice]), szName);
    const QString sFile = m_oFolder.filePath("chosen.kfw");
    WriteFile(sFile, szName, FWFAMILY_LU6, lControl);
    // Without a folder nothing is found by search, so the control chosen below is the only
    // component that gets written.
    std::unique_ptr<CARD> poCard = MakeCard(lDevice, QString());
    FWFILEINFO st;
    QCOMPARE(ReadFirmwareFileInfo(QFile::encodeName(sFile).constData(), &st), 0u);
    // The call does more than check: it also marks the file for writing, and UpdateFirmware() then
    // takes it from there.
    QCOMPARE(poCard->poUpdater->CheckFirmwareFile(sFile, st, nullptr), 0u);
    QCOMPARE(poCard->poUpdater->UpdateFirmware(), 0u);
    const QByteArray ab = ReadArea(lDevice, FWAREA_BASE, 188);
    QCOMPARE(Word(ab, 28), uint32_t(dwWord28));
    QCOMPARE(Word(ab, 32), uint32_t(dwWord32));
    QCOMPARE(Word(ab, 56), uint32_t(lControl));
}

void TestFirmwareUpdaters::checksBeforeAnyWrite_data()
{
    QTest::addColumn<int>("lControl");        // version of the control file, 0 for none
    QTest::addColumn<uint>("dwExtMinDriver");
    QTest::addColumn<uint>("dwExtMinControl");
    QTest::addColumn<QString>("sGolden");     // a golden file written second: "cut", "flipped"; "" none
    QTest::addColumn<uint>("dwResult");
    QTest::addColumn<QString>("sFailure");    // the run's text; "%1" the golden file
    QTest::newRow("driver too old") << 0 << 0x10000u + 20000u << 0u << "" << JOBRESULT_MINDRIVER << "";
    // 0x70000 + 9000 is 467752 as a whole number, but its low 16 bits are 9000, which the driver
    // satisfies. The row above fails with low bits of 20000, so the driver's build must lie from
    // 9000 to 19999 for both rows to hold.
    QTest::newRow("driver build compares by its low 16 bits") << 0 << 0x70000u + 9000u << 0u << "" << 0u << "";
    // The card runs control version 12, one less than the extension file asks for.
    QTest::newRow("control too old") << 0 << 0u << 13u << "" << JOBRESULT_MINCTRLFW << "";
    // The control file of the same run brings version 13. The minimum is therefore compared with
    // the version the card will have after the run, not with the one it has now.
    QTest::newRow("control written in the same run is enough") << 13 << 0u << 13u << "" << 0u << "";
    QTest::newRow("control written in the same run is not enough") << 13 << 0u << 14u << "" << JOBRESULT_MINCTRLFW << "";
    // The search reads only a file's header and first check word.
    QTest::newRow("golden file cut to three quarters")
        << 13 << 0u << 0u << "cut" << FWWRITE_ERR_FILE << "Could not read firmware file\n%1\n\nError: file read error";
    QTest::newRow("golden file with its last byte flipped")
        << 13 << 0u << 0u << "flipped" << FWWRITE_ERR_FILE
        << "Could not read firmware file\n%1\n\nError: file corrupted (checksum error)";
}

void TestFirmwareUpdaters::checksBeforeAnyWrite()
{
    QFETCH(int, lControl);
    QFETCH(uint, dwExtMinDriver);
    QFETCH(uint, dwExtMinControl);
    QFETCH(QString, sGolden);
    QFETCH(uint, dwResult);
    QFETCH(QString, sFailure);
    if (lControl)
        WriteFile(m_oFolder.filePath(FileName("Lu622xxCtrl", 1, lControl)), "Lu622xxCtrl", FWFAMILY_LU6, lControl);
    const QString sGoldenFile = m_oFolder.filePath(FileName("Lu622xxCtrl", 2, 11));
    if (!sGolden.isEmpty()) {
        WriteFile(sGoldenFile, "Lu6GoldCtrl", FWFAMILY_LU6, 11);
        QFile oFile(sGoldenFile);
        QVERIFY(oFile.open(QIODevice::ReadWrite));
        QByteArray ab = oFile.readAll();
        // Both kinds of damage leave the start of the file intact, so the search still accepts it
        // and the fault appears only when the whole file is read.
        if (sGolden == "cut")
            ab.truncate(ab.size() * 3 / 4);
        else
            ab[ab.size() - 1] = char(ab[ab.size() - 1] ^ 0xFF);
        // resize(0) also moves the position from the end, where readAll() left it, back to 0. The
        // damaged bytes therefore replace the file from its start.
        QVERIFY(oFile.resize(0) && oFile.write(ab) == ab.size());
    }
    WriteFile(m_oFolder.filePath(FileName("Lu6ExtHX8_EXTM", 1, 9)), "Lu6ExtHX8_EXTM", FWFAMILY_LU6, 9, dwExtMinDriver,
              dwExtMinControl);
    std::unique_ptr<CARD> poCard = MakeCard(DEV_LU6, m_oFolder.path());
    // Establishes that the damaged file was really picked; otherwise the run might pass over it
    // and the row would test nothing.
    if (!sGolden.isEmpty())
        QCOMPARE(poCard->poUpdater->Component(FWCOMP_GOLDEN).sFile, sGoldenFile);
    const RUN stRun = RunOnWorker(*poCard);
    QCOMPARE(stRun.dwResult, uint32_t(dwResult));
    QCOMPARE(stRun.listFailures, sFailure.isEmpty() ? QStringList() : QStringList(sFailure.arg(sGoldenFile)));
    // The control comes before the golden image in the writing order, so an empty trace shows that
    // the files are read and checked completely before the first write.
    if (dwResult != 0)
        QCOMPARE(TraceWrites(), QStringList());
}

// Puts a different obstacle in the way of each component and checks which file the search takes
// and which box it shows. Candidates go from the highest version in the file name downwards. One
// that cannot be opened is passed over silently, while one that can be read but proves wrong ends
// the search for its component with a box.
void TestFirmwareUpdaters::fileSearch()
{
    // Must exist before MakeCard(), because the search opens its boxes then and nobody else would
    // close them.
    CUiAnswerer oUi;
    const QString sFolder = m_oFolder.path();
    // Power: 005 and 007, the 007 header says 6 -> a box, and 005 is not taken.
    WriteFile(sFolder + "/" + FileName("Lu6Power", 1, 5), "Lu6Power", FWFAMILY_LU6, 5);
    WriteFile(sFolder + "/" + FileName("Lu6Power", 1, 7), "Lu6Power", FWFAMILY_LU6, 6);
    // Control: a folder named like version 50 and an unreadable 49 are skipped, 48 is taken.
    QVERIFY(QDir(sFolder).mkdir(FileName("Lu622xxCtrl", 1, 50)));
    WriteFile(sFolder + "/" + FileName("Lu622xxCtrl", 1, 49), "Lu622xxCtrl", FWFAMILY_LU6, 49);
    QVERIFY(QFile::setPermissions(sFolder + "/" + FileName("Lu622xxCtrl", 1, 49), QFileDevice::Permissions()));
    WriteFile(sFolder + "/" + FileName("Lu622xxCtrl", 1, 48), "Lu622xxCtrl", FWFAMILY_LU6, 48);
    // Golden: a control image under the golden image's name is refused.
    WriteFile(sFolder + "/" + FileName("Lu622xxCtrl", 2, 30), "Lu622xxCtrl", FWFAMILY_LU6, 30);
    // Extension: an empty file is read (whole) and refused.
    QVERIFY(SaveFirmwareFile(QFile::encodeName(sFolder + "/" + FileName("Lu6ExtHX8_EXTM", 1, 3)).constData(), {}));
    // Module: a corrupt file stops the search for it.
    QVERIFY(SaveFirmwareFile(QFile::encodeName(sFolder + "/" + FileName("Lu6Mod22", 1, 40)).constData(),
                             std::vector<uint8_t>(30, 'x')));
    WriteFile(sFolder + "/" + FileName("Lu6Mod22", 1, 39), "Lu6Mod22", FWFAMILY_LU6, 39);

    std::unique_ptr<CARD> poCard = MakeCard(DEV_LU6, sFolder);
    // Root can read a file whatever its permission bits say. The test then expects version 49
    // instead of 48, so it holds for both kinds of user.
    const bool bRoot = QFileInfo(sFolder + "/" + FileName("Lu622xxCtrl", 1, 49)).isReadable();
    QCOMPARE(poCard->poUpdater->Component(FWCOMP_CONTROL).lNewVersion, bRoot ? 49 : 48);
    QCOMPARE(poCard->poUpdater->Component(FWCOMP_POWER).lNewVersion, 0);
    QCOMPARE(poCard->poUpdater->Component(FWCOMP_GOLDEN).lNewVersion, 0);
    QCOMPARE(poCard->poUpdater->Component(FWCOMP_MODULE).lNewVersion, 0);
    QStringList listSeen = oUi.Take(&CSeenUi::IconTitleText);
    // One box each for power, extension, golden and module, in this order. The control adds none,
    // as its folder and its unreadable file are skipped without a message.
    QCOMPARE(listSeen.size(), 4);
    QCOMPARE(listSeen[0], QString("critical|Firmware Version Mismatch|The firmware version from the file name does not "
                                  "match the firmware version from the file's header.\nFirmware Version from file "
                                  "name: 7\nFirmware Version from header: 6"));
    QCOMPARE(listSeen[1], QString("critical|Error reading firmware file|Could not read firmware file\n") + sFolder + "/" +
                              FileName("Lu6ExtHX8_EXTM", 1, 3) + "\n\nError: file read error");
    // The extension's entry has been checked and is taken out, so from here on index 1 is the
    // golden image and index 2 the module.
    listSeen.removeAt(1);
    QVERIFY2(listSeen[1].startsWith("critical|Firmware Component Mismatch|"), qPrintable(listSeen[1]));
    QCOMPARE(listSeen[2], QString("critical|Error reading firmware file|Could not read firmware file\n") + sFolder + "/" +
                              FileName("Lu6Mod22", 1, 40) + "\n\nError: wrong file type (identifier not matching)");

    // An empty folder searches nothing, not the file system's root.
    poCard = MakeCard(DEV_LU6, QString());
    QCOMPARE(poCard->poUpdater->GetVersionStatus(), QString("Firmware version Status:\n"));
    QCOMPARE(oUi.Take(), QStringList());
}

void TestFirmwareUpdaters::checkFirmwareFile_data()
{
    QTest::addColumn<int>("lDevice");
    QTest::addColumn<QString>("sRow");          // component of the file; empty: a file that is not there
    QTest::addColumn<int>("lFamily");
    QTest::addColumn<uint>("dwMinDriver");
    QTest::addColumn<uint>("dwMinBase");
    QTest::addColumn<QString>("sBox");          // what the user sees
    QTest::addColumn<int>("lKey");              // key marked for writing (0 none)
    QTest::addColumn<bool>("bFolderUpdate");    // the folder also holds a power update for the card
    QTest::newRow("control of the card's family")
        << int(DEV_LU6) << "Lu622xxCtrl" << FWFAMILY_LU6 << 0u << 0u
        << "question|Write Firmware|Write firmware \"Lu622xxCtrl\" (Version 44) to device ?" << int(FWCOMP_CONTROL)
        << false;
    QTest::newRow("control of another family") << int(DEV_LU6) << "Lu644xxCtrl" << FWFAMILY_LU6 << 0u << 0u
                                               << "critical|Invalid Firmware|Selected firmware can not be written:\n=> "
                                                  "Family mismatch error"
                                               << 0 << false;
    QTest::newRow("aliased family takes its alias's control, shown as its own")
        << int(DEV_LU6_DDS) << "Lu665xxCtrl" << FWFAMILY_LU6 << 0u << 0u
        << "question|Write Firmware|Write firmware \"Lu668xxCtrl\" (Version 44) to device ?" << int(FWCOMP_CONTROL)
        << false;
    QTest::newRow("file of another series") << int(DEV_LU6) << "Ny330xxCtrl" << FWFAMILY_NY3 << 0u << 0u
                                            << "critical|Invalid Firmware|Selected firmware can not be written:\n=> "
                                               "Unknown firmware for this device"
                                            << 0 << false;
    QTest::newRow("file that cannot be read") << int(DEV_LU6) << "" << 0 << 0u << 0u
                                              << "critical|Invalid Firmware|Selected firmware can not be written:\n=> "
                                                 "Unknown firmware for this device"
                                              << 0 << false;
    QTest::newRow("driver too old") << int(DEV_RO4) << "Ro4Power" << FWFAMILY_RO4 << 30000u << 0u
                                    << "critical|Invalid Firmware|Selected firmware can not be written:\n=> "
                                       "Minimum driver error"
                                    << 0 << false;
    QTest::newRow("control too old") << int(DEV_RO4) << "Ro4Mod40" << FWFAMILY_RO4 << 0u << 27u
                                     << "critical|Invalid Firmware|Selected firmware can not be written:\n=> "
                                        "Minimum base firmware error"
                                     << 0 << false;
    QTest::newRow("Ny3 module file goes to both modules")
        << int(DEV_NY3) << "Ny3Mod30" << FWFAMILY_NY3 << 0u << 0u
        << "question|Write Firmware|Write firmware \"Ny3Mod30\" (Version 44) to device ?" << int(FWCOMP_MODULE_B)
        << false;
    // Accepted, but nothing would be written: no question.
    QTest::newRow("extension on a card without it: accepted, never needed")
        << int(DEV_RO4) << "Ro4ExtHX" << FWFAMILY_RO4 << 0u << 0u
        << "warning|Write Firmware|Firmware \"Ro4ExtHX\" (Version 44) can not be written to this device:\n=> This "
           "card has no Hexasync component."
        << -int(FWCOMP_EXTENSION) << false;
    // The question is about the chosen file, not about what else the folder would update.
    QTest::newRow("extension on a card without it, another update in the folder")
        << int(DEV_RO4) << "Ro4ExtHX" << FWFAMILY_RO4 << 0u << 0u
        << "warning|Write Firmware|Firmware \"Ro4ExtHX\" (Version 44) can not be written to this device:\n=> This "
           "card has no Hexasync component."
        << -int(FWCOMP_EXTENSION) << true;
    QTest::newRow("control of the card's family, another update in the folder")
        << int(DEV_RO4) << "Ro440xxCtrl" << FWFAMILY_RO4 << 0u << 0u
        << "question|Write Firmware|Write firmware \"Ro440xxCtrl\" (Version 44) to device ?" << int(FWCOMP_CONTROL)
        << true;
    QTest::newRow("card whose configuration area could not be read")
        << int(DEV_LU6_BADEXT) << "Lu622xxCtrl" << FWFAMILY_LU6 << 0u << 0u
        << "warning|Write Firmware|Firmware \"Lu622xxCtrl\" (Version 44) can not be written to this device:\n=> The "
           "configuration area 901202 of this card could not be read (error 0x10b)."
        << int(FWCOMP_CONTROL) << false;
}

void TestFirmwareUpdaters::checkFirmwareFile()
{
    QFETCH(int, lDevice);
    QFETCH(QString, sRow);
    QFETCH(int, lFamily);
    QFETCH(uint, dwMinDriver);
    QFETCH(uint, dwMinBase);
    QFETCH(QString, sBox);
    QFETCH(int, lKey);
    QFETCH(bool, bFolderUpdate);
    const QString sFile = m_oFolder.filePath("chosen.kfw");
    if (!sRow.isEmpty())
        WriteFile(sFile, sRow.toLatin1().constData(), lFamily, 44, dwMinDriver, dwMinBase);
    const FWSERIESTRAITS& rTraits = *FindFirmwareSeriesTraits(CardTypeSeries(g_alTypes[lDevice]));
    if (bFolderUpdate)
        WriteFile(m_oFolder.filePath(FileName(rTraits.pszPowerName, 1, 99)), rTraits.pszPowerName, rTraits.lTableFamily,
                  99);
    std::unique_ptr<CARD> poCard = MakeCard(lDevice, bFolderUpdate ? m_oFolder.path() : QString());
    QCOMPARE(poCard->poUpdater->IsUpdateAvailable(), bFolderUpdate);
    CUiAnswerer oUi;
    oUi.listReplies << QMessageBox::No;
    QSignalSpy oArmed(poCard->poUpdater.get(), &FirmwareUpdateBase::sigStartWriteFirmware);
    QVERIFY(!poCard->poUpdater->CheckAndConfirmFirmwareFile(sFile));
    QCOMPARE(oUi.Take(&CSeenUi::IconTitleText), QStringList(sBox));
    QCOMPARE(oArmed.count(), 0);
    // No leaves the file marked; a refused file marks nothing; the folder's update stays as found.
    for (int32_t k = 1; k <= 6; ++k) {
        const FWCOMPONENT st = poCard->poUpdater->Component(k);
        QCOMPARE(st.bForced, k == std::abs(lKey) || (lKey == FWCOMP_MODULE_B && k == FWCOMP_MODULE));
        QCOMPARE(poCard->poUpdater->IsComponentNeeded(k),
                 (lKey > 0 && st.bForced) || (bFolderUpdate && k == FWCOMP_POWER));
    }
}

// The family the Lu6 table aliases: its files carry its name and the alias's
// components, in the search, the switch's list and the manual check alike.
void TestFirmwareUpdaters::aliasedFamily_data()
{
    QTest::addColumn<QString>("sBase");       // name of the file
    QTest::addColumn<QString>("sRow");        // component in its header
    QTest::addColumn<bool>("bSearched");      // the search takes it
    QTest::addColumn<bool>("bListed");        // the switch lists it
    QTest::addColumn<QString>("sManual");     // the manual check's box
    const QString sMismatch = "critical|Invalid Firmware|Selected firmware can not be written:\n=> Family mismatch error";
    QTest::newRow("control, the alias's component")
        << "Lu668xxCtrl" << "Lu665xxCtrl" << true << true
        << "question|Write Firmware|Write firmware \"Lu668xxCtrl\" (Version 30) to device ?";
    // The switch lists this file although the search and the manual check refuse it, so being
    // listed does not mean that the file can be written.
    QTest::newRow("control, its own component") << "Lu668xxCtrl" << "Lu668xxCtrl" << false << true << sMismatch;
    QTest::newRow("module, the alias's component")
        << "Lu6Mod68" << "Lu6Mod65" << true << false
        << "question|Write Firmware|Write firmware \"Lu6Mod65\" (Version 30) to device ?";
    QTest::newRow("module, its own component") << "Lu6Mod68" << "Lu6Mod68" << false << false << sMismatch;
}

void TestFirmwareUpdaters::aliasedFamily()
{
    QFETCH(QString, sBase);
    QFETCH(QString, sRow);
    QFETCH(bool, bSearched);
    QFETCH(bool, bListed);
    QFETCH(QString, sManual);
    const QString sFile = m_oFolder.filePath(FileName(sBase, 1, 30));
    WriteFile(sFile, sRow.toLatin1().constData(), FWFAMILY_LU6, 30);
    // The control has one naming pattern and the module another, so the file's name tells which
    // component the search should have filled.
    const int32_t lKey = sBase.contains("Ctrl") ? FWCOMP_CONTROL : FWCOMP_MODULE;
    CUiAnswerer oUi;

    // The search, and the run that writes what it found.
    std::unique_ptr<CARD> poCard = MakeCard(DEV_LU6_DDS, m_oFolder.path());
    QCOMPARE(poCard->poUpdater->Component(lKey).sFile, bSearched ? sFile : QString());
    const QStringList listSeen = oUi.Take(&CSeenUi::IconTitleText);
    // A file that the search takes causes no box. A refused one causes exactly one, about the
    // component in its header.
    QCOMPARE(listSeen.size(), bSearched ? 0 : 1);
    if (!bSearched)
        QVERIFY2(listSeen.first().startsWith("critical|Firmware Component Mismatch|"), qPrintable(listSeen.first()));
    if (bSearched) {
        QCOMPARE(poCard->poUpdater->UpdateFirmware(), 0u);
        // The image is written before the area that records it, so the first entry of the trace is
        // enough to identify the component that reached the card.
        QCOMPARE(TraceWrites().first(), QString("area=%1 -> 0").arg(FirmwareImageIdOfKey(lKey)));
    }

    // The switch's list, and the manual check its "Use" leads to (an updater without a folder).
    QCOMPARE(CDlgSwitchFirmware::FindVariantFiles(&poCard->stInfo, m_oFolder.path()).value(0), bListed ? sFile : QString());
    // Without a folder the updater has no file from the search, so the box below results from the
    // manual check alone.
    poCard = MakeCard(DEV_LU6_DDS, QString());
    oUi.listReplies << QMessageBox::No;
    QVERIFY(!poCard->poUpdater->CheckAndConfirmFirmwareFile(sFile));
    QCOMPARE(oUi.Take(&CSeenUi::IconTitleText), QStringList(sManual));
}

void TestFirmwareUpdaters::manualChoice()
{
    // Confirmed in every box: the job is armed and Start writes the file,
    // even though it is older than what the card has.
    const QString sFile = m_oFolder.filePath("older.kfw");
    WriteFile(sFile, "Ro4Power", FWFAMILY_RO4, 3);
    std::unique_ptr<CARD> poCard = MakeCard(DEV_RO4, m_oFolder.path());
    // "older.kfw" does not follow the naming pattern of the search, so the updater finds nothing
    // in the folder by itself.
    QVERIFY(!poCard->poUpdater->IsUpdateAvailable());
    CUiAnswerer oUi;
    // One reply for the warning at the start and one for the final question; the folder list
    // answers the file dialog in between.
    oUi.listReplies << QMessageBox::Yes << QMessageBox::Yes;
    oUi.listFolders << m_oFolder.path();
    oUi.fnSeen = [&](const CSeenUi& st) {
        if (st.eKind == CSeenUi::Folder)
            // Typed into the name field: selectFile() leaves a focused field alone.
            if (auto* po = qobject_cast<QFileDialog*>(QApplication::activeModalWidget()))
                if (auto* poEdit = po->findChild<QLineEdit*>("fileNameEdit"))
                    poEdit->setText("older.kfw");
    };
    QSignalSpy oArmed(poCard->poUpdater.get(), &FirmwareUpdateBase::sigStartWriteFirmware);
    poCard->poUpdater->SelectFirmwareManually(m_oFolder.path());
    QCOMPARE(oArmed.count(), 1);
    QCOMPARE(oUi.Take(), QStringList({"Manual Firmware Selection: It is not recommended to select firmware files "
                                      "manually to upgrade your Korvanex device.\n\nDo you really want to select a "
                                      "firmware file manually ?",
                                      "folder: Select Firmware File",
                                      "Write Firmware: Write firmware \"Ro4Power\" (Version 3) to device ?"}));
    // The mark set by the confirmation makes an update available, although version 3 is lower than
    // the version on the card.
    QVERIFY(poCard->poUpdater->IsUpdateAvailable());
    QCOMPARE(poCard->poUpdater->UpdateFirmware(), 0u);
    QCOMPARE(TraceWrites(), QStringList({"area=901214 -> 0", "area=901200 -> 0"}));
    // Writing clears the mark. Otherwise the updater would go on offering the same old file, and
    // the last check of this test would fail.
    QVERIFY(!poCard->poUpdater->Component(FWCOMP_POWER).bForced);

    // No at the first box, or no file chosen: nothing more, nothing marked.
    oUi.listReplies << QMessageBox::No;
    poCard->poUpdater->SelectFirmwareManually(m_oFolder.path());
    // The second attempt is to end in the file dialog without a choice, so no name may be typed
    // into it any more.
    oUi.fnSeen = nullptr;
    oUi.listReplies << QMessageBox::Yes;
    oUi.listFolders << QString();
    poCard->poUpdater->SelectFirmwareManually(m_oFolder.path());
    // The first attempt shows only its warning; the second shows the warning and the file dialog,
    // which makes three.
    QCOMPARE(oUi.Take().size(), 3);
    QCOMPARE(oArmed.count(), 1);
    QVERIFY(!poCard->poUpdater->IsUpdateAvailable());
}

// The boxes and the file dialog are widgets and need a QApplication, which this macro creates when
// the widgets module is in use.
QTEST_MAIN(TestFirmwareUpdaters)
#include "tst_firmwareupdaters.moc"
