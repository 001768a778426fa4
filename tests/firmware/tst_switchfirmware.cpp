// The firmware variant switch against the stand-in driver: the variant files
// of a folder, the dialog's rows with their Info cases, a real card's switch
// through the worker (not cancelled mid-write), a demo card's code stored and
// read back, and the ways the job ends without writing.
#include <QtTest>
#include <QtWidgets>

#include <functional>
#include <memory>

#include "firmware/dlgswitchfirmware.h"
#include "firmwarejobfixture.h"
#include "setupfile/setupfile.h"
#include "uianswerer.h"

namespace {

// Does something with the switch dialog once it is up (modal, in the job's constructor).
class CDialogPlayer : public QObject {
public:
    // Used for one dialog and then emptied; set it again before the next job.
    std::function<void(CDlgSwitchFirmware&)> fnAct;
    QString sRows;   // the table as the dialog showed it

    CDialogPlayer()
    {
        // The dialog blocks the job's constructor in its own event loop, so the test cannot act on
        // it directly. The timer keeps firing inside that loop and does the clicking from there.
        connect(&m_oTimer, &QTimer::timeout, this, [this] {
            auto* po = qobject_cast<CDlgSwitchFirmware*>(QApplication::activeModalWidget());
            // Message boxes and other modal windows fail the cast and are left alone, and the
            // action waits until the dialog is really on screen.
            if (!po || !po->isVisible() || !fnAct)
                return;
            // Taken before the action runs, since the action may close the dialog.
            sRows = Rows(*po);
            // The action is taken out of the member before it is called, so it runs once: a later
            // tick finds fnAct empty, even if the dialog is still open.
            auto fn = fnAct;
            fnAct = nullptr;
            fn(*po);
        });
        m_oTimer.start(10);
    }

    // "file version cc description use info|..." (hidden columns left out, "Use" as on/off).
    static QString Rows(const CDlgSwitchFirmware& rDlg)
    {
        QStringList listRows;
        const QTableWidget* po = rDlg.poTableWidget;
        for (int r = 0; r < po->rowCount(); ++r) {
            QStringList list;
            for (int c = 0; c < po->columnCount(); ++c) {
                // A demo card hides file and version, so its rows have four parts, as in "0 /
                // Standard firmware / off / currently used", where a real card's rows have six.
                if (po->isColumnHidden(c))
                    continue;
                // The button column and label cells are handled first because they hold widgets;
                // the last branch expects a table item and uses it unchecked.
                if (c == CDlgSwitchFirmware::COL_BUTTON) {
                    list << (po->cellWidget(r, c)->isEnabled() ? "on" : "off");
                } else if (auto* poLabel = qobject_cast<QLabel*>(po->cellWidget(r, c))) {
                    list << "link:" + poLabel->text();
                } else {
                    const QTableWidgetItem* poItem = po->item(r, c);
                    QString s = poItem->text();
                    // The colour is part of the expected result, so red text gets a prefix that
                    // the tests can compare.
                    if (poItem->foreground().color() == Qt::red)
                        s = "red:" + s;
                    list << s;
                }
            }
            listRows << list.join(" / ");
        }
        return listRows.join('|');
    }

    // Presses the real button of the row, so the dialog's own click handling and the button's
    // enabled state are part of the test.
    static void ClickUse(CDlgSwitchFirmware& rDlg, int lRow)
    {
        QTest::mouseClick(qobject_cast<QPushButton*>(rDlg.poTableWidget->cellWidget(lRow, CDlgSwitchFirmware::COL_BUTTON)),
                          Qt::LeftButton);
    }

private:
    QTimer m_oTimer;
};

QString LogText(const CJob& rJob)
{
    return rJob.findChild<QTextEdit*>(QStringLiteral("m_poLog"))->toPlainText();
}

// Waits for the worker to stop and for the Quit button to come back, at most 60 seconds. qWait
// keeps the event loop running, which the job needs to receive the worker's reports. The result
// tells whether the job has stopped running, so a timeout during a write gives false.
bool WaitForEnd(const CJob& rJob)
{
    QElapsedTimer oTimer;
    oTimer.start();
    while ((rJob.IsRunning() || !rJob.findChild<QPushButton*>("m_poButtonQuit")->isEnabled()) &&
           oTimer.elapsed() < 60000)
        QTest::qWait(10);
    return !rJob.IsRunning();
}

// Creates the directory if needed and replaces the whole file. It is written without text
// translation, so a test can later compare it byte for byte. A file that cannot be opened or a
// short write gives false.
bool WriteSetupFile(const QByteArray& ba)
{
    const QString sPath = QString::fromStdString(SetupFilePath());
    QDir().mkpath(QFileInfo(sPath).absolutePath());
    QFile oFile(sPath);
    return oFile.open(QIODevice::WriteOnly | QIODevice::Truncate) && oFile.write(ba) == ba.size();
}

} // namespace

