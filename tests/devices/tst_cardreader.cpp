// The card reader's pass over the local and demo cards against the stand-in,
// without the main dialog: the records of a small inventory (a hub with its
// card, a card in use, a card whose open fails, one readable only for type and
// serial number, a demo LAN box), the versions it hands back, and when its
// callbacks come, read from the stand-in's call trace.
#include <QtTest>

#include <memory>

#include "binding/drvlib.h"
#include "devices/cardreader.h"
#include "simhome.h"

namespace {

// 0: Ka9 with a small hub holding itself and 1; 2: in use; 3: its open fails;
// 4: Lu6; 5: type and serial number only; 6, 7: a demo LAN box with its hub.
const char* const kInventory =
    "[driver]\nversion = 2.44.9000\n"
    "[card hub]\ntype = 0x052011\nserial = 50001\nfeatures = 0x20\n"
    "[card onhub]\ntype = 0x052011\nserial = 50002\n"
    "[card busy]\ntype = 0x074421\nserial = 71001\nopen_error = 11\n"
    "[card broken]\ntype = 0x093012\nserial = 90002\nopen_error = 0x130\n"
    "open_error_text = firmware watchdog expired\n"
    "[card lu6]\ntype = 0x074421\nserial = 71002\n"
    "[card restricted]\ntype = 0x093012\nserial = 90003\nmapping_state = 2\n"
    "[hub]\ncarrier = hub\ncards = onhub, hub\ncables = 2, 0\n";
// Type 602130 = 0x093012; features 0x8020: in a LAN box, with a small hub.
const char* const kSetup =
    "zelm driver setup file - no manual modifications allowed!\n(c) Korvanex GmbH\n"
    "[Demo Card # 01]\nType = 602130\nFeatures = 32800\nDemoSyncGroup = 0\n"
    "[Demo Card # 02]\nType = 602130\nFeatures = 32768\nDemoSyncGroup = 0\n";
const int kCards = 8;

QString Hex(int64_t llValue)
{
    return QStringLiteral("0x") + QString::number(static_cast<qulonglong>(llValue), 16);
}

// The fields the pass decides, as "key=value" texts.
QStringList Describe(const CARDINFO* p)
{
    QStringList list{QStringLiteral("dev=") + QString::fromLatin1(p->pszDeviceName),
                     QStringLiteral("type=") + Hex(p->lCardType),
                     QStringLiteral("sn=%1").arg(p->lSerialNumber),
                     QStringLiteral("fnc=%1").arg(p->lFncType),
                     QStringLiteral("demo=%1").arg(p->lDemoCard),
                     QStringLiteral("inuse=%1").arg(p->bInUse),
                     QStringLiteral("openerr=%1").arg(p->bOpenError),
                     QStringLiteral("err=") + QString::fromLatin1(p->szErrorText),
                     QStringLiteral("map=%1").arg(p->lMappingState),
                     QStringLiteral("hub=%1").arg(p->bHubCarrier),
                     QStringLiteral("ip=") + QString::fromLatin1(p->pszIP)};
    if (p->bHubCarrier) {
        QStringList listIndex;
        for (int n = 0; n < qBound(0, p->lHubCardCount, MAX_HUB_CONNECTORS); ++n)
            listIndex << QString::number(p->lHubCardIndex[n]);
        list << QStringLiteral("hubidx=") + listIndex.join(QLatin1Char(','))
             << QStringLiteral("syncerr=%1").arg(p->lSyncError);
    }
    if (p->IsTarvioMember())
        list << QStringLiteral("boxserial=%1").arg(p->lBoxSerial);
    return list;
}

} // namespace

class TestCardReader : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void records_data();
    void records();
    void versions_data();
    void versions();
    void callbacksAndHandles();

private:
    QStringList TraceLines() const { return m_poHome->TraceLines(); }

    std::unique_ptr<CSimHome> m_poHome;
    CCardReader::LOCALCARDS m_stCards;
};

void TestCardReader::init()
{
    m_poHome.reset(new CSimHome);
    QVERIFY(m_poHome->IsValid());
    QVERIFY(m_poHome->WriteInventory(kInventory));
    QVERIFY(m_poHome->WriteSetup(kSetup));

    QCOMPARE(DrvLib_dwLoad(), uint32_t(DRV_LOAD_OK));
    m_stCards = CCardReader::LOCALCARDS();
}

void TestCardReader::cleanup()
{
    for (CARDINFO* pstCard : qAsConst(m_stCards.listCards))
        delete pstCard;
    m_stCards = CCardReader::LOCALCARDS();
    DrvLib_vUnload();
    m_poHome.reset();
}

void TestCardReader::records_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QStringList>("fields");
    QTest::newRow("hub carrier") << 0
                                 << QStringList{"dev=/dev/zelm0", "type=0x52011", "sn=50001", "fnc=1", "hub=1",
                                                "hubidx=1,0,-1,-1", "syncerr=0", "ip="};
    QTest::newRow("card on the hub") << 1 << QStringList{"dev=/dev/zelm1", "sn=50002", "hub=0"};
    QTest::newRow("in use") << 2
                            << QStringList{"dev=/dev/zelm2", "type=0x74421", "sn=71001", "inuse=1", "openerr=0",
                                           "err=used by other application", "fnc=0"};
    QTest::newRow("open fails") << 3
                                << QStringList{"dev=/dev/zelm3", "type=0x93012", "sn=90002", "openerr=1", "inuse=0",
                                               "err=firmware watchdog expired", "fnc=0"};
    QTest::newRow("opens") << 4 << QStringList{"dev=/dev/zelm4", "type=0x74421", "sn=71002", "map=0", "fnc=1"};
    QTest::newRow("type and serial number only")
        << 5 << QStringList{"dev=/dev/zelm5", "type=0x93012", "sn=90003", "map=2", "fnc=0", "demo=0"};
    QTest::newRow("demo box carrier") << 6
                                      << QStringList{"dev=/dev/zelm6", "type=0x93012", "demo=1", "hub=1",
                                                     "hubidx=6,7,-1,-1,-1,-1", "ip=DemoTarvio0", "boxserial=20001"};
    QTest::newRow("demo box member") << 7
                                     << QStringList{"dev=/dev/zelm7", "demo=2", "hub=0", "ip=DemoTarvio0",
                                                    "boxserial=20001"};
}

