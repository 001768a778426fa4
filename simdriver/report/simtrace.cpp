/*
 * Writes call lines to a file descriptor that is opened once and closed with the object. Line()
 * gives the calling thread a small number and writes under a mutex, while Hex() and Quote() shape
 * values for the text and touch no shared state. A path that cannot be opened is reported to
 * stderr and leaves the trace off.
 */
#include "report/simtrace.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

CSimTrace::CSimTrace(const char* pszPath)
{
    if (!pszPath || !*pszPath)
        return;
    m_lFd = open(pszPath, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (m_lFd < 0)
        fprintf(stderr, "zelm-sim: cannot open the trace file %s: %s\n", pszPath, strerror(errno));
}

CSimTrace::~CSimTrace()
{
    if (m_lFd >= 0)
        close(m_lFd);
}

void CSimTrace::Line(const std::string& sLine)
{
    if (m_lFd < 0)
        return;
    std::lock_guard<std::mutex> oLock(m_oMutex);
    auto it = m_mapThreads.find(std::this_thread::get_id());
    int lThread;
    if (it == m_mapThreads.end()) {
        // Entries are not removed from the map, so size + 1 is the next unused number.
        lThread = static_cast<int>(m_mapThreads.size()) + 1;
        m_mapThreads[std::this_thread::get_id()] = lThread;
    } else {
        lThread = it->second;
    }
    std::string s = "t" + std::to_string(lThread) + " " + sLine + "\n";
    // One write per line: with O_APPEND the line lands whole, also beside other writers.
    const char* p = s.data();
    size_t n = s.size();
    while (n > 0) {
        ssize_t w = write(m_lFd, p, n);
        if (w < 0 && errno == EINTR)
            continue;
        // The rest of the line is dropped here; a failed write does not reach the caller.
        if (w <= 0)
            break;
        p += w;
        n -= static_cast<size_t>(w);
    }
}

std::string CSimTrace::Hex(uint64_t qw)
{
    char sz[24];
    snprintf(sz, sizeof(sz), "0x%llx", static_cast<unsigned long long>(qw));
    return sz;
}

// nMax counts source characters before escaping. psz[nMax] is read to see whether the text goes
// on, so an unterminated buffer needs nMax + 1 readable characters.
std::string CSimTrace::Quote(const char* psz, size_t nMax)
{
    if (!psz)
        return "null";
    std::string s = "\"";
    size_t n = 0;
    for (; psz[n] && n < nMax; ++n) {
        unsigned char c = static_cast<unsigned char>(psz[n]);
        if (c == '"' || c == '\\') {
            s += '\\';
            s += static_cast<char>(c);
        } else if (c < 0x20 || c == 0x7F) {
            char sz[8];
            snprintf(sz, sizeof(sz), "\\x%02x", c);
            s += sz;
        } else {
            s += static_cast<char>(c);
        }
    }
    s += '"';
    if (psz[n])
        s += "...";
    return s;
}
