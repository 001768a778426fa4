#include "system/debuglog.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

int g_lDebugLevel = 1;
std::mutex g_oDebugLogMutex;

namespace {

// The log file, relative to the working directory.
const char g_szDebugLogPath[256] = "zelmdrv_debug.txt";

// Longest formatted message (with its terminating zero); longer ones are cut.
const size_t DEBUGLOG_MESSAGE_LEN = 1536;

// Time of the first written message on the monotonic clock, in nanoseconds
// since the clock's epoch; the greatest value means "unset". Callers set it
// under g_oDebugLogMutex; the atomic keeps a caller that forgot the mutex
// from tearing it.
std::atomic<int64_t> g_llStartNs{INT64_MAX};

int64_t MonotonicNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Writes the whole buffer; a regular file opened for appending takes one
// write() as a unit, so lines of concurrent writers never mix.
void WriteAll(int hFile, const char* pcData, size_t dwLen)
{
    while (dwLen > 0) {
        const ssize_t lDone = write(hFile, pcData, dwLen);
        if (lDone < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        pcData += lDone;
        dwLen -= static_cast<size_t>(lDone);
    }
}

} // namespace

size_t FormatDebugLogLine(char* pszOut, size_t dwSize, uint64_t qwElapsedMs, const char* pszMessage)
{
    if (pszOut == nullptr || dwSize == 0)
        return 0;
    const int lLen = snprintf(pszOut, dwSize, "%05llu.%03llu s: %s",
                              static_cast<unsigned long long>(qwElapsedMs / 1000),
                              static_cast<unsigned long long>(qwElapsedMs % 1000),
                              pszMessage != nullptr ? pszMessage : "");
    if (lLen < 0) {
        pszOut[0] = '\0';
        return 0;
    }
    return static_cast<size_t>(lLen) < dwSize ? static_cast<size_t>(lLen) : dwSize - 1;
}

void DebugLog(const char* pszFormat, ...)
{
    if (pszFormat == nullptr)
        return;
    const int hFile = open(g_szDebugLogPath, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (hFile < 0)
        return; // not writable here: the message is dropped

    const int64_t llNow = MonotonicNs();
    int64_t llStart = g_llStartNs.load();
    if (llStart == INT64_MAX) {
        if (g_llStartNs.compare_exchange_strong(llStart, llNow))
            llStart = llNow;
    }

    char szMessage[DEBUGLOG_MESSAGE_LEN];
    va_list pArgs;
    va_start(pArgs, pszFormat);
    const int lLen = vsnprintf(szMessage, sizeof(szMessage), pszFormat, pArgs);
    va_end(pArgs);
    if (lLen < 0)
        szMessage[0] = '\0';
    else if (static_cast<size_t>(lLen) >= sizeof(szMessage))
        szMessage[sizeof(szMessage) - 2] = '\n'; // cut: still a whole line

    const int64_t llElapsedNs = llNow > llStart ? llNow - llStart : 0;
    const uint64_t qwElapsedMs = static_cast<uint64_t>(llElapsedNs / 1000000);

    char szLine[DEBUGLOG_MESSAGE_LEN + 64];
    const size_t dwLineLen = FormatDebugLogLine(szLine, sizeof(szLine), qwElapsedMs, szMessage);
    WriteAll(hFile, szLine, dwLineLen);
    close(hFile);
}
