// What the fuzz targets share: the check that stops a run with a report, and
// a scratch home folder (with its ".zelm_drv" folder) for the setup file.
#ifndef ZELM_FUZZCOMMON_H
#define ZELM_FUZZCOMMON_H

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

// Set by a target to what it is testing, printed with a failed check.
inline std::string& FuzzContext()
{
    static std::string s_sContext;
    return s_sContext;
}

#define CHECK(cond, what)                                                                                \
    do {                                                                                                 \
        if (!(cond)) {                                                                                   \
            fprintf(stderr, "rule violated: %s (%s:%d)\n%s\n", what, __FILE__, __LINE__,                 \
                    FuzzContext().c_str());                                                              \
            abort();                                                                                     \
        }                                                                                                \
    } while (0)

// Makes HOME a new folder below /tmp, removed again when the process exits.
inline void MakeScratchHome()
{
    static char s_szHome[] = "/tmp/zelm_fuzz_home.XXXXXX";
    if (!mkdtemp(s_szHome))
        abort();
    setenv("HOME", s_szHome, 1);
    mkdir((std::string(s_szHome) + "/.zelm_drv").c_str(), 0700);
    atexit([] {
        const std::string sDir = std::string(s_szHome) + "/.zelm_drv";
        unlink((sDir + "/zelm_drv.conf").c_str());
        rmdir(sDir.c_str());
        rmdir(s_szHome);
    });
}

#endif
