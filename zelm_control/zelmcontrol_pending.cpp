// Actions whose dialogs, jobs and remote-device handling are not part of the
// program yet. Each slot does nothing, and the button update keeps their
// buttons disabled where a record would be needed.
#include <QCoreApplication>
#include <cstdio>

#include "globals.h"
#include "zelmcontrol.h"

void CZelMControl::slAddDemo() {}
void CZelMControl::slEditDemo() {}
void CZelMControl::slDeleteDemo() {}
void CZelMControl::slCalibrate() {}
void CZelMControl::slMonitor() {}
// The automatic speed test is asked for from the command line; a script must
// not wait for a job that does not come, nor read its absence as a pass.
void CZelMControl::slSpeedTest()
{
    if (!g_bAutoMode)
        return;
    fprintf(stderr, "zelm_control: the transfer speed test is not available in this version\n");
    g_lExitCode = 2;
    QCoreApplication::exit(2);
}
void CZelMControl::slFirmwareUpdate() {}
void CZelMControl::slFirmwareSwitch() {}
void CZelMControl::slDevMappingRemoteCard() {}

void CZelMControl::slDiscovery() {}
void CZelMControl::slDiscoveryFinished() {}
void CZelMControl::slUpdateRemoteSync() {}

// The remote pass: no remote card is opened yet, so the remote list stays empty.
void CZelMControl::slReloadDriverForDiscovery(const QStringList&) {}

void CZelMControl::slReloadDriverForDiscovery(const QString& sVISA)
{
    slReloadDriverForDiscovery(QStringList(sVISA));
}

void CZelMControl::slVersionCheckFailed(const QString& sErrorMessage)
{
    ShowCheckFailed(true, sErrorMessage);
}

void CZelMControl::slLoadCachedCards() {}
void CZelMControl::slUpdateCachedCards() {}
void CZelMControl::slDeleteCachedCards() {}
void CZelMControl::slClearCachedCards() {}
void CZelMControl::slUpdateCardInfoCachedCards() {}

void CZelMControl::slCardID() {}
void CZelMControl::slCopyIPAddress() {}
void CZelMControl::slCopyVISAString() {}
void CZelMControl::slDisableHexasync(bool) {}

void CZelMControl::slDeleteDevice() {}
void CZelMControl::slDeleteDemoDevice() {}
void CZelMControl::slDeleteDemoCards() {}
void CZelMControl::slRemoveTarvio() {}
void CZelMControl::slOpenTarvioWebInterface(const QString&) {}
void CZelMControl::slOpenTarvioMonitor(const QString&) {}
void CZelMControl::slOpenTarvioMonitorDummy() {}
void CZelMControl::slWakeOnLAN() {}
void CZelMControl::slAddTarvioManually() {}
