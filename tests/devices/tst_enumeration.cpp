// Device records built by the main dialog from the stand-in driver: the sample
// lab card by card, open failures, hubs, demo cards and demo LAN boxes after an
// edit of the setup file, the bounds kept against driver answers, and the
// warnings an enumeration may show.
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidgetItemIterator>
#include <QtTest>

#include <memory>

#include "devices/carddetails.h"
#include "devices/devicetree.h"
#include "picturecompare.h"
#include "program/globals.h"
#include "setupfile/setupfile.h"
#include "uianswerer.h"
#include "versioncheckoff.h"
#include "mainwindow/zelmcontrol.h"

namespace {

// Start writes setup text exactly as given, so a test that supplies its own setup file has to put
// this header in front of its sections, as largeLabKeepsDemoCards does.
const char* const kSetupHeader =
    "zelm driver setup file - no manual modifications allowed!\n"
    "(c) Korvanex GmbH\n";

// Records of the lab with every failure kind (simdriver/lab_faults.conf).
const int kFaultLabCards = 16;

// Prints lower case without leading zeros, so card type 0x093012 reads 0x93012 in the expected
// texts. The value is widened to 64 bits first: a negative 32-bit field shows sixteen digits, -1
// as 0xffffffffffffffff.
QString Hex(int64_t llValue)
{
    return QStringLiteral("0x") + QString::number(static_cast<qulonglong>(llValue), 16);
}

// Reads lCount entries without knowing the array's size, so the caller has to bound the count. A
// count of 0 gives an empty text, and unused entries of -1 are printed like any other number.
QString Joined(const int32_t* plValues, int lCount)
{
    QStringList list;
    for (int i = 0; i < lCount; ++i)
        list << QString::number(plValues[i]);
    return list.join(QLatin1Char(','));
}

// The fields of a record as "key=value" texts.
QStringList Describe(const CARDINFO* p)
{
    // Tests look for whole entries with QStringList::contains, so "hub=1" cannot match
    // "hubcount=1", and a new field here disturbs no existing expectation. Changing a key or a
    // number format breaks the expected texts in the tables below.
    QStringList list;
    list << QStringLiteral("dev=") + QString::fromLatin1(p->pszDeviceName)
         << QStringLiteral("type=") + Hex(p->lCardType) << QStringLiteral("sn=%1").arg(p->lSerialNumber)
         << QStringLiteral("fnc=%1").arg(p->lFncType) << QStringLiteral("demo=%1").arg(p->lDemoCard != 0)
         << QStringLiteral("inuse=%1").arg(p->bInUse) << QStringLiteral("openerr=%1").arg(p->bOpenError)
         << QStringLiteral("power=%1").arg(p->bPowerCycleNeeded)
         << QStringLiteral("err=") + QString::fromLatin1(p->szErrorText)
         << QStringLiteral("map=%1").arg(p->lMappingState) << QStringLiteral("features=") + Hex(p->lFeatures)
         << QStringLiteral("modules=%1").arg(p->lModules) << QStringLiteral("chan=%1").arg(p->lChannels)
         << QStringLiteral("mem=%1").arg(p->llMemSize) << QStringLiteral("contbuf=%1").arg(p->llContBufLen)
         << QStringLiteral("q2=%1").arg(p->lQuartzHz[1]) << QStringLiteral("custom=") + Hex(p->lCustomModification)
         << QStringLiteral("pcie=") + Joined(p->lPcieInfo, 5) << QStringLiteral("pxi=%1").arg(p->lPxiSlot)
         << QStringLiteral("active=") + Hex(p->lFwMainControlActive)
         << QStringLiteral("desc=") + QString::fromLatin1(p->pszFwDescription)
         << QStringLiteral("modver=") + Hex(p->lModuleVersion[0]) + QLatin1Char(',') + Hex(p->lModuleVersion[1])
         << QStringLiteral("fwmod=") + Hex(p->lFwModuleA) + QLatin1Char(',') + Hex(p->lFwModuleB)
         << QStringLiteral("extpcb=") + Hex(p->lExtModulePcb) << QStringLiteral("optver=") + Hex(p->lOptModuleVersion)
         << QStringLiteral("mp=%1").arg(p->lMultiPurposeCount) << QStringLiteral("bits=%1").arg(p->lBitsPerSample)
         << QStringLiteral("cal=%1").arg(p->lCalibrationDate) << QStringLiteral("onboard=%1").arg(p->llOnboardCalibDate)
         << QStringLiteral("paths=%1").arg(p->lAnalogPaths);
    // The count is printed raw as "paths=" above, while the loop also stops at MAX_ANALOG_PATHS. A
    // record with too large a count therefore fails its comparison instead of being read past its
    // array.
    for (int i = 0; i < p->lAnalogPaths && i < MAX_ANALOG_PATHS; ++i) {
        const ANALOGPATH& r = p->stAnalogPath[i];
        list << QStringLiteral("path%1.ranges=%2").arg(i).arg(r.lRanges);
        QStringList listRanges;
        // Same double bound as for the paths. Ranges of ±100 and ±200 come out as
        // "path1=-100..100,-200..200" when they belong to path 1.
        for (int k = 0; k < r.lRanges && k < MAX_PATH_RANGES; ++k)
            listRanges << QStringLiteral("%1..%2").arg(r.lRangeMin[k]).arg(r.lRangeMax[k]);
        list << QStringLiteral("path%1=").arg(i) + listRanges.join(QLatin1Char(','));
    }
    list << QStringLiteral("hub=%1").arg(p->bHubCarrier);
    // Hub fields are listed for carriers only. An expected "hubidx=" or "syncerr=" entry thus also
    // demands that the record is a carrier.
    if (p->bHubCarrier) {
        // A negative count becomes 0 and one that is too large becomes MAX_HUB_CONNECTORS, so both
        // Joined calls stay inside the arrays. "hubcount=" still shows the unbounded number.
        const int lCount = qBound(0, p->lHubCardCount, MAX_HUB_CONNECTORS);
        list << QStringLiteral("hubcount=%1").arg(p->lHubCardCount)
             << QStringLiteral("hubidx=") + Joined(p->lHubCardIndex, lCount)
             << QStringLiteral("hubcon=") + Joined(p->lHubConnector, lCount)
             << QStringLiteral("syncerr=") + Hex(p->lSyncError)
             << QStringLiteral("synctext=") + QString::fromLatin1(p->szSyncErrorText);
    }
    list << QStringLiteral("ip=") + QString::fromLatin1(p->pszIP) << QStringLiteral("box=") + Hex(p->lBoxType);
    return list;
}

} // namespace

