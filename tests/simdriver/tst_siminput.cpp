// The stand-in's inventory from places that are no inventory: a device, a
// FIFO, a folder, an oversize file are refused at once with one complaint;
// thousands of cards keep the values derived from their index in range; a
// key given twice is reported where it is given again; and files at the size
// bound (a section of 700,000 keys, a lab of servers, a hub naming a card a
// million times) are read in about a second, not in minutes.
#include <QtTest>

#include <chrono>
#include <climits>
#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

#include "binding/drvlib.h"
#include "report/simdiagnostics.h"
#include "inventory/siminventory.h"
#include "stderrcapture.h"

class TstSimInput : public QObject {
    Q_OBJECT

private slots:
    void refusedInventory_data();
    void refusedInventory();
    void manyCards();
    void repeatedKeys_data();
    void repeatedKeys();
    void fullSection_data();
    void fullSection();
    void fullLab_data();
    void fullLab();
};

namespace {

// A four-letter key of its own for each n below 36^4.
QByteArray Key(int n)
{
    QByteArray ba(4, 'a');
    for (int i = 3; i >= 0; --i, n /= 36)
        ba[i] = "abcdefghijklmnopqrstuvwxyz0123456789"[n % 36];
    return ba;
}

// Writes baHead, fnPiece(0), fnPiece(1), ... as long as they and baTail fit
// the stand-in's size bound, then baTail; returns how many pieces it wrote.
template <class F>
int WriteAtBound(const QString& sPath, const QByteArray& baHead, F fnPiece, const QByteArray& baTail)
{
    QByteArray ba = baHead;
    ba.reserve(static_cast<int>(SIM_MAX_INVENTORY_BYTES));
    int n = 0;
    for (QByteArray baPiece = fnPiece(0); size_t(ba.size() + baPiece.size() + baTail.size()) <= SIM_MAX_INVENTORY_BYTES;
         baPiece = fnPiece(++n))
        ba += baPiece;
    ba += baTail;
    QFile oFile(sPath);
    if (!oFile.open(QIODevice::WriteOnly) || oFile.write(ba) != ba.size())
        qFatal("cannot write %s", qPrintable(sPath));
    return n;
}

// Runs fn apart and waits for its result. A reader that compares every entry
// with all before it runs for minutes on a file at the bound; the guard ends
// the test then.
template <class F>
auto WithinGuard(const char* pszWhat, F fn) -> decltype(fn())
{
    auto oRun = std::async(std::launch::async, fn);
    if (oRun.wait_for(std::chrono::seconds(30)) != std::future_status::ready)
        qFatal("%s did not end within 30 s", pszWhat);
    return oRun.get();
}

// "kind name: key=value@line ..." per section, sections joined by " | ".
QString Describe(const CSimInventory& rInventory)
{
    QStringList list;
    for (const SIMSECTION& s : rInventory.Sections()) {
        QString sText = QString::fromStdString(s.sKind + (s.sName.empty() ? "" : " " + s.sName)) + ":";
        for (const SIMENTRY& e : s.vecEntries)
            sText += QString(" %1=%2@%3").arg(QString::fromStdString(e.sKey), QString::fromStdString(e.sValue)).arg(e.lLine);
        list << sText;
    }
    return list.join(" | ");
}

QStringList Messages(const CSimDiagnostics& rDiag)
{
    QStringList list;
    for (const std::string& s : rDiag.Messages())
        list << QString::fromStdString(s);
    return list;
}

} // namespace

void TstSimInput::refusedInventory_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QByteArray>("text");

    QTest::newRow("device") << "/dev/zero" << QByteArray("not a regular file");
    QTest::newRow("fifo") << "fifo" << QByteArray("not a regular file");
    QTest::newRow("folder") << "folder" << QByteArray("not a regular file");
    QTest::newRow("oversize file") << "big" << QByteArray("larger than 4 MiB");
    QTest::newRow("missing file") << "missing" << QByteArray("cannot read the inventory file");
}

