// The transfer-speed test: the job dialog CSpeedTest shows the report, the
// worker CSpeedTestThread runs, per pass, the hard-disk test, the standard
// test (one block copied many times between PC memory and the card's
// on-board memory) and the FIFO test (a stream through the card's FIFO mode),
// each when its parameter record asks for it.
#ifndef ZELM_SPEEDTEST_H
#define ZELM_SPEEDTEST_H

#include <QImage>
#include <cstdint>

#include "jobs/jobthread.h"
#include "jobs/speedtestparam.h"
#include "jobs/speedtestresult.h"

class CSpeedTestThread : public CJobThread {
    Q_OBJECT

public:
    // poParent: the job dialog (the hard-disk test hands its graphs to it).
    CSpeedTestThread(SPEEDTESTPARAM* pstStdParam, SPEEDTESTPARAM* pstFifoParam, HDTESTPARAM* pstHdParam,
                     QObject* poParent);
    ~CSpeedTestThread() override;

    uint32_t StandardTest();
    uint32_t FifoTest(bool bWrite, bool bRead);
    uint32_t HdTest();
    // Fills dMin/dMax/dAvg of both directions from the stamp arrays
    // (lCount transfers, lCount + 1 stamps each).
    void ComputeStatistics(SPEEDTESTRESULT* pstResult, const uint64_t* const apqwStamps[2], uint32_t lCount) const;

    // Monotonic time stamps in nanoseconds, and their ticks per second.
    static uint64_t GetTimeNs();
    static int64_t GetTimerFreq() { return 1000000000LL; }

    // Sizes of a card test: min, 2 min, 4 min, ... up to max (KiB in, bytes out).
    static uint32_t SizeCount(int32_t lMinKB, int32_t lMaxKB);
    // Channel mask of the FIFO stream for a channel count (clamped to 1..64).
    static uint64_t ChannelMask(int32_t lChannels);
    // The FIFO stream's multiplier m (each size streams m * 512 MiB).
    static uint32_t FifoMultiplier(const CARDINFO* pstCard);
    // The channel count a card's FIFO stream is reduced to, 0 when not reduced.
    static int32_t FifoReducedChannels(const CARDINFO* pstCard);

    void SetProgressStep(double dStep) { m_dProgressStep = dStep; }

protected:
    uint32_t DoJob() override;

private:
    uint32_t SetReg(int32_t lRegister, int64_t llValue);
    // Selects the host buffer of one size: the continuous buffer when it is
    // long enough (and this is no odd looping pass), else an own allocation.
    void* TakeBuffer(uint64_t qwLen, bool* pbOwn);
    // The buffer of one size (null: none) and its result record; the first
    // size also sends the test's header and waits until it is shown.
    void* BeginSize(uint64_t qwLen, int32_t lOwnKind, int32_t lContKind, int32_t lHeaderValue, bool& rbFirst,
                    bool& rbOwn, SPEEDTESTRESULT& rstResult, double dDone);
    // Statistics and the result record of one size (none after a cancel).
    void EndSize(SPEEDTESTRESULT& rstResult, uint64_t qwSize, uint32_t dwErr, uint64_t* const apqwStamps[2],
                 uint32_t lCount, double dShare, double& rdDone);
    // Sends a progress report when the whole percent changed since the last one.
    void ReportPercent(double dProgress);
    // One FIFO stream after the start: waits for each portion and hands it on.
    uint32_t Stream(uint64_t qwBytes, double dDone, double dShare);

    int64_t m_llTimerFreq = 1000000000LL;
    double m_dProgressBase = 0.0;
    double m_dProgressStep = 0.0;
    SPEEDTESTPARAM* m_pstStdParam;
    SPEEDTESTPARAM* m_pstFifoParam;
    HDTESTPARAM* m_pstHdParam;
    uint32_t m_dwLoop = 0;
    int64_t m_llLastPercent = -1;
};

class CSpeedTest : public CJob {
    Q_OBJECT

public:
    CSpeedTest(SPEEDTESTPARAM* pstStdParam, SPEEDTESTPARAM* pstFifoParam, HDTESTPARAM* pstHdParam,
               CARDINFO* pstCard, char* pszResult, uint32_t dwLibVersion, uint32_t dwKernelVersion,
               uint32_t dwProgVersion, QWidget* poParent = nullptr, Qt::WindowFlags oFlags = Qt::WindowFlags());
    ~CSpeedTest() override;

    bool eventFilter(QObject* poWatched, QEvent* poEvent) override;
    void ProcessJobInfo(JOBINFO* pstJobInfo) override;

    // Writes the report (or the log's selection): HTML with its graphs when
    // the name ends in ".html", else plain text; Latin-1. False when it failed.
    bool SaveReport(const QString& sFile) const;

    // "2.44 build 24441" of a version word.
    static QString VersionText(uint32_t dwVersion);
    // The rate in MiB/s averaged over the passes after the result of pass
    // lLoop (0 or 1: no average) with the rate dRate.
    static double AverageRate(double dAverage, uint32_t lLoop, double dRate);
    // The automatic-mode exit code of a rate: its negation, rounded; -128 for
    // 128 MiB/s and above, since a shell sees the low byte only.
    static int32_t RateExitCode(double dRate);

public slots:
    void slStart() override;
    void slLoop() override;
    void slSave() override;
    // Posts the image to the dialog; safe from the worker thread.
    void slShowGraph(QImage oImage);

private:
    void NewWorker();
    void AppendPlain(const QString& sText);
    void ProcessFinal(uint32_t dwError);
    void ProcessResult(const SPEEDTESTRESULT& stResult);
    void SetResultText(const QString& sText);

    SPEEDTESTPARAM* m_pstStdParam;
    SPEEDTESTPARAM* m_pstFifoParam;
    HDTESTPARAM* m_pstHdParam;
    uint32_t m_lLoop = 0;
    char* m_pszResult;
    uint32_t m_dwLibVersion;
    uint32_t m_dwKernelVersion;
    uint32_t m_dwProgVersion;
    QString m_sFileProblem;   // why the hard-disk test file did not open in this run
    double m_dRate = 0;       // the card tests' rate behind the exit code, uncapped
    bool m_bRate = false;     // m_dRate is set (an automatic card test reported a rate)
};

#endif
