#include "jobs/memtest.h"

#include <QString>
#include <QThread>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "binding/drvlib.h"
#include "program/globals.h"
#include "program/messagebox.h"
#include "system/ostools.h"

// ============================================================ pattern kernels
//
// The random pattern is one serial linear congruential generator. Word k of a
// run needs the states 2k+1 and 2k+2 after the run's start state, and the
// affine map "k steps" is again an affine map, so lane j of a group of LANES
// words can start at state 2j+1 and jump 2*LANES steps per group: every lane
// then yields exactly the words the serial generator gives at its positions.

namespace {

// Generator arithmetic is unsigned and wraps modulo 2^32. The jump maps below rely on that:
// composing two wrapped maps gives the same state as taking the steps one by one.
constexpr uint32_t LCG_MUL = 214013u;
constexpr uint32_t LCG_ADD = 2531011u;

// Stands for x -> x * dwMul + dwAdd modulo 2^32.
struct AffineMap {
    uint32_t dwMul;
    uint32_t dwAdd;
};

// The map of qwSteps generator steps (binary powers of the one-step map).
AffineMap StepMap(uint64_t qwSteps)
{
    // Starts with the identity, so zero steps leave a state unchanged.
    AffineMap stResult{1u, 0u};
    AffineMap stPower{LCG_MUL, LCG_ADD};
    while (qwSteps) {
        // stPower is the map of 1, 2, 4, 8... steps; each set bit of qwSteps appends its power to
        // the result. For 5 steps (binary 101) the maps of 1 and 4 steps are combined, so the loop
        // runs three times instead of five, and 64 steps need seven rounds.
        if (qwSteps & 1)
            stResult = AffineMap{stPower.dwMul * stResult.dwMul, stPower.dwMul * stResult.dwAdd + stPower.dwAdd};
        stPower = AffineMap{stPower.dwMul * stPower.dwMul, stPower.dwMul * stPower.dwAdd + stPower.dwAdd};
        qwSteps >>= 1;
    }
    return stResult;
}

inline uint32_t Step(uint32_t dwState)
{
    return dwState * LCG_MUL + LCG_ADD;
}

#if defined(__GNUC__)
// Without this macro the public fill and compare methods run their scalar loops over the whole
// buffer. Both ways must give identical words.
#define ZELM_HAVE_VECTOR_KERNELS 1

typedef uint32_t VecU32 __attribute__((vector_size(32)));
// Buffers are plain uint32_t arrays, so a vector access may assume 4-byte alignment only, and
// may_alias permits viewing those words through the vector type.
typedef uint32_t VecU32Unaligned __attribute__((vector_size(32), aligned(4), may_alias));

constexpr size_t VEC_LANES = 8;
constexpr size_t VEC_COUNT = 4;                        // independent vectors per group
constexpr size_t GROUP_WORDS = VEC_LANES * VEC_COUNT;  // words per group
// Groups per kernel call, so that the per-lane error counters cannot overflow.
constexpr size_t MAX_GROUPS_PER_CALL = size_t(1) << 26;

// The lanes are 32-bit counters; adding them in 64 bits keeps the total from wrapping.
inline __attribute__((always_inline)) uint64_t SumLanes(const VecU32& vAcc)
{
    uint64_t qwSum = 0;
    for (size_t i = 0; i < VEC_LANES; ++i)
        qwSum += vAcc[i];
    return qwSum;
}

// Random words: fills pdwOut or, when it is null, counts the words of pdwIn
// that differ. Covers qwGroups whole groups starting at generator state dwState.
template <bool COMPARE>
inline __attribute__((always_inline)) uint64_t RandomKernel(uint32_t* pdwOut, const uint32_t* pdwIn,
                                                            size_t qwGroups, uint32_t dwState)
{
    VecU32 vState[VEC_COUNT];   // per lane: the state after the first call of its word
    uint32_t dwSerial = dwState;
    for (size_t v = 0; v < VEC_COUNT; ++v) {
        // Each word uses up two generator calls, so the second Step moves on to the next word's
        // first state. Lane 0 of vector 0 gets state 1, lane 1 gets state 3, and lane 0 of vector
        // 1 gets state 17.
        for (size_t l = 0; l < VEC_LANES; ++l) {
            dwSerial = Step(dwSerial);
            vState[v][l] = dwSerial;
            dwSerial = Step(dwSerial);
        }
    }
    // A group has 32 words at two calls each, so every lane jumps 64 steps from one group to the
    // next.
    const AffineMap stJump = StepMap(2 * GROUP_WORDS);
    VecU32 vAcc = {};
    for (size_t g = 0; g < qwGroups; ++g) {
        for (size_t v = 0; v < VEC_COUNT; ++v) {
            const VecU32 vFirst = vState[v];
            const VecU32 vSecond = vFirst * LCG_MUL + LCG_ADD;
            // Bits 15 to 30 of the first state form the high half: shifted left by one they land
            // on bits 16 to 31. The same bits of the second state form the low half. This must
            // match NextRandomWord bit for bit, because the tail of a buffer comes from there.
            const VecU32 vWord = ((vFirst << 1) & 0xFFFF0000u) | ((vSecond >> 15) & 0xFFFFu);
            vState[v] = vFirst * stJump.dwMul + stJump.dwAdd;
            const size_t qwIndex = g * GROUP_WORDS + v * VEC_LANES;
            if constexpr (COMPARE) {
                const VecU32 vData = *reinterpret_cast<const VecU32Unaligned*>(pdwIn + qwIndex);
                // A vector comparison yields all ones, that is -1, in each lane that differs, so
                // subtracting it adds one to that lane's counter.
                vAcc -= reinterpret_cast<VecU32>(vData != vWord);
            } else {
                *reinterpret_cast<VecU32Unaligned*>(pdwOut + qwIndex) = vWord;
            }
        }
    }
    return SumLanes(vAcc);
}

// Counting words dwFirst + i over qwGroups whole groups.
template <bool COMPARE>
inline __attribute__((always_inline)) uint64_t CountingKernel(uint32_t* pdwOut, const uint32_t* pdwIn,
                                                              size_t qwGroups, uint32_t dwFirst)
{
    VecU32 vWord[VEC_COUNT];
    // Vector v, lane l starts at dwFirst + 8v + l, so the 32 lanes hold the first 32 words of the
    // run; each group then adds 32 to all of them, wrapping at 2^32.
    for (size_t v = 0; v < VEC_COUNT; ++v)
        for (size_t l = 0; l < VEC_LANES; ++l)
            vWord[v][l] = dwFirst + static_cast<uint32_t>(v * VEC_LANES + l);
    VecU32 vAcc = {};
    for (size_t g = 0; g < qwGroups; ++g) {
        for (size_t v = 0; v < VEC_COUNT; ++v) {
            const size_t qwIndex = g * GROUP_WORDS + v * VEC_LANES;
            if constexpr (COMPARE) {
                const VecU32 vData = *reinterpret_cast<const VecU32Unaligned*>(pdwIn + qwIndex);
                vAcc -= reinterpret_cast<VecU32>(vData != vWord[v]);
            } else {
                *reinterpret_cast<VecU32Unaligned*>(pdwOut + qwIndex) = vWord[v];
            }
            vWord[v] += static_cast<uint32_t>(GROUP_WORDS);
        }
    }
    return SumLanes(vAcc);
}

// One signature for fill and compare: a fill uses the first pointer, a compare the second, and the
// other may be null. The last argument is a generator state or a first counting value.
typedef uint64_t (*KernelFn)(uint32_t*, const uint32_t*, size_t, uint32_t);

// These wrappers give the templates an address. Because the kernels are forced inline, each
// wrapper compiles its own copy of the body, so the AVX2 variants below get it with their
// instruction set.
uint64_t RandomFillBase(uint32_t* o, const uint32_t* i, size_t n, uint32_t s) { return RandomKernel<false>(o, i, n, s); }
uint64_t RandomCompareBase(uint32_t* o, const uint32_t* i, size_t n, uint32_t s) { return RandomKernel<true>(o, i, n, s); }
uint64_t CountingFillBase(uint32_t* o, const uint32_t* i, size_t n, uint32_t s) { return CountingKernel<false>(o, i, n, s); }
uint64_t CountingCompareBase(uint32_t* o, const uint32_t* i, size_t n, uint32_t s) { return CountingKernel<true>(o, i, n, s); }

#if defined(__x86_64__)
// The same kernels with 256-bit integer instructions, chosen at run time.
__attribute__((target("avx2"))) uint64_t RandomFillAvx2(uint32_t* o, const uint32_t* i, size_t n, uint32_t s) { return RandomKernel<false>(o, i, n, s); }
__attribute__((target("avx2"))) uint64_t RandomCompareAvx2(uint32_t* o, const uint32_t* i, size_t n, uint32_t s) { return RandomKernel<true>(o, i, n, s); }
__attribute__((target("avx2"))) uint64_t CountingFillAvx2(uint32_t* o, const uint32_t* i, size_t n, uint32_t s) { return CountingKernel<false>(o, i, n, s); }
__attribute__((target("avx2"))) uint64_t CountingCompareAvx2(uint32_t* o, const uint32_t* i, size_t n, uint32_t s) { return CountingKernel<true>(o, i, n, s); }

// The CPU is asked once; the function-local static keeps the answer.
bool CpuHasAvx2()
{
    static const bool s_bAvx2 = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return s_bAvx2;
}
#endif

struct KernelSet {
    KernelFn pfnRandomFill;
    KernelFn pfnRandomCompare;
    KernelFn pfnCountingFill;
    KernelFn pfnCountingCompare;
};

// Chosen once at first use. The AVX2 functions may run only on a CPU that has these instructions,
// hence the run-time check before their addresses are handed out.
const KernelSet& Kernels()
{
    static const KernelSet s_stKernels = [] {
#if defined(__x86_64__)
        if (CpuHasAvx2())
            return KernelSet{RandomFillAvx2, RandomCompareAvx2, CountingFillAvx2, CountingCompareAvx2};
#endif
        return KernelSet{RandomFillBase, RandomCompareBase, CountingFillBase, CountingCompareBase};
    }();
    return s_stKernels;
}

// Runs a kernel over the whole groups of qwWords words in bounded chunks;
// returns the number of words covered and adds the kernel results to rqwSum.
size_t RunKernel(KernelFn pfnKernel, uint32_t* pdwOut, const uint32_t* pdwIn, size_t qwWords, uint32_t dwStart,
                 bool bRandom, uint64_t& rqwSum)
{
    size_t qwGroups = qwWords / GROUP_WORDS;
    size_t qwDone = 0;
    uint32_t dwState = dwStart;
    while (qwGroups) {
        // A lane can count up to four errors per group, one for each vector. With 2^26 groups that
        // is at most 2^28, which fits its 32-bit counter.
        const size_t qwChunk = qwGroups < MAX_GROUPS_PER_CALL ? qwGroups : MAX_GROUPS_PER_CALL;
        rqwSum += pfnKernel(pdwOut ? pdwOut + qwDone : nullptr, pdwIn ? pdwIn + qwDone : nullptr, qwChunk, dwState);
        const size_t qwChunkWords = qwChunk * GROUP_WORDS;
        // The next chunk must continue where this one ended: a random run moves on two generator
        // calls per word, a counting run by one per word.
        dwState = bRandom ? CMemTestThread::AdvanceRandom(dwState, 2 * uint64_t(qwChunkWords))
                          : dwState + static_cast<uint32_t>(qwChunkWords);
        qwDone += qwChunkWords;
        qwGroups -= qwChunk;
    }
    return qwDone;
}
#endif

} // namespace

