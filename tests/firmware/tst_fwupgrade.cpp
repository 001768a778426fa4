// The firmware upgrade job against the stand-in driver: what it shows when it
// opens, a run with its result lines and box, the dialog locked while a slow
// write runs, the hidden manual choice, a second run on a fresh handle, and
// every handle closed exactly once.
#include <QtTest>
#include <QtWidgets>

#include <memory>

#include "firmware/firmware_upgrade.h"
#include "firmware/firmwareupdatebase.h"
#include "firmwarejobfixture.h"
#include "uianswerer.h"

namespace {

// The tests reach the widgets by object name, so m_poLog must stay the name of the log. Plain text
// gives one line per paragraph, which the tests split at the newline.
QString LogText(const CJob& rJob)
{
    return rJob.findChild<QTextEdit*>(QStringLiteral("m_poLog"))->toPlainText();
}

// Colour, bold and escaped characters are lost in plain text, so checks on them need the markup.
QString LogHtml(const CJob& rJob)
{
    return rJob.findChild<QTextEdit*>(QStringLiteral("m_poLog"))->toHtml();
}

QPushButton* Button(const CJob& rJob, const char* pszName)
{
    return rJob.findChild<QPushButton*>(QLatin1String(pszName));
}

// "Start Cancel Quit" as far as enabled.
QString EnabledButtons(const CJob& rJob)
{
    QStringList list;
    // The first ten characters, "m_poButton", are common to the three names, so psz + 10 leaves
    // "Start", "Cancel" or "Quit".
    for (const char* psz : {"m_poButtonStart", "m_poButtonCancel", "m_poButtonQuit"})
        if (Button(rJob, psz)->isEnabled())
            list << QString::fromLatin1(psz + 10);
    // With no button enabled this is an empty string, which is how the test of the locked dialog
    // reads it.
    return list.join(QLatin1Char(' '));
}

bool WaitForEnd(const CJob& rJob)
{
    // A write of a few images takes well under a second; the bound only guards.
    QElapsedTimer oTimer;
    oTimer.start();
    // Both conditions must hold before the wait ends, so a caller sees the buttons as the finished
    // run leaves them. qWait keeps the event loop turning, without which the worker's reports
    // would not be handled in this thread.
    while ((rJob.IsRunning() || !Button(rJob, "m_poButtonQuit")->isEnabled()) && oTimer.elapsed() < 60000)
        QTest::qWait(10);
    // Tells only whether the run is over; the state of the buttons is left for the caller to
    // compare.
    return !rJob.IsRunning();
}

} // namespace

class TestFwUpgrade : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase() { DrvLib_vUnload(); }
    void statusAtOpen_data();
    void statusAtOpen();
    void resultLines_data();
    void resultLines();
    void runWritesAndReports_data();
    void runWritesAndReports();
    void slowWriteLocksTheDialog();
    void manualChoiceKeys();
    void upToDateCardTakesAManualFile();
    void manualFileTheCardCannotTake_data();
    void manualFileTheCardCannotTake();
    void quitBeforeStartClosesTheHandleOnce();

private:
    QString Folder() const { return m_poFolder->path(); }
    // Replaced for every row, and the old directory is deleted with its files, so no row finds
    // firmware written by an earlier one.
    std::unique_ptr<QTemporaryDir> m_poFolder;
    // One answerer serves the whole run, so replies and seen boxes would carry over from test to
    // test if init() did not empty them.
    std::unique_ptr<CUiAnswerer> m_poUi;
};

void TestFwUpgrade::initTestCase()
{
    m_poUi.reset(new CUiAnswerer);
}

void TestFwUpgrade::init()
{
    // Later checks compare absolute call counts, for example exactly one control write in two rows
    // in turn, so each row has to begin with a fresh trace.
    QVERIFY(FreshLab());
    m_poFolder.reset(new QTemporaryDir);
    QVERIFY(m_poFolder->isValid());
    // The result is dropped on purpose: boxes left by a row that stopped early must not count in
    // the next one.
    m_poUi->Take();
    m_poUi->listReplies.clear();
}

