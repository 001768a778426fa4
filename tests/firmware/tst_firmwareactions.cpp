// The main window's firmware actions on the cards of upgrade.conf: Firmware
// Update through the information dialog, the manual folder and the upgrade
// job to a full refresh; the update page of a LAN-box card the discovery
// found; Switch Firmware to a full refresh with the first card current.
#include <QtTest>
#include <QtWidgets>

#include <functional>
#include <memory>

#include "firmware/dlgfirmwareinfo.h"
#include "firmware/dlgswitchfirmware.h"
#include "firmware/firmware_upgrade.h"
#include "firmwarejobfixture.h"
#include "mainwindow/zelmcontrol.h"
#include "uianswerer.h"
#include "urlcatcher.h"
#include "versioncheckoff.h"

namespace {

// Plays the user in the program's own dialogs (the answerer takes boxes and folders).
class CDialogPlayer : public QObject {
public:
    QStringList listSeen;   // class names of the dialogs met, in order
    bool bCloseInfo = false;   // the information dialog: Close instead of the manual folder

    // A modal dialog blocks the code that opened it, but its event loop still delivers timer
    // events. Polling every 10 ms therefore reaches dialogs that open in the middle of a test's
    // click.
    CDialogPlayer()
    {
        connect(&m_oTimer, &QTimer::timeout, this, [this] { Poll(); });
        m_oTimer.start(10);
    }

private:
    void Poll()
    {
        // Only the topmost modal window is served. Widgets of other classes, such as message
        // boxes, match none of the casts and are left to the answerer.
        QWidget* po = QApplication::activeModalWidget();
        if (!po || !po->isVisible())
            return;
        if (auto* poInfo = qobject_cast<DlgFirmwareInfo*>(po)) {
            listSeen << "DlgFirmwareInfo";
            (bCloseInfo ? poInfo->poButtonClose : poInfo->poButtonSelectFwFolder)->click();
        } else if (auto* poSwitch = qobject_cast<CDlgSwitchFirmware*>(po)) {
            listSeen << "CDlgSwitchFirmware";
            // Presses the button of the first table row, so the file listed there is the one that
            // gets written.
            qobject_cast<QPushButton*>(poSwitch->poTableWidget->cellWidget(0, CDlgSwitchFirmware::COL_BUTTON))->click();
        } else if (auto* poJob = qobject_cast<CJob*>(po)) {
            // The buttons are looked up by object name; renaming them would give null pointers
            // here.
            auto* poStart = poJob->findChild<QPushButton*>("m_poButtonStart");
            auto* poQuit = poJob->findChild<QPushButton*>("m_poButtonQuit");
            // Only an upgrade job waits for Start. GetJobStarted() keeps later polls from pressing
            // it again; once the job has stopped running, they fall through to Quit. The switch
            // job is never started from here, so it adds just "Quit" to the list.
            if (qobject_cast<CFwUpgrade*>(poJob) && !poJob->GetJobStarted() && poStart->isEnabled()) {
                listSeen << "CFwUpgrade";
                poStart->click();
            } else if (!poJob->IsRunning() && poQuit->isEnabled()) {
                listSeen << "Quit";
                poQuit->click();
            }
        }
    }

    QTimer m_oTimer;
};

} // namespace

// All tests share one main window, created in initTestCase(), and drive it as a user would. The
// answerer and the player must have their replies set before the action, because the click or slot
// returns only after all its dialogs are closed.
class TestFirmwareActions : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void firmwareUpdateWithAManualFolder();
    void closedInformationDialogDoesNothing();
    void cardInALanBoxGoesToItsPage();
    void switchFirmwareRefreshes();

