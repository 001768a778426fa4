// Parameter records of the transfer-speed test (standard and FIFO mode of the
// card, hard disk), their defaults in the driver setup file's "Speedtest"
// section, what the set-up offers for a card, and how an automatic run fills
// the records from the command line.
#ifndef ZELM_SPEEDTESTPARAM_H
#define ZELM_SPEEDTESTPARAM_H

#include <QString>
#include <cstdint>

struct CARDINFO;

// One card test mode (used twice: standard and FIFO).
struct SPEEDTESTPARAM {
    bool bRun;        // the mode runs
    int32_t lMinKB;   // smallest block (standard) or notification size (FIFO) in KiB
    int32_t lMaxKB;   // largest size in KiB; the test doubles from lMinKB up to it
    bool bWrite;      // PC -> card
    bool bRead;       // card -> PC
};

// The hard-disk mode.
struct HDTESTPARAM {
    bool bRun;
    bool bWriteOnly;      // only the write pass runs
    int32_t lMinKB;       // smallest block size in KiB
    int32_t lMaxKB;       // largest block size in KiB
    int32_t lFileSizeMB;  // size of the test file in MiB
    QString sDir;         // folder of the test file
};

// Both bools false, the sizes 0, no folder.
void InitHdTestParam(HDTESTPARAM* pstParam);

#define SPEEDTEST_SECTION "Speedtest"

// Defaults of the "Speedtest" keys (used when a key is created).
#define SPEEDTEST_DEF_STANDARD_MAX   4096
#define SPEEDTEST_DEF_STANDARD_MIN   16
#define SPEEDTEST_DEF_FIFO_MAX       4096
#define SPEEDTEST_DEF_FIFO_MIN       4
#define SPEEDTEST_DEF_HD_FILESIZE_MB 4096
#define SPEEDTEST_DEF_HD_MAX         4096
#define SPEEDTEST_DEF_HD_MIN         4

// Largest item of the size lists: card modes, hard disk (KiB).
#define SPEEDTEST_CARD_MAX_KB  262144
#define SPEEDTEST_HD_MAX_KB    524288

// The folder keeps at most this many Latin-1 characters through the setup file
// (it is read into a buffer of SPEEDTEST_DIR_BUFFER bytes).
#define SPEEDTEST_DIR_BUFFER   79
#define SPEEDTEST_DIR_MAX_LEN  (SPEEDTEST_DIR_BUFFER - 1)

// The table defaults in all three records, every mode off.
void SetSpeedTestTableDefaults(SPEEDTESTPARAM* pstStd, SPEEDTESTPARAM* pstFifo, HDTESTPARAM* pstHd);

// Reads the "Speedtest" keys in their order, each with create (a missing key
// is added with its default). The FIFO directions are not stored: they are
// set from bFifoWrite/bFifoRead. Stops at the first failing operation and
// returns false; the records then hold what was read so far. pbDirCut (may be
// null) tells whether the stored folder was longer than a record keeps.
bool ReadSpeedTestDefaults(SPEEDTESTPARAM* pstStd, SPEEDTESTPARAM* pstFifo, HDTESTPARAM* pstHd, bool bFifoWrite,
                           bool bFifoRead, bool* pbDirCut = nullptr);

enum SPEEDTESTWRITE {
    SPEEDTESTWRITE_OK,
    SPEEDTESTWRITE_DIRNOTKEPT,   // all keys but "HdDir" written: the folder would not read back unchanged
    SPEEDTESTWRITE_FAILED        // a write failed
};

// True when the folder reads back from the setup file exactly as it is.
bool SpeedTestDirStorable(const QString& sDir);

// Writes the defaults ("FifoRead" is never written).
SPEEDTESTWRITE WriteSpeedTestDefaults(const SPEEDTESTPARAM& stStd, const SPEEDTESTPARAM& stFifo,
                                      const HDTESTPARAM& stHd);

// What the set-up offers for a card (null: the hard-disk mode only).
struct SPEEDTESTOFFER {
    bool bCardTests;   // the standard and FIFO modes may be chosen
    bool bFifoWrite;
    bool bFifoRead;
};
SPEEDTESTOFFER SpeedTestOffer(const CARDINFO* pstCard);

// Space available to the user in the folder's file system (statvfs of the
// folder), -1 when the folder cannot be asked.
int64_t SpeedTestFreeBytes(const QString& sDir);

// The command-line options an automatic speed test runs with.
struct AUTOSPEEDTESTOPTIONS {
    int32_t lAutoTest = 0;     // 2 standard, 3 FIFO, 4 hard disk
    bool bSizeGiven = false;
    int32_t lSizeMinKB = 0;
    int32_t lSizeMaxKB = 0;
    bool bWrite = false;
    bool bRead = false;
};
AUTOSPEEDTESTOPTIONS AutoSpeedTestOptionsFromGlobals();

// Fills the three records for an automatic run: the mode the option t asks
// for runs; card modes take the size option when it was given, else the
// stored range of their mode; the directions come from the option d; the
// hard disk takes its stored folder, sizes and write-only flag. Returns an
// empty text when the run may start, else why it must not (a size of 0 or
// beyond the lists, a range upside down, no direction, no usable folder or no
// room for the file, an unreadable "Speedtest" section).
QString FillAutoSpeedTest(const AUTOSPEEDTESTOPTIONS& stOptions, SPEEDTESTPARAM* pstStd, SPEEDTESTPARAM* pstFifo,
                          HDTESTPARAM* pstHd);

#endif
