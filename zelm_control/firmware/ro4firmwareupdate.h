// The firmware updater of the series 10: FirmwareSeriesUpdate with the series' traits.
#ifndef ZELM_RO4FIRMWAREUPDATE_H
#define ZELM_RO4FIRMWAREUPDATE_H

#include "firmware/firmwareseriesupdate.h"

class Ro4FirmwareUpdate : public FirmwareSeriesUpdate {
    Q_OBJECT

public:
    Ro4FirmwareUpdate(drv_handle* phDrv, CARDINFO* pstCard, const QString& rsFwPath);
};

#endif
