// The version document: the reply is judged first, then the document is read
// into product and firmware entries and the versions are compared.
#include <QtTest>

#include "versioncheck/versiondocument.h"

namespace {

// The major number sits in the top byte, the minor in the next and the build in the low 16 bits:
// 0x02 is 2, 0x2C is 44 and 0x2A3C is 10812.
const int32_t kDriver244 = 0x022C2A3C;   // the stand-in's driver word 2.44.10812

QString Entries(const VersionEntry& mapEntry)
{
    // The expected texts are written in ascending key order, so the comparisons rely on the map
    // iterating that way.
    QStringList list;
    for (auto it = mapEntry.cbegin(); it != mapEntry.cend(); ++it)
        list << it.key() + QLatin1Char('=') + it.value();
    return QLatin1Char('{') + list.join(QLatin1Char(';')) + QLatin1Char('}');
}

// "error" or "ctrl=up|out drv=up|out", then the products and the firmware entries.
QString Describe(const VERSIONDOCUMENT& stDoc)
{
    // The entries are appended after an error too, so an expected text of just "error" also
    // demands that both maps are empty.
    QString s = stDoc.bError ? QStringLiteral("error")
                             : QStringLiteral("ctrl=%1 drv=%2")
                                   .arg(stDoc.bControlUpToDate ? "up" : "out", stDoc.bDriverUpToDate ? "up" : "out");
    for (auto it = stDoc.mapProducts.cbegin(); it != stDoc.mapProducts.cend(); ++it)
        s += QStringLiteral(" P%1").arg(it.key()) + Entries(it.value());
    for (auto it = stDoc.mapFirmware.cbegin(); it != stDoc.mapFirmware.cend(); ++it)
        s += QStringLiteral(" F[%1]").arg(it.key()) + Entries(it.value());
    return s;
}

// The arguments are pasted in unescaped, which lets a row pass markup in baMore; it lands as
// further children just before the root closes.
QByteArray Doc(const QByteArray& baControl, const QByteArray& baDriver, const QByteArray& baMore = QByteArray())
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<downloads>\n"
           "<APP_ZELMCTRLLINUXTAR><version>" + baControl + "</version><url>https://h/zelmcontrol.tar</url>"
           "</APP_ZELMCTRLLINUXTAR>\n"
           "<APP_ZELMDRVLINUXLIB><version>" + baDriver + "</version></APP_ZELMDRVLINUXLIB>\n" + baMore
           + "</downloads>\n";
}

const char kProducts[] = " P1{url=https://h/zelmcontrol.tar;version=%1} P2{version=%2}";

QString Products(const char* pszControl, const char* pszDriver)
{
    return QString::fromLatin1(kProducts).arg(QLatin1String(pszControl), QLatin1String(pszDriver));
}

} // namespace

class TestVersionDocument : public QObject {
    Q_OBJECT

private slots:
    void document_data();
    void document();
    void reply_data();
    void reply();
};

