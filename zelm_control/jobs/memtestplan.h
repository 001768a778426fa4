// What an automatic or interactive memory test covers and how long it runs,
// as plain functions of the card's memory and the command-line values.
#ifndef ZELM_MEMTESTPLAN_H
#define ZELM_MEMTESTPLAN_H

#include <cstdint>

// One transfer step of the memory test.
constexpr uint64_t MEMTEST_BLOCK_BYTES = 0x100000;

// The bytes a pass tests: the card's memory, or in automatic mode a non-zero
// size option (KiB), in whole blocks (a partial block counts in full) but
// never more than the whole blocks of the card's memory. 0 when there is
// nothing to test; *pbLimited (may be null) tells that the size asked for was
// more than the card holds.
uint64_t MemTestBytes(int64_t llMemSize, bool bAutoMode, int32_t lSizeKB, bool* pbLimited);

// Counts one automatic pass off the loop count; true when it was the last.
// A count of 0 or below (negative counts included) means one pass.
bool MemTestCountPass(int32_t& rlLoopCount);

#endif
