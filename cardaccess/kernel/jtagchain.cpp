/*
 * Drives a JTAG chain by queuing TMS and TDI clocks in bit arrays, turning them into card register
 * commands and storing the sampled TDO bits at the same clock positions. Scanning, user code reads
 * and programming follow one pattern: check the chain, clear the buffer, queue TAP moves and
 * shifts, play them, then pick out results before the next clear. The ISPCHAIN carries the shared
 * state; its written and played positions tell which clocks are still to be sent. Devices must be
 * added from the TDO end first, because their order decides how many bypass bits surround the
 * target's data.
 */
#include "kernel/jtagchain.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "system/debuglog.h"
#include "kernel/kernelhandle.h"
#include "system/ostools.h"
#include "kernel/registerlist.h"

using zelmvjlinux::CRegisterList;

uint32_t g_dwJtagTckOverrideUs = 0;

namespace {

const uint32_t JTAG_ARRAY_BYTES = JTAG_BUFFER_CLOCKS / 8;

inline bool GetBit(const uint8_t* pby, uint64_t qwPos) { return (pby[qwPos >> 3] >> (qwPos & 7)) & 1u; }
inline void SetBit(uint8_t* pby, uint64_t qwPos, bool b)
{
    if (b)
        pby[qwPos >> 3] |= static_cast<uint8_t>(1u << (qwPos & 7));
    else
        pby[qwPos >> 3] &= static_cast<uint8_t>(~(1u << (qwPos & 7)));
}
inline bool WordBit(const uint32_t* pdw, uint32_t dwPos) { return pdw && ((pdw[dwPos / 32] >> (dwPos % 32)) & 1u); }

bool EnsureBuffer(ISPCHAIN* c)
{
    // Allocates on first use. pbyTms alone tells whether that happened, so a partial failure has
    // to free and null all three arrays, or the next call would take a half-built buffer as ready.
    JTAGBITBUFFER& b = c->stBits;
    if (b.pbyTms)
        return true;
    b.pbyTms = static_cast<uint8_t*>(AllocZeroedPages(JTAG_ARRAY_BYTES));
    b.pbyTdi = static_cast<uint8_t*>(AllocZeroedPages(JTAG_ARRAY_BYTES));
    b.pbyTdo = static_cast<uint8_t*>(AllocZeroedPages(JTAG_ARRAY_BYTES));
    if (b.pbyTms && b.pbyTdi && b.pbyTdo)
        return true;
    FreePages(b.pbyTms, JTAG_ARRAY_BYTES);
    FreePages(b.pbyTdi, JTAG_ARRAY_BYTES);
    FreePages(b.pbyTdo, JTAG_ARRAY_BYTES);
    b.pbyTms = b.pbyTdi = b.pbyTdo = nullptr;
    return false;
}

void ClearBuffer(ISPCHAIN* c)
{
    JTAGBITBUFFER& b = c->stBits;
    // Zeroes only the bytes that queued clocks have touched: 9 clocks clear 2 bytes of each array.
    // dwWritePos must still hold the queue length here, so it is reset afterwards. Clearing TDO as
    // well makes clocks played without capture read as 0.
    const size_t n = std::min<size_t>((static_cast<size_t>(b.dwWritePos) + 7) / 8, JTAG_ARRAY_BYTES);
    memset(b.pbyTms, 0, n);
    memset(b.pbyTdi, 0, n);
    memset(b.pbyTdo, 0, n);
    b.dwWritePos = b.dwReadPos = b.dwPlayed = 0;
    b.bOverflow = false;
}

// ----- TAP primitives: each queues clocks and accounts some of them -----

void Clock(ISPCHAIN* c, bool bTms, bool bTdi)
{
    JTAGBITBUFFER& b = c->stBits;
    // A full buffer drops the clock and leaves a mark; Play then refuses the queue rather than
    // sending a sequence that lacks its end.
    if (b.dwWritePos >= JTAG_BUFFER_CLOCKS) {
        b.bOverflow = true;
        return;
    }
    SetBit(b.pbyTms, b.dwWritePos, bTms);
    SetBit(b.pbyTdi, b.dwWritePos, bTdi);
    ++b.dwWritePos;
}

void Pattern(ISPCHAIN* c, const char* pszTms, uint32_t dwAccount)
{
    for (const char* p = pszTms; *p; ++p)
        Clock(c, *p == '1', false);
    c->stBits.dwReadPos += dwAccount;
}

// Five clocks with TMS 1 reach Test-Logic-Reset from any TAP state, and the final 0 moves on to
// Run-Test/Idle, where the moves to Shift-IR and Shift-DR start.
void TapReset(ISPCHAIN* c) { Pattern(c, "111110", 6); }
void TapToShiftIR(ISPCHAIN* c) { Pattern(c, "1100", 4); }
void TapToShiftDR(ISPCHAIN* c) { Pattern(c, "100", 3); }
void TapUpdate(ISPCHAIN* c, bool bAccount) { Pattern(c, "10", bAccount ? 2 : 0); }
// From Exit1-IR through Pause-IR, Exit2-IR and Update-IR straight to Shift-DR.
void TapIrToShiftDR(ISPCHAIN* c) { Pattern(c, "011100", 6); }
// Shift-DR to Pause-DR, Exit2-DR and back to Shift-DR, entered from Exit1-DR.
void TapSplitDetour(ISPCHAIN* c) { Pattern(c, "010", 3); }

void TapIdle(ISPCHAIN* c, uint64_t qwClocks)
{
    for (uint64_t i = 0; i < qwClocks; ++i)
        Clock(c, false, false);
}

// Shifts dwBits bits of pdwBits (zeros when null), TMS 1 on the last when bEnd.
void TapShift(ISPCHAIN* c, const uint32_t* pdwBits, uint32_t dwBits, bool bEnd, bool bAccount)
{
    // The last bit is shifted in the same clock that leaves the shift state, so when one shift is
    // spread over several calls, only the final one may pass bEnd.
    for (uint32_t i = 0; i < dwBits; ++i)
        Clock(c, bEnd && i + 1 == dwBits, WordBit(pdwBits, i));
    if (bAccount)
        c->stBits.dwReadPos += dwBits;
}

void TapShiftValue(ISPCHAIN* c, uint32_t dwValue, uint32_t dwBits, bool bEnd, bool bAccount)
{
    TapShift(c, &dwValue, std::min<uint32_t>(dwBits, 32), bEnd, bAccount);
}

// Shifts an instruction into device k and the bypass instruction into every
// other one; device 0 sits at the TDO end, so its instruction goes first.
// Returns the clock at which device k's instruction register begins.
uint32_t ShiftInstruction(ISPCHAIN* c, uint32_t k, const uint32_t* pdwInstr, uint32_t dwInstrBits)
{
    uint32_t dwStart = 0;
    for (uint32_t j = 0; j < c->dwDeviceCount; ++j) {
        const bool bLast = j + 1 == c->dwDeviceCount;
        const JTAGDEVICE* r = c->astDevices[j].pstRow;
        if (j == k) {
            dwStart = c->stBits.dwWritePos;
            TapShift(c, pdwInstr, dwInstrBits, bLast, true);
        } else {
            TapShiftValue(c, r->dwInstr1, r->dwIrBits, bLast, true);
        }
    }
    return dwStart;
}

// ----- playing -----

bool Play(ISPCHAIN* c, bool bCapture)
{
    // Sends the clocks between dwPlayed and dwWritePos, so clocks kept in the buffer from an
    // earlier play are not sent twice.
    JTAGBITBUFFER& b = c->stBits;
    if (b.bOverflow || !c->poKernel || c->poKernel->RequestFailed())
        return false;
    // Type 1 has no clocks per write: the queue counts as played, the result is true and the TDO
    // array stays as it was.
    if (JtagClocksPerWrite(c->lChainType) == 0 || b.dwWritePos == b.dwPlayed) {
        b.dwPlayed = b.dwWritePos;
        return true;
    }
    CRegisterList oList(c->poKernel);
    oList.RaiseGrowthStep(4096);
    // In slices, so that a long wait does not build one huge list.
    const uint32_t dwSlice = 65536;
    const uint32_t dwFrom = b.dwPlayed;
    b.dwPlayed = b.dwWritePos;
    // 65536 is a multiple of both 4 and 8, so a short group can occur only at the very end of the
    // queue. 150000 clocks, for example, go out as 65536, 65536 and 18928.
    for (uint32_t dwStart = dwFrom; dwStart < b.dwWritePos; dwStart += dwSlice) {
        const uint32_t dwCount = std::min(dwSlice, b.dwWritePos - dwStart);
        std::vector<JTAGGROUP> vecGroups =
            JtagEncodeClocks(c->lChainType, b.pbyTms, b.pbyTdi, dwStart, dwCount, bCapture, oList,
                             dwStart + dwCount == b.dwWritePos);
        if (oList.Execute(false, false) != 0)
            return false;
        // TDO must be decoded between Execute and Reset, while the list still holds the read
        // entries that the groups index.
        JtagDecodeTdo(c->lChainType, vecGroups, oList, b.pbyTdo);
        oList.Reset(true);
    }
    return !c->poKernel->RequestFailed();
}

uint32_t CapturedWord(const ISPCHAIN* c, int64_t llStart, uint32_t dwBits)
{
    // Collects up to 32 TDO bits, the earliest clock becoming bit 0. Positions before clock 0 or
    // at or past dwWritePos count as 0 instead of being read.
    uint32_t dw = 0;
    for (uint32_t i = 0; i < dwBits && i < 32; ++i) {
        const int64_t llPos = llStart + i;
        if (llPos >= 0 && llPos < c->stBits.dwWritePos && GetBit(c->stBits.pbyTdo, static_cast<uint64_t>(llPos)))
            dw |= 1u << i;
    }
    return dw;
}

bool ChainUsable(ISPCHAIN* c) { return c && c->poKernel && !c->poKernel->RequestFailed() && EnsureBuffer(c); }

uint32_t TckPeriodNs(const ISPCHAIN* c)
{
    return g_dwJtagTckOverrideUs ? g_dwJtagTckOverrideUs * 1000u : c->dwTckPeriodNs;
}

} // namespace

