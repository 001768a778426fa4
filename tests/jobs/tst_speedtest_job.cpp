// The speed-test job in this process: the report texts of every record kind,
// the final lines, the automatic exit code over passes, a looping run's
// alternating buffers and the FIFO stream's progress against the stand-in,
// and a hard-disk report saved as HTML with its graphs or as plain text.
#include <QtTest>
#include <QtWidgets>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

#include "binding/cardtypename.h"
#include "binding/drvlib.h"
#include "jobs/speedtest.h"
#include "program/globals.h"

#include "hdtestparam.h"

// Checks the speed-test job in two ways. Formatting tests let a job with every mode off run to its
// end, then hand it records built by hand through Feed and compare the log, the progress bar, the
// result string and the exit code. Worker tests leave out the dialog: RunWorker drives the thread
// against the simulated cards and returns the records it signals. The saved-report test runs a
// complete hard-disk job on a real folder. The driver library, loaded once before the first test,
// and the command-line globals are shared by all tests. This declaration lets a vector of records
// be a data column.
Q_DECLARE_METATYPE(QVector<SPEEDTESTRESULT>)

namespace {

// The log is found by its object name, so renaming the widget in the dialog breaks the tests;
// callers use the pointer unchecked.
QTextEdit* LogOf(QDialog* poJob)
{
    return poJob->findChild<QTextEdit*>("m_poLog");
}

SPEEDTESTRESULT Record(int32_t lKind, bool bFirst, uint32_t dwSize = 0)
{
    SPEEDTESTRESULT st;
    // Fields a test does not set must read as 0, which stands for no error, no special value and
    // no measured time.
    std::memset(&st, 0, sizeof(st));
    st.lKind = lKind;
    st.bFirst = bFirst;
    st.dwSize = dwSize;
    return st;
}

// Index 0 is the write direction and index 1 the read direction. The values are times, not rates,
// so the smallest time belongs to the highest rate: a block of 4 MiB with a minimum of 0.008 s
// shows a maximum of 500 MiB/s.
SPEEDTESTRESULT Timed(int32_t lKind, uint32_t dwSize, double dAvgW, double dMinW, double dMaxW, double dAvgR,
                      double dMinR, double dMaxR)
{
    SPEEDTESTRESULT st = Record(lKind, false, dwSize);
    st.dAvg[0] = dAvgW, st.dMin[0] = dMinW, st.dMax[0] = dMaxW;
    st.dAvg[1] = dAvgR, st.dMin[1] = dMinR, st.dMax[1] = dMaxR;
    return st;
}

// Plays the worker's part without a thread: ProcessJobInfo is called directly, so the log is up to
// date on return. Without a record pvData is left as it is, which is how the final report is sent.
void Feed(CSpeedTest& rJob, const SPEEDTESTRESULT* pstRecord, uint32_t dwFinal = 0, bool bFinal = false)
{
    JOBINFO* pst = new JOBINFO;
    pst->bFinished = bFinal;
    pst->dwError = dwFinal;
    if (pstRecord) {
        // The record travels as a raw byte copy, the form in which RunWorker also reads it back,
        // so the caller's record is not handed over.
        char* pc = new char[sizeof(*pstRecord)];
        std::memcpy(pc, pstRecord, sizeof(*pstRecord));
        pst->pvData = pc;
    }
    rJob.ProcessJobInfo(pst);
    // The receiving side frees the info after processing, as the slot in RunWorker does; nothing
    // may use pst after this.
    FreeJobInfo(pst);
}

// A job with every mode off: it finishes at once and then only formats.
struct IDLEJOB {
    // The job gets pointers to these members, and tests change them after Make to steer the
    // formatting. They must therefore outlive the job: poJob is declared after them and so is
    // destroyed first. The initialisers are run, smallest and largest size in KiB, write, read.
    SPEEDTESTPARAM stStd{false, 16, 16, true, true};
    SPEEDTESTPARAM stFifo{false, 4, 4, false, true};
    HDTESTPARAM stHd;
    CARDINFO stCard;
    char szResult[32] = {};
    QScopedPointer<CSpeedTest> poJob;
    QString sFirstLog;   // the log of the run from the constructor
    // Returns false if the job has not ended within 20 s. Without a card the job gets a null
    // pointer, which is enough for hard-disk and final texts.
    bool Make(bool bCard)
    {
        InitHdTestParam(&stHd);
        stCard.pszDeviceName = "/dev/zelm0";
        stCard.pszDisplayName = "card 0";
        stCard.lCardType = 0x093012;
        stCard.lSerialNumber = 31001;
        stCard.lChannels = 4;
        poJob.reset(new CSpeedTest(&stStd, &stFifo, &stHd, bCard ? &stCard : nullptr, szResult, 0x020C2A3C,
                                   0x01020003, ZELM_VERSION_WORD));
        QElapsedTimer oTimer;
        oTimer.start();
        // The end of the run reaches the dialog through this thread's event loop, so a plain sleep
        // would never see it finish.
        while (poJob->IsRunning() && oTimer.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        sFirstLog = LogOf(poJob.data())->toPlainText();
        // From here on the log holds only what the test itself feeds, which lets tests check that
        // a text is absent or compare the whole log.
        LogOf(poJob.data())->clear();
        return !poJob->IsRunning();
    }
};

// Some file systems refuse O_DIRECT at open, so opening a probe file is enough to tell.
bool DirectIoWorks(const QString& sDir)
{
    const QByteArray ba = QFile::encodeName(sDir + "/probe");
    const int h = open(ba.constData(), O_WRONLY | O_CREAT | O_DIRECT, 0600);
    if (h >= 0)
        close(h);
    // Done after a failed open too, since the name may have been created before the flag was
    // refused.
    unlink(ba.constData());
    return h >= 0;
}

// Runs a worker to its end (at most lPasses loop records, then a cancel) and
// returns every record it sent; progress-only reports as progress values.
struct WORKERRUN {
    std::vector<SPEEDTESTRESULT> vecRecords;
    QVector<double> vecProgress;
    // Stays at this value if the card does not open or the guard time runs out, so neither case
    // can pass for a finished or cancelled run.
    uint32_t dwResult = 0xFFFFFFFF;
};
WORKERRUN RunWorker(SPEEDTESTPARAM* pstStd, SPEEDTESTPARAM* pstFifo, CARDINFO* pstCard, bool bLoop, int lPasses,
                    HDTESTPARAM* pstHd = nullptr)
{
    WORKERRUN stRun;
    HDTESTPARAM stHd;
    InitHdTestParam(&stHd);
    CSpeedTestThread oWorker(pstStd, pstFifo, pstHd ? pstHd : &stHd, nullptr);
    QString sError;
    if (oWorker.OpenCard(pstCard, bLoop, sError) != 0)
        return stRun;
    QEventLoop oLoop;
    int lLoops = 0;
    QObject::connect(
        &oWorker, &CJobThread::sigSendJobInfo, &oLoop,
        [&](JOBINFO* pst) {
            if (pst->bFinished) {
                stRun.dwResult = pst->dwError;
                oLoop.quit();
            } else if (pst->pvData) {
                SPEEDTESTRESULT st;
                std::memcpy(&st, pst->pvData, sizeof(st));
                if (st.lKind == SPEEDKIND_LOOP && ++lLoops > lPasses)
                    oWorker.SetCancel(true);
                stRun.vecRecords.push_back(st);
            } else {
                stRun.vecProgress << pst->dProgress;
            }
            if (pst->poWaitCondition)
                oWorker.slEndWait();
            FreeJobInfo(pst);
        },
        Qt::QueuedConnection);
    QTimer::singleShot(60000, &oLoop, &QEventLoop::quit);   // guard only
    oWorker.start();
    oLoop.exec();
    oWorker.SetCancel(true);
    oWorker.slEndWait();
    oWorker.wait();
    return stRun;
}

} // namespace

class TstSpeedTestJob : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase() { DrvLib_vUnload(); }
    void cleanup() { ResetCommandLineGlobals(); }
    void startHeaderAndRestart();
    void reportTexts_data();
    void reportTexts();
    void hardDiskTexts();
    void finalReports_data();
    void finalReports();
    void exitCodeOverPasses_data();
    void exitCodeOverPasses();
    void hardDiskWithoutABlock_data();
    void hardDiskWithoutABlock();
    void loopAlternatesBuffers();
    void fifoProgressOncePerPercent();
    void fifoWriteOfLargeNotifySizes();
    void fifoChannels();
    void savedReport();
};

