// Firmware update and firmware switch actions of the main dialog.
// Until the firmware jobs lands these actions do nothing, and the button update keeps
// their buttons disabled. This file goes when they are built.
#include "mainwindow/zelmcontrol.h"

void CZelMControl::slFirmwareUpdate() {}
void CZelMControl::slFirmwareSwitch() {}