void TestCardReader::records()
{
    QFETCH(int, index);
    QFETCH(QStringList, fields);
    CCardReader::ReadLocalCards(m_stCards);
    QCOMPARE(m_stCards.listCards.size(), kCards);
    QVERIFY(!m_stCards.bBoundReached);
    const QStringList listActual = Describe(m_stCards.listCards.at(index));
    for (const QString& sField : fields)
        QVERIFY2(listActual.contains(sField), qPrintable(sField + QStringLiteral(" not in ") + listActual.join(' ')));
}

void TestCardReader::versions_data()
{
    QTest::addColumn<int>("oldgenBefore");
    QTest::addColumn<int>("newgenBefore");
    QTest::addColumn<int>("oldgen");
    QTest::addColumn<int>("newgen");
    // The stand-in's kernel versions 2.20.10812 and 3.44.10812.
    QTest::newRow("not read yet: from the first card of each group") << -1 << -1 << 0x02142A3C << 0x032C2A3C;
    QTest::newRow("read before: kept") << 7 << 8 << 7 << 8;
}

// The kernel versions are read once per program run; the library's version
// word is the one the cards report.
void TestCardReader::versions()
{
    QFETCH(int, oldgenBefore);
    QFETCH(int, newgenBefore);
    QFETCH(int, oldgen);
    QFETCH(int, newgen);
    m_stCards.lKernelVersionOldgen = oldgenBefore;
    m_stCards.lKernelVersionNewgen = newgenBefore;
    m_stCards.lLibVersion = 5;
    CCardReader::ReadLocalCards(m_stCards);
    QCOMPARE(m_stCards.lKernelVersionOldgen, int32_t(oldgen));
    QCOMPARE(m_stCards.lKernelVersionNewgen, int32_t(newgen));
    QCOMPARE(m_stCards.lLibVersion, int32_t(0x022C0000 | 9000));
}

// Progress comes before the first driver call and right after every open; the
// warning of the failed open comes once, after what the failed open still
// tells was read and before anything else is asked of the driver; every
// handle the pass opened is closed when it returns.
void TestCardReader::callbacksAndHandles()
{
    const int lTraceBefore = TraceLines().size();
    QVector<int> listProgress;
    QStringList listProblems;
    QStringList listWarnings;
    QStringList listAtWarning;
    CCardReader::ReadLocalCards(
        m_stCards,
        [&](int lValue) {
            const QStringList listTrace = TraceLines();
            const QString sExpected = lValue == 0 ? QString()
                                                  : QStringLiteral("t1 zelm_hOpen name=\"/dev/zelm%1\" ").arg(lValue - 1);
            const QString sLast = listTrace.size() > lTraceBefore ? listTrace.last() : QString();
            if (lValue == 0 ? !sLast.isEmpty() : !sLast.startsWith(sExpected))
                listProblems << QStringLiteral("progress %1 after \"%2\"").arg(lValue).arg(sLast);
            listProgress << lValue;
        },
        [&](const QString& sText) {
            listWarnings << sText;
            listAtWarning = TraceLines();
        });
    QCOMPARE(listProblems, QStringList());
    // The eight records and the open that found no device.
    QCOMPARE(listProgress, (QVector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));

    QCOMPARE(listWarnings, QStringList{QStringLiteral(
                               "Open of card with handle /dev/zelm3 failed with error:\nfirmware watchdog expired\n\n"
                               "Please check the log file that is defined in the\n\"Debug Logging\" Section under the "
                               "\"Support\" Tab\nfor more detailled information.")});
    const int lOpen = listAtWarning.indexOf(QRegularExpression(QStringLiteral("t1 zelm_hOpen name=\"/dev/zelm3\" .*")));
    QVERIFY(lOpen >= 0);
    const QStringList listSinceOpen = listAtWarning.mid(lOpen + 1);
    QCOMPARE(listSinceOpen.size(), 4);
    QVERIFY2(listSinceOpen.at(0).startsWith(QStringLiteral("t1 zelm_dwGetErrorInfo_i32 h=0 -> 304 ")),
             qPrintable(listSinceOpen.at(0)));
    QCOMPARE(listSinceOpen.at(1), QStringLiteral("t1 zelm_dwGetParam_i32 h=0 reg=2000 -> 0 val=602130"));
    QCOMPARE(listSinceOpen.at(2), QStringLiteral("t1 zelm_dwGetParam_i32 h=0 reg=2030 -> 0 val=90002"));
    QCOMPARE(listSinceOpen.at(3), QStringLiteral("t1 zelm_dwGetParam_i32 h=0 reg=1175 -> 0 val=0"));

    int lOpened = 0;
    QStringList listStrayCloses;
    QCOMPARE(CSimHome::OpenHandles(TraceLines().mid(lTraceBefore), lOpened, listStrayCloses), QSet<QString>());
    QCOMPARE(listStrayCloses, QStringList());
    QCOMPARE(lOpened, 8);   // six cards and two hubs
}

QTEST_MAIN(TestCardReader)
#include "tst_cardreader.moc"
