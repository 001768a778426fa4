// The engine moves data only inside the program's calls: a command, a hand-over
// or a read of the available bytes first brings the simulated card up to the
// present moment (Advance) and then answers. Without pacing the card is done
// at once; with pacing a token bucket per transfer limits the bytes moved to
// the rate times the time passed. A blocking wait sleeps on a condition
// variable until the bytes it needs can be there, or until its time-out.
//
// Model of a defined transfer:
// - notify size 0: one transfer of the whole buffer between the program's
//   buffer and the card memory at the board offset; "available" is the bytes
//   moved so far; a wait waits for the end.
// - notify size > 0: a ring of the buffer's length. Towards the computer the
//   card puts data in (moved) and the program hands it back (done); available
//   = moved - done. Towards the card the program fills (done) and the card
//   takes (moved); available = free space = length - (done - moved). A wait
//   waits for at least one notify size available. In memory-test mode the ring
//   streams the card memory from the board offset on, up to its end (a stream
//   that goes further fails);
//   otherwise it streams the card's FIFO: no data are touched, the card's own
//   FIFO (the card memory, or xfer.fifo.size) sits between ring and card run.
#include "transfer/simtransfer.h"

#include <sys/mman.h>
#include <sys/prctl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <iterator>
#include <limits>
#include <mutex>
#include <vector>

#include "transfer/simxfer_config.h"
#include "transfer/simxfer_memory.h"

namespace {

using Clock = std::chrono::steady_clock;

const uint32_t s_dwKnownCommands = CMD_CARD_RESET | CMD_CARD_WRITESETUP | CMD_CARD_START | CMD_CARD_ENABLETRIGGER |
                                   CMD_CARD_STOP | CMD_DATA_STARTDMA | CMD_DATA_WAITDMA | CMD_DATA_STOPDMA;
const double s_dUnlimited = std::numeric_limits<double>::infinity();

struct CALIBSTEP {
    const char* pszText;
    double dPercent;
};

// The calibration's progress steps; the null text only moves the progress.
const CALIBSTEP s_astCalibSteps[] = {
    {"Calibration started", 0},
    {"Offset calibration of all input ranges", 10},
    {nullptr, 30},
    {"Gain calibration of all input ranges", 50},
    {nullptr, 70},
    {"Storing calibration values", 90},
    {"Calibration done", 100},
};

std::string Hex(uint64_t qw)
{
    char sz[24];
    snprintf(sz, sizeof sz, "0x%llX", static_cast<unsigned long long>(qw));
    return sz;
}

uint64_t FloorBytes(double d)
{
    if (!(d > 0))
        return 0;
    if (d >= 1.8e19)
        return UINT64_MAX;
    return static_cast<uint64_t>(d);
}

}  // namespace

struct CSimTransfer::Impl {
    Impl(const std::map<std::string, std::string>& rmapConfig, uint64_t qwMemSize)
        : oConfig(rmapConfig), qwMemSize(qwMemSize), tLast(Clock::now())
    {
    }
    ~Impl()
    {
        if (pvContBuf)
            munmap(pvContBuf, nContBufMapLen);
    }

    uint32_t Fail(uint32_t dwCode, const std::string& sText, std::string& rsText)
    {
        rsText = sText;
        return dwCode;
    }
    uint32_t Refusal(std::string& rsText)
    {
        if (!oConfig.Error().empty())
            return Fail(SIMXFER_ERR_CONFIG, oConfig.Error(), rsText);
        if (bAborted)
            return Fail(SIMXFER_ERR_CLOSED, "the handle is being closed", rsText);
        return 0;
    }
    uint32_t Fault(std::string& rsText) { return Fail(dwFault, sFault, rsText); }
    void SetFault(uint32_t dwCode, const std::string& sText)
    {
        dwFault = dwCode;
        sFault = sText;
        bDmaRunning = false;
    }

