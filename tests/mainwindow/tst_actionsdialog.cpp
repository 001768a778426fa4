// The main window's actions on hand-made records: the buttons and the context
// menu as the user sees them, the keys, the external programs and the
// installer hand-over.
#include <QtTest>

#include <QClipboard>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QSettings>
#include <QTemporaryDir>

#include "devices/devicetree.h"
#include "program/globals.h"
#include "uianswerer.h"
#include "urlcatcher.h"
#include "versioncheckoff.h"
#include "versioncheck/zelm_checkfornewversion.h"
#include "mainwindow/zelmcontrol.h"

namespace {

// The caller owns the new record. SetCards puts it into the window's lists and gives it back
// through CZelMControl::FreeCardInfo on its next run. An index of 2 gives the device name
// "/dev/zelm2".
CARDINFO* NewCard(int32_t lType, int32_t lSerial, int lIndex)
{
    CARDINFO* p = new CARDINFO;
    p->lCardType = lType;
    p->lSerialNumber = lSerial;
    p->lModules = 1;
    p->lFncType = 1;
    p->pszDeviceName = "/dev/zelm" + QByteArray::number(lIndex);
    return p;
}

QString EnabledButtons(CZelMControl& rDlg)
{
    // The order here fixes the order of names in the result, so the expected strings in
    // buttonsOfTheCurrentCard must follow it. The names are joined with spaces and therefore
    // contain none themselves.
    const QList<QPair<QString, QPushButton*>> list = {
        {"AddDemo", rDlg.m_poButtonAddDemo},     {"EditDemo", rDlg.m_poButtonEditDemo},
        {"FWUpgrade", rDlg.m_poButtonFWUpgrade}, {"FWSwitch", rDlg.poPushButtonFWSwitch},
        {"Calibration", rDlg.m_poButtonCalibration}, {"SpeedTest", rDlg.m_poButtonSpeedTest},
        {"MemTest", rDlg.m_poButtonMemTest},     {"CardID", rDlg.m_poButtonCardID},
        {"Monitor", rDlg.m_poButtonMonitor},     {"Discovery", rDlg.m_poButtonDiscovery},
        {"AddTarvioManually", rDlg.m_poButtonAddTarvioManually}, {"UpdateCached", rDlg.m_poButtonUpdateCached},
        {"Delete", rDlg.m_poButtonDelete}};
    QStringList listOn;
    for (const auto& oPair : list) {
        // isEnabled is also false when a parent widget is disabled, so this is the state the user
        // meets, not just the button's own flag.
        if (oPair.second->isEnabled())
            listOn << oPair.first;
    }
    return listOn.join(' ');
}

// Returns false if the file cannot be opened, written or made executable. The owner's execute bit
// is what lets the program start the script directly by its path.
bool WriteScript(const QString& sPath, const QByteArray& oBody)
{
    QFile oFile(sPath);
    if (!oFile.open(QIODevice::WriteOnly) || oFile.write("#!/bin/sh\n" + oBody) < 0)
        return false;
    // Closing flushes the buffered text, so the script is on disk before a test starts it.
    oFile.close();
    return oFile.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// One settings object serves all calls. The sync on each call picks up what the window has stored
// through its own access since the last one.
QSettings& NamedStore()
{
    static QSettings s_oSettings(QStringLiteral("Korvanex GmbH"), QStringLiteral("ZelmControl"));
    s_oSettings.sync();
    return s_oSettings;
}

} // namespace

// One window is shared by all tests. QtTest runs init before each test function and before each
// data row, so whatever a test changes in cards, page or visibility must be put back there.
class TestActionsDialog : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void buttonsOfTheCurrentCard();
    void contextMenuOfTheTree();
    void copyKey_data();
    void copyKey();
    void refreshKey();
    void externalPrograms();
    void installerHandOver_data();
    void installerHandOver();

private:
    void SetCards();
    void Select(QTreeWidgetItem* poItem) { m_poDlg->m_poCards->setCurrentItem(poItem); }

