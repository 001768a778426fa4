// The remote pass of the main dialog: the pass of remote/remotepass.h opens
// and reads the cards behind a list of resource strings into the remote
// records while a progress dialog counts them and the warnings of failed opens
// come up over it; then the hubs are read, the "No card found" warning of the
// first enumeration comes, and the handles are closed again.
#include "mainwindow/zelmcontrol.h"

#include <QProgressDialog>

#include "program/globals.h"
#include "program/messagebox.h"
#include "remote/remotepass.h"

bool CZelMControl::LessRemoteCard(const CARDINFO* a, const CARDINFO* b)
{
    return CRemotePass::LessRemoteCard(a, b);
}

void CZelMControl::slReloadDriverForDiscovery(const QString& sVISA)
{
    slReloadDriverForDiscovery(QStringList(sVISA));
}

void CZelMControl::slReloadDriverForDiscovery(const QStringList& listsVISA)
{
    const int n = listsVISA.size();
    m_bCardsLoaded = true;

    QProgressDialog oProgress(QStringLiteral("Reading info from remote cards..."), QString(), 0, n, this);
    oProgress.setWindowModality(Qt::WindowModal);
    oProgress.setWindowTitle(QStringLiteral("Updating"));
    oProgress.setCancelButton(nullptr);
    oProgress.setMinimumDuration(g_bAutoMode ? 1000000 : 1000);

    CRemotePass::OpenCards(
        m_listRemoteCards, listsVISA, m_lLibVersion, [&](int i) { oProgress.setValue(i); },
        [&](const QString& sText) {
            // A failure box waits until the progress dialog is up and the events have run.
            if (!g_bAutoMode)
                oProgress.show();
            ProcessPendingEvents();
            ShowBox(&oProgress, QMessageBox::Warning, QStringLiteral("Driver Open"), sText);
        });

    slUpdateRemoteSync();

    if (m_listLocalCards.isEmpty() && m_listRemoteCards.isEmpty() && m_bFirstEnumeration) {
        oProgress.reset();
        ProcessPendingEvents();
        ShowNoCardFound();
    }

    CRemotePass::CloseHandles(m_listRemoteCards);
    oProgress.setValue(n);
    m_bFirstEnumeration = false;
}

void CZelMControl::slUpdateRemoteSync()
{
    CRemotePass::ReadHubs(m_listRemoteCards);
}
