#include "jobs/speedtest.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QScrollBar>
#include <QSysInfo>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextStream>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "tables/cardtables.h"
#include "binding/cardtypename.h"
#include "binding/drvlib.h"
#include "jobs/graphevent.h"
#include "jobs/hdtest.h"
#include "jobs/hdtestio.h"
#include "jobs/memtestplan.h"
#include "jobs/speedtestdialog.h"
#include "system/ostools.h"
#include "program/globals.h"
#include "program/messagebox.h"

namespace {

// 1,048,577 stamps of 64 bits per direction.
constexpr uint64_t STAMP_COUNT = 1048577;
// One stamp more than STD_TRANSFERS, since n transfers need a stamp before the first and one after
// each. Raising the transfer count means raising STAMP_COUNT too.
constexpr uint64_t STAMP_BYTES = STAMP_COUNT * sizeof(uint64_t);
// Transfers per size of the standard test, and the most bytes they move.
constexpr uint64_t STD_TRANSFERS = 1048576;
// The byte limit decides for blocks above 256 bytes: 1 KiB blocks are moved 262144 times and 64
// KiB blocks 4096 times.
constexpr uint64_t STD_MAX_BYTES = 268435456;
constexpr uint64_t FIFO_STREAM_UNIT = uint64_t(1) << 29;
constexpr uint32_t CMD_FIFO_READ_START = 0x1000C;   // card start with trigger, DMA start
constexpr uint32_t CMD_FIFO_CARD_START = 0x0000C;
constexpr uint32_t CMD_FIFO_STOP = 0x40040;          // DMA and card stop
constexpr uint32_t CMD_SINGLE_TRANSFER = CMD_DATA_STARTDMA | CMD_DATA_WAITDMA;
constexpr int32_t RUN_MODE_TO_PC = 16;
constexpr int32_t RUN_MODE_TO_CARD = 2048;
constexpr int32_t SPEEDTEST_TIMEOUT_MS = 1000;
// Size of the caller's result buffer including the terminating zero; SetResultText() relies on at
// least this much room.
constexpr size_t RESULT_TEXT_LEN = 32;

// The two stamp arrays of a card test, released on every way out.
struct STAMPS {
    // Index 0 holds the write stamps and index 1 the read stamps, the same order as dMin, dMax and
    // dAvg in the result. The struct must not be copied, as both copies would release the same
    // pages.
    uint64_t* apqw[2] = {nullptr, nullptr};
    STAMPS()
    {
        for (uint64_t*& pqw : apqw)
            pqw = static_cast<uint64_t*>(AllocZeroedPages(STAMP_BYTES));
    }
    ~STAMPS()
    {
        for (uint64_t* pqw : apqw)
            FreePages(pqw, STAMP_BYTES);
    }
    // Both arrays are needed even if just one direction runs, because ComputeStatistics() reads
    // both.
    bool Ok() const { return apqw[0] && apqw[1]; }
};

// Clears the whole record bytewise, and ProcessJobInfo() copies it bytewise, so SPEEDTESTRESULT
// has to stay a plain structure without members such as QString.
SPEEDTESTRESULT ZeroResult(int32_t lKind)
{
    SPEEDTESTRESULT st;
    std::memset(&st, 0, sizeof(st));
    st.lKind = lKind;
    return st;
}

} // namespace

// ===================================================================== worker

CSpeedTestThread::CSpeedTestThread(SPEEDTESTPARAM* pstStdParam, SPEEDTESTPARAM* pstFifoParam,
                                   HDTESTPARAM* pstHdParam, QObject* poParent)
    : CJobThread(poParent), m_pstStdParam(pstStdParam), m_pstFifoParam(pstFifoParam), m_pstHdParam(pstHdParam)
{
}

CSpeedTestThread::~CSpeedTestThread()
{
    // The worker must have left DoJob before the records may go.
    if (isRunning()) {
        // The flag goes up first because the test loops poll it; wait() would otherwise last until
        // the whole test, or an endless loop run, is over.
        SetCancel(true);
        slEndWait();
        wait();
    }
}

// Every stamp comes from here, and ComputeStatistics() divides by m_llTimerFreq. A change of the
// clock must keep that frequency in step with the unit of the stamps.
uint64_t CSpeedTestThread::GetTimeNs()
{
    return GetMonotonicNs();
}

// Counts the doublings that the tests step through: 4 to 64 KB gives 4, 8, 16, 32, 64, so 5. An
// upper limit between two steps is not reached: 3 to 20 gives 3, 6, 12. A range that is empty or
// starts at 0 returns 0, and the test loops check for this, since doubling 0 would never end.
uint32_t CSpeedTestThread::SizeCount(int32_t lMinKB, int32_t lMaxKB)
{
    if (lMinKB <= 0 || lMaxKB < lMinKB)
        return 0;
    uint32_t n = 0;
    // 64 bits wide, because doubling an int32_t near its upper limit would overflow before the
    // comparison could end the loop.
    for (uint64_t s = uint64_t(lMinKB); s <= uint64_t(lMaxKB); s *= 2)
        ++n;
    return n;
}

uint64_t CSpeedTestThread::ChannelMask(int32_t lChannels)
{
    // Shifting a 64-bit value by 64 is undefined in C++, so the full mask is a case of its own.
    // Below that, 4 channels give 16 - 1 = 0xF.
    if (lChannels >= 64)
        return ~uint64_t(0);
    if (lChannels < 1)
        lChannels = 1;
    return (uint64_t(1) << lChannels) - 1;
}

// Factor on the 512 MiB stream unit: 16 means 8 GiB for each size and direction, 64 means 32 GiB.
// ProcessResult() calls this again to turn the measured time into a rate, so both sides must get
// the same answer for the same card.
uint32_t CSpeedTestThread::FifoMultiplier(const CARDINFO* pstCard)
{
    if (!pstCard || pstCard->bRemote)
        return 1;
    switch (pstCard->Series()) {
    case 7:
    case 8:
        return 16;
    case 9:
        return 4;
    case 10:
        return 64;
    default:
        return 1;
    }
}

