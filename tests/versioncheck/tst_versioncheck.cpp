// The version checker against a local HTTPS server: the start-up question,
// explicit and silent checks, the "Updates" dialog, installer and firmware
// downloads, and every way a request can fail.
#include <QtTest>

#include <QDesktopServices>
#include <QNetworkAccessManager>
#include <QLabel>
#include <QProgressBar>
#include <QSettings>

#include "binding/drvlib.h"
#include "localhttps.h"
#include "mainwindow/zelmcontrol.h"
#include "uianswerer.h"
#include "urlcatcher.h"
#include "versioncheck/dlgdownload.h"
#include "versioncheck/filedownloader.h"
#include "versioncheck/zelm_checkfornewversion.h"

namespace {

// Has no leading slash because Put() adds it to the files folder, whereas the server reports a
// request with one. Tests therefore compare with "/" + kDocPath.
const char kDocPath[] = "dl/app_download_infos.xml";
// In the "icon|title|text" form of IconTitleText. firstStartNo and firstStartYes compare it whole,
// so any change to the box's icon, title or wording must be made here too.
const char kQuestion[] = "question|New version check|The Korvanex Veljaro can automatically check for new "
                         "downloadable versions at program start. Do you want to enable that feature (recommended) ?";

// Gives the tests the same store that UseAsMakerSite() writes. Each call syncs first, which writes
// out pending changes and reads in what was changed elsewhere, so ask for the store again instead
// of keeping an old value.
QSettings& NamedStore()
{
    static QSettings s_oSettings(QStringLiteral("Korvanex GmbH"), QStringLiteral("ZelmControl"));
    s_oSettings.sync();
    return s_oSettings;
}

// Builds one product element; the element name fills both the start and the end tag. The addresses
// are escaped, so an "&" in a query becomes "&amp;" and the document stays well-formed. The
// four-argument arg() replaces all places in one pass, so a percent sequence inside an address is
// not taken for a place marker.
QByteArray Product(const char* pszElement, const QString& sVersion, const QString& sUrl, const QString& sChangelog)
{
    return QStringLiteral("<%1><version>%2</version><url>%3</url><changelog>%4</changelog></%1>\n")
        .arg(QLatin1String(pszElement), sVersion, sUrl.toHtmlEscaped(), sChangelog.toHtmlEscaped())
        .toUtf8();
}

// Some kB that are not all alike.
QByteArray Payload(int lBytes)
{
    QByteArray ba(lBytes, '\0');
    // The same size always gives the same bytes, so a test can compare a download with a fresh
    // Payload() call. Byte 1 is 7919 >> 3 = 989, cut to 221; byte 2 is 15838 >> 3 = 1979, cut to
    // 187. The product is unsigned because it passes 32 bits within the 5 MB payload, and unsigned
    // arithmetic wraps there with a defined result.
    for (int i = 0; i < lBytes; ++i)
        ba[i] = static_cast<char>((static_cast<uint32_t>(i) * 7919u) >> 3);
    return ba;
}

// Only the owner may enter the folder of sFile.
bool InPrivateFolder(const QString& sFile)
{
    // Looks at the folder and not at the file itself. A folder with mode 0700 passes and one with
    // 0750 fails; requiring the owner's execute bit also turns down a folder that yields no
    // permissions at all.
    const QFileDevice::Permissions eAll = QFileInfo(QFileInfo(sFile).path()).permissions();
    const QFileDevice::Permissions eOthers = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup
                                             | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    return (eAll & eOthers) == 0 && (eAll & QFile::ExeOwner);
}

QByteArray ReadFile(const QString& sPath)
{
    // The marker text keeps a file that cannot be opened apart from an empty one when a test
    // compares contents.
    QFile oFile(sPath);
    return oFile.open(QIODevice::ReadOnly) ? oFile.readAll() : QByteArray("(missing)");
}

} // namespace

