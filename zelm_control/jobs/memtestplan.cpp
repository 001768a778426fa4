#include "jobs/memtestplan.h"

uint64_t MemTestBytes(int64_t llMemSize, bool bAutoMode, int32_t lSizeKB, bool* pbLimited)
{
    if (pbLimited)
        *pbLimited = false;
    const uint64_t qwCardBlocks = llMemSize > 0 ? static_cast<uint64_t>(llMemSize) / MEMTEST_BLOCK_BYTES : 0;
    uint64_t qwBlocks = qwCardBlocks;
    if (bAutoMode && lSizeKB != 0) {
        if (lSizeKB < 0)
            return 0;
        const uint64_t qwSize = static_cast<uint64_t>(lSizeKB) * 1024;
        qwBlocks = (qwSize + MEMTEST_BLOCK_BYTES - 1) / MEMTEST_BLOCK_BYTES;
    } else if (llMemSize > 0 && static_cast<uint64_t>(llMemSize) % MEMTEST_BLOCK_BYTES != 0) {
        ++qwBlocks;   // the card's own size, rounded up like any other
    }
    // Past the card's memory every word would compare as wrong (or the
    // transfer fails): that is no finding about the card.
    if (qwBlocks > qwCardBlocks) {
        qwBlocks = qwCardBlocks;
        if (pbLimited)
            *pbLimited = true;
    }
    return qwBlocks * MEMTEST_BLOCK_BYTES;
}

bool MemTestCountPass(int32_t& rlLoopCount)
{
    if (rlLoopCount > 0)   // a negative count must not wrap
        --rlLoopCount;
    return rlLoopCount <= 0;
}
