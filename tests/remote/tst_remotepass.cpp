// The remote pass against the stand-in, without the main dialog: the records
// of a list of resource strings (cards that open, in use, restricted, needing
// a power cycle, failing, timing out with their type from the cache, absent,
// broken and repeated strings), their order and LAN-box links, the hubs of
// remote carriers, when the callbacks come, and that every handle is closed.
#include <QtTest>

#include <memory>

#include "binding/drvlib.h"
#include "remote/remotepass.h"
#include "simhome.h"
#include "stderrcapture.h"

namespace {

QByteArray Fixture(const char* pszName)
{
    QFile oFile(qEnvironmentVariable("ZELM_TEST_FIXTURES") + QLatin1Char('/') + QLatin1String(pszName));
    return oFile.open(QIODevice::ReadOnly) ? oFile.readAll() : QByteArray();
}

// Beside the lab: a server whose cards are in use, need a power cycle and
// fail, and a box that only answers on the null handle.
const char* const kFailures =
    "\n[server srv3]\naddress = 10.0.0.3\n"
    "[card srv3_0]\nserver = srv3\ntype = 0x076511\nserial = 71360\nopen_error = 11\n"
    "[card srv3_1]\nserver = srv3\ntype = 0x076511\nserial = 71361\nopen_error = 66\n"
    "[card srv3_2]\nserver = srv3\ntype = 0x076511\nserial = 71362\nopen_error = 0x130\n"
    "open_error_text = firmware watchdog expired\n"
    "[lanbox closed]\naddress = 10.0.0.50\naccess = restricted\n"
    "[card closed_0]\nlanbox = closed\ntype = 0x093012\nserial = 93050\n";

// In this order on purpose: the pass sorts.
const QStringList kStrings{
    "TCPIP::10.0.0.2::inst0::INSTR",       // opens
    "TCPIP[0]::10.0.0.10::inst1::INSTR",   // opens, in a box
    "TCPIP[0]::10.0.0.10::inst0::INSTR",   // opens, in the same box, a hub carrier
    "TCPIP::10.0.0.3::inst0::INSTR",       // in use
    "TCPIP::10.0.0.3::inst1::INSTR",       // power cycle needed
    "TCPIP::10.0.0.3::inst2::INSTR",       // another error
    "TCPIP[]::10.0.0.30::inst0",           // its box is off: times out
    "TCPIP::10.0.0.50::inst0::INSTR",      // access restricted
    "TCPIP::10.0.0.2::inst9::INSTR",       // no such card
    "TCPIP::10.0.0.256::inst0::INSTR",     // no valid resource string
    "TCPIP[]::10.0.0.2::inst0",            // the card of the first string again
};
const int kRecords = 8;

QString Hex(int64_t llValue)
{
    return QStringLiteral("0x") + QString::number(static_cast<qulonglong>(llValue), 16);
}

// The fields the pass decides, as "key=value" texts; box= is the position in
// the list of the record whose LAN-box block the record points at.
QStringList Describe(const CardList& list, const CARDINFO* p)
{
    QStringList listFlags;
    if (p->bInUse)
        listFlags << QStringLiteral("inuse");
    if (p->bAccessRestricted)
        listFlags << QStringLiteral("restricted");
    if (p->bPowerCycleNeeded)
        listFlags << QStringLiteral("powercycle");
    if (p->bNetworkTimeout)
        listFlags << QStringLiteral("timeout");
    if (p->bOpenError)
        listFlags << QStringLiteral("openerror");
    QStringList listFields{QStringLiteral("visa=") + QString::fromLatin1(p->pszVISA),
                           QStringLiteral("at=%1#%2").arg(QString::fromLatin1(p->pszIP)).arg(p->lInstance),
                           QStringLiteral("remote=%1").arg(p->bRemote),
                           QStringLiteral("type=") + Hex(p->lCardType),
                           QStringLiteral("sn=%1").arg(p->lSerialNumber),
                           QStringLiteral("flags=") + listFlags.join(QLatin1Char(',')),
                           QStringLiteral("err=") + QString::fromLatin1(p->szErrorText),
                           QStringLiteral("boxtype=") + Hex(p->lBoxType),
                           QStringLiteral("box=%1").arg(list.indexOf(const_cast<CARDINFO*>(p->pstBoxInfo))),
                           QStringLiteral("hub=%1").arg(p->bHubCarrier)};
    if (p->bHubCarrier) {
        QStringList listIndex;
        for (int n = 0; n < qBound(0, p->lHubCardCount, 3); ++n)
            listIndex << QString::number(p->lHubCardIndex[n]);
        listFields << QStringLiteral("hubcount=%1").arg(p->lHubCardCount)
                   << QStringLiteral("hubidx=") + listIndex.join(QLatin1Char(','))
                   << QStringLiteral("syncerr=%1").arg(p->lSyncError);
    }
    return listFields;
}

CARDINFO* CachedRecord(const char* pszIP, int32_t lInstance)
{
    CARDINFO* pstCard = new CARDINFO();
    pstCard->pszIP = pszIP;
    pstCard->pszDeviceName = pszIP;
    pstCard->lInstance = lInstance;
    return pstCard;
}

} // namespace