void TestVersionDocument::document_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("driverWord");
    QTest::addColumn<QString>("expected");

    // The program's own version is not a column. The rows from 2.43 to 2.45 hold only while that
    // version is at least 2.44 and below 2.45, so raising it means changing them.
    QTest::newRow("both equal") << Doc("2.44", "2.44") << kDriver244 << "ctrl=up drv=up" + Products("2.44", "2.44");
    QTest::newRow("program 2.45") << Doc("2.45", "2.44") << kDriver244 << "ctrl=out drv=up" + Products("2.45", "2.44");
    QTest::newRow("program 3.0") << Doc("3.0", "2.44") << kDriver244 << "ctrl=out drv=up" + Products("3.0", "2.44");
    QTest::newRow("program 2.43") << Doc("2.43", "2.44") << kDriver244 << "ctrl=up drv=up" + Products("2.43", "2.44");
    QTest::newRow("program 1.99") << Doc("1.99", "2.44") << kDriver244 << "ctrl=up drv=up" + Products("1.99", "2.44");
    // A version of three parts must not count as newer, even where its first two numbers are
    // higher: 2.45.1 leaves a 2.44 driver up to date.
    QTest::newRow("three parts") << Doc("2.44.1", "2.45.1") << kDriver244
                                 << "ctrl=up drv=up" + Products("2.44.1", "2.45.1");
    QTest::newRow("empty versions") << Doc("", "") << kDriver244 << "ctrl=up drv=up" + Products("", "");
    // 3.x is expected to compare as 3.0, which is above 2.44, while x.y compares as 0.0 and is not
    // newer.
    QTest::newRow("letters count as 0") << Doc("x.y", "3.x") << kDriver244 << "ctrl=up drv=out" + Products("x.y", "3.x");
    QTest::newRow("number too long") << Doc("99999999999.1", "2.44") << kDriver244
                                     << "ctrl=up drv=up" + Products("99999999999.1", "2.44");
    QTest::newRow("driver newer") << Doc("2.44", "2.45") << kDriver244 << "ctrl=up drv=out" + Products("2.44", "2.45");
    // The word 0x03000000 reads as driver 3.0, so an offered 2.45 is older than what is installed.
    QTest::newRow("driver word above") << Doc("2.44", "2.45") << int32_t(0x03000000)
                                       << "ctrl=up drv=up" + Products("2.44", "2.45");
    QTest::newRow("driver word 0") << Doc("2.44", "0.1") << 0 << "ctrl=up drv=out" + Products("2.44", "0.1");

    // A firmware child is filed under the last name read, not under its own element. Version 3
    // comes before any name and lands under the empty key; version 5 of FW_Y comes before Lu6Mod12
    // is read and therefore joins Lu6xxCtrl.
    QTest::newRow("firmware, version before name")
        << Doc("2.44", "2.44",
               "<FW_X><version>3</version><name>Lu6xxCtrl</name><url_linux>https://h/fw.tar</url_linux></FW_X>"
               "<FW_Y><version>5</version><name>Lu6Mod12</name><changelog>c</changelog></FW_Y>")
        << kDriver244
        << "ctrl=up drv=up" + Products("2.44", "2.44") + " F[]{version=3}"
               " F[Lu6Mod12]{changelog=c;name=Lu6Mod12}"
               " F[Lu6xxCtrl]{name=Lu6xxCtrl;url_linux=https://h/fw.tar;version=5}";
    QTest::newRow("firmware without name, unknown children kept")
        << QByteArray("<r><FW_1><version>7</version><md5>ab</md5></FW_1></r>") << kDriver244
        << "ctrl=up drv=up F[]{md5=ab;version=7}";
    // The second program element adds its changelog and replaces version 2.45 by 2.44, while url
    // u1 from the first one stays. The comparison uses the final 2.44, hence ctrl=up. The
    // lower-case elements leave no entry.
    QTest::newRow("kinds at any depth, names case-sensitive, repeated product adds")
        << QByteArray("<r><a><b><APP_ZELMCTRLLINUXTAR><version>2.45</version><url>u1</url></APP_ZELMCTRLLINUXTAR>"
                      "</b></a><app_zelmdrvlinuxlib><version>9.9</version></app_zelmdrvlinuxlib>"
                      "<APP_ZELMCTRLLINUXTAR><version>2.44</version><changelog>c</changelog>"
                      "</APP_ZELMCTRLLINUXTAR><fw_a><name>n</name></fw_a></r>")
        << kDriver244 << "ctrl=up drv=up P1{changelog=c;url=u1;version=2.44}";
    QTest::newRow("no root element text") << QByteArray("<r/>") << kDriver244 << "ctrl=up drv=up";

    QTest::newRow("nested child") << Doc("2.45", "2.44", "<FW_A><name>A<b>x</b></name></FW_A>") << kDriver244
                                  << "error";
    QTest::newRow("nested child in a product")
        << QByteArray("<r><APP_ZELMCTRLLINUXTAR><version><v>3.0</v></version></APP_ZELMCTRLLINUXTAR></r>")
        << kDriver244 << "error";
    // The error comes only after a newer program and a firmware entry have been read, so this row
    // checks that entries already collected are dropped.
    QTest::newRow("not well-formed after a newer entry")
        << QByteArray("<r><APP_ZELMCTRLLINUXTAR><version>3.0</version></APP_ZELMCTRLLINUXTAR>"
                      "<FW_A><name>A</name><version>9</version></FW_A><x></y></r>")
        << kDriver244 << "error";
    // The first 150 bytes end inside the closing tag of the first product, after its version and
    // url are complete.
    QTest::newRow("cut off") << Doc("2.45", "2.44").left(150) << kDriver244 << "error";
    QTest::newRow("empty") << QByteArray() << kDriver244 << "error";
    QTest::newRow("not XML") << QByteArray("version=2.45\n") << kDriver244 << "error";
    // The padding alone is as long as the limit, so the tags around it push an otherwise
    // well-formed document over it.
    QTest::newRow("over 1 MiB")
        << Doc("2.45", "2.44", "<pad>" + QByteArray(VERSIONDOC_MAX_BYTES, 'x') + "</pad>") << kDriver244 << "error";
}