// Runs the real main window and its version checker against the local server, while the answerer
// replies to message boxes and the script clicks through the other dialogs. Qt Test calls
// initTestCase() once, then the tests in the order declared here, with init() before each test and
// each data row. That order matters: firstStartNo() needs a server that has seen no request yet.
// Server, window and named store are shared, so a test notes the request count before it acts and
// puts back the settings it changes.
class TestVersionCheck : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void firstStartNo();
    void firstStartYes();
    void explicitCheckUpToDate();
    void silentCheckDownloadsInstaller();
    void updatesDialogLinks();
    void installerDialog_data();
    void installerDialog();
    void unwritableTargetAndAbort();
    void firmwarePackage_data();
    void firmwarePackage();
    void checkFailures_data();
    void checkFailures();

private:
    void PutDocument(const QByteArray& baProducts);
    // Needs m_poServer, so it works only once initTestCase() has created the server; the _data()
    // functions run after that.
    QString Doc(const QString& sRel) const { return m_poServer->Url(QLatin1Char('/') + sRel); }
    // Waits until the checker's "Updates" dialog was closed by the script.
    bool WaitForScript(int lMs = 30000);

    // These four are created in initTestCase() and deleted in cleanupTestCase(). They stay null if
    // the set-up stops early, which delete accepts.
    CLocalHttpsServer* m_poServer = nullptr;
    CUiAnswerer* m_poUi = nullptr;
    CDialogScript* m_poScript = nullptr;
    CZelMControl* m_poDlg = nullptr;
    // Receives the addresses the program hands to QDesktopServices, so that a test can check them
    // and no browser starts.
    CUrlCatcher m_oCatcher;
    QStringList m_listStartBoxes;   // what the main window's first show asked
};

void TestVersionCheck::initTestCase()
{
    m_poServer = new CLocalHttpsServer;
    QVERIFY2(m_poServer->IsRunning(), "the local HTTPS server (python3, openssl) did not start");
    // Done before the main window is created, so that its checker finds the local address and the
    // CA file from the start.
    m_poServer->UseAsMakerSite();
    m_poUi = new CUiAnswerer;
    m_poScript = new CDialogScript(*m_poUi);
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &m_oCatcher, "handle");
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &m_oCatcher, "handle");
    // File addresses are caught as well, although the program must not open them: only so would
    // updatesDialogLinks() notice one that was opened.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &m_oCatcher, "handle");
    // Lets the stalled downloads fail after 1.5 s. firmwarePackage() relies on this value when it
    // expects at least 1400 ms for its "stall" rows.
    FileDownloader::SetInactivityTimeoutMs(1500);

    // The sizes are used again by the tests: 300 and 64 kB are compared as contents, and 5 * 1024
    // * 1024 bytes are the "5120 kB" in the installer dialog's label.
    QVERIFY(m_poServer->Put("pkg/zelmcontrol_2.45.tar.gz", Payload(300 * 1024)));
    QVERIFY(m_poServer->Put("pkg/fw.tar", Payload(64 * 1024)));
    QVERIFY(m_poServer->Put("pkg/installer.run", Payload(5 * 1024 * 1024)));
    QVERIFY(m_poServer->Put("changes.txt", "changes\n"));

    // The first show of the main window asks the start-up question.
    NamedStore().remove(QStringLiteral("CheckNewVersions"));
    // The missing key is what makes this a first start. Key, document and the reply "No" must all
    // be in place before the window is created, since showing it brings up the question.
    NamedStore().sync();
    PutDocument(Product("APP_ZELMCTRLLINUXTAR", "2.44", Doc("pkg/x.tar"), Doc("changes.txt")));
    m_poUi->listReplies << QMessageBox::No;
    bool bStartError = false;
    m_poDlg = new CZelMControl(&bStartError, 0);
    QVERIFY(!bStartError);
    // Returns from here when the driver library is missing; a skip in initTestCase() skips all the
    // tests.
    SkipWithoutDriver(*m_poUi);
    QVERIFY(m_poDlg->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(!m_poUi->listSeen.isEmpty(), 30000);
    // Kept in a member because init() calls Take() before firstStartNo() gets to look at the
    // boxes.
    m_listStartBoxes = m_poUi->Take(&CSeenUi::IconTitleText);
}