class TestEnumeration : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void sampleLab_data();
    void sampleLab();
    void sampleLabDialogState();
    void cleanLabStartsQuietly();
    void demoCardsAfterEditAndReload();
    void driverAnswersKeptInBounds();
    void driverProductsClamped();
    void largeLabKeepsDemoCards();
    void deviceBound_data();
    void deviceBound();
    void noCardWarningOnceAndDoubleClean();
    void cleanLeavesNoRecordInTree();
    void failedSetupCheckLeavesActionsDisabled();

    // the dialog's life, in process
    void automaticModeSelectsBySerial_data();
    void automaticModeSelectsBySerial();
    void branding_data();
    void branding();
    void messageRelay_data();
    void messageRelay();
    void checkFailedLabels();
    void quitStoresDisabledHubs();

private:
    // Starts the dialog on an inventory (null: the lab with every failure kind) with the given setup file.
    void Start(const char* pszInventory, const QByteArray& sSetup = QByteArray());
    // For tests that change the setup file or want to see what a second enumeration reports. The
    // dialog stays the same, but its records are freed and built anew, so record pointers taken
    // earlier must not be used afterwards.
    void FullRefresh();
    // The boxes shown since the last call, as "icon|title|text".
    QStringList TakeBoxes() { return m_poBoxes->Take(&CSeenUi::IconTitleText); }

    // Declared in the order of construction: the dialog is last and so is destroyed first, while
    // the box answerer and the directory with its setup file still exist.
    std::unique_ptr<QTemporaryDir> m_poHome;
    std::unique_ptr<CUiAnswerer> m_poBoxes;
    std::unique_ptr<CZelMControl> m_poDialog;
    // The dialog's constructor gets the address of this flag, so it can be checked once Start has
    // returned.
    bool m_bStartError = false;
};

void TestEnumeration::init()
{
    // A new directory for each row keeps setup sections, simulator state and logs apart. The
    // environment has to point to it before any dialog exists, since setup file and simulator are
    // reached from the dialog's constructor.
    m_poHome.reset(new QTemporaryDir);
    QVERIFY(m_poHome->isValid());
    qputenv("HOME", m_poHome->path().toLocal8Bit());
    qputenv("ZELM_SIM_STATE_DIR", (m_poHome->path() + QStringLiteral("/simstate")).toLocal8Bit());
    // The answerer must be in place before the dialog, because the constructor already enumerates
    // and may raise boxes, which would otherwise wait for a user.
    m_poBoxes.reset(new CUiAnswerer);
    // Clears the automatic mode settings that a test may have put into the globals, so the next
    // dialog starts as without a command line.
    ResetCommandLineGlobals();
}

void TestEnumeration::cleanup()
{
    // The dialog goes first because it may still use the answerer and the files in the home
    // directory while it is being destroyed.
    m_poDialog.reset();
    m_poBoxes.reset();
    m_poHome.reset();
}

