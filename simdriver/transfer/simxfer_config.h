// The transfer engine's keys of one card's inventory section (continuous
// buffer, storage limit, pacing, fault switches, calibration), read once when
// the engine is made. A bad value or an unknown key of the engine's own
// prefixes ("xfer.", "calib.") is kept as an error text; the other keys of the
// section belong to the rest of the stand-in and are ignored here.
#ifndef ZELM_SIM_SIMXFER_CONFIG_H
#define ZELM_SIM_SIMXFER_CONFIG_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// One bit of card memory that reads back inverted.
struct SIMXFER_FLIP {
    uint64_t qwAddr;   // byte address
    uint32_t dwBit;    // 0..7 within that byte
};

// A run of 32-bit words that read back with every bit inverted.
struct SIMXFER_BADWORDS {
    uint64_t qwAddr;   // byte address of the first word (a multiple of 4)
    uint64_t qwWords;
};

class CSimXferConfig {
public:
    explicit CSimXferConfig(const std::map<std::string, std::string>& rmapConfig);

    const std::string& Error() const { return m_sError; }

    uint64_t m_qwContBufLen = 0;                  // "contbuf"; 0 = no continuous buffer
    uint64_t m_qwMemLimit = uint64_t(8) << 30;    // "xfer.memlimit"; 0 = no limit
    double m_dDmaRate[2] = {0, 0};                // "xfer.rate.write", "xfer.rate.read"; bytes/s, 0 = unpaced
    double m_dFifoRate = 0;                       // "xfer.fifo.rate"; the card's own FIFO rate, 0 = unlimited
    uint64_t m_qwFifoSize = 0;                    // "xfer.fifo.size"; 0 = the card memory
    std::vector<SIMXFER_FLIP> m_vecFlips;         // "xfer.flipbit"
    std::vector<SIMXFER_BADWORDS> m_vecBadWords;  // "xfer.badwords"
    uint64_t m_qwStall[2] = {UINT64_MAX, UINT64_MAX};  // "xfer.stall" (+ "xfer.stall.dir"), per direction
    uint64_t m_qwTimeoutWait = 0;                 // "xfer.timeout.wait"; 0 = none
    bool m_bCmdFail = false;                      // "xfer.cmdfail" given
    uint32_t m_dwCmdFailWord = 0;
    uint32_t m_dwCmdFailCode = 0;                 // "xfer.cmdfail.code"
    uint64_t m_qwCmdFailNth = 0;                  // "xfer.cmdfail.nth"; 0 = every time
    std::string m_sCmdFailText;                   // "xfer.cmdfail.text"
    uint32_t m_dwCalibStepMs = 50;                // "calib.stepms"
    uint32_t m_dwCalibFail = 0;                   // "calib.fail"; 0 = none
    double m_dCalibFailPercent = 50;              // "calib.fail.percent"
    std::string m_sCalibFailText;                 // "calib.fail.text"
    std::string m_sCalibText;                     // "calib.text": an extra progress text; empty = none

private:
    void Fail(const std::string& sKey, const std::string& sValue, const char* pszExpected);

    std::string m_sError;
};

#endif