void TestVersionCheck::cleanupTestCase()
{
    // The answerer's fnModal holds the address of the script, so no events may be processed
    // between deleting the script and deleting the answerer.
    delete m_poDlg;
    delete m_poScript;
    delete m_poUi;
    delete m_poServer;
}

void TestVersionCheck::init()
{
    // Set again each time because the "untrusted" rows of checkFailures() remove the variable.
    qputenv("ZELM_TEST_CA_FILE", m_poServer->CaFile().toLocal8Bit());
    m_poUi->Take();
    m_poUi->listReplies.clear();
    // Drops steps left by a failed test and restarts the 60 s deadline. A test that gives no steps
    // of its own still has its open dialogs closed when that time is over.
    m_poScript->Run({});
    m_oCatcher.listUrls.clear();
}

void TestVersionCheck::PutDocument(const QByteArray& baProducts)
{
    QVERIFY(m_poServer->Put(kDocPath, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<downloads>\n" + baProducts
                                          + "</downloads>\n"));
    // Empties the file in which checkFailures() stores how the server shall answer for this
    // document. Without this, a "status 404" from one row would also spoil the next check.
    QVERIFY(m_poServer->Put(QString::fromLatin1(kDocPath) + ".behave", QByteArray()));
}

bool TestVersionCheck::WaitForScript(int lMs)
{
    QDeadlineTimer oGuard(lMs);
    // qWait() keeps the event loop running, which the answerer's timer and the network need. A
    // step leaves the list just before its click is queued, so true means that the last step was
    // taken, not that its dialog has already closed. After a timeout in the script the steps
    // remain and the result is false.
    while (!m_poScript->listSteps.isEmpty() && !oGuard.hasExpired())
        QTest::qWait(20);
    return m_poScript->listSteps.isEmpty();
}

// The first start asks once the main window is shown; "No" stores false and
// nothing is fetched. "Yes" checks silently and stores nothing.
void TestVersionCheck::firstStartNo()
{
    QCOMPARE(m_listStartBoxes, QStringList{kQuestion});
    QCOMPARE(NamedStore().value(QStringLiteral("CheckNewVersions")), QVariant(false));
    QVERIFY(m_poServer->Requests().isEmpty());

    // An explicit check afterwards is the only request the server sees.
    m_poScript->Run({CDialogStep{"Updates", "Close this window"}});
    m_poDlg->VersionCheck()->slExecNewVersionCheck();
    QVERIFY(WaitForScript());
    QCOMPARE(m_poServer->Requests(), QStringList{QStringLiteral("/") + kDocPath});
    QVERIFY(m_poUi->Take().isEmpty());
}

void TestVersionCheck::firstStartYes()
{
    PutDocument(Product("APP_ZELMCTRLLINUXTAR", "2.44", Doc("pkg/x.tar"), Doc("changes.txt")));
    NamedStore().remove(QStringLiteral("CheckNewVersions"));
    NamedStore().sync();
    const int lRequestsBefore = m_poServer->Requests().size();
    // The reply must be queued before slDoStartUpCheck(), which has the question answered by the
    // time it returns; the next lines read the box straight away.
    m_poUi->listReplies << QMessageBox::Yes;
    // A checker of its own, so that the start-up check can be repeated without creating the main
    // window anew.
    ZELM_CheckForNewVersion oChecker;
    QSignalSpy oDone(&oChecker, SIGNAL(sigXmlFileImportDone()));
    oChecker.slDoStartUpCheck();
    QCOMPARE(m_poUi->Take(&CSeenUi::IconTitleText), QStringList{kQuestion});
    QTRY_COMPARE_WITH_TIMEOUT(oDone.count(), 1, 30000);
    QVERIFY(oChecker.GetResult().bDataValid);
    // mid() leaves out the requests of earlier tests; what remains must be the document alone.
    QCOMPARE(m_poServer->Requests().mid(lRequestsBefore), QStringList{QStringLiteral("/") + kDocPath});
    QVERIFY(!NamedStore().contains(QStringLiteral("CheckNewVersions")));
    // "Yes" left the key missing, which would count as a first start again.
    NamedStore().setValue(QStringLiteral("CheckNewVersions"), false);
}

