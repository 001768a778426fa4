/*
 * Reads the demo cards, the device mapping and the debug settings from the driver setup file into
 * plain structures. Each reader first asks FileExists and returns the structure's defaults, or an
 * empty list, when there is no file. After that a field changes only when its own read succeeds,
 * so defaults live in the header's initialisers.
 */
#include "inventory/simsetupview.h"

#include <cstdio>
#include <set>
#include <sys/stat.h>

#include "setupfile/setupfile.h"

bool CSimSetupView::FileExists()
{
    struct stat st;
    return stat(SetupFilePath().c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::vector<SIMDEMOSECTION> CSimSetupView::ReadDemoCards()
{
    std::vector<SIMDEMOSECTION> vec;
    if (!FileExists())
        return vec;
    // One read tells which numbers have a section; only those are read on.
    std::vector<std::string> vecNames;
    if (!SetupSectionNames(&vecNames))
        return vec;
    const std::set<std::string> setNames(vecNames.begin(), vecNames.end());
    for (int32_t n = 1; n <= s_lMaxDemoNumber; ++n) {
        char szSection[32];
        // The number is padded to two digits and the name must match exactly: 7 looks for "Demo
        // Card # 07", so a section named "Demo Card # 7" is not found.
        snprintf(szSection, sizeof(szSection), "Demo Card # %02d", n);
        if (setNames.count(szSection) == 0)
            continue;
        SIMDEMOSECTION d;
        d.lNumber = n;
        uint32_t dw = 0;
        if (SetupReadInt(szSection, "Type", &dw, 0, false))
            d.dwType = dw;
        // A missing key leaves 0xFFFFFFFF in place, which keeps "default memory" apart from an
        // explicit 0.
        if (SetupReadInt(szSection, "Memory", &dw, 0, false))
            d.dwMemoryMB = dw;
        if (SetupReadInt(szSection, "Features", &dw, 0, false))
            d.dwFeatures = dw;
        if (SetupReadInt(szSection, "ExtFeatures", &dw, 0, false))
            d.dwExtFeatures = dw;
        if (SetupReadInt(szSection, "Quartz2", &dw, 0, false))
            d.dwQuartz2 = dw;
        if (SetupReadInt(szSection, "DemoSyncGroup", &dw, 0, false))
            d.lSyncGroup = static_cast<int32_t>(dw);
        if (SetupReadInt(szSection, "FWCustomCode", &dw, 0, false))
            d.dwFWCustomCode = dw;
        if (SetupReadInt(szSection, "TarvioType", &dw, 0, false)) {
            // The flag is needed because a stored type of 0 would otherwise look like a missing
            // key.
            d.bHasTarvioType = true;
            d.dwTarvioType = dw;
        }
        char szText[16] = {};
        if (SetupReadString(szSection, "Modification", szText, sizeof(szText), "", false))
            d.sModification = szText;
        vec.push_back(d);
    }
    return vec;
}

SIMMAPPINGSETUP CSimSetupView::ReadMapping()
{
    SIMMAPPINGSETUP m;
    if (!FileExists())
        return m;
    uint32_t dw = 0;
    // Any value other than 1 leaves mapping off, and both lists then stay empty whatever the
    // mapping sections hold.
    m.bEnabled = SetupReadInt("", "Device Mapping", &dw, 0, false) && dw == 1;
    if (!m.bEnabled)
        return m;
    for (int32_t i = 0; i < s_lMaxMapEntries; ++i) {
        char szKey[16], szValue[129] = {};
        snprintf(szKey, sizeof(szKey), "zelm%d", i);
        // The first missing key ends the list: with zelm0 and zelm2 but no zelm1, just zelm0 is
        // taken. This keeps a value's position in the vector equal to its key number.
        if (!SetupReadString("DevMap Local", szKey, szValue, sizeof(szValue), "", false))
            break;
        m.vecLocal.push_back(szValue);
    }
    // Remote entries are numbered from 0 on their own, independent of how many local ones were
    // found.
    for (int32_t i = 0; i < s_lMaxMapEntries; ++i) {
        char szKey[16], szValue[129] = {};
        snprintf(szKey, sizeof(szKey), "remote%d", i);
        if (!SetupReadString("DevMap Remote", szKey, szValue, sizeof(szValue), "", false))
            break;
        m.vecRemote.push_back(szValue);
    }
    return m;
}

SIMDEBUGSETUP CSimSetupView::ReadDebug()
{
    SIMDEBUGSETUP d;
    if (!FileExists())
        return d;
    uint32_t dw = 0;
    if (SetupReadInt("Debug", "LogLevel", &dw, 1, false)) {
        d.bHasLevel = true;
        d.lLevel = static_cast<int32_t>(dw);
    }
    char szPath[237] = {};
    // An empty LogPath counts as not given, so the default /tmp/ remains.
    if (SetupReadString("Debug", "LogPath", szPath, sizeof(szPath), "/tmp/", false) && szPath[0])
        d.sLogPath = szPath;
    if (SetupReadInt("Debug", "LogAppend", &dw, 0, false))
        d.bAppend = dw != 0;
    return d;
}