// Gives 16 bits, taken from bits 15 to 30 of the new state.
uint32_t CMemTestThread::NextRandom()
{
    m_dwRandomState = Step(m_dwRandomState);
    return (m_dwRandomState >> 15) & 0xFFFFu;
}

// Two generator calls make one word, the first giving the high half. The vector kernels reproduce
// this order, so a change here must be made there too.
uint32_t CMemTestThread::NextRandomWord(uint32_t& rdwState)
{
    rdwState = Step(rdwState);
    const uint32_t dwHigh = (rdwState >> 15) & 0xFFFFu;
    rdwState = Step(rdwState);
    return (dwHigh << 16) | ((rdwState >> 15) & 0xFFFFu);
}

// Gives the state that qwCalls single steps would reach, in a number of rounds that grows with the
// bit length of qwCalls.
uint32_t CMemTestThread::AdvanceRandom(uint32_t dwState, uint64_t qwCalls)
{
    const AffineMap stMap = StepMap(qwCalls);
    return stMap.dwMul * dwState + stMap.dwAdd;
}

// The kernel covers the whole groups of 32 words and the scalar loop the rest. For 70 words the
// kernel writes 64, the state moves on 128 calls and the loop writes 6. On return rdwState is
// where a purely serial fill would have left it, so consecutive calls continue one sequence.
void CMemTestThread::FillRandom(uint32_t* pdwDest, size_t qwWords, uint32_t& rdwState)
{
    size_t i = 0;
#ifdef ZELM_HAVE_VECTOR_KERNELS
    uint64_t qwUnused = 0;
    i = RunKernel(Kernels().pfnRandomFill, pdwDest, nullptr, qwWords, rdwState, true, qwUnused);
    rdwState = AdvanceRandom(rdwState, 2 * uint64_t(i));
#endif
    for (; i < qwWords; ++i)
        pdwDest[i] = NextRandomWord(rdwState);
}