void TstSimInput::refusedInventory()
{
    QFETCH(QString, kind);
    QFETCH(QByteArray, text);

    QTemporaryDir oDir;
    QVERIFY(oDir.isValid());
    QString sPath = oDir.filePath(kind);
    if (kind == "fifo") {
        QCOMPARE(mkfifo(QFile::encodeName(sPath).constData(), 0600), 0);
    } else if (kind == "folder") {
        QVERIFY(QDir().mkdir(sPath));
    } else if (kind == "big") {
        // A sparse file of valid text length: the size alone refuses it.
        QFile oFile(sPath);
        QVERIFY(oFile.open(QIODevice::WriteOnly));
        oFile.write("[card a]\ntype = 0x074421\n");
        QVERIFY(oFile.resize((qint64(4) << 20) + 1));
    } else if (kind.startsWith('/')) {
        sPath = kind;
    }

    // The read runs apart, so that a reader that blocks fails the test instead of hanging it.
    CSimInventory oInventory;
    CSimDiagnostics oDiag(false);
    std::future<bool> oRead = std::async(std::launch::async, [&] {
        return oInventory.LoadFile(sPath.toStdString(), oDiag);
    });
    const bool bEnded = oRead.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    if (!bEnded && kind == "fifo") {
        // Frees a reader blocked in open() so the thread can end.
        const int h = open(QFile::encodeName(sPath).constData(), O_WRONLY | O_NONBLOCK);
        if (h >= 0)
            close(h);
    }
    QVERIFY2(bEnded, "the inventory read did not return");
    QVERIFY(!oRead.get());
    QVERIFY(oInventory.Sections().empty());
    QCOMPARE(oDiag.Messages().size(), size_t(1));
    const QByteArray baMessage = QByteArray::fromStdString(oDiag.Messages()[0]);
    QVERIFY2(baMessage.startsWith(sPath.toLocal8Bit() + ": ") && baMessage.contains(text), baMessage.constData());
}

// Thousands of analog-input cards: the on-board calibration date stays a
// 32-bit time that grows with the card's index up to its upper end, and the
// serial numbers stay positive.
void TstSimInput::manyCards()
{
    constexpr int CARDS = 5000;
    QTemporaryDir oDir;
    QVERIFY(oDir.isValid());
    QFile oLab(oDir.filePath("lab.conf"));
    QVERIFY(oLab.open(QIODevice::WriteOnly));
    for (int i = 0; i < CARDS; ++i)
        oLab.write("[card]\ntype = 0x074421\n");
    oLab.close();
    qputenv("ZELM_SIM_CONFIG", QFile::encodeName(oLab.fileName()));
    qputenv("ZELM_SIM_STATE_DIR", QFile::encodeName(oDir.filePath("state")));
    QCOMPARE(DrvLib_dwLoad(), uint32_t(DRV_LOAD_OK));

    int64_t llLast = 0;
    for (int lIndex : {0, 1, 4970, 4971, CARDS - 1}) {
        drv_handle h = DrvLib_hOpen(QByteArray("/dev/zelm" + QByteArray::number(lIndex)).constData());
        QVERIFY2(h, qPrintable(QString("card %1").arg(lIndex)));
        int64_t llDate = 0, llSerial = 0;
        QCOMPARE(DrvLib_dwGetParam_i64(h, REG_ONBOARD_CALIB_DATE, &llDate), 0u);
        QCOMPARE(DrvLib_dwGetParam_i64(h, REG_SERIAL_NUMBER, &llSerial), 0u);
        DrvLib_vClose(h);
        QVERIFY2(llDate >= llLast && llDate <= INT32_MAX, qPrintable(QString("card %1: %2").arg(lIndex).arg(llDate)));
        QVERIFY(llSerial > 0);
        llLast = llDate;
    }
    QCOMPARE(llLast, qint64(INT32_MAX));
    DrvLib_vUnload();
}