// Returns 0 for "no reduction", also when the limit equals the card's own channel count. With a
// limit of 4, a card of 8 channels gives 4 and a card of 4 channels gives 0. The value travels in
// the header record, where the dialog prints a note for anything but 0.
int32_t CSpeedTestThread::FifoReducedChannels(const CARDINFO* pstCard)
{
    if (!pstCard)
        return 0;
    const int32_t lLimit = FifoChannelLimit(pstCard->lCardType);
    return lLimit > 0 && lLimit < pstCard->lChannels ? lLimit : 0;
}

// Returns the driver's error code, 0 on success. The callers chain on it, so that the first
// failing call stops the sequence and its code is the one reported.
uint32_t CSpeedTestThread::SetReg(int32_t lRegister, int64_t llValue)
{
    return DrvLib_dwSetParam_i64(m_hDrv, lRegister, llValue);
}

// Sends only when the whole percent changes: 12.3 followed by 12.9 sends nothing. Stream() calls
// this after every wait, which with small notify sizes would flood the dialog with messages.
void CSpeedTestThread::ReportPercent(double dProgress)
{
    const int64_t llPercent = static_cast<int64_t>(std::floor(dProgress));
    if (llPercent == m_llLastPercent)
        return;
    m_llLastPercent = llPercent;
    SendJobInfo(0, false, nullptr, 0, false, dProgress);
}

// Prefers the driver's continuous buffer and falls back to pages of its own if there is none or it
// is too small. *pbOwn tells the caller whether it must free the memory; the driver's buffer must
// not be freed here. Returns null when the own allocation fails.
void* CSpeedTestThread::TakeBuffer(uint64_t qwLen, bool* pbOwn)
{
    void* pvContBuf = nullptr;
    uint64_t qwContLen = 0;
    // A failing query just means that no continuous buffer is used; it does not fail the test.
    if (DrvLib_dwGetContBuf_i64(m_hDrv, BUFTYPE_DATA, &pvContBuf, &qwContLen) != 0)
        pvContBuf = nullptr;
    // A looping run alternates: its own buffer in odd passes.
    if (pvContBuf && qwContLen >= qwLen && !(m_bLoop && (m_dwLoop & 1))) {
        *pbOwn = false;
        return pvContBuf;
    }
    *pbOwn = true;
    return AllocZeroedPages(qwLen);
}

// Reads lCount + 1 stamps for each direction and stores seconds per transfer, not rates. A
// direction that did not run has equal stamps, so its average stays 0.
void CSpeedTestThread::ComputeStatistics(SPEEDTESTRESULT* pstResult, const uint64_t* const apqwStamps[2],
                                         uint32_t lCount) const
{
    const double dFreq = double(m_llTimerFreq);
    for (int d = 0; d < 2; ++d) {
        const uint64_t* pqw = apqwStamps[d];
        // Start value above any expected time, so that the first measured one replaces it. It
        // remains if nothing could be measured.
        pstResult->dMin[d] = 99999999.0;
        pstResult->dMax[d] = 0;
        pstResult->dAvg[d] = 0;
        if (lCount == 0)
            continue;
        // A transfer that took no measurable time shares the next one's time.
        uint32_t lJoined = 0;
        for (uint32_t i = 0; i < lCount; ++i) {
            ++lJoined;
            // Unsigned, so a stamp lower than its predecessor would wrap to a huge number; the
            // value is used only after the comparison below has ruled that out.
            const uint64_t qwTicks = pqw[i + 1] - pqw[i];
            if (pqw[i + 1] <= pqw[i])
                continue;
            // Stamps of 0, 0 and 100 ns: the first transfer shows no time and only raises lJoined,
            // the second divides 100 ns by 2. Both count as 50 ns, rather than one as 0 and one as
            // 100.
            const double t = double(qwTicks) / dFreq / lJoined;
            lJoined = 0;
            if (t > pstResult->dMax[d])
                pstResult->dMax[d] = t;
            if (t < pstResult->dMin[d])
                pstResult->dMin[d] = t;
        }
        // Taken from the first to the last stamp, so the joining above has no influence on the
        // average.
        if (pqw[lCount] > pqw[0])
            pstResult->dAvg[d] = double(pqw[lCount] - pqw[0]) / dFreq / lCount;
    }
}

// Opens one block size: gets the buffer, prepares an empty result whose kind records which sort of
// buffer is in use, and sends the header before the first size. On null nothing was sent and
// rbFirst is unchanged. Otherwise the caller goes on to EndSize() and releases the buffer if rbOwn
// is set.
void* CSpeedTestThread::BeginSize(uint64_t qwLen, int32_t lOwnKind, int32_t lContKind, int32_t lHeaderValue,
                                  bool& rbFirst, bool& rbOwn, SPEEDTESTRESULT& rstResult, double dDone)
{
    void* pvBuffer = TakeBuffer(qwLen, &rbOwn);
    if (!pvBuffer)
        return nullptr;
    rstResult = ZeroResult(rbOwn ? lOwnKind : lContKind);
    if (rbFirst) {
        // The dialog shows the test's description before its first result.
        SPEEDTESTRESULT stHeader = rstResult;
        // Set in the copy only. ProcessResult() prints a description instead of rates for any
        // record with bFirst, so the real result must keep it at 0.
        stHeader.bFirst = 1;
        stHeader.lValue = lHeaderValue;
        SendJobInfo(0, false, &stHeader, sizeof(stHeader), true, m_dProgressBase + dDone);
        rbFirst = false;
    }
    return pvBuffer;
}

// Closes one block size: computes the times and sends the record. Progress advances by dShare only
// for a size that ran to its end. After an error the statistics are left out, as the stamps may
// cover just part of the transfers, and bError tells the dialog not to print rates.
void CSpeedTestThread::EndSize(SPEEDTESTRESULT& rstResult, uint64_t qwSize, uint32_t dwErr,
                               uint64_t* const apqwStamps[2], uint32_t lCount, double dShare, double& rdDone)
{
    rstResult.dwSize = static_cast<uint32_t>(qwSize);
    // Read once, so that a cancel arriving during this method cannot give the two checks different
    // answers.
    const bool bCancelled = IsCancelled();
    if (dwErr == 0 && !bCancelled) {
        const uint64_t* const apqw[2] = {apqwStamps[0], apqwStamps[1]};
        ComputeStatistics(&rstResult, apqw, lCount);
        rdDone += dShare;
    } else {
        rstResult.bError = dwErr != 0;
    }
    // A size cut short by a cancel has no result.
    if (dwErr != 0 || !bCancelled)
        SendJobInfo(0, false, &rstResult, sizeof(rstResult), false, m_dProgressBase + rdDone);
}