void TestFwUpgrade::statusAtOpen_data()
{
    QTest::addColumn<int>("device");
    QTest::addColumn<int>("controlVersion");   // 0: no file
    // Two values are patterns rather than text: "__FOLDER__" stands for the path of the temporary
    // folder, which is not known when the table is built because init() runs later, and an ending
    // ": " means that only the start of the line is compared.
    QTest::addColumn<QString>("lastLine");
    QTest::addColumn<bool>("startEnabled");
    QTest::addColumn<bool>("handleOpen");

    // The rows with 27 and 26 stand on either side of the rule: only a file newer than the card's
    // control firmware enables Start and keeps the handle open.
    QTest::newRow("newer control") << int(DEV_LU6) << 27 << "Press Start button to do the update ..." << true << true;
    QTest::newRow("equal control") << int(DEV_LU6) << 26 << "Firmware is up to date. No update needed." << false
                                   << false;
    QTest::newRow("folder without a file for the card")
        << int(DEV_LU6) << 0 << "__FOLDER__" << false << false;
    // The older series go through the kernel driver, which this test does not preload.
    QTest::newRow("older series, kernel driver not reachable")
        << int(DEV_KA7) << 0 << "Kernel driver not accessible: " << false << false;
    QTest::newRow("card does not open") << int(DEV_MISSING) << 27 << "Could not open card..." << false << false;
}

void TestFwUpgrade::statusAtOpen()
{
    QFETCH(int, device);
    QFETCH(int, controlVersion);
    QFETCH(QString, lastLine);
    QFETCH(bool, startEnabled);
    QFETCH(bool, handleOpen);

    // With 0 the folder holds only the Lu644xxCtrl file. Its version 30 is higher than the others
    // on purpose: if it were taken for this card, the row with the equal version would offer an
    // update and fail.
    if (controlVersion)
        QVERIFY(!WriteFirmware(Folder(), FWFAMILY_LU6, "Lu622xxCtrl", controlVersion).isEmpty());
    // A file of another family is no file for this card.
    QVERIFY(!WriteFirmware(Folder(), FWFAMILY_LU6, "Lu644xxCtrl", 30).isEmpty());
    // The record is declared outside the block so that it outlives the job that gets its address.
    // The block ends the job before the handles are checked, so closes done by its destructor are
    // counted too.
    CARDINFO stCard = MakeRecord(device);
    {
        CFwUpgrade oJob(&stCard, Folder());
        QCOMPARE(oJob.windowTitle(), QString("Firmware Upgrade Test card %1").arg(device));
        const QStringList listLines = LogText(oJob).split(QLatin1Char('\n'));
        if (lastLine == QLatin1String("__FOLDER__")) {
            QCOMPARE(listLines.last(), Folder());
            // The path stands alone on the last line, so the sentence before it is found one line
            // up.
            QCOMPARE(listLines.at(listLines.size() - 2), QString("No firmware file for this card was found in the folder:"));
        } else if (lastLine.endsWith(QLatin1String(": "))) {
            QVERIFY2(listLines.last().startsWith(lastLine), qPrintable(listLines.last()));   // a system text follows
        } else {
            QCOMPARE(listLines.last(), lastLine);
        }
        if (device == DEV_LU6)
            QVERIFY2(listLines.first().startsWith("Firmware version Status:"), qPrintable(listLines.first()));
        QCOMPARE(Button(oJob, "m_poButtonStart")->isEnabled(), startEnabled);
        // In every row the handle is open just when Start is enabled: a job with nothing to write
        // does not hold on to the card.
        QCOMPARE(oJob.DriverHandle() != nullptr, handleOpen);
        QCOMPARE(CTrace::Count("zelm_dwWriteConfig"), 0);
    }
    QCOMPARE(CTrace::BadlyClosedHandles(), QStringList());
    // Whatever is wrong at opening is told in the log only, without a box.
    QCOMPARE(m_poUi->Take(), QStringList());
}