// ---------------------------------------------------------------------------

uint32_t JtagClocksPerWrite(int32_t lChainType)
{
    if (lChainType == 2)
        return 4;
    if (lChainType >= 3 && lChainType <= 9)
        return 8;
    return 0;
}

namespace {
struct PARALLELPORT {
    uint32_t dwData;
    uint32_t dwTdo;
    uint32_t dwFlags;
};
// Data register, TDO register and control flags of the chain types 4 to 9.
PARALLELPORT ParallelPort(int32_t lChainType)
{
    switch (lChainType) {
    case 4: return {2080, 2144, 96};
    case 5: return {2092, 2256, 32};
    case 6: return {2108, 2272, 32};
    case 7: return {2092, 2256, 0};
    case 8: return {2108, 2272, 0};
    default: return {2092, 2100, 0};
    }
}
const uint32_t JTAG_REG_PORT = 512;
const uint32_t JTAG_REG_COUNT = 516;
const uint32_t JTAG_REG_CONTROL = 2100;
} // namespace

std::vector<JTAGGROUP> JtagEncodeClocks(int32_t lChainType, const uint8_t* pbyTms, const uint8_t* pbyTdi,
                                        uint32_t dwStart, uint32_t dwCount, bool bCapture, CRegisterList& rList,
                                        bool bLast)
{
    using namespace zelmvjlinux;
    std::vector<JTAGGROUP> vecGroups;
    const uint32_t dwPer = JtagClocksPerWrite(lChainType);
    if (dwPer == 0)
        return vecGroups;
    const PARALLELPORT stPort = ParallelPort(lChainType);
    int32_t lLastCount = -1;
    uint32_t dwLastControl = 0;
    for (uint32_t dwPos = dwStart; dwPos < dwStart + dwCount; dwPos += dwPer) {
        const uint32_t n = std::min(dwPer, dwStart + dwCount - dwPos);
        uint32_t dwTdi = 0, dwTms = 0;
        for (uint32_t i = 0; i < n; ++i) {
            dwTdi |= static_cast<uint32_t>(GetBit(pbyTdi, dwPos + i)) << i;
            dwTms |= static_cast<uint32_t>(GetBit(pbyTms, dwPos + i)) << i;
        }
        JTAGGROUP g = {dwPos, n, -1};
        if (lChainType == 2) {
            // TDI starts at bit 0, TMS at bit 6 and the clock count at bit 12. Four clocks with
            // TDI 0b0101 and TMS 0b1000 give 5 | 0x200 | 0x4000 = 0x4205.
            rList.Add(KCMD_WRITE_CARD, JTAG_REG_PORT, dwTdi | (dwTms << 6) | (n << 12));
            if (bCapture) {
                g.lReadEntry = static_cast<int32_t>(rList.Count());
                rList.Add(KCMD_READ_CARD, JTAG_REG_PORT, 0);
            }
        } else if (lChainType == 3) {
            // Only a group shorter than 8 clocks writes the count register, ahead of its data and
            // as n + 1: three leftover clocks write 4.
            if (n < dwPer)
                rList.Add(KCMD_WRITE_CARD, JTAG_REG_COUNT, n + 1);
            rList.Add(KCMD_WRITE_CARD, JTAG_REG_PORT, dwTdi | (dwTms << 8));
            if (bCapture) {
                g.lReadEntry = static_cast<int32_t>(rList.Count());
                rList.Add(KCMD_READ_CARD, JTAG_REG_PORT, 0);
            }
        } else {
            // The control register is written only when the group length changes; lLastCount
            // starts at -1 so that the first group of a call writes it. 20 clocks on type 4 form
            // groups of 8, 8 and 4: 96 | 7 = 103 goes out before the first and 96 | 3 = 99 before
            // the third.
            if (static_cast<int32_t>(n) != lLastCount) {
                dwLastControl = stPort.dwFlags | (n - 1);
                rList.Add(KCMD_WRITE_CARD, JTAG_REG_CONTROL, dwLastControl);
                lLastCount = static_cast<int32_t>(n);
            }
            rList.Add(KCMD_WRITE_CARD, stPort.dwData, dwTdi | (dwTms << 16));
            if (bCapture) {
                g.lReadEntry = static_cast<int32_t>(rList.Count());
                rList.Add(KCMD_READ_CARD, stPort.dwTdo, 0);
            }
        }
        vecGroups.push_back(g);
    }
    // In the example of 20 clocks on type 4, the last slice ends by writing 99 without bit 0x20,
    // which is 67. Types 7 to 9 lack that flag and get no closing write.
    if (bLast && lChainType >= 4 && (stPort.dwFlags & 0x20u) && lLastCount >= 0)
        rList.Add(KCMD_WRITE_CARD, JTAG_REG_CONTROL, dwLastControl & ~0x20u);
    return vecGroups;
}

