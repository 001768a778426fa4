// The job dialog and its worker: button states through a run, a loop and a
// cancel, the report hand-shake, Escape and close rules, a failed start, the
// result-tree copy, and the end of a job in automatic mode (exit codes).
#include <QtTest>
#include <QtWidgets>

#include <atomic>

#include "program/globals.h"
#include "jobs/jobthread.h"
#include "uianswerer.h"

namespace {

// A worker that reports, waits for the acknowledgement, and then ends with a
// chosen result once the test opens its gate (or when it is cancelled).
class CTestThread : public CJobThread {
public:
    // The flags are atomic because the worker thread and the test's thread use them at the same
    // time. m_dwResult can be a plain value since it is set before the thread starts.
    std::atomic<bool> m_bGate{false};
    std::atomic<bool> m_bPassedWait{false};
    std::atomic<bool> m_bSawLoop{false};
    uint32_t m_dwResult = 0;

protected:
    uint32_t DoJob() override
    {
        m_bSawLoop = IsLoop();
        const char szText[] = "working";
        // sizeof includes the terminating zero, which ProcessJobInfo() relies on when it reads the
        // data as a C string.
        SendJobInfo(0, false, szText, sizeof(szText), true, 42.0);
        m_bPassedWait = true;
        // The cancel flag has to end this loop too; otherwise a cancel with the gate still closed
        // would wait for the worker forever.
        while (!m_bGate && !IsCancelled())
            QThread::msleep(2);
        // A cancel wins over the chosen result, even when the gate was opened as well.
        return IsCancelled() ? JOBRESULT_CANCELLED : m_dwResult;
    }
};

class CTestJob : public CJob {
public:
    // With a null card the job runs without opening a device, which is how most tests here get
    // along without a driver.
    CTestJob(CARDINFO* pstCard, bool bLoopAllowed) : CJob(pstCard, bLoopAllowed) {}

    // The cast holds because NewWorker() puts a CTestThread into m_poThread. The result is null
    // after a cancel, so a pointer kept from before must not be used then.
    CTestThread* Worker() const { return static_cast<CTestThread*>(m_poThread); }
    uint32_t m_dwResultOnStart = 0;
    QStringList m_listTexts;
    QList<uint32_t> m_listFinal;

    // Sorts the reports so that tests can compare them: the final one adds its result code to
    // m_listFinal, others add their text. A report without data that is not final leaves no trace.
    void ProcessJobInfo(JOBINFO* pstJobInfo) override
    {
        if (pstJobInfo->bFinished)
            m_listFinal << pstJobInfo->dwError;
        else if (pstJobInfo->pvData)
            m_listTexts << QString::fromLatin1(static_cast<const char*>(pstJobInfo->pvData));
    }
    // The worker has to exist before the base class starts the job, so it is created first.
    // slLoop() does the same.
    void slStart() override
    {
        NewWorker();
        CJob::slStart();
    }
    void slLoop() override
    {
        NewWorker();
        CJob::slLoop();
    }

    // Enabled state of Start, Loop, Cancel, Save log and Quit, e.g. "10101".
    QString Buttons() const
    {
        QString s;
        for (const QPushButton* po : {m_poButtonStart, m_poButtonLoop, m_poButtonCancel, m_poButtonSave,
                                      m_poButtonQuit})
            s += po->isEnabled() ? '1' : '0';
        return s;
    }
    QString Log() const { return m_poLog->toPlainText(); }
    QTreeWidget* Tree() const { return m_poTree; }
    void ShowTreePage() { poStackedWidget->setCurrentWidget(poPageTree); }
    // The button is found by its object name. A failed QVERIFY leaves just this helper, and the
    // calling test carries on. Clicking a disabled button does nothing.
    void Click(const char* pszButton)
    {
        QPushButton* po = findChild<QPushButton*>(pszButton);
        QVERIFY(po);
        po->click();
    }

private:
    void NewWorker()
    {
        // The worker of the previous run is removed before the pointer is overwritten, so a dialog
        // can start its job repeatedly.
        DeleteWorker();
        CTestThread* po = new CTestThread;
        // The result is copied before the thread starts. Changing m_dwResultOnStart later affects
        // the next run, not the current one.
        po->m_dwResult = m_dwResultOnStart;
        m_poThread = po;
    }
};

} // namespace

