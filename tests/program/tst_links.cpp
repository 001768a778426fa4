// Download links, addresses handed to the desktop, and the start of separate programs.
#include <QtTest>

#include <QSettings>
#include <QTemporaryDir>

#include <cerrno>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "devices/cardinfo.h"
#include "program/links.h"

namespace {

// True when this process has no child left, running or a zombie.
bool NoChildren()
{
    int lStatus = 0;
    return waitpid(-1, &lStatus, WNOHANG) < 0 && errno == ECHILD;
}

void StoreSite(const QVariant& vValue)
{
    QSettings oSettings(QStringLiteral("Korvanex GmbH"), QStringLiteral("ZelmControl"));
    if (vValue.isValid())
        oSettings.setValue(QStringLiteral(MAKER_SITE_KEY), vValue);
    else
        oSettings.remove(QStringLiteral(MAKER_SITE_KEY));
}

bool WriteFile(const QString& sPath, const QByteArray& oContent, QFile::Permissions ePermissions)
{
    QFile oFile(sPath);
    if (!oFile.open(QIODevice::WriteOnly) || oFile.write(oContent) != oContent.size())
        return false;
    oFile.close();
    return oFile.setPermissions(ePermissions);
}

const QFile::Permissions kExecutable = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
const QFile::Permissions kPlain = QFile::ReadOwner | QFile::WriteOwner;

} // namespace

class TestLinks : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void downloadUrl_data();
    void downloadUrl();
    void makerSite_data();
    void makerSite();
    void boxWebUrl_data();
    void boxWebUrl();
    void desktopUrls_data();
    void desktopUrls();
    void launchFails_data();
    void launchFails();
    void launchRecordsArguments();

private:
    QTemporaryDir m_oDir;
    QByteArray m_oPath;
};

void TestLinks::init()
{
    StoreSite(QVariant());
    if (m_oPath.isEmpty())
        m_oPath = qgetenv("PATH");
    qputenv("PATH", m_oDir.path().toLocal8Bit() + ":" + m_oPath);
}

void TestLinks::downloadUrl_data()
{
    QTest::addColumn<int>("series");
    QTest::addColumn<int>("family");
    QTest::addColumn<int>("tab");
    QTest::addColumn<QString>("tail");

    const QString sBase = "/en/downloads/drivers?";
    QTest::newRow("Lu6 documents") << 7 << 0x12 << 0 << sBase + "Series=Lu6&Families=12xx&Tab=Documents";
    QTest::newRow("Ka7 windows") << 3 << 0x30 << 1 << sBase + "Series=Ka7&Families=30xx&Tab=Windows";
    QTest::newRow("Ka7 Express linux") << 4 << 0x47 << 2 << sBase + "Series=\"Ka7 Express\"&Families=47xx&Tab=Linux";
    QTest::newRow("Ka9 firmware") << 5 << 0x51 << 3 << sBase + "Series=Ka9&Families=51xx&Tab=Firmware";
    QTest::newRow("Ka9 Express notes") << 6 << 0x60 << 4 << sBase + "Series=\"Ka9 Express\"&Families=60xx&Tab=Notes";
    QTest::newRow("Lu9, tab 7: no tab part") << 8 << 0x21 << 7 << sBase + "Series=Lu9&Families=21xx";
    QTest::newRow("Ny3, family 0x0A lower case") << 9 << 0x0A << 0 << sBase + "Series=Ny3&Families=axx&Tab=Documents";
    QTest::newRow("Ro4, family 0") << 10 << 0x00 << -1 << sBase + "Series=Ro4&Families=0xx";
    QTest::newRow("series 2: no series part") << 2 << 0xFF << 0 << sBase + "&Families=ffxx&Tab=Documents";
}

void TestLinks::downloadUrl()
{
    QFETCH(int, series);
    QFETCH(int, family);
    QFETCH(int, tab);
    QFETCH(QString, tail);

    CARDINFO stCard;
    stCard.lCardType = (series << 16) | (family << 8) | 0x33;
    QCOMPARE(GetDownloadUrl(&stCard, tab), QStringLiteral(MAKER_SITE_DEFAULT) + tail);
    QVERIFY(GetDownloadUrl(nullptr, tab).isEmpty());
}