// The message recorder and the dialog player live for the whole run, while init gives each test a
// new firmware folder and a fresh lab. A test queues its replies and the player's action before it
// constructs the job, because the job shows the dialog and asks its question inside its
// constructor.
class TestSwitchFirmware : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase() { DrvLib_vUnload(); }
    void findVariantFiles();
    void rowsOfARealCard();
    void switchRealCard();
    void endsWithoutWriting_data();
    void endsWithoutWriting();
    void noFolderLeavesAnEmptyDialog();
    void demoCardStoresItsCode();
    void demoCardWriteFailureWarns();

private:
    // The same path that init stores as FirmwarePath, so files written here are the ones the
    // dialog lists.
    QString Folder() const { return m_poFolder->path(); }
    std::unique_ptr<QTemporaryDir> m_poFolder;
    std::unique_ptr<CUiAnswerer> m_poUi;
    std::unique_ptr<CDialogPlayer> m_poPlayer;
};

void TestSwitchFirmware::initTestCase()
{
    // Must come before the first QSettings use in init, which takes its storage location from
    // these names.
    QCoreApplication::setOrganizationName("Korvanex GmbH");
    QCoreApplication::setApplicationName("ZelMControl");
    m_poUi.reset(new CUiAnswerer);
    m_poPlayer.reset(new CDialogPlayer);
}

void TestSwitchFirmware::init()
{
    // The driver reads the setup file when it starts, so a demo card left by an earlier test has
    // to go before FreshLab loads it.
    QFile::remove(QString::fromStdString(SetupFilePath()));
    QVERIFY(FreshLab());
    m_poFolder.reset(new QTemporaryDir);
    QVERIFY(m_poFolder->isValid());
    QSettings().setValue("FirmwarePath", Folder());
    // Drops messages, replies and the dialog action that an earlier test, perhaps a failed one,
    // left unused; they would otherwise answer this test's dialogs.
    m_poUi->Take();
    m_poUi->listReplies.clear();
    m_poUi->listFolders.clear();
    m_poPlayer->fnAct = nullptr;
}