// Counterpart of FillRandom: called with the same starting state and the same sequence of sizes,
// it expects exactly the words that were written. The state advances past differing words too, so
// one error does not shift the comparison of those after it.
uint64_t CMemTestThread::CompareRandom(const uint32_t* pdwData, size_t qwWords, uint32_t& rdwState)
{
    uint64_t qwErrors = 0;
    size_t i = 0;
#ifdef ZELM_HAVE_VECTOR_KERNELS
    i = RunKernel(Kernels().pfnRandomCompare, nullptr, pdwData, qwWords, rdwState, true, qwErrors);
    rdwState = AdvanceRandom(rdwState, 2 * uint64_t(i));
#endif
    for (; i < qwWords; ++i)
        qwErrors += pdwData[i] != NextRandomWord(rdwState);
    return qwErrors;
}

void CMemTestThread::FillCounting(uint32_t* pdwDest, size_t qwWords, uint32_t dwFirst)
{
    size_t i = 0;
#ifdef ZELM_HAVE_VECTOR_KERNELS
    uint64_t qwUnused = 0;
    i = RunKernel(Kernels().pfnCountingFill, pdwDest, nullptr, qwWords, dwFirst, false, qwUnused);
#endif
    // i continues after the words the kernel covered, so the tail carries on the same count.
    for (; i < qwWords; ++i)
        pdwDest[i] = dwFirst + static_cast<uint32_t>(i);
}

