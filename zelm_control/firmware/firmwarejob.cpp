#include "firmware/firmwarejob.h"

#include <QPushButton>

#include "tables/cardtables.h"
#include "binding/drvlib.h"
#include "firmware/firmwareupdatebase.h"
#include "firmware/firmwareupdatethread.h"
#include "program/messagebox.h"

CFirmwareJob::CFirmwareJob(CARDINFO* pstCard, QWidget* poParent, Qt::WindowFlags oFlags)
    : CJob(pstCard, false, poParent, oFlags)
{
}

void CFirmwareJob::SetLogFontFamily(const QString& rsFamily)
{
    QFont oFont = m_poLog->font();
    oFont.setFamily(rsFamily);
    m_poLog->setFont(oFont);
}

void CFirmwareJob::ReleaseJob(FirmwareUpdateBase*& rpoUpdater, drv_handle& rhDrv)
{
    // The handle went to the worker in StartWorker and goes with it. It is only forgotten here,
    // because the close further down would otherwise hit it a second time.
    if (m_poThread) {
        DeleteWorker();
        rhDrv = nullptr;
    }
    delete rpoUpdater;
    rpoUpdater = nullptr;
    if (rhDrv)
        DrvLib_vClose(rhDrv);
    rhDrv = nullptr;
}

void CFirmwareJob::StartFirmwareWorker(FirmwareUpdateBase* poUpdater, drv_handle hDrv)
{
    auto* poThread = new FirmwareUpdateThread(poUpdater);
    // Connected before the start, so that text printed early in the run reaches the log as well.
    connect(poThread, &FirmwareUpdateThread::sigPrintMessage, this,
            [this](const QString& rsText) { AppendLogText(rsText); });
    StartWorker(poThread, hDrv);
}

void CFirmwareJob::StartWorker(CJobThread* poThread, drv_handle hDrv)
{
    m_poThread = poThread;
    poThread->SetDriverHandle(hDrv);
    SetCancelAllowed(false);
    SetLogFontFamily(QStringLiteral("Courier"));
    CJob::slStart();
    m_poButtonCancel->setEnabled(false);
    m_poButtonQuit->setEnabled(false);
}

void CFirmwareJob::AppendFinishedResult(const JOBINFO* pstJobInfo)
{
    SetLogFontFamily(m_sLogFontFamily);
    switch (pstJobInfo->dwError) {
    case 0: {
        m_poLog->append(QStringLiteral("<b>Finished sucessfully </b>"));
        const int32_t lSeries = m_pstCard ? CardTypeSeries(m_pstCard->lCardType) : 0;
        if (IsNewerSeries(lSeries))
            ShowBox(this, QMessageBox::Information, QStringLiteral("Power cycle needed"),
                    QStringLiteral("Please turn the system off and on to load the new firmware."));
        break;
    }
    case JOBRESULT_MINDRIVER:
        m_poLog->append(QStringLiteral("<b><font color=red>Minimum driver version check failed. Please update the "
                                       "driver first. Firmware update aborted.</font></b>"));
        break;
    case JOBRESULT_MINCTRLFW:
        m_poLog->append(QStringLiteral("<b><font color=red>Minimum Ctrl firmware version check failed. Firmware "
                                       "update aborted.</font></b>"));
        break;
    default:
        if (pstJobInfo->pvData && *static_cast<const char*>(pstJobInfo->pvData)) {
            m_poLog->append(QStringLiteral("<b>Update of one or more devices failed:</b>"));
            AppendLogText(QString::fromLocal8Bit(static_cast<const char*>(pstJobInfo->pvData)));
        } else {
            m_poLog->append(QStringLiteral("<b><font color=red>Error occurred (0x%1)</font></b>")
                                .arg(pstJobInfo->dwError, 0, 16));
        }
        break;
    }
    m_poButtonQuit->setEnabled(true);
}