void TestEnumeration::Start(const char* pszInventory, const QByteArray& sSetup)
{
    // This default is used when pszInventory is null. An inventory passed as text is written into
    // the home directory instead, and its path takes the place of this one.
    QString sInventory = QStringLiteral(ZELM_TEST_SOURCE_DIR "/simdriver/lab_faults.conf");
    if (pszInventory) {
        sInventory = m_poHome->path() + QStringLiteral("/inventory.conf");
        // The file object lives in this block only: leaving it closes and flushes the file, so the
        // inventory is complete on disk before the dialog is built.
        QFile oFile(sInventory);
        QVERIFY(oFile.open(QIODevice::WriteOnly));
        oFile.write(pszInventory);
    }
    qputenv("ZELM_SIM_CONFIG", sInventory.toLocal8Bit());
    // Without setup text no file is touched here, so a test can prepare the setup path itself
    // before calling Start, as failedSetupCheckLeavesActionsDisabled does.
    if (!sSetup.isEmpty()) {
        QDir().mkpath(m_poHome->path() + QStringLiteral("/.zelm_drv"));
        QFile oFile(QString::fromStdString(SetupFilePath()));
        QVERIFY(oFile.open(QIODevice::WriteOnly));
        oFile.write(sSetup);
    }
    // Comes last because the constructor enumerates: inventory, environment and setup file have to
    // be final by now. Style 0 means no custom branding; branding builds its own dialog to pass
    // another one.
    m_poDialog.reset(new CZelMControl(&m_bStartError, 0));
}

void TestEnumeration::FullRefresh()
{
    // Cleaning has to come before the reload, and each clean needs its reload: a second clean in a
    // row raises the "2xClose" box. The info and button updates follow, since they work on the
    // rebuilt list.
    emit m_poDialog->sigCleanDriver(false);
    emit m_poDialog->sigReloadDriver();
    emit m_poDialog->sigUpdateInfo();
    emit m_poDialog->sigUpdateButtons();
}


// The index column is the position in m_listLocalCards, which for these cards is also the number
// in /dev/zelmN. A row names only the fields that matter for its case; the others are not checked.
void TestEnumeration::sampleLab_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QStringList>("fields");

    // The hub has eight connectors and three cards. "hubidx" holds list positions (0, 1, 2) and
    // "hubcon" the connector of the card at the same place (0, 1, 3); unused places are -1 in
    // both.
    QTest::newRow("Lu6 with small hub")
        << 0
        << QStringList{"dev=/dev/zelm0", "type=0x74421", "sn=71234", "fnc=1", "inuse=0", "openerr=0", "map=0",
                       "features=0xab", "custom=0x20001", "contbuf=67108864", "hub=1", "hubcount=8",
                       "hubidx=0,1,2,-1,-1,-1,-1,-1", "hubcon=0,1,3,-1,-1,-1,-1,-1", "syncerr=0x0", "synctext="};
    QTest::newRow("Lu6 generator, custom image")
        << 1 << QStringList{"dev=/dev/zelm1", "type=0x76511", "sn=71302", "fnc=2", "hub=0",
                            "desc=Gated burst sequencer for customer test stand"};
    QTest::newRow("Lu6 digital I/O with option module")
        << 2 << QStringList{"type=0x77510", "sn=71455", "features=0x41009", "mp=11", "extpcb=0x101"};
    QTest::newRow("Lu9 in PXI chassis") << 3 << QStringList{"type=0x82211", "sn=80517", "pxi=5", "mp=3"};
    // A failed cable check does not cost the card its record or its carrier state: the error code
    // and text are stored beside the normal fields. The same text comes back in the box that
    // sampleLabDialogState expects.
    QTest::newRow("Ny3 with failed large hub")
        << 4
        << QStringList{"type=0x93021", "sn=91877", "features=0x800cb", "paths=2", "path1.ranges=5",
                       "path1=-100..100,-200..200,-500..500,-1000..1000,-2500..2500", "mp=20", "hub=1",
                       "hubcount=16", "syncerr=0x130", "synctext=hub cable check failed on connector 2"};
    QTest::newRow("Ny3 generator, mapped") << 5 << QStringList{"type=0x93112", "sn=92011", "map=1", "fnc=2"};
    QTest::newRow("Ro4 with second quartz") << 6 << QStringList{"type=0xa4021", "sn=100042", "q2=10000000", "mp=4"};
    QTest::newRow("mapping state 2: type and serial only")
        << 7 << QStringList{"dev=/dev/zelm7", "type=0x93010", "sn=93004", "map=2", "fnc=0", "mem=0", "features=0x0"};
    QTest::newRow("Ka7 digital input")
        << 8 << QStringList{"type=0x37210", "sn=30877", "fnc=4", "bits=15", "cal=-2500", "onboard=4500", "mp=0",
                            "pcie=0,0,0,0,0"};
    QTest::newRow("Ka7 Express") << 9 << QStringList{"type=0x43011", "sn=40219", "q2=20000000", "mp=0"};
    QTest::newRow("Ka9") << 10 << QStringList{"type=0x52011", "sn=50066", "features=0x3000000b", "mp=2", "hub=0"};
    // This row and the next two cover the ways an open can fail. Each sets just one of inuse,
    // power and openerr, keeps type and serial number, and leaves fnc at 0 because the card could
    // not be read further.
    QTest::newRow("Ka9 Express in use")
        << 11 << QStringList{"dev=/dev/zelm11", "type=0x66010", "sn=60311", "inuse=1", "openerr=0",
                             "err=used by other application", "fnc=0", "mem=0"};
    QTest::newRow("Ka9 Express needing a power cycle")
        << 12 << QStringList{"dev=/dev/zelm12", "type=0x62011", "sn=60412", "power=1", "inuse=0", "openerr=0",
                             "err=power cycle needed", "fnc=0"};
    QTest::newRow("Ka7 Express failing its open")
        << 13 << QStringList{"dev=/dev/zelm13", "type=0x46010", "sn=40388", "openerr=1", "inuse=0", "power=0",
                             "err=card did not answer on the PCI Express link", "fnc=0"};
}