// Times many single transfers of each block size, one direction after the other. The card is set
// up once for all sizes. The first driver error ends the test, while a failed buffer allocation
// ends it with JOBRESULT_NOBUFFER.
uint32_t CSpeedTestThread::StandardTest()
{
    STAMPS stStamps;
    if (!stStamps.Ok())
        return JOBRESULT_NOBUFFER;

    uint32_t dwErr = SetReg(REG_COMMAND, CMD_CARD_RESET);
    if (dwErr == 0)
        dwErr = SetReg(REG_MEMORY_TEST_MODE, 1);
    if (dwErr == 0)
        dwErr = SetReg(REG_TIMEOUT, SPEEDTEST_TIMEOUT_MS);

    // For an invalid range lSizes is 0: the share avoids a division by zero, the loop is not
    // entered, and the test returns without a result record.
    const uint32_t lSizes = SizeCount(m_pstStdParam->lMinKB, m_pstStdParam->lMaxKB);
    const double dShare = lSizes ? m_dProgressStep / lSizes : 0.0;
    double dDone = 0;
    uint32_t dwResult = 0;
    bool bFirst = true;
    for (uint64_t s = uint64_t(m_pstStdParam->lMinKB) * 1024;
         lSizes && s <= uint64_t(m_pstStdParam->lMaxKB) * 1024 && dwErr == 0 && !IsCancelled(); s *= 2) {
        bool bOwn = false;
        SPEEDTESTRESULT stResult;
        void* pvBuffer = BeginSize(s, SPEEDKIND_STD, SPEEDKIND_STD_CONTBUF, 0, bFirst, bOwn, stResult, dDone);
        if (!pvBuffer) {
            dwResult = JOBRESULT_NOBUFFER;
            break;
        }
        // Kept within STD_TRANSFERS, and so within the stamp arrays, for every block size.
        uint64_t qwCount = STD_TRANSFERS;
        if (s * STD_TRANSFERS > STD_MAX_BYTES)
            qwCount = STD_MAX_BYTES / s;

        for (int d = 0; d < 2; ++d) {
            const bool bRun = d == 0 ? m_pstStdParam->bWrite : m_pstStdParam->bRead;
            if (!bRun || dwErr != 0)
                continue;
            uint64_t* pqwStamp = stStamps.apqw[d];
            // The start of the first transfer. After that the end stamp of one transfer is the
            // start of the next, so the times include defining the transfer and the loop itself,
            // with no gaps between them.
            pqwStamp[0] = GetTimeNs();
            for (uint64_t i = 0; i < qwCount && dwErr == 0 && !IsCancelled(); ++i) {
                dwErr = DrvLib_dwDefTransfer_i64(m_hDrv, BUFTYPE_DATA, d == 0 ? DIR_PCTOCARD : DIR_CARDTOPC, 0,
                                                 pvBuffer, 0, s);
                // Starts the DMA and waits for it in one command, so the stamp that follows marks
                // a completed transfer.
                if (dwErr == 0)
                    dwErr = SetReg(REG_COMMAND, CMD_SINGLE_TRANSFER);
                pqwStamp[i + 1] = GetTimeNs();
            }
        }
        // After a cancel or error the stamps behind the break are old or unset; EndSize() computes
        // nothing in these cases, so they are not read.
        EndSize(stResult, s, dwErr, stStamps.apqw, static_cast<uint32_t>(qwCount), dShare, dDone);
        // The DMA lets go of the buffer before it is released or the test ends.
        if (bOwn || dwErr != 0)
            SetReg(REG_COMMAND, CMD_DATA_STOPDMA);
        if (bOwn)
            FreePages(pvBuffer, s);
    }
    if (dwErr != 0)
        DrvLib_dwGetErrorInfo_i32(m_hDrv, nullptr, nullptr, nullptr);
    // A cancel takes precedence over an error code, so a run the user stopped is reported as
    // aborted. After that a driver error comes before a missing buffer.
    if (IsCancelled())
        return JOBRESULT_CANCELLED;
    return dwErr ? dwErr : dwResult;
}

// Keeps a running FIFO transfer going until qwBytes have passed: wait, ask how many bytes are
// available, hand the same number back. The data itself is never looked at, so the loop serves
// both directions. qwBytes must not be 0, as the progress divides by it. A cancel also returns 0,
// so callers have to check IsCancelled() before they trust the time.
uint32_t CSpeedTestThread::Stream(uint64_t qwBytes, double dDone, double dShare)
{
    uint32_t dwErr = 0;
    uint64_t qwTotal = 0;
    while (dwErr == 0 && qwTotal < qwBytes && !IsCancelled()) {
        dwErr = SetReg(REG_COMMAND, CMD_DATA_WAITDMA);
        int64_t llAvail = 0;
        if (dwErr == 0)
            dwErr = DrvLib_dwGetParam_i64(m_hDrv, REG_DATA_AVAIL_BYTES, &llAvail);
        // With nothing available there is nothing to hand back, and the loop waits again.
        if (dwErr == 0 && llAvail > 0) {
            qwTotal += uint64_t(llAvail);
            dwErr = SetReg(REG_DATA_DONE_BYTES, llAvail);
        }
        // The last portion can carry the total beyond qwBytes; the limit keeps the progress within
        // this size's share.
        ReportPercent(m_dProgressBase + dDone + std::min(double(qwTotal), double(qwBytes)) * dShare / double(qwBytes));
    }
    return dwErr;
}