void JtagDecodeTdo(int32_t lChainType, const std::vector<JTAGGROUP>& rvecGroups, const CRegisterList& rList,
                   uint8_t* pbyTdo)
{
    // Type 2 returns its TDO bits from bit 8 up, the others from bit 0. Bit i belongs to clock
    // dwFirstClock + i, matching the packing in JtagEncodeClocks.
    const uint32_t dwShift = lChainType == 2 ? 8 : 0;
    for (const JTAGGROUP& g : rvecGroups) {
        if (g.lReadEntry < 0)
            continue;
        const uint32_t dw = rList.GetData(static_cast<uint32_t>(g.lReadEntry)) >> dwShift;
        for (uint32_t i = 0; i < g.dwClocks; ++i)
            SetBit(pbyTdo, g.dwFirstClock + i, (dw >> i) & 1u);
    }
}

std::vector<uint64_t> JtagWaitParts(uint32_t dwTckPeriodNs, uint32_t dwStepClocks, uint32_t dwWaitMs)
{
    const uint64_t qwPeriod = dwTckPeriodNs ? dwTckPeriodNs : 1;
    // Takes the larger of the step's own clocks and the milliseconds converted to clocks, plus
    // one. At 128 ns, a 250 ms wait gives 1953126 clocks, and qwUs becomes 1953 * 128 = 249984.
    const uint64_t qwClocks = std::max<uint64_t>(dwStepClocks, uint64_t(dwWaitMs) * 1000000u / qwPeriod + 1);
    const uint64_t qwUs = qwClocks / 1000 * qwPeriod;
    const uint64_t qwPartUs = 100000;
    std::vector<uint64_t> vec;
    if (qwUs <= qwPartUs) {
        vec.push_back(qwClocks);
        return vec;
    }
    // The first part takes the remainder plus one full 100 ms, so no short part trails behind and
    // a wait below 200 ms stays whole. 249984 us split into 149984 us, or 1171750 clocks at 128
    // ns, and one part of 100000 us, or 781250 clocks.
    vec.push_back((qwUs % qwPartUs + qwPartUs) * 1000 / qwPeriod);
    for (uint64_t qwRest = qwUs - (qwUs % qwPartUs + qwPartUs); qwRest >= qwPartUs; qwRest -= qwPartUs)
        vec.push_back(qwPartUs * 1000 / qwPeriod);
    return vec;
}