// Program and driver as new as ours: two disabled buttons; the firmware
// entries are there for the firmware dialog, a lookup adds none.
void TestVersionCheck::explicitCheckUpToDate()
{
    PutDocument(Product("APP_ZELMCTRLLINUXTAR", "2.44", Doc("pkg/x.tar"), Doc("changes.txt"))
                + Product("APP_ZELMDRVLINUXLIB", "2.44", Doc("pkg/d.tar"), Doc("changes.txt"))
                + "<FW_1><name>Lu6xxCtrl</name><version>7</version><url_linux>" + Doc("pkg/fw.tar").toUtf8()
                + "</url_linux></FW_1>\n");
    ZELM_CheckForNewVersion* poChecker = m_poDlg->VersionCheck();
    QSignalSpy oDone(poChecker, SIGNAL(sigXmlFileImportDone()));
    m_poScript->Run({CDialogStep{"Updates", "Close this window"}});
    poChecker->slExecNewVersionCheck();
    QVERIFY(WaitForScript());
    QCOMPARE(oDone.count(), 1);
    QCOMPARE(m_poScript->listButtonsSeen,
             QStringList{"Updates|Veljaro is up-to-date(off),Driver is up-to-date(off),Close this window"});
    QVERIFY(poChecker->IsControlUpToDate());
    QVERIFY(poChecker->IsDriverUpToDate());
    QVERIFY(!poChecker->GetResult().bUpdateAvailable);
    QCOMPARE(poChecker->GetFirmwareEntry("Lu6xxCtrl").value("version"), QStringLiteral("7"));
    QVERIFY(poChecker->GetFirmwareEntry("Ny3xxCtrl").isEmpty());
    QCOMPARE(poChecker->GetFirmware().keys(), QStringList{"Lu6xxCtrl"});
    QCOMPARE(QApplication::overrideCursor(), nullptr);
    QVERIFY(m_poUi->Take().isEmpty());
}

