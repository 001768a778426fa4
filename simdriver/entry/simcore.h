// The simulated driver as a whole: the lab read from the inventory, the
// device list (local cards, then demo cards of the setup file), the open
// handles, the driver-wide registers, the last-error state of the null handle
// per thread, the driver's own log and the call trace. One instance per loaded
// library; one mutex guards the shared state. Calls into a card's transfer
// engine run outside that mutex, so a blocking wait never holds up other handles.
#ifndef ZELM_SIM_SIMCORE_H
#define ZELM_SIM_SIMCORE_H

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "driverdefs/drvdefs.h"
#include "inventory/simsetupview.h"
#include "report/simcallrecorder.h"
#include "report/simdiagnostics.h"
#include "report/simdriverlog.h"
#include "report/simerror.h"
#include "inventory/siminventory.h"
#include "network/simremote.h"
#include "report/simtrace.h"

class CSimCard;
class CSimHandle;

// Default version word of the library: 2.44 build 10812.
#define SIM_DEFAULT_DRIVER_VERSION 0x022C2A3C
#define SIM_DRIVER_TYPE_LINUX64    7

class CSimCore : public CSimCallRecorder {
public:
    static CSimCore& Instance();

    CSimCore();
    ~CSimCore();
    CSimCore(const CSimCore&) = delete;
    CSimCore& operator=(const CSimCore&) = delete;

    // The entry points (without tracing; the exported functions trace).
    drv_handle Open(const char* pszDeviceName);
    void Close(drv_handle hDevice);
    uint32_t SetParam(drv_handle hDevice, int32_t lRegister, int64_t llValue);
    // b64 false: the value must fit 32 bits (signed or unsigned pattern).
    uint32_t GetParam(drv_handle hDevice, int32_t lRegister, int64_t* pllValue, bool b64);
    uint32_t SetParamPtr(drv_handle hDevice, int32_t lRegister, void* pvValue, uint64_t qwLen);
    uint32_t GetParamPtr(drv_handle hDevice, int32_t lRegister, void* pvValue, uint64_t qwLen);
    uint32_t DefTransfer(drv_handle hDevice, uint32_t dwBufType, uint32_t dwDirection, uint32_t dwNotifySize,
                         void* pvBuffer, uint64_t qwBrdOffs, uint64_t qwLen);
    uint32_t InvalidateBuf(drv_handle hDevice, uint32_t dwBufType);
    uint32_t GetErrorInfo(drv_handle hDevice, uint32_t* pdwRegister, int32_t* plValue, char* pszText);
    uint32_t Calibration(drv_handle hDevice, uint64_t qwFixed, uint32_t dwFixed, int64_t llMinusOne, int64_t llZero,
                         ZELM_PROGRESS_CALLBACK pfnCallback);
    uint32_t GetContBuf(drv_handle hDevice, uint32_t dwBufType, void** ppvBuffer, uint64_t* pqwLen);
    uint32_t Discovery(char** ppszList, uint32_t dwCount, uint32_t dwStringLen, uint32_t dwTimeoutMs);
    uint32_t SendIDNRequest(char** ppszList, uint32_t dwCount, uint32_t dwStringLen);
    uint32_t ReadConfig(drv_handle hDevice, uint32_t dwArea, void* pvBuffer, uint32_t dwLen, uint64_t qwReserved);
    uint32_t WriteConfig(drv_handle hDevice, uint32_t dwArea, const char* pcData, uint32_t dwLen,
                         ZELM_PROGRESS_CALLBACK pfnCallback);

    // Writes a finished call line to the trace and, at log level 3, to the driver's log.
    void Record(const std::string& sLine) override;
    bool IsRecording() const override { return m_oTrace.IsOn() || m_oLog.IsOn(SIMLOG_CALLS); }
    // Number shown for a handle in the trace (0 for null).
    static uint64_t HandleNumber(drv_handle hDevice) { return reinterpret_cast<uintptr_t>(hDevice); }

private:
    struct DEVICE {
        std::shared_ptr<CSimCard> poCard;
        int32_t lMappingState = 0;
    };
    struct THREADSTATE {
        CSimError oError;
        std::shared_ptr<CSimCard> poFailedCard;   // answers for the null handle after a failed open
    };

