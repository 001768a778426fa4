#include "jobs/hdtest.h"

#include <QCoreApplication>
#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

#include "jobs/hdtestio.h"
#include "jobs/jobthread.h"
#include "system/ostools.h"

// Keeps references to stParam and rIo, not copies, so both must outlive this object.
CHdTest::CHdTest(const HDTESTPARAM& stParam, CHdTestIo& rIo, SendFn fnSend, CancelledFn fnCancelled,
                 GraphFn fnGraph)
    : m_stParam(stParam), m_rIo(rIo), m_fnSend(std::move(fnSend)), m_fnCancelled(std::move(fnCancelled)),
      m_fnGraph(std::move(fnGraph))
{
    // The folder's name in the file system's own encoding, not as Latin-1.
    m_baPath = QFile::encodeName(stParam.sDir + "/" + FILE_NAME);
}

// Each sample holds a running byte total, so an interval is the difference of two neighbours.
// Example: samples (0 bytes, 0 ns), (4096, 1000), (8192, 1000), (12288, 3000) give 4096 bytes in
// 1000 ns and 8192 bytes in 2000 ns, because the second block took no measurable time. Bytes still
// waiting after the last sample are dropped.
QVector<RATEINTERVAL> CHdTest::Intervals(const QVector<SAMPLE>& vecSamples)
{
    QVector<RATEINTERVAL> vecIntervals;
    if (vecSamples.size() < 2)
        return vecIntervals;
    vecIntervals.reserve(vecSamples.size() - 1);
    double dBytes = 0;
    for (int i = 1; i < vecSamples.size(); ++i) {
        dBytes += double(vecSamples[i].qwBytes - vecSamples[i - 1].qwBytes);
        const uint64_t qwNs = vecSamples[i].qwNs - vecSamples[i - 1].qwNs;
        if (qwNs == 0)
            continue;   // joins the next interval: a rate needs time
        vecIntervals.append(RATEINTERVAL{dBytes, double(qwNs) / 1e9});
        dBytes = 0;
    }
    return vecIntervals;
}

// Sends a report only when the whole percent changes: going from 12.3 to 12.9 is silent, 13.0 is
// sent. The exact value is kept either way, because the result records carry it.
void CHdTest::Progress(double dValue)
{
    const double dProgress = m_dBase + dValue;
    m_dLastProgress = dProgress;
    const int64_t llPercent = static_cast<int64_t>(std::floor(dProgress));
    if (llPercent == m_llLastPercent)
        return;
    m_llLastPercent = llPercent;
    m_fnSend(nullptr, dProgress);
}

void CHdTest::RemoveFile()
{
    // A link in its place goes, never what it points to.
    m_rIo.Unlink(m_baPath.constData());
}

void CHdTest::SendUnmeasured(uint64_t qwBlock, bool bWritePass, bool bError, int32_t lValue)
{
    SPEEDTESTRESULT st;
    std::memset(&st, 0, sizeof(st));
    st.lKind = SPEEDKIND_HD;
    st.dwSize = static_cast<uint32_t>(qwBlock);
    st.bWritePass = bWritePass;
    st.bError = bError ? 1 : 0;
    st.lValue = lValue;
    // -1 marks a rate that was not measured, for write (0) and read (1) alike.
    for (int i = 0; i < 2; ++i)
        st.dMin[i] = st.dMax[i] = st.dAvg[i] = -1;
    m_fnSend(&st, m_dLastProgress);
}

// Why the test file did not open: a folder in its place is named as such
// (the exclusive create sees only that the name exists).
static int32_t OpenFailure(const QByteArray& baPath, int lErrno)
{
    // lstat does not follow links, so a link to a folder keeps EEXIST. The errno comes in by
    // value, since lstat may overwrite it.
    struct stat st;
    if (lErrno == EEXIST && lstat(baPath.constData(), &st) == 0 && S_ISDIR(st.st_mode))
        return EISDIR;
    return lErrno;
}

// Reads until the block is full and retries after a signal. End of data or another error stops the
// loop, and a partly filled block is reported like a device that did not open.
uint32_t CHdTest::FillRandom(void* pvBlock, uint64_t qwLen)
{
    const int hRandom = m_rIo.Open("/dev/random", O_RDONLY | O_CLOEXEC, 0);
    if (hRandom < 0)
        return JOBRESULT_OPENFILE;
    // The device may deliver less than asked for in one read.
    uint8_t* pby = static_cast<uint8_t*>(pvBlock);
    uint64_t qwGot = 0;
    while (qwGot < qwLen) {
        const ssize_t n = m_rIo.Read(hRandom, pby + qwGot, static_cast<size_t>(qwLen - qwGot));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        qwGot += static_cast<uint64_t>(n);
    }
    m_rIo.Close(hRandom);
    return qwGot == qwLen ? 0 : JOBRESULT_OPENFILE;
}

