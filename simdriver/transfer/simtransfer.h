// Data-transfer engine of one simulated card: the card's on-board memory, the
// transfer buffer defined by the program, the command word, the hand-over of
// available/done bytes, the continuous buffer and the calibration run.
// One instance per open card handle. The handle's calls are serialised by the
// caller; the engine still guards its state with a lock of its own, so that
// Abort() may come from another thread and wake a blocking wait.
// Inventory keys, states and fault switches: TRANSFER.md.
#ifndef ZELM_SIM_SIMTRANSFER_H
#define ZELM_SIM_SIMTRANSFER_H

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "driverdefs/drvdefs.h"

// Result codes of the engine besides DRV_ERR_TIMEOUT and the generic codes of
// drvdefs.h (DRV_ERR_INVALID_VALUE, DRV_ERR_ACCESS_MODE, DRV_ERR_INVALID_ARGUMENT).
#define SIMXFER_ERR_ABORTED     32      // calibration stopped by a non-zero callback answer
#define SIMXFER_ERR_CONFIG      0x3A0   // an inventory key of the engine has a bad value
#define SIMXFER_ERR_SEQUENCE    0x3A2   // call not allowed in the transfer's current state
#define SIMXFER_ERR_MEMLIMIT    0x3A3   // the simulated card memory would exceed its storage limit
#define SIMXFER_ERR_OVERRUN     0x3A4   // FIFO overrun (towards the computer) or underrun (towards the card)
#define SIMXFER_ERR_NOMEM       0x3A6   // host memory for the card memory or the continuous buffer failed
#define SIMXFER_ERR_CLOSED      0x3A7   // the handle is being closed (after Abort)
#define SIMXFER_ERR_INJECTED    0x3A8   // injected command failure without a code of its own

class CSimTransfer {
public:
    // rmapConfig holds the raw key/value pairs of the card's inventory section
    // (the engine reads its own keys from it, e.g. faults and pacing; keys in
    // lower case); qwMemSize is the card's on-board memory in bytes.
    CSimTransfer(const std::map<std::string, std::string>& rmapConfig, uint64_t qwMemSize);
    ~CSimTransfer();
    CSimTransfer(const CSimTransfer&) = delete;
    CSimTransfer& operator=(const CSimTransfer&) = delete;

    // Registers the engine owns. Each returns true when the register is the
    // engine's (the result code then goes to *pdwError, 0 on success, and
    // rsErrorText gets a short text on failure); false when it is not.
    // Values are 64-bit; a 32-bit read of REG_DATA_AVAIL_BYTES should be
    // clamped to INT32_MAX by the caller (it only matters for buffers >= 2 GiB).
    bool SetParam(int32_t lRegister, int64_t llValue, uint32_t* pdwError, std::string& rsErrorText);
    bool GetParam(int32_t lRegister, int64_t* pllValue, uint32_t* pdwError, std::string& rsErrorText);

    // zelm_dwDefTransfer_i64 with BUFTYPE_DATA.
    uint32_t DefTransfer(uint32_t dwDirection, uint32_t dwNotifySize, void* pvBuffer, uint64_t qwBrdOffs,
                         uint64_t qwLen, std::string& rsErrorText);
    // zelm_dwGetContBuf_i64 with BUFTYPE_DATA.
    uint32_t GetContBuf(void** ppvBuffer, uint64_t* pqwLen, std::string& rsErrorText);
    // zelm_dwCalibration.
    uint32_t Calibration(uint64_t qwFixed, uint32_t dwFixed, int64_t llMinusOne, int64_t llZero,
                         ZELM_PROGRESS_CALLBACK pfnCallback, std::string& rsErrorText);

    // Wakes a wait or a calibration that blocks in another thread and makes it
    // (and every later transfer call) fail with SIMXFER_ERR_CLOSED. For a close
    // of the handle; the caller still must not destroy the engine while a call
    // is inside it.
    void Abort();

    // Empty when the engine's inventory keys were read without fault; else the
    // text that transfer calls report with SIMXFER_ERR_CONFIG.
    std::string ConfigError() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_poImpl;
};

#endif