    void LoadInventory();
    void ApplyDriverSection(const SIMSECTION& rSection);
    // rmapLocal: the local cards by name.
    void ApplyHubSection(const SIMSECTION& rSection, const std::unordered_map<std::string, CSimCard*>& rmapLocal);
    void ApplyFaultsSection(const SIMSECTION& rSection);
    void LoadLogSettings(bool bInitial);
    // Builds the device list anew from the inventory and the setup file.
    void RebuildDevices();
    void BuildDemoGroups(std::vector<std::shared_ptr<CSimCard>>& rvecDemo);
    void ApplyDemoOverrides(CSimCard& rCard);
    void BuildDemoBoxes(const std::vector<SIMDEMOSECTION>& rvecSections,
                        std::vector<std::shared_ptr<CSimCard>>& rvecDemo);

    // Under the lock.
    std::shared_ptr<CSimHandle> FindHandle(drv_handle hDevice);
    THREADSTATE& Thread();
    uint32_t Fail(CSimHandle* poHandle, uint32_t dwCode, int32_t lRegister, int64_t llValue, const std::string& sText);
    uint32_t FailInvalidHandle(drv_handle hDevice, int32_t lRegister);
    drv_handle OpenCard(uint32_t dwIndex, const std::string& sName);
    drv_handle OpenHub(uint32_t dwHub, const std::string& sName);
    drv_handle OpenRemote(const std::string& sName);
    // A handle on a card that opened, with its transfer engine when it has full access.
    drv_handle AddCardHandle(const std::shared_ptr<CSimCard>& poCard, int32_t lMappingState);
    drv_handle AddHandle(const std::shared_ptr<CSimHandle>& poHandle);
    uint32_t GetNull(int32_t lRegister, int64_t& rllValue);
    uint32_t SetNull(int32_t lRegister, int64_t llValue);
    uint32_t GetCard(CSimHandle& rHandle, int32_t lRegister, int64_t& rllValue);
    uint32_t SetCard(CSimHandle& rHandle, int32_t lRegister, int64_t llValue);
    uint32_t GetHub(CSimHandle& rHandle, int32_t lRegister, int64_t& rllValue);
    // The card of a handle that has configuration areas, else the failure.
    uint32_t FirmwareCard(drv_handle hDevice, uint32_t dwArea, std::shared_ptr<CSimHandle>& rpoHandle,
                          std::shared_ptr<CSimCard>& rpoCard);
    uint32_t UnknownRegister(CSimHandle* poHandle, int32_t lRegister, const std::string& sWhat);
    // Runs an engine call result into the handle's error state.
    uint32_t EngineResult(const std::shared_ptr<CSimHandle>& poHandle, uint32_t dwError, int32_t lRegister,
                          int64_t llValue, const std::string& sText);

    std::mutex m_oMutex;
    CSimDiagnostics m_oDiag;
    CSimTrace m_oTrace;
    CSimDriverLog m_oLog;
    bool m_bLevelFromEnv = false;

    CSimInventory m_oInventory;
    int32_t m_lDriverVersion = SIM_DEFAULT_DRIVER_VERSION;
    int32_t m_lDriverType = SIM_DRIVER_TYPE_LINUX64;
    int32_t m_lKernelVersionOldgen = 0x02142A3C;
    int32_t m_lKernelVersionNewgen = 0x032C2A3C;
    std::map<int32_t, std::pair<uint32_t, std::string>> m_mapDriverFaults;
    // What an open of a device node past the last device answers.
    std::pair<uint32_t, std::string> m_stPastEnd{DRV_ERR_NO_DEVICE, std::string()};

    std::vector<std::shared_ptr<CSimCard>> m_vecLocal;   // cards in this computer, in inventory order
    std::vector<DEVICE> m_vecDevices;                     // "/dev/zelm%d" order
    CSimRemote m_oRemote;                                 // LAN boxes, remote servers, discovery

    std::map<uintptr_t, std::shared_ptr<CSimHandle>> m_mapHandles;
    uintptr_t m_nNextHandle = 1;
    std::map<std::thread::id, THREADSTATE> m_mapThreads;
};

#endif