// The log line of each kind of record, handed to the job as the worker would.
void TestFwUpgrade::resultLines_data()
{
    QTest::addColumn<bool>("finished");
    QTest::addColumn<uint>("code");
    QTest::addColumn<QString>("text");
    // A bar stands for a line break, so "failed:|<i>EEProm</i> failed" is two lines in the log.
    QTest::addColumn<QString>("plainLines");
    // A piece that the markup must contain; empty skips the check.
    QTest::addColumn<QString>("htmlPart");
    QTest::addColumn<QString>("box");

    QTest::newRow("success") << true << 0u << "" << "Finished sucessfully " << "font-weight:600"
                             << "Power cycle needed: Please turn the system off and on to load the new firmware.";
    QTest::newRow("minimum driver") << true << uint(JOBRESULT_MINDRIVER) << ""
                                    << "Minimum driver version check failed. Please update the driver first. Firmware "
                                       "update aborted."
                                    << "color:#ff0000" << "";
    QTest::newRow("minimum control firmware")
        << true << uint(JOBRESULT_MINCTRLFW) << ""
        << "Minimum Ctrl firmware version check failed. Firmware update aborted." << "color:#ff0000" << "";
    // A code without a message of its own is shown in hexadecimal.
    QTest::newRow("driver code without text") << true << 0x10bu << "" << "Error occurred (0x10b)" << "color:#ff0000"
                                              << "";
    // The text looks like markup but must reach the reader letter by letter. The plain text shows
    // the tags, and the markup must hold them escaped, or the log would swallow them and print in
    // italics.
    QTest::newRow("failure with text, shown as it is")
        << true << uint(JOBRESULT_FAILED) << "<i>EEProm</i> failed"
        << "Update of one or more devices failed:|<i>EEProm</i> failed" << "&lt;i&gt;EEProm" << "";
    QTest::newRow("phase text in bold") << false << 0u << "Writing <x>" << "Writing <x>" << "&lt;x&gt;" << "";
    // An unfinished record without text leaves the log empty.
    QTest::newRow("progress only") << false << 0u << "" << "" << "" << "";
}

void TestFwUpgrade::resultLines()
{
    QFETCH(bool, finished);
    QFETCH(uint, code);
    QFETCH(QString, text);
    QFETCH(QString, plainLines);
    QFETCH(QString, htmlPart);
    QFETCH(QString, box);

    QVERIFY(!WriteFirmware(Folder(), FWFAMILY_LU6, "Lu622xxCtrl", 27).isEmpty());
    CARDINFO stCard = MakeRecord(DEV_LU6);
    CFwUpgrade oJob(&stCard, Folder());
    // Opening the job has already written its status lines; they go, so that the comparison sees
    // only what this record adds.
    oJob.findChild<QTextEdit*>(QStringLiteral("m_poLog"))->clear();
    // Puts Quit in the state it has during a run. Otherwise the last check could not tell whether
    // the record enabled it.
    Button(oJob, "m_poButtonQuit")->setEnabled(false);
    JOBINFO stInfo;
    stInfo.bFinished = finished;
    stInfo.dwError = code;
    const QByteArray baText = text.toLocal8Bit();
    // pvData points into this array, so it has to live until ProcessJobInfo() returns.
    QByteArray baData = baText + '\0';
    stInfo.pvData = text.isEmpty() ? nullptr : baData.data();
    oJob.ProcessJobInfo(&stInfo);

    QCOMPARE(LogText(oJob).split(QLatin1Char('\n')).join(QLatin1Char('|')), plainLines);
    if (!htmlPart.isEmpty())
        QVERIFY2(LogHtml(oJob).contains(htmlPart), qPrintable(LogHtml(oJob)));
    QCOMPARE(m_poUi->Take().join(QLatin1Char('|')), box);
    // Quit comes back with the end of a run only.
    QCOMPARE(Button(oJob, "m_poButtonQuit")->isEnabled(), finished);
}

