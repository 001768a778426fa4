// Small operating-system helpers of the card access layer: clocks, sleeping
// and zero-filled page buffers. Plain C++ (no Qt).
#ifndef ZELM_OSTOOLS_H
#define ZELM_OSTOOLS_H

#include <cstdint>

// Milliseconds of the real-time clock (seconds * 1000 + ns / 1,000,000),
// wrapping at 32 bits. Jumps with the wall clock: use GetMonotonicMs() to
// measure time-outs and rates.
uint32_t GetTimeMs();

// Milliseconds of the monotonic clock (since an arbitrary start, never wraps
// and never jumps backwards): for time-outs, durations and rates.
uint64_t GetMonotonicMs();
// Nanoseconds of the same clock: for time stamps of transfers.
uint64_t GetMonotonicNs();

// Sleeps dwMs * 1000 microseconds in steps of at most 500,000 microseconds.
void SleepMs(uint32_t dwMs);

// A private read-write mapping of /dev/zero of qwLength bytes (zero-filled,
// page aligned); null when the mapping cannot be made (also for length 0).
void* AllocZeroedPages(uint64_t qwLength);

// Releases a buffer of AllocZeroedPages (null is ignored).
void FreePages(void* pvBuffer, uint64_t qwLength);

#endif
