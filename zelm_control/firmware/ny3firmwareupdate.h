// The firmware updater of the series 9, with module A and module B: FirmwareSeriesUpdate with the series' traits.
#ifndef ZELM_NY3FIRMWAREUPDATE_H
#define ZELM_NY3FIRMWAREUPDATE_H

#include "firmware/firmwareseriesupdate.h"

class Ny3FirmwareUpdate : public FirmwareSeriesUpdate {
    Q_OBJECT

public:
    Ny3FirmwareUpdate(drv_handle* phDrv, CARDINFO* pstCard, const QString& rsFwPath);
};

#endif