void TestFwUpgrade::runWritesAndReports_data()
{
    QTest::addColumn<int>("device");
    QTest::addColumn<uint>("minDriver");
    QTest::addColumn<QString>("lastLine");
    // Counts attempts, not successes: the row with the failing write expects 1, while a refused
    // driver version expects 0 because the check comes before any write.
    QTest::addColumn<int>("controlWrites");
    QTest::addColumn<QString>("buttonsAfter");

    QTest::newRow("success") << int(DEV_LU6) << 0u << "Finished sucessfully " << 1 << "Quit";
    QTest::newRow("write fails") << int(DEV_LU6_FAILCONTROL) << 0u << "Error occurred (0x11f)" << 1 << "Start Quit";
    QTest::newRow("needs a newer driver")
        << int(DEV_LU6) << 20000u
        << "Minimum driver version check failed. Please update the driver first. Firmware update aborted." << 0
        << "Start Quit";
}

// A run through the worker; afterwards Start is offered only while something is left to write.
void TestFwUpgrade::runWritesAndReports()
{
    QFETCH(int, device);
    QFETCH(uint, minDriver);
    QFETCH(QString, lastLine);
    QFETCH(int, controlWrites);
    QFETCH(QString, buttonsAfter);

    QVERIFY(!WriteFirmware(Folder(), FWFAMILY_LU6, "Lu622xxCtrl", 27, 0, minDriver).isEmpty());
    CARDINFO stCard = MakeRecord(device);
    {
        CFwUpgrade oJob(&stCard, Folder());
        QVERIFY(Button(oJob, "m_poButtonStart")->isEnabled());
        QTest::mouseClick(Button(oJob, "m_poButtonStart"), Qt::LeftButton);
        QVERIFY(oJob.GetJobStarted());
        QVERIFY(WaitForEnd(oJob));
        const QStringList listLines = LogText(oJob).split(QLatin1Char('\n'));
        // The status lines from opening are gone by now: a start empties the log, so this line is
        // the first.
        QCOMPARE(listLines.first(), QString("Firmware update started..."));
        QCOMPARE(listLines.last(), lastLine);
        QCOMPARE(EnabledButtons(oJob), buttonsAfter);
        if (!buttonsAfter.contains("Start")) {
            // Start again writes nothing twice and opens nothing.
            const int lOpens = CTrace::Count("zelm_hOpen");
            // Called directly because a click on the disabled button would never reach the slot.
            oJob.slStart();
            QVERIFY(!oJob.IsRunning());
            QCOMPARE(CTrace::Count("zelm_hOpen"), lOpens);
        }
        QCOMPARE(CTrace::Count("area=901210"), controlWrites);
        const QStringList listBoxes = m_poUi->Take();
        // The condition picks out the success row, the only one that ends with the power cycle
        // box.
        QCOMPARE(listBoxes.size(), device == DEV_LU6 && minDriver == 0 ? 1 : 0);
        // The log's own font again.
        QVERIFY(oJob.findChild<QTextEdit*>(QStringLiteral("m_poLog"))->font().family() != QLatin1String("Courier"));
        // Quit and the destructor at the end of the block both follow a finished run; the check
        // after the block shows that together they close each handle once.
        QTest::mouseClick(Button(oJob, "m_poButtonQuit"), Qt::LeftButton);
    }
    QCOMPARE(CTrace::BadlyClosedHandles(), QStringList());
}