void TestSwitchFirmware::findVariantFiles()
{
    // Two of these eight names may be found. Both cc05 files fit and the lower version 003 is the
    // one kept. The name matches in any case, but the upper-case "_CC08" does not. Type 2, another
    // series, a one-digit code and a wrong extension are left out.
    for (const char* psz : {"Lu622xxCtrl_type1_ver004_cc05.kfw", "Lu622xxCtrl_type1_ver003_cc05.kfw",
                            "LU622XXCTRL_TYPE1_VER010_cc07.kfw", "Lu622xxCtrl_type1_ver010_CC08.kfw",
                            "Lu622xxCtrl_type2_ver010_cc09.kfw", "Lu644xxCtrl_type1_ver010_cc10.kfw",
                            "Lu622xxCtrl_type1_ver010_cc1.kfw", "Lu622xxCtrl_type1_ver010_cc11.txt"}) {
        QFile oFile(Folder() + '/' + psz);
        QVERIFY(oFile.open(QIODevice::WriteOnly));
    }
    // A directory whose name fits the pattern must not be taken for a firmware file.
    QVERIFY(QDir(Folder()).mkdir("Lu622xxCtrl_type1_ver010_cc12.kfw"));
    const QString sFolder = Folder() + '/';
    QMap<int32_t, QString> mapExpected{{5, sFolder + "Lu622xxCtrl_type1_ver003_cc05.kfw"},
                                       {7, sFolder + "LU622XXCTRL_TYPE1_VER010_cc07.kfw"}};
    // The same files are expected for both card types, so the series of the card is mapped to the
    // file name prefix and not compared with it directly.
    for (int32_t lType : {0x072210, 0x082210}) {
        CARDINFO stCard = MakeRecord(DEV_LU6);
        stCard.lCardType = lType;   // Lu9 uses the Lu6 files
        QCOMPARE(CDlgSwitchFirmware::FindVariantFiles(&stCard, Folder()), mapExpected);
    }
    CARDINFO stOther = MakeRecord(DEV_NY3);
    QVERIFY(CDlgSwitchFirmware::FindVariantFiles(&stOther, Folder()).isEmpty());
    // A folder that does not exist gives an empty map, the same as one without fitting files; the
    // dialog's label is what tells the two apart.
    QVERIFY(CDlgSwitchFirmware::FindVariantFiles(&stOther, Folder() + "/missing").isEmpty());

    // The dialog says why its table is empty.
    stOther.hDrv = DrvLib_hOpen(stOther.pszDeviceName.constData());
    CDlgSwitchFirmware oDlg(&stOther);
    QCOMPARE(oDlg.poTableWidget->rowCount(), 0);
    QCOMPARE(oDlg.poLabelFWDir->text(), Folder() + "  (no firmware variant file for this card)");
    // Changing to another folder must rewrite the label as well, here with the other reason for an
    // empty table.
    oDlg.slUpdateTable(Folder() + "/missing");
    QCOMPARE(oDlg.poLabelFWDir->text(), Folder() + "/missing  (folder not found or not readable)");
    DrvLib_vClose(stOther.hDrv);
}

// Every Info case in one folder; the first match wins.
void TestSwitchFirmware::rowsOfARealCard()
{
    // Version 26 with code 0 is what the card runs now, so this file becomes the "currently used"
    // row.
    QVERIFY(!WriteFirmware(Folder(), FWFAMILY_LU6, "Lu622xxCtrl", 26, 0).isEmpty());
    QVERIFY(!WriteFirmware(Folder(), FWFAMILY_LU6, "Lu622xxCtrl", 27, 1).isEmpty());
    // The low half of the last argument, 0x4E20, is 20000, the driver build that the Info column
    // has to name.
    QVERIFY(!WriteFirmware(Folder(), FWFAMILY_LU6, "Lu622xxCtrl", 27, 2, 0x00A04E20).isEmpty());   // build 20000
    {
        // The name is valid but the content is not. The row is still listed, with version 0 and
        // code 0 instead of the 27 and 3 of the name, so those columns come from the file's
        // header.
        QFile oBroken(Folder() + "/Lu622xxCtrl_type1_ver027_cc03.kfw");
        QVERIFY(oBroken.open(QIODevice::WriteOnly) && oBroken.write(QByteArray(300, 'x')) == 300);
    }
    QVERIFY(!WriteFirmware(Folder(), FWFAMILY_LU6, "Lu622xxCtrl", 26, 5).isEmpty());

    CARDINFO stCard = MakeRecord(DEV_LU6);
    stCard.hDrv = DrvLib_hOpen(stCard.pszDeviceName.constData());
    QVERIFY(stCard.hDrv);
    CDlgSwitchFirmware oDlg(&stCard);
    // The table is complete once the constructor returns; everything below works on the closed
    // card.
    DrvLib_vClose(stCard.hDrv);
    QCOMPARE(oDlg.windowTitle(), QString("Switch firmware"));
    QCOMPARE(oDlg.poLabelFWDir->text(), Folder());
    QStringList listRows = CDialogPlayer::Rows(oDlg).split('|');
    QCOMPARE(listRows.size(), 5);
    QCOMPARE(listRows[0], QString("Lu622xxCtrl_type1_ver026_cc00.kfw / 26 / 0 / Standard firmware / off / currently used"));
    // The one file that can be used: readable, a known code, no newer driver needed and not
    // running already. Its Info cell is empty, hence the trailing separator.
    QCOMPARE(listRows[1], QString("Lu622xxCtrl_type1_ver027_cc01.kfw / 27 / 1 / DDS firmware / on / "));
    QCOMPARE(listRows[2], QString("Lu622xxCtrl_type1_ver027_cc02.kfw / 27 / 2 / Needs a newer driver / off / "
                                  "red:this firmware requires driver build 20000"));
    QVERIFY2(listRows[3].startsWith("Lu622xxCtrl_type1_ver027_cc03.kfw / 0 / 0 / Broken file / off / red:"),
             qPrintable(listRows[3]));
    // The right side rebuilds the row up to the "red:" mark. A difference means that some reason
    // follows the mark, without fixing its wording.
    QVERIFY(listRows[3] != listRows[3].section(" / red:", 0, 0) + " / red:");
    // Just the start of the link and, below, its visible text are compared, so the address itself
    // may change.
    QVERIFY2(listRows[4].startsWith("Lu622xxCtrl_type1_ver026_cc05.kfw / 26 / 5 / Unknown firmware / off / "
                                    "link:<a href=\"https://"),
             qPrintable(listRows[4]));
    QVERIFY(listRows[4].endsWith("\">Update driver to get more information.</a>"));
    // The dialog is not shown in this test, so isVisible would be false in any case; isHidden
    // tells whether the button was hidden on purpose.
    QVERIFY(!oDlg.poPushButtonChangeDir->isHidden());

    // Use hands the file's path over.
    CDialogPlayer::ClickUse(oDlg, 1);
    QCOMPARE(oDlg.result(), int(QDialog::Accepted));
    QCOMPARE(oDlg.GetSelectedFile(), Folder() + "/Lu622xxCtrl_type1_ver027_cc01.kfw");
}

