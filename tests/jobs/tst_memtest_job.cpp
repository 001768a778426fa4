// The memory-test job on cards of the stand-in driver, in this process: a
// cancel in automatic mode ends the program with 3, loop passes sum their
// errors, a ring that does not drain restarts a looping pass silently, a
// demo card is refused with code 4, and the worker tests the size it is handed.
#include <QtTest>
#include <QtWidgets>

#include <cstring>

#include "binding/drvlib.h"
#include "program/globals.h"
#include "jobs/memtest.h"

namespace {

QString LogOf(QDialog* poJob)
{
    QTextEdit* poLog = poJob->findChild<QTextEdit*>("m_poLog");
    return poLog ? poLog->toPlainText() : QString();
}

CARDINFO Card(int lIndex, int64_t llMemSize)
{
    CARDINFO stCard;
    stCard.pszDeviceName = QByteArray("/dev/zelm") + QByteArray::number(lIndex);
    stCard.pszDisplayName = "card " + QByteArray::number(lIndex);
    stCard.llMemSize = llMemSize;
    return stCard;
}

} // namespace

class TstMemTestJob : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase() { DrvLib_vUnload(); }
    void cleanup() { ResetCommandLineGlobals(); }
    void cancelInAutomaticMode();
    void loopPasses_data();
    void loopPasses();
    void demoCard();
    void workerTestsTheHandedSize_data();
    void workerTestsTheHandedSize();
};

void TstMemTestJob::initTestCase()
{
    qputenv("ZELM_SIM_CONFIG", ZELM_TEST_SOURCE_DIR "/tests/fixtures/jobs/inprocess.conf");
    QCOMPARE(DrvLib_dwLoad(), uint32_t(DRV_LOAD_OK));
}