void TestVersionDocument::document()
{
    QFETCH(QByteArray, body);
    QFETCH(int, driverWord);
    QFETCH(QString, expected);

    // Only the body and a status of 200 are set; the other members keep their initial values,
    // which have to mean a reply without error.
    VERSIONREPLY stReply;
    stReply.baBody = body;
    stReply.lHttpStatus = 200;
    const VERSIONDOCUMENT stDoc = ParseVersionDocument(stReply, driverWord);
    QCOMPARE(Describe(stDoc), expected);
    if (stDoc.bError)
        QVERIFY(!stDoc.sErrorText.isEmpty());
}

// A reply that failed is an error with its own text, whatever its body says.
void TestVersionDocument::reply_data()
{
    QTest::addColumn<int>("networkError");
    QTest::addColumn<QString>("errorText");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("truncated");
    QTest::addColumn<QString>("expectedText");

    const QString sNotFound = QStringLiteral("Error transferring - server replied: Not Found");
    // This row carries both a network error and a status of 404; the network text is the one
    // expected, so it takes precedence.
    QTest::newRow("HTML 404 page") << 203 << sNotFound << 404 << false << sNotFound;
    QTest::newRow("status 404 without network error") << 0 << QString() << 404 << false
                                                      << "The server answered with HTTP status 404";
    // 204 is a success status in HTTP, but it is expected to be refused like 404.
    QTest::newRow("status 204") << 0 << QString() << 204 << false << "The server answered with HTTP status 204";
    QTest::newRow("no status") << 0 << QString() << 0 << false << "The server sent no HTTP answer";
    QTest::newRow("TLS") << 6 << "SSL handshake failed" << 0 << false << "SSL handshake failed";
    QTest::newRow("error without text") << 5 << QString() << 0 << false << "Network error 5";
    QTest::newRow("cut off at the limit") << 0 << QString() << 200 << true
                                          << QStringLiteral("The version document is larger than %1 bytes")
                                                 .arg(VERSIONDOC_MAX_BYTES);
}

void TestVersionDocument::reply()
{
    QFETCH(int, networkError);
    QFETCH(QString, errorText);
    QFETCH(int, status);
    QFETCH(bool, truncated);
    QFETCH(QString, expectedText);

    VERSIONREPLY stReply;
    // The body is well-formed and offers a newer program and a firmware entry, so a parser that
    // read it despite the failed reply would show up in Describe().
    stReply.baBody = Doc("3.0", "2.44", "<FW_A><name>A</name><version>9</version></FW_A>");
    stReply.lNetworkError = networkError;
    stReply.sNetworkErrorText = errorText;
    stReply.lHttpStatus = status;
    stReply.bTruncated = truncated;
    const VERSIONDOCUMENT stDoc = ParseVersionDocument(stReply, kDriver244);
    QCOMPARE(Describe(stDoc), QStringLiteral("error"));
    QCOMPARE(stDoc.sErrorText, expectedText);
}

// The test needs no window system, so it runs on a core application. The moc file is included
// below because the Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(TestVersionDocument)
#include "tst_versiondocument.moc"
