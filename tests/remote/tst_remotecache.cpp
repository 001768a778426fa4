// The remote-card cache in the driver setup file: reading with its checks, and
// the one rewrite as setup files before and after (every other section byte-exact).
#include <QtTest>

#include "devices/cardinfo.h"
#include "remote/remotecache.h"
#include "setupfile/setupfile.h"

namespace {

QString Fixture(const QString& sName)
{
    return qEnvironmentVariable("ZELM_TEST_FIXTURES") + "/cache/" + sName;
}

QByteArray ReadFile(const QString& sPath)
{
    QFile f(sPath);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing " + sPath.toLocal8Bit() + ")");
}

void InstallSetup(const QByteArray& baText)
{
    const QString sPath = QString::fromStdString(SetupFilePath());
    QDir().mkpath(QFileInfo(sPath).path());
    QFile f(sPath);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(baText);
}

QByteArray SetupText()
{
    return ReadFile(QString::fromStdString(SetupFilePath()));
}

// A remote record as the remote pass makes it.
CARDINFO* Remote(const char* pszVISA, int32_t lType, int32_t lSerial, int64_t llMac = 0, int32_t lBoxType = 0)
{
    CARDINFO* p = new CARDINFO;
    p->bRemote = true;
    p->pszVISA = pszVISA;
    p->pszDeviceName = pszVISA;
    p->lCardType = lType;
    p->lSerialNumber = lSerial;
    p->llBoxMac = llMac;
    p->lBoxType = lBoxType;
    p->lBoxSerial = lBoxType ? 20517 : 0;
    p->lBoxFwVersion = lBoxType ? 14 : 0;
    return p;
}

CardList CachedFromFile()
{
    CardList list;
    for (const REMOTECACHEENTRY& st : ReadRemoteCardCache())
        list << NewCachedRecord(st);
    return list;
}

QByteArray FormatMac(int64_t llMac)
{
    return llMac ? QByteArray::number(static_cast<qlonglong>(llMac), 16) : QByteArray("-");
}

QStringList Describe(const QVector<REMOTECACHEENTRY>& listEntries)
{
    QStringList list;
    for (const REMOTECACHEENTRY& st : listEntries)
        list << QString("%1 %2 %3 %4 %5 %6").arg(st.dwInterface).arg(QString(st.sAddress)).arg(st.dwInstance)
                    .arg(st.lCardType).arg(st.lSerialNumber).arg(QString(FormatMac(st.llBoxMac)));
    return list;
}

} // namespace

class TstRemoteCache : public QObject {
    Q_OBJECT

private slots:
    void rewrite_data();
    void rewrite();
    void badSectionsAreSkipped();
    void atMostFifty();
    void cachedRecord();
};

// Each row: a setup file, what the lists hold when the rewrite runs, the file after it.
void TstRemoteCache::rewrite_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("after");
    QTest::newRow("one of 01, 02, 04 deleted") << "gap_before.conf" << "delete second cached" << "gap_after.conf";
    QTest::newRow("box removed, other cached cards kept")
        << "gap_before.conf" << "remove box 10.0.0.10" << "removebox_after.conf";
    QTest::newRow("same box added twice") << "gap_before.conf" << "box twice" << "twice_after.conf";
    QTest::newRow("no stale keys") << "stale_before.conf" << "card moved to a server" << "stale_after.conf";
    QTest::newRow("time-out keeps the stored data") << "stale_before.conf" << "timeout" << "timeout_after.conf";
}

void TstRemoteCache::rewrite()
{
    QFETCH(QString, before);
    QFETCH(QString, operation);
    QFETCH(QString, after);
    InstallSetup(ReadFile(Fixture(before)));

    CardList listRemote;
    CardList listCached = CachedFromFile();
    if (operation == "delete second cached") {
        QCOMPARE(listCached.size(), 3);
        delete listCached.takeAt(1);
    } else if (operation == "remove box 10.0.0.10") {
        // The box's open cards and its cached entries go; the rest stays.
        for (int i = listCached.size() - 1; i >= 0; --i) {
            if (listCached[i]->pszIP == "10.0.0.10")
                delete listCached.takeAt(i);
        }
    } else if (operation == "box twice") {
        // Added by address a second time: the same cards again, and the cache already holds them.
        for (int k = 0; k < 2; ++k) {
            listRemote << Remote("TCPIP::10.0.0.10::inst0::INSTR", 476193, 71901, 0x025A01005015, 0x03024004);
            listRemote << Remote("TCPIP::10.0.0.10::inst1::INSTR", 476193, 71902, 0x025A01005015, 0x03024004);
        }
    } else if (operation == "card moved to a server") {
        listRemote << Remote("TCPIP[0]::10.0.0.10::inst0::INSTR", 476193, 71901);
    } else if (operation == "timeout") {
        CARDINFO* p = Remote("TCPIP[0]::10.0.0.30::inst0::INSTR", 0, 0);
        p->bNetworkTimeout = true;
        listRemote << p;
        listCached.clear();
    }
    RewriteRemoteCardCache(listRemote, listCached);
    qDeleteAll(listRemote);
    qDeleteAll(listCached);
    const QByteArray baExpected = ReadFile(Fixture(after));
    if (SetupText() != baExpected)
        qWarning().noquote() << "got:\n" + QString::fromLatin1(SetupText());
    QCOMPARE(SetupText(), baExpected);

    // What was written reads back as it was meant.
    InstallSetup(baExpected);
    const QVector<REMOTECACHEENTRY> listBack = ReadRemoteCardCache();
    for (int i = 0; i < listBack.size(); ++i)
        QVERIFY(SetupSectionExists(RemoteCacheSectionName(i).constData(), false));
}