void TstSimInput::repeatedKeys_data()
{
    QTest::addColumn<QString>("implicitKind");   // empty: entries need a header
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QString>("sections");

    const QString sTwice = "t:%1: key '%2' given twice in one section, the later value counts";
    QTest::newRow("in one section") << QString() << QByteArray("[card a]\ntype = 1\nserial = 5\ntype = 2\n")
                                    << QStringList{sTwice.arg(4).arg("type")} << "card a: type=2@4 serial=5@3";
    QTest::newRow("keys fold case and blanks") << QString() << QByteArray("[card a]\nType = One\n  TYPE=Two\n")
                                               << QStringList{sTwice.arg(3).arg("type")} << "card a: type=Two@3";
    QTest::newRow("three times") << QString() << QByteArray("[card a]\nx = 1\ny = 2\nx = 3\nx = 4\n")
                                 << QStringList{sTwice.arg(4).arg("x"), sTwice.arg(5).arg("x")} << "card a: x=4@5 y=2@3";
    QTest::newRow("in two sections") << QString() << QByteArray("[card a]\ntype = 1\n[hub]\ntype = 2\n")
                                     << QStringList() << "card a: type=1@2 | hub: type=2@4";
    QTest::newRow("in two sections of one name") << QString() << QByteArray("[card a]\nx = 1\n[card a]\nx = 2\n")
                                                 << QStringList() << "card a: x=1@2 | card a: x=2@4";
    QTest::newRow("among other complaints") << QString() << QByteArray("[card a]\nx = 1\n# x = 2\nno pair\nx = 3\n")
                                            << QStringList{"t:4: expected 'key = value': no pair", sTwice.arg(5).arg("x")}
                                            << "card a: x=3@5";
    QTest::newRow("after an unknown kind")
        << QString() << QByteArray("[card a]\nx = 1\n[bogus]\nx = 2\n[card c]\nx = 3\n")
        << QStringList{"t:3: unknown section kind [bogus], section skipped"} << "card a: x=1@2 | card c: x=3@6";
    QTest::newRow("after a broken header")
        << QString() << QByteArray("[card a]\nx = 1\n[card b\nx = 2\n[card c]\nx = 3\nx = 4\n")
        << QStringList{"t:3: section header without closing ']': [card b", sTwice.arg(7).arg("x")}
        << "card a: x=1@2 | card c: x=4@7";
    QTest::newRow("card-state file") << "card" << QByteArray("x = 1\nx = 2\n") << QStringList{sTwice.arg(2).arg("x")}
                                     << "card: x=2@2";
    QTest::newRow("card-state file, then a header") << "card" << QByteArray("x = 1\n[card b]\nx = 2\n")
                                                    << QStringList() << "card: x=1@1 | card b: x=2@3";
}

void TstSimInput::repeatedKeys()
{
    QFETCH(QString, implicitKind);
    QFETCH(QByteArray, text);
    QFETCH(QStringList, messages);
    QFETCH(QString, sections);

    CSimInventory oInventory;
    CSimDiagnostics oDiag(false);
    const std::string sKind = implicitKind.toStdString();
    oInventory.LoadText(text.toStdString(), "t", oDiag, implicitKind.isEmpty() ? nullptr : sKind.c_str());
    QCOMPARE(Messages(oDiag), messages);
    QCOMPARE(Describe(oInventory), sections);
}

void TstSimInput::fullSection_data()
{
    QTest::addColumn<QString>("implicitKind");
    QTest::addColumn<QByteArray>("head");

    QTest::newRow("inventory") << QString() << QByteArray("[card a]\n");
    QTest::newRow("card-state file") << "card" << QByteArray();
}

// Some 700,000 keys in one section, the first one given again at the end.
void TstSimInput::fullSection()
{
    QFETCH(QString, implicitKind);
    QFETCH(QByteArray, head);

    QTemporaryDir oDir;
    QVERIFY(oDir.isValid());
    const QString sPath = oDir.filePath("full.conf");
    const int lKeys = WriteAtBound(sPath, head, [](int n) { return Key(n) + "=\n"; }, Key(0) + "=last\n");
    const int lLastLine = head.count('\n') + lKeys + 1;

    CSimInventory oInventory;
    CSimDiagnostics oDiag(false);
    const std::string sKind = implicitKind.toStdString();
    QVERIFY(WithinGuard("the read of a file at the bound", [&] {
        return oInventory.LoadFile(sPath.toStdString(), oDiag, implicitKind.isEmpty() ? nullptr : sKind.c_str());
    }));
    QCOMPARE(Messages(oDiag), QStringList{QString("%1:%2: key 'aaaa' given twice in one section, the later value counts")
                                               .arg(sPath).arg(lLastLine)});
    QCOMPARE(oInventory.Sections().size(), size_t(1));
    const std::vector<SIMENTRY>& vec = oInventory.Sections()[0].vecEntries;
    QCOMPARE(vec.size(), size_t(lKeys));
    QCOMPARE(vec.front().sValue, std::string("last"));
    QCOMPARE(vec.front().lLine, lLastLine);
    QCOMPARE(QByteArray::fromStdString(vec.back().sKey), Key(lKeys - 1));
}

