/*
 * Passes g_stLu6Traits to the shared series updater and adds nothing else.
 */
#include "firmware/lu6firmwareupdate.h"

Lu6FirmwareUpdate::Lu6FirmwareUpdate(drv_handle* phDrv, CARDINFO* pstCard, const QString& rsFwPath)
    : FirmwareSeriesUpdate(g_stLu6Traits, phDrv, pstCard, rsFwPath)
{
}