void TestEnumeration::sampleLab()
{
    QFETCH(int, index);
    QFETCH(QStringList, fields);

    Start(nullptr);
    QVERIFY(!m_bStartError);
    QCOMPARE(m_poDialog->LocalCards().size(), kFaultLabCards);
    const QStringList listActual = Describe(m_poDialog->LocalCards().at(index));
    for (const QString& sField : fields)
        QVERIFY2(listActual.contains(sField), qPrintable(sField + QStringLiteral(" not in ") + listActual.join(' ')));
}

// What the start shows of the sample lab beside the records.
void TestEnumeration::sampleLabDialogState()
{
    Start(nullptr);
    QCOMPARE(TakeBoxes(),
             (QStringList{QStringLiteral("warning|Driver Open|Open of card with handle /dev/zelm13 failed with error:\n"
                                         "card did not answer on the PCI Express link\n\nPlease check the log file "
                                         "that is defined in the\n\"Debug Logging\" Section under the \"Support\" "
                                         "Tab\nfor more detailled information."),
                          QStringLiteral("warning|Synchronisation failed|hub cable check failed on connector 2\n\n"
                                         "Cards are still usable separately.")}));
    QVERIFY(m_poDialog->isVisible());
    QVERIFY(m_poDialog->RemoteCards().isEmpty());
    QCOMPARE(m_poDialog->CurrentCard(), m_poDialog->LocalCards().first());
    QVERIFY(m_poDialog->KernelVersionOldgen() > 0);
    QVERIFY(m_poDialog->KernelVersionNewgen() > 0);
    QCOMPARE(m_poDialog->LibVersion(), int32_t(0x022C0000 | 10812));
    QCOMPARE(m_poDialog->m_poDriverVersion->text(), QStringLiteral("2.44 Build 10812"));
    QCOMPARE(m_poDialog->m_poDriverType->text(), QStringLiteral("Linux 64 Bit"));
    QCOMPARE(m_poDialog->m_poLineEditVJVersion->text(), QStringLiteral("2.44 build 24441 (64 bit)"));
    // Every record has its node; the in-use card is listed too.
    for (const CARDINFO* pstCard : qAsConst(m_poDialog->LocalCards()))
        QVERIFY2(pstCard->poCardItem, pstCard->pszDeviceName.constData());
}

// A first start on the default lab shows no box at all and every card healthy.
void TestEnumeration::cleanLabStartsQuietly()
{
    qputenv("ZELM_SIM_CONFIG", QByteArrayLiteral(ZELM_TEST_SOURCE_DIR "/simdriver/lab.conf"));
    m_poDialog.reset(new CZelMControl(&m_bStartError, 0));
    QVERIFY(!m_bStartError);
    QVERIFY(m_poDialog->isVisible());
    QCOMPARE(TakeBoxes(), QStringList());
    const CardList& list = m_poDialog->LocalCards();
    QCOMPARE(list.size(), 15);   // eleven cards and four for the calibration
    int lHubs = 0;
    for (const CARDINFO* p : list) {
        const QString sCard = QString::fromLatin1(p->pszDeviceName);
        QVERIFY2(!p->bInUse && !p->bOpenError && !p->bPowerCycleNeeded && p->lMappingState != 2, qPrintable(sCard));
        QVERIFY2(!CCardDetails::GoldenImageRuns(*p), qPrintable(sCard));
        QVERIFY2(p->poCardItem, qPrintable(sCard));
        if (p->bHubCarrier) {
            ++lHubs;
            QCOMPARE(p->lSyncError, 0);
            QVERIFY2(p->lHubCardIndex[0] >= 0, qPrintable(sCard));
        }
    }
    QCOMPARE(lHubs, 2);
}