class TstJobDialog : public QObject {
    Q_OBJECT

private slots:
    // Runs after every data row, so the automatic mode set by automaticEnd() cannot leak into the
    // next one.
    void cleanup() { ResetCommandLineGlobals(); }
    void buttonsThroughRun_data();
    void buttonsThroughRun();
    void failedStart_data();
    void failedStart();
    void failedStartTextIsPlain();
    void escape_data();
    void escape();
    void closeWhileRunning_data();
    void closeWhileRunning();
    void copyTree();
    void automaticEnd_data();
    void automaticEnd();
};

void TstJobDialog::buttonsThroughRun_data()
{
    QTest::addColumn<bool>("loopAllowed");
    QTest::addColumn<QString>("startButton");
    QTest::addColumn<bool>("cancel");
    QTest::addColumn<uint>("result");

    QTest::newRow("start, run to the end") << true << "m_poButtonStart" << false << 0u;
    QTest::newRow("start, job fails") << false << "m_poButtonStart" << false << 517u;
    // For cancelled rows 32 is the expected value of JOBRESULT_CANCELLED, which the worker returns
    // by itself.
    QTest::newRow("loop, cancelled") << true << "m_poButtonLoop" << true << 32u;
    QTest::newRow("no loop permission, cancelled") << false << "m_poButtonStart" << true << 32u;
}

void TstJobDialog::buttonsThroughRun()
{
    QFETCH(bool, loopAllowed);
    QFETCH(QString, startButton);
    QFETCH(bool, cancel);
    QFETCH(uint, result);
    // Idle means Start, Save log and Quit enabled and Cancel disabled; the second digit, Loop,
    // follows the permission. While running, "00101" leaves Cancel and Quit.
    const QString sIdle = loopAllowed ? "11011" : "10011";

    CTestJob oJob(nullptr, loopAllowed);
    oJob.m_dwResultOnStart = result;
    QCOMPARE(oJob.Buttons(), sIdle);
    QVERIFY(!oJob.GetJobStarted());

    oJob.Click(startButton.toLatin1().constData());
    QCOMPARE(oJob.Buttons(), QString("00101"));
    QVERIFY(oJob.IsRunning() && oJob.GetJobStarted());
    CTestThread* poWorker = oJob.Worker();
    QVERIFY(poWorker);

    // The worker stays blocked until the dialog has handled its report.
    QThread::msleep(100);
    // The sleep runs no event loop, so the dialog cannot have acknowledged the report yet. The
    // QTRY_VERIFY that follows processes events and thereby releases the worker.
    QVERIFY(!poWorker->m_bPassedWait);
    QTRY_VERIFY(poWorker->m_bPassedWait);
    QCOMPARE(oJob.m_listTexts, QStringList() << "working");
    QCOMPARE(bool(poWorker->m_bSawLoop), startButton == "m_poButtonLoop");

    if (cancel) {
        oJob.Click("m_poButtonCancel");
        QVERIFY(!oJob.Worker());   // the worker has ended and is gone
    } else {
        // Once the gate is open the worker returns its result, and the final report reaches the
        // dialog while QTRY_COMPARE processes events.
        poWorker->m_bGate = true;
        QTRY_COMPARE(oJob.m_listFinal.size(), 1);
    }
    // Exactly one final report is expected per run, whether the job ended by itself or was
    // cancelled.
    QCOMPARE(oJob.m_listFinal, QList<uint32_t>() << result);
    QCOMPARE(oJob.Buttons(), sIdle);
    QVERIFY(!oJob.IsRunning());
    QVERIFY(oJob.GetJobStarted());

    // A finished dialog runs its job again with a fresh worker.
    oJob.Click("m_poButtonStart");
    QCOMPARE(oJob.Buttons(), QString("00101"));
    QVERIFY(oJob.Worker());
    // The test has processed no events since this start, so the worker may still be waiting for
    // its acknowledgement. The cancel has to release it from there as well.
    oJob.Click("m_poButtonCancel");
    QCOMPARE(oJob.Buttons(), sIdle);
}

void TstJobDialog::failedStart_data()
{
    QTest::addColumn<bool>("viaLoop");
    QTest::newRow("start") << false;
    QTest::newRow("loop") << true;
}