    bool IsRing() const { return qwNotify > 0; }
    bool IsFifo() const { return IsRing() && !bMemMode; }
    uint64_t FifoCapacity() const { return oConfig.m_qwFifoSize ? oConfig.m_qwFifoSize : qwMemSize; }
    // The card's own rate in FIFO mode; the bus test mode runs at full speed.
    double CardRate() const
    {
        return (bBusTestMode || oConfig.m_dFifoRate <= 0) ? s_dUnlimited : oConfig.m_dFifoRate;
    }
    uint64_t StallLeft() const
    {
        const uint64_t qwLimit = oConfig.m_qwStall[dwDir];
        return qwLimit > aqwMovedTotal[dwDir] ? qwLimit - aqwMovedTotal[dwDir] : 0;
    }

    uint64_t Avail() const
    {
        if (!bDefined)
            return 0;
        if (!IsRing())
            return qwMoved;
        return dwDir == DIR_CARDTOPC ? qwMoved - qwDone : qwLen - (qwDone - qwMoved);
    }
    bool WaitSatisfied() const { return IsRing() ? Avail() >= qwNotify : qwMoved == qwLen; }
    // A memory-test ring from the card ends with the card memory: the card
    // sends nothing beyond it, and a wait at that point has nothing to wait for.
    bool IsMemReadRing() const { return IsRing() && bMemMode && dwDir == DIR_CARDTOPC; }
    uint64_t MemStreamLeft() const { return qwMemSize - qwBrdOffs - qwMoved; }
    uint64_t Needed() const
    {
        if (!IsRing())
            return qwLen - qwMoved;
        const uint64_t qwAvail = Avail();
        return qwAvail >= qwNotify ? 0 : qwNotify - qwAvail;
    }

    void ResetCard()
    {
        bDefined = bDmaRunning = bCardRunning = false;
        pbyBuf = nullptr;
        dwFault = 0;
        sFault.clear();
        dCardLevel = 0;
        llTimeoutMs = 0;
        bMemTestMode = bBusTestMode = false;
        llChannelMask = 1;
        llRunMode = 0;
    }

    uint32_t MoveData(uint64_t qwBytes)
    {
        if (IsFifo())
            return 0;
        if (!poMemory)
            poMemory.reset(new CSimXferMemory(qwMemSize, oConfig.m_qwMemLimit, oConfig.m_vecFlips,
                                              oConfig.m_vecBadWords));
        std::string sErr;
        uint32_t dwErr = 0;
        if (!IsRing()) {
            const uint64_t qwAddr = qwBrdOffs + qwMoved;
            dwErr = dwDir == DIR_PCTOCARD ? poMemory->Write(qwAddr, pbyBuf + qwMoved, qwBytes, sErr)
                                          : poMemory->Read(qwAddr, pbyBuf + qwMoved, qwBytes, sErr);
        } else {
            uint64_t qwPos = qwMoved, qwLeft = qwBytes;
            while (qwLeft && !dwErr) {
                const uint64_t qwRingPos = qwPos % qwLen;
                // Towards the card the stream ends at the end of the card
                // memory: a card answers data past it with an error.
                if (qwPos >= qwMemSize - qwBrdOffs) {
                    dwErr = DRV_ERR_INVALID_ARGUMENT;
                    sErr = "memory-test stream passes the end of the card memory (" + std::to_string(qwMemSize) +
                           " bytes)";
                    break;
                }
                const uint64_t qwAddr = qwBrdOffs + qwPos;
                const uint64_t qwRun = std::min({qwLeft, qwLen - qwRingPos, qwMemSize - qwAddr});
                dwErr = dwDir == DIR_PCTOCARD ? poMemory->Write(qwAddr, pbyBuf + qwRingPos, qwRun, sErr)
                                              : poMemory->Read(qwAddr, pbyBuf + qwRingPos, qwRun, sErr);
                qwPos += qwRun;
                qwLeft -= qwRun;
            }
        }
        if (dwErr)
            SetFault(dwErr, sErr);
        return dwErr;
    }