private:
    void SelectCard(int lIndex);
    // Counts of the refresh chain's signals since the last call: "clean reload
    // info buttons", the button updates as "0" or "n" (selections update them too).
    QString TakeRefreshes();

    std::unique_ptr<CUiAnswerer> m_poUi;
    std::unique_ptr<CDialogPlayer> m_poPlayer;
    CZelMControl* m_poDlg = nullptr;
    QTemporaryDir m_oFolder;
    // In the order clean, reload, info, buttons; TakeRefreshes() relies on the last place being
    // the button updates.
    std::unique_ptr<QSignalSpy> m_apoSpies[4];
};

void TestFirmwareActions::initTestCase()
{
    QCoreApplication::setOrganizationName("Korvanex GmbH");
    QCoreApplication::setApplicationName("ZelMControl");
    QVERIFY(m_oFolder.isValid());
    m_poUi.reset(new CUiAnswerer);
    m_poPlayer.reset(new CDialogPlayer);
    QDir(QString::fromLocal8Bit(qgetenv("ZELM_SIM_STATE_DIR"))).removeRecursively();
    bool bStartError = false;
    m_poDlg = new CZelMControl(&bStartError, 0);
    QVERIFY(!bStartError);
    SkipWithoutDriver(*m_poUi);
    QCOMPARE(m_poDlg->LocalCards().size(), 5);
    m_apoSpies[0].reset(new QSignalSpy(m_poDlg, &CZelMControl::sigCleanDriver));
    m_apoSpies[1].reset(new QSignalSpy(m_poDlg, &CZelMControl::sigReloadDriver));
    m_apoSpies[2].reset(new QSignalSpy(m_poDlg, &CZelMControl::sigUpdateInfo));
    m_apoSpies[3].reset(new QSignalSpy(m_poDlg, &CZelMControl::sigUpdateButtons));
}

void TestFirmwareActions::cleanupTestCase()
{
    // Still null if initTestCase() ended before creating the window; delete then does nothing.
    delete m_poDlg;
}

void TestFirmwareActions::init()
{
    m_poUi->Take();
    // Unused folder replies of a failed test would otherwise answer the next one's question.
    m_poUi->listFolders.clear();
    m_poPlayer->listSeen.clear();
    TakeRefreshes();
    CTrace::Clear();
}

void TestFirmwareActions::SelectCard(int lIndex)
{
    m_poDlg->m_poCards->setCurrentItem(m_poDlg->LocalCards()[lIndex]->poCardItem);
    QCOMPARE(m_poDlg->CurrentCard(), m_poDlg->LocalCards()[lIndex]);
}

QString TestFirmwareActions::TakeRefreshes()
{
    QStringList list;
    for (auto& po : m_apoSpies) {
        // A spy not created yet counts as 0. Each one is cleared after reading, so one full
        // refresh reads "1 1 1 n" and the next call starts from zero.
        const int l = po ? po->count() : 0;
        list << (&po == &m_apoSpies[3] && l > 0 ? QStringLiteral("n") : QString::number(l));
        if (po)
            po->clear();
    }
    return list.join(' ');
}

void TestFirmwareActions::firmwareUpdateWithAManualFolder()
{
    QVERIFY(!WriteFirmware(m_oFolder.path(), FWFAMILY_LU6, "Lu622xxCtrl", 27).isEmpty());
    SelectCard(DEV_LU6);
    QVERIFY(m_poDlg->m_poButtonFWUpgrade->isEnabled());
    TakeRefreshes();
    QSettings().remove("FirmwarePath");
    m_poUi->listFolders << m_oFolder.path();
    QTest::mouseClick(m_poDlg->m_poButtonFWUpgrade, Qt::LeftButton);

    QCOMPARE(m_poPlayer->listSeen, QStringList({"DlgFirmwareInfo", "CFwUpgrade", "Quit"}));
    QCOMPARE(m_poUi->Take(), QStringList({"folder: Please select the directory containing the firmware files",
                                          "Power cycle needed: Please turn the system off and on to load the new "
                                          "firmware."}));
    QCOMPARE(QSettings().value("FirmwarePath").toString(), m_oFolder.path());
    QCOMPARE(CTrace::Count("area=901210"), 1);
    QCOMPARE(TakeRefreshes(), QString("1 1 1 n"));
    QCOMPARE(m_poDlg->LocalCards().size(), 5);
}

