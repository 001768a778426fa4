// The hard-disk mode of the speed test: a test file written and read with
// direct asynchronous I/O, four requests in flight, for every block size from
// the record's smallest to its largest (doubling). Reports go through the
// callbacks the worker sets; every system call goes through a CHdTestIo.
#ifndef ZELM_HDTEST_H
#define ZELM_HDTEST_H

#include <QByteArray>
#include <QImage>
#include <QVector>
#include <cstdint>
#include <functional>

#include "jobs/speedgraph.h"
#include "jobs/speedtestparam.h"
#include "jobs/speedtestresult.h"

class CHdTestIo;

class CHdTest {
public:
    static constexpr int REQUESTS = 4;
    static constexpr const char* FILE_NAME = "test.bin";

    // A record (null: progress only) with the progress in percent.
    typedef std::function<void(const SPEEDTESTRESULT*, double)> SendFn;
    typedef std::function<bool()> CancelledFn;
    typedef std::function<void(const QImage&)> GraphFn;

    CHdTest(const HDTESTPARAM& stParam, CHdTestIo& rIo, SendFn fnSend, CancelledFn fnCancelled, GraphFn fnGraph);

    // The whole test; dProgressBase/dProgressStep: the progress already
    // reached in the pass and the share of this mode. Returns 0,
    // JOBRESULT_OPENFILE / READFILE / WRITEFILE, JOBRESULT_NOBUFFER or
    // JOBRESULT_CANCELLED.
    uint32_t Run(double dProgressBase, double dProgressStep);

    QByteArray FilePath() const { return m_baPath; }
    // Whether a block size of the last Run had a block to transfer (was not
    // larger than the test file).
    bool HadBlocks() const { return m_bHadBlocks; }

    // The intervals between consecutive samples; an interval without time
    // joins the next one.
    struct SAMPLE {
        uint64_t qwBytes;
        uint64_t qwNs;   // monotonic clock
    };
    static QVector<RATEINTERVAL> Intervals(const QVector<SAMPLE>& vecSamples);

private:
    // One pass of the asynchronous I/O loop over blocks requests of qwBlock
    // bytes; returns 0 or the pass's error code. Every request it issued has
    // been collected when it returns.
    uint32_t RunIo(bool bWrite, int hFile, void* const apvBuffers[REQUESTS], uint64_t qwBlock, uint64_t qwBlocks);
    uint32_t FillRandom(void* pvBlock, uint64_t qwLen);
    void Progress(double dValue);
    void RemoveFile();
    // Sends the record of a block size that ends before its pass ran:
    // skipped (lValue SPEEDHD_SKIPPED), or the test file did not open (bError,
    // lValue the errno).
    void SendUnmeasured(uint64_t qwBlock, bool bWritePass, bool bError, int32_t lValue);
    // Fills index lIndex of the record from a pass's intervals and its average.
    void FillRates(SPEEDTESTRESULT* pstResult, int lIndex, const QVector<RATEINTERVAL>& vecIntervals,
                   uint64_t qwBytes, uint64_t qwNs) const;

    const HDTESTPARAM& m_stParam;
    CHdTestIo& m_rIo;
    SendFn m_fnSend;
    CancelledFn m_fnCancelled;
    GraphFn m_fnGraph;
    QByteArray m_baPath;
    bool m_bFileOurs = false;   // the test file at m_baPath is the one this test created
    bool m_bHadBlocks = false;

    // Progress of the running pass.
    double m_dBase = 0;
    double m_dOffset = 0;
    double m_dHalf = 0;
    bool m_bReadPass = false;
    uint64_t m_qwTotal = 0;
    int64_t m_llLastPercent = -1;
    double m_dLastProgress = 0;
    uint64_t m_qwDone = 0;      // bytes the last pass moved
    QVector<SAMPLE> m_vecSamples;
};

#endif