// The first four blocks are only issued; each further block waits for one completion and reuses
// its slot. With 10 blocks the loop issues 4, then collects 6 while issuing 6, and the drain
// collects the last 4. With 2 blocks the drain collects both. A cancel stops the issuing but is
// not an error here; Run checks for it itself.
uint32_t CHdTest::RunIo(bool bWrite, int hFile, void* const apvBuffers[REQUESTS], uint64_t qwBlock,
                        uint64_t qwBlocks)
{
    const uint32_t dwFailure = bWrite ? JOBRESULT_WRITEFILE : JOBRESULT_READFILE;
    struct aiocb astRequest[REQUESTS];
    bool abBusy[REQUESTS] = {};
    uint64_t qwOffset = 0;
    uint64_t qwDone = 0;
    uint32_t dwErr = 0;

    auto Submit = [&](int i) {
        std::memset(&astRequest[i], 0, sizeof(astRequest[i]));
        astRequest[i].aio_fildes = hFile;
        astRequest[i].aio_buf = apvBuffers[i];
        astRequest[i].aio_nbytes = static_cast<size_t>(qwBlock);
        astRequest[i].aio_offset = static_cast<off_t>(qwOffset);
        astRequest[i].aio_sigevent.sigev_notify = SIGEV_NONE;
        const int r = bWrite ? m_rIo.AioWrite(&astRequest[i]) : m_rIo.AioRead(&astRequest[i]);
        if (r != 0)
            return false;
        // Set only once the system has accepted the request: Collect must not query a slot that
        // was never queued, and the offset moves on for accepted blocks only.
        abBusy[i] = true;
        qwOffset += qwBlock;
        return true;
    };
    // Collects one finished request (the first in the order 0..3); -1 when
    // none is in flight. rbOk: it moved its whole block without an error.
    auto Collect = [&](bool& rbOk) {
        for (;;) {
            const struct aiocb* apstList[REQUESTS];
            int lWaiting = 0;
            for (int i = 0; i < REQUESTS; ++i) {
                if (!abBusy[i])
                    continue;
                const int lStatus = m_rIo.AioError(&astRequest[i]);
                if (lStatus != EINPROGRESS) {
                    // aio_return may be called once per finished request, and only after aio_error
                    // stops reporting EINPROGRESS; clearing the busy flag keeps the slot from
                    // being asked twice.
                    const ssize_t n = m_rIo.AioReturn(&astRequest[i]);
                    abBusy[i] = false;
                    // A short transfer counts as a failure too, even when the status is 0.
                    rbOk = lStatus == 0 && n >= 0 && static_cast<uint64_t>(n) == qwBlock;
                    return i;
                }
                apstList[lWaiting++] = &astRequest[i];
            }
            if (lWaiting == 0)
                return -1;
            m_rIo.AioSuspend(apstList, lWaiting);   // interrupted or not: look again
        }
    };
    // Adds one block and moves the progress within the current half. With an offset of 20, a half
    // share of 10 and a read pass that is half done, the value is 20 + 10 + 5 = 35, to which
    // Progress adds the base.
    auto Completed = [&](bool bSample) {
        qwDone += qwBlock;
        if (bSample)
            m_vecSamples.append(SAMPLE{qwDone, GetMonotonicNs()});
        const double dPass = m_qwTotal ? double(qwDone) * m_dHalf / double(m_qwTotal) : m_dHalf;
        Progress(m_dOffset + (m_bReadPass ? m_dHalf : 0.0) + dPass);
    };

    for (uint64_t j = 0; j < qwBlocks && dwErr == 0 && !m_fnCancelled(); ++j) {
        if (j < REQUESTS) {
            if (!Submit(static_cast<int>(j)))
                dwErr = dwFailure;
            continue;
        }
        bool bOk = false;
        const int i = Collect(bOk);
        if (i < 0 || !bOk) {
            dwErr = dwFailure;
            break;
        }
        Completed(true);
        if (!Submit(i))
            dwErr = dwFailure;
    }
    // Every request in flight is collected, whatever ended the issue: none
    // may still run when the file is closed or its buffer released.
    for (;;) {
        bool bOk = false;
        if (Collect(bOk) < 0)
            break;
        if (!bOk) {
            if (dwErr == 0)
                dwErr = dwFailure;
            continue;
        }
        // Drained writes count towards the total but get no sample, so their time shows in the
        // average and not in the minimum or maximum; drained reads are sampled.
        Completed(!bWrite);
    }
    m_qwDone = qwDone;
    return dwErr;
}

