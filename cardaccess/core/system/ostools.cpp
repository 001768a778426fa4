/*
 * Reads the system clocks through clock_gettime(), sleeps through nanosleep() and maps zeroed
 * memory from /dev/zero. The functions share no state, so clocks and sleeps can be called in any
 * order. The one pairing is AllocZeroedPages() with FreePages(): the caller owns the mapping and
 * must hand back the same length, since no size is kept here.
 */
#include "system/ostools.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

uint32_t GetTimeMs()
{
    struct timespec stNow = {};
    clock_gettime(CLOCK_REALTIME, &stNow);
    const uint64_t qwMs = static_cast<uint64_t>(stNow.tv_sec) * 1000u
                          + static_cast<uint64_t>(stNow.tv_nsec) / 1000000u;
    // Keeps the low 32 bits, so the value starts again at 0 about every 49.7 days.
    return static_cast<uint32_t>(qwMs);
}

uint64_t GetMonotonicMs()
{
    struct timespec stNow = {};
    clock_gettime(CLOCK_MONOTONIC, &stNow);
    return static_cast<uint64_t>(stNow.tv_sec) * 1000u + static_cast<uint64_t>(stNow.tv_nsec) / 1000000u;
}

uint64_t GetMonotonicNs()
{
    struct timespec stNow = {};
    clock_gettime(CLOCK_MONOTONIC, &stNow);
    return static_cast<uint64_t>(stNow.tv_sec) * 1000000000u + static_cast<uint64_t>(stNow.tv_nsec);
}

void SleepMs(uint32_t dwMs)
{
    const uint64_t qwMaxStepUs = 500000;
    // Widened before the multiplication: 5,000,000 ms are 5,000,000,000 us, past the 32-bit range.
    uint64_t qwRemainingUs = static_cast<uint64_t>(dwMs) * 1000u;
    while (qwRemainingUs > 0) {
        const uint64_t qwStepUs = qwRemainingUs < qwMaxStepUs ? qwRemainingUs : qwMaxStepUs;
        // One step, resumed after a signal so that the whole step is slept.
        struct timespec stReq = {static_cast<time_t>(qwStepUs / 1000000u),
                                 static_cast<long>((qwStepUs % 1000000u) * 1000u)};
        struct timespec stRem = {};
        while (nanosleep(&stReq, &stRem) != 0 && errno == EINTR)
            stReq = stRem;
        qwRemainingUs -= qwStepUs;
    }
}

void* AllocZeroedPages(uint64_t qwLength)
{
    if (qwLength == 0 || qwLength > static_cast<uint64_t>(SIZE_MAX))
        return nullptr;
    const int hZero = open("/dev/zero", O_RDWR | O_CLOEXEC);
    if (hZero < 0)
        return nullptr;
    void* pvBuffer = mmap(nullptr, static_cast<size_t>(qwLength), PROT_READ | PROT_WRITE, MAP_PRIVATE, hZero, 0);
    // The mapping stays valid after its descriptor is closed.
    close(hZero);
    return pvBuffer == MAP_FAILED ? nullptr : pvBuffer;
}

void FreePages(void* pvBuffer, uint64_t qwLength)
{
    if (pvBuffer != nullptr && qwLength != 0)
        munmap(pvBuffer, static_cast<size_t>(qwLength));
}
