/*
 * Appends time-stamped lines to the log file, which is opened and closed again for each text that
 * passes the level check. One mutex guards folder, flags and start time; the level is atomic and
 * is tested before locking.
 */
#include "report/simdriverlog.h"

#include <cstdio>

const char* const CSimDriverLog::s_pszFileName = "zelmdrv_debug.txt";

CSimDriverLog::CSimDriverLog() = default;

void CSimDriverLog::Configure(const std::string& sFolder, bool bAppend)
{
    std::lock_guard<std::mutex> oLock(m_oMutex);
    std::string s = sFolder.empty() ? std::string("/tmp/") : sFolder;
    if (s.back() != '/')
        s += '/';
    // Setting the same folder again leaves the flag alone, so lines already written survive a
    // second call.
    if (s != m_sFolder)
        m_bTruncatePending = true;
    m_sFolder = s;
    m_bAppend = bAppend;
}

std::string CSimDriverLog::FilePath() const
{
    std::lock_guard<std::mutex> oLock(m_oMutex);
    return m_sFolder + s_pszFileName;
}

void CSimDriverLog::Write(int32_t lMinLevel, const std::string& sText)
{
    if (!IsOn(lMinLevel))
        return;
    std::lock_guard<std::mutex> oLock(m_oMutex);
    const char* pszMode = (m_bTruncatePending && !m_bAppend) ? "w" : "a";
    // The path is built here because FilePath() would lock the same mutex again.
    FILE* pFile = fopen((m_sFolder + s_pszFileName).c_str(), pszMode);
    if (!pFile)
        return;   // an unwritable log folder drops the line, as a log must never fail a call
    // Cleared only after a successful open, so a failed one leaves the fresh start pending.
    m_bTruncatePending = false;
    auto tNow = std::chrono::steady_clock::now();
    if (!m_bStarted) {
        m_bStarted = true;
        m_tStart = tNow;
    }
    unsigned long long t = static_cast<unsigned long long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(tNow - m_tStart).count());
    size_t b = 0;
    do {
        size_t e = sText.find('\n', b);
        std::string sLine = sText.substr(b, e == std::string::npos ? std::string::npos : e - b);
        // "a\n\nb\n" gives the two lines a and b, while an empty text still gives one line.
        if (!sLine.empty() || e == std::string::npos)
            fprintf(pFile, "%05llu.%03llu s: %s\n", t / 1000, t % 1000, sLine.c_str());
        b = e == std::string::npos ? e : e + 1;
    } while (b != std::string::npos && b < sText.size());
    fclose(pFile);
}
