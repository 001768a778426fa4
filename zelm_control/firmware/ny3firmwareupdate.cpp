/*
 * Passes g_stNy3Traits to the shared series updater, without code of its own.
 */
#include "firmware/ny3firmwareupdate.h"

Ny3FirmwareUpdate::Ny3FirmwareUpdate(drv_handle* phDrv, CARDINFO* pstCard, const QString& rsFwPath)
    : FirmwareSeriesUpdate(g_stNy3Traits, phDrv, pstCard, rsFwPath)
{
}