    // Brings the card up to tNow.
    void Advance(Clock::time_point tNow)
    {
        double dSeconds = std::chrono::duration<double>(tNow - tLast).count();
        tLast = tNow;
        if (!bDefined || dwFault)
            return;
        if (dSeconds < 0)
            dSeconds = 0;
        const bool bFifo = IsFifo();
        const double dCardRate = bFifo ? CardRate() : s_dUnlimited;

        if (bFifo && dwDir == DIR_CARDTOPC && bCardRunning) {
            if (std::isinf(dCardRate)) {
                dCardLevel = s_dUnlimited;
            } else {
                dCardLevel += dCardRate * dSeconds;
                if (dCardLevel > static_cast<double>(FifoCapacity())) {
                    SetFault(SIMXFER_ERR_OVERRUN, "FIFO overrun: the data were not taken from the buffer in time");
                    return;
                }
            }
        }

        if (bDmaRunning && !IsRing()) {
            // A single transfer follows its schedule from the DMA start: its
            // data were copied then, so the copy's own time is part of the
            // paced time instead of coming on top of it.
            const double dRate = oConfig.m_dDmaRate[dwDir];
            uint64_t qwDue = qwLen;
            if (dRate > 0)
                qwDue = std::min(qwLen, FloorBytes(dRate * (std::chrono::duration<double>(tNow - tDmaStart).count() +
                                                            WakeLead())));
            qwDue = std::min(qwDue, qwCopied);
            if (qwDue > qwMoved) {
                aqwMovedTotal[dwDir] += qwDue - qwMoved;
                qwMoved = qwDue;
            }
            if (qwMoved == qwLen)
                bDmaRunning = false;
        } else if (bDmaRunning) {
            const double dRate = oConfig.m_dDmaRate[dwDir];
            dTokens = dRate > 0 ? std::min(static_cast<double>(qwLen), dTokens + dRate * dSeconds) : s_dUnlimited;
            uint64_t qwCan;
            if (dwDir == DIR_CARDTOPC)
                qwCan = qwLen - (qwMoved - qwDone);
            else
                qwCan = qwDone - qwMoved;
            if (IsMemReadRing())
                qwCan = std::min(qwCan, MemStreamLeft());
            // In the bus test mode the card takes data at full interface speed,
            // also before it starts, so its FIFO never limits a pre-fill.
            if (bFifo && !(dwDir == DIR_PCTOCARD && bBusTestMode)) {
                const double dRoom =
                    dwDir == DIR_CARDTOPC ? dCardLevel : static_cast<double>(FifoCapacity()) - dCardLevel;
                qwCan = std::min(qwCan, FloorBytes(dRoom));
            }
            qwCan = std::min({qwCan, FloorBytes(dTokens), StallLeft()});
            if (qwCan) {
                if (MoveData(qwCan))
                    return;
                qwMoved += qwCan;
                aqwMovedTotal[dwDir] += qwCan;
                dTokens -= static_cast<double>(qwCan);
                if (bFifo)
                    dCardLevel += dwDir == DIR_CARDTOPC ? -static_cast<double>(qwCan) : static_cast<double>(qwCan);
            }
        }

        if (bFifo && dwDir == DIR_PCTOCARD && bCardRunning) {
            if (std::isinf(dCardRate)) {
                dCardLevel = 0;
            } else {
                const double dWant = dCardRate * dSeconds;
                if (dWant > dCardLevel + 0.5) {
                    SetFault(SIMXFER_ERR_OVERRUN, "FIFO underrun: the data were not put into the buffer in time");
                    return;
                }
                dCardLevel = std::max(0.0, dCardLevel - dWant);
            }
        }
    }

    // The rate at which the bytes a wait needs can come, or infinity when
    // only the program (or nothing) can make them come.
    double ProgressRate() const
    {
        if (!bDmaRunning || StallLeft() == 0)
            return s_dUnlimited;
        double dRate = oConfig.m_dDmaRate[dwDir] > 0 ? oConfig.m_dDmaRate[dwDir] : s_dUnlimited;
        if (IsFifo() && bCardRunning)
            dRate = std::min(dRate, CardRate());
        return dRate;
    }

    // A single paced transfer counts as done this much before its schedule
    // says: the wake-up that ends its wait comes about as late. Bounded by a
    // twentieth of the transfer's paced time.
    double WakeLead() const
    {
        const double dRate = oConfig.m_dDmaRate[dwDir];
        if (dRate <= 0)
            return 0;
        return std::min(dWakeLate, 0.05 * static_cast<double>(qwLen) / dRate);
    }