// Measures one long stream for each notify size and direction, reading before writing. Each
// direction resets and sets up the card anew, because the run mode differs. Unlike StandardTest()
// it takes a single start and end stamp for the whole stream.
uint32_t CSpeedTestThread::FifoTest(bool bWrite, bool bRead)
{
    STAMPS stStamps;
    if (!stStamps.Ok())
        return JOBRESULT_NOBUFFER;

    const int32_t lReduced = FifoReducedChannels(m_pstCard);
    // The reduced channel count if there is one, else all channels of the card, else one channel
    // when no card record exists.
    const uint64_t qwMask = ChannelMask(lReduced ? lReduced : (m_pstCard ? m_pstCard->lChannels : 1));
    const uint64_t qwStream = uint64_t(FifoMultiplier(m_pstCard)) * FIFO_STREAM_UNIT;

    const uint32_t lSizes = SizeCount(m_pstFifoParam->lMinKB, m_pstFifoParam->lMaxKB);
    const double dShare = lSizes ? m_dProgressStep / lSizes : 0.0;
    double dDone = 0;
    uint32_t dwErr = 0;
    uint32_t dwResult = 0;
    bool bFirst = true;
    for (uint64_t s = uint64_t(m_pstFifoParam->lMinKB) * 1024;
         lSizes && s <= uint64_t(m_pstFifoParam->lMaxKB) * 1024 && dwErr == 0 && !IsCancelled(); s *= 2) {
        // The buffer holds four notify sizes, as the log also tells the user; s alone is what the
        // driver gets as notify size.
        const uint64_t qwLen = 4 * s;
        bool bOwn = false;
        SPEEDTESTRESULT stResult;
        void* pvBuffer = BeginSize(qwLen, SPEEDKIND_FIFO, SPEEDKIND_FIFO_CONTBUF, lReduced, bFirst, bOwn, stResult, dDone);
        if (!pvBuffer) {
            dwResult = JOBRESULT_NOBUFFER;
            break;
        }
        uint64_t* const pqwWrite = stStamps.apqw[0];
        uint64_t* const pqwRead = stStamps.apqw[1];
        // Clears the stamps of the previous size. A direction that is skipped or fails then yields
        // an average of 0, which ProcessResult() takes as "not measured".
        pqwWrite[0] = pqwWrite[1] = pqwRead[0] = pqwRead[1] = 0;

        // Both directions set up the card the same way but for the run mode.
        auto SetUp = [&](int32_t lRunMode) {
            uint32_t dw = SetReg(REG_COMMAND, CMD_CARD_RESET);
            if (dw == 0)
                dw = SetReg(REG_BUS_TEST_MODE, 1);
            if (dw == 0)
                dw = SetReg(REG_TIMEOUT, SPEEDTEST_TIMEOUT_MS);
            if (dw == 0)
                dw = DrvLib_dwSetParam_i64(m_hDrv, REG_CHANNEL_ENABLE, static_cast<int64_t>(qwMask));
            if (dw == 0)
                dw = SetReg(REG_RUN_MODE, lRunMode);
            return dw;
        };
        // Stops the card and the DMA; after an error too, without hiding it.
        auto Stop = [&](uint32_t dw) {
            // Sent whatever went before, so that a cancelled or failed stream does not leave the
            // DMA running on the buffer.
            const uint32_t dwStop = SetReg(REG_COMMAND, CMD_FIFO_STOP);
            return dw ? dw : dwStop;
        };

        if (bRead && dwErr == 0 && !IsCancelled()) {
            dwErr = SetUp(RUN_MODE_TO_PC);
            if (dwErr == 0)
                dwErr = SetReg(REG_COMMAND, CMD_CARD_WRITESETUP);
            if (dwErr == 0)
                dwErr = DrvLib_dwDefTransfer_i64(m_hDrv, BUFTYPE_DATA, DIR_CARDTOPC, static_cast<uint32_t>(s),
                                                 pvBuffer, 0, qwLen);
            // Taken before the start command, so the time covers the start of the card as well.
            const uint64_t qwStart = GetTimeNs();
            if (dwErr == 0)
                dwErr = SetReg(REG_COMMAND, CMD_FIFO_READ_START);
            if (dwErr == 0)
                dwErr = Stream(qwStream, dDone, dShare);
            // Taken before Stop(), which would otherwise count as transfer time.
            const uint64_t qwEnd = GetTimeNs();
            dwErr = Stop(dwErr);
            // Stamps are kept only for a complete stream. After a cancel Stream() has returned 0
            // as well, so dwErr alone would not show that bytes are missing.
            if (dwErr == 0 && !IsCancelled()) {
                pqwRead[0] = qwStart;
                pqwRead[1] = qwEnd;
            }
        }
        if (bWrite && dwErr == 0 && !IsCancelled()) {
            dwErr = SetUp(RUN_MODE_TO_CARD);
            if (dwErr == 0)
                dwErr = DrvLib_dwDefTransfer_i64(m_hDrv, BUFTYPE_DATA, DIR_PCTOCARD, static_cast<uint32_t>(s),
                                                 pvBuffer, 0, qwLen);
            if (dwErr == 0)
                dwErr = SetReg(REG_COMMAND, CMD_CARD_WRITESETUP);
            // Declares the whole buffer ready for the card before the DMA starts, so that there is
            // something to send from the beginning.
            if (dwErr == 0)
                dwErr = SetReg(REG_DATA_DONE_BYTES, static_cast<int64_t>(qwLen));
            if (dwErr == 0)
                dwErr = SetReg(REG_COMMAND, CMD_DATA_STARTDMA);
            // Pre-fill: the card's FIFO takes the buffer before the card starts.
            uint64_t qwFilled = 0;
            while (dwErr == 0 && qwFilled < qwLen && !IsCancelled()) {
                dwErr = SetReg(REG_COMMAND, CMD_DATA_WAITDMA);
                int64_t llAvail = 0;
                if (dwErr == 0)
                    dwErr = DrvLib_dwGetParam_i64(m_hDrv, REG_DATA_AVAIL_BYTES, &llAvail);
                // Less than one notify size is not acknowledged; the loop waits for more. After an
                // error the continue leads to the loop condition, which ends the loop.
                if (dwErr != 0 || llAvail < static_cast<int64_t>(s))
                    continue;
                // Hands back one notify size at a time, so an undisturbed pre-fill takes four
                // rounds to reach qwLen.
                dwErr = SetReg(REG_DATA_DONE_BYTES, static_cast<int64_t>(s));
                qwFilled += s;
                ReportPercent(m_dProgressBase + dDone +
                              std::min(double(qwFilled), double(qwStream)) * dShare / double(qwStream));
            }
            // The clock starts after the pre-fill, so filling the FIFO does not count towards the
            // write time.
            const uint64_t qwStart = GetTimeNs();
            if (dwErr == 0 && !IsCancelled())
                dwErr = SetReg(REG_COMMAND, CMD_FIFO_CARD_START);
            // Needs no cancel check of its own: Stream() tests the flag before its first wait and
            // returns at once.
            if (dwErr == 0)
                dwErr = Stream(qwStream, dDone, dShare);
            const uint64_t qwEnd = GetTimeNs();
            dwErr = Stop(dwErr);
            if (dwErr == 0 && !IsCancelled()) {
                pqwWrite[0] = qwStart;
                pqwWrite[1] = qwEnd;
            }
        }

        // A count of 1 makes the stream a single transfer, so minimum, maximum and average are
        // equal. The record gets the notify size s, which the dialog prints, not the buffer
        // length.
        EndSize(stResult, s, dwErr, stStamps.apqw, 1, dShare, dDone);
        if (bOwn) {
            SetReg(REG_COMMAND, CMD_DATA_STOPDMA);
            FreePages(pvBuffer, qwLen);
        }
    }
    if (dwErr != 0)
        DrvLib_dwGetErrorInfo_i32(m_hDrv, nullptr, nullptr, nullptr);
    if (IsCancelled())
        return JOBRESULT_CANCELLED;
    return dwErr ? dwErr : dwResult;
}

