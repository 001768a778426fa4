// The firmware side of a card of the series 7 to 10: its configuration areas
// (base 901200, module 901201, extension 901202, module B 901215), read and
// written with zelm_dwReadConfig / zelm_dwWriteConfig, and the firmware images
// written to the targets 901210-901214 and 901217. An area write reads back at
// once; a written image is checked whole with the program's firmware-file
// reader and becomes the card's firmware at the next load of the library (a
// power cycle), through the card's persistent state file.
// Keys "config.*" and "firmware.*" of a card (README.md).
#ifndef ZELM_SIM_SIMFIRMWARE_H
#define ZELM_SIM_SIMFIRMWARE_H

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "driverdefs/drvdefs.h"

class CSimCard;

// Error codes of the stand-in's firmware engine.
#define SIMFW_ERR_IMAGE  0x3B0   // the image is not a valid firmware file for this target and card
#define SIMFW_ERR_STATE  0x3B1   // the card's state file could not be written

class CSimFirmware {
public:
    static bool IsKey(const std::string& sKey);
    // One card key; false with the reason when key or value is bad.
    bool ApplyKey(const std::string& sKey, const std::string& sValue, std::string& rsProblem);

    uint32_t ReadConfig(const CSimCard& rCard, uint32_t dwArea, void* pvBuffer, uint32_t dwLen, std::string& rsText);
    // Calls pfnCallback on the calling thread from 0 to 100 percent (its answer is ignored).
    uint32_t WriteConfig(const CSimCard& rCard, uint32_t dwArea, const char* pcData, uint32_t dwLen,
                         ZELM_PROGRESS_CALLBACK pfnCallback, std::string& rsText);

private:
    struct AREA {
        bool bAbsent = false;          // config.<area> = absent
        bool bDataGiven = false;       // config.<area>.data (the state file)
        std::vector<uint8_t> vecData;
        uint32_t dwReadError = 0, dwWriteError = 0;
        std::string sReadText, sWriteText;
    };
    struct IMAGEFAULT {
        double dPercent = 0;
        uint32_t dwCode = 0;
        std::string sText;
    };

    // Builds the areas from the card's firmware registers (once, under m_oMutex).
    void Prepare(const CSimCard& rCard);
    // The area of a read or write (under m_oMutex), or the failure.
    uint32_t Access(const CSimCard& rCard, uint32_t dwArea, bool bWrite, const void* pvData, uint32_t dwLen,
                    AREA*& rpArea, std::string& rsText);
    uint32_t WriteImage(const CSimCard& rCard, uint32_t dwTarget, const char* pcData, uint32_t dwLen,
                        ZELM_PROGRESS_CALLBACK pfnCallback, std::string& rsText);

    std::mutex m_oMutex;
    bool m_bPrepared = false;
    std::map<uint32_t, AREA> m_mapAreas;          // by area id; a missing one is absent
    std::map<uint32_t, IMAGEFAULT> m_mapImageFaults;   // by target; 0: every target
    uint32_t m_dwDurationMs = 0;
};

#endif