// A newer program found by the silent check: question, "Updates", download
// into the private folder, "Update Later" hands the installer to the main window.
void TestVersionCheck::silentCheckDownloadsInstaller()
{
    const QString sUrl = Doc("pkg/zelmcontrol_2.45.tar.gz");
    PutDocument(Product("APP_ZELMCTRLLINUXTAR", "2.45", sUrl, Doc("changes.txt"))
                + Product("APP_ZELMDRVLINUXLIB", "2.44", Doc("pkg/d.tar"), Doc("changes.txt")));
    NamedStore().remove(QStringLiteral("UpdatePathControl"));
    NamedStore().remove(QStringLiteral("UpdateControl"));
    QString sQuestion;
    m_poScript->Run({CDialogStep{"New version check", "Download", 0,
                                 [&sQuestion](QWidget* po) {
                                     sQuestion = po->findChild<QLabel*>("poLabelText")->text();
                                 }},
                     CDialogStep{"Updates", "Update Veljaro V2.45"},
                     CDialogStep{"Download: ", "  Update Later (Next Start) "},
                     CDialogStep{"Updates", "Close this window"}});
    m_poDlg->VersionCheck()->slCheckNewVersionAvailable();
    QVERIFY2(WaitForScript(), qPrintable(m_poScript->listDone.join(", ")));

    QCOMPARE(sQuestion, QStringLiteral("New Korvanex software version available:\n\nVeljaro version: 2.45"));
    QVERIFY(m_poScript->listButtonsSeen.contains("Updates|Update Veljaro V2.45,Changelog,Driver is up-to-date(off),"
                                                 "Close this window"));
    const QString sPath = NamedStore().value(QStringLiteral("UpdatePathControl")).toString();
    QCOMPARE(NamedStore().value(QStringLiteral("UpdateControl")).toInt(), 1);
    QCOMPARE(sPath, m_poDlg->VersionCheck()->GetDownloadedFile());
    QCOMPARE(QFileInfo(sPath).fileName(), QStringLiteral("zelmcontrol-installer.tar.gz"));
    QVERIFY(sPath.startsWith(QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + "/"));
    QVERIFY(InPrivateFolder(sPath));
    QCOMPARE(ReadFile(sPath), Payload(300 * 1024));
    // "Do not show again" was left unchecked.
    QCOMPARE(NamedStore().value(QStringLiteral("CheckNewVersions")), QVariant(true));
    NamedStore().setValue(QStringLiteral("CheckNewVersions"), false);
    QVERIFY(m_poUi->Take().isEmpty());
}

// Change logs open in the browser (only http or https pages), and so does
// an installer address that is a web page; neither is downloaded.
void TestVersionCheck::updatesDialogLinks()
{
    const int lRequestsBefore = m_poServer->Requests().size();
    PutDocument(Product("APP_ZELMCTRLLINUXTAR", "2.45", Doc("pkg/x.tar"), Doc("changes.txt"))
                + Product("APP_ZELMDRVLINUXLIB", "2.45", Doc("dl/driver.php?os=linux"), "file:///etc/passwd"));
    m_poScript->Run({CDialogStep{"Updates", "Changelog", 0}, CDialogStep{"Updates", "Changelog", 1},
                     CDialogStep{"Updates", "Update Driver V2.45"}, CDialogStep{"Updates", "Close this window"}});
    m_poDlg->VersionCheck()->slExecNewVersionCheck();
    QVERIFY(WaitForScript());
    QCOMPARE(m_oCatcher.listUrls, (QList<QUrl>{QUrl(Doc("changes.txt")), QUrl(Doc("dl/driver.php?os=linux"))}));
    QCOMPARE(m_poServer->Requests().mid(lRequestsBefore), QStringList{QStringLiteral("/") + kDocPath});
    QVERIFY(m_poUi->Take().isEmpty());
}

// The installer dialog with and without a total: progress label and bar,
// the two end buttons.
void TestVersionCheck::installerDialog_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("label");
    // The value -1 means that the bar's maximum is not compared, as in the row without a length.
    QTest::addColumn<int>("maximum");
    QTest::addColumn<bool>("installNow");

    QTest::newRow("5 MB, later") << "pkg/installer.run" << "  Update Later (Next Start) " << "5120 kB / 5120 kB"
                                 << 5120 << false;
    QTest::newRow("5 MB, now") << "pkg/installer.run" << "  Update Now (Restart)  " << "5120 kB / 5120 kB" << 5120
                               << true;
    QTest::newRow("no length") << "nolength/pkg/installer.run" << "  Update Now (Restart)  " << "5120 kB / " << -1
                               << true;
}