void TstJobDialog::failedStart()
{
    QFETCH(bool, viaLoop);
    // No driver is loaded in this test, so no card can be opened.
    CARDINFO stCard;
    stCard.pszDeviceName = "/dev/zelm0";
    CTestJob oJob(&stCard, false);
    // The dialog has no loop permission, so its Loop button is disabled and a click would do
    // nothing. The slot is called directly instead.
    if (viaLoop)
        oJob.slLoop();
    else
        oJob.Click("m_poButtonStart");
    QCOMPARE(oJob.Buttons(), QString("10011"));
    QVERIFY(!oJob.GetJobStarted());
    QVERIFY(!oJob.IsRunning());
    // "ERROR: " is 7 characters long, so a longer log proves that a reason follows the prefix.
    QVERIFY2(oJob.Log().startsWith("ERROR: ") && oJob.Log().size() > 7, qPrintable(oJob.Log()));
    // Only Start reports the failure in the result tree as well.
    QCOMPARE(oJob.Tree()->topLevelItemCount(), viaLoop ? 0 : 1);
    // The count check above returns from the test on a mismatch, so item 0 exists here.
    if (!viaLoop)
        QCOMPARE(oJob.Tree()->topLevelItem(0)->text(0), QString("ERROR:"));
}

void TstJobDialog::failedStartTextIsPlain()
{
    // The failure text names the device; markup in it is shown, not applied.
    CARDINFO stCard;
    stCard.pszDeviceName = "<b>zelm0</b>";
    CTestJob oJob(&stCard, false);
    oJob.Click("m_poButtonStart");
    // Had the text been inserted as HTML, the plain text would hold "zelm0" without its tags.
    QVERIFY2(oJob.Log().startsWith("ERROR: ") && oJob.Log().contains("<b>zelm0</b>"), qPrintable(oJob.Log()));
}

void TstJobDialog::escape_data()
{
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("cancelAllowed");
    QTest::addColumn<bool>("stillRunning");

    // The modifiers travel as int and are turned back into Qt::KeyboardModifiers for the key
    // press.
    QTest::newRow("Escape is swallowed") << int(Qt::NoModifier) << true << true;
    QTest::newRow("Shift+Escape cancels") << int(Qt::ShiftModifier) << true << false;
    QTest::newRow("Shift+Escape, cancel not allowed") << int(Qt::ShiftModifier) << false << true;
    QTest::newRow("Control+Escape is swallowed") << int(Qt::ControlModifier) << true << true;
}

void TstJobDialog::escape()
{
    QFETCH(int, modifiers);
    QFETCH(bool, cancelAllowed);
    QFETCH(bool, stillRunning);

    CTestJob oJob(nullptr, true);
    oJob.show();
    QVERIFY(QTest::qWaitForWindowExposed(&oJob));
    oJob.SetCancelAllowed(cancelAllowed);
    oJob.Click("m_poButtonStart");
    QTest::keyClick(&oJob, Qt::Key_Escape, Qt::KeyboardModifiers(modifiers));
    QCOMPARE(oJob.IsRunning(), stillRunning);
    QVERIFY(oJob.isVisible());   // a running job's dialog is never closed by Escape

    // Brings every row to the same idle state: the permission is restored for the row that had it
    // withdrawn, and for the row already cancelled a second slCancel() must do no harm.
    oJob.SetCancelAllowed(true);
    oJob.slCancel();
    QTest::keyClick(&oJob, Qt::Key_Escape);   // idle: Escape closes the dialog
    QVERIFY(!oJob.isVisible());
    QCOMPARE(oJob.result(), int(QDialog::Rejected));
}

void TstJobDialog::closeWhileRunning_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("closed");
    QTest::newRow("continue") << "Continue with Job" << false;
    QTest::newRow("abort") << "Abort Job" << true;
}

void TstJobDialog::closeWhileRunning()
{
    QFETCH(QString, answer);
    QFETCH(bool, closed);

    CTestJob oJob(nullptr, true);
    oJob.show();
    QVERIFY(QTest::qWaitForWindowExposed(&oJob));
    oJob.Click("m_poButtonStart");
    CUiAnswerer oUi;
    // The reply is queued before close(), because close() asks its question and returns only after
    // the answer.
    oUi.listReplies << answer;
    oJob.close();
    // value(0) gives an empty entry when no question appeared, so the title comparison fails
    // cleanly instead of reading past the list.
    QCOMPARE(oUi.listSeen.value(0).sTitle, QString("Close"));
    QCOMPARE(oJob.isVisible(), !closed);
    QCOMPARE(oJob.IsRunning(), !closed);
    // Aborting yields one final report with 32. After "continue" the worker still waits at its
    // closed gate, so there is none.
    QCOMPARE(oJob.m_listFinal, closed ? QList<uint32_t>() << 32u : QList<uint32_t>());
}

