#include "firmware/firmwareseriesupdate.h"

#include "tables/cardtables.h"
#include "firmware/lu6firmwareupdate.h"
#include "firmware/ny3firmwareupdate.h"
#include "firmware/ro4firmwareupdate.h"

FirmwareSeriesUpdate* CreateSeriesUpdater(drv_handle* phDrv, CARDINFO* pstCard, const QString& rsFwPath)
{
    const FWSERIESTRAITS* pstTraits = pstCard ? FindFirmwareSeriesTraits(CardTypeSeries(pstCard->lCardType)) : nullptr;
    if (pstTraits == &g_stLu6Traits)
        return new Lu6FirmwareUpdate(phDrv, pstCard, rsFwPath);
    if (pstTraits == &g_stNy3Traits)
        return new Ny3FirmwareUpdate(phDrv, pstCard, rsFwPath);
    if (pstTraits == &g_stRo4Traits)
        return new Ro4FirmwareUpdate(phDrv, pstCard, rsFwPath);
    return nullptr;
}
