// What the driver takes from the driver setup file, read through the same
// setup-file code as the program (never creating anything): the demo cards
// "Demo Card # NN", the device mapping ("Device Mapping", "DevMap Local",
// "DevMap Remote") and the logging section "Debug".
#ifndef ZELM_SIM_SIMSETUPVIEW_H
#define ZELM_SIM_SIMSETUPVIEW_H

#include <cstdint>
#include <string>
#include <vector>

struct SIMDEMOSECTION {
    int32_t lNumber = 0;            // NN of "Demo Card # NN"
    uint32_t dwType = 0;
    uint32_t dwMemoryMB = 0xFFFFFFFFu;   // 4294967295 (-1): the type's default memory
    uint32_t dwFeatures = 0;
    uint32_t dwExtFeatures = 0;
    uint32_t dwQuartz2 = 0;
    std::string sModification;
    int32_t lSyncGroup = -1;        // -1: not connected to a hub
    uint32_t dwFWCustomCode = 0;
    bool bHasTarvioType = false;
    uint32_t dwTarvioType = 0;
};

struct SIMMAPPINGSETUP {
    bool bEnabled = false;                 // "Device Mapping" = 1
    std::vector<std::string> vecLocal;     // value of zelm0, zelm1, ... up to the first missing key
    std::vector<std::string> vecRemote;    // value of remote0, remote1, ...
};

struct SIMDEBUGSETUP {
    bool bHasLevel = false;
    int32_t lLevel = 1;
    std::string sLogPath = "/tmp/";
    bool bAppend = false;
};

class CSimSetupView {
public:
    // Highest demo number looked at.
    static const int32_t s_lMaxDemoNumber = 99;
    // Highest mapping entry number looked at (zelm0 .. zelm49).
    static const int32_t s_lMaxMapEntries = 50;

    // The setup file exists (the driver never creates it).
    static bool FileExists();
    // Every existing demo section in number order (gaps are skipped).
    static std::vector<SIMDEMOSECTION> ReadDemoCards();
    static SIMMAPPINGSETUP ReadMapping();
    static SIMDEBUGSETUP ReadDebug();
};

#endif
