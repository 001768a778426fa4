// The firmware updater of the series 7 and 8 (Lu6 and Lu9, which share Lu6's files): FirmwareSeriesUpdate with the series' traits.
#ifndef ZELM_LU6FIRMWAREUPDATE_H
#define ZELM_LU6FIRMWAREUPDATE_H

#include "firmware/firmwareseriesupdate.h"

class Lu6FirmwareUpdate : public FirmwareSeriesUpdate {
    Q_OBJECT

public:
    Lu6FirmwareUpdate(drv_handle* phDrv, CARDINFO* pstCard, const QString& rsFwPath);
};

#endif