// While the worker writes, nothing stops or closes the job, and the manual
// choice stays away from the updater.
void TestFwUpgrade::slowWriteLocksTheDialog()
{
    QVERIFY(!WriteFirmware(Folder(), FWFAMILY_LU6, "Lu622xxCtrl", 27).isEmpty());
    CARDINFO stCard = MakeRecord(DEV_LU6_SLOW);
    {
        CFwUpgrade oJob(&stCard, Folder());
        oJob.show();
        QVERIFY(QTest::qWaitForWindowExposed(&oJob));
        QTest::mouseClick(Button(oJob, "m_poButtonStart"), Qt::LeftButton);
        // The job stays running until its final report is handled here, so
        // these checks all fall inside the run.
        QVERIFY(oJob.IsRunning());
        QCOMPARE(EnabledButtons(oJob), QString());
        // Escape rejects a QDialog by default, so the job has to hold it back, also with Shift.
        QTest::keyClick(&oJob, Qt::Key_Escape);
        QTest::keyClick(&oJob, Qt::Key_Escape, Qt::ShiftModifier);
        oJob.close();
        QVERIFY(oJob.isVisible());
        // The slots are called past their disabled buttons: they must refuse by themselves during
        // a run.
        oJob.slQuit();
        oJob.slCancel();
        QTest::keyClick(&oJob, Qt::Key_D, Qt::ControlModifier | Qt::AltModifier);
        // An empty list proves that the key combination opened no question.
        QCOMPARE(m_poUi->Take(), QStringList());
        QVERIFY(oJob.IsRunning());
        QVERIFY(oJob.isVisible());

        QVERIFY(WaitForEnd(oJob));
        QCOMPARE(LogText(oJob).split(QLatin1Char('\n')).last(), QString("Finished sucessfully "));
        QCOMPARE(CTrace::Count("area=901210"), 1);
        m_poUi->Take();
        QTest::mouseClick(Button(oJob, "m_poButtonQuit"), Qt::LeftButton);
        QVERIFY(!oJob.isVisible());
    }
    QCOMPARE(CTrace::BadlyClosedHandles(), QStringList());
}

// Only Ctrl+Alt+D opens the manual choice, and only on a card with an updater.
void TestFwUpgrade::manualChoiceKeys()
{
    QVERIFY(!WriteFirmware(Folder(), FWFAMILY_LU6, "Lu622xxCtrl", 26).isEmpty());
    const struct {
        int lDevice;
        Qt::KeyboardModifiers oModifiers;
        bool bAsks;
    } astCases[] = {
        {DEV_LU6, Qt::ControlModifier | Qt::AltModifier, true},
        {DEV_LU6, Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier, false},
        {DEV_LU6, Qt::ControlModifier, false},
        {DEV_KA7, Qt::ControlModifier | Qt::AltModifier, false},
    };
    for (const auto& c : astCases) {
        CARDINFO stCard = MakeRecord(c.lDevice);
        CFwUpgrade oJob(&stCard, Folder());
        // Answering No ends the choice at its first question. Cases that ask nothing leave the
        // reply unused, so it is cleared before the next case.
        m_poUi->listReplies << QMessageBox::No;
        QTest::keyClick(&oJob, Qt::Key_D, c.oModifiers);
        const QStringList listSeen = m_poUi->Take();
        QCOMPARE(listSeen.size(), c.bAsks ? 1 : 0);
        if (c.bAsks)
            QVERIFY(listSeen.first().startsWith("Manual Firmware Selection: "));
        m_poUi->listReplies.clear();
    }
    QCOMPARE(CTrace::Count("zelm_dwWriteConfig"), 0);
}

// A current card closes its handle; a confirmed file reopens it and starts
// the run, and a second confirmed file replaces the first worker, which
// takes its handle with it.
void TestFwUpgrade::upToDateCardTakesAManualFile()
{
    // Version 26 equals the card's, so opening offers no update, yet a file confirmed by hand is
    // written all the same.
    const QString sFile = WriteFirmware(Folder(), FWFAMILY_LU6, "Lu622xxCtrl", 26);
    QVERIFY(!sFile.isEmpty());
    CARDINFO stCard = MakeRecord(DEV_LU6);
    {
        CFwUpgrade oJob(&stCard, Folder());
        QVERIFY(!oJob.DriverHandle());
        QVERIFY(!Button(oJob, "m_poButtonStart")->isEnabled());
        for (int lRun = 1; lRun <= 2; ++lRun) {
            m_poUi->listReplies << QMessageBox::Yes;
            QVERIFY(oJob.Updater()->CheckAndConfirmFirmwareFile(sFile));
            QVERIFY(oJob.IsRunning());
            QVERIFY(WaitForEnd(oJob));
            QCOMPARE(LogText(oJob).split(QLatin1Char('\n')).last(), QString("Finished sucessfully "));
            QCOMPARE(CTrace::Count("area=901210"), lRun);
            // One open when the dialog looked at the card, plus one for each run: 2 after the
            // first, 3 after the second.
            QCOMPARE(CTrace::Count("zelm_hOpen name=\"/dev/zelm0\""), 1 + lRun);
            QCOMPARE(EnabledButtons(oJob), QString("Quit"));
            m_poUi->Take();
        }
        // The first run's handle went with its worker.
        QCOMPARE(CTrace::Count("zelm_vClose"), 2);
    }
    QCOMPARE(CTrace::BadlyClosedHandles(), QStringList());
}

