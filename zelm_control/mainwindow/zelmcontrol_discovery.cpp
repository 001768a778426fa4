// Network discovery of the main dialog: the driver's discovery call runs as one
// task of the application's thread pool while a one-second timer advances the
// progress dialog; its end asks every found device to identify itself, opens
// the cards of the maker's devices and rewrites the remote-card cache.
#include "mainwindow/zelmcontrol.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QProgressDialog>
#include <QtConcurrent/QtConcurrentRun>
#include <cstring>

#include "binding/drvlib.h"
#include "program/links.h"
#include "program/globals.h"
#include "program/messagebox.h"
#include "remote/remotecache.h"
#include "remote/visaresource.h"

char** g_pszDiscoveryVISA = nullptr;
QList<QAbstractButton*> g_listDiscoveryButtons;

namespace {

// Path of the maker's help page on LAN discovery.
const char* const kDiscoveryHelpPath = "/en/digitizertarvio-lan-led-green-discovery-not-working";

char** NewBuffers(int lCount, int lSize)
{
    char** ppsz = new char*[lCount];
    for (int i = 0; i < lCount; ++i)
        ppsz[i] = new char[lSize]();
    return ppsz;
}

void FreeBuffers(char**& rppsz, int lCount)
{
    if (!rppsz)
        return;
    for (int i = 0; i < lCount; ++i)
        delete[] rppsz[i];
    delete[] rppsz;
    rppsz = nullptr;
}

void Skipped(const QByteArray& sVISA, const QString& sWhy)
{
    WriteErrorLine("discovered device \"%s\" skipped: the string %s", sVISA.toPercentEncoding(":[]/").constData(),
                   sWhy.toLocal8Bit().constData());
}

} // namespace

void CZelMControl::FreeDiscoveryBuffers()
{
    FreeBuffers(g_pszDiscoveryVISA, REMOTE_DISCOVERY_COUNT);
}

void CZelMControl::WaitForDiscoveryTask()
{
    if (m_poDiscoveryWatcher)
        m_poDiscoveryWatcher->waitForFinished();
}

void CZelMControl::slDiscovery()
{
    // One discovery at a time, and none while a refresh runs its event loops.
    if (m_bDiscoveryRunning || g_bRefreshBusy)
        return;
    m_bDiscoveryRunning = true;
    g_bRefreshBusy = true;

    m_poTab->setEnabled(false);
    g_listDiscoveryButtons = poButtonGroup->buttons();
    for (QAbstractButton* poButton : qAsConst(g_listDiscoveryButtons))
        poButton->setEnabled(false);
    QCoreApplication::processEvents();
    QApplication::setOverrideCursor(Qt::WaitCursor);

    FreeDiscoveryBuffers();
    g_pszDiscoveryVISA = NewBuffers(REMOTE_DISCOVERY_COUNT, REMOTE_DISCOVERY_LEN);

    m_listVISA.clear();
    m_pstCurrentCard = nullptr;
    slClearCachedCards();
    slCleanRemoteCards();

    if (!m_poDiscoveryProgress) {
        m_poDiscoveryProgress =
            new QProgressDialog(QStringLiteral("Discovering Tarvioes and remote cards..."), QString(), 0, 5, this);
        m_poDiscoveryProgress->setWindowModality(Qt::WindowModal);
        m_poDiscoveryProgress->setWindowTitle(QStringLiteral("Discovery"));
        m_poDiscoveryProgress->setCancelButton(nullptr);
        // The dialog stays up at the last tick until the task has ended.
        m_poDiscoveryProgress->setAutoReset(false);
        m_poDiscoveryProgress->setAutoClose(false);
        m_poDiscoveryWatcher = new QFutureWatcher<uint32_t>(this);
        connect(m_poDiscoveryWatcher, SIGNAL(finished()), this, SLOT(slDiscoveryFinished()));
    }
    m_poDiscoveryProgress->setValue(0);
    m_poDiscoveryProgress->show();
    if (m_lDiscoveryTimer)
        killTimer(m_lDiscoveryTimer);
    g_lDiscoveryTicks = 0;
    m_lDiscoveryTimer = startTimer(m_lDiscoveryTickMs);

    DrvLib_dwSetParam_i32(nullptr, REG_DRIVER_LOG_LEVEL, g_lLogLevel);
    char** ppszBuffers = g_pszDiscoveryVISA;
    m_poDiscoveryWatcher->setFuture(QtConcurrent::run([ppszBuffers]() -> uint32_t {
        return DrvLib_dwDiscovery(ppszBuffers, REMOTE_DISCOVERY_COUNT, REMOTE_DISCOVERY_LEN, 5000);
    }));
}

void CZelMControl::EndDiscoveryProgress()
{
    // A tick after the end would show the window again, on top of the result boxes.
    if (m_lDiscoveryTimer) {
        killTimer(m_lDiscoveryTimer);
        m_lDiscoveryTimer = 0;
    }
    g_lDiscoveryTicks = 0;
    if (m_poDiscoveryProgress) {
        m_poDiscoveryProgress->hide();
        m_poDiscoveryProgress->reset();
    }
}

void CZelMControl::slDiscoveryFinished()
{
    if (!m_bDiscoveryRunning || !g_pszDiscoveryVISA)
        return;
    // The remote pass below can already show boxes of its own.
    EndDiscoveryProgress();

    char** ppszAnswers = NewBuffers(REMOTE_DISCOVERY_COUNT, REMOTE_IDN_LEN);
    DrvLib_dwSendIDNRequest(ppszAnswers, REMOTE_DISCOVERY_COUNT, REMOTE_IDN_LEN);

    QStringList listNoCard;
    for (int i = 0; i < REMOTE_DISCOVERY_COUNT; ++i) {
        const IDNKIND eKind = ClassifyIdnAnswer(BoundedText(ppszAnswers[i], REMOTE_IDN_LEN));
        if (eKind == IDN_IGNORE)
            continue;
        const QByteArray sVISA = BoundedText(g_pszDiscoveryVISA[i], REMOTE_DISCOVERY_LEN);
        VISARESOURCE stResource;
        QString sWhy;
        if (!ParseVisaResource(sVISA, &stResource, &sWhy)) {
            Skipped(sVISA, sWhy);
            continue;
        }
        if (eKind == IDN_NOCARD) {
            const QString sAddress = QString::fromLatin1(stResource.sAddress);
            if (!listNoCard.contains(sAddress))
                listNoCard.append(sAddress);
            continue;
        }
        // A device the driver reports twice is opened once.
        const QString sString = QString::fromLatin1(sVISA);
        if (!m_listVISA.contains(sString))
            m_listVISA.append(sString);
    }

    FreeBuffers(ppszAnswers, REMOTE_DISCOVERY_COUNT);
    FreeDiscoveryBuffers();
    DrvLib_dwSetParam_i32(nullptr, REG_DRIVER_LOG_LEVEL, 0);

    slReloadDriverForDiscovery(QStringList(m_listVISA));
    // The cache holds what was found; the stored entries served the time-outs of the pass.
    RewriteRemoteCardCache(m_listRemoteCards, CardList());

    QApplication::restoreOverrideCursor();
    m_poTab->setEnabled(true);
    for (QAbstractButton* poButton : qAsConst(g_listDiscoveryButtons))
        poButton->setEnabled(true);
    g_listDiscoveryButtons.clear();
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