void TstSpeedTestJob::initTestCase()
{
    qRegisterMetaType<QVector<SPEEDTESTRESULT>>();
    // Set before the library is loaded, so that the simulated cards' configuration is in place
    // from the first driver call.
    qputenv("ZELM_SIM_CONFIG", ZELM_TEST_SOURCE_DIR "/tests/fixtures/jobs/speedtest_inprocess.conf");
    QCOMPARE(DrvLib_dwLoad(), uint32_t(DRV_LOAD_OK));
}

// The first run starts from the constructor with the header lines; Start
// after a finished run asks for the set-up again, and a cancelled set-up
// starts nothing.
void TstSpeedTestJob::startHeaderAndRestart()
{
    IDLEJOB st;
    QVERIFY(st.Make(true));
    QCOMPARE(st.poJob->windowTitle(), QString("Speed Test card 0"));
    const QStringList listLines = st.sFirstLog.split('\n');
    QCOMPARE(listLines.value(0), QString("Speed Test of card 0 started..."));
    QCOMPARE(listLines.value(1), "Hostname: " + QSysInfo::machineHostName());
    // The words passed in Make are split into major byte, minor byte and 16-bit build: 0x020C2A3C
    // gives 2, 0x0C = 12 and 0x2A3C = 10812, and 0x01020003 gives 1.2 build 3.
    QCOMPARE(listLines.value(2),
             QString("Veljaro: 2.44 build 24441 (64 bit)    Library: 2.12 build 10812    Kernel: 1.2 build 3"));
    QCOMPARE(listLines.value(3), QString("This test may need a couple of minutes to run!"));
    QVERIFY(st.sFirstLog.trimmed().endsWith("finished"));

    QStringList listSeen;
    QTimer oAnswer;
    // slStart does not return while the set-up dialog is open, so the answer has to come from a
    // timer that fires inside the dialog's own event loop. It polls until the window is visible.
    QObject::connect(&oAnswer, &QTimer::timeout, [&] {
        for (QWidget* poWidget : QApplication::topLevelWidgets()) {
            if (poWidget->isVisible() && poWidget->windowTitle() == "Speed Test Setup") {
                listSeen << poWidget->windowTitle();
                // Queued, so that the dialog closes only after this handler has returned and its
                // loop over the widgets is over.
                QMetaObject::invokeMethod(poWidget, "reject", Qt::QueuedConnection);
                oAnswer.stop();
                return;
            }
        }
    });
    oAnswer.start(20);
    st.poJob->slStart();
    // Needed if no dialog ever appeared; listSeen is then empty and the next check fails.
    oAnswer.stop();
    QCOMPARE(listSeen, QStringList{"Speed Test Setup"});
    QVERIFY(!st.poJob->IsRunning());
    // Make cleared the log, so any line here would come from a run that should not have started.
    QVERIFY(LogOf(st.poJob.data())->toPlainText().isEmpty());
}