// Demo cards come after the local cards; the hub pass gives the members of a
// demo LAN box and its carrier the box's key.
void TestEnumeration::demoCardsAfterEditAndReload()
{
    Start(nullptr);
    TakeBoxes();
    QCOMPARE(m_poDialog->LocalCards().size(), kFaultLabCards);

    // Card type 0x093012 = 602130; features 0x8020: LAN box with small hub; 0x8000: LAN box member.
    QFile oFile(QString::fromStdString(SetupFilePath()));
    QVERIFY(oFile.open(QIODevice::Append));
    oFile.write("[Demo Card # 01]\nType = 602130\nFeatures = 32800\nDemoSyncGroup = 0\n"
                "[Demo Card # 02]\nType = 602130\nFeatures = 32768\nDemoSyncGroup = 0\n"
                "[Demo Card # 03]\nType = 602130\nFeatures = 32768\nDemoSyncGroup = 0\n"
                "[Demo Card # 04]\nType = 602130\nFeatures = 32800\nDemoSyncGroup = 1\n"
                "[Demo Card # 05]\nType = 602130\nFeatures = 32768\nDemoSyncGroup = 1\n"
                "[Demo Card # 07]\nType = 602130\nFeatures = 0\nDemoSyncGroup = 4294967295\n");
    oFile.close();
    FullRefresh();

    const CardList& list = m_poDialog->LocalCards();
    QCOMPARE(list.size(), kFaultLabCards + 6);
    const int d = kFaultLabCards;   // the first demo card
    const QString sHubIdx = QStringLiteral("hubidx=%1,%2,%3,-1,-1,-1").arg(d).arg(d + 1).arg(d + 2);
    const QStringList listExpected[] = {
        {"demo=1", "type=0x93012", "hub=1", "ip=DemoTarvio0", sHubIdx},
        {"demo=1", "ip=DemoTarvio0", "hub=0"},
        {"demo=1", "ip=DemoTarvio0"},
        {"demo=1", "hub=1", "ip=DemoTarvio1"},
        {"demo=1", "ip=DemoTarvio1"},
        {"demo=1", "ip=", "hub=0", "inuse=0"},
    };
    for (int i = 0; i < 6; ++i) {
        const QStringList listActual = Describe(list.at(d + i));
        QVERIFY(listActual.contains(QStringLiteral("dev=/dev/zelm%1").arg(d + i)));
        for (const QString& sField : listExpected[i])
            QVERIFY2(listActual.contains(sField), qPrintable(sField + QStringLiteral(" not in ") + listActual.join(' ')));
    }
    QVERIFY(list.at(d)->lBoxType != 0 || list.at(d)->lBoxSerial != 0);
    QCOMPARE(TakeBoxes().filter(QStringLiteral("Driver Open")).size(), 1);   // the lab's failing card

    // The sections are read again at every reload: without them the demo cards are gone.
    QVERIFY(SetupDeleteSection("Demo Card # 07"));
    FullRefresh();
    QCOMPARE(list.size(), kFaultLabCards + 5);
}

// A thousand local cards are all listed, and the demo cards after them.
void TestEnumeration::largeLabKeepsDemoCards()
{
    QByteArray sInventory;
    for (int i = 0; i < 1000; ++i)
        sInventory += "[card]\ntype = 0x093012\n";
    Start(sInventory.constData(), QByteArray(kSetupHeader) + "\n[Debug]\nLogLevel = 1\n\n"
                                      "[Demo Card # 01]\nType = 602130\n\n[Demo Card # 02]\nType = 602130\n");
    QVERIFY(!m_bStartError);
    QCOMPARE(TakeBoxes(), QStringList());
    const CardList& list = m_poDialog->LocalCards();
    QCOMPARE(list.size(), 1002);
    QCOMPARE(list.at(999)->lDemoCard, 0);
    QCOMPARE(list.at(1000)->lDemoCard, 1);
    QCOMPARE(list.at(1001)->lDemoCard, 2);
    QVERIFY(list.at(1001)->poCardItem);
}

void TestEnumeration::deviceBound_data()
{
    QTest::addColumn<QByteArray>("inventory");
    QTest::addColumn<bool>("cut");
    QByteArray sFull;
    // Both rows fill the list up to MAX_LOCAL_DEVICES with records in use, and differ only in what
    // follows. Here the driver reports the end right after the last card; in the second row one
    // real card is followed by error 11 for any further index.
    for (int i = 0; i < MAX_LOCAL_DEVICES; ++i)
        sFull += "[card]\ntype = 0x093012\nopen_error = 11\n";
    QTest::newRow("exactly as many devices: complete") << sFull << false;
    QTest::newRow("a driver that never reports the end")
        << QByteArray("[card one]\ntype = 0x093012\n[faults]\npast_end_error = 11\n") << true;
}

