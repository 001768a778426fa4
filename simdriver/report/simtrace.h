// Call trace of the stand-in (file named by ZELM_SIM_TRACE): one line per
// entry-point call, appended and flushed as a whole, from any thread:
//   t<thread> <entry point> <name>=<value> ... -> <result>
// Threads are numbered 1, 2, ... in the order of their first traced call.
#ifndef ZELM_SIM_SIMTRACE_H
#define ZELM_SIM_SIMTRACE_H

#include <map>
#include <mutex>
#include <string>
#include <thread>

class CSimTrace {
public:
    // An empty or null path switches the trace off.
    explicit CSimTrace(const char* pszPath);
    ~CSimTrace();
    CSimTrace(const CSimTrace&) = delete;
    CSimTrace& operator=(const CSimTrace&) = delete;

    bool IsOn() const { return m_lFd >= 0; }
    // Writes "t<n> " + sLine + "\n".
    void Line(const std::string& sLine);

    // Formatting helpers for the callers' lines.
    static std::string Hex(uint64_t qw);
    static std::string Quote(const char* psz, size_t nMax = 120);

private:
    int m_lFd = -1;
    std::mutex m_oMutex;
    std::map<std::thread::id, int> m_mapThreads;
};

#endif