void TstMemTestJob::cancelInAutomaticMode()
{
    g_bAutoMode = true;
    g_lLoopCount = 1;
    CARDINFO stCard = Card(0, 64 << 20);
    char szResult[MEMTEST_RESULT_TEXT_LEN] = {};
    QScopedPointer<CMemTest> poJob;
    QTimer::singleShot(0, [&] {
        poJob.reset(new CMemTest(&stCard, szResult));
        poJob->show();
    });
    // Once it writes, the user cancels with Shift+Escape.
    QTimer oPoll;
    QObject::connect(&oPoll, &QTimer::timeout, [&] {
        if (poJob && LogOf(poJob.data()).contains("Writing test data to card...")) {
            oPoll.stop();
            QTest::keyClick(poJob.data(), Qt::Key_Escape, Qt::ShiftModifier);
        }
    });
    oPoll.start(20);
    QTimer oGuard;
    oGuard.setSingleShot(true);
    QObject::connect(&oGuard, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    oGuard.start(20000);

    QCOMPARE(QCoreApplication::exec(), 3);
    QCoreApplication::sendPostedEvents();
    QVERIFY2(LogOf(poJob.data()).contains("Memory Test aborted"), qPrintable(LogOf(poJob.data())));
    QCOMPARE(QString(szResult), QString("aborted"));
}

void TstMemTestJob::loopPasses_data()
{
    QTest::addColumn<int>("device");
    QTest::addColumn<QString>("until");          // cancel once the log holds this
    QTest::addColumn<QStringList>("expected");   // lines the log must hold
    QTest::addColumn<int>("startPatterns");      // at least this many passes begun
    QTest::addColumn<QString>("absent");

    QTest::newRow("errors summed over passes")
        << 1 << "Loops: 2"
        << QStringList{"   3 read errors", "Loops: 1   Errors: 1   Error/Loop: 3.00",
                       "Loops: 2   Errors: 2   Error/Loop: 3.00", "Memory Test aborted"}
        << 2 << "DMA transfer had timeout";
    // The first pass's ring never drains: that pass is dropped without a word
    // and the next one begins; the next one stalls inside the driver's wait,
    // which is an error that ends the run.
    QTest::newRow("undrained ring restarts the pass")
        << 2 << "Memory Test: DMA transfer had timeout" << QStringList{"Memory Test: DMA transfer had timeout"}
        << 2 << "Reading test data from card...";
}

void TstMemTestJob::loopPasses()
{
    QFETCH(int, device);
    QFETCH(QString, until);
    QFETCH(QStringList, expected);
    QFETCH(int, startPatterns);
    QFETCH(QString, absent);

    CARDINFO stCard = Card(device, 8 << 20);
    CMemTest oJob(&stCard, nullptr);   // starts a single test at once
    QTRY_VERIFY_WITH_TIMEOUT(!oJob.IsRunning(), 20000);
    QVERIFY(LogOf(&oJob).contains("Random Start Pattern: 0x"));

    const int lLoopStart = LogOf(&oJob).size();
    QTest::mouseClick(oJob.findChild<QPushButton*>("m_poButtonLoop"), Qt::LeftButton);
    QVERIFY(oJob.IsRunning());
    QTRY_VERIFY_WITH_TIMEOUT(LogOf(&oJob).mid(lLoopStart).contains(until), 20000);
    if (oJob.IsRunning())
        QTest::mouseClick(oJob.findChild<QPushButton*>("m_poButtonCancel"), Qt::LeftButton);
    QVERIFY(!oJob.IsRunning());

    const QString sLoopLog = LogOf(&oJob).mid(lLoopStart);
    for (const QString& s : expected)
        QVERIFY2(sLoopLog.contains(s), qPrintable(s + "\n---\n" + sLoopLog));
    QVERIFY2(!sLoopLog.contains(absent), qPrintable(sLoopLog));
    QVERIFY2(sLoopLog.count("Random Start Pattern: 0x") >= startPatterns, qPrintable(sLoopLog));
}

void TstMemTestJob::demoCard()
{
    CARDINFO stCard = Card(1, 8 << 20);
    stCard.lDemoCard = 1;
    char szResult[MEMTEST_RESULT_TEXT_LEN] = {};
    CMemTest oJob(&stCard, szResult);
    QTRY_VERIFY_WITH_TIMEOUT(!oJob.IsRunning(), 20000);
    QVERIFY(LogOf(&oJob).contains("Error code 4"));
    QCOMPARE(QString(szResult), QString("Error code 4"));
}

void TstMemTestJob::workerTestsTheHandedSize_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<qint64>("errors");
    // The card holds 8 MiB; its three bad words lie at 1 MiB, in the second block.
    QTest::newRow("first block only") << qint64(1 << 20) << qint64(0);
    QTest::newRow("two blocks") << qint64(2 << 20) << qint64(3);
    QTest::newRow("the whole card") << qint64(8 << 20) << qint64(3);
}

void TstMemTestJob::workerTestsTheHandedSize()
{
    QFETCH(qint64, bytes);
    QFETCH(qint64, errors);
    CARDINFO stCard = Card(1, 8 << 20);
    CMemTestThread oWorker(static_cast<uint64_t>(bytes));
    QString sError;
    QCOMPARE(oWorker.OpenCard(&stCard, false, sError), uint32_t(0));

    bool bFinished = false;
    uint32_t dwResult = 0xBAD;
    qint64 llErrors = 0;
    QObject oContext;
    QObject::connect(
        &oWorker, &CJobThread::sigSendJobInfo, &oContext,
        [&](JOBINFO* pstInfo) {
            if (pstInfo->pvData) {
                MEMTESTINFO stInfo;
                std::memcpy(&stInfo, pstInfo->pvData, sizeof(stInfo));
                if (stInfo.llState > 0)
                    llErrors = stInfo.llState;
            }
            if (pstInfo->poWaitCondition)
                oWorker.slEndWait();
            if (pstInfo->bFinished) {
                dwResult = pstInfo->dwError;
                bFinished = true;
            }
            FreeJobInfo(pstInfo);
        },
        Qt::QueuedConnection);
    oWorker.start();
    QTRY_VERIFY_WITH_TIMEOUT(bFinished, 20000);
    QVERIFY(oWorker.wait(20000));
    QCOMPARE(dwResult, uint32_t(JOBRESULT_OK));
    QCOMPARE(llErrors, errors);
}

QTEST_MAIN(TstMemTestJob)
#include "tst_memtest_job.moc"
