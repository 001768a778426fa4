// The driver's own log "zelmdrv_debug.txt" in the folder of the setup file's
// "Debug" section ("LogPath"). Log level: 0 nothing, 1 errors (and the
// program's own text lines), 2 also warnings, 3 also every library call,
// 4 to 6 internal detail. Without "LogAppend" the file is started anew by the
// first line after the library was loaded (or after the folder changed).
// Lines are "%05llu.%03llu s: <text>" (time since the first line).
#ifndef ZELM_SIM_SIMDRIVERLOG_H
#define ZELM_SIM_SIMDRIVERLOG_H

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>

#define SIMLOG_ERRORS   1
#define SIMLOG_WARNINGS 2
#define SIMLOG_CALLS    3

class CSimDriverLog {
public:
    static const char* const s_pszFileName;

    CSimDriverLog();
    // sFolder gets a trailing "/" when it has none.
    void Configure(const std::string& sFolder, bool bAppend);
    void SetLevel(int32_t lLevel) { m_lLevel = lLevel; }
    int32_t Level() const { return m_lLevel; }
    bool IsOn(int32_t lMinLevel) const { return (m_lLevel & 0xFF) >= lMinLevel; }
    std::string FilePath() const;

    // Writes one line when the level is at least lMinLevel; a text with line
    // breaks is written as several lines with the same time.
    void Write(int32_t lMinLevel, const std::string& sText);

private:
    mutable std::mutex m_oMutex;
    std::atomic<int32_t> m_lLevel{1};
    std::string m_sFolder = "/tmp/";
    bool m_bAppend = false;
    bool m_bTruncatePending = true;
    bool m_bStarted = false;
    std::chrono::steady_clock::time_point m_tStart;
};

#endif
