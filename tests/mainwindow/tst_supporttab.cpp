// The Support tab against the setup file's "Debug" section and the stand-in
// driver: what the tab shows, what a change asks and writes, the log folder
// choice, an unusable setup file, and the links the tab opens.
#include <QtTest>

#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QSettings>
#include <QTemporaryDir>

#include "binding/drvlib.h"
#include "program/globals.h"
#include "setupfile/setupfile.h"
#include "uianswerer.h"
#include "urlcatcher.h"
#include "versioncheckoff.h"
#include "mainwindow/zelmcontrol.h"

namespace {

// "level|path|append" as the setup file holds them ("-" for a missing key).
QString Stored()
{
    // After Store(1, "/x/", 0) the result is "1|/x/|0". The level is printed unsigned, so a stored
    // -1 appears as 4294967295.
    uint32_t dwLevel = 0, dwAppend = 0;
    char szPath[300] = {};
    const bool bLevel = SetupReadInt("Debug", "LogLevel", &dwLevel, 0, false);
    const bool bPath = SetupReadString("Debug", "LogPath", szPath, sizeof(szPath), "", false);
    const bool bAppend = SetupReadInt("Debug", "LogAppend", &dwAppend, 0, false);
    // The three-argument arg() replaces the markers in one pass, so a percent sign followed by a
    // digit in the path is not taken for a marker.
    return QStringLiteral("%1|%2|%3")
        .arg(bLevel ? QString::number(dwLevel) : "-", bPath ? QString::fromLocal8Bit(szPath) : "-",
             bAppend ? QString::number(dwAppend) : "-");
}

// A failing QVERIFY here returns only from this helper. The failure is recorded, but the calling
// test function carries on.
void Store(uint32_t dwLevel, const QString& sPath, uint32_t dwAppend)
{
    QVERIFY(SetupSectionExists("Debug", true));
    QVERIFY(SetupWriteInt("Debug", "LogLevel", dwLevel, true));
    QVERIFY(SetupWriteString("Debug", "LogPath", sPath.toLocal8Bit().constData(), true));
    QVERIFY(SetupWriteInt("Debug", "LogAppend", dwAppend, true));
}

void SetSetting(const QString& sKey, const QVariant& v)
{
    QSettings oSettings(QStringLiteral("Korvanex GmbH"), QStringLiteral("ZelmControl"));
    oSettings.setValue(sKey, v);
}

// A file that can't be opened reads as an empty text, the same as an empty file.
QString ReadAll(const QString& sPath)
{
    QFile oFile(sPath);
    return oFile.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(oFile.readAll()) : QString();
}

void WriteDriverLogLine(const char* pszText)
{
    // The driver call takes a writable pointer, so the text is copied into a local array that
    // lives until the call has returned.
    QByteArray oText(pszText);
    DrvLib_dwDefTransfer_i64(nullptr, BUFTYPE_LOGTEXT, 0, 0, oText.data(), 0, 0);
}

} // namespace

// Takes the URLs the window hands to the desktop.
class TestSupportTab : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void tabShowsStoredSettings_data();
    void tabShowsStoredSettings();
    void changesAskBeforeTheyAreWritten();
    void logFolderChoice_data();
    void logFolderChoice();
    void unusableSetupFile();
    void driverLogFollowsTab();
    void linksOfTheTab();

private:
    // The tab is filled when it becomes the current one. Selecting it while it is already current
    // changes nothing, so a test that wants the setup file read again has to call LeaveSupport()
    // first.
    void ShowSupport() { m_poDlg->m_poTab->setCurrentWidget(m_poDlg->m_poTabSupport); }
    void LeaveSupport() { m_poDlg->m_poTab->setCurrentWidget(m_poDlg->m_poTabCard); }

    // Records the boxes and dialogs shown and answers them from listReplies and listFolders.
    // Take() hands over what was recorded and empties the record.
    CUiAnswerer* m_poUi = nullptr;
    // One window serves all test functions, so whatever init() does not reset carries over from
    // one to the next.
    CZelMControl* m_poDlg = nullptr;
    QTemporaryDir m_oDir;
    // Ends with a slash, the form in which the tab shows and stores a folder. The comparisons with
    // Stored() rely on it.
    QString m_sLogDir;
};