void TstSpeedTestJob::reportTexts_data()
{
    QTest::addColumn<bool>("remote");
    QTest::addColumn<bool>("stdWrite");
    QTest::addColumn<bool>("stdRead");
    QTest::addColumn<bool>("fifoWrite");
    QTest::addColumn<bool>("fifoRead");
    QTest::addColumn<QVector<SPEEDTESTRESULT>>("records");
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<QStringList>("absent");

    const QString sModel = GetCardTypeName(0x093012, 31001);
    const uint32_t dw4M = 4 << 20;
    // Worked numbers for the write line: 4 MiB in 0.01 s is 400 MiB/s, and times 1.048576 that is
    // 419.4 MB/s. The maximum comes from the smallest time, 4 / 0.008 = 500, and the minimum from
    // the largest, 4 / 0.0125 = 320.
    QTest::newRow("standard, continuous buffer, both directions")
        << false << true << true << false << false
        << QVector<SPEEDTESTRESULT>{Record(SPEEDKIND_STD_CONTBUF, true),
                                    Timed(SPEEDKIND_STD_CONTBUF, dw4M, 0.01, 0.008, 0.0125, 0.02, 0.016, 0.025)}
        << QStringList{"Repetative memory transfers to/from card for " + sModel, "Block: 4096 kiB",
                       "Continuous memory used",
                       "- Write: Average/Max/Min: 400.0/500.0/320.0 MiB/s (419.4/524.3/335.5 MB/s)",
                       "- Read: Average/Max/Min: 200.0/250.0/160.0 MiB/s (209.7/262.1/167.8 MB/s)"}
        << QStringList{"FIFO mode"};
    // The read side holds a zero average and a huge minimum, as for a direction that was not
    // measured; with reading off neither may reach the log.
    QTest::newRow("standard, own buffer, write only")
        << false << true << false << false << false
        << QVector<SPEEDTESTRESULT>{Timed(SPEEDKIND_STD, dw4M, 0.01, 0.008, 0.0125, 0, 99999999.0, 0)}
        << QStringList{"Block: 4096 kiB", "- Write: Average/Max/Min: 400.0/500.0/320.0 MiB/s"}
        << QStringList{"Continuous", "Read"};
    // All times are 0, so computing a rate would divide by zero. The error flag must keep both
    // lines out, while the block size is still shown.
    SPEEDTESTRESULT stFailed = Timed(SPEEDKIND_STD, 16384, 0, 0, 0, 0, 0, 0);
    stFailed.bError = 1;
    QTest::newRow("standard, failed size") << false << true << true << false << false
                                           << QVector<SPEEDTESTRESULT>{stFailed} << QStringList{"Block: 16 kiB"}
                                           << QStringList{"- Write", "- Read", "inf", "nan"};
    SPEEDTESTRESULT stReduced = Record(SPEEDKIND_FIFO_CONTBUF, true);
    // In the header record of a FIFO run lValue is the reduced channel count; at 0, as in the
    // remote row below, the log has no line about it.
    stReduced.lValue = 2;
    // For FIFO the time covers a streamed volume, not one notification size: 4096 MiB/s over 0.5 s
    // corresponds to 2048 MiB here, and 1024 MiB/s over 0.5 s to 512 MiB in the next row.
    QTest::newRow("FIFO, local, read only")
        << false << false << false << false << true
        << QVector<SPEEDTESTRESULT>{stReduced, Timed(SPEEDKIND_FIFO_CONTBUF, 65536, 1.0, 1.0, 1.0, 0.5, 0.5, 0.5)}
        << QStringList{"FIFO mode streaming to/from memory for " + sModel,
                       "PCI Express interface: Gen3 with 8 lanes. Max Payload: 256 Byte",
                       "For performance reasons buffer size = 4 * Notifysize.",
                       "the channel count is reduced to 2.", "Notifysize: 64 kiB",
                       "   Read 4096.0 MiB/s (4295.0 MB/s)", "Continuous memory used"}
        << QStringList{"Write"};
    QTest::newRow("FIFO, remote, write only")
        << true << false << false << true << false
        << QVector<SPEEDTESTRESULT>{Record(SPEEDKIND_FIFO, true), Timed(SPEEDKIND_FIFO, 4096, 0.5, 0.5, 0.5, 0, 0, 0)}
        << QStringList{"Notifysize: 4 kiB", "   Write 1024.0 MiB/s (1073.7 MB/s)"}
        << QStringList{"PCI Express", "reduced", "Continuous", "Read"};
    SPEEDTESTRESULT stLoop = Record(SPEEDKIND_LOOP, true);
    stLoop.lValue = 3;
    QTest::newRow("loop") << false << true << true << false << false << QVector<SPEEDTESTRESULT>{stLoop}
                          << QStringList{"Loop: 3"} << QStringList{};
}

