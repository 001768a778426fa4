// The network discovery against the stand-in, without the main dialog: what
// the end of a discovery makes of the identification answers (the maker's
// cards, its boxes without a card, other makers' devices, broken, unterminated
// and repeated strings), the driver's log level around it, and that the
// result buffers go only once the task has returned.
#include <QSignalSpy>
#include <QtTest>

#include <memory>

#include "binding/drvlib.h"
#include "remote/remotediscovery.h"
#include "simhome.h"
#include "stderrcapture.h"

namespace {

QByteArray Fixture(const char* pszName)
{
    QFile oFile(qEnvironmentVariable("ZELM_TEST_FIXTURES") + QLatin1Char('/') + QLatin1String(pszName));
    return oFile.open(QIODevice::ReadOnly) ? oFile.readAll() : QByteArray();
}

// A host whose address is no IPv4 address.
const char* const kNamedHost = "\n[lanbox named]\naddress = box.local\n"
                               "[card named_0]\nlanbox = named\ntype = 0x074421\nserial = 71903\n";

const QString kBox10Card0 = QStringLiteral("TCPIP[0]::10.0.0.10::inst0::INSTR");
const QString kBox10Card1 = QStringLiteral("TCPIP[0]::10.0.0.10::inst1::INSTR");
const QString kServerCard0 = QStringLiteral("TCPIP[0]::10.0.0.2::inst0::INSTR");
const QString kServerCard1 = QStringLiteral("TCPIP[0]::10.0.0.2::inst1::INSTR");

} // namespace

class TestRemoteDiscovery : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void finish_data();
    void finish();
    void finishWithoutStart();
    void buffersOutliveTheTask();

private:
    void UseInventory(const QByteArray& baInventory);
    QStringList TraceLines() const { return m_poHome->TraceLines(); }

    std::unique_ptr<CSimHome> m_poHome;
};

void TestRemoteDiscovery::init()
{
    m_poHome.reset(new CSimHome);
    QVERIFY(m_poHome->IsValid());
}

void TestRemoteDiscovery::cleanup()
{
    DrvLib_vUnload();
    m_poHome.reset();
}

void TestRemoteDiscovery::UseInventory(const QByteArray& baInventory)
{
    QVERIFY(!baInventory.isEmpty());
    QVERIFY(m_poHome->WriteInventory(baInventory));
    QCOMPARE(DrvLib_dwLoad(), uint32_t(DRV_LOAD_OK));
}

void TestRemoteDiscovery::finish_data()
{
    QTest::addColumn<QByteArray>("inventory");
    QTest::addColumn<QStringList>("before");   // what the caller's list holds already
    QTest::addColumn<QStringList>("visa");
    QTest::addColumn<QStringList>("noCard");
    QTest::addColumn<QString>("stderr");

    const QStringList listLab{kBox10Card0, kBox10Card1, kServerCard0, kServerCard1};
    QTest::newRow("the maker's cards and an empty box; a box that is off and another maker's device give nothing")
        << Fixture("lab.conf") << QStringList() << listLab << QStringList{"10.0.0.40"} << QString();
    QTest::newRow("a string that is no valid resource string is skipped with a line")
        << Fixture("lab.conf").append(kNamedHost) << QStringList() << listLab << QStringList{"10.0.0.40"}
        << QStringLiteral("zelm_control: discovered device \"TCPIP[0]::box.local::inst0::INSTR\" skipped: the "
                          "string has no IPv4 address\n");
    QTest::newRow("a string the caller holds already is not added again")
        << Fixture("lab.conf") << QStringList{kServerCard1, "TCPIP::10.9.9.9::inst0::INSTR"}
        << QStringList{kServerCard1, "TCPIP::10.9.9.9::inst0::INSTR", kBox10Card0, kBox10Card1, kServerCard0}
        << QStringList{"10.0.0.40"} << QString();
    QTest::newRow("nothing on the network") << Fixture("nothing.conf") << QStringList() << QStringList()
                                            << QStringList() << QString();
    QTest::newRow("the discovery call fails") << Fixture("failing.conf") << QStringList() << QStringList()
                                              << QStringList() << QString();
    QTest::newRow("other makers only, one of them without a card")
        << Fixture("foreign.conf") << QStringList() << QStringList() << QStringList() << QString();
    // The string fills its 50 bytes; it is read within them, and the repeat is taken once.
    QTest::newRow("unterminated and repeated")
        << Fixture("garbled.conf") << QStringList()
        << QStringList(kBox10Card0 + QString(REMOTE_DISCOVERY_LEN - kBox10Card0.size(), QLatin1Char('.')))
        << QStringList() << QString();
}