void TestFirmwareActions::closedInformationDialogDoesNothing()
{
    SelectCard(DEV_NY3);
    TakeRefreshes();
    // The information dialog closed, then the folder choice cancelled.
    m_poPlayer->bCloseInfo = true;
    // This first call ends at the closed information dialog: no folder question may follow. The
    // second gets as far as the folder choice, where the empty reply cancels it.
    m_poDlg->slFirmwareUpdate();
    m_poPlayer->bCloseInfo = false;
    QCOMPARE(m_poUi->Take(), QStringList());
    m_poUi->listFolders << QString();
    m_poDlg->slFirmwareUpdate();
    QCOMPARE(m_poPlayer->listSeen, QStringList({"DlgFirmwareInfo", "DlgFirmwareInfo"}));
    QCOMPARE(m_poUi->Take(), QStringList("folder: Please select the directory containing the firmware files"));
    QCOMPARE(TakeRefreshes(), QString("0 0 0 0"));
    // Neither call may have opened a card; init() emptied the trace beforehand.
    QCOMPARE(CTrace::Count("zelm_hOpen"), 0);
}

void TestFirmwareActions::cardInALanBoxGoesToItsPage()
{
    QTest::mouseClick(m_poDlg->m_poButtonDiscovery, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!m_poDlg->IsDiscoveryRunning(), 30000);
    QCOMPARE(m_poDlg->RemoteCards().size(), 1);
    const CARDINFO* pstRemote = m_poDlg->RemoteCards().first();
    m_poDlg->m_poCards->setCurrentItem(pstRemote->poCardItem);
    QCOMPARE(m_poDlg->CurrentCard(), pstRemote);
    TakeRefreshes();
    CUrlCatcher oCatcher;
    QDesktopServices::setUrlHandler("http", &oCatcher, "handle");
    m_poDlg->slFirmwareUpdate();
    QDesktopServices::unsetUrlHandler("http");
    QCOMPARE(oCatcher.listUrls, QList<QUrl>({QUrl("http://192.0.2.5/firmware_update.php")}));
    QCOMPARE(m_poPlayer->listSeen, QStringList());
    QCOMPARE(TakeRefreshes(), QString("0 0 0 0"));
}

void TestFirmwareActions::switchFirmwareRefreshes()
{
    QVERIFY(!WriteFirmware(m_oFolder.path(), FWFAMILY_LU6, "Lu622xxCtrl", 27, 1).isEmpty());
    QSettings().setValue("FirmwarePath", m_oFolder.path());
    SelectCard(DEV_LU6_FAILCONTROL);
    m_poUi->listReplies << QMessageBox::Yes;
    QVERIFY(m_poDlg->poPushButtonFWSwitch->isEnabled());
    TakeRefreshes();
    QTest::mouseClick(m_poDlg->poPushButtonFWSwitch, Qt::LeftButton);
    QCOMPARE(m_poPlayer->listSeen, QStringList({"CDlgSwitchFirmware", "Quit"}));
    QCOMPARE(m_poUi->Take(), QStringList("Write Firmware: Write firmware \"Lu622xxCtrl\" (Version 27) to device ?"));
    QCOMPARE(CTrace::Count("area=901210"), 1);
    QCOMPARE(TakeRefreshes(), QString("1 1 1 n"));
    QCOMPARE(m_poDlg->CurrentCard(), m_poDlg->LocalCards().first());
    QCOMPARE(m_poDlg->m_poCards->currentItem(), m_poDlg->LocalCards().first()->poCardItem);
}

QTEST_MAIN(TestFirmwareActions)
#include "tst_firmwareactions.moc"