uint64_t CMemTestThread::CompareCounting(const uint32_t* pdwData, size_t qwWords, uint32_t dwFirst)
{
    uint64_t qwErrors = 0;
    size_t i = 0;
#ifdef ZELM_HAVE_VECTOR_KERNELS
    i = RunKernel(Kernels().pfnCountingCompare, nullptr, pdwData, qwWords, dwFirst, false, qwErrors);
#endif
    for (; i < qwWords; ++i)
        qwErrors += pdwData[i] != dwFirst + static_cast<uint32_t>(i);
    return qwErrors;
}

int32_t CMemTestThread::ExitCodeForErrors(uint64_t qwErrors)
{
    // A shell sees the low byte only: -N up to 127 errors, -128 beyond, so
    // that no count can read as 1 ("no errors") or 0.
    if (qwErrors == 0)
        return 1;
    // For example 5 errors give -5, which a shell shows as 251; 128 or more give -128, shown as
    // 128.
    if (qwErrors <= 127)
        return -static_cast<int32_t>(qwErrors);
    return -128;
}

// ===================================================================== worker

CMemTestThread::CMemTestThread(uint64_t qwTestBytes) : CJobThread(nullptr), m_qwTestBytes(qwTestBytes) {}

CMemTestThread::~CMemTestThread()
{
    // The worker must have left DoJob before its members go.
    if (isRunning()) {
        // The cancel flag is set before the release, so that a worker waking from a report already
        // finds the job cancelled.
        SetCancel(true);
        slEndWait();
        wait();
    }
}

// Sends the current m_stInfo as an interim report. The report carries its own copy, so callers may
// change m_stInfo right after the call, even without bWait.
void CMemTestThread::SendInfo(uint32_t dwError, double dProgress, bool bWait)
{
    SendJobInfo(dwError, false, &m_stInfo, sizeof(m_stInfo), bWait, dProgress);
}

uint32_t CMemTestThread::SetReg(int32_t lRegister, int32_t lValue)
{
    return DrvLib_dwSetParam_i32(m_hDrv, lRegister, lValue);
}

// Writes the counting pattern one block at a time, each as a separate DMA that is waited for.
// Every step moves a full BLOCK_BYTES, so qwTestSize has to be a multiple of it. Progress covers 0
// to 50; with 8 blocks the last report is 43.75.
uint32_t CMemTestThread::WriteBlocks(uint32_t* pdwBuffer, uint64_t qwTestSize, uint32_t dwStart)
{
    uint32_t dwErr = 0;
    for (uint64_t o = 0; o < qwTestSize && dwErr == 0 && !IsCancelled(); o += BLOCK_BYTES) {
        // o counts bytes and the pattern counts words: the block at byte 4096 would start at
        // dwStart + 1024. Each word's value thus depends on its card address.
        FillCounting(pdwBuffer, BLOCK_WORDS, dwStart + static_cast<uint32_t>(o / 4));
        dwErr = DrvLib_dwDefTransfer_i64(m_hDrv, BUFTYPE_DATA, DIR_PCTOCARD, 0, pdwBuffer, o, BLOCK_BYTES);
        if (dwErr == 0)
            dwErr = SetReg(REG_COMMAND, CMD_DATA_STARTDMA | CMD_DATA_WAITDMA);
        SendJobInfo(dwErr, false, nullptr, 0, false, double(o) * 50.0 / double(qwTestSize));
    }
    return dwErr;
}

uint32_t CMemTestThread::ReadBlocks(uint32_t* pdwBuffer, uint64_t qwTestSize, uint32_t dwStart,
                                    uint64_t& rqwErrors)
{
    uint32_t dwErr = 0;
    for (uint64_t o = 0; o < qwTestSize && dwErr == 0 && !IsCancelled(); o += BLOCK_BYTES) {
        // Clears what the previous block left, so that the comparison sees data of this transfer
        // only.
        std::memset(pdwBuffer, 0, BLOCK_BYTES);
        dwErr = DrvLib_dwDefTransfer_i64(m_hDrv, BUFTYPE_DATA, DIR_CARDTOPC, 0, pdwBuffer, o, BLOCK_BYTES);
        if (dwErr == 0)
            dwErr = SetReg(REG_COMMAND, CMD_DATA_STARTDMA | CMD_DATA_WAITDMA);
        // Only data that arrived is compared: a failed transfer is an error, not a data error.
        const uint64_t qwDiff =
            dwErr == 0 ? CompareCounting(pdwBuffer, BLOCK_WORDS, dwStart + static_cast<uint32_t>(o / 4)) : 0;
        if (qwDiff) {
            rqwErrors += qwDiff;
            // The running total of the pass is reported, not the block's own count: blocks with 3
            // and then 2 errors show 3 and 5.
            m_stInfo.llState = static_cast<int64_t>(rqwErrors);
        } else {
            m_stInfo.llState = 0;
        }
        SendInfo(dwErr, double(o) * 50.0 / double(qwTestSize) + 50.0);
        m_stInfo.llState = 0;   // a count is reported once
    }
    return dwErr;
}