// The enumeration stops at its bound; when the driver has more, it says so in
// a box, on the error output and in the debug log, at every refresh.
void TestEnumeration::deviceBound()
{
    QFETCH(QByteArray, inventory);
    QFETCH(bool, cut);
    const QString sOldDir = QDir::currentPath();
    QVERIFY(QDir::setCurrent(m_poHome->path()));
    Start(inventory.constData());
    QDir::setCurrent(sOldDir);
    QVERIFY(!m_bStartError);
    const CardList& list = m_poDialog->LocalCards();
    QCOMPARE(list.size(), MAX_LOCAL_DEVICES);
    QVERIFY(list.last()->bInUse);
    const QString sBox = QStringLiteral("warning|Device list cut|The driver still reports devices after /dev/zelm%1.")
                             .arg(MAX_LOCAL_DEVICES - 1);
    const QStringList listBoxes = TakeBoxes();
    QCOMPARE(listBoxes.size(), cut ? 1 : 0);
    if (cut)
        QVERIFY2(listBoxes.first().startsWith(sBox), qPrintable(listBoxes.first()));
    QFile oLog(m_poHome->filePath(QStringLiteral("zelmdrv_debug.txt")));
    const bool bLogged = oLog.open(QIODevice::ReadOnly)
                         && oLog.readAll().contains("Enumeration stopped: The driver still reports devices after");
    QCOMPARE(bLogged, cut);

    FullRefresh();
    QCOMPARE(list.size(), MAX_LOCAL_DEVICES);
    QCOMPARE(TakeBoxes().size(), cut ? 1 : 0);
}

// Counts, indexes and texts from the driver never reach past the record's
// arrays; hubs are matched to their carriers in list order; a card that cannot
// be opened still gets a record.
void TestEnumeration::driverAnswersKeptInBounds()
{
    Start("[driver]\nversion = 2.44.1736\n"
          "[card ka9_a]\ntype = 0x052011\nserial = 50001\nfeatures = 0x20\n"
          "[card ka9_b]\ntype = 0x052011\nserial = 50002\nfeatures = 0x20\n"
          "[card ka9_c]\ntype = 0x052011\nserial = 50003\n"
          "[card many_ranges]\ntype = 0x093012\nserial = 90001\nmodules = 2\npaths = 3\n"
          "module_version = 1.2\nmodule_b_version = 1.7\nfw_module_a = 1.5\nfw_module_b = 1.9\n"
          "path0.ranges = 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12\n"
          "[card broken]\ntype = 0x093012\nserial = 90002\nopen_error = 0x130\n"
          "open_error_text = firmware watchdog expired\n"
          "[card tired]\ntype = 0x082211\nserial = 80002\nopen_error = 66\n"
          "[hub]\ncarrier = ka9_a\ncards = ka9_c, ka9_a\ncables = 2, 0\n"
          "[hub]\ncarrier = ka9_b\ncards = ka9_b\ncables = 1\n");
    const CardList& list = m_poDialog->LocalCards();
    QCOMPARE(list.size(), 6);

    QStringList listBoxes = TakeBoxes();
    QVERIFY2(listBoxes.contains(QStringLiteral(
                 "warning|Driver Open|Open of card with handle /dev/zelm4 failed with error:\nfirmware watchdog "
                 "expired\n\nPlease check the log file that is defined in the\n\"Debug Logging\" Section under the "
                 "\"Support\" Tab\nfor more detailled information.")),
             qPrintable(listBoxes.join('\n')));
    QCOMPARE(listBoxes.filter(QStringLiteral("|Driver Open|")).size(), 1);
    QVERIFY(m_bStartError);   // build 1736 is far below the oldest build supported

    const QStringList listExpected[] = {
        {"sn=50001", "hub=1", "hubcount=4", "hubidx=2,0,-1,-1", "hubcon=2,0,-1,-1"},
        {"sn=50002", "hub=1", "hubcount=4", "hubidx=1,-1,-1,-1"},
        {"sn=50003", "hub=0"},
        {"sn=90001", "paths=2", "path0.ranges=10", "path0=-1..1,-2..2,-3..3,-4..4,-5..5,-6..6,-7..7,-8..8,-9..9,-10..10",
         "modver=0x10002,0x10002", "fwmod=0x10005,0x10005"},
        {"dev=/dev/zelm4", "type=0x93012", "sn=90002", "openerr=1", "err=firmware watchdog expired", "inuse=0"},
        {"dev=/dev/zelm5", "type=0x82211", "sn=80002", "power=1", "err=power cycle needed", "openerr=0"},
    };
    for (int i = 0; i < 6; ++i) {
        const QStringList listActual = Describe(list.at(i));
        for (const QString& sField : listExpected[i])
            QVERIFY2(listActual.contains(sField), qPrintable(sField + QStringLiteral(" not in ") + listActual.join(' ')));
    }
}

// Products of driver values are taken in 64 bits and clamped to the field.
void TestEnumeration::driverProductsClamped()
{
    Start("[driver]\nversion = 2.44.9000\n"
          "[card wide]\ntype = 0x074421\nserial = 71001\nchannels = 2147483647\nmodules = 2\n"
          "[card deep]\ntype = 0x074421\nserial = 71002\nchannels = -2147483648\nmodules = 2\n");
    const CardList& list = m_poDialog->LocalCards();
    QCOMPARE(list.size(), 2);
    QCOMPARE(list.at(0)->lChannels, INT32_MAX);
    QCOMPARE(list.at(1)->lChannels, INT32_MIN);
}