// ---------------------------------------------------------------------------

ISPCHAIN* IspCreateChain(int32_t lChainType, int32_t lConfig, zelmvjlinux::CKernelHandleBase* poKernel)
{
    ISPCHAIN* c = new ISPCHAIN;
    c->lChainType = lChainType;
    c->lConfig = lConfig;
    c->poKernel = poKernel;
    c->dwTckPeriodNs = lChainType == 1 ? 500000 : lChainType == 3 ? 125 : (lChainType >= 4 && lChainType <= 9) ? 128 : 500;
    return c;
}

void IspFreeChain(ISPCHAIN* c)
{
    if (!c)
        return;
    FreePages(c->stBits.pbyTms, JTAG_ARRAY_BYTES);
    FreePages(c->stBits.pbyTdi, JTAG_ARRAY_BYTES);
    FreePages(c->stBits.pbyTdo, JTAG_ARRAY_BYTES);
    delete c;
}

void IspAddDevice(ISPCHAIN* c, int32_t lType, int32_t lKind)
{
    const JTAGDEVICE* r = FindJtagDevice(lType);
    if (!c || !r || c->dwDeviceCount >= ISP_MAX_DEVICES)
        return;
    // The order of these calls is the chain order: the first device added becomes device 0 at the
    // TDO end.
    c->astDevices[c->dwDeviceCount++] = ISPDEVICE{r, lKind};
}