void TestSupportTab::initTestCase()
{
    // The driver follows the setup file's level only when this program's own
    // calls are logged too.
    SetSetting("DisableVJLogging", false);
    // Removed so that a level set in the caller's environment can't influence the results.
    qunsetenv("ZELM_LOG_LEVEL");
    m_sLogDir = m_oDir.filePath("logs") + "/";
    QVERIFY(QDir().mkpath(m_sLogDir));
    // Written before the window is constructed, so the program starts with a known section.
    Store(1, m_sLogDir, 0);

    // Exists before the window, so that a box raised during construction already finds something
    // to answer it.
    m_poUi = new CUiAnswerer;
    bool bStartError = false;
    m_poDlg = new CZelMControl(&bStartError, 0);
    QVERIFY(!bStartError);
    QVERIFY(!g_bDisableVJLogging);
    m_poUi->Take();
}

void TestSupportTab::cleanupTestCase()
{
    // The window goes first, while the answerer can still deal with a box raised during its
    // destruction.
    delete m_poDlg;
    delete m_poUi;
}

void TestSupportTab::init()
{
    // Leaving comes before the file is rewritten, so that the next ShowSupport() is a real tab
    // change and reads the new values.
    LeaveSupport();
    SetSetting("Debug", false);
    Store(1, m_sLogDir, 0);
    m_poUi->Take();
    // A reply left unused by an earlier test would otherwise answer the first question of the next
    // one.
    m_poUi->listReplies.clear();
}

void TestSupportTab::tabShowsStoredSettings_data()
{
    QTest::addColumn<bool>("debugSetting");
    // Unsigned, as the setup functions use it, so that 0xFFFFFFFF fits the column.
    QTest::addColumn<uint>("storedLevel");
    QTest::addColumn<bool>("folderExists");
    QTest::addColumn<int>("shownLevel");
    QTest::addColumn<int>("entries");

    QTest::newRow("public level") << false << 2u << true << 2 << 4;
    // Without the Debug setting the list has four entries, levels 0 to 3, and a stored 5 is shown
    // as 3. With the setting there are seven entries, so 5 stays 5 and 9 becomes 6.
    QTest::newRow("internal level without the Debug setting") << false << 5u << true << 3 << 4;
    QTest::newRow("internal level with the Debug setting") << true << 5u << true << 5 << 7;
    QTest::newRow("above the top") << true << 9u << true << 6 << 7;
    // 0xFFFFFFFF counts as -1 and is raised to 0. Clamping it as an unsigned number would show the
    // highest level instead.
    QTest::newRow("stored -1, folder missing") << false << 0xFFFFFFFFu << false << 0 << 4;
}