void TstJobDialog::copyTree()
{
    CTestJob oJob(nullptr, true);
    oJob.ShowTreePage();
    QTreeWidget* poTree = oJob.Tree();
    // Builds two top-level rows with three children each, for example "Card 2" with the value "2"
    // in the second column.
    for (const char* pszTop : {"Card", "Memory"}) {
        QTreeWidgetItem* poTop = new QTreeWidgetItem(poTree, QStringList() << pszTop << "");
        for (int i = 0; i < 3; ++i)
            new QTreeWidgetItem(poTop, QStringList() << QString("%1 %2").arg(pszTop).arg(i) << QString::number(i));
    }
    // The old text tells a copy of nothing, which empties the clipboard, from a key press that was
    // ignored.
    QApplication::clipboard()->setText("old");
    QTest::keyClick(&oJob, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), QString());   // nothing selected: empty text

    poTree->topLevelItem(0)->setSelected(true);   // a top-level row itself is not copied
    poTree->topLevelItem(0)->child(2)->setSelected(true);
    poTree->topLevelItem(1)->child(0)->setSelected(true);
    QTest::keyClick(&oJob, Qt::Key_C, Qt::ControlModifier);
    // Each selected child gives one line, first column, colon, second column, in tree order.
    QCOMPARE(QApplication::clipboard()->text(), QString("Card 2: 2\nMemory 0: 0\n"));
}

void TstJobDialog::automaticEnd_data()
{
    QTest::addColumn<uint>("result");
    QTest::addColumn<int>("waitMs");
    QTest::addColumn<bool>("openFails");
    QTest::addColumn<int>("exitCode");   // 99: the program did not end by itself

    QTest::newRow("success") << 0u << 0 << false << 0;
    // Nobody presses Cancel here: the worker returns 32 as its own result, and the exit code must
    // still be 3 and not the 2 of a failure.
    QTest::newRow("cancelled") << 32u << 0 << false << 3;
    QTest::newRow("failed") << 263u << 0 << false << 2;
    // A negative wait keeps the program open after a success. A failure ends it all the same, as
    // the next row and the last one show.
    QTest::newRow("success, stay open") << 0u << -1000 << false << 99;
    QTest::newRow("failed ends despite stay open") << 263u << -1000 << false << 2;
    QTest::newRow("success after the exit wait") << 0u << 1000 << false << 0;
    QTest::newRow("card cannot be opened") << 0u << -1000 << true << 2;
}

void TstJobDialog::automaticEnd()
{
    QFETCH(uint, result);
    QFETCH(int, waitMs);
    QFETCH(bool, openFails);
    QFETCH(int, exitCode);

    // The globals are set before the dialog is created, so they hold for its whole life; cleanup()
    // resets them.
    g_bAutoMode = true;
    g_lLoopCount = 1;
    g_lExitWaitMs = waitMs;
    CARDINFO stCard;
    stCard.pszDeviceName = "/dev/zelm0";
    CTestJob oJob(openFails ? &stCard : nullptr, true);
    oJob.m_dwResultOnStart = result;
    int lPrepared = 0;
    QObject::connect(&oJob, &CJob::sigPrepareForCloseApplication, [&lPrepared] { ++lPrepared; });

    // The start is delayed until exec() runs. A card that cannot be opened may request the exit at
    // once, and an exit request made before exec() has no effect.
    QTimer::singleShot(0, &oJob, [&oJob] {
        oJob.slStart();
        if (oJob.Worker())
            oJob.Worker()->m_bGate = true;
    });
    QTimer oGuard;
    oGuard.setSingleShot(true);
    QObject::connect(&oGuard, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    // The guard must outlast the exit wait: a wait of 1000 gives 4000 ms, while 0 and -1000 give
    // 1500 ms.
    oGuard.start(waitMs > 0 ? waitMs + 3000 : 1500);
    QElapsedTimer oTimer;
    oTimer.start();
    const int lExit = QCoreApplication::exec();
    // A second exit request (worker and dialog both ask) must not end the next
    // row's loop: the worker may post its request after the loop ended.
    if (oJob.Worker())
        oJob.Worker()->wait();
    QCoreApplication::sendPostedEvents();

    QCOMPARE(lExit, exitCode);
    // The signal must have been sent whenever the program ended by itself, and must be absent when
    // the guard ended the loop.
    QCOMPARE(lPrepared > 0, exitCode != 99);
    if (waitMs > 0) {
        QVERIFY(oJob.Log().contains("Program exits automaticly in 1 seconds."));
        // The timer started just before exec(), so less than 1000 ms would mean that the exit wait
        // was skipped.
        QVERIFY(oTimer.elapsed() >= 1000);
    }
}

QTEST_MAIN(TstJobDialog)
#include "tst_job_dialog.moc"