uint32_t CSpeedTestThread::HdTest()
{
    CHdTestIo oIo;
    CSpeedTest* poDialog = qobject_cast<CSpeedTest*>(parent());
    CHdTest oTest(
        *m_pstHdParam, oIo,
        [this](const SPEEDTESTRESULT* pstResult, double dProgress) {
            SendJobInfo(0, false, pstResult, pstResult ? sizeof(*pstResult) : 0, false, dProgress);
        },
        [this] { return IsCancelled(); },
        [poDialog](const QImage& oImage) {
            if (poDialog)
                poDialog->slShowGraph(oImage);
            QCoreApplication::processEvents();
        });
    const uint32_t dwResult = oTest.Run(m_dProgressBase, m_dProgressStep);
    // A script must not read a test that transferred nothing as passed.
    if (dwResult == 0 && g_bAutoMode && !oTest.HadBlocks())
        return JOBRESULT_NOTHINGMEASURED;
    return dwResult;
}

// Runs the selected tests in a fixed order, once or in a loop, and returns the first code that is
// not 0. That code also skips the remaining tests of the pass and ends the loop.
uint32_t CSpeedTestThread::DoJob()
{
    m_llTimerFreq = GetTimerFreq();
    const int lModes = int(m_pstHdParam->bRun) + int(m_pstStdParam->bRun) + int(m_pstFifoParam->bRun);
    if (lModes == 0)
        return 0;
    if ((m_pstStdParam->bRun || m_pstFifoParam->bRun) && !m_hDrv)
        return JOBRESULT_FAILED;   // a card test without a card
    // Each selected test gets an equal part of the bar: with two of them, the second starts at a
    // base of 50.
    m_dProgressStep = 100.0 / lModes;

    uint32_t dwResult = 0;
    do {
        m_dProgressBase = 0;
        // No real percentage is -1, so the first report of each pass gets through ReportPercent(),
        // even if it is 0.
        m_llLastPercent = -1;
        if (m_bLoop) {
            // Raised before the tests run, because TakeBuffer() goes by whether the number is odd:
            // pass 1 uses its own buffer, pass 2 may use the driver's.
            ++m_dwLoop;
            SPEEDTESTRESULT stLoop = ZeroResult(SPEEDKIND_LOOP);
            stLoop.bFirst = 1;
            stLoop.lValue = static_cast<int32_t>(m_dwLoop);
            SendJobInfo(0, false, &stLoop, sizeof(stLoop), false, 0.0);
        }
        if (m_pstHdParam->bRun) {
            dwResult = HdTest();
            m_dProgressBase += m_dProgressStep;
        }
        if (dwResult == 0 && m_pstStdParam->bRun) {
            dwResult = StandardTest();
            m_dProgressBase += m_dProgressStep;
        }
        if (dwResult == 0 && m_pstFifoParam->bRun) {
            dwResult = FifoTest(m_pstFifoParam->bWrite, m_pstFifoParam->bRead);
            m_dProgressBase += m_dProgressStep;
        }
        // In automatic mode this is asked after every pass, including a failed one, and a true
        // answer ends the run even if looping was requested.
        if (g_bAutoMode && MemTestCountPass(g_lLoopCount))
            break;
    } while (dwResult == 0 && m_bLoop && !IsCancelled());
    // Covers a cancel that arrived when no test was left to notice it, such as just after the last
    // one returned.
    if (dwResult == 0 && IsCancelled())
        dwResult = JOBRESULT_CANCELLED;
    return dwResult;
}

// ===================================================================== dialog

CSpeedTest::CSpeedTest(SPEEDTESTPARAM* pstStdParam, SPEEDTESTPARAM* pstFifoParam, HDTESTPARAM* pstHdParam,
                       CARDINFO* pstCard, char* pszResult, uint32_t dwLibVersion, uint32_t dwKernelVersion,
                       uint32_t dwProgVersion, QWidget* poParent, Qt::WindowFlags oFlags)
    : CJob(pstCard, true, poParent, oFlags), m_pstStdParam(pstStdParam), m_pstFifoParam(pstFifoParam),
      m_pstHdParam(pstHdParam), m_pszResult(pszResult), m_dwLibVersion(dwLibVersion),
      m_dwKernelVersion(dwKernelVersion), m_dwProgVersion(dwProgVersion)
{
    m_poText->setText("Press the Start button to start the Speed Test of this card");
    setWindowTitle("Speed Test " + (pstCard ? QString::fromLocal8Bit(pstCard->pszDisplayName) : QString("Hard Disk")));
    // The dialog filters its own events, which is how the graphs posted by slShowGraph() arrive in
    // eventFilter().
    installEventFilter(this);
    slStart();
}