void TstRemoteCache::badSectionsAreSkipped()
{
    InstallSetup(ReadFile(Fixture("bad_before.conf")));
    // An address that is no IPv4 address, an instance above 255 and a NIC above 9 cost the
    // entry; a bad MAC only the MAC; missing keys give their defaults; an empty IP costs the entry.
    QCOMPARE(Describe(ReadRemoteCardCache()), QStringList({"0 10.0.0.4 0 4 4 -", "0 10.0.0.5 0 0 0 -"}));
    // Reading changed nothing.
    QCOMPARE(SetupText(), ReadFile(Fixture("bad_before.conf")));
}

void TstRemoteCache::atMostFifty()
{
    InstallSetup("zelm driver setup file - no manual modifications allowed!\n");
    CardList listRemote, listCached;
    for (int i = 0; i < 30; ++i)
        listRemote << Remote(QByteArray("TCPIP[0]::10.0.1." + QByteArray::number(i) + "::inst0::INSTR").constData(), 1, i);
    for (int i = 0; i < 21; ++i) {
        REMOTECACHEENTRY st;
        st.sAddress = "10.0.2." + QByteArray::number(i);
        st.lSerialNumber = 100 + i;
        listCached << NewCachedRecord(st);
    }
    RewriteRemoteCardCache(listRemote, listCached);
    const QVector<REMOTECACHEENTRY> listBack = ReadRemoteCardCache();
    QCOMPARE(listBack.size(), 50);
    QCOMPARE(listBack.first().sAddress, QByteArray("10.0.1.0"));
    QCOMPARE(listBack.last().lSerialNumber, 119);   // the last cached entry is the one dropped
    QVERIFY(!SetupSectionExists("Remote Card # 51", false));
    qDeleteAll(listRemote);
    qDeleteAll(listCached);
}

void TstRemoteCache::cachedRecord()
{
    REMOTECACHEENTRY st;
    st.dwInterface = 0;
    st.sAddress = "192.168.100.200";
    st.dwInstance = 15;
    st.llBoxMac = 0x001B2C3D4E5F;
    CARDINFO* p = NewCachedRecord(st);
    // The whole string, no cut at 40 bytes; the record is no remote one.
    QCOMPARE(p->pszVISA, QByteArray("TCPIP[0]::192.168.100.200::inst15::INSTR"));
    QCOMPARE(p->pszDeviceName, QByteArray("192.168.100.200"));
    QCOMPARE(p->pszIP, QByteArray("192.168.100.200"));
    QVERIFY(!p->bRemote);

    // A string without an interface number is cached with 0 and written with the MAC as text.
    InstallSetup("zelm driver setup file - no manual modifications allowed!\n");
    p->pszVISA = "TCPIP::192.168.100.200::inst15::INSTR";
    WriteRemoteCardCache(0, p);
    char sz[64] = {};
    QVERIFY(SetupReadString("Remote Card # 01", "MAC", sz, sizeof(sz), "", false));
    QCOMPARE(QByteArray(sz), QByteArray("00:1b:2c:3d:4e:5f"));
    const QVector<REMOTECACHEENTRY> listBack = ReadRemoteCardCache();
    QCOMPARE(listBack.size(), 1);
    QCOMPARE(listBack[0].dwInterface, 0u);
    QCOMPARE(listBack[0].llBoxMac, int64_t(0x001B2C3D4E5F));
    int32_t lType = -1, lSerial = -1;
    QVERIFY(FindCachedTypeAndSerial("192.168.100.200", 15, &lType, &lSerial));
    QVERIFY(!FindCachedTypeAndSerial("192.168.100.200", 14, &lType, &lSerial));
    delete p;
}

QTEST_APPLESS_MAIN(TstRemoteCache)
#include "tst_remotecache.moc"