void TestEnumeration::noCardWarningOnceAndDoubleClean()
{
    Start("[driver]\nversion = 2.44.9000\n");
    QVERIFY(!m_bStartError);
    QVERIFY(m_poDialog->LocalCards().isEmpty());
    const QString sNoCard = QStringLiteral("warning|Driver Open|No card found in the system.");
    QStringList listBoxes = TakeBoxes();
    QCOMPARE(listBoxes.size(), 1);
    QVERIFY2(listBoxes.first().startsWith(sNoCard), qPrintable(listBoxes.first()));

    FullRefresh();
    QCOMPARE(TakeBoxes(), QStringList());

    emit m_poDialog->sigCleanDriver(false);
    QCOMPARE(TakeBoxes(), QStringList());
    emit m_poDialog->sigCleanDriver(false);
    QCOMPARE(TakeBoxes(), QStringList{QStringLiteral("warning|Error|2xClose")});
    emit m_poDialog->sigReloadDriver();
    QCOMPARE(TakeBoxes(), QStringList());
}

// Between a clean and the next rebuild the tree still shows the cards, but no
// node leads to a freed record and nothing is current.
void TestEnumeration::cleanLeavesNoRecordInTree()
{
    Start(nullptr);
    QVERIFY(m_poDialog->CurrentCard());
    emit m_poDialog->sigCleanDriver(true);
    QVERIFY(m_poDialog->LocalCards().isEmpty());
    QCOMPARE(m_poDialog->CurrentCard(), static_cast<CARDINFO*>(nullptr));
    int lCardNodes = 0;
    for (QTreeWidgetItemIterator it(m_poDialog->m_poCards); *it; ++it) {
        if ((*it)->type() != QTreeWidgetItem::UserType + 4)
            continue;
        ++lCardNodes;
        QCOMPARE((*it)->data(0, Qt::UserRole + 1).value<void*>(), static_cast<void*>(nullptr));
    }
    QVERIFY(lCardNodes >= kFaultLabCards);
}

void TestEnumeration::failedSetupCheckLeavesActionsDisabled()
{
    QVERIFY(QDir().mkpath(QString::fromStdString(SetupFilePath())));
    Start(nullptr);
    QVERIFY(!m_bStartError);
    QCOMPARE(TakeBoxes(), QStringList{QStringLiteral("warning|Setup|Read of current setup failed")});
    QVERIFY(m_poDialog->LocalCards().isEmpty());
    QCOMPARE(m_poDialog->CurrentCard(), static_cast<CARDINFO*>(nullptr));
    for (QPushButton* poButton : {m_poDialog->m_poButtonEditDemo, m_poDialog->m_poButtonCalibration,
                                  m_poDialog->m_poButtonSpeedTest, m_poDialog->m_poButtonFWUpgrade,
                                  m_poDialog->poPushButtonFWSwitch, m_poDialog->m_poButtonMonitor,
                                  m_poDialog->m_poButtonMemTest, m_poDialog->m_poButtonCardID,
                                  m_poDialog->m_poButtonUpdateCached, m_poDialog->m_poButtonDelete})
        QVERIFY2(!poButton->isEnabled(), qPrintable(poButton->objectName()));
}

void TestEnumeration::automaticModeSelectsBySerial_data()
{
    QTest::addColumn<int>("serial");
    QTest::addColumn<int>("index");
    // Serial 71455 belongs to list position 2 and 60311 to position 11, as in the rows of
    // sampleLab_data. Since 12345 matches no record, the selection falls back to position 0.
    QTest::newRow("names the third card") << 71455 << 2;
    QTest::newRow("names no card: the first stays") << 12345 << 0;
    QTest::newRow("the card in use can be named") << 60311 << 11;
}

void TestEnumeration::automaticModeSelectsBySerial()
{
    QFETCH(int, serial);
    QFETCH(int, index);
    g_bAutoMode = true;
    g_lAutoTest = 1;
    g_lSelectSerialNumber = serial;
    Start(nullptr);
    ResetCommandLineGlobals();
    QCOMPARE(m_poDialog->CurrentCard(), m_poDialog->LocalCards().at(index));
    QCOMPARE(m_poDialog->m_poCards->currentItem(), m_poDialog->LocalCards().at(index)->poCardItem);
}

void TestEnumeration::branding_data()
{
    QTest::addColumn<int>("style");
    QTest::addColumn<bool>("developedBy");
    QTest::newRow("no custom style") << 0 << false;
    QTest::newRow("another value") << 12345678 << false;
    QTest::newRow("OEM partner") << int(ZELM_CUSTOMSTYLE_OEM) << true;
}