void TstSimInput::fullLab_data()
{
    QTest::addColumn<QByteArray>("kind");

    QTest::newRow("servers") << QByteArray("servers");
    QTest::newRow("hubs") << QByteArray("hubs");
}

// A lab at the bound through the driver library: some 175,000 servers, then
// one with a card and one at the address of the first; or 20,000 cards and a
// hub that names the last of them 1.2 million times, after names of cards that
// are and are not in the lab.
void TstSimInput::fullLab()
{
    QFETCH(QByteArray, kind);

    QTemporaryDir oDir;
    QVERIFY(oDir.isValid());
    const QString sLab = oDir.filePath("lab.conf");
    QStringList listExpected;
    QByteArray baRemote;
    if (kind == "servers") {
        const QByteArray baTail = "[server last]\naddress = zzzz\n[server]\naddress = aaaa\n"
                                  "[card r]\ntype = 0x074421\nserial = 4711\nserver = last\n";
        const int lServers =
            WriteAtBound(sLab, "", [](int n) { return "[server]\naddress = " + Key(n) + "\n"; }, baTail);
        listExpected << QString("%1:%2: address aaaa is used twice").arg(sLab).arg(2 * lServers + 3);
        baRemote = "TCPIP::zzzz::inst0::INSTR";
    } else {
        constexpr int CARDS = 20000;
        QByteArray baHead;
        for (int i = 0; i < CARDS; ++i)
            baHead += "[card]\ntype = 0x074421\n";
        baHead += "[card a]\ntype = 0x074421\nfeatures = 0x20\n[hub]\ncarrier = nosuch\n"
                  "[hub]\ncarrier = a\nconnectors = 99\ncards = card0, nosuch";
        WriteAtBound(sLab, baHead, [](int) { return QByteArray(", a"); }, "\n");
        const int lHub = 2 * CARDS + 4;
        listExpected << QString("%1:%2: hub carrier 'nosuch' is no local card").arg(sLab).arg(lHub)
                     << QString("%1:%2: hub card 'nosuch' is no local card, connector left free").arg(sLab).arg(lHub + 5)
                     << QString("%1:%2: hub of 'a' lists more cards than its 99 connectors; the rest is not connected")
                            .arg(sLab).arg(lHub + 2);
    }
    qputenv("ZELM_SIM_CONFIG", QFile::encodeName(sLab));
    qputenv("ZELM_SIM_STATE_DIR", QFile::encodeName(oDir.filePath("state")));

    const QByteArray baErrors = WithinGuard("the read of a lab at the bound", [] {
        if (DrvLib_dwLoad() != DRV_LOAD_OK)
            return QByteArray("zelm-sim: load failed");
        // The library reads its inventory at its first call.
        CStderrCapture oCapture;
        int32_t l = 0;
        DrvLib_dwGetParam_i32(nullptr, REG_DRIVER_VERSION, &l);
        return oCapture.Stop();
    });
    QStringList listErrors;
    for (const QByteArray& ba : baErrors.split('\n'))
        if (ba.startsWith("zelm-sim: "))
            listErrors << QString::fromLocal8Bit(ba.mid(10));
    QCOMPARE(listErrors, listExpected);
    if (!baRemote.isEmpty()) {
        drv_handle h = DrvLib_hOpen(baRemote.constData());
        QVERIFY(h);
        int64_t llSerial = 0;
        QCOMPARE(DrvLib_dwGetParam_i64(h, REG_SERIAL_NUMBER, &llSerial), 0u);
        QCOMPARE(llSerial, qint64(4711));
        DrvLib_vClose(h);
    }
    DrvLib_vUnload();
}

QTEST_GUILESS_MAIN(TstSimInput)
#include "tst_siminput.moc"