    CUiAnswerer* m_poUi = nullptr;
    CZelMControl* m_poDlg = nullptr;
    // Holds the scripts that play the external programs, and the record they write. QTemporaryDir
    // deletes the folder with the test object.
    QTemporaryDir m_oDir;
};

void TestActionsDialog::initTestCase()
{
    // The answerer is created before the window and deleted after it, so it is present for the
    // window's whole life.
    m_poUi = new CUiAnswerer;
    bool bStartError = false;
    m_poDlg = new CZelMControl(&bStartError, 0);
    QVERIFY(!bStartError);
    // The temporary folder goes to the front of the search path, so a zelm_remote_server written
    // there is found before an installed one. The first step of externalPrograms still needs the
    // rest of the path to hold no such program.
    qputenv("PATH", m_oDir.path().toLocal8Bit() + ":" + qgetenv("PATH"));
}

void TestActionsDialog::cleanupTestCase()
{
    delete m_poDlg;
    delete m_poUi;
}

void TestActionsDialog::init()
{
    // Needed again for each test, because the "now" row of installerHandOver leaves the window
    // hidden.
    m_poDlg->show();
    m_poDlg->activateWindow();
    // Keyboard focus needs an active window; without this wait the key tests could send their keys
    // too early.
    QVERIFY(QTest::qWaitForWindowActive(m_poDlg));
    // contextMenuOfTheTree and copyKey can end on the Support page.
    m_poDlg->m_poTab->setCurrentWidget(m_poDlg->m_poTabCard);
    SetCards();
    // Throws away messages collected so far, so that a test's own Take returns just what that test
    // caused.
    m_poUi->Take();
}

// Local: a usable Lu6 analog-in card, one in use by another program, a demo Ny3 card.
void TestActionsDialog::SetCards()
{
    CARDINFO* pstUsable = NewCard(0x71201, 101, 0);
    pstUsable->stAnalogPath[0].lPathFeatures = 0x1000;
    CARDINFO* pstInUse = NewCard(0x81202, 102, 1);
    pstInUse->bInUse = true;
    CARDINFO* pstDemo = NewCard(0x93003, 103, 2);
    pstDemo->lDemoCard = 1;
    m_poDlg->AdoptLocalCards({pstUsable, pstInUse, pstDemo});
    emit m_poDlg->sigUpdateInfo();
}

// The buttons as the window shows them for a usable card, a card in use by
// another program, a demo card and the Local root.
void TestActionsDialog::buttonsOfTheCurrentCard()
{
    const struct {
        int lCard;   // -1: the Local root
        const char* pszEnabled;
        const char* pszDeleteText;
    } astRows[] = {
        {0, "AddDemo FWUpgrade FWSwitch Calibration SpeedTest MemTest CardID Monitor Discovery AddTarvioManually", "Delete Demo Device"},
        {1, "AddDemo Discovery AddTarvioManually", "Delete Demo Device"},
        {2, "AddDemo EditDemo FWSwitch SpeedTest Discovery AddTarvioManually Delete", "Delete Demo Device"},
        {-1, "AddDemo SpeedTest Discovery AddTarvioManually", "Delete Demo Device"},
    };
    for (const auto& stRow : astRows) {
        QTreeWidgetItem* poItem = stRow.lCard < 0 ? m_poDlg->m_poCards->topLevelItem(0)
                                                  : m_poDlg->LocalCards()[stRow.lCard]->poCardItem;
        Select(poItem);
        QCOMPARE(EnabledButtons(*m_poDlg), QString::fromLatin1(stRow.pszEnabled));
        QCOMPARE(m_poDlg->m_poButtonDelete->text(), QString::fromLatin1(stRow.pszDeleteText));
    }
}

