// Sensor monitor action of the main dialog.
// Until the sensor-monitor work lands this action does nothing, and the button update keeps
// its button disabled. This file goes when it is built.
#include "mainwindow/zelmcontrol.h"

void CZelMControl::slMonitor() {}