int32_t IspDeviceIndex(const ISPCHAIN* c, int32_t lKind)
{
    if (!c)
        return -1;
    for (uint32_t i = 0; i < c->dwDeviceCount; ++i)
        if (c->astDevices[i].lKind == lKind)
            return static_cast<int32_t>(i);
    return -1;
}

bool IspScanChain(ISPCHAIN* c, uint32_t* pdwTypes, uint32_t dwMaxCount, uint32_t* pdwFound, uint32_t* pdwIdCodes)
{
    if (pdwFound)
        *pdwFound = 0;
    if (!ChainUsable(c) || dwMaxCount == 0)
        return false;
    dwMaxCount = std::min<uint32_t>(dwMaxCount, 64);
    ClearBuffer(c);
    // After a TAP reset, a device that has an IDCODE register has it selected, so no instruction
    // is shifted before the data.
    TapReset(c);
    TapToShiftDR(c);
    const uint32_t dwFirst = c->stBits.dwWritePos;
    TapShift(c, nullptr, dwMaxCount * 32 + 1, true, false);
    TapUpdate(c, false);
    if (!Play(c, true)) {
        ClearBuffer(c);
        return false;
    }
    std::vector<uint32_t> vecWords(dwMaxCount);
    // TDO shows the first register bit already in the clock that enters Shift-DR, hence the - 1.
    // Here dwFirst is 6 + 3 = 9, so the first word starts at clock 8 and the second at clock 40.
    for (uint32_t i = 0; i < dwMaxCount; ++i)
        vecWords[i] = CapturedWord(c, int64_t(dwFirst) - 1 + int64_t(i) * 32, 32);
    ClearBuffer(c);
    uint32_t dwFound = 0;
    // TDI was held at 0, so zeros follow the last device's IDCODE and the first zero word ends the
    // list.
    while (dwFound < dwMaxCount && vecWords[dwFound] != 0)
        ++dwFound;
    bool bUnknown = false;
    for (uint32_t i = 0; i < dwFound; ++i) {
        const JTAGDEVICE* r = MatchJtagIdCode(vecWords[i]);
        if (pdwTypes)
            pdwTypes[i] = r ? static_cast<uint32_t>(r->lType) : 0;
        if (pdwIdCodes)
            pdwIdCodes[i] = vecWords[i];
        bUnknown = bUnknown || !r;
    }
    if (DebugLevelAbove(4) || (bUnknown && DebugLevelAbove(0))) {
        std::lock_guard<std::mutex> oLock(g_oDebugLogMutex);
        DebugLog("isp chain:\n");
        for (uint32_t i = 0; i < dwFound; ++i) {
            const JTAGDEVICE* r = MatchJtagIdCode(vecWords[i]);
            DebugLog("  %d: DevId:%08x -> Type:%d\n", i, vecWords[i], r ? r->lType : 0);
        }
    }
    if (pdwFound)
        *pdwFound = dwFound;
    return true;
}

