// Process-wide globals: the command line's settings, set before any window
// exists, and the main window's refresh guard.
#ifndef ZELM_GLOBALS_H
#define ZELM_GLOBALS_H

#include <atomic>
#include <cstdint>

// Program version word: major << 24 | minor << 16 | build.
#define ZELM_VERSION_MAJOR 2
#define ZELM_VERSION_MINOR 44
#define ZELM_VERSION_BUILD 24441
#define ZELM_VERSION_WORD ((ZELM_VERSION_MAJOR << 24) | (ZELM_VERSION_MINOR << 16) | ZELM_VERSION_BUILD)
#define ZELM_VERSION_TEXT "2.44.24441"

extern bool g_bAutoMode;
extern int32_t g_lSelectSerialNumber;
extern int32_t g_lLoopCount;
extern int32_t g_lAutoTest;          // 0 none, 1 memory test, 2 speed test, 3 FIFO, 4 hard disk
extern bool g_bSpeedWrite;
extern bool g_bSpeedRead;
extern int32_t g_lSizeMinKB;
extern int32_t g_lSizeMaxKB;
extern bool g_bSizeGiven;           // option s was given (-s:0 and no -s both leave the sizes 0)
extern int32_t g_lReturnVersion;
extern int32_t g_lExitWaitMs;
extern bool g_bStartMinimized;
extern std::atomic<int32_t> g_lExitCode;  // written by job workers
extern int32_t g_lLogLevel;

// An F5 refresh or a discovery is running (guards against a second one while events are processed).
extern bool g_bRefreshBusy;

// Fills the globals from argv[1..]; always returns true. Numbers read like
// atoi, but a value outside the 32-bit range is clamped to it, and the wait
// in milliseconds is clamped as well, so that no value turns into another meaning.
bool ParseCommandLine(int argc, char** argv);

// Puts every command-line global back to its initial value (tests).
void ResetCommandLineGlobals();

#endif
