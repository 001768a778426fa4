// The main dialog's job actions.
#include <QCoreApplication>

#include "setupdialogs/devicemapping.h"
#include "program/globals.h"
#include "jobs/calibration.h"
#include "jobs/memtest.h"
#include "jobs/monitor.h"
#include "mainwindow/zelmcontrol.h"

void CZelMControl::slMemTest()
{
    if (!m_pstCurrentCard) {
        // An automatic memory test without a card to test ends the program at once.
        if (g_bAutoMode) {
            g_lExitCode.store(4);
            CJob::RequestApplicationExit(4);
        }
        return;
    }
    CMemTest oJob(m_pstCurrentCard, nullptr, this);
    if (m_poDeviceMapping)
        connect(&oJob, &CJob::sigPrepareForCloseApplication, m_poDeviceMapping,
                &CDeviceMapping::slStoreDeviceMapping);
    if (g_bAutoMode && g_bStartMinimized)
        oJob.showMinimized();
    oJob.exec();
    if (oJob.GetJobStarted())
        emit sigUpdateButtons();
}

void CZelMControl::slCalibrate()
{
    if (!m_pstCurrentCard)
        return;
    CCalibration oJob(m_pstCurrentCard, this);
    oJob.exec();
    emit sigUpdateButtons();
}

void CZelMControl::slMonitor()
{
    if (!m_pstCurrentCard)
        return;
    CMonitor oJob(m_pstCurrentCard, this);
    if (g_bAutoMode && g_bStartMinimized)
        oJob.showMinimized();
    oJob.exec();
    if (oJob.GetJobStarted())
        emit sigUpdateButtons();
}
