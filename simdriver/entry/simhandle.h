// State of one open driver handle: what it addresses (a card or a
// synchronisation hub), the selections that later reads depend on, its
// last-error state and, for a card, its transfer engine.
#ifndef ZELM_SIM_SIMHANDLE_H
#define ZELM_SIM_SIMHANDLE_H

#include <cstdint>
#include <memory>
#include <vector>

#include "report/simerror.h"

class CSimCard;
class CSimSensors;
class CSimTransfer;

enum ESIMHANDLEKIND { SIMHANDLE_CARD, SIMHANDLE_HUB };

class CSimHandle {
public:
    CSimHandle(ESIMHANDLEKIND eKind, std::shared_ptr<CSimCard> poCard, int32_t lMappingState);
    ~CSimHandle();
    CSimHandle(const CSimHandle&) = delete;
    CSimHandle& operator=(const CSimHandle&) = delete;

    ESIMHANDLEKIND Kind() const { return m_eKind; }
    // The card, or for a hub the card that carries it.
    const std::shared_ptr<CSimCard>& Card() const { return m_poCard; }
    int32_t MappingState() const { return m_lMappingState; }
    // Mapping state 2: only type and serial number can be read.
    bool IsRestricted() const { return m_lMappingState == 2; }

    // The engine is created with the handle for a card with full access; null otherwise.
    CSimTransfer* Transfer() const { return m_poTransfer.get(); }
    void SetTransfer(std::unique_ptr<CSimTransfer> poTransfer);
    // The card's sensors (series 7-10 with full access); null otherwise. Guarded by the simulator's mutex.
    CSimSensors* Sensors() const { return m_poSensors.get(); }
    void SetSensors(std::unique_ptr<CSimSensors> poSensors);

    // The fields below are guarded by the simulator's mutex.
    CSimError m_oError;
    int32_t m_lPath = 0;          // REG_ANALOG_PATH_SELECT
    int32_t m_lVariant = 0;       // REG_FW_VARIANT_INDEX
    int32_t m_lCardLed = 0;
    int32_t m_lBoxLed = 0;
    // Hub: the connector entries as seen when the hub was opened.
    std::vector<int32_t> m_vecHubCardIndex;
    std::vector<int32_t> m_vecHubCable;
    // The kernel-driver descriptor of REG_KERNEL_HANDLE (simkernel.cpp); closed with the handle.
    std::shared_ptr<void> m_poKernelLink;

private:
    ESIMHANDLEKIND m_eKind;
    std::shared_ptr<CSimCard> m_poCard;
    int32_t m_lMappingState;
    std::unique_ptr<CSimTransfer> m_poTransfer;
    std::unique_ptr<CSimSensors> m_poSensors;
};

#endif