// The chosen file goes through the worker; closing and cancelling are refused while it writes.
void TestSwitchFirmware::switchRealCard()
{
    QVERIFY(!WriteFirmware(Folder(), FWFAMILY_LU6, "Lu622xxCtrl", 27, 1).isEmpty());
    // The slow card keeps the write going long enough for the attempts to interrupt it below.
    CARDINFO stCard = MakeRecord(DEV_LU6_SLOW);
    // The reply and the click must be queued here, because the constructor below goes through the
    // dialog and the question before it returns.
    m_poUi->listReplies << QMessageBox::Yes;
    m_poPlayer->fnAct = [](CDlgSwitchFirmware& r) { CDialogPlayer::ClickUse(r, 0); };
    {
        CSwitchFirmwareJob oJob(&stCard);
        // The caller's record stays without a handle, so nobody else can close or use the one the
        // job works with.
        QVERIFY(!stCard.hDrv);
        QCOMPARE(m_poUi->Take(), QStringList("Write Firmware: Write firmware \"Lu622xxCtrl\" (Version 27) to device ?"));
        QCOMPARE(oJob.windowTitle(), QString("FW switch Test card 1"));
        // The constructor has already started the worker; no click on Start is involved.
        QVERIFY(oJob.IsRunning());
        QCOMPARE(LogText(oJob), QString("Switching firmware"));
        // Tries the three ways out of the job while the card is being written: cancel, quit and
        // closing the window. The window is shown first, as a refused close can be seen only on a
        // visible one.
        oJob.slCancel();
        oJob.slQuit();
        oJob.show();
        oJob.close();
        QVERIFY(oJob.IsRunning());
        QVERIFY(oJob.isVisible());
        QVERIFY(!oJob.findChild<QPushButton*>("m_poButtonCancel")->isEnabled());

        QVERIFY(WaitForEnd(oJob));
        QCOMPARE(LogText(oJob).split('\n').last(), QString("Finished sucessfully "));
        QCOMPARE(m_poUi->Take(),
                 QStringList("Power cycle needed: Please turn the system off and on to load the new firmware."));
        // Exactly one trace entry for this area: the refused attempts above must not have led to a
        // second write.
        QCOMPARE(CTrace::Count("area=901210"), 1);
        // The same request that was refused during the write now closes the job, and a finished
        // switch counts as accepted.
        QTest::mouseClick(oJob.findChild<QPushButton*>("m_poButtonQuit"), Qt::LeftButton);
        QCOMPARE(oJob.result(), int(QDialog::Accepted));
        // One switch per job.
        QVERIFY(!oJob.findChild<QPushButton*>("m_poButtonStart")->isEnabled());
    }
    // Checked after the job's scope has ended, so handles closed by its destructor are counted
    // too.
    QCOMPARE(CTrace::BadlyClosedHandles(), QStringList());
    // After a power cycle the card runs variant 1.
    DrvLib_vUnload();
    // Loading the driver again stands for the power cycle; the newly written variant becomes
    // active with it.
    QCOMPARE(DrvLib_dwLoad(), uint32_t(DRV_LOAD_OK));
    drv_handle h = DrvLib_hOpen("/dev/zelm1");
    int32_t lActive = 0;
    DrvLib_dwGetParam_i32(h, REG_FW_MAIN_CONTROL_ACTIVE, &lActive);
    DrvLib_vClose(h);
    // In 0x101B0100 the digits 01B are version 27 and the byte 01 after them is the variant code,
    // the two numbers the file was written with.
    QCOMPARE(uint32_t(lActive), 0x101B0100u);
}