void TstSpeedTestJob::reportTexts()
{
    QFETCH(bool, remote);
    QFETCH(bool, stdWrite);
    QFETCH(bool, stdRead);
    QFETCH(bool, fifoWrite);
    QFETCH(bool, fifoRead);
    QFETCH(QVector<SPEEDTESTRESULT>, records);
    QFETCH(QStringList, present);
    QFETCH(QStringList, absent);
    IDLEJOB st;
    QVERIFY(st.Make(true));
    // Set after Make on purpose: the job reads the card and the directions through its pointers
    // when a record arrives. The three PCIe values are generation, lanes and payload in bytes, and
    // a remote card's log leaves them out.
    st.stCard.bRemote = remote;
    st.stCard.lPcieInfo[0] = 3;
    st.stCard.lPcieInfo[1] = 8;
    st.stCard.lPcieInfo[2] = 256;
    st.stStd.bWrite = stdWrite;
    st.stStd.bRead = stdRead;
    st.stFifo.bWrite = fifoWrite;
    st.stFifo.bRead = fifoRead;
    for (const SPEEDTESTRESULT& stRecord : records)
        Feed(*st.poJob, &stRecord);
    const QString sLog = LogOf(st.poJob.data())->toPlainText();
    for (const QString& s : present)
        QVERIFY2(sLog.contains(s), qPrintable("missing: " + s + "\n" + sLog));
    for (const QString& s : absent)
        QVERIFY2(!sLog.contains(s), qPrintable("present: " + s + "\n" + sLog));
}