void TestActionsDialog::contextMenuOfTheTree()
{
    QTreeWidget* poTree = m_poDlg->m_poCards;
    auto RightClick = [&](QWidget* poWidget, const QPoint& oPos) {
        m_poUi->listMenu.clear();
        QContextMenuEvent oEvent(QContextMenuEvent::Mouse, oPos, poWidget->mapToGlobal(oPos));
        QApplication::sendEvent(poWidget, &oEvent);
        return m_poUi->listMenu.join('|');
    };
    QTreeWidgetItem* poUsable = m_poDlg->LocalCards()[0]->poCardItem;
    Select(poUsable);
    poTree->scrollToItem(poUsable);
    const QPoint oOnItem = poTree->visualItemRect(poUsable).center();

    m_poDlg->SetTravixPath();
    QCOMPARE(RightClick(poTree->viewport(), oOnItem),
             QString("Add demo device|---|Calibration|Switch Firmware|Firmware Update|"
                     "Identification|Memory Test|Monitor|Transfer Speed Test|---|"
                     "Download Manual / Datasheet|---|Start Travix6|---|Tarvio Discovery|---|Refresh|---|"
                     "Expand|Collapse"));

    // Without the measurement application's path its entry is left out.
    m_poDlg->SetTravixPath(QString());
    QVERIFY(!RightClick(poTree->viewport(), oOnItem).contains("Start Travix6"));

    // The menu belongs to the tree on the Card page only.
    QCOMPARE(RightClick(m_poDlg->m_poButtonMemTest, QPoint(2, 2)), QString());
    m_poDlg->m_poTab->setCurrentWidget(m_poDlg->m_poTabSupport);
    QCOMPARE(RightClick(poTree->viewport(), oOnItem), QString());
}

void TestActionsDialog::copyKey_data()
{
    // The modifiers travel as a plain int and are turned back into Qt::KeyboardModifiers for
    // keyClick. The Ctrl+Shift+C row makes sure the shortcut needs Ctrl alone.
    QTest::addColumn<bool>("supportPage");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("copied");
    QTest::newRow("Ctrl+C on the tree") << false << int(Qt::ControlModifier) << true;
    QTest::newRow("Ctrl+Shift+C") << false << int(Qt::ControlModifier | Qt::ShiftModifier) << false;
    QTest::newRow("Ctrl+C on the Support page") << true << int(Qt::ControlModifier) << false;
}

void TestActionsDialog::copyKey()
{
    QFETCH(bool, supportPage);
    QFETCH(int, modifiers);
    QFETCH(bool, copied);

    QTreeWidgetItem* poItem = m_poDlg->LocalCards()[1]->poCardItem;
    Select(poItem);
    QApplication::clipboard()->setText("before");
    if (supportPage)
        m_poDlg->m_poTab->setCurrentWidget(m_poDlg->m_poTabSupport);
    QWidget* poTarget = supportPage ? static_cast<QWidget*>(m_poDlg->m_poButtonPath) : m_poDlg->m_poCards;
    poTarget->setFocus();
    QTest::keyClick(poTarget, Qt::Key_C, Qt::KeyboardModifiers(modifiers));
    QCOMPARE(QApplication::clipboard()->text(), copied ? poItem->text(0) + "\t" + poItem->text(1) : "before");
}

// F5 reloads everything from the driver, but not while a refresh is running.
void TestActionsDialog::refreshKey()
{
    m_poDlg->m_poCards->setFocus();
    g_bRefreshBusy = true;
    QTest::keyClick(m_poDlg->m_poCards, Qt::Key_F5);
    QCOMPARE(m_poDlg->LocalCards().size(), 3);

    g_bRefreshBusy = false;
    QTest::keyClick(m_poDlg->m_poCards, Qt::Key_F5);
    QVERIFY(!g_bRefreshBusy);
    QCOMPARE(m_poDlg->LocalCards().size(), 0);   // the stand-in has no cards here
    QVERIFY(!m_poDlg->CurrentCard());
    QVERIFY(!QApplication::overrideCursor());
}

