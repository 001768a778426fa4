// The kernel driver of one older card as the stand-in models it, shared by
// every handle of the card: the PCI bridge registers, the boot EEPROM behind
// the configuration registers 76/80, the card registers of the JTAG port and
// of the EEPROM write enable, and the JTAG chain. Persistent in the state
// folder ("card-<type>-<serial>.kdrv").
#ifndef ZELM_SIM_SIMKERNELCARD_H
#define ZELM_SIM_SIMKERNELCARD_H

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "kernelmodel/simkerneltap.h"

class CSimCallRecorder;
class CSimCard;

#define SIMKDRV_EEPROM_BYTES 512
// Polls of register 76 before an EEPROM word is done.
#define SIMKDRV_VPD_POLLS 3

enum ESIMVPDMODE { SIMVPD_NORMAL, SIMVPD_NEVER, SIMVPD_IGNORE_WRITES };

// The card's kernel.* keys.
struct SIMKERNELCONFIG {
    std::vector<int32_t> vecChain;            // device types from the TDO end
    std::map<int32_t, uint32_t> mapIdCode;    // kernel.idcode.P
    std::map<int32_t, uint32_t> mapUserCode;  // kernel.usercode.P
    bool bHandleError = false;                // kernel.handle = error
    bool bHandleValue = false;                // kernel.handle = <value>
    int64_t llHandleValue = 0;
    uint32_t dwSignature = 0;                 // register 512 until the first JTAG write
    int32_t lBrokenAfter = -1;
    int32_t lStuckDevice = -1;                // kernel.stuck_bit = P:W:B
    uint32_t dwStuckWord = 0;
    uint32_t dwStuckBit = 0;
    ESIMVPDMODE eVpd = SIMVPD_NORMAL;
    int64_t llFailAfter = -1;                 // the request after this many fails (per handle)
};

// Reads the kernel.* keys of the card (defaults by series); each bad key adds a complaint.
SIMKERNELCONFIG SimKernelConfig(const CSimCard& rCard, std::vector<std::string>* pvecErrors);

class CSimKernelCard {
public:
    // Builds the card's state from its registers, then from its state file;
    // a model made from a state file is a power cycle: device 20 takes
    // device 60's content.
    CSimKernelCard(const CSimCard& rCard, const SIMKERNELCONFIG& rConfig);
    ~CSimKernelCard();

    const SIMKERNELCONFIG& Config() const { return m_oConfig; }

    // One ioctl of a handle whose requests so far number rqwRequests; 0 or an
    // errno value. The request goes to rRecorder as one line.
    int Request(int lFd, uint64_t& rqwRequests, unsigned long dwRequest, void* pvArg, CSimCallRecorder& rRecorder);
    void Save();

    // The firmware registers an EEPROM image stands for (register -> value).
    static std::map<int32_t, int64_t> FirmwareRegisters(const uint8_t* pbyEeprom, const CSimCard& rCard);
    // The EEPROM of the card's state file; false when there is none.
    static bool LoadEeprom(const CSimCard& rCard, std::vector<uint8_t>& rvecEeprom);

private:
    bool Command(uint32_t dwCommand, uint32_t dwOffset, uint32_t& rdwData, std::string& rsTrace,
                 const CSimCallRecorder& rRecorder);
    uint32_t ReadCard(uint32_t dwOffset);
    void WriteCard(uint32_t dwOffset, uint32_t dwData);
    uint32_t ReadPciCfg(uint32_t dwOffset);
    void WritePciCfg(uint32_t dwOffset, uint32_t dwData);
    void WriteBridge(uint32_t dwOffset, uint32_t dwData);
    bool WriteEnabled() const;
    // Clocks of the JTAG port; returns the TDO bits, first clock in bit 0.
    uint32_t RunClocks(uint32_t dwTdi, uint32_t dwTms, uint32_t dwCount);
    void BuildDefaults(const CSimCard& rCard);
    // False when the card has no state file yet.
    bool Load();
    std::string StateFile() const;

    std::mutex m_oMutex;
    SIMKERNELCONFIG m_oConfig;
    std::string m_sStateFile;
    std::map<uint32_t, uint32_t> m_mapBridge;
    std::map<uint32_t, uint32_t> m_mapCard;
    std::map<uint32_t, uint32_t> m_mapPciCfg;
    std::vector<uint8_t> m_vecEeprom;
    CSimTapChain m_oChain;

    // EEPROM access over 76/80.
    bool m_bVpdBusy = false;
    bool m_bVpdWrite = false;
    uint32_t m_dwVpdAddress = 0;
    uint32_t m_dwVpdPolls = 0;
    bool m_bEepromChanged = false;

    // JTAG port: the signature until the first JTAG write after a reset.
    bool m_bJtagMode = false;
    uint32_t m_dwPort = 0;         // register 512 as read in JTAG mode
    uint32_t m_dwNextCount = 8;    // clocks of the next type 3 group
    uint32_t m_dwResets = 0;
    uint32_t m_dwReloads = 0;
};

#endif
