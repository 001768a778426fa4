// Network discovery of the main dialog: the discovery of remote/remotediscovery.h
// runs its driver call as a task while a one-second timer advances the
// progress dialog; its end opens the cards of the maker's devices it found
// through the remote pass, rewrites the remote-card cache and shows what was
// not found.
#include "mainwindow/zelmcontrol.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QProgressDialog>
#include <QTimerEvent>

#include "program/links.h"
#include "program/globals.h"
#include "program/messagebox.h"
#include "remote/remotecache.h"

namespace {

// Path of the maker's help page on LAN discovery.
const char* const kDiscoveryHelpPath = "/en/digitizertarvio-lan-led-green-discovery-not-working";

// Progress ticks of a discovery.
const int kDiscoveryTicks = 5;

} // namespace

void CZelMControl::slDiscovery()
{
    // One discovery at a time, and none while a refresh runs its event loops.
    if (m_bDiscoveryRunning || g_bRefreshBusy)
        return;
    m_bDiscoveryRunning = true;
    g_bRefreshBusy = true;

    m_poTab->setEnabled(false);
    m_listDiscoveryButtons = poButtonGroup->buttons();
    for (QAbstractButton* poButton : qAsConst(m_listDiscoveryButtons))
        poButton->setEnabled(false);
    QCoreApplication::processEvents();
    QApplication::setOverrideCursor(Qt::WaitCursor);

    m_listVISA.clear();
    m_pstCurrentCard = nullptr;
    slClearCachedCards();
    slCleanRemoteCards();

    if (!m_poDiscoveryProgress) {
        m_poDiscoveryProgress = new QProgressDialog(QStringLiteral("Discovering Tarvioes and remote cards..."),
                                                    QString(), 0, kDiscoveryTicks, this);
        m_poDiscoveryProgress->setWindowModality(Qt::WindowModal);
        m_poDiscoveryProgress->setWindowTitle(QStringLiteral("Discovery"));
        m_poDiscoveryProgress->setCancelButton(nullptr);
        // The dialog stays up at the last tick until the task has ended.
        m_poDiscoveryProgress->setAutoReset(false);
        m_poDiscoveryProgress->setAutoClose(false);
        connect(m_oDiscovery.Watcher(), SIGNAL(finished()), this, SLOT(slDiscoveryFinished()));
    }
    m_poDiscoveryProgress->setValue(0);
    m_poDiscoveryProgress->show();
    if (m_lDiscoveryTimer)
        killTimer(m_lDiscoveryTimer);
    m_lDiscoveryTicks = 0;
    m_lDiscoveryTimer = startTimer(m_lDiscoveryTickMs);

    m_oDiscovery.Start(g_lLogLevel);
}

void CZelMControl::timerEvent(QTimerEvent* poEvent)
{
    ++m_lDiscoveryTicks;
    if (m_poDiscoveryProgress)
        m_poDiscoveryProgress->setValue(m_lDiscoveryTicks);
    if (m_lDiscoveryTicks >= kDiscoveryTicks) {
        killTimer(poEvent->timerId());
        if (poEvent->timerId() == m_lDiscoveryTimer)
            m_lDiscoveryTimer = 0;
        m_lDiscoveryTicks = 0;
    }
}

void CZelMControl::EndDiscoveryProgress()
{
    // A tick after the end would show the window again, on top of the result boxes.
    if (m_lDiscoveryTimer) {
        killTimer(m_lDiscoveryTimer);
        m_lDiscoveryTimer = 0;
    }
    m_lDiscoveryTicks = 0;
    if (m_poDiscoveryProgress) {
        m_poDiscoveryProgress->hide();
        m_poDiscoveryProgress->reset();
    }
}

void CZelMControl::slDiscoveryFinished()
{
    if (!m_bDiscoveryRunning || !m_oDiscovery.Buffers())
        return;
    // The remote pass below can already show boxes of its own.
    EndDiscoveryProgress();

    QStringList listNoCard;
    m_oDiscovery.Finish(m_listVISA, listNoCard);
    slReloadDriverForDiscovery(QStringList(m_listVISA));
    // The cache holds what was found; the stored entries served the time-outs of the pass.
    RewriteRemoteCardCache(m_listRemoteCards, CardList());

    QApplication::restoreOverrideCursor();
    m_poTab->setEnabled(true);
    for (QAbstractButton* poButton : qAsConst(m_listDiscoveryButtons))
        poButton->setEnabled(true);
    m_listDiscoveryButtons.clear();
    m_bDiscoveryRunning = false;
    g_bRefreshBusy = false;
    emit sigUpdateInfo();
    emit sigUpdateButtons();

    if (!listNoCard.isEmpty()) {
        QString sText = QStringLiteral("Discovery detected a Tarvio or remote server at the following IP(s):");
        for (const QString& sAddress : qAsConst(listNoCard))
            sText += QStringLiteral("<div style=\"margin-left: 20px;\">") + sAddress.toHtmlEscaped()
                     + QStringLiteral("</div>");
        sText += QStringLiteral("<br/><div style=\"margin-left: 0px;\">but no cards where found at that IP.</div>");
        ShowRichBox(this, QMessageBox::Warning, QStringLiteral("Non-working Tarvio or remote card found"), sText);
    } else if (m_listVISA.isEmpty()) {
        const QString sUrl = MakerPageUrl(QString::fromLatin1(kDiscoveryHelpPath)).toString().toHtmlEscaped();
        ShowRichBox(this, QMessageBox::Information, QStringLiteral("No Tarvio or remote card found"),
                    QStringLiteral("Discovery could not detect any Tarvioes or remote cards.<br/>Please check if the "
                                   "Tarvio is running and showing a green LAN LED, or that the Remote Server has "
                                   "been started.<br/><br/>If you still cannot detect your device please check<br/>"
                                   "<a href=\"")
                        + sUrl + QStringLiteral("\">") + sUrl
                        + QStringLiteral("</a><br/>for further information."));
    }
}