// The hard-disk lines: the folder as plain text, the read line continuing
// the write line's paragraph.
void TstSpeedTestJob::hardDiskTexts()
{
    IDLEJOB st;
    QVERIFY(st.Make(false));
    // The tags must show up literally in the plain text; if the path were inserted as HTML, they
    // would vanish from it.
    st.stHd.sDir = "/data/<b>disk</b>";
    // Shown divided by 1024 with two decimals: 3000 / 1024 = 2.93.
    st.stHd.lFileSizeMB = 3000;
    QTextEdit* poLog = LogOf(st.poJob.data());
    const SPEEDTESTRESULT stHeader = Record(SPEEDKIND_HD, true);
    Feed(*st.poJob, &stHeader);
    SPEEDTESTRESULT stWrite = Record(SPEEDKIND_HD, false, 65536);
    stWrite.bWritePass = true;
    stWrite.dAvg[0] = 100;
    // -1 marks the direction this record does not carry. Each pass sends its own record, and the
    // marker must not be printed as a rate.
    stWrite.dAvg[1] = -1;
    Feed(*st.poJob, &stWrite);
    // The count is taken between the two records: the read line has to follow by a line break
    // inside the same paragraph, so the number of blocks may not grow.
    const int lBlocks = poLog->document()->blockCount();
    SPEEDTESTRESULT stRead = Record(SPEEDKIND_HD, false, 65536);
    stRead.dAvg[0] = -1;
    stRead.dAvg[1] = 50;
    Feed(*st.poJob, &stRead);
    QCOMPARE(poLog->document()->blockCount(), lBlocks);
    // A block larger than the file: no rate. A test file that did not open:
    // the final line says why.
    SPEEDTESTRESULT stSkipped = Record(SPEEDKIND_HD, false, 4096 * 1024);
    stSkipped.bWritePass = true;
    stSkipped.lValue = SPEEDHD_SKIPPED;
    Feed(*st.poJob, &stSkipped);
    // This record prints nothing itself, which is why "8192" must be absent below. Its lValue is
    // the errno of the open, and the final report fed next turns EEXIST into the sentence about
    // the existing file.
    SPEEDTESTRESULT stNoFile = Record(SPEEDKIND_HD, false, 8192 * 1024);
    stNoFile.bWritePass = true;
    stNoFile.bError = 1;
    stNoFile.lValue = EEXIST;
    Feed(*st.poJob, &stNoFile);
    Feed(*st.poJob, nullptr, JOBRESULT_OPENFILE, true);
    const QString sLog = poLog->toPlainText();
    for (const char* psz : {"Plain HDD read and write speed", "Path: /data/<b>disk</b>", "Used file size: 2.93 GB",
                            "Block: 64 kiB\nWrite - Average 100.00 MiB/s (104.86 MB/s)\n"
                            "Read - Average 50.00 MiB/s (52.43 MB/s)\n\n"
                            "Block: 4096 kiB\nSkipped: block larger than the test file\n\n"
                            "Could not open file: /data/<b>disk</b>/test.bin exists already (another test may be "
                            "running in this folder)"})
        QVERIFY2(sLog.contains(psz), qPrintable(sLog));
    QVERIFY2(!sLog.contains("Average -1") && !sLog.contains("8192"), qPrintable(sLog));
    QCOMPARE(QString(st.szResult), QString("Could not open file"));
    // Hard-disk records never touch the exit code.
    QCOMPARE(g_lExitCode.load(), 0);
}

void TstSpeedTestJob::finalReports_data()
{
    QTest::addColumn<uint>("code");
    QTest::addColumn<QString>("log");
    QTest::addColumn<int>("progress");
    QTest::addColumn<QString>("result");
    QTest::newRow("success") << 0u << "finished" << 100 << "finished";
    QTest::newRow("cancelled") << 32u << "Test aborted." << 0 << "aborted";
    QTest::newRow("DMA time-out") << 263u << "DMA transfer had timeout" << 0 << "DMA transfer had timeout";
    QTest::newRow("clock") << 268u << "clock section not locked" << 0 << "clock section not locked";
    QTest::newRow("open") << 10001u << "Could not open file" << 100 << "Could not open file";
    QTest::newRow("read") << 10002u << "Could not read file" << 100 << "Could not read file";
    QTest::newRow("write") << 10003u << "Could not write file" << 100 << "Could not write file";
    QTest::newRow("no buffer") << 517u << "Error code 517" << 100 << "Error code 517";
    QTest::newRow("nothing measured")
        << 10004u << "Nothing measured: the smallest block size (8192 kiB) is larger than the test file (4 MB)" << 100
        << "Nothing measured";
}

void TstSpeedTestJob::finalReports()
{
    QFETCH(uint, code);
    QFETCH(QString, log);
    QFETCH(int, progress);
    QFETCH(QString, result);
    IDLEJOB st;
    QVERIFY(st.Make(false));
    st.stHd.lMinKB = 8192;
    st.stHd.lMaxKB = 16384;
    st.stHd.lFileSizeMB = 4;
    Feed(*st.poJob, nullptr, code, true);
    QCOMPARE(LogOf(st.poJob.data())->toPlainText().trimmed(), log);
    QCOMPARE(st.poJob->findChild<QProgressBar*>("m_poProgress")->value(), progress);
    QCOMPARE(QString(st.szResult), result);
}