void TestVersionCheck::installerDialog()
{
    QFETCH(QString, path);
    QFETCH(QString, button);
    QFETCH(QString, label);
    QFETCH(int, maximum);
    QFETCH(bool, installNow);

    QTemporaryDir oTarget;
    const QString sTarget = oTarget.filePath("installer.run");
    QString sLabel;
    int lMaximum = -1;
    QStringList listButtons;
    // The lambda may capture the locals by reference because it runs inside exec() below. The
    // script clicks only an enabled button, and the end buttons are off at first, so label and bar
    // are read once the download has finished.
    m_poScript->Run({CDialogStep{"Download: installer.run", button, 0, [&](QWidget* po) {
                                     sLabel = po->findChild<QLabel*>("poLabelSize")->text();
                                     lMaximum = po->findChild<QProgressBar*>("poProgressBar")->maximum();
                                     listButtons = CDialogScript::Buttons(po);
                                 }}});
    DlgDownload oDialog(1, Doc(path), sTarget,
                        {QStringLiteral("  Update Now (Restart)  "), QStringLiteral("  Update Later (Next Start) ")});
    // Checked before exec(): Buttons() asks isVisibleTo(), which also works for a dialog not yet
    // shown. At this point "Abort" stands where "Update Later" will be.
    QCOMPARE(CDialogScript::Buttons(&oDialog), (QStringList{"  Update Now (Restart)  (off)", "Abort"}));
    QCOMPARE(oDialog.poLabelDownloadTo->text(), "Download to: " + sTarget);
    oDialog.exec();
    // An empty list proves that the button was clicked and that the dialog was not just closed by
    // the script's deadline.
    QVERIFY(m_poScript->listSteps.isEmpty());
    QVERIFY2(sLabel.startsWith(label), qPrintable(sLabel));
    // Without a total Qt may give its first report only at the end, with the total then known.
    if (maximum >= 0)
        QCOMPARE(lMaximum, maximum);
    QCOMPARE(listButtons, (QStringList{"  Update Now (Restart)  ", "  Update Later (Next Start) "}));
    QVERIFY(oDialog.IsDownloaded());
    QCOMPARE(oDialog.IsInstallNow(), installNow);
    QCOMPARE(ReadFile(sTarget), Payload(5 * 1024 * 1024));
    QVERIFY(m_poUi->Take().isEmpty());
}

// A target that cannot be written is a failed download; an aborted download
// leaves an older file of the same name as it was, and nothing beside it.
void TestVersionCheck::unwritableTargetAndAbort()
{
    {
        // Needs no script step: the answerer confirms the error box, and the dialog then ends by
        // itself.
        DlgDownload oDialog(2, Doc("pkg/fw.tar"), QStringLiteral("/proc/no-such-folder/fw.tar"), QStringList());
        oDialog.exec();
        QVERIFY(!oDialog.IsDownloaded());
        QCOMPARE(m_poUi->Take(), QStringList{"Error occurred: Download failed."});
    }
    QTemporaryDir oTarget;
    const QString sTarget = oTarget.filePath("installer.run");
    QFile oOld(sTarget);
    QVERIFY(oOld.open(QIODevice::WriteOnly) && oOld.write("old") == 3);
    // Closed so that "old" is really on disk before the download works on the same path.
    oOld.close();
    m_poScript->Run({CDialogStep{"Download: installer.run", "Abort"}});
    {
        // The server stalls in this transfer, so the download is still unfinished when the script
        // clicks "Abort".
        DlgDownload oDialog(1, Doc("stall/200000/pkg/installer.run"), sTarget, QStringList());
        oDialog.exec();
        QVERIFY(m_poScript->listSteps.isEmpty());
        QVERIFY(!oDialog.IsDownloaded());
    }
    QCOMPARE(ReadFile(sTarget), QByteArray("old"));
    // Hidden files are listed too, so that a partial file left under a dotted name would be found.
    QCOMPARE(QDir(oTarget.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"installer.run"});
    QVERIFY(m_poUi->Take().isEmpty());
}