uint32_t IspReadUserCode(ISPCHAIN* c, int32_t lKind)
{
    const int32_t k = IspDeviceIndex(c, lKind);
    if (k < 0 || !ChainUsable(c))
        return 0xffffffffu;
    const JTAGDEVICE* r = c->astDevices[k].pstRow;
    ClearBuffer(c);
    TapReset(c);
    TapToShiftIR(c);
    // Only device k gets dwInstr2; the other devices go into bypass, where each adds one bit to
    // the data path.
    ShiftInstruction(c, static_cast<uint32_t>(k), &r->dwInstr2, r->dwIrBits);
    TapUpdate(c, true);
    TapToShiftDR(c);
    const uint32_t dwFirst = c->stBits.dwWritePos;
    // The extra clock per device makes room for the bypass bits. The k devices nearer TDO deliver
    // their single bits first, so the code starts k clocks later than it would for device 0.
    TapShift(c, nullptr, 32 + c->dwDeviceCount, true, false);
    TapUpdate(c, false);
    uint32_t dwCode = 0xffffffffu;
    if (Play(c, true))
        dwCode = CapturedWord(c, int64_t(dwFirst) - 1 + k, 32);
    ClearBuffer(c);
    return dwCode;
}

namespace {

uint32_t StepWords(uint32_t dwBits) { return (dwBits + 31) / 32; }

// The split data shift of the types 70, 71 (48 bits) and 80, 81 (41 bits).
bool StartsSplitShift(int32_t lType, const JTAGSTEP& s)
{
    // The trigger has to match in length, in the low input byte and in an all-ones first expected
    // word without a mask. The flags are tested before the arrays they announce are read.
    const bool bLength = ((lType == 70 || lType == 71) && s.dwBits == 48) || ((lType == 80 || lType == 81) && s.dwBits == 41);
    return bLength && (s.wFlags & JTAGSTEP_HAS_INPUT) && (s.pdwInput[0] & 0xffu) == 0xd5 &&
           (s.wFlags & JTAGSTEP_HAS_OUTPUT) && s.pdwOutput[0] == 0xffffffffu && !(s.wFlags & JTAGSTEP_HAS_MASK);
}

// Clocks a shift step needs at most, with the TAP moves around it.
uint64_t StepClocks(const ISPCHAIN* c, const JTAGSTEP& s)
{
    // The 16 covers the TAP moves. Each device is charged its whole instruction register plus one
    // bypass bit, so one bound serves both instruction and data steps.
    uint64_t qw = 16 + uint64_t(s.dwBits);
    for (uint32_t j = 0; j < c->dwDeviceCount; ++j)
        qw += c->astDevices[j].pstRow->dwIrBits + 1;
    return qw;
}

bool StepValid(const ISPCHAIN* c, const JTAGSTEP& s, uint32_t dwPeriodNs, uint32_t& rdwParts)
{
    rdwParts = 1;
    if (((s.wFlags & JTAGSTEP_HAS_INPUT) && !s.pdwInput) || ((s.wFlags & JTAGSTEP_HAS_OUTPUT) && !s.pdwOutput) ||
        ((s.wFlags & JTAGSTEP_HAS_MASK) && !s.pdwMask))
        return false;
    if (s.wKind == JTAGSTEP_WAIT || s.wKind == JTAGSTEP_WAIT2) {
        const std::vector<uint64_t> vec = JtagWaitParts(dwPeriodNs, s.dwClocks, s.wWaitMs);
        rdwParts = static_cast<uint32_t>(std::min<size_t>(vec.size(), UINT32_MAX / 4));
        // Each part is queued and played by itself, so only the single part has to fit the
        // 16777216 clocks of the buffer, not the entire wait.
        for (uint64_t q : vec)
            if (q > JTAG_BUFFER_CLOCKS)
                return false;
        return true;
    }
    if (s.wKind == JTAGSTEP_INSTRUCTION || s.wKind == JTAGSTEP_DATA)
        return StepClocks(c, s) <= JTAG_BUFFER_CLOCKS;
    return true;
}

struct PROGRESSSTATE {
    uint64_t qwDone = 0;
    uint64_t qwTotal = 1;
    double dLast = -1.0;
    bool bPrint = false;
    ISPPROGRESS* pstProgress = nullptr;
    ISP_PROGRESS_CALLBACK pfn = nullptr;
};

void ReportProgress(PROGRESSSTATE& p)
{
    const double dPercent = double(p.qwDone + 1) * 100.0 / double(p.qwTotal);
    ++p.qwDone;
    // dLast starts at -1, so the first call is reported; after that a report needs a gain of 0.1
    // points. With 5000 parts each adds 0.02, so about one call in five gets through.
    if (dPercent - p.dLast < 0.1)
        return;
    p.dLast = dPercent;
    if (p.pfn)
        p.pfn(p.pstProgress, dPercent);
    if (p.bPrint) {
        printf("\r... Programming [%d%%]", static_cast<int>(dPercent));
        fflush(stdout);
    }
}

} // namespace

