// The main dialog's job actions.
#include <QCoreApplication>
#include <QMessageBox>

#include "tables/cardtables.h"
#include "jobs/speedtest.h"
#include "jobs/speedtestdialog.h"
#include "jobs/speedtestparam.h"

#include "setupdialogs/devicemapping.h"
#include "program/globals.h"
#include "program/messagebox.h"
#include "jobs/calibration.h"
#include "jobs/memtest.h"
#include "jobs/monitor.h"
#include "mainwindow/zelmcontrol.h"

namespace {

// Runs a job that the command line can start: an automatic run stores the
// device mapping before it ends the program, and shows the job minimised when
// asked to. True when the job started.
bool RunAutomaticJob(CJob& rJob, CDeviceMapping* poMapping)
{
    if (poMapping)
        QObject::connect(&rJob, &CJob::sigPrepareForCloseApplication, poMapping,
                         &CDeviceMapping::slStoreDeviceMapping);
    if (g_bAutoMode && g_bStartMinimized)
        rJob.showMinimized();
    rJob.exec();
    return rJob.GetJobStarted();
}

// Ends an automatic run before its job with 4 (no card to test) when the serial
// number of -n names no card (saying so on the error output), or when a test
// that needs a card has none. Called from the event loop: the exit takes
// effect before anything else the loop would run (such as a close of the
// window). True when the run ends.
bool EndAutomaticRunWithoutCard(bool bNamedCardMissing, bool bNoCardToTest)
{
    if (!g_bAutoMode || (!bNamedCardMissing && !bNoCardToTest))
        return false;
    if (bNamedCardMissing)
        WriteErrorLine("no card with serial number %d was found; nothing is tested", g_lSelectSerialNumber);
    g_lExitCode.store(4);
    QCoreApplication::exit(4);
    return true;
}

} // namespace

void CZelMControl::slMemTest()
{
    if (EndAutomaticRunWithoutCard(m_bNamedCardMissing, !m_pstCurrentCard) || !m_pstCurrentCard)
        return;
    CMemTest oJob(m_pstCurrentCard, nullptr, this);
    if (RunAutomaticJob(oJob, m_poDeviceMapping))
        emit sigUpdateButtons();
}

void CZelMControl::slSpeedTest()
{
    SPEEDTESTPARAM stStd, stFifo;
    HDTESTPARAM stHd;
    InitHdTestParam(&stHd);
    SetSpeedTestTableDefaults(&stStd, &stFifo, nullptr);

    if (g_bAutoMode) {
        // A card test without a card ends the program at once, as the memory test does.
        if (EndAutomaticRunWithoutCard(m_bNamedCardMissing,
                                       !m_pstCurrentCard && (g_lAutoTest == 2 || g_lAutoTest == 3)))
            return;
        const QString sRefusal = FillAutoSpeedTest(AutoSpeedTestOptionsFromGlobals(), &stStd, &stFifo, &stHd);
        if (!sRefusal.isEmpty()) {
            WriteErrorLine("speed test: %s", sRefusal.toLocal8Bit().constData());
            g_lExitCode.store(2);
            QCoreApplication::exit(2);
            return;
        }
    } else {
        if (g_lLogLevel > 2) {
            QMessageBox oBox(QMessageBox::Question, "Speedtest Settings",
                             "Debug mode is enabled. Tests will run slowly, results may be inaccurate. Continue?",
                             QMessageBox::Yes | QMessageBox::No, this);
            oBox.setDefaultButton(QMessageBox::Yes);
            oBox.setEscapeButton(QMessageBox::No);
            if (oBox.exec() != QMessageBox::Yes) {
                emit sigUpdateButtons();
                return;
            }
        }
        const SPEEDTESTOFFER stOffer = SpeedTestOffer(m_pstCurrentCard);
        CSpeedTestDialog oSetup(&stStd, &stFifo, &stHd, stOffer.bCardTests, stOffer.bFifoWrite, stOffer.bFifoRead,
                                true, this, Qt::Dialog);
        if (oSetup.exec() != QDialog::Accepted) {
            emit sigUpdateButtons();
            return;
        }
    }

    // Only the card tests need the card; a hard-disk test runs without one.
    CARDINFO* pstCard = m_pstCurrentCard;
    uint32_t dwKernel = 0;
    if (pstCard)
        dwKernel = static_cast<uint32_t>(IsOlderSeries(pstCard->Series()) ? m_lKernelVersionOldgen
                                                                            : m_lKernelVersionNewgen);
    CSpeedTest oJob(&stStd, &stFifo, &stHd, pstCard, nullptr, static_cast<uint32_t>(m_lLibVersion), dwKernel,
                    ZELM_VERSION_WORD, this);
    if (RunAutomaticJob(oJob, m_poDeviceMapping))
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