    uint32_t TimedOut(std::string& rsText)
    {
        return Fail(DRV_ERR_TIMEOUT, "DMA transfer timed out after " + std::to_string(llTimeoutMs) + " ms", rsText);
    }

    uint32_t Wait(std::unique_lock<std::mutex>& rLock, std::string& rsText)
    {
        ++qwWaits;
        Clock::time_point tNow = Clock::now();
        const bool bNoLimit = llTimeoutMs <= 0;
        const Clock::time_point tDeadline =
            bNoLimit ? Clock::time_point::max() : tNow + std::chrono::milliseconds(llTimeoutMs);

        if (oConfig.m_qwTimeoutWait && qwWaits == oConfig.m_qwTimeoutWait) {
            if (!bNoLimit)
                oWake.wait_until(rLock, tDeadline, [this] { return bAborted; });
            if (bAborted)
                return Fail(SIMXFER_ERR_CLOSED, "the handle is being closed", rsText);
            return TimedOut(rsText);
        }
        if (!bDefined)
            return Fail(SIMXFER_ERR_SEQUENCE, "wait without a defined transfer", rsText);
        for (;;) {
            Advance(tNow);
            if (bAborted)
                return Fail(SIMXFER_ERR_CLOSED, "the handle is being closed", rsText);
            if (dwFault)
                return Fault(rsText);
            if (WaitSatisfied() || (IsMemReadRing() && MemStreamLeft() == 0))
                return 0;
            if (!bDmaRunning)
                return Fail(SIMXFER_ERR_SEQUENCE, "wait without a running DMA transfer", rsText);
            if (tNow >= tDeadline)
                return TimedOut(rsText);
            const double dRate = ProgressRate();
            if (!IsRing() && !std::isinf(dRate)) {
                // Until the bytes still needed are due on the transfer's
                // schedule, less the time the wake-up is known to come late.
                const Clock::time_point tDue =
                    tDmaStart + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(
                                    static_cast<double>(std::min(qwLen, qwCopied)) / dRate - WakeLead()));
                const Clock::time_point tTarget =
                    std::min(std::max(tDue, tNow + std::chrono::microseconds(1)), tDeadline);
                // The default timer slack alone would add tens of microseconds
                // to every paced transfer.
                const int lSlack = prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0);
                prctl(PR_SET_TIMERSLACK, 1, 0, 0, 0);
                oWake.wait_until(rLock, tTarget);
                if (lSlack > 0)
                    prctl(PR_SET_TIMERSLACK, static_cast<unsigned long>(lSlack), 0, 0, 0);
                // Learns how late a timed wake-up comes (not one that another call woke early).
                const double dLate = std::chrono::duration<double>(Clock::now() - tTarget).count();
                if (dLate >= 0)
                    dWakeLate = 0.75 * dWakeLate + 0.25 * std::min(dLate, 1e-3);
            } else if (std::isinf(dRate)) {
                if (bNoLimit)
                    oWake.wait(rLock);
                else
                    oWake.wait_until(rLock, tDeadline);
            } else {
                double dSeconds = std::min(0.1, std::max(20e-6, static_cast<double>(Needed()) / dRate));
                Clock::time_point tNext = tNow + std::chrono::duration_cast<Clock::duration>(
                                                     std::chrono::duration<double>(dSeconds));
                oWake.wait_until(rLock, std::min(tNext, tDeadline));
            }
            tNow = Clock::now();
        }
    }

    uint32_t Command(int64_t llValue, std::unique_lock<std::mutex>& rLock, std::string& rsText)
    {
        if (uint32_t dwErr = Refusal(rsText))
            return dwErr;
        if (llValue < 0 || llValue > UINT32_MAX)
            return Fail(DRV_ERR_INVALID_VALUE, "command word out of range", rsText);
        const uint32_t dwCmd = static_cast<uint32_t>(llValue);
        if (oConfig.m_bCmdFail && dwCmd == oConfig.m_dwCmdFailWord) {
            ++qwCmdFailSeen;
            if (oConfig.m_qwCmdFailNth == 0 || qwCmdFailSeen == oConfig.m_qwCmdFailNth)
                return Fail(oConfig.m_dwCmdFailCode, oConfig.m_sCmdFailText, rsText);
        }
        if (dwCmd == 0 || (dwCmd & ~s_dwKnownCommands))
            return Fail(DRV_ERR_INVALID_VALUE, "unknown command bits " + Hex(dwCmd & ~s_dwKnownCommands), rsText);

        const Clock::time_point tNow = Clock::now();
        Advance(tNow);
        oWake.notify_all();
        if (dwCmd & CMD_CARD_RESET)
            ResetCard();
        if (dwCmd & CMD_CARD_STOP) {
            bCardRunning = false;
            if (std::isinf(dCardLevel))
                dCardLevel = 0;
        }
        if (dwCmd & CMD_DATA_STOPDMA) {
            bDmaRunning = false;
            dwFault = 0;
            sFault.clear();
        }
        if ((dwCmd & CMD_CARD_WRITESETUP) && llChannelMask == 0)
            return Fail(DRV_ERR_INVALID_VALUE, "set-up without an enabled channel (register 11000 is 0)", rsText);
        if (dwCmd & (CMD_CARD_START | CMD_CARD_ENABLETRIGGER))
            bCardRunning = true;
        if (dwCmd & CMD_DATA_STARTDMA) {
            if (!bDefined)
                return Fail(SIMXFER_ERR_SEQUENCE, "DMA start without a defined transfer", rsText);
            if (dwFault)
                return Fault(rsText);
            if (!IsRing() && bDmaRunning)
                return Fail(SIMXFER_ERR_SEQUENCE, "DMA start while the transfer still runs", rsText);
            if (!bDmaRunning) {
                bDmaRunning = true;
                dTokens = 0;
                if (!IsRing()) {
                    qwMoved = qwCopied = 0;
                    tDmaStart = tNow;
                    const uint64_t qwCopy = std::min(qwLen, StallLeft());
                    if (qwCopy && MoveData(qwCopy))
                        return Fault(rsText);
                    qwCopied = qwCopy;
                }
            }
            Advance(tNow);
        }
        if (dwCmd & CMD_DATA_WAITDMA)
            return Wait(rLock, rsText);
        if (dwFault && !(dwCmd & (CMD_CARD_RESET | CMD_DATA_STOPDMA)))
            return Fault(rsText);
        return 0;
    }

    uint32_t Done(int64_t llValue, std::string& rsText)
    {
        if (!bDefined)
            return Fail(SIMXFER_ERR_SEQUENCE, "bytes handed back without a defined transfer", rsText);
        if (llValue < 0)
            return Fail(DRV_ERR_INVALID_VALUE, "negative byte count handed back", rsText);
        if (!IsRing()) {
            if (llValue == 0)
                return 0;
            return Fail(DRV_ERR_INVALID_VALUE, "bytes handed back in a transfer without notify size", rsText);
        }
        Advance(Clock::now());
        if (dwFault)
            return Fault(rsText);
        const uint64_t qwAvail = Avail();
        if (static_cast<uint64_t>(llValue) > qwAvail && IsMemReadRing() && MemStreamLeft() == 0)
            return Fail(DRV_ERR_INVALID_ARGUMENT,
                        "memory-test stream passes the end of the card memory (" + std::to_string(qwMemSize) +
                            " bytes)",
                        rsText);
        if (static_cast<uint64_t>(llValue) > qwAvail)
            return Fail(DRV_ERR_INVALID_VALUE,
                        std::to_string(llValue) + " bytes handed back, but only " + std::to_string(qwAvail) +
                            " are available",
                        rsText);
        qwDone += static_cast<uint64_t>(llValue);
        Advance(Clock::now());
        oWake.notify_all();
        return dwFault ? Fault(rsText) : 0;
    }

    CSimXferConfig oConfig;
    const uint64_t qwMemSize;
    std::unique_ptr<CSimXferMemory> poMemory;  // made on the first data move

    std::mutex oMutex;
    std::condition_variable oWake;
    bool bAborted = false;

    // Registers (defaults again after a reset).
    int64_t llTimeoutMs = 0;  // 0 = waits without limit
    bool bMemTestMode = false;
    bool bBusTestMode = false;
    int64_t llChannelMask = 1;
    int64_t llRunMode = 0;
    int64_t llCalibDone = 0;
    bool bCardRunning = false;

    // The defined transfer.
    bool bDefined = false;
    uint32_t dwDir = 0;
    uint64_t qwNotify = 0;
    uint8_t* pbyBuf = nullptr;
    uint64_t qwBrdOffs = 0;
    uint64_t qwLen = 0;
    bool bMemMode = false;
    bool bDmaRunning = false;
    uint64_t qwDone = 0;
    uint64_t qwMoved = 0;
    double dTokens = 0;
    uint64_t qwCopied = 0;  // single transfer: bytes copied at its DMA start
    Clock::time_point tDmaStart;
    double dWakeLate = 0;   // seconds a timed wait of this handle woke late, smoothed
    double dCardLevel = 0;  // bytes in the card's own FIFO
    Clock::time_point tLast;
    uint32_t dwFault = 0;   // error that stopped the transfer, reported until stop, reset or a new definition
    std::string sFault;

    // Counted over the handle's life.
    uint64_t aqwMovedTotal[2] = {0, 0};
    uint64_t qwWaits = 0;
    uint64_t qwCmdFailSeen = 0;

    void* pvContBuf = nullptr;
    size_t nContBufMapLen = 0;
};

