// Discovery, remote and cached cards, identification, copy and hub disabling.
// Until the discovery and remote-card work lands these actions do nothing, and the button update keeps
// their buttons disabled. This file goes when they are built.
#include "mainwindow/zelmcontrol.h"

void CZelMControl::slDiscovery() {}
void CZelMControl::slDiscoveryFinished() {}
void CZelMControl::slUpdateRemoteSync() {}

// The remote pass: no remote card is opened yet, so the remote list stays empty.
void CZelMControl::slReloadDriverForDiscovery(const QStringList&) {}

void CZelMControl::slReloadDriverForDiscovery(const QString& sVISA)
{
    slReloadDriverForDiscovery(QStringList(sVISA));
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