void TestEnumeration::branding()
{
    QFETCH(int, style);
    QFETCH(bool, developedBy);
    qputenv("ZELM_SIM_CONFIG", QByteArrayLiteral(ZELM_TEST_SOURCE_DIR "/simdriver/lab_faults.conf"));
    // Built here because Start always passes style 0. As a local object it is destroyed before
    // cleanup takes the answerer away.
    CZelMControl oDialog(&m_bStartError, style);
    // isHidden tells the label's own state; isVisible would also be false for a shown label on a
    // tab page that is not open.
    QCOMPARE(!oDialog.poLabelDevelopedBy->isHidden(), developedBy);
    QCOMPARE(!oDialog.poLabelDevelopedByLogo->isHidden(), developedBy);
    QVERIFY(!oDialog.windowIcon().isNull());
    const QImage oLogo = oDialog.logo->pixmap(Qt::ReturnByValue).toImage();
    QVERIFY(!oLogo.isNull());
    const QImage oPartner(QStringLiteral(":/resources/customstyle/vexa_logo.png"));
    // Without this check a missing resource would give a null picture, which differs from any
    // logo, and the rows without partner branding would pass for the wrong reason.
    QVERIFY(!oPartner.isNull());
    // An empty difference means equal pictures: the OEM row demands the partner logo, the other
    // rows demand a different one.
    QCOMPARE(PictureDifference(oLogo, oPartner).isEmpty(), developedBy);
}

void TestEnumeration::messageRelay_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QStringList>("boxes");
    QTest::newRow("information") << 0 << QStringList{"information|T|<b>M</b>"};
    QTest::newRow("warning") << 1 << QStringList{"warning|T|<b>M</b>"};
    QTest::newRow("critical") << 2 << QStringList{"critical|T|<b>M</b>"};
    // Kinds other than 0, 1 and 2 must raise nothing. The markup in the text of the rows above has
    // to arrive in the box unchanged.
    QTest::newRow("unknown kind") << 3 << QStringList();
}

void TestEnumeration::messageRelay()
{
    QFETCH(int, kind);
    QFETCH(QStringList, boxes);
    Start("[card one]\ntype = 0x093012\n");
    TakeBoxes();
    // Called by name through the meta object, so the argument types have to match the slot's
    // signature. Caller and dialog share a thread, so the call is direct and the box has been
    // recorded when it returns.
    QMetaObject::invokeMethod(m_poDialog.get(), "slShowMessageBox", Q_ARG(int, kind), Q_ARG(QString, "T"),
                              Q_ARG(QString, "<b>M</b>"));
    QCOMPARE(TakeBoxes(), boxes);
}

void TestEnumeration::checkFailedLabels()
{
    Start("[card one]\ntype = 0x093012\n");
    QVERIFY(m_poDialog->poLabelCheckFailed->isHidden());
    QVERIFY(m_poDialog->poLabelCheckFailedBracketOpen->isHidden());
    m_poDialog->slVersionCheckFailed(QStringLiteral("no answer"));
    QVERIFY(!m_poDialog->poLabelCheckFailed->isHidden());
    QVERIFY(!m_poDialog->poLabelCheckFailedBracketClose->isHidden());
    QCOMPARE(m_poDialog->poLabelCheckFailed->toolTip(), QStringLiteral("Error: no answer"));
    m_poDialog->ShowCheckFailed(false, QStringLiteral("ignored"));
    QVERIFY(m_poDialog->poLabelCheckFailed->isHidden());
    QCOMPARE(m_poDialog->poLabelCheckFailed->toolTip(), QString());
}

void TestEnumeration::quitStoresDisabledHubs()
{
    // The default lab, where the hubs of both carriers run; the user disables them in the tree.
    qputenv("ZELM_SIM_CONFIG", QByteArrayLiteral(ZELM_TEST_SOURCE_DIR "/simdriver/lab.conf"));
    m_poDialog.reset(new CZelMControl(&m_bStartError, 0));
    for (int32_t lCarrier : {71234, 91877}) {
        QTreeWidgetItem* poGroup = nullptr;
        for (QTreeWidgetItemIterator it(m_poDialog->m_poCards); *it && !poGroup; ++it) {
            if ((*it)->type() == ITEMTYPE_SYNCGROUP && (*it)->data(0, ROLE_CARDINFO).toInt() == lCarrier)
                poGroup = *it;
        }
        QVERIFY(poGroup);
        m_poDialog->m_poCards->setCurrentItem(poGroup);
        m_poDialog->slDisableHexasync(true);
    }
    QCOMPARE(m_poDialog->DisabledHexasync(), QVector<int32_t>({71234, 91877}));
    m_poDialog->slOnQuitClicked();
    QFile oFile(QString::fromStdString(SetupFilePath()));
    QVERIFY(oFile.open(QIODevice::ReadOnly));
    const QByteArray sSetup = oFile.readAll();
    QVERIFY2(sSetup.contains("[HexasyncDisabled]\nSN0 = 71234\nSN1 = 91877\n"), sSetup.constData());
}

QTEST_MAIN(TestEnumeration)
#include "tst_enumeration.moc"
