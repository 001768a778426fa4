// One simulated card: its identity, its register table and the parts that
// depend on the handle's selection (analog paths, firmware variant texts),
// the synchronisation hub it carries, and its fault switches. Built from an
// inventory [card] section or from a demo-card section of the setup file:
// defaults follow the series and function type, every value can be set by a key.
#ifndef ZELM_SIM_SIMCARD_H
#define ZELM_SIM_SIMCARD_H

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "driverdefs/featurebits.h"
#include "tables/cardtables.h"

class CSimDiagnostics;
class CSimFirmware;
struct SIMSECTION;
struct SIMDEMOSECTION;

// Function types.
#define SIMFNC_AI   1
#define SIMFNC_AO   2
#define SIMFNC_DI   4
#define SIMFNC_DO   8
#define SIMFNC_DIO  16

struct SIMPATH {
    int32_t lFeatures = 0;
    std::vector<std::pair<int32_t, int32_t>> vecRanges;    // mV
    std::vector<std::pair<int32_t, int32_t>> vecOffsets;   // per range, mV or %
};

struct SIMHUB {
    int32_t lConnectors = 0;
    std::vector<std::string> vecCards;    // card id per entry, empty = free
    std::vector<int32_t> vecCables;       // connector each entry is cabled to
    uint32_t dwOpenError = 0;             // injected failure of "sync%u"
    std::string sOpenErrorText;
};

struct SIMFAULT {
    uint32_t dwCode = 0;
    std::string sText;
};

// Keys of a card section that the kernel-driver model reads ("kernel.").
bool IsSimKernelKey(const std::string& sKey);

class CSimCard {
public:
    // Serial number of demo card NN: s_lDemoSerialBase + NN.
    static const int32_t s_lDemoSerialBase = 10000;

    // lIndex: the card's position among the local cards (PCI bus, PXI slot and
    // serial number defaults follow it).
    static std::shared_ptr<CSimCard> FromSection(const SIMSECTION& rSection, int32_t lIndex, CSimDiagnostics& rDiag);
    static std::shared_ptr<CSimCard> FromDemo(const SIMDEMOSECTION& rDemo, CSimDiagnostics& rDiag);

    // Applies value keys on top (the card's state file); shape keys (type,
    // function type, features, modules, paths) are taken as values only.
    void ApplyKeys(const SIMSECTION& rSection, CSimDiagnostics& rDiag);
    // The keys a "[demo NN]" inventory section may set on demo card NN.
    void ApplyDemoKeys(const SIMSECTION& rSection, CSimDiagnostics& rDiag);

    const std::string& Id() const { return m_sId; }
    int32_t Type() const { return m_lType; }
    int32_t Series() const { return (m_lType >> 16) & 0xFF; }
    int32_t FncType() const { return m_lFncType; }
    int32_t Serial() const;
    uint32_t Features() const;
    int32_t DemoNumber() const { return m_lDemoNumber; }
    bool IsDemo() const { return m_lDemoNumber != 0; }
    int32_t DemoSyncGroup() const { return m_lDemoSyncGroup; }
    uint64_t MemSize() const;
    bool IsNewerSeries() const { return ::IsNewerSeries(Series()); }

    bool IsHubCarrier() const { return (Features() & FEAT_HEXASYNC) != 0; }
    SIMHUB& Hub() { return m_oHub; }
    const SIMHUB& Hub() const { return m_oHub; }
    // Connectors of the hub by series and hub bit.
    static int32_t HubSize(int32_t lSeries, uint32_t dwFeatures);

    uint32_t OpenError() const { return m_dwOpenError; }
    const std::string& OpenErrorText() const { return m_sOpenErrorText; }
    int32_t MappingStateOverride() const { return m_lMappingState; }   // -1: follow the mapping
    // Name of the LAN box or remote server that holds the card; empty for a local card.
    const std::string& Host() const { return m_sHost; }
    const std::map<std::string, std::string>& RawConfig() const { return m_mapRaw; }
    bool KernelVersionGiven() const { return m_bKernelVersionGiven; }

    // The plain register table: a register missing from it is not on the card.
    bool Has(int32_t lRegister) const { return m_mapRegs.count(lRegister) != 0; }
    bool Get(int32_t lRegister, int64_t& rllValue) const;
    void SetRegister(int32_t lRegister, int64_t llValue) { m_mapRegs[lRegister] = llValue; }
    void RemoveRegister(int32_t lRegister) { m_mapRegs.erase(lRegister); }

    int32_t AnalogPaths() const { return static_cast<int32_t>(m_vecPaths.size()); }
    const SIMPATH& Path(int32_t lPath) const { return m_vecPaths[static_cast<size_t>(lPath)]; }

    // Firmware variants: description per custom code.
    const std::map<int32_t, std::string>& Variants() const { return m_mapVariants; }
    int64_t VariantInfo(int32_t lCode) const;

    const SIMFAULT* Fault(int32_t lRegister) const;
    // Configuration areas and firmware images (series 7 to 10).
    CSimFirmware& Firmware();
    // "Lu6.2210 sn 70001"-like short name for error texts.
    std::string Describe() const;

private:
    // What the card tables (or, for a type they lack, the series) say about the type.
    struct TYPEDEFAULTS {
        int32_t lChannels = 0;
        int32_t lBits = 0;
        int64_t llRate = 0;
        uint64_t qwMemory = 0;
        uint32_t dwFeatures = 0;
        uint32_t dwExtFeatures = 0;
    };

    CSimCard() = default;
    // Sets the function type, the modules and m_oTypeDefaults from m_lType.
    void InitFromType();
    void ApplyDefaults(int32_t lIndex);
    void ApplyValueKeys(const SIMSECTION& rSection, CSimDiagnostics& rDiag, bool bState);
    void UpdateActiveWord();

    std::string m_sId;
    int32_t m_lType = 0;
    int32_t m_lFncType = 0;
    int32_t m_lDemoNumber = 0;
    int32_t m_lDemoSyncGroup = -1;
    int32_t m_lModules = 1;
    TYPEDEFAULTS m_oTypeDefaults;
    std::map<int32_t, int64_t> m_mapRegs;
    std::vector<SIMPATH> m_vecPaths;
    std::map<int32_t, std::string> m_mapVariants;
    std::map<int32_t, SIMFAULT> m_mapFaults;
    SIMHUB m_oHub;
    uint32_t m_dwOpenError = 0;
    std::string m_sOpenErrorText;
    int32_t m_lMappingState = -1;
    std::string m_sHost;
    std::map<std::string, std::string> m_mapRaw;
    bool m_bKernelVersionGiven = false;
    // Main control image in use, composed from image / custom_code / prototype_rev.
    std::string m_sImage = "standard";
    int32_t m_lCustomCode = 0;
    int32_t m_lPrototypeRev = 0;
    bool m_bActiveGiven = false;
    std::shared_ptr<CSimFirmware> m_poFirmware;
};

#endif