void TestSupportTab::tabShowsStoredSettings()
{
    QFETCH(bool, debugSetting);
    QFETCH(uint, storedLevel);
    QFETCH(bool, folderExists);
    QFETCH(int, shownLevel);
    QFETCH(int, entries);

    const QString sFolder = folderExists ? m_sLogDir : m_oDir.filePath("missing") + "/";
    SetSetting("Debug", debugSetting);
    Store(storedLevel, sFolder, 1);

    // Shown twice: the internal entries are never added twice.
    for (int i = 0; i < 2; ++i) {
        ShowSupport();
        LeaveSupport();
    }
    ShowSupport();
    // Filling the tab raises no message, not even when the stored folder is missing.
    QCOMPARE(m_poUi->Take(), QStringList());
    QCOMPARE(m_poDlg->m_poLogLevel->count(), entries);
    QCOMPARE(m_poDlg->m_poLogLevel->currentIndex(), shownLevel);
    QCOMPARE(g_lLogLevel, shownLevel);
    QCOMPARE(m_poDlg->m_poLogPath->text(), sFolder);
    QVERIFY(m_poDlg->m_poLogAppend->isChecked());
    QCOMPARE(m_poDlg->m_poLogFileName->text(), QStringLiteral("zelmdrv_debug.txt"));
    QCOMPARE(m_poDlg->m_poCheckBoxDoNotLogVJ->isChecked(), g_bDisableVJLogging);
    // The button depends on the folder being there.
    QCOMPARE(m_poDlg->m_poButtonOpenLogFile->isEnabled(), folderExists);
    // isVisibleTo() tells whether the box would show along with its tab, so the result does not
    // depend on the window being on screen.
    QVERIFY(!m_poDlg->poSpinBoxRegistryContMem->isVisibleTo(m_poDlg->m_poTabSupport));
    QCOMPARE(m_poDlg->poLabelRegistryContMemError->text(),
             QStringLiteral("Not available (Real hardware and latest driver needed)"));
    QCOMPARE(m_poDlg->poLabelContMem->text(), QStringLiteral("specify at module load time: insmod zelm.ko contmem_mb=0"));
    QCOMPARE(m_poDlg->poLabelMemoryUsage->text(), QStringLiteral("currently not available on linux"));
    // Filling the tab is no change: nothing was written.
    QCOMPARE(Stored(), QStringLiteral("%1|%2|1").arg(storedLevel).arg(sFolder));

    // The next change writes the level the tab shows. The box asks for a restart.
    m_poDlg->m_poCheckBoxDoNotLogVJ->click();
    QCOMPARE(m_poUi->Take(),
             QStringList("Setup: Please restart the Veljaro to apply the changed logging behaviour."));
    // A stored 9 is now 6 in the file, although only the check box was clicked: a change writes
    // the whole section from what the tab shows.
    QCOMPARE(Stored(), QStringLiteral("%1|%2|1").arg(shownLevel).arg(sFolder));
    // The second click takes the flag back, because init() does not reset it and later tests need
    // logging switched on. It raises the restart box again.
    m_poDlg->m_poCheckBoxDoNotLogVJ->click();
    QCOMPARE(m_poUi->Take().size(), 1);
    QVERIFY(!g_bDisableVJLogging);
}

void TestSupportTab::changesAskBeforeTheyAreWritten()
{
    const QString sAppendQuestion = "Setup: You have selected to append all log information. That may result in log "
                                    "files of several GBytes.\n\nAre you sure to use this setup?";
    const QString sAllQuestion = "Setup: You have selected to log all messages. This will increase the log file size "
                                 "rapidly and slow down the system.\nIt may be not possible to get maximum system "
                                 "performance with this logging.\n\nAre you sure to use this setup?";
    // The steps build on each other. Each starts from the state the previous one left, so
    // reordering or removing one changes what the following ones must expect.
    struct STEP {
        const char* pszName;
        int lLevel;          // -1: toggle "append" instead
        QMessageBox::StandardButton eReply;
        QString sBox;        // the question asked, empty: none
        int lShownLevel;
        bool bShownAppend;
        QString sStored;     // level|append in the file afterwards
    };
    // Append raises its question only when it is switched on at a level above 0, and level 3
    // raises its own. A refusal puts the control back and leaves the file as it was, as in "level
    // 3 refused", which stays at "1|1".
    const STEP astSteps[] = {
        {"append at level 0 asks nothing", -1, QMessageBox::NoButton, "", 0, true, "0|1"},
        {"append off asks nothing", -1, QMessageBox::NoButton, "", 0, false, "0|0"},
        {"level 1", 1, QMessageBox::NoButton, "", 1, false, "1|0"},
        {"append refused", -1, QMessageBox::No, sAppendQuestion, 1, false, "1|0"},
        {"append confirmed", -1, QMessageBox::Yes, sAppendQuestion, 1, true, "1|1"},
        {"level 3 refused", 3, QMessageBox::No, sAllQuestion, 1, true, "1|1"},
        {"level 3 confirmed", 3, QMessageBox::Yes, sAllQuestion, 3, true, "3|1"},
        {"level 2 afterwards asks nothing", 2, QMessageBox::NoButton, "", 2, true, "2|1"},
        {"append stays on: no second question", 1, QMessageBox::NoButton, "", 1, true, "1|1"},
    };

    // Replaces the level 1 written by init(), since the first two steps depend on level 0.
    Store(0, m_sLogDir, 0);
    ShowSupport();
    for (const STEP& st : astSteps) {
        // Queued before the click, because the box is modal and must be answered while click() or
        // setCurrentIndex() is still running.
        if (st.eReply != QMessageBox::NoButton)
            m_poUi->listReplies << st.eReply;
        if (st.lLevel < 0)
            m_poDlg->m_poLogAppend->click();
        else
            m_poDlg->m_poLogLevel->setCurrentIndex(st.lLevel);
        const QStringList listExpected = st.sBox.isEmpty() ? QStringList() : QStringList(st.sBox);
        QVERIFY2(m_poUi->Take() == listExpected, st.pszName);
        QVERIFY2(m_poDlg->m_poLogLevel->currentIndex() == st.lShownLevel, st.pszName);
        QVERIFY2(m_poDlg->m_poLogAppend->isChecked() == st.bShownAppend, st.pszName);
        // The folder is put between the two halves of sStored: "3|1" is compared as "3|", the log
        // folder and "|1".
        QVERIFY2(Stored() == st.sStored.section('|', 0, 0) + "|" + m_sLogDir + "|" + st.sStored.section('|', 1, 1),
                 qPrintable(QString(st.pszName) + ": " + Stored()));
    }
    QVERIFY(m_poDlg->windowTitle().contains("(Loglevel 1)"));
}

