#include "firmware/firmware_upgrade.h"

#include <QKeyEvent>
#include <QPushButton>

#include "tables/cardtables.h"
#include "binding/drvlib.h"
#include "firmware/firmwareseriesupdate.h"
#include "firmware/fwupgradethread.h"
#include "firmware/ispupgraderoute.h"

CFwUpgrade::CFwUpgrade(CARDINFO* pstCard, const QString& rsFwPath, QWidget* poParent, Qt::WindowFlags oFlags)
    : CFirmwareJob(pstCard, poParent, oFlags), m_sFwPath(rsFwPath)
{
    setWindowTitle(QStringLiteral("Firmware Upgrade ") + QString::fromLocal8Bit(pstCard->pszDisplayName));
    m_poText->setText(QStringLiteral("Press start button to start the upgrade process"));

    m_hDrv = DrvLib_hOpen(pstCard->pszDeviceName.constData());
    if (!m_hDrv) {
        m_poLog->append(QStringLiteral("<b><H3>Could not open card...</H3></b>"));
        m_poButtonStart->setEnabled(false);
        return;
    }
    if (IsOlderSeries(CardTypeSeries(pstCard->lCardType))) {
        m_poIspRoute = new CIspUpgradeRoute(pstCard, m_sFwPath);
        ShowIspStatus(m_poIspRoute->Open(m_hDrv));
        return;
    }
    m_poUpdater = CreateSeriesUpdater(&m_hDrv, pstCard, m_sFwPath);
    if (!m_poUpdater) {
        m_poLog->append(QStringLiteral("<b><H3>The firmware of this card series cannot be updated here.</H3></b>"));
        m_poButtonStart->setEnabled(false);
        DrvLib_vClose(m_hDrv);
        m_hDrv = nullptr;
        return;
    }
    connect(m_poUpdater, &FirmwareUpdateBase::sigStartWriteFirmware, this, [this] { slStart(); });
    QString sStatus = m_poUpdater->GetVersionStatus();
    while (sStatus.endsWith(QLatin1Char('\n')))
        sStatus.chop(1);
    AppendLogText(sStatus);
    if (m_poUpdater->IsUpdateAvailable()) {
        m_poLog->append(QStringLiteral("<b><H3>Press Start button to do the update ...</H3></b>"));
        return;
    }
    if (m_poUpdater->HasFirmwareFiles()) {
        m_poLog->append(QStringLiteral("<b><H3>Firmware is up to date. No update needed.</H3></b>"));
    } else {
        // A wrong folder must not read as a current card.
        m_poLog->append(QStringLiteral("<b><H3>No firmware file for this card was found in the folder:</H3></b>"));
        AppendLogText(m_sFwPath);
    }
    m_poButtonStart->setEnabled(false);
    DrvLib_vClose(m_hDrv);
    m_hDrv = nullptr;
}

CFwUpgrade::~CFwUpgrade()
{
    // The worker goes first: it uses the route's updater and kernel handle.
    ReleaseJob(m_poUpdater, m_hDrv);
    delete m_poIspRoute;
}

void CFwUpgrade::ShowIspStatus(const ISPROUTESTATUS& rstStatus)
{
    for (const FWLOGLINE& stLine : rstStatus.listLines) {
        if (stLine.bPlainText)
            AppendLogText(stLine.sText);
        else
            m_poLog->append(stLine.sText);
    }
    if (!rstStatus.bStartEnabled) {
        m_poButtonStart->setEnabled(false);
        if (m_hDrv)
            DrvLib_vClose(m_hDrv);
        m_hDrv = nullptr;
    }
}

void CFwUpgrade::slStart()
{
    // Nothing to write (a run wrote it all, or the card is current and no file
    // was chosen by hand): no run that would report success for nothing.
    if (m_bRunning || !(m_poIspRoute || (m_poUpdater && m_poUpdater->IsUpdateAvailable())))
        return;
    m_bUpdateStarted = true;
    // A worker of an earlier run owns the handle it was given: it goes with
    // it, and the new run works on a handle of its own.
    if (m_poThread) {
        DeleteWorker();
        m_hDrv = nullptr;
    }
    if (!m_hDrv) {
        m_hDrv = DrvLib_hOpen(m_pstCard->pszDeviceName.constData());
        if (!m_hDrv)
            return;
    }
    CFwUpgradeThread* poIspWorker = nullptr;
    if (m_poIspRoute) {
        // The route looks at the card again on this handle; with nothing to
        // write it says so and no run starts.
        ISPROUTESTATUS stStatus;
        poIspWorker = m_poIspRoute->CreateWorker(m_hDrv, &stStatus);
        if (!poIspWorker) {
            m_poLog->clear();
            ShowIspStatus(stStatus);
            return;
        }
    }
    m_poLog->clear();
    m_poLog->append(QStringLiteral("<b><H3>Firmware update started...</H3></b>"));
    m_poLog->append(QStringLiteral(
        "The firmware update may need a couple of minutes. Please do not abort the update and do not switch the PC "
        "off while the update is running. If the update fails the firmware of the card may be corrupted and the "
        "card may not run any longer! It is not possible to cancel or quit the running update."));
    if (poIspWorker)
        StartWorker(poIspWorker, m_hDrv);
    else
        StartFirmwareWorker(m_poUpdater, m_hDrv);
}

void CFwUpgrade::ProcessJobInfo(JOBINFO* pstJobInfo)
{
    if (pstJobInfo->bFinished) {
        AppendFinishedResult(pstJobInfo);
        return;
    }
    if (pstJobInfo->pvData && *static_cast<const char*>(pstJobInfo->pvData))
        m_poLog->append(QStringLiteral("<b>") +
                        QString::fromLocal8Bit(static_cast<const char*>(pstJobInfo->pvData)).toHtmlEscaped() +
                        QStringLiteral("</b>"));
}

bool CFwUpgrade::CanStartAgain() const
{
    if (m_poIspRoute)
        return m_poIspRoute->CanStartAgain();
    return m_poUpdater && m_poUpdater->IsUpdateAvailable();
}

void CFwUpgrade::slQuit()
{
    if (m_bRunning && !m_bCancelAllowed)
        return;
    CJob::slQuit();
    if (!m_bUpdateStarted && m_hDrv) {
        DrvLib_vClose(m_hDrv);
        m_hDrv = nullptr;
    }
}

void CFwUpgrade::keyPressEvent(QKeyEvent* poEvent)
{
    // The hidden manual choice of a file; never while a worker writes.
    if (poEvent->key() == Qt::Key_D && poEvent->modifiers() == (Qt::ControlModifier | Qt::AltModifier) && m_poUpdater &&
        !m_bRunning)
        m_poUpdater->SelectFirmwareManually(m_sFwPath);
    CJob::keyPressEvent(poEvent);
}