uint8_t IspProgramDevice(ISPCHAIN* c, int32_t lKind, const JTAGPROGRAM* pstProgram, bool bPrint,
                         ISPPROGRESS* pstProgress, ISP_PROGRESS_CALLBACK pfnCallback)
{
    if (!c || !pstProgram)
        return JTAG_ERR_STRUCTURE;
    const int32_t lIndex = IspDeviceIndex(c, lKind);
    if (lIndex < 0)
        return JTAG_ERR_DEVICE;
    if (!pstProgram->bHasDeviceType || !pstProgram->pstSteps || pstProgram->dwStepCount == 0)
        return JTAG_ERR_STRUCTURE;
    const uint32_t k = static_cast<uint32_t>(lIndex);
    const uint32_t N = c->dwDeviceCount;
    const JTAGDEVICE* r = c->astDevices[k].pstRow;
    if (static_cast<uint32_t>(r->lType) != pstProgram->dwDeviceType)
        return JTAG_ERR_DEVICE;
    const uint32_t dwPeriod = TckPeriodNs(c);

    // Every step is checked before the first clock.
    PROGRESSSTATE stProgress;
    stProgress.qwTotal = 0;
    for (uint32_t i = 0; i < pstProgram->dwStepCount; ++i) {
        uint32_t dwParts = 1;
        if (!StepValid(c, pstProgram->pstSteps[i], dwPeriod, dwParts))
            return JTAG_ERR_STRUCTURE;
        stProgress.qwTotal += dwParts;
    }
    if (!ChainUsable(c))
        return c->poKernel && c->poKernel->RequestFailed() ? JTAG_ERR_COMPARE : JTAG_ERR_STRUCTURE;
    stProgress.bPrint = bPrint;
    stProgress.pstProgress = pstProgress;
    stProgress.pfn = pfnCallback;

    // The flag belongs to one run: left over from an earlier program, it would put the first data
    // step into the split form.
    c->bSplitShift = false;
    bool bType90Done = false;
    bool bInShiftDR = false;   // the last instruction went on to Shift-DR; its clocks wait for the data step
    ClearBuffer(c);
    for (uint32_t dwStep = 0; dwStep < pstProgram->dwStepCount; ++dwStep) {
        const JTAGSTEP& s = pstProgram->pstSteps[dwStep];
        const uint32_t* pdwIn = (s.wFlags & JTAGSTEP_HAS_INPUT) ? s.pdwInput : nullptr;
        const bool bExpect = (s.wFlags & JTAGSTEP_HAS_OUTPUT) != 0;
        int64_t llCapture = -1;

        if (s.wKind == JTAGSTEP_WAIT || s.wKind == JTAGSTEP_WAIT2) {
            if (bInShiftDR) {
                // A wait instead of the data step: leave Shift-DR through an empty update first.
                TapShift(c, nullptr, 1, true, false);
                TapUpdate(c, false);
                bInShiftDR = false;
            }
            const std::vector<uint64_t> vecParts = JtagWaitParts(dwPeriod, s.dwClocks, s.wWaitMs);
            uint64_t qwTotalUs = 0;
            for (uint64_t q : vecParts)
                qwTotalUs += q * dwPeriod / 1000;
            const uint64_t qwBegin = GetMonotonicMs();
            for (size_t p = 0; p < vecParts.size(); ++p) {
                ReportProgress(stProgress);
                // Once the planned time has passed, the remaining parts are dropped, though never
                // the first. They still count as done: when the loop breaks at p = 2 of 5 parts,
                // three have been reported and 5 - 2 - 1 = 2 are added.
                if (p > 0 && (GetMonotonicMs() - qwBegin) * 1000 > qwTotalUs) {
                    stProgress.qwDone += vecParts.size() - p - 1;
                    break;
                }
                TapIdle(c, vecParts[p]);
                const bool bOk = Play(c, !(c->lChainType == 3 || (c->lChainType == 2 && c->lConfig > 2)));
                ClearBuffer(c);
                if (!bOk)
                    return JTAG_ERR_COMPARE;
            }
            continue;
        }

        ReportProgress(stProgress);
        if (s.wKind == JTAGSTEP_RESET) {
            bInShiftDR = false;
            TapReset(c);
        } else if (s.wKind == JTAGSTEP_INSTRUCTION) {
            TapToShiftIR(c);
            const uint32_t dwStart = ShiftInstruction(c, k, pdwIn, s.dwBits);
            // Device k's instruction register reaches TDO when its own bits start.
            llCapture = int64_t(dwStart) - 1;
            // On type 90, the first 8-bit instruction of a run with low byte 103 goes from the IR
            // shift to the DR shift without passing Run-Test/Idle. Later ones take the normal
            // update.
            if (r->lType == 90 && !bType90Done && s.dwBits == 8 && pdwIn && (pdwIn[0] & 0xffu) == 103) {
                bType90Done = true;
                TapIrToShiftDR(c);
                bInShiftDR = true;
            } else {
                TapUpdate(c, true);
            }
        } else if (s.wKind == JTAGSTEP_DATA) {
            if (!bInShiftDR)
                TapToShiftDR(c);
            bInShiftDR = false;
            // Once set, the split form stays on for the remaining data steps of the run.
            if (!c->bSplitShift && (r->lType == 70 || r->lType == 71 || r->lType == 80 || r->lType == 81) &&
                StartsSplitShift(r->lType, s))
                c->bSplitShift = true;
            const uint32_t dwAfter = N - 1 - k;
            const uint32_t dwStart = c->stBits.dwWritePos;
            // With k = 2 and dwStart = 3, the bypass bits use clocks 3 and 4, the detour 5 to 7,
            // and the data start at 8 with their first TDO bit in clock 7. Device 0 has no bits
            // before it and needs no pause.
            if (c->bSplitShift && k != 0) {
                // Bypass bits of the devices before k, a pause, then the data.
                TapShift(c, nullptr, k, true, true);
                TapSplitDetour(c);
                llCapture = int64_t(c->stBits.dwWritePos) - 1;
            } else {
                TapShift(c, nullptr, k, false, false);
                llCapture = int64_t(dwStart) - 1 + k;
            }
            // Exactly one shift may end with TMS 1: this one when device k is nearest TDI,
            // otherwise the bypass bits that follow it.
            TapShift(c, pdwIn, s.dwBits, dwAfter == 0, c->bSplitShift);
            TapShift(c, nullptr, dwAfter, true, false);
            TapUpdate(c, false);
        } else {
            continue;
        }

        // The data step after a move to Shift-DR needs the last clock of that move.
        const bool bCapture = bExpect || bInShiftDR || !(c->lChainType == 3 || (c->lChainType == 2 && c->lConfig > 2));
        if (!Play(c, bCapture))
            return JTAG_ERR_COMPARE;
        if (bExpect && llCapture >= -1) {
            for (uint32_t w = 0; w < StepWords(s.dwBits); ++w) {
                const uint32_t dwBits = std::min<uint32_t>(32, s.dwBits - w * 32);
                const uint32_t dwGot = CapturedWord(c, llCapture + int64_t(w) * 32, dwBits);
                // A 48-bit step compares 32 bits, then 16 with a care mask of 0xffff. The full
                // word is handled apart because shifting 1u by 32 is undefined.
                uint32_t dwCare = dwBits == 32 ? 0xffffffffu : ((1u << dwBits) - 1u);
                if (s.wFlags & JTAGSTEP_HAS_MASK)
                    dwCare &= s.pdwMask[w];
                if ((dwGot ^ s.pdwOutput[w]) & dwCare) {
                    printf("Error State:%d DataOut:%x DataIn:%x Check:%x Len:%u\n", s.wKind, pdwIn ? pdwIn[0] : 0,
                           s.pdwOutput[0], CapturedWord(c, llCapture, std::min<uint32_t>(32, s.dwBits)), s.dwBits);
                    fflush(stdout);
                    ClearBuffer(c);
                    return JTAG_ERR_COMPARE;
                }
            }
        }
        // While the TAP waits in Shift-DR the clocks are kept, because the next data step counts
        // its capture position from the clock before dwStart, which has already been played.
        if (!bInShiftDR)
            ClearBuffer(c);
    }
    ClearBuffer(c);
    return JTAG_OK;
}
