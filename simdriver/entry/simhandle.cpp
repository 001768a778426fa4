/*
 * Defines the handle's constructor, destructor and setters where the card, sensor and transfer
 * types are complete, as their owning pointers need for deletion; setting an engine again frees
 * the earlier one.
 */
#include "entry/simhandle.h"

#include "cards/simcard.h"
#include "sensors/simsensors.h"
#include "transfer/simtransfer.h"

CSimHandle::CSimHandle(ESIMHANDLEKIND eKind, std::shared_ptr<CSimCard> poCard, int32_t lMappingState)
    : m_eKind(eKind), m_poCard(std::move(poCard)), m_lMappingState(lMappingState)
{
}

CSimHandle::~CSimHandle() = default;

void CSimHandle::SetTransfer(std::unique_ptr<CSimTransfer> poTransfer)
{
    m_poTransfer = std::move(poTransfer);
}

void CSimHandle::SetSensors(std::unique_ptr<CSimSensors> poSensors)
{
    m_poSensors = std::move(poSensors);
}