void TestSupportTab::logFolderChoice_data()
{
    QTest::addColumn<int>("length");     // length of the chosen folder with its slash, 0: cancel
    QTest::addColumn<bool>("stored");

    // "LogPath = " takes 10 of the setup file's 99 characters a line.
    QTest::newRow("short, without slash") << 40 << true;
    // 10 + 89 = 99 characters fill the line exactly; the next row makes it 100.
    QTest::newRow("longest that fits") << 89 << true;
    QTest::newRow("one too long") << 90 << false;
    QTest::newRow("far too long") << 260 << false;
    QTest::newRow("cancelled") << 0 << false;
}

void TestSupportTab::logFolderChoice()
{
    QFETCH(int, length);
    QFETCH(bool, stored);

    QString sFolder;
    if (length > 0) {
        sFolder = m_oDir.path() + "/";
        QVERIFY(length > sFolder.size() + 1);
        while (sFolder.size() < length - 1) {
            const int lPart = qMin(40, length - 1 - sFolder.size());
            sFolder += QString(lPart, QLatin1Char('d'));
            if (sFolder.size() < length - 1)
                sFolder += "/";
        }
        QCOMPARE(sFolder.size(), length - 1);
        QVERIFY(QDir().mkpath(sFolder));
    }

    ShowSupport();
    const QString sBefore = Stored();
    m_poUi->listFolders << sFolder;
    m_poDlg->m_poButtonPath->click();

    QStringList listExpected("folder: Please select a directory for the debug log files");
    if (length > 0 && !stored)
        listExpected << "Path selection: The selected path exceeds the maximum path length";
    QCOMPARE(m_poUi->Take(), listExpected);
    if (stored) {
        QCOMPARE(m_poDlg->m_poLogPath->text(), sFolder + "/");
        QCOMPARE(m_poDlg->LogPath(), sFolder + "/");
        QCOMPARE(Stored(), "1|" + sFolder + "/|0");
    } else {
        QCOMPARE(m_poDlg->m_poLogPath->text(), m_sLogDir);
        QCOMPARE(m_poDlg->LogPath(), m_sLogDir);
        QCOMPARE(Stored(), sBefore);
    }
}