CSimTransfer::CSimTransfer(const std::map<std::string, std::string>& rmapConfig, uint64_t qwMemSize)
    : m_poImpl(new Impl(rmapConfig, qwMemSize))
{
}

CSimTransfer::~CSimTransfer() = default;

bool CSimTransfer::SetParam(int32_t lRegister, int64_t llValue, uint32_t* pdwError, std::string& rsErrorText)
{
    Impl& r = *m_poImpl;
    std::unique_lock<std::mutex> oLock(r.oMutex);
    uint32_t dwErr = 0;
    auto Flag = [&](bool& rb) {
        if (llValue != 0 && llValue != 1)
            dwErr = r.Fail(DRV_ERR_INVALID_VALUE, "value must be 0 or 1", rsErrorText);
        else
            rb = llValue != 0;
    };
    switch (lRegister) {
    case REG_COMMAND:
        dwErr = r.Command(llValue, oLock, rsErrorText);
        break;
    case REG_DATA_DONE_BYTES:
        dwErr = r.Done(llValue, rsErrorText);
        break;
    case REG_DATA_AVAIL_BYTES:
        dwErr = r.Fail(DRV_ERR_ACCESS_MODE, "register is read-only", rsErrorText);
        break;
    case REG_TIMEOUT:
        if (llValue < 0 || llValue > INT32_MAX)
            dwErr = r.Fail(DRV_ERR_INVALID_VALUE, "time-out must be 0 (none) or a positive number of ms", rsErrorText);
        else
            r.llTimeoutMs = llValue;
        break;
    case REG_MEMORY_TEST_MODE:
        Flag(r.bMemTestMode);
        break;
    case REG_BUS_TEST_MODE:
        Flag(r.bBusTestMode);
        break;
    case REG_CHANNEL_ENABLE:
        r.llChannelMask = llValue;
        break;
    case REG_RUN_MODE:
        r.llRunMode = llValue;
        break;
    case REG_CALIB_DONE:
        r.llCalibDone = llValue;
        break;
    default:
        return false;
    }
    *pdwError = dwErr;
    return true;
}

