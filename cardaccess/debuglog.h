// Low-level debug log "zelmdrv_debug.txt" in the working directory.
// Callers test the level, hold g_oDebugLogMutex while they write, and call
// DebugLog once or several times.
#ifndef ZELM_DEBUGLOG_H
#define ZELM_DEBUGLOG_H

#include <mutex>

extern int g_lDebugLevel;          // 1 at start
extern std::mutex g_oDebugLogMutex;

// Writes "%05llu.%03llu s: <message>" (time since the first line); the format
// carries its own line feed.
void DebugLog(const char* pszFormat, ...) __attribute__((format(printf, 1, 2)));

// Convenience for callers: true when the level's low 8 bits exceed the threshold.
inline bool DebugLevelAbove(int lThreshold) { return (g_lDebugLevel & 0xFF) > lThreshold; }

#endif