// A setup file that can be neither read nor written: the tab keeps what it
// showed, and a change still takes effect in memory.
void TestSupportTab::unusableSetupFile()
{
    // Fills the tab once from the intact file, so that it holds values it can keep when the next
    // read fails.
    ShowSupport();
    LeaveSupport();
    const QByteArray oHome = qgetenv("HOME");
    const QString sBrokenHome = m_oDir.filePath("brokenhome");
    QVERIFY(QDir().mkpath(sBrokenHome));
    // A plain file under this name makes paths leading through it fail. Unlike withdrawn
    // permissions, this also works for root.
    QFile oBlocker(sBrokenHome + "/.zelm_drv");
    QVERIFY(oBlocker.open(QIODevice::WriteOnly));
    oBlocker.close();
    // Changed while another tab is current, so the following ShowSupport() reads under the new
    // home.
    qputenv("HOME", sBrokenHome.toLocal8Bit());

    ShowSupport();
    QCOMPARE(m_poUi->Take(), QStringList("Setup: Read of current setup failed"));
    QCOMPARE(m_poDlg->m_poLogPath->text(), m_sLogDir);
    QCOMPARE(m_poDlg->m_poLogLevel->currentIndex(), 1);
    QCOMPARE(g_lLogLevel, 1);

    m_poDlg->m_poLogLevel->setCurrentIndex(2);
    QCOMPARE(m_poUi->Take(),
             QStringList("Setup Write: The write of setup failed. Please check for write protection"));
    QCOMPARE(g_lLogLevel, 2);

    // Put back before Stored() is called, which then reads the real setup file and finds that the
    // failed write did not reach it.
    qputenv("HOME", oHome);
    QCOMPARE(Stored(), "1|" + m_sLogDir + "|0");
}

// The stand-in driver rereads the section when the tab has written it.
void TestSupportTab::driverLogFollowsTab()
{
    const QString sFolder = m_oDir.filePath("driverlog");
    QVERIFY(QDir().mkpath(sFolder));
    ShowSupport();
    m_poUi->listFolders << sFolder;
    m_poDlg->m_poButtonPath->click();
    // The folder was chosen without a slash, and the tab has added it.
    QCOMPARE(Stored(), "1|" + sFolder + "/|0");

    WriteDriverLogLine("first line at level 1");
    const QString sLog = sFolder + "/zelmdrv_debug.txt";
    QVERIFY2(ReadAll(sLog).contains("first line at level 1"), qPrintable(ReadAll(sLog)));

    m_poDlg->m_poLogLevel->setCurrentIndex(0);
    WriteDriverLogLine("not logged at level 0");
    QVERIFY(!ReadAll(sLog).contains("not logged at level 0"));

    // The level has to be raised before append is clicked, because at level 0 that click asks
    // nothing and the count below would be one.
    m_poDlg->m_poLogLevel->setCurrentIndex(1);
    m_poDlg->m_poLogAppend->click();
    QCOMPARE(m_poUi->Take().size(), 2);   // the folder choice and the append question
    WriteDriverLogLine("appended line");
    QVERIFY(ReadAll(sLog).contains("appended line"));
}

void TestSupportTab::linksOfTheTab()
{
    CUrlCatcher oCatcher;
    // With handlers for these three schemes the addresses end up in oCatcher, and no browser or
    // file viewer is started.
    for (const char* pszScheme : {"http", "https", "file"})
        QDesktopServices::setUrlHandler(pszScheme, &oCatcher, "handle");

    ShowSupport();
    m_poDlg->poButtonDownloads->click();
    m_poDlg->poToolButtonDownloads->click();
    m_poDlg->poButtonKnowledge->click();
    m_poDlg->poToolButtonKnowledge->click();
    m_poDlg->m_poButtonOpenLogFile->click();
    m_poDlg->m_poButtonSupportInfo->click();

    const QString sSite = QStringLiteral("https://www.korvanex.example");
    // Six clicks give five addresses, in click order, because the support information opens a
    // dialog instead of a link.
    QCOMPARE(oCatcher.listUrls,
             (QList<QUrl>{QUrl(sSite + "/support/downloads.php"), QUrl(sSite + "/support/downloads.php"),
                          QUrl(sSite + "/support/knowledgebase/index.php"),
                          QUrl(sSite + "/support/knowledgebase/index.php"),
                          QUrl::fromLocalFile(m_sLogDir + "zelmdrv_debug.txt")}));
    QCOMPARE(m_poUi->Take(), QStringList("dialog: Support Information"));
    QVERIFY(m_poUi->sDialogText.startsWith("Background"));
    QVERIFY(m_poUi->sDialogText.contains("IMPORTANT: Any application that uses the driver will overwrite the log "
                                         "file again."));

    // Done while oCatcher still exists, so that no later address is sent to an object that has
    // gone out of scope.
    for (const char* pszScheme : {"http", "https", "file"})
        QDesktopServices::unsetUrlHandler(pszScheme);
}

QTEST_MAIN(TestSupportTab)
#include "tst_supporttab.moc"
