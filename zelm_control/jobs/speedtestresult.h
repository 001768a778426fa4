// The data record of every speed-test report and the result codes of the
// hard-disk test.
#ifndef ZELM_SPEEDTESTRESULT_H
#define ZELM_SPEEDTESTRESULT_H

#include <cstdint>

// What a SPEEDTESTRESULT describes (lKind).
#define SPEEDKIND_HD            0   // hard-disk test
#define SPEEDKIND_STD           1   // standard test with its own host buffer
#define SPEEDKIND_STD_CONTBUF   2   // standard test using the card's continuous buffer
#define SPEEDKIND_FIFO          3   // FIFO test with its own host buffer
#define SPEEDKIND_LOOP          6   // pass counter of a looping run
#define SPEEDKIND_FIFO_CONTBUF  7   // FIFO test using the card's continuous buffer

// Result codes of the hard-disk test.
#define JOBRESULT_OPENFILE   10001
#define JOBRESULT_READFILE   10002
#define JOBRESULT_WRITEFILE  10003
// Automatic mode only: every block size was larger than the test file, so
// nothing was transferred (the window shows the skipped sizes and "finished").
#define JOBRESULT_NOTHINGMEASURED  10004

// lValue of a hard-disk record: the block size is larger than the test file,
// so nothing was written or measured for it.
#define SPEEDHD_SKIPPED  1

// Index 0 write, 1 read. Card tests: times in seconds; hard disk: rates in
// MiB/s, -1 for the direction a record does not describe. Zero-filled before use.
struct SPEEDTESTRESULT {
    uint8_t bFirst;      // header record before the first size of a test, or a loop record
    uint8_t bError;      // this size failed
    int32_t lKind;       // SPEEDKIND_*
    uint32_t dwSize;     // block size (standard, hard disk) or notification size (FIFO) in bytes
    double dMin[2];
    double dMax[2];
    double dAvg[2];
    bool bWritePass;     // hard disk: the record belongs to the write pass
    int32_t lValue;      // loop record: pass number; FIFO header: reduced channel count (0 = not reduced);
                         // hard disk: SPEEDHD_SKIPPED, or with bError the errno of the test file's failed open
};

// Bytes over seconds; 0 instead of an infinite or undefined rate.
inline double SpeedRate(double dBytes, double dSeconds)
{
    return dSeconds > 0 ? dBytes / dSeconds : 0.0;
}

#endif