// Firmware packages: a good one closes its dialog by itself; every failure
// says "Download failed." and leaves no file.
void TestVersionCheck::firmwarePackage_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("ok");
    // False for addresses the checker must turn down before it connects; firmwarePackage() then
    // expects no new request at all.
    QTest::addColumn<bool>("reachesServer");

    // Same host, port and file as the good package; only the scheme differs, so the scheme alone
    // is the reason for the refusal.
    const QString sHttp = m_poServer->Url("/pkg/fw.tar").replace("https://", "http://");
    QTest::newRow("package") << Doc("pkg/fw.tar") << true << true;
    QTest::newRow("302 to https") << Doc("redirect-https/pkg/fw.tar") << true << true;
    QTest::newRow("no length") << Doc("nolength/pkg/fw.tar") << true << true;
    QTest::newRow("404") << Doc("status/404") << false << true;
    QTest::newRow("302 to http") << Doc("redirect-http/pkg/fw.tar") << false << true;
    QTest::newRow("short body") << Doc("short/pkg/fw.tar") << false << true;
    QTest::newRow("short body, negative length") << Doc("length/-1/pkg/fw.tar") << false << true;
    QTest::newRow("short body, length beyond 64 bits")
        << Doc("length/99999999999999999999/pkg/fw.tar") << false << true;
    QTest::newRow("short body, length not decimal") << Doc("length/0x10000/pkg/fw.tar") << false << true;
    QTest::newRow("stall") << Doc("stall/20000/pkg/fw.tar") << false << true;
    QTest::newRow("stall before the body") << Doc("stall/0/pkg/fw.tar") << false << true;
    QTest::newRow("empty address") << QString() << false << false;
    QTest::newRow("http") << sHttp << false << false;
    QTest::newRow("file name ..") << Doc("pkg/..") << false << false;
    QTest::newRow("no file name") << Doc("pkg/") << false << false;
    // The last two names are harmless only while encoded: "%20" stands for a space, and "%2F" for
    // a slash, which would turn "a%2Ffw.tar" into a folder and a file.
    QTest::newRow("space in the name") << Doc("pkg/fw%20x.tar") << false << false;
    QTest::newRow("slash in the name") << Doc("pkg/a%2Ffw.tar") << false << false;
}

void TestVersionCheck::firmwarePackage()
{
    QFETCH(QString, url);
    QFETCH(bool, ok);
    QFETCH(bool, reachesServer);

    ZELM_CheckForNewVersion* poChecker = m_poDlg->VersionCheck();
    const int lRequestsBefore = m_poServer->Requests().size();
    QElapsedTimer oTimer;
    oTimer.start();
    QFile::remove(poChecker->TargetPath(ZELM_CheckForNewVersion::DOWNLOAD_FIRMWARE, Doc("pkg/fw.tar")));
    const bool bDownloaded = poChecker->DownloadFirmwarePackage(url);
    QCOMPARE(bDownloaded, ok);
    QCOMPARE(m_poServer->Requests().size() > lRequestsBefore, reachesServer);
    const QString sFile = poChecker->GetDownloadedFile();
    if (ok) {
        QCOMPARE(m_poUi->Take().join("; "), QString());
        QCOMPARE(QFileInfo(sFile).fileName(), QStringLiteral("firmware-package.tar"));
        QCOMPARE(ReadFile(sFile), Payload(64 * 1024));
        QVERIFY(InPrivateFolder(sFile));
        QVERIFY(QFile::remove(sFile));
    } else {
        QCOMPARE(m_poUi->Take().join("; "), QStringLiteral("Error occurred: Download failed."));
        QVERIFY(sFile.isEmpty() || !QFileInfo::exists(sFile));
        if (QByteArray(QTest::currentDataTag()).startsWith("stall"))
            QVERIFY(oTimer.elapsed() >= 1400);
    }
}