class TestRemotePass : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void records_data();
    void records();
    void callbacks();
    void hubsAndHandles();
    void lessRemoteCard_data();
    void lessRemoteCard();
    void takeOpenAsRemote();

private:
    QStringList TraceLines() const { return m_poHome->TraceLines(); }

    std::unique_ptr<CSimHome> m_poHome;
    CardList m_listRemote;
};

void TestRemotePass::init()
{
    m_poHome.reset(new CSimHome);
    QVERIFY(m_poHome->IsValid());
    const QByteArray baLab = Fixture("lab.conf");
    QVERIFY(!baLab.isEmpty());
    QVERIFY(m_poHome->WriteInventory(baLab + kFailures));
    // The cache knows the card of the box that is off.
    QVERIFY(m_poHome->WriteSetup(Fixture("cache_start.conf")));

    QCOMPARE(DrvLib_dwLoad(), uint32_t(DRV_LOAD_OK));
}

void TestRemotePass::cleanup()
{
    CRemotePass::CloseHandles(m_listRemote);
    qDeleteAll(m_listRemote);
    m_listRemote.clear();
    DrvLib_vUnload();
    m_poHome.reset();
}

void TestRemotePass::records_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QStringList>("fields");
    // The box's block is that of its card opened last; the hub names both cards.
    QTest::newRow("hub carrier in a box")
        << 0
        << QStringList{"visa=TCPIP[0]::10.0.0.10::inst0::INSTR", "at=10.0.0.10#0", "remote=1", "sn=71901", "flags=",
                       "boxtype=0x3024004", "box=0", "hub=1", "hubcount=8", "hubidx=0,1,-1", "syncerr=0"};
    QTest::newRow("its box mate") << 1
                                  << QStringList{"at=10.0.0.10#1", "sn=71902", "flags=", "box=0", "hub=0"};
    QTest::newRow("server card, sorted after 10.0.0.10")
        << 2 << QStringList{"visa=TCPIP::10.0.0.2::inst0::INSTR", "at=10.0.0.2#0", "sn=71350", "boxtype=0x0", "box=-1"};
    QTest::newRow("in use: type and serial number on the null handle")
        << 3
        << QStringList{"at=10.0.0.3#0", "type=0x76511", "sn=71360", "flags=inuse", "err=used by other application",
                       "box=-1"};
    QTest::newRow("power cycle: nothing read")
        << 4 << QStringList{"at=10.0.0.3#1", "type=0x0", "sn=0", "flags=powercycle", "err=power cycle needed"};
    QTest::newRow("another error")
        << 5 << QStringList{"at=10.0.0.3#2", "sn=0", "flags=openerror", "err=firmware watchdog expired"};
    QTest::newRow("time-out: type and serial number from the cache")
        << 6
        << QStringList{"visa=TCPIP[]::10.0.0.30::inst0", "at=10.0.0.30#0", "type=0x93021", "sn=91930",
                       "flags=timeout", "err=network timeout: no answer from 10.0.0.30", "box=-1"};
    QTest::newRow("restricted: type, serial number and box block on the null handle")
        << 7
        << QStringList{"at=10.0.0.50#0", "type=0x93012", "sn=93050", "flags=restricted", "boxtype=0x3024004",
                       "box=-1", "hub=0"};
}