void TstSpeedTestJob::exitCodeOverPasses_data()
{
    QTest::addColumn<QVector<double>>("rates");   // MiB/s of the one size, one per pass
    QTest::addColumn<QVector<int>>("codes");      // the exit code after each pass
    QTest::newRow("100, 110, 120") << QVector<double>{100, 110, 120} << QVector<int>{-100, -105, -110};
    // The average is taken over the rates, not over the capped codes.
    QTest::newRow("200 then 50") << QVector<double>{200, 50} << QVector<int>{-128, -125};
    QTest::newRow("50 then 200") << QVector<double>{50, 200} << QVector<int>{-50, -125};
    // A shell sees the low byte only: 256 would read as 0, 254 as 2 (failed),
    // 143 as a quit signal.
    QTest::newRow("256") << QVector<double>{256} << QVector<int>{-128};
    QTest::newRow("254") << QVector<double>{254} << QVector<int>{-128};
    QTest::newRow("4096") << QVector<double>{4096} << QVector<int>{-128};
    QTest::newRow("127.5 rounds to the cap") << QVector<double>{127.5} << QVector<int>{-128};
    QTest::newRow("127.4") << QVector<double>{127.4} << QVector<int>{-127};
    QTest::newRow("113") << QVector<double>{113} << QVector<int>{-113};
    QTest::newRow("99.5") << QVector<double>{99.5} << QVector<int>{-100};
}

// The automatic exit code: the negated rate of the last size, averaged over
// the passes, -128 for 128 MiB/s and above; 2 after an error.
void TstSpeedTestJob::exitCodeOverPasses()
{
    QFETCH(QVector<double>, rates);
    QFETCH(QVector<int>, codes);
    IDLEJOB st;
    QVERIFY(st.Make(true));
    g_bAutoMode = true;   // after the idle run, whose end would otherwise end the test's event loop
    st.stStd.bRead = false;
    g_lExitCode = 0;
    for (int lPass = 1; lPass <= rates.size(); ++lPass) {
        SPEEDTESTRESULT stLoop = Record(SPEEDKIND_LOOP, true);
        stLoop.lValue = lPass;
        Feed(*st.poJob, &stLoop);
        const double dRate = rates[lPass - 1];
        const SPEEDTESTRESULT stResult =
            Timed(SPEEDKIND_STD, 1 << 20, 1.0 / dRate, 1.0 / dRate, 1.0 / dRate, 0, 99999999.0, 0);
        Feed(*st.poJob, &stResult);
        QCOMPARE(g_lExitCode.load(), codes[lPass - 1]);
    }
    // An error after them, and every result after an error, gives 2.
    SPEEDTESTRESULT stFailed = Record(SPEEDKIND_STD, false, 1 << 20);
    stFailed.bError = 1;
    Feed(*st.poJob, &stFailed);
    QCOMPARE(g_lExitCode.load(), 2);
    const SPEEDTESTRESULT stLater = Timed(SPEEDKIND_STD, 1 << 20, 0.01, 0.01, 0.01, 0, 99999999.0, 0);
    Feed(*st.poJob, &stLater);
    QCOMPARE(g_lExitCode.load(), 2);
}

void TstSpeedTestJob::hardDiskWithoutABlock_data()
{
    QTest::addColumn<bool>("automatic");
    QTest::addColumn<int>("minKB");
    QTest::addColumn<uint>("result");
    QTest::addColumn<int>("exitCode");
    QTest::newRow("window, every block larger than the file") << false << 8192 << 0u << 0;
    QTest::newRow("automatic, every block larger than the file") << true << 8192 << 10004u << 2;
    QTest::newRow("automatic, one block size fits") << true << 4096 << 0u << 0;
}

// A hard-disk test whose block sizes are all larger than the test file
// transfers nothing: the window reports the skipped sizes and finishes, an
// automatic run fails.
void TstSpeedTestJob::hardDiskWithoutABlock()
{
    QFETCH(bool, automatic);
    QFETCH(int, minKB);
    QFETCH(uint, result);
    QFETCH(int, exitCode);
    QTemporaryDir oDir(QDir::currentPath() + "/hdXXXXXX");
    QVERIFY(oDir.isValid());
    if (minKB <= 4096 && !DirectIoWorks(oDir.path()))
        QSKIP("the build folder's file system refuses direct I/O");
    SPEEDTESTPARAM stStd{false, 16, 16, false, false}, stFifo{false, 4, 4, false, false};
    HDTESTPARAM stHd = HdTestParam(oDir.path(), minKB, 16384, 4);
    stHd.bWriteOnly = true;
    g_bAutoMode = automatic;
    const WORKERRUN st = RunWorker(&stStd, &stFifo, nullptr, false, 1, &stHd);
    QCOMPARE(st.dwResult, uint32_t(result));
    QCOMPARE(g_lExitCode.load(), exitCode);
    int lSkipped = 0;
    for (const SPEEDTESTRESULT& r : st.vecRecords)
        lSkipped += r.lKind == SPEEDKIND_HD && r.lValue == SPEEDHD_SKIPPED;
    QCOMPARE(lSkipped, 2);
    QVERIFY(QDir(oDir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden).isEmpty());
}

