// Low-level debug log "zelmdrv_debug.txt" in the working directory.
// Callers test the level, hold g_oDebugLogMutex while they write, and call
// DebugLog once or several times.
#ifndef ZELM_DEBUGLOG_H
#define ZELM_DEBUGLOG_H

#include <cstddef>
#include <cstdint>
#include <mutex>

extern int g_lDebugLevel;          // 1 at start
extern std::mutex g_oDebugLogMutex;

// Writes "%05llu.%03llu s: <message>" (time since the first line); the format
// carries its own line feed.
void DebugLog(const char* pszFormat, ...) __attribute__((format(printf, 1, 2)));

// Builds one log line "%05llu.%03llu s: <message>" from the elapsed time in
// milliseconds into pszOut (always terminated, cut to dwSize - 1 characters);
// returns the length of the line. Used by DebugLog.
size_t FormatDebugLogLine(char* pszOut, size_t dwSize, uint64_t qwElapsedMs, const char* pszMessage);

// Convenience for callers: true when the level's low 8 bits exceed the threshold.
inline bool DebugLevelAbove(int lThreshold) { return (g_lDebugLevel & 0xFF) > lThreshold; }

#endif