bool CSimTransfer::GetParam(int32_t lRegister, int64_t* pllValue, uint32_t* pdwError, std::string& rsErrorText)
{
    Impl& r = *m_poImpl;
    std::lock_guard<std::mutex> oLock(r.oMutex);
    uint32_t dwErr = 0;
    switch (lRegister) {
    case REG_DATA_AVAIL_BYTES:
        r.Advance(Clock::now());
        if (r.dwFault)
            dwErr = r.Fault(rsErrorText);
        else
            *pllValue = static_cast<int64_t>(std::min<uint64_t>(r.Avail(), INT64_MAX));
        break;
    case REG_COMMAND:
    case REG_DATA_DONE_BYTES:
        dwErr = r.Fail(DRV_ERR_ACCESS_MODE, "register is write-only", rsErrorText);
        break;
    case REG_TIMEOUT:
        *pllValue = r.llTimeoutMs;
        break;
    case REG_MEMORY_TEST_MODE:
        *pllValue = r.bMemTestMode ? 1 : 0;
        break;
    case REG_BUS_TEST_MODE:
        *pllValue = r.bBusTestMode ? 1 : 0;
        break;
    case REG_CHANNEL_ENABLE:
        *pllValue = r.llChannelMask;
        break;
    case REG_RUN_MODE:
        *pllValue = r.llRunMode;
        break;
    case REG_CALIB_DONE:
        *pllValue = r.llCalibDone;
        break;
    default:
        return false;
    }
    *pdwError = dwErr;
    return true;
}