// A looping run on a card whose continuous buffer is large enough: its own
// buffer in passes 1, 3, ... and the continuous buffer in passes 2, 4, ...
void TstSpeedTestJob::loopAlternatesBuffers()
{
    // Sizes 16 and 32 KiB give two results per pass.
    SPEEDTESTPARAM stStd{true, 16, 32, true, true};
    SPEEDTESTPARAM stFifo{false, 4, 4, false, false};
    CARDINFO stCard;
    stCard.pszDeviceName = "/dev/zelm0";
    stCard.lCardType = 0x093012;
    const WORKERRUN st = RunWorker(&stStd, &stFifo, &stCard, true, 4);
    QCOMPARE(st.dwResult, uint32_t(JOBRESULT_CANCELLED));
    // Each record becomes a token: "L" with the pass number for a loop record, "h" with the kind
    // for a header, the bare kind for a result. Kind 1 is the own buffer, kind 2 the continuous
    // one.
    QStringList listKinds;
    for (const SPEEDTESTRESULT& r : st.vecRecords)
        listKinds << (r.lKind == SPEEDKIND_LOOP ? QString("L%1").arg(r.lValue)
                                                : QString("%1%2").arg(r.bFirst ? "h" : "").arg(r.lKind));
    // Four passes of one loop record, one header and two results make 16 tokens. What follows
    // depends on when the cancel takes hold, so it is cut off.
    QCOMPARE(listKinds.mid(0, 16).join(' '), QString("L1 h1 1 1 L2 h2 2 2 L3 h1 1 1 L4 h2 2 2"));
    for (const SPEEDTESTRESULT& r : st.vecRecords)
        QVERIFY(!r.bError);
}

// A FIFO stream reports its progress only when the whole percent changes.
void TstSpeedTestJob::fifoProgressOncePerPercent()
{
    SPEEDTESTPARAM stStd{false, 16, 16, false, false};
    SPEEDTESTPARAM stFifo{true, 4, 8, false, true};
    CARDINFO stCard;
    stCard.pszDeviceName = "/dev/zelm1";
    stCard.lCardType = 0x043011;
    stCard.lChannels = 2;
    const WORKERRUN st = RunWorker(&stStd, &stFifo, &stCard, false, 1);
    QCOMPARE(st.dwResult, uint32_t(0));
    // Whole percents from 0 to 100 allow at most 101 reports; the lower bound catches a stream
    // that hardly reports at all.
    QVERIFY2(st.vecProgress.size() >= 50 && st.vecProgress.size() <= 101, qPrintable(QString::number(st.vecProgress.size())));
    for (int i = 1; i < st.vecProgress.size(); ++i)
        QVERIFY(std::floor(st.vecProgress[i]) > std::floor(st.vecProgress[i - 1]));
    int lResults = 0;
    for (const SPEEDTESTRESULT& r : st.vecRecords) {
        // Failed records are skipped here, but the count of 2 below still demands a good result
        // for both notification sizes.
        if (r.bFirst || r.bError)
            continue;
        ++lResults;
        QVERIFY(r.dAvg[1] > 0);
        QCOMPARE(r.dAvg[0], 0.0);
    }
    QCOMPARE(lResults, 2);
}

// Towards the card the pre-fill hands the whole buffer (four notification
// sizes) to the card before it starts; up to 1 GiB on a card of 512 MiB.
void TstSpeedTestJob::fifoWriteOfLargeNotifySizes()
{
    SPEEDTESTPARAM stStd{false, 16, 16, false, false};
    // The sizes are in KiB, so this is 64 to 256 MiB; four times the largest makes the buffer of 1
    // GiB.
    SPEEDTESTPARAM stFifo{true, 65536, 262144, true, false};
    CARDINFO stCard;
    stCard.pszDeviceName = "/dev/zelm1";
    stCard.lCardType = 0x043011;
    stCard.lChannels = 1;
    const WORKERRUN st = RunWorker(&stStd, &stFifo, &stCard, false, 1);
    QCOMPARE(st.dwResult, uint32_t(0));
    QStringList listSizes;
    for (const SPEEDTESTRESULT& r : st.vecRecords) {
        if (r.bFirst)
            continue;
        QVERIFY(!r.bError);
        QVERIFY(r.dAvg[0] > 0);
        // Bytes to MiB: 67108864 >> 20 = 64. The sizes double from one result to the next.
        listSizes << QString::number(r.dwSize >> 20);
    }
    QCOMPARE(listSizes.join(' '), QString("64 128 256"));
}

