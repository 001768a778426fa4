// The memory test: writes a counting or pseudo-random pattern into a card's
// whole on-board memory through the driver's DMA transfers, reads it back and
// counts the 32-bit words that differ. Dialog CMemTest, worker CMemTestThread:
// the dialog works out the size a pass tests and hands it to the worker.
#ifndef ZELM_MEMTEST_H
#define ZELM_MEMTEST_H

#include <cstddef>
#include <cstdint>

#include "jobs/jobthread.h"
#include "jobs/memtestplan.h"

// Progress record of the memory test (pvData of its reports, host byte order).
struct MEMTESTINFO {
    int64_t llState = 0;        // > 0 errors of this pass, 0 nothing, -1 reading, -2 writing,
                                // -3 loop summary, < -3 minus the pass's start pattern
    int32_t lLoops = 0;         // passes completed in loop mode
    int32_t lErrorLoops = 0;    // passes with data errors in loop mode
    double dTotalErrors = 0.0;  // data errors over all passes in loop mode
};
static_assert(sizeof(MEMTESTINFO) == 24, "MEMTESTINFO is a 24-byte record");

#define MEMTEST_STATE_READING   (-1)
#define MEMTEST_STATE_WRITING   (-2)
#define MEMTEST_STATE_SUMMARY   (-3)

// Size of a result-text buffer handed to CMemTest (holds every result word).
#define MEMTEST_RESULT_TEXT_LEN 32

// The driver versions above this one stream the test through a FIFO ring.
#define MEMTEST_FIFO_MIN_DRIVER_VERSION 0x020C13CFu

class CMemTestThread : public CJobThread {
    Q_OBJECT

public:
    static constexpr uint64_t BLOCK_BYTES = MEMTEST_BLOCK_BYTES;         // one transfer step
    static constexpr size_t BLOCK_WORDS = BLOCK_BYTES / 4;
    static constexpr uint64_t BUFFER_BYTES = 2 * BLOCK_BYTES;           // two halves

    // qwTestBytes: what each pass tests (MemTestBytes), 0 for nothing to test.
    explicit CMemTestThread(uint64_t qwTestBytes);
    ~CMemTestThread() override;

    // The pattern generator: state = state * 214013 + 2531011, result bits 15..30.
    void SeedRandom(uint32_t dwSeed) { m_dwRandomState = dwSeed; }
    uint32_t NextRandom();

    // ---- bulk pattern work (the generator's sequence, produced several lanes at a time) ----
    // One pattern word is two generator calls: upper 16 bits first.
    static uint32_t NextRandomWord(uint32_t& rdwState);
    // State after qwCalls generator calls from dwState.
    static uint32_t AdvanceRandom(uint32_t dwState, uint64_t qwCalls);
    // Fills / compares qwWords pattern words and advances rdwState past them.
    static void FillRandom(uint32_t* pdwDest, size_t qwWords, uint32_t& rdwState);
    static uint64_t CompareRandom(const uint32_t* pdwData, size_t qwWords, uint32_t& rdwState);
    // Counting pattern: word i is dwFirst + i (wrapping).
    static void FillCounting(uint32_t* pdwDest, size_t qwWords, uint32_t dwFirst);
    static uint64_t CompareCounting(const uint32_t* pdwData, size_t qwWords, uint32_t dwFirst);

    static bool UsesFifoMethod(uint32_t dwDriverVersion) { return dwDriverVersion > MEMTEST_FIFO_MIN_DRIVER_VERSION; }
    // Exit code of the automatic mode for a number of differing words.
    static int32_t ExitCodeForErrors(uint64_t qwErrors);

protected:
    uint32_t DoJob() override;

private:
    void SendInfo(uint32_t dwError, double dProgress, bool bWait = false);
    uint32_t SetReg(int32_t lRegister, int32_t lValue);
    // One pass; returns the driver result and sets rqwErrors.
    uint32_t WriteBlocks(uint32_t* pdwBuffer, uint64_t qwTestSize, uint32_t dwStart);
    uint32_t ReadBlocks(uint32_t* pdwBuffer, uint64_t qwTestSize, uint32_t dwStart, uint64_t& rqwErrors);
    uint32_t WriteFifo(uint32_t* pdwBuffer, uint64_t qwTestSize, uint32_t dwSeed);
    uint32_t ReadFifo(uint32_t* pdwBuffer, uint64_t qwTestSize, uint32_t dwSeed, uint64_t& rqwErrors);
    uint32_t WaitRingEmpty();

    const uint64_t m_qwTestBytes;
    uint32_t m_dwRandomState = 0;
    MEMTESTINFO m_stInfo;
    bool m_bRingActive = false;   // a FIFO transfer is defined and not stopped yet
    bool m_bRingTimeout = false;  // the written ring did not drain in time
};

class CMemTest : public CJob {
    Q_OBJECT

public:
    // pszResultText: null, or a buffer of MEMTEST_RESULT_TEXT_LEN bytes for the result word.
    CMemTest(CARDINFO* pstCard, char* pszResultText, QWidget* poParent = nullptr,
             Qt::WindowFlags oFlags = Qt::WindowFlags());
    ~CMemTest() override;

    void ProcessJobInfo(JOBINFO* pstJobInfo) override;

public slots:
    void slStart() override;
    void slLoop() override;

private:
    // The run's size, a fresh worker that tests it, and the run's heading.
    void PrepareRun();
    // Once the worker runs: the size it tests (and why it differs from the card's memory).
    void AnnounceTestSize();
    // A line of the log about the size tested, also on stderr in automatic mode.
    void AppendNote(const QString& sNote);
    void SetResultWord(const char* pszWord);

    bool m_bErrorsFound = false;
    char* m_pszResultText = nullptr;
    uint64_t m_qwTestBytes = 0;      // what the run's worker tests
    bool m_bSizeLimited = false;     // the size asked for was more than the card holds
};

#endif