void TestActionsDialog::externalPrograms()
{
    const QString sRecord = m_oDir.filePath("record.txt");
    const QByteArray oRecorder = "printf '%s\\n' \"$0\" \"$@\" > \"" + sRecord.toLocal8Bit() + ".tmp\"\n"
                                 "mv \"" + sRecord.toLocal8Bit() + ".tmp\" \"" + sRecord.toLocal8Bit() + "\"\n";
    auto TakeRecord = [&]() {
        QFile oFile(sRecord);
        if (!oFile.open(QIODevice::ReadOnly))
            return QStringList();
        const QStringList list = QString::fromLocal8Bit(oFile.readAll()).split('\n', Qt::SkipEmptyParts);
        oFile.remove();
        return list;
    };
    Select(m_poDlg->LocalCards()[0]->poCardItem);

    // Missing programs are reported.
    m_poDlg->SetTravixPath(m_oDir.filePath("Travix6"));
    m_poDlg->slStartTravix6();
    m_poDlg->slStartRemoteServer();
    QCOMPARE(m_poUi->Take(), (QStringList{"Error: Could not start Travix6", "Error: Could not start Remote Server"}));

    // The measurement application gets the card's serial number.
    QVERIFY(WriteScript(m_oDir.filePath("Travix6"), oRecorder));
    m_poDlg->slStartTravix6();
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(sRecord), 30000);
    QCOMPARE(TakeRecord(), (QStringList{m_oDir.filePath("Travix6"), "-sn101"}));

    // The remote server is found along the path.
    QVERIFY(WriteScript(m_oDir.filePath("zelm_remote_server"), oRecorder));
    m_poDlg->slStartRemoteServer();
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(sRecord), 30000);
    QCOMPARE(TakeRecord(), QStringList(m_oDir.filePath("zelm_remote_server")));
    QCOMPARE(m_poUi->Take(), QStringList());

    // The card's page on the download site.
    CUrlCatcher oCatcher;
    QDesktopServices::setUrlHandler("https", &oCatcher, "handle");
    m_poDlg->slOpenDocumentTab();
    QDesktopServices::unsetUrlHandler("https");
    QCOMPARE(oCatcher.listUrls.size(), 1);
    QCOMPARE(oCatcher.listUrls[0].toString(QUrl::FullyDecoded),
             QString("https://www.korvanex.example/en/downloads/drivers?Series=Lu6&Families=12xx&Tab=Documents"));
}

void TestActionsDialog::installerHandOver_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("now");
    QTest::addColumn<QString>("pathKey");
    QTest::addColumn<QString>("flagKey");
    QTest::addColumn<int>("flag");
    // A file name with "zelmcontrol" in lower case selects the Control keys, others the Driver
    // keys. The rows below show that case matters and that the folder part is ignored.
    QTest::newRow("program, later") << "/tmp/dl/zelmcontrol_2.46.deb" << false << "UpdatePathControl"
                                    << "UpdateControl" << 1;
    QTest::newRow("driver, later") << "/tmp/dl/zelm_driver_7.1.deb" << false << "UpdatePathDriver" << "UpdateDriver"
                                   << 1;
    QTest::newRow("capitals count as driver") << "/tmp/dl/ZelmControl_2.46.deb" << false << "UpdatePathDriver"
                                              << "UpdateDriver" << 1;
    QTest::newRow("folder name does not count") << "/tmp/zelmcontrol/driver.deb" << false << "UpdatePathDriver"
                                                << "UpdateDriver" << 1;
    // Installing now still stores the path but sets the flag to 0, and the window is expected to
    // disappear.
    QTest::newRow("program, now") << "/tmp/dl/zelmcontrol_2.46.deb" << true << "UpdatePathControl" << "UpdateControl"
                                  << 0;
}

void TestActionsDialog::installerHandOver()
{
    QFETCH(QString, path);
    QFETCH(bool, now);
    QFETCH(QString, pathKey);
    QFETCH(QString, flagKey);
    QFETCH(int, flag);

    for (const char* pszKey : {"UpdatePathControl", "UpdateControl", "UpdatePathDriver", "UpdateDriver"})
        NamedStore().remove(pszKey);
    NamedStore().sync();
    emit m_poDlg->VersionCheck()->sigExecUpdate(now, path);
    QSettings& rStore = NamedStore();
    QCOMPARE(rStore.value(pathKey).toString(), path);
    QCOMPARE(rStore.value(flagKey).toInt(), flag);
    QCOMPARE(rStore.allKeys().filter("Update").size(), 2);
    QCOMPARE(m_poDlg->isVisible(), !now);
}

QTEST_MAIN(TestActionsDialog)
#include "tst_actionsdialog.moc"