void TestRemotePass::records()
{
    QFETCH(int, index);
    QFETCH(QStringList, fields);
    int32_t lLibVersion = 0;
    CStderrCapture oCapture;
    CRemotePass::OpenCards(m_listRemote, kStrings, lLibVersion);
    CRemotePass::ReadHubs(m_listRemote);
    CRemotePass::CloseHandles(m_listRemote);
    QCOMPARE(QString::fromLocal8Bit(oCapture.Stop()),
             QStringLiteral("zelm_control: remote device \"TCPIP::10.0.0.256::inst0::INSTR\" skipped: the string has "
                            "no IPv4 address\n"));
    QCOMPARE(m_listRemote.size(), kRecords);
    const QStringList listActual = Describe(m_listRemote, m_listRemote.at(index));
    for (const QString& sField : fields)
        QVERIFY2(listActual.contains(sField), qPrintable(sField + QStringLiteral(" not in ") + listActual.join(' ')));
}

// Progress comes before each string; the warning of a failed open comes once
// its record is in the list; a card already open, an absent card and a broken
// string give no record, and only the last of them is not opened at all; the
// library's version word is the one the cards report.
void TestRemotePass::callbacks()
{
    QVector<int> listProgress;
    QStringList listWarnings;
    QStringList listLastAtWarning;
    int32_t lLibVersion = 5;
    CStderrCapture oCapture;
    CRemotePass::OpenCards(
        m_listRemote, kStrings, lLibVersion, [&](int lValue) { listProgress << lValue; },
        [&](const QString& sText) {
            listWarnings << sText;
            listLastAtWarning << QString::fromLatin1(m_listRemote.last()->pszVISA);
        });
    oCapture.Stop();
    QCOMPARE(listProgress, (QVector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    QCOMPARE(listWarnings,
             QStringList({"Open of card with handle TCPIP::10.0.0.3::inst1::INSTR failed with error:\n"
                          "card needs a power cycle\n\nPower Cycle is needed to access card.",
                          "Open of card with handle TCPIP::10.0.0.3::inst2::INSTR failed with error:\n"
                          "firmware watchdog expired\n\nPlease check the log file that is defined in the\n\"Debug "
                          "Logging\" Section under the \"Support\" Tab\nfor more detailled information.",
                          "Open of card with handle TCPIP[]::10.0.0.30::inst0 failed with error:\n"
                          "network timeout: no answer from 10.0.0.30\n\nNetwork timeout. Please check if Tarvio or "
                          "Remote Server has been started, and the LAN LED on Tarvioes is green"}));
    QCOMPARE(listLastAtWarning, (QStringList{kStrings.at(4), kStrings.at(5), kStrings.at(6)}));
    QCOMPARE(m_listRemote.size(), kRecords);

    const QStringList listOpens = TraceLines().filter(QStringLiteral(" zelm_hOpen name="));
    QCOMPARE(listOpens.size(), 9);
    QVERIFY(listOpens.last().contains(QLatin1String("\"TCPIP::10.0.0.2::inst9::INSTR\"")));
    int32_t lDriverVersion = 0;
    QCOMPARE(DrvLib_dwGetParam_i32(nullptr, REG_DRIVER_VERSION, &lDriverVersion), uint32_t(DRV_ERR_OK));
    QCOMPARE(lLibVersion, lDriverVersion);
}

// The opened cards hold their handles until CloseHandles; the hub of the one
// carrier is opened and closed again by ReadHubs; afterwards every handle the
// pass opened is closed, and a carrier without a handle reads no hub.
void TestRemotePass::hubsAndHandles()
{
    int32_t lLibVersion = 0;
    CStderrCapture oCapture;
    CRemotePass::OpenCards(m_listRemote, kStrings, lLibVersion);
    oCapture.Stop();
    QStringList listHeld;
    for (const CARDINFO* p : qAsConst(m_listRemote)) {
        if (p->hDrv)
            listHeld << QString::fromLatin1(p->pszVISA);
    }
    QCOMPARE(listHeld, (QStringList{kStrings.at(2), kStrings.at(1), kStrings.at(0)}));

    CRemotePass::ReadHubs(m_listRemote);
    QCOMPARE(TraceLines().filter(QStringLiteral(" zelm_hOpen name=\"sync")).size(), 1);
    QCOMPARE(m_listRemote.first()->lHubCardCount, 8);
    CRemotePass::CloseHandles(m_listRemote);
    for (const CARDINFO* p : qAsConst(m_listRemote))
        QVERIFY(!p->hDrv);

    int lOpened = 0;
    QStringList listStrayCloses;
    QCOMPARE(CSimHome::OpenHandles(TraceLines(), lOpened, listStrayCloses), QSet<QString>());
    QCOMPARE(listStrayCloses, QStringList());
    QCOMPARE(lOpened, 4);   // three cards and the hub

    const int lTraceBefore = TraceLines().size();
    CRemotePass::ReadHubs(m_listRemote);
    QCOMPARE(TraceLines().size(), lTraceBefore);
}

void TestRemotePass::lessRemoteCard_data()
{
    QTest::addColumn<QString>("ipA");
    QTest::addColumn<int>("instanceA");
    QTest::addColumn<QString>("ipB");
    QTest::addColumn<int>("instanceB");
    QTest::addColumn<bool>("less");
    QTest::newRow("address text, not number: .10 before .9") << "10.0.0.10" << 0 << "10.0.0.9" << 0 << true;
    QTest::newRow("... and the other way round") << "10.0.0.9" << 0 << "10.0.0.10" << 0 << false;
    QTest::newRow("address before instance") << "10.0.0.10" << 7 << "10.0.0.2" << 1 << true;
    QTest::newRow("one address: by instance") << "10.0.0.2" << 1 << "10.0.0.2" << 2 << true;
    QTest::newRow("the same card") << "10.0.0.2" << 1 << "10.0.0.2" << 1 << false;
    QTest::newRow("instances compare unsigned") << "10.0.0.2" << -1 << "10.0.0.2" << 1 << false;
}

void TestRemotePass::lessRemoteCard()
{
    QFETCH(QString, ipA);
    QFETCH(int, instanceA);
    QFETCH(QString, ipB);
    QFETCH(int, instanceB);
    QFETCH(bool, less);
    CARDINFO stA;
    stA.pszIP = ipA.toLatin1();
    stA.lInstance = instanceA;
    CARDINFO stB;
    stB.pszIP = ipB.toLatin1();
    stB.lInstance = instanceB;
    QCOMPARE(CRemotePass::LessRemoteCard(&stA, &stB), less);
}

// The cached records of cards that are remote records now leave the cached
// list, in their order; the others stay in theirs.
void TestRemotePass::takeOpenAsRemote()
{
    CardList listRemote{CachedRecord("10.0.0.10", 0), CachedRecord("10.0.0.10", 1)};
    CardList listCached{CachedRecord("10.0.0.10", 1), CachedRecord("10.0.0.30", 0), CachedRecord("10.0.0.10", 0),
                        CachedRecord("10.0.0.10", 5)};
    const CardList listBefore = listCached;
    const CardList listTaken = CRemotePass::TakeOpenAsRemote(listCached, listRemote);
    QCOMPARE(listTaken, (CardList{listBefore.at(0), listBefore.at(2)}));
    QCOMPARE(listCached, (CardList{listBefore.at(1), listBefore.at(3)}));
    qDeleteAll(listRemote);
    qDeleteAll(listBefore);
}

QTEST_GUILESS_MAIN(TestRemotePass)
#include "tst_remotepass.moc"