// Returns 0 when the ring has drained and also when the job was cancelled, so callers check
// IsCancelled themselves. A wait of more than a second sets m_bRingTimeout, which lets DoJob tell
// this timeout from an error code of the driver.
uint32_t CMemTestThread::WaitRingEmpty()
{
    // The last block is out when the whole ring is free again. Measured on the
    // monotonic clock, so that a step of the wall clock cannot end or stretch the wait.
    const uint64_t qwStart = GetMonotonicMs();
    for (int lPolls = 0; !IsCancelled(); ++lPolls) {
        int32_t lAvail = 0;
        const uint32_t dwErr = DrvLib_dwGetParam_i32(m_hDrv, REG_DATA_AVAIL_BYTES, &lAvail);
        if (dwErr)
            return dwErr;
        if (static_cast<uint32_t>(lAvail) >= BUFFER_BYTES)
            return 0;
        if (GetMonotonicMs() - qwStart > 1000) {
            m_bRingTimeout = true;
            return JOBRESULT_DMATIMEOUT;
        }
        // The first 101 polls follow each other without a pause; a ring that takes longer is
        // polled with 200 microseconds of sleep in between.
        if (lPolls > 100)
            QThread::usleep(200);
    }
    return 0;
}

// Streams random words through a ring used as two halves of BLOCK_BYTES. m_dwRandomState runs on
// from block to block, so the whole test area holds one unbroken sequence that ReadFifo can repeat
// from the same seed.
uint32_t CMemTestThread::WriteFifo(uint32_t* pdwBuffer, uint64_t qwTestSize, uint32_t dwSeed)
{
    SeedRandom(dwSeed);
    uint32_t dwErr = DrvLib_dwDefTransfer_i64(m_hDrv, BUFTYPE_DATA, DIR_PCTOCARD, BLOCK_BYTES, pdwBuffer, 0,
                                              BUFFER_BYTES);
    if (dwErr == 0) {
        // Set as soon as the transfer is defined: from here on any early exit leaves it to DoJob
        // to stop the DMA before the buffer is freed.
        m_bRingActive = true;
        dwErr = SetReg(REG_DATA_DONE_BYTES, 0);
    }
    int32_t lLastProgress = 0;
    uint64_t k = 0;
    for (uint64_t o = 0; o < qwTestSize && dwErr == 0 && !IsCancelled(); o += BLOCK_BYTES, ++k) {
        // k & 1 alternates between the halves: blocks 0, 2, 4 use the first, blocks 1, 3, 5 the
        // second.
        FillRandom(pdwBuffer + (k & 1) * BLOCK_WORDS, BLOCK_WORDS, m_dwRandomState);
        dwErr = SetReg(REG_DATA_DONE_BYTES, static_cast<int32_t>(BLOCK_BYTES));
        const int32_t lProgress = static_cast<int32_t>(double(o) * 50.0 / double(qwTestSize) + 0.5);
        // Reports go out only when the rounded percentage grows, so 1000 blocks cause 50 reports
        // instead of 1000.
        if (lProgress > lLastProgress) {
            SendJobInfo(dwErr, false, nullptr, 0, false, lProgress);
            lLastProgress = lProgress;
        }
        if (dwErr == 0)
            dwErr = SetReg(REG_COMMAND, k == 0 ? CMD_DATA_STARTDMA : CMD_DATA_WAITDMA);
    }
    if (dwErr == 0 && !IsCancelled())
        dwErr = WaitRingEmpty();
    return dwErr;
}