// Slot lIndex (0 write, 1 read) gets the rates and the other slot -1, so a record reused for the
// read pass keeps no write rates. Without intervals, minimum and maximum equal the average, for
// example after a write pass of four blocks, whose completions are all drained without samples.
void CHdTest::FillRates(SPEEDTESTRESULT* pstResult, int lIndex, const QVector<RATEINTERVAL>& vecIntervals,
                        uint64_t qwBytes, uint64_t qwNs) const
{
    const double dAvg = CSpeedGraph::Rate(RATEINTERVAL{double(qwBytes), double(qwNs) / 1e9});
    double dMin = dAvg, dMax = dAvg;
    if (!vecIntervals.isEmpty()) {
        dMin = dMax = CSpeedGraph::Rate(vecIntervals.first());
        for (const RATEINTERVAL& st : vecIntervals) {
            const double dRate = CSpeedGraph::Rate(st);
            dMin = std::min(dMin, dRate);
            dMax = std::max(dMax, dRate);
        }
    }
    pstResult->dMin[lIndex] = dMin;
    pstResult->dMax[lIndex] = dMax;
    pstResult->dAvg[lIndex] = dAvg;
    pstResult->dMin[1 - lIndex] = pstResult->dMax[1 - lIndex] = pstResult->dAvg[1 - lIndex] = -1;
}