// The driver's log level is the program's during the discovery and 0 after it;
// the buffers are gone at the end.
void TestRemoteDiscovery::finish()
{
    QFETCH(QByteArray, inventory);
    QFETCH(QStringList, before);
    QFETCH(QStringList, visa);
    QFETCH(QStringList, noCard);
    QFETCH(QString, stderr);
    UseInventory(inventory);
    CRemoteDiscovery oDiscovery;
    QSignalSpy oFinished(oDiscovery.Watcher(), SIGNAL(finished()));
    oDiscovery.Start(3);
    QVERIFY(oDiscovery.Buffers());
    QVERIFY(oFinished.wait(30000));

    QStringList listVISA = before;
    QStringList listNoCard;
    CStderrCapture oCapture;
    QVERIFY(oDiscovery.Finish(listVISA, listNoCard));
    QCOMPARE(QString::fromLocal8Bit(oCapture.Stop()), stderr);
    QCOMPARE(listVISA, visa);
    QCOMPARE(listNoCard, noCard);
    QVERIFY(!oDiscovery.Buffers());
    QCOMPARE(oFinished.count(), 1);

    QStringList listCalls;
    for (const QString& sLine : TraceLines()) {
        if (sLine.contains(QLatin1String("reg=299999")) || sLine.contains(QLatin1String("zelm_dwDiscovery"))
            || sLine.contains(QLatin1String("zelm_dwSendIDNRequest")))
            listCalls << sLine.section(QLatin1String(" -> "), 0, 0);
    }
    QCOMPARE(listCalls, QStringList({"t1 zelm_dwSetParam_i32 h=0 reg=299999 val=3",
                                     "t2 zelm_dwDiscovery count=50 len=50 timeout=5000",
                                     "t1 zelm_dwSendIDNRequest count=50 len=256",
                                     "t1 zelm_dwSetParam_i32 h=0 reg=299999 val=0"}));
}

// The end of a discovery that never started does nothing.
void TestRemoteDiscovery::finishWithoutStart()
{
    UseInventory(Fixture("lab.conf"));
    const int lTraceBefore = TraceLines().size();
    CRemoteDiscovery oDiscovery;
    QStringList listVISA{kServerCard0};
    QStringList listNoCard;
    QVERIFY(!oDiscovery.Finish(listVISA, listNoCard));
    QCOMPARE(listVISA, QStringList{kServerCard0});
    QVERIFY(listNoCard.isEmpty());
    QCOMPARE(TraceLines().size(), lTraceBefore);
}

// Freeing the buffers, and the end of the object, wait for a task that still
// writes into them (the sanitizer build sees a write into freed memory).
void TestRemoteDiscovery::buffersOutliveTheTask()
{
    UseInventory(Fixture("slow.conf").replace("delay_ms = 2000", "delay_ms = 300"));
    auto DiscoveryReturned = [this]() {
        return !TraceLines().filter(QRegularExpression(QStringLiteral("^t\\d+ zelm_dwDiscovery .* -> 0$"))).isEmpty();
    };
    {
        CRemoteDiscovery oDiscovery;
        oDiscovery.Start(0);
        QVERIFY(oDiscovery.Buffers());
        oDiscovery.FreeBuffers();
        QVERIFY(DiscoveryReturned());
        QVERIFY(oDiscovery.Watcher()->future().isFinished());
        QVERIFY(!oDiscovery.Buffers());
    }
    QFile::resize(m_poHome->TracePath(), 0);
    {
        CRemoteDiscovery oDiscovery;
        oDiscovery.Start(0);
    }
    QVERIFY(DiscoveryReturned());
}

QTEST_GUILESS_MAIN(TestRemoteDiscovery)
#include "tst_remotediscovery.moc"