// Replays the generator from dwSeed and compares each half of the ring as it arrives. The seed
// must be the one given to WriteFifo, and the blocks are taken in the same order.
uint32_t CMemTestThread::ReadFifo(uint32_t* pdwBuffer, uint64_t qwTestSize, uint32_t dwSeed, uint64_t& rqwErrors)
{
    SeedRandom(dwSeed);
    m_stInfo.llState = 0;
    uint32_t dwErr = DrvLib_dwDefTransfer_i64(m_hDrv, BUFTYPE_DATA, DIR_CARDTOPC, BLOCK_BYTES, pdwBuffer, 0,
                                              BUFFER_BYTES);
    if (dwErr == 0) {
        m_bRingActive = true;
        dwErr = SetReg(REG_COMMAND, CMD_DATA_STARTDMA | CMD_DATA_WAITDMA);
    }
    int32_t lLastProgress = 0;
    uint64_t k = 0;
    for (uint64_t o = 0; o < qwTestSize && dwErr == 0 && !IsCancelled(); o += BLOCK_BYTES, ++k) {
        // The comparison comes before the block is handed back below, because the card may
        // overwrite that half afterwards.
        const uint64_t qwDiff = CompareRandom(pdwBuffer + (k & 1) * BLOCK_WORDS, BLOCK_WORDS, m_dwRandomState);
        dwErr = SetReg(REG_DATA_DONE_BYTES, static_cast<int32_t>(BLOCK_BYTES));
        if (qwDiff) {
            rqwErrors += qwDiff;
            // The running total stays in llState until the next progress report carries it out.
            // Errors found after the last report remain there, and DoJob sends them at the end of
            // the pass.
            m_stInfo.llState = static_cast<int64_t>(rqwErrors);
        }
        const int32_t lProgress = static_cast<int32_t>(double(o) * 50.0 / double(qwTestSize) + 0.5) + 50;
        if (lProgress > lLastProgress) {
            SendInfo(dwErr, lProgress);
            lLastProgress = lProgress;
            m_stInfo.llState = 0;
        }
        if (dwErr == 0)
            dwErr = SetReg(REG_COMMAND, CMD_DATA_WAITDMA);
    }
    // A cancelled read without an error is stopped here too; after an error m_bRingActive stays
    // set and DoJob stops the transfer.
    if (dwErr == 0) {
        dwErr = SetReg(REG_COMMAND, CMD_DATA_STOPDMA);
        if (dwErr == 0)
            m_bRingActive = false;
    }
    return dwErr;
}

uint32_t CMemTestThread::DoJob()
{
    if (!m_pstCard || !m_hDrv)
        return JOBRESULT_FAILED;
    if (m_pstCard->lDemoCard != 0)
        return 4;

    int32_t lVersion = 0;
    DrvLib_dwGetParam_i32(m_hDrv, REG_DRIVER_VERSION, &lVersion);
    const bool bFifo = UsesFifoMethod(static_cast<uint32_t>(lVersion));

    void* pvContBuf = nullptr;
    uint64_t qwContLen = 0;
    uint32_t* pdwBuffer = nullptr;
    bool bOwnBuffer = false;
    if (DrvLib_dwGetContBuf_i64(m_hDrv, BUFTYPE_DATA, &pvContBuf, &qwContLen) == 0 && pvContBuf &&
        qwContLen >= BUFFER_BYTES) {
        pdwBuffer = static_cast<uint32_t*>(pvContBuf);
    } else {
        pdwBuffer = static_cast<uint32_t*>(AllocZeroedPages(BUFFER_BYTES));
        bOwnBuffer = pdwBuffer != nullptr;
    }
    if (!pdwBuffer)
        return JOBRESULT_NOBUFFER;

    // The size the dialog worked out and announced; the card record itself
    // stays as the enumeration read it.
    const uint64_t qwTestSize = m_qwTestBytes;
    if (qwTestSize == 0) {
        if (bOwnBuffer)
            FreePages(pdwBuffer, BUFFER_BYTES);
        return JOBRESULT_FAILED;   // nothing to test must not read as "no errors"
    }

    m_stInfo = MEMTESTINFO();
    std::srand(static_cast<unsigned>(std::time(nullptr)));

    uint32_t dwErr = 0;
    uint32_t dwResult = 0;
    for (;;) {
        const uint32_t dwR1 = static_cast<uint32_t>(std::rand());
        const uint32_t dwR2 = static_cast<uint32_t>(std::rand());
        const uint32_t dwR3 = static_cast<uint32_t>(std::rand());
        const uint32_t dwStart = dwR1 * dwR2 + dwR3;
        m_stInfo.llState = -static_cast<int64_t>(dwStart & 0x7FFFFFFFu);
        SendInfo(dwErr, 0.0);

        dwErr = SetReg(REG_COMMAND, CMD_CARD_RESET);
        m_bRingActive = false;
        if (dwErr == 0)
            dwErr = SetReg(REG_MEMORY_TEST_MODE, 1);
        if (dwErr == 0)
            dwErr = SetReg(REG_TIMEOUT, 1000);
        m_stInfo.llState = MEMTEST_STATE_WRITING;
        SendInfo(dwErr, 0.0);
        m_stInfo.llState = 0;   // each phase text is shown once
        const uint32_t dwSeed = static_cast<uint32_t>(std::rand());

        if (dwErr == 0) {
            if (bFifo) {
                m_bRingTimeout = false;
                dwErr = WriteFifo(pdwBuffer, qwTestSize, dwSeed);
                // A ring that does not drain abandons an interactive looping pass
                // silently: the next pass starts over. An automatic run ends
                // instead, so that a script never waits for a card that hangs.
                if (m_bRingTimeout && m_bLoop && !IsCancelled() && !g_bAutoMode)
                    continue;
                if (dwErr == 0 && !IsCancelled()) {
                    dwErr = SetReg(REG_COMMAND, CMD_DATA_STOPDMA);
                    if (dwErr == 0)
                        m_bRingActive = false;
                }
            } else {
                dwErr = WriteBlocks(pdwBuffer, qwTestSize, dwStart);
            }
        }

        // The read phase (announced only when it runs).
        uint64_t qwPassErrors = 0;
        if (dwErr == 0 && !IsCancelled()) {
            m_stInfo.llState = MEMTEST_STATE_READING;
            SendInfo(dwErr, 50.0);
            m_stInfo.llState = 0;
            std::memset(pdwBuffer, 0, BUFFER_BYTES);
            if (bFifo)
                dwErr = ReadFifo(pdwBuffer, qwTestSize, dwSeed, qwPassErrors);
            else
                dwErr = ReadBlocks(pdwBuffer, qwTestSize, dwStart, qwPassErrors);
        }

        if (dwErr != 0)
            DrvLib_dwGetErrorInfo_i32(m_hDrv, nullptr, nullptr, nullptr);

        if (!IsCancelled()) {
            if (m_bLoop) {
                if (m_stInfo.llState != 0)
                    SendInfo(dwErr, 100.0);
                m_stInfo.lLoops += 1;
                if (qwPassErrors > 0)
                    m_stInfo.lErrorLoops += 1;
                m_stInfo.dTotalErrors += static_cast<double>(qwPassErrors);
                m_stInfo.llState = MEMTEST_STATE_SUMMARY;
            }
            // The dialog shows the pass's result before the next pass overwrites it.
            SendInfo(dwErr, 100.0, true);
        }

        dwResult = IsCancelled() ? JOBRESULT_CANCELLED : 0;
        if (dwErr != 0)
            dwResult = dwErr;

        if (g_bAutoMode) {
            if (MemTestCountPass(g_lLoopCount)) {
                const uint64_t qwErrors =
                    m_bLoop ? static_cast<uint64_t>(m_stInfo.dTotalErrors) : qwPassErrors;
                g_lExitCode.store(ExitCodeForErrors(qwErrors));
                break;
            }
        }
        if (!m_bLoop || dwResult != 0)
            break;
    }

    // The driver must not hold a stopped job's buffer.
    if (m_bRingActive) {
        SetReg(REG_COMMAND, CMD_DATA_STOPDMA);
        m_bRingActive = false;
    }
    if (bOwnBuffer)
        FreePages(pdwBuffer, BUFFER_BYTES);
    return dwResult;
}

