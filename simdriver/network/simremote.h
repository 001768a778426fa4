// The network side of the simulated lab: LAN boxes ([lanbox]) and computers
// running the remote server ([server]) with their cards, reached by resource
// strings, and the discovery and identification answers ([discovery]). No
// packet ever leaves the process: the "network" is this table. Guarded by the
// simulator's mutex like the rest of the core.
#ifndef ZELM_SIM_SIMREMOTE_H
#define ZELM_SIM_SIMREMOTE_H

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class CSimCard;
class CSimDiagnostics;
struct SIMSECTION;

struct SIMHOST {
    std::string sName;
    bool bServer = false;
    std::string sAddress;
    // LAN box data (registers 400000-400008 of its cards).
    int32_t lModel = 0;
    int32_t lSerial = 0;
    int32_t lDate = 0;
    int32_t lHwVersion = 0;
    int32_t lFwVersion = 0;
    int32_t lFeatures = 0;
    int32_t lCustom = 0;
    int64_t llMac = 0;
    std::map<int32_t, int64_t> mapExtra;   // sensor.N registers of the box
    bool bPowerOn = true;
    bool bRestricted = false;
    bool bTimeout = false;
    std::vector<std::shared_ptr<CSimCard>> vecCards;   // instance n = vecCards[n]
};

// The result of opening a resource string.
struct SIMREMOTEOPEN {
    std::shared_ptr<CSimCard> poCard;   // the card when it exists (also for 11 and 69)
    uint32_t dwError = 0;
    std::string sText;
};

class CSimRemote {
public:
    // Sections of the inventory, in file order.
    void AddHost(const SIMSECTION& rSection, bool bServer, CSimDiagnostics& rDiag);
    void SetDiscovery(const SIMSECTION& rSection, CSimDiagnostics& rDiag);
    // A card with "lanbox =" or "server =": placed at its host's next instance.
    void AddCard(const std::shared_ptr<CSimCard>& poCard, const SIMSECTION& rSection, CSimDiagnostics& rDiag);

    // The card a resource string names: "TCPIP[n]::addr::instN::INSTR",
    // "TCPIP::addr::instN::INSTR" or "TCPIP[]::addr::instN". Only for strings
    // that start with "TCPIP".
    SIMREMOTEOPEN Open(const std::string& sName) const;
    // A remote card of the lab by its id (hub sections), null when none.
    std::shared_ptr<CSimCard> FindCard(const std::string& sId) const;
    // Instance of a remote card in its host (-1 when it is no remote card).
    int32_t InstanceOf(const CSimCard* poCard) const;
    // The remote cards sorted by address text, then instance.
    std::vector<std::shared_ptr<CSimCard>> SortedCards() const;

    // A wake-on-LAN packet: the box with this MAC that is off comes up.
    void WakeOnLan(int64_t llMac);

    // Discovery: milliseconds the call takes, then the found resource strings
    // (at most dwCount, each within dwStringLen bytes); remembers the devices
    // for the identification that follows. Returns the configured failure code (0 normally).
    uint32_t DelayMs() const { return m_dwDelayMs; }
    uint32_t Discover(char** ppszList, uint32_t dwCount, uint32_t dwStringLen, std::string& rsError);
    // Answers of the devices of the last discovery, entry by entry.
    void Identify(char** ppszList, uint32_t dwCount, uint32_t dwStringLen) const;

private:
    struct FOUND {
        std::string sVISA;
        std::string sAnswer;
    };
    // A remote card and the index of its host.
    struct CARDPLACE {
        size_t nHost;
        std::shared_ptr<CSimCard> poCard;
    };

    SIMHOST* HostByName(const std::string& sName);
    const SIMHOST* HostByAddress(const std::string& sAddress) const;
    void ApplyBoxRegisters(const SIMHOST& rHost, CSimCard& rCard) const;

    std::vector<SIMHOST> m_vecHosts;
    // Indexes into m_vecHosts (the first host of a name or address), so that a
    // lab of many hosts is read in one pass.
    std::unordered_map<std::string, size_t> m_mapHostByName;
    std::unordered_map<std::string, size_t> m_mapHostByAddress;
    // The remote cards by id; of cards that share an id, the one on the earliest
    // host (there the lowest instance).
    std::unordered_map<std::string, CARDPLACE> m_mapCardById;
    std::vector<std::pair<std::string, std::string>> m_vecForeign;   // address, answer
    uint32_t m_dwDelayMs = 0;
    uint32_t m_dwFailCode = 0;
    std::string m_sFailText;
    bool m_bUnterminated = false;
    bool m_bRepeatFirst = false;
    std::vector<FOUND> m_vecFound;
};

#endif
