// Calibration and sensor monitor actions of the main dialog.
// Until the calibration and sensor-monitor work lands these actions do nothing, and the button update keeps
// their buttons disabled. This file goes when they are built.
#include "mainwindow/zelmcontrol.h"

void CZelMControl::slCalibrate() {}
void CZelMControl::slMonitor() {}