// ===================================================================== dialog

CMemTest::CMemTest(CARDINFO* pstCard, char* pszResultText, QWidget* poParent, Qt::WindowFlags oFlags)
    : CJob(pstCard, true, poParent, oFlags), m_pszResultText(pszResultText)
{
    m_poText->setText("Press the Start button to start the Memory Test of this card");
    setWindowTitle("Memory Test " + (pstCard ? QString::fromLocal8Bit(pstCard->pszDisplayName) : QString()));
    // The test begins as soon as the dialog is built. During construction the virtual call
    // resolves to this class's slStart, so an override in a further derived class would not run.
    slStart();
}

CMemTest::~CMemTest() = default;

void CMemTest::AppendNote(const QString& sNote)
{
    m_poLog->append(sNote.toHtmlEscaped());
    // A script reads it on the error output.
    if (g_bAutoMode)
        WriteErrorLine("Memory Test: %s", sNote.toLocal8Bit().constData());
}

void CMemTest::PrepareRun()
{
    DeleteWorker();
    // The size option is the test size in automatic mode, up to the card's memory.
    m_qwTestBytes = MemTestBytes(m_pstCard ? m_pstCard->llMemSize : 0, g_bAutoMode, g_lSizeMinKB, &m_bSizeLimited);
    m_poThread = new CMemTestThread(m_qwTestBytes);
    m_bErrorsFound = false;
    const QString sName = m_pstCard ? QString::fromLocal8Bit(m_pstCard->pszDisplayName) : QString();
    m_poLog->append("<b><H3>Memory Test of " + sName + " started...</H3></b>");
}

void CMemTest::AnnounceTestSize()
{
    // A card that did not open has said why; its record's size may be no more
    // than what its failed open left (0 bytes).
    if (!m_bJobStarted)
        return;
    const int64_t llMemSize = m_pstCard ? m_pstCard->llMemSize : 0;
    int64_t llMB = llMemSize >> 20;
    const bool bLimited = m_bSizeLimited;
    const uint64_t qwTestSize = m_qwTestBytes;
    if (bLimited)
        llMB = static_cast<int64_t>(qwTestSize >> 20);
    else if (g_bAutoMode && g_lSizeMinKB != 0)
        llMB = g_lSizeMinKB >> 10;
    if (bLimited) {
        const bool bOption = g_bAutoMode && g_lSizeMinKB != 0;
        const QString sNote =
            (bOption ? QString("The size of %1 KByte exceeds the card's memory of %2 bytes").arg(g_lSizeMinKB)
                     : QString("The card's memory of %2 bytes is no whole number of MByte"))
                .arg(llMemSize) +
            QString(": the test covers %1 MByte").arg(llMB);
        AppendNote(sNote);
    }
    if (qwTestSize == 0 && !bLimited) {
        // The worker refuses to test nothing; a script sees why (a limited
        // size has said so above).
        const QString sNote = g_bAutoMode && g_lSizeMinKB < 0
                                  ? QString("A test size of %1 KByte cannot be tested").arg(g_lSizeMinKB)
                                  : QString("The card's memory of %1 bytes holds no block to test").arg(llMemSize);
        AppendNote(sNote);
        return;
    }
    m_poLog->append("<b><H4>Testing " + QString::number(llMB) + " MByte of memory</H4></b>");
}