// The stream's channels: every channel of the card, within 1 to 64 (no
// shift past the mask's width), fewer for the models of the card tables.
void TstSpeedTestJob::fifoChannels()
{
    // The mask has the lowest n bits set. 64 is the edge case, because shifting a 64-bit value by
    // 64 is undefined in C++; counts outside 1 to 64 are brought to the nearer limit.
    QCOMPARE(CSpeedTestThread::ChannelMask(4), uint64_t(0xF));
    QCOMPARE(CSpeedTestThread::ChannelMask(63), ~uint64_t(0) >> 1);
    QCOMPARE(CSpeedTestThread::ChannelMask(64), ~uint64_t(0));
    QCOMPARE(CSpeedTestThread::ChannelMask(200), ~uint64_t(0));
    QCOMPARE(CSpeedTestThread::ChannelMask(0), uint64_t(1));
    QCOMPARE(CSpeedTestThread::ChannelMask(-3), uint64_t(1));
    CARDINFO stCard;
    stCard.lCardType = 0x093021;   // Ny3.3021-x4, 8 channels: streamed with 4
    stCard.lChannels = 8;
    QCOMPARE(CSpeedTestThread::FifoReducedChannels(&stCard), 4);
    // The multiplier relates buffer size to notification size: 4 for a local card, 1 for a remote
    // one.
    QCOMPARE(CSpeedTestThread::FifoMultiplier(&stCard), 4u);
    stCard.bRemote = true;
    QCOMPARE(CSpeedTestThread::FifoMultiplier(&stCard), 1u);
    stCard.lCardType = 0x093011;   // 2 channels already
    stCard.lChannels = 2;
    // 0 means that nothing is reduced, for a card that is already at the small count as well as
    // for no card.
    QCOMPARE(CSpeedTestThread::FifoReducedChannels(&stCard), 0);
    QCOMPARE(CSpeedTestThread::FifoReducedChannels(nullptr), 0);
}

// A hard-disk run of two block sizes: one graph per size in the log; saved
// as ".html" with both PNGs, as ".HTML" as plain text.
void TstSpeedTestJob::savedReport()
{
    QTemporaryDir oDir(QDir::currentPath() + "/reportXXXXXX");
    QVERIFY(oDir.isValid());
    if (!DirectIoWorks(oDir.path()))
        QSKIP("the build folder's file system refuses direct I/O");
    SPEEDTESTPARAM stStd{false, 16, 16, false, false}, stFifo{false, 4, 4, false, false};
    HDTESTPARAM stHd = HdTestParam(oDir.path(), 64, 128, 2);
    CSpeedTest oJob(&stStd, &stFifo, &stHd, nullptr, nullptr, 0, 0, ZELM_VERSION_WORD);
    QTextEdit* poLog = LogOf(&oJob);
    QTRY_VERIFY_WITH_TIMEOUT(!oJob.IsRunning() && poLog->toHtml().count("<img") == 2, 60000);
    QVERIFY2(poLog->toPlainText().contains("finished"), qPrintable(poLog->toPlainText()));

    const QString sHtml = oDir.filePath("report.html");
    QVERIFY(oJob.SaveReport(sHtml));
    QFile oHtml(sHtml);
    QVERIFY(oHtml.open(QIODevice::ReadOnly));
    const QByteArray baHtml = oHtml.readAll();
    QCOMPARE(baHtml.count("data:image/png;base64,"), 2);
    const int lStart = baHtml.indexOf("base64,") + 7;
    const QByteArray baPng = QByteArray::fromBase64(baHtml.mid(lStart, baHtml.indexOf('"', lStart) - lStart));
    const QImage oGraph = QImage::fromData(baPng, "PNG");
    QVERIFY(!oGraph.isNull());
    QCOMPARE(oGraph.height() % 50, 30);

    const QString sText = oDir.filePath("report.HTML");
    QVERIFY(oJob.SaveReport(sText));
    QFile oText(sText);
    QVERIFY(oText.open(QIODevice::ReadOnly));
    const QByteArray baText = oText.readAll();
    QVERIFY(!baText.contains("<img") && !baText.contains("<html"));
    QVERIFY(baText.contains("Write - Average"));
    QVERIFY(!QFile::exists(oDir.filePath("test.bin")));
    // A folder in place of the file: the save fails and says so.
    QVERIFY(QDir().mkpath(oDir.filePath("taken.html")));
    QVERIFY(!oJob.SaveReport(oDir.filePath("taken.html")));
}

QTEST_MAIN(TstSpeedTestJob)
#include "tst_speedtest_job.moc"