uint32_t CSimTransfer::DefTransfer(uint32_t dwDirection, uint32_t dwNotifySize, void* pvBuffer, uint64_t qwBrdOffs,
                                   uint64_t qwLen, std::string& rsErrorText)
{
    Impl& r = *m_poImpl;
    std::lock_guard<std::mutex> oLock(r.oMutex);
    if (uint32_t dwErr = r.Refusal(rsErrorText))
        return dwErr;
    if (dwDirection != DIR_PCTOCARD && dwDirection != DIR_CARDTOPC)
        return r.Fail(DRV_ERR_INVALID_ARGUMENT, "direction must be 0 (to the card) or 1 (from the card)", rsErrorText);
    if (!pvBuffer || qwLen == 0)
        return r.Fail(DRV_ERR_INVALID_ARGUMENT, "transfer without a buffer or with length 0", rsErrorText);
    const Clock::time_point tNow = Clock::now();
    r.Advance(tNow);
    if (r.bDefined && r.bDmaRunning)
        return r.Fail(SIMXFER_ERR_SEQUENCE, "a transfer is running; stop it (0x40000) before defining another",
                      rsErrorText);
    const bool bMemMode = dwNotifySize == 0 || r.bMemTestMode;
    if (dwNotifySize == 0) {
        if (qwBrdOffs > r.qwMemSize || qwLen > r.qwMemSize - qwBrdOffs)
            return r.Fail(DRV_ERR_INVALID_ARGUMENT,
                          "transfer of " + std::to_string(qwLen) + " bytes at " + Hex(qwBrdOffs) +
                              " passes the end of the card memory (" + std::to_string(r.qwMemSize) + " bytes)",
                          rsErrorText);
    } else {
        if (dwNotifySize > qwLen || qwLen % dwNotifySize)
            return r.Fail(DRV_ERR_INVALID_ARGUMENT, "buffer length must be a multiple of the notify size",
                          rsErrorText);
        if (bMemMode && qwBrdOffs >= r.qwMemSize)
            return r.Fail(DRV_ERR_INVALID_ARGUMENT,
                          r.qwMemSize ? "board offset outside the card memory" : "the card has no on-board memory",
                          rsErrorText);
    }
    r.bDefined = true;
    r.dwDir = dwDirection;
    r.qwNotify = dwNotifySize;
    r.pbyBuf = static_cast<uint8_t*>(pvBuffer);
    r.qwBrdOffs = qwBrdOffs;
    r.qwLen = qwLen;
    r.bMemMode = bMemMode;
    r.bDmaRunning = false;
    r.qwDone = r.qwMoved = 0;
    r.dTokens = 0;
    r.dCardLevel = 0;
    r.dwFault = 0;
    r.sFault.clear();
    r.tLast = tNow;
    return 0;
}

