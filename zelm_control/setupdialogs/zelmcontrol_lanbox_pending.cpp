// Remote device mapping and LAN-box actions of the main dialog.
// Until the device-mapping and LAN-box work lands these actions do nothing, and the button update keeps
// their buttons disabled. This file goes when they are built.
#include "mainwindow/zelmcontrol.h"

void CZelMControl::slDevMappingRemoteCard() {}
void CZelMControl::slRemoveTarvio() {}
void CZelMControl::slOpenTarvioWebInterface(const QString&) {}
void CZelMControl::slOpenTarvioMonitor(const QString&) {}
void CZelMControl::slOpenTarvioMonitorDummy() {}
void CZelMControl::slWakeOnLAN() {}
void CZelMControl::slAddTarvioManually() {}