void TestSwitchFirmware::endsWithoutWriting_data()
{
    QTest::addColumn<int>("device");
    QTest::addColumn<QString>("action");
    // Expected messages as "icon|title|text", joined by '#'. A row may stop after the title if the
    // text does not matter; an empty string means that no message may appear.
    QTest::addColumn<QString>("seen");
    QTest::addColumn<QString>("ny3Row");   // component of the Ny3 card's file; "": the Lu6 card's

    // The job ends before any dialog comes up, so there is no action to play.
    QTest::newRow("card does not open") << int(DEV_MISSING) << "" << "" << "";
    QTest::newRow("dialog cancelled") << int(DEV_LU6) << "cancel" << "" << "";
    QTest::newRow("Escape") << int(DEV_LU6) << "escape" << "" << "";
    // The title is enough here; the text of the question is checked in switchRealCard.
    QTest::newRow("No at the question") << int(DEV_LU6) << "use" << "question|Write Firmware" << "";
    QTest::newRow("a file of another series")
        << int(DEV_NY3) << "use"
        << "critical|Invalid Firmware|Selected firmware can not be written:\n=> Unknown firmware for this device" << "";
    // Accepted by the check, but the card has no such component: no question, no worker.
    QTest::newRow("an extension file on a card without a hub")
        << int(DEV_NY3) << "use"
        << "warning|Write Firmware|Firmware \"Ny3ExtHX\" (Version 27) can not be written to this device:\n=> This "
           "card has no Hexasync component."
        << "Ny3ExtHX";
}

void TestSwitchFirmware::endsWithoutWriting()
{
    QFETCH(int, device);
    QFETCH(QString, action);
    QFETCH(QString, seen);
    QFETCH(QString, ny3Row);

    // Written for each row: the Lu6 cards list it directly, and it is also the foreign content for
    // the Ny3 card.
    const QString sLu6File = WriteFirmware(Folder(), FWFAMILY_LU6, "Lu622xxCtrl", 27, 1);
    QVERIFY(!sLu6File.isEmpty());
    // The Ny3 card sees a file named for its own family that was made for a Lu6 card, or another component.
    const QString sNy3File = ny3Row.isEmpty() ? sLu6File
                                              : WriteFirmware(Folder(), FWFAMILY_NY3, ny3Row.toLatin1().constData(), 27, 1);
    // The dialog chooses files by name, so the copy gets a name that fits the Ny3 card. What is
    // inside is found out after the choice, which is the case these rows are about.
    QVERIFY(QFile::copy(sNy3File, Folder() + "/Ny330xxCtrl_type1_ver027_cc01.kfw"));
    // Rows that end before the question leave this reply unused; init clears it for the next one.
    m_poUi->listReplies << QMessageBox::No;
    m_poPlayer->fnAct = [action](CDlgSwitchFirmware& r) {
        if (action == "cancel")
            QTest::mouseClick(r.poPushButtonCancel, Qt::LeftButton);
        else if (action == "escape")
            QTest::keyClick(&r, Qt::Key_Escape);
        else
            CDialogPlayer::ClickUse(r, 0);
    };
    CARDINFO stCard = MakeRecord(device);
    {
        CSwitchFirmwareJob oJob(&stCard);
        // The job was over when its constructor returned, so exec has to come back at once with
        // Rejected instead of waiting for a user.
        QCOMPARE(oJob.exec(), int(QDialog::Rejected));
        QVERIFY(!oJob.GetJobStarted());
    }
    QStringList listSeen = m_poUi->Take(&CSeenUi::IconTitleText);
    // Cuts each message to as many parts as the expectation has. "question|Write Firmware" holds
    // one '|', so parts 0 to 1, icon and title, remain. With an empty expectation the icon of an
    // unexpected message would still remain and fail the comparison.
    for (QString& s : listSeen)
        s = s.section('|', 0, seen.count('|'));
    QCOMPARE(listSeen.join('#'), seen);
    if (device != DEV_MISSING)
        QCOMPARE(m_poPlayer->sRows.isEmpty(), false);
    // No write may reach the driver, whichever way the job ended.
    QCOMPARE(CTrace::Count("zelm_dwWriteConfig"), 0);
    QCOMPARE(CTrace::BadlyClosedHandles(), QStringList());
}

