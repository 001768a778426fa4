/*
 * Passes g_stRo4Traits to the shared series updater; the constructor is everything.
 */
#include "firmware/ro4firmwareupdate.h"

Ro4FirmwareUpdate::Ro4FirmwareUpdate(drv_handle* phDrv, CARDINFO* pstCard, const QString& rsFwPath)
    : FirmwareSeriesUpdate(g_stRo4Traits, phDrv, pstCard, rsFwPath)
{
}