void CMemTest::slStart()
{
    PrepareRun();
    CJob::slStart();
    AnnounceTestSize();
}

void CMemTest::slLoop()
{
    PrepareRun();
    CJob::slLoop();
    AnnounceTestSize();
}

// The caller's buffer is optional. When given it must hold MEMTEST_RESULT_TEXT_LEN characters;
// longer words are cut and still terminated.
void CMemTest::SetResultWord(const char* pszWord)
{
    if (m_pszResultText)
        std::snprintf(m_pszResultText, MEMTEST_RESULT_TEXT_LEN, "%s", pszWord);
}

void CMemTest::ProcessJobInfo(JOBINFO* pstJobInfo)
{
    if (pstJobInfo->bFinished) {
        switch (pstJobInfo->dwError) {
        // An OK result means that the transfers worked, not that the data matched; m_bErrorsFound
        // decides the log text. The result word is "finished" in both cases.
        case JOBRESULT_OK:
            m_poLog->append(m_bErrorsFound ? "\nMemory Test reported errors!\nPlease check memory size and module\n"
                                           : "\nMemory Test finished successfully\nNo errors found");
            m_poProgress->setValue(100);
            SetResultWord("finished");
            break;
        case JOBRESULT_CANCELLED:
            m_poLog->append("\nMemory Test aborted\n");
            SetResultWord("aborted");
            break;
        case JOBRESULT_DMATIMEOUT:
            m_poLog->append("\nMemory Test: DMA transfer had timeout\n");
            SetResultWord("DMA transfer had timeout");
            break;
        case JOBRESULT_FAILED:
            m_poLog->append("\nMemory Test: no memory to test\n");
            SetResultWord("no memory to test");
            break;
        case JOBRESULT_CLOCKNOTLOCKED:
            m_poLog->append("\nMemory Test: clock section not locked\n");
            SetResultWord("clock section not locked");
            break;
        default: {
            m_poLog->append("Error code " + QString::number(pstJobInfo->dwError));
            char szWord[MEMTEST_RESULT_TEXT_LEN];
            std::snprintf(szWord, sizeof(szWord), "Error code %u", pstJobInfo->dwError);
            SetResultWord(szWord);
            break;
        }
        }
        if (pstJobInfo->dwError != JOBRESULT_OK)
            m_poProgress->setValue(0);
    } else if (pstJobInfo->pvData) {
        MEMTESTINFO stInfo;
        // The payload is a plain char array, so it is copied into a properly typed and aligned
        // object before its fields are read.
        std::memcpy(&stInfo, pstJobInfo->pvData, sizeof(stInfo));
        // The order of the tests matters: positive values are error counts, then come the fixed
        // phase codes, and whatever lies below the summary code is a start pattern. Zero matches
        // no branch and adds nothing to the log.
        if (stInfo.llState > 0) {
            m_bErrorsFound = true;
            m_poLog->append("   " + QString::number(stInfo.llState) + " read errors");
        } else if (stInfo.llState == MEMTEST_STATE_READING) {
            m_poLog->append("Reading test data from card...");
        } else if (stInfo.llState == MEMTEST_STATE_WRITING) {
            m_poLog->append("Writing test data to card...");
        } else if (stInfo.llState == MEMTEST_STATE_SUMMARY) {
            QString sLine = "Loops: " + QString::number(stInfo.lLoops) + "   Errors: " +
                            QString::number(stInfo.lErrorLoops);
            // The average is taken over the loops that had errors. Three loops with 0, 4 and 2
            // errors give "Loops: 3   Errors: 2   Error/Loop: 3.00". The check for zero loops
            // avoids a division by zero.
            if (stInfo.dTotalErrors > 0 && stInfo.lErrorLoops != 0)
                sLine += "   Error/Loop: " + QString::number(stInfo.dTotalErrors / stInfo.lErrorLoops, 'f', 2);
            m_poLog->append(sLine + "\n");
        } else if (stInfo.llState < MEMTEST_STATE_SUMMARY) {
            // Undoes the negation made in DoJob: -0x1234 is shown as 0x1234.
            m_poLog->append("Random Start Pattern: 0x" + QString::number(-stInfo.llState, 16));
        }
    }
    CJob::ProcessJobInfo(pstJobInfo);
}