uint32_t CHdTest::Run(double dProgressBase, double dProgressStep)
{
    m_dBase = dProgressBase;
    m_llLastPercent = -1;
    m_bHadBlocks = false;
    SPEEDTESTRESULT stHeader;
    std::memset(&stHeader, 0, sizeof(stHeader));
    stHeader.bFirst = 1;
    stHeader.lKind = SPEEDKIND_HD;
    m_fnSend(&stHeader, dProgressBase);

    RemoveFile();
    const uint64_t qwMin = static_cast<uint64_t>(std::max<int32_t>(m_stParam.lMinKB, 0)) * 1024;
    const uint64_t qwMax = static_cast<uint64_t>(std::max<int32_t>(m_stParam.lMaxKB, 0)) * 1024;
    const double dFileBytes = double(std::max<int32_t>(m_stParam.lFileSizeMB, 0)) * 1048576.0;
    if (qwMin == 0)
        return 0;
    int lSizes = 0;
    for (uint64_t s = qwMin; s <= qwMax; s *= 2)
        ++lSizes;
    const double dShare = lSizes ? dProgressStep / lSizes : dProgressStep;
    m_dHalf = m_stParam.bWriteOnly ? dShare : dShare / 2;
    m_dOffset = 0;

    uint32_t dwResult = 0;
    for (uint64_t s = qwMin; s <= qwMax && dwResult == 0 && !m_fnCancelled(); s *= 2) {
        const uint64_t qwBlocks = static_cast<uint64_t>(dFileBytes / double(s));
        if (qwBlocks == 0) {
            // Not one block fits into the file: no rate to measure.
            Progress(m_dOffset + dShare);
            SendUnmeasured(s, true, false, SPEEDHD_SKIPPED);
            m_dOffset += dShare;
            continue;
        }
        m_bHadBlocks = true;
        void* pvBlock = AllocZeroedPages(s);
        if (!pvBlock || FillRandom(pvBlock, s) != 0) {
            FreePages(pvBlock, s);
            dwResult = JOBRESULT_OPENFILE;
            break;
        }

        // ---- write pass
        // The file is made here and nowhere else: one that appeared since the
        // delete, or a link, is refused instead of written through.
        RemoveFile();
        int hFile = m_rIo.Open(m_baPath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_DIRECT | O_CLOEXEC,
                               0600);
        if (hFile < 0) {
            SendUnmeasured(s, true, true, OpenFailure(m_baPath, errno));
            FreePages(pvBlock, s);
            dwResult = JOBRESULT_OPENFILE;
            break;
        }
        m_qwTotal = qwBlocks * s;
        m_bReadPass = false;
        m_vecSamples.clear();
        m_qwDone = 0;
        uint32_t dwPassErr = 0;
        if (m_rIo.Write(hFile, pvBlock, static_cast<size_t>(s)) != static_cast<ssize_t>(s) ||
            m_rIo.Seek(hFile, 0, SEEK_SET) != 0)
            dwPassErr = JOBRESULT_WRITEFILE;
        const uint64_t qwStart = GetMonotonicNs();
        m_vecSamples.append(SAMPLE{0, qwStart});
        void* const apvWrite[REQUESTS] = {pvBlock, pvBlock, pvBlock, pvBlock};
        if (dwPassErr == 0)
            dwPassErr = RunIo(true, hFile, apvWrite, s, qwBlocks);
        const uint64_t qwEnd = GetMonotonicNs();
        if (m_rIo.Close(hFile) != 0 && dwPassErr == 0)
            dwPassErr = JOBRESULT_WRITEFILE;
        const QVector<RATEINTERVAL> vecWrite = Intervals(m_vecSamples);
        const double dWriteDone = m_dOffset + m_dHalf;
        Progress(dWriteDone);
        SPEEDTESTRESULT stResult;
        std::memset(&stResult, 0, sizeof(stResult));
        stResult.lKind = SPEEDKIND_HD;
        stResult.dwSize = static_cast<uint32_t>(s);
        if (dwPassErr == 0) {
            stResult.bWritePass = true;
            FillRates(&stResult, 0, vecWrite, m_qwDone, qwEnd - qwStart);
            m_fnSend(&stResult, m_dLastProgress);
        }
        const QVector<double> vecWritePoints = m_fnCancelled() ? QVector<double>() : CSpeedGraph::Points(vecWrite);
        FreePages(pvBlock, s);
        dwResult = dwPassErr;

        // ---- read pass (also after a failed write pass; after a cancel it
        // would measure nothing)
        bool bReadRan = false;
        QVector<RATEINTERVAL> vecRead;
        QVector<double> vecReadPoints;
        if (!m_stParam.bWriteOnly && !m_fnCancelled()) {
            void* apvRead[REQUESTS] = {};
            bool bBuffers = true;
            for (int i = 0; i < REQUESTS; ++i) {
                apvRead[i] = AllocZeroedPages(s);
                bBuffers = bBuffers && apvRead[i];
            }
            uint32_t dwReadErr = 0;
            if (!bBuffers) {
                dwReadErr = JOBRESULT_NOBUFFER;
            } else {
                hFile = m_rIo.Open(m_baPath.constData(), O_RDONLY | O_DIRECT | O_NOFOLLOW | O_CLOEXEC, 0);
                if (hFile < 0) {
                    SendUnmeasured(s, false, true, OpenFailure(m_baPath, errno));
                    for (void* pv : apvRead)
                        FreePages(pv, s);
                    RemoveFile();
                    return dwResult ? dwResult : JOBRESULT_OPENFILE;
                }
                bReadRan = true;
                m_bReadPass = true;
                m_vecSamples.clear();
                m_qwDone = 0;
                const uint64_t qwReadStart = GetMonotonicNs();
                dwReadErr = RunIo(false, hFile, apvRead, s, qwBlocks);
                const uint64_t qwReadEnd = GetMonotonicNs();
                m_rIo.Close(hFile);
                vecRead = Intervals(m_vecSamples);
                if (dwReadErr == 0) {
                    stResult.bWritePass = false;
                    FillRates(&stResult, 1, vecRead, m_qwDone, qwReadEnd - qwReadStart);
                    m_fnSend(&stResult, m_dLastProgress);
                }
                if (!m_fnCancelled())
                    vecReadPoints = CSpeedGraph::Points(vecRead);
            }
            for (void* pv : apvRead)
                FreePages(pv, s);
            // The first error stands.
            if (dwResult == 0)
                dwResult = dwReadErr;
        }

        if (!m_fnCancelled()) {
            m_fnGraph(CSpeedGraph::Draw(vecWritePoints, vecReadPoints, bReadRan, m_stParam.lFileSizeMB,
                                        bReadRan ? vecRead.size() : vecWrite.size()));
        }
        RemoveFile();
        m_dOffset += dShare;
    }
    RemoveFile();
    if (dwResult == 0 && m_fnCancelled())
        dwResult = JOBRESULT_CANCELLED;
    return dwResult;
}