void TestSwitchFirmware::noFolderLeavesAnEmptyDialog()
{
    // Without a stored path the dialog has to ask for a folder.
    QSettings().remove("FirmwarePath");
    // An empty answer is what a cancelled folder selection returns.
    m_poUi->listFolders << QString();
    bool bEmpty = false;
    m_poPlayer->fnAct = [&bEmpty](CDlgSwitchFirmware& r) {
        // Starts as false and is set by the player, so the check after the job also proves that
        // the dialog came up.
        bEmpty = r.poTableWidget->rowCount() == 0;
        r.close();
    };
    CARDINFO stCard = MakeRecord(DEV_LU6);
    {
        CSwitchFirmwareJob oJob(&stCard);
        QCOMPARE(oJob.exec(), int(QDialog::Rejected));
    }
    QVERIFY(bEmpty);
    QCOMPARE(m_poUi->Take(), QStringList("folder: Please select the directory containing the firmware files"));
    // The cancelled selection must not be stored, or the next start would no longer ask.
    QVERIFY(!QSettings().contains("FirmwarePath"));
    QCOMPARE(CTrace::Count("zelm_dwWriteConfig"), 0);
}

// A demo card lists the driver's variants at version 999 and keeps the chosen
// code in its setup-file section, which the driver reads at its next start.
void TestSwitchFirmware::demoCardStoresItsCode()
{
    // Type 467472 is 0x072210, the Lu6 type that findVariantFiles uses too. init has already
    // started a lab without this file, so the driver must be started again below to get the demo
    // card.
    QVERIFY(WriteSetupFile("zelm driver setup file - no manual modifications allowed!\n(c) Korvanex GmbH\n\n"
                           "[Demo Card # 01]\nType = 467472\nMemory = 512\nFeatures = 0\n"));
    QVERIFY(FreshLab());
    const QByteArray baDevice = "/dev/zelm5";
    // Opens the card anew on each call, since the driver is reloaded between the rounds. A device
    // that is not a demo card gives -1, which fails the comparison below.
    auto fnActive = [&] {
        drv_handle h = DrvLib_hOpen(baDevice.constData());
        int32_t lDemo = 0, lActive = 0;
        DrvLib_dwGetParam_i32(h, REG_DEMO_CARD, &lDemo);
        DrvLib_dwGetParam_i32(h, REG_FW_MAIN_CONTROL_ACTIVE, &lActive);
        DrvLib_vClose(h);
        return lDemo == 1 ? lActive : -1;
    };
    // Code 1 comes first because the card starts with code 0. The second round then begins with
    // code 1 active and goes back, so each round selects a variant that is not in use.
    for (int lCode : {1, 0}) {
        CARDINFO stCard = MakeRecord(DEV_LU6);
        stCard.pszDeviceName = baDevice;
        stCard.lDemoCard = 1;
        stCard.lFwMainControlActive = fnActive();
        // 0x3E7 is 999, the version of a demo card. The code sits in bits 8 and up: 0x13E70000 is
        // expected before code 1 is chosen, and 0x13E70100 before code 0.
        QCOMPARE(uint32_t(stCard.lFwMainControlActive), 0x13E70000u | uint32_t(1 - lCode) << 8);
        m_poPlayer->fnAct = [lCode](CDlgSwitchFirmware& r) {
            QVERIFY(r.poTableWidget->isColumnHidden(CDlgSwitchFirmware::COL_FILE));
            QVERIFY(r.poTableWidget->isColumnHidden(CDlgSwitchFirmware::COL_VERSION));
            QVERIFY(r.poPushButtonChangeDir->isHidden());
            // The column is hidden but still filled, so its item can be read. Row and code are the
            // same number here.
            QCOMPARE(r.poTableWidget->item(lCode, CDlgSwitchFirmware::COL_VERSION)->text(), QString("999"));
            CDialogPlayer::ClickUse(r, lCode);
        };
        {
            CSwitchFirmwareJob oJob(&stCard);
            QCOMPARE(oJob.exec(), int(QDialog::Accepted));
        }
        const QString sUsed = lCode == 1 ? "0 / Standard firmware / off / currently used|1 / DDS firmware / on / "
                                         : "0 / Standard firmware / on / |1 / DDS firmware / off / currently used";
        QCOMPARE(m_poPlayer->sRows, sUsed);
        // The value 99 is no variant code. It is also passed as the default, so a missing entry
        // shows up as 99 and not as a valid code 0.
        uint32_t dwCode = 99;
        QVERIFY(SetupReadInt("Demo Card # 01", "FWCustomCode", &dwCode, 99, false));
        QCOMPARE(dwCode, uint32_t(lCode));
        // The stored code takes effect at the next start of the driver; the following round relies
        // on this reload.
        DrvLib_vUnload();
        QCOMPARE(DrvLib_dwLoad(), uint32_t(DRV_LOAD_OK));
    }
    // A demo card's choice goes to the setup file alone, without a write to the card and without a
    // question or a power cycle message.
    QCOMPARE(CTrace::Count("zelm_dwWriteConfig"), 0);
    QCOMPARE(m_poUi->Take(), QStringList());
}