CSpeedTest::~CSpeedTest() = default;

// Eight bits major, eight bits minor, sixteen bits build: 0x07020123 becomes "7.2 build 291".
QString CSpeedTest::VersionText(uint32_t dwVersion)
{
    return QString("%1.%2 build %3").arg(dwVersion >> 24).arg((dwVersion >> 16) & 0xFF).arg(dwVersion & 0xFFFF);
}

double CSpeedTest::AverageRate(double dAverage, uint32_t lLoop, double dRate)
{
    return lLoop > 1 ? (dAverage * (lLoop - 1) + dRate) / lLoop : dRate;
}

int32_t CSpeedTest::RateExitCode(double dRate)
{
    constexpr int32_t CAP = -128;
    const double dCode = -(dRate + 0.5);
    if (!(dCode > CAP))
        return CAP;
    return static_cast<int32_t>(dCode);
}

// Inserts text literally, whereas append() would read something like a host name or path with
// angle brackets as markup. The new block gets default formats, so it does not inherit the bold
// heading above it. A separate cursor leaves the user's selection alone.
void CSpeedTest::AppendPlain(const QString& sText)
{
    QTextCursor oEnd(m_poLog->document());
    oEnd.movePosition(QTextCursor::End);
    if (!m_poLog->document()->isEmpty())
        oEnd.insertBlock(QTextBlockFormat(), QTextCharFormat());
    oEnd.insertText(sText, QTextCharFormat());
}

void CSpeedTest::NewWorker()
{
    DeleteWorker();
    m_sFileProblem.clear();
    m_dRate = 0;
    m_bRate = false;
    m_poThread = new CSpeedTestThread(m_pstStdParam, m_pstFifoParam, m_pstHdParam, this);
}

void CSpeedTest::slStart()
{
    // A worker left from an earlier run means that this is a repeated start, and the user may
    // change the settings first. A start without one runs with the parameters as passed in.
    // Rejecting the setup dialog keeps the old worker and the log.
    if (m_poThread) {
        const SPEEDTESTOFFER stOffer = SpeedTestOffer(m_pstCard);
        CSpeedTestDialog oSetup(m_pstStdParam, m_pstFifoParam, m_pstHdParam, stOffer.bCardTests, stOffer.bFifoWrite,
                                stOffer.bFifoRead, false, this, Qt::Dialog);
        if (oSetup.exec() != QDialog::Accepted)
            return;
    }
    NewWorker();
    if (m_pstCard)
        m_poLog->append("<b><H3>Speed Test of " + QString::fromLocal8Bit(m_pstCard->pszDisplayName).toHtmlEscaped() +
                        " started...</H3></b>");
    else
        m_poLog->append("<b><H3>Speed Test started...</H3></b>");
    AppendPlain("Hostname: " + QSysInfo::machineHostName());
    QString sVersions = "Veljaro: " + VersionText(m_dwProgVersion) + " (64 bit)    Library: " +
                        VersionText(m_dwLibVersion) + "    ";
    if (m_pstCard && !m_pstCard->bRemote)
        sVersions += "Kernel: " + VersionText(m_dwKernelVersion);
    AppendPlain(sVersions);
    AppendPlain("This test may need a couple of minutes to run!");
    // Called last, so that the heading and versions stand in the log before any record of the new
    // run.
    CJob::slStart();
}

// Loops with the current parameters; unlike slStart() it shows no setup dialog.
void CSpeedTest::slLoop()
{
    NewWorker();
    m_poLog->append("<b><H3>Looping Speed Test started...</H3></b>");
    CJob::slLoop();
}

// Runs in the worker thread and must not touch widgets. postEvent() may be called from any thread
// and takes ownership of the event, which therefore has to be created with new.
void CSpeedTest::slShowGraph(QImage oImage)
{
    QCoreApplication::postEvent(this, new CGraphEvent(oImage));
}

bool CSpeedTest::eventFilter(QObject* poWatched, QEvent* poEvent)
{
    if (poEvent->type() == static_cast<QEvent::Type>(GRAPHEVENT_TYPE)) {
        // The cast relies on GRAPHEVENT_TYPE being used for CGraphEvent objects only.
        const QImage oImage = static_cast<CGraphEvent*>(poEvent)->GetImage();
        QByteArray baPng;
        QBuffer oBuffer(&baPng);
        oBuffer.open(QIODevice::WriteOnly);
        oImage.save(&oBuffer, "PNG");
        // Embeds the picture as base64 PNG data, so the log, and an HTML report saved from it,
        // needs no separate image file.
        m_poLog->append("<img src=\"data:image/png;base64," + QString::fromLatin1(baPng.toBase64()) + "\"/>");
        return true;
    }
    return QDialog::eventFilter(poWatched, poEvent);
}

// Cuts the text to 31 characters plus the terminating zero. Without a buffer from the caller
// nothing is stored.
void CSpeedTest::SetResultText(const QString& sText)
{
    if (m_pszResult)
        std::snprintf(m_pszResult, RESULT_TEXT_LEN, "%s", sText.toLatin1().constData());
}