void TestFwUpgrade::manualFileTheCardCannotTake_data()
{
    QTest::addColumn<bool>("otherUpdate");   // the folder also holds an update the card takes

    QTest::newRow("nothing else to update") << false;
    QTest::newRow("another update in the folder") << true;
}

// Ctrl+Alt+D with a file that the check accepts but that nothing on the
// card takes: a warning in place of the question, and no run, whatever
// else the folder would update.
void TestFwUpgrade::manualFileTheCardCannotTake()
{
    QFETCH(bool, otherUpdate);
    const QString sFile = WriteFirmware(Folder(), FWFAMILY_NY3, "Ny3ExtHX", 9);
    QVERIFY(!sFile.isEmpty());
    if (otherUpdate)
        QVERIFY(!WriteFirmware(Folder(), FWFAMILY_NY3, "Ny3Power", 99).isEmpty());
    CARDINFO stCard = MakeRecord(DEV_NY3);
    {
        CFwUpgrade oJob(&stCard, Folder());
        oJob.show();
        QVERIFY(QTest::qWaitForWindowExposed(&oJob));
        QCOMPARE(Button(oJob, "m_poButtonStart")->isEnabled(), otherUpdate);
        m_poUi->listReplies << QMessageBox::Yes << QMessageBox::Yes;
        m_poUi->listFolders << Folder();
        m_poUi->fnSeen = [&](const CSeenUi& st) {
            if (st.eKind == CSeenUi::Folder)
                if (auto* po = qobject_cast<QFileDialog*>(QApplication::activeModalWidget()))
                    if (auto* poEdit = po->findChild<QLineEdit*>("fileNameEdit"))
                        poEdit->setText(QFileInfo(sFile).fileName());
        };
        QTest::keyClick(&oJob, Qt::Key_D, Qt::ControlModifier | Qt::AltModifier);
        m_poUi->fnSeen = nullptr;
        const QStringList listSeen = m_poUi->Take();
        QCOMPARE(listSeen.size(), 3);
        QCOMPARE(listSeen.last(), QString("Write Firmware: Firmware \"Ny3ExtHX\" (Version 9) can not be written to this "
                                          "device:\n=> This card has no Hexasync component."));
        QVERIFY(!oJob.GetJobStarted());
        QVERIFY(!oJob.IsRunning());
        QCOMPARE(CTrace::Count("zelm_dwWriteConfig"), 0);
        QCOMPARE(CTrace::Count("zelm_hOpen name=\"/dev/zelm2\""), 1);
    }
    QCOMPARE(CTrace::BadlyClosedHandles(), QStringList());
}

void TestFwUpgrade::quitBeforeStartClosesTheHandleOnce()
{
    QVERIFY(!WriteFirmware(Folder(), FWFAMILY_LU6, "Lu622xxCtrl", 27).isEmpty());
    CARDINFO stCard = MakeRecord(DEV_LU6);
    {
        CFwUpgrade oJob(&stCard, Folder());
        QVERIFY(oJob.DriverHandle());
        QTest::mouseClick(Button(oJob, "m_poButtonQuit"), Qt::LeftButton);
        // Quit itself closes the handle, before the job is destroyed, so the destructor must find
        // nothing left to close. The count of 1 after the block shows this.
        QVERIFY(!oJob.DriverHandle());
        QCOMPARE(oJob.result(), int(QDialog::Accepted));
        QVERIFY(!oJob.GetJobStarted());
    }
    QCOMPARE(CTrace::Count("zelm_vClose"), 1);
    QCOMPARE(CTrace::BadlyClosedHandles(), QStringList());
}

QTEST_MAIN(TestFwUpgrade)
#include "tst_fwupgrade.moc"