uint32_t CSimTransfer::GetContBuf(void** ppvBuffer, uint64_t* pqwLen, std::string& rsErrorText)
{
    Impl& r = *m_poImpl;
    std::lock_guard<std::mutex> oLock(r.oMutex);
    if (!ppvBuffer || !pqwLen)
        return r.Fail(DRV_ERR_INVALID_ARGUMENT, "null pointer for the buffer or its length", rsErrorText);
    if (uint32_t dwErr = r.Refusal(rsErrorText))
        return dwErr;
    const uint64_t qwLen = r.oConfig.m_qwContBufLen;
    if (qwLen && !r.pvContBuf) {
        // Zero-filled and taken from the host only where it is used.
        if (qwLen > (uint64_t(1) << 40))
            return r.Fail(SIMXFER_ERR_NOMEM, "continuous buffer too large", rsErrorText);
        const size_t nMap = static_cast<size_t>((qwLen + 4095) & ~uint64_t(4095));
        void* pv = mmap(nullptr, nMap, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (pv == MAP_FAILED)
            return r.Fail(SIMXFER_ERR_NOMEM, "no host memory for the continuous buffer", rsErrorText);
        r.pvContBuf = pv;
        r.nContBufMapLen = nMap;
    }
    *ppvBuffer = r.pvContBuf;
    *pqwLen = r.pvContBuf ? qwLen : 0;
    return 0;
}

uint32_t CSimTransfer::Calibration(uint64_t qwFixed, uint32_t dwFixed, int64_t llMinusOne, int64_t llZero,
                                   ZELM_PROGRESS_CALLBACK pfnCallback, std::string& rsErrorText)
{
    Impl& r = *m_poImpl;
    std::unique_lock<std::mutex> oLock(r.oMutex);
    if (uint32_t dwErr = r.Refusal(rsErrorText))
        return dwErr;
    if (qwFixed != CALIB_FIXED_ARG64 || dwFixed != CALIB_FIXED_ARG32 || llMinusOne != -1 || llZero != 0)
        return r.Fail(DRV_ERR_INVALID_VALUE, "calibration called with unexpected fixed arguments", rsErrorText);
    if (r.bDmaRunning)
        return r.Fail(SIMXFER_ERR_SEQUENCE, "calibration while a transfer runs", rsErrorText);
    std::vector<CALIBSTEP> vecSteps(std::begin(s_astCalibSteps), std::end(s_astCalibSteps));
    if (!r.oConfig.m_sCalibText.empty()) {
        // The inventory's own step, just before the values are stored.
        const CALIBSTEP stExtra{r.oConfig.m_sCalibText.c_str(), 80};
        vecSteps.insert(vecSteps.end() - 2, stExtra);
    }
    const size_t nSteps = vecSteps.size();
    for (size_t i = 0; i < nSteps; ++i) {
        const CALIBSTEP& rStep = vecSteps[i];
        if (r.oConfig.m_dwCalibFail && rStep.dPercent >= r.oConfig.m_dCalibFailPercent)
            return r.Fail(r.oConfig.m_dwCalibFail, r.oConfig.m_sCalibFailText, rsErrorText);
        if (pfnCallback) {
            // Not under the lock: the callback may call the driver again.
            oLock.unlock();
            const int32_t lAnswer = pfnCallback(rStep.pszText, rStep.dPercent);
            oLock.lock();
            if (lAnswer != 0)
                return r.Fail(SIMXFER_ERR_ABORTED, "calibration stopped by the caller", rsErrorText);
        }
        if (i + 1 < nSteps && r.oConfig.m_dwCalibStepMs)
            r.oWake.wait_for(oLock, std::chrono::milliseconds(r.oConfig.m_dwCalibStepMs), [&r] { return r.bAborted; });
        if (r.bAborted)
            return r.Fail(SIMXFER_ERR_CLOSED, "the handle is being closed", rsErrorText);
    }
    return 0;
}

void CSimTransfer::Abort()
{
    Impl& r = *m_poImpl;
    std::lock_guard<std::mutex> oLock(r.oMutex);
    r.bAborted = true;
    r.oWake.notify_all();
}

std::string CSimTransfer::ConfigError() const
{
    return m_poImpl->oConfig.Error();
}