void TestSwitchFirmware::demoCardWriteFailureWarns()
{
    // Kept in a variable because the file is compared with it at the end.
    const QByteArray baSetup("zelm driver setup file - no manual modifications allowed!\n(c) Korvanex GmbH\n\n"
                             "[Demo Card # 01]\nType = 467472\nMemory = 512\nFeatures = 0\n");
    QVERIFY(WriteSetupFile(baSetup));
    QVERIFY(FreshLab());
    CARDINFO stCard = MakeRecord(DEV_LU6);
    stCard.pszDeviceName = "/dev/zelm5";
    stCard.lDemoCard = 1;
    m_poPlayer->fnAct = [](CDlgSwitchFirmware& r) { CDialogPlayer::ClickUse(r, 1); };
    // Switched on after the setup file and the lab are ready and off again right after the job, so
    // the failure hits the job's own write and no later test.
    SetupFailWriteForTest(1);
    {
        CSwitchFirmwareJob oJob(&stCard);
        // A code that could not be stored counts as no switch, although the user chose a variant.
        QCOMPARE(oJob.exec(), int(QDialog::Rejected));
    }
    SetupFailWriteForTest(0);
    const QStringList listSeen = m_poUi->Take();
    QCOMPARE(listSeen.size(), 1);
    QVERIFY2(listSeen.first().startsWith("Switch firmware: The firmware variant could not be stored"),
             qPrintable(listSeen.first()));
    QFile oFile(QString::fromStdString(SetupFilePath()));
    QVERIFY(oFile.open(QIODevice::ReadOnly));
    // The failed write must leave the old file complete, byte for byte, or the demo card's other
    // settings would be lost with it.
    QCOMPARE(oFile.readAll(), baSetup);
}

QTEST_MAIN(TestSwitchFirmware)
#include "tst_switchfirmware.moc"