// A failed check: the silent one shows the labels with the error as tool
// tip, the explicit one a critical box; no entry is kept.
void TestVersionCheck::checkFailures_data()
{
    QTest::addColumn<QByteArray>("behave");
    QTest::addColumn<bool>("silent");
    QTest::addColumn<bool>("trustCa");
    QTest::addColumn<QString>("textStart");

    QTest::newRow("404, silent") << QByteArray("status 404") << true << true << "Error transferring ";
    QTest::newRow("404, explicit") << QByteArray("status 404") << false << true << "Error transferring ";
    QTest::newRow("redirect to http") << QByteArray("redirect-http") << false << true << "Insecure redirect";
    QTest::newRow("stall") << QByteArray("stall 100") << true << true << "Operation canceled";
    QTest::newRow("not well-formed") << QByteArray("short") << false << true << "";
    QTest::newRow("untrusted, silent") << QByteArray() << true << false << "SSL handshake failed";
    QTest::newRow("untrusted, explicit") << QByteArray() << false << false << "SSL handshake failed";
}

void TestVersionCheck::checkFailures()
{
    QFETCH(QByteArray, behave);
    QFETCH(bool, silent);
    QFETCH(bool, trustCa);
    QFETCH(QString, textStart);

    ZELM_CheckForNewVersion* poChecker = m_poDlg->VersionCheck();
    PutDocument(Product("APP_ZELMCTRLLINUXTAR", "3.0", Doc("pkg/x.tar"), Doc("changes.txt"))
                + "<FW_1><name>Lu6xxCtrl</name><version>7</version></FW_1>\n");
    // Entries of an earlier check, which the failure must drop.
    {
        VERSIONREPLY stGood;
        stGood.baBody = "<r><FW_1><name>Lu6xxCtrl</name></FW_1></r>";
        stGood.lHttpStatus = 200;
        CHECKRESULT stSeed;
        poChecker->ApplyDocument(stGood, 0, &stSeed);
        QVERIFY(!poChecker->GetFirmware().isEmpty());
    }
    QVERIFY(m_poServer->Put(QString::fromLatin1(kDocPath) + ".behave", behave));
    if (!trustCa) {
        qunsetenv("ZELM_TEST_CA_FILE");
        // Connections made while the CA was trusted must not be reused.
        poChecker->findChild<QNetworkAccessManager*>()->clearConnectionCache();
    }
    poChecker->SetRequestTimeoutMs(1500);
    m_poDlg->ShowCheckFailed(false, QString());
    QSignalSpy oDone(poChecker, SIGNAL(sigXmlFileImportDone()));

    if (silent)
        poChecker->slCheckNewVersionAvailable();
    else
        poChecker->slExecNewVersionCheck();
    QTRY_COMPARE_WITH_TIMEOUT(oDone.count(), 1, 30000);
    poChecker->SetRequestTimeoutMs(20000);

    const CHECKRESULT& stResult = poChecker->GetResult();
    QVERIFY(stResult.bError);
    QVERIFY(!stResult.bDataValid);
    QVERIFY(!stResult.sErrorText.isEmpty());
    QVERIFY2(stResult.sErrorText.startsWith(textStart), qPrintable(stResult.sErrorText));
    QVERIFY(poChecker->GetFirmware().isEmpty());
    QVERIFY(poChecker->GetProducts().isEmpty());
    if (silent) {
        QTRY_VERIFY(!m_poDlg->poLabelCheckFailed->isHidden());
        QCOMPARE(m_poDlg->poLabelCheckFailed->toolTip(), "Error: " + stResult.sErrorText);
        QVERIFY(m_poUi->Take().isEmpty());
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(!m_poUi->listSeen.isEmpty(), 30000);
        QCOMPARE(m_poUi->Take(&CSeenUi::IconTitleText),
                 QStringList{"critical|Error during version check|An error occured during the version check:\n"
                             + stResult.sErrorText});
        QVERIFY(m_poDlg->poLabelCheckFailed->isHidden());
    }
    QCOMPARE(QApplication::overrideCursor(), nullptr);
}

// Supplies main() with the application object that the widgets need. The class with Q_OBJECT is
// defined in a source file, which is why its moc output is included below.
QTEST_MAIN(TestVersionCheck)
#include "tst_versioncheck.moc"