void CSpeedTest::ProcessFinal(uint32_t dwError)
{
    QString sLog, sResult;
    int lProgress = 100;
    switch (dwError) {
    case JOBRESULT_OK:
        sLog = sResult = "finished";
        break;
    case JOBRESULT_CANCELLED:
        sLog = "\nTest aborted.\n";
        sResult = "aborted";
        lProgress = 0;
        break;
    case JOBRESULT_DMATIMEOUT:
        sResult = "DMA transfer had timeout";
        sLog = sResult + "\n";
        lProgress = 0;
        break;
    case JOBRESULT_CLOCKNOTLOCKED:
        sResult = "clock section not locked";
        sLog = sResult + "\n";
        lProgress = 0;
        break;
    case JOBRESULT_OPENFILE:
        sLog = sResult = "Could not open file";
        if (!m_sFileProblem.isEmpty())
            sLog += ": " + m_sFileProblem;
        break;
    case JOBRESULT_READFILE:
        sLog = sResult = "Could not read file";
        break;
    case JOBRESULT_WRITEFILE:
        sLog = sResult = "Could not write file";
        break;
    case JOBRESULT_NOTHINGMEASURED:
        sResult = "Nothing measured";
        sLog = sResult + QString(": the smallest block size (%1 kiB) is larger than the test file (%2 MB)")
                             .arg(m_pstHdParam->lMinKB)
                             .arg(m_pstHdParam->lFileSizeMB);
        break;
    default:
        sLog = "Error code " + QString::number(dwError);
        sResult = QString::asprintf("Error code %u", dwError);
        break;
    }
    if (dwError == JOBRESULT_OPENFILE && !m_sFileProblem.isEmpty())
        AppendPlain(sLog);   // the folder's name is no markup
    else
        m_poLog->append(sLog);
    m_poProgress->setValue(lProgress);
    SetResultText(sResult);
    // A script sees why an automatic run failed, and the measured rate of a
    // card test, which the exit code shows only up to its cap.
    if (g_bAutoMode && dwError != JOBRESULT_OK && dwError != JOBRESULT_CANCELLED) {
        WriteErrorLine("speed test: %s", sLog.trimmed().toLocal8Bit().constData());
    } else if (g_bAutoMode && dwError == JOBRESULT_OK && m_bRate) {
        fprintf(stdout, "zelm_control: speed test rate %s MiB/s\n", qPrintable(QString::number(m_dRate, 'f', 1)));
        fflush(stdout);
    }
}

void CSpeedTest::ProcessResult(const SPEEDTESTRESULT& st)
{
    const QString sModel =
        m_pstCard ? GetCardTypeName(m_pstCard->lCardType, m_pstCard->lSerialNumber).toHtmlEscaped() : QString();
    const double dMiB = 1048576.0;
    const double dMB = 1000000.0;
    if (st.bFirst) {
        switch (st.lKind) {
        case SPEEDKIND_STD:
        case SPEEDKIND_STD_CONTBUF:
            m_poLog->append("<br><b>Repetative memory transfers to/from card for " + sModel +
                            "</b><br>A block of memory is transferred several times from PC memory to card on-board "
                            "memory (Write) or card on-board memory to PC memory (Read). The minimum, maximum and "
                            "average transfer times are measured. This gives you an estimation of the PRF when doing "
                            "multiple singleshots");
            break;
        case SPEEDKIND_FIFO:
        case SPEEDKIND_FIFO_CONTBUF: {
            m_poLog->append("<br><b>FIFO mode streaming to/from memory for " + sModel +
                            "</b><br>The maximum FIFO transfer speed is measured using a special internal test mode "
                            "that runs the PCI interface with full speed. The resulting speed depends on the selected "
                            "notification size as a small notify size generates very many interrupts and status "
                            "reads that disturbs the continuous data transfer. The card can only be tested for FIFO "
                            "mode matching the card direction.");
            const int lSeries = m_pstCard ? m_pstCard->Series() : 0;
            if (m_pstCard && !m_pstCard->bRemote && IsPciExpressSeries(lSeries))
                m_poLog->append(QString("PCI Express interface: Gen%1 with %2 lanes. Max Payload: %3 Byte")
                                    .arg(m_pstCard->lPcieInfo[0])
                                    .arg(m_pstCard->lPcieInfo[1])
                                    .arg(m_pstCard->lPcieInfo[2]));
            m_poLog->append("For performance reasons buffer size = 4 * Notifysize.");
            if (st.lValue != 0)
                m_poLog->append(QString("To not exceed memory and/or bus data-transfer limits, the channel count is "
                                        "reduced to %1.")
                                    .arg(st.lValue));
            break;
        }
        case SPEEDKIND_LOOP:
            m_poLog->append(QString("<br><b>Loop: %1</b>").arg(st.lValue));
            m_lLoop = static_cast<uint32_t>(st.lValue);
            break;
        case SPEEDKIND_HD: {
            m_poLog->append("<br><b>Plain HDD read and write speed</b>");
            AppendPlain("Path: " + m_pstHdParam->sDir);
            const int64_t F = m_pstHdParam->lFileSizeMB;
            QString sSize;
            if (F < 1024)
                sSize = QString::number(F) + " MB";
            else if (F < 1048576)
                sSize = QString::number(F / 1024.0, 'f', 2) + " GB";
            else
                sSize = QString::number(F / 1048576.0, 'f', 2) + " TB";
            m_poLog->append("Used file size: " + sSize);
            break;
        }
        default:
            break;
        }
        return;
    }

    double dRate = 2.0;   // what enters the exit code when nothing was measured
    switch (st.lKind) {
    case SPEEDKIND_STD:
    case SPEEDKIND_STD_CONTBUF: {
        QString sText = QString::asprintf("Block: %d kiB", static_cast<int>(st.dwSize >> 10));
        if (st.lKind == SPEEDKIND_STD_CONTBUF)
            sText += "\tContinuous memory used";
        sText += "<br>";
        const char* const apszLine[2] = {"- Write: Average/Max/Min: %.1f/%.1f/%.1f MiB/s (%.1f/%.1f/%.1f MB/s)<br>",
                                         "- Read: Average/Max/Min: %.1f/%.1f/%.1f MiB/s (%.1f/%.1f/%.1f MB/s)"};
        for (int d = 0; d < 2; ++d) {
            const bool bDir = d == 0 ? m_pstStdParam->bWrite : m_pstStdParam->bRead;
            if (!bDir || st.bError)
                continue;
            const double dAvg = SpeedRate(st.dwSize, st.dAvg[d]);
            const double dMax = SpeedRate(st.dwSize, st.dMin[d]);
            const double dMin = SpeedRate(st.dwSize, st.dMax[d]);
            sText += QString::asprintf(apszLine[d], dAvg / dMiB, dMax / dMiB, dMin / dMiB, dAvg / dMB, dMax / dMB,
                                       dMin / dMB);
            dRate = dAvg / dMiB;
        }
        m_poLog->append(sText);
        break;
    }
    case SPEEDKIND_FIFO:
    case SPEEDKIND_FIFO_CONTBUF: {
        QString sText = QString::asprintf("Notifysize: %d kiB", static_cast<int>(st.dwSize >> 10));
        const double dStream = double(CSpeedTestThread::FifoMultiplier(m_pstCard)) * double(uint64_t(1) << 29);
        const bool bContBuf = st.lKind == SPEEDKIND_FIFO_CONTBUF;
        if (m_pstFifoParam->bWrite && !st.bError && st.dAvg[0] != 0) {
            const double r = SpeedRate(dStream, st.dAvg[0]);
            sText += QString::asprintf("   Write %.1f MiB/s (%.1f MB/s)", r / dMiB, r / dMB);
            if (bContBuf && !m_pstFifoParam->bRead)
                sText += "\tContinuous memory used";
            dRate = r / dMiB;
        }
        if (m_pstFifoParam->bRead && !st.bError && st.dAvg[1] != 0) {
            const double r = SpeedRate(dStream, st.dAvg[1]);
            sText += QString::asprintf("   Read %.1f MiB/s (%.1f MB/s)", r / dMiB, r / dMB);
            if (bContBuf)
                sText += "\tContinuous memory used";
            dRate = r / dMiB;
        }
        m_poLog->append(sText);
        break;
    }
    case SPEEDKIND_HD:
        if (st.bError) {
            // The test file did not open; the final line says why.
            const QString sPath = m_pstHdParam->sDir + "/" + CHdTest::FILE_NAME;
            if (st.lValue == EEXIST)
                m_sFileProblem = sPath + " exists already (another test may be running in this folder)";
            else if (st.lValue == EISDIR)
                m_sFileProblem = sPath + " is a folder";
            else
                m_sFileProblem = sPath + ": " + QString::fromLocal8Bit(std::strerror(st.lValue));
            return;
        }
        if (st.lValue == SPEEDHD_SKIPPED) {
            m_poLog->append(QString::asprintf("Block: %d kiB<br>Skipped: block larger than the test file<br>",
                                              static_cast<int>(st.dwSize >> 10)));
        } else if (st.bWritePass) {
            m_poLog->append(QString::asprintf("Block: %d kiB<br>", static_cast<int>(st.dwSize >> 10)) +
                            QString::asprintf("Write - Average %.2f MiB/s (%.2f MB/s)<br>", st.dAvg[0],
                                              st.dAvg[0] * dMiB / dMB));
        } else {
            QTextCursor oCursor = m_poLog->textCursor();
            oCursor.movePosition(QTextCursor::End);
            m_poLog->setTextCursor(oCursor);
            m_poLog->insertHtml(
                QString::asprintf("Read - Average %.2f MiB/s (%.2f MB/s)<br>", st.dAvg[1], st.dAvg[1] * dMiB / dMB));
        }
        m_poLog->verticalScrollBar()->setValue(m_poLog->verticalScrollBar()->maximum());
        return;   // hard-disk records do not enter the exit code
    default:
        return;
    }
    if (!g_bAutoMode)
        return;
    if (st.bError || g_lExitCode.load() > 0) {
        g_lExitCode.store(2);
        m_bRate = false;
        return;
    }
    m_dRate = AverageRate(m_dRate, m_lLoop, dRate);
    m_bRate = true;
    g_lExitCode.store(RateExitCode(m_dRate));
}