void TestLinks::makerSite_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QString>("site");
    const QString sDefault = QStringLiteral(MAKER_SITE_DEFAULT);
    QTest::newRow("missing: default") << QVariant() << sDefault;
    QTest::newRow("own https host") << QVariant("https://downloads.korvanex.example/") << "https://downloads.korvanex.example";
    QTest::newRow("with port") << QVariant("https://www.korvanex.example:8443") << "https://www.korvanex.example:8443";
    QTest::newRow("plain http refused") << QVariant("http://www.korvanex.example") << sDefault;
    QTest::newRow("user info refused") << QVariant("https://user@www.korvanex.example") << sDefault;
    QTest::newRow("path refused") << QVariant("https://www.korvanex.example/en") << sDefault;
    QTest::newRow("query refused") << QVariant("https://www.korvanex.example?x=1") << sDefault;
    QTest::newRow("other scheme refused") << QVariant("javascript:alert(1)") << sDefault;
    QTest::newRow("empty refused") << QVariant("") << sDefault;
}

void TestLinks::makerSite()
{
    QFETCH(QVariant, stored);
    QFETCH(QString, site);
    StoreSite(stored);
    QCOMPARE(MakerSiteAddress(), site);
    QCOMPARE(MakerPageUrl("/support/downloads.php").toString(), site + "/support/downloads.php");
    // A missing setting is stored, so that it can be changed in one place.
    QSettings oSettings(QStringLiteral("Korvanex GmbH"), QStringLiteral("ZelmControl"));
    QVERIFY(oSettings.contains(QStringLiteral(MAKER_SITE_KEY)));
}

void TestLinks::boxWebUrl_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("url");   // empty: refused

    QTest::newRow("IPv4 with page") << "192.0.2.7" << "/firmware_update.php" << "http://192.0.2.7/firmware_update.php";
    QTest::newRow("IPv4") << "192.0.2.7" << "" << "http://192.0.2.7";
    QTest::newRow("IPv6") << "2001:db8::5" << "" << "http://[2001:db8::5]";
    QTest::newRow("host name") << "tarvio-7.lab.example" << "" << "http://tarvio-7.lab.example";
    QTest::newRow("path in address") << "192.0.2.7/evil" << "" << "";
    QTest::newRow("user in address") << "me@192.0.2.7" << "" << "";
    QTest::newRow("port in address") << "192.0.2.7:8080" << "" << "";
    QTest::newRow("fragment in address") << "192.0.2.7#x" << "" << "";
    QTest::newRow("octet too large") << "192.0.2.256" << "" << "";
    QTest::newRow("three octets") << "192.0.2" << "" << "";
    QTest::newRow("IPv6 with scope") << "fe80::1%eth0" << "" << "";
    QTest::newRow("blank in name") << "tarvio 7" << "" << "";
    QTest::newRow("label starting with hyphen") << "-tarvio.example" << "" << "";
    QTest::newRow("empty") << "" << "" << "";
    QTest::newRow("query as page") << "192.0.2.7" << "/x.php?a=1" << "";
}

void TestLinks::boxWebUrl()
{
    QFETCH(QString, address);
    QFETCH(QString, path);
    QFETCH(QString, url);
    const QUrl oUrl = BoxWebUrl(address, path);
    if (url.isEmpty()) {
        QVERIFY2(!oUrl.isValid() || oUrl.isEmpty(), qPrintable(oUrl.toString()));
        QVERIFY(!IsUrlForDesktop(oUrl));
    } else {
        QCOMPARE(oUrl.toString(), url);
        QVERIFY(IsUrlForDesktop(oUrl));
    }
}