// A record with data must hold a complete SPEEDTESTRESULT; it is copied out before use. A message
// with neither a result nor the finished mark carries progress only and goes straight to the base
// class, which sees every message.
void CSpeedTest::ProcessJobInfo(JOBINFO* pstJobInfo)
{
    if (pstJobInfo->bFinished) {
        ProcessFinal(pstJobInfo->dwError);
    } else if (pstJobInfo->pvData) {
        SPEEDTESTRESULT stResult;
        std::memcpy(&stResult, pstJobInfo->pvData, sizeof(stResult));
        ProcessResult(stResult);
    }
    CJob::ProcessJobInfo(pstJobInfo);
}

void CSpeedTest::slSave()
{
    const QString sFile = QFileDialog::getSaveFileName(this, "Select file name", QString(), "*.html; *.txt");
    // An empty name means that the user closed the file dialog without choosing.
    if (sFile.isEmpty())
        return;
    if (!SaveReport(sFile)) {
        QMessageBox oBox(QMessageBox::Warning, "Save log",
                         QString("The report could not be written to %1").arg(sFile), QMessageBox::Ok, this);
        // A file name could contain characters that the box would otherwise take for markup.
        oBox.setTextFormat(Qt::PlainText);
        oBox.exec();
    }
}

// Writes the selection if there is one, else the whole log. The suffix decides the format and is
// compared with case: "log.html" is saved as HTML, "log.HTML" as plain text. Returns false if
// opening, writing or closing fails.
bool CSpeedTest::SaveReport(const QString& sFile) const
{
    const QTextCursor oCursor = m_poLog->textCursor();
    const bool bSelection = oCursor.hasSelection();
    QString sText;
    if (sFile.endsWith(".html")) {
        sText = bSelection ? oCursor.selection().toHtml("ISO 8859-1") : m_poLog->toHtml();
    } else if (bSelection) {
        sText = oCursor.selection().toPlainText();
    } else {
        sText = m_poLog->toPlainText();
    }
    QFile oFile(sFile);
    bool bOk = oFile.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text);
    if (bOk) {
        // Characters outside Latin-1, possible in a path or host name, are not preserved.
        const QByteArray baLatin1 = sText.toLatin1();
        bOk = oFile.write(baLatin1) == baLatin1.size();
        oFile.close();
        // Checked after close(), because buffered data may reach the disk only then and a full
        // disk would go unnoticed before.
        bOk = bOk && oFile.error() == QFileDevice::NoError;
    }
    return bOk;
}