void TestLinks::desktopUrls_data()
{
    QTest::addColumn<QUrl>("url");
    QTest::addColumn<bool>("allowed");
    QTest::newRow("log file") << LocalFileUrl("/tmp/", "zelmdrv_debug.txt") << true;
    QTest::newRow("https page") << QUrl("https://www.korvanex.example/support/downloads.php") << true;
    QTest::newRow("http page") << QUrl("http://192.0.2.7/") << true;
    QTest::newRow("ftp") << QUrl("ftp://192.0.2.7/") << false;
    QTest::newRow("script") << QUrl("javascript:alert(1)") << false;
    QTest::newRow("mail") << QUrl("mailto:support@korvanex.example") << false;
    QTest::newRow("http without host") << QUrl("http:///x") << false;
    QTest::newRow("file on another host") << QUrl("file://192.0.2.7/etc/passwd") << false;
    QTest::newRow("relative log folder") << LocalFileUrl("tmp/", "zelmdrv_debug.txt") << false;
    QTest::newRow("file name with folder") << LocalFileUrl("/tmp/", "../etc/passwd") << false;
}

void TestLinks::desktopUrls()
{
    QFETCH(QUrl, url);
    QFETCH(bool, allowed);
    QCOMPARE(IsUrlForDesktop(url), allowed);
}

void TestLinks::launchFails_data()
{
    QTest::addColumn<QString>("program");
    QTest::newRow("not on the path") << "zelm_no_such_program";
    QTest::newRow("absolute path missing") << "/nonexistent/zelm_remote_server";
    QTest::newRow("not executable") << "zelm_plain_file";
    QTest::newRow("executable without a format") << "zelm_garbage";
    QTest::newRow("folder") << "zelm_folder";
    QTest::newRow("empty name") << "";
}

void TestLinks::launchFails()
{
    QFETCH(QString, program);
    QVERIFY(WriteFile(m_oDir.filePath("zelm_plain_file"), "#!/bin/sh\nexit 0\n", kPlain));
    QVERIFY(WriteFile(m_oDir.filePath("zelm_garbage"), QByteArray("\x01\x02\x03 not a program\n"), kExecutable));
    QVERIFY(QDir(m_oDir.path()).mkpath("zelm_folder"));

    QVERIFY(NoChildren());
    QVERIFY(!LaunchProgram(program, QStringList()));
    QVERIFY(NoChildren());
}

// The program runs without a shell: every argument arrives as given, and no
// descriptor of ours but 0, 1 and 2 reaches it.
void TestLinks::launchRecordsArguments()
{
    const QString sRecord = m_oDir.filePath("record.txt");
    const QString sMarker = m_oDir.filePath("shell_ran");
    QVERIFY(WriteFile(m_oDir.filePath("zelm_recorder"),
                      "#!/bin/sh\n"
                      "out=\"$ZELM_RECORD.tmp\"\n"
                      ": > \"$out\"\n"
                      "for a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$out\"; done\n"
                      "if [ -e /proc/$$/fd/50 ]; then echo fd50=open >> \"$out\"; else echo fd50=closed >> \"$out\"; fi\n"
                      "mv \"$out\" \"$ZELM_RECORD\"\n",
                      kExecutable));
    qputenv("ZELM_RECORD", sRecord.toLocal8Bit());

    // A descriptor that would leak into every child unless the start closes it.
    const int lFd = open("/dev/null", O_RDONLY);
    QVERIFY(lFd >= 0);
    QVERIFY(dup2(lFd, 50) == 50);
    close(lFd);

    const QStringList listArgs = {"-sn12345", "two words", "$(touch " + sMarker + ")", "*", ";", "Grüße"};
    QVERIFY(NoChildren());
    const bool bStarted = LaunchProgram("zelm_recorder", listArgs);
    close(50);
    QVERIFY(bStarted);
    QVERIFY(NoChildren());

    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(sRecord), 30000);
    QFile oFile(sRecord);
    QVERIFY(oFile.open(QIODevice::ReadOnly));
    const QStringList listLines = QString::fromLocal8Bit(oFile.readAll()).split('\n', Qt::SkipEmptyParts);
    QCOMPARE(listLines, listArgs + QStringList("fd50=closed"));
    QVERIFY(!QFile::exists(sMarker));
}

QTEST_MAIN(TestLinks)
#include "tst_links.moc"
