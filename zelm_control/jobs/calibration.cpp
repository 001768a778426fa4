/*
 * Runs the card's automatic calibration as a job. The dialog takes its instruction from the
 * features of the first analog path, and slStart makes a new worker whose single driver call does
 * the calibration. Progress texts come back through ProcessJobInfo into the log, until the
 * finished report adds the result line. The log is in Courier only during a run.
 */
#include "jobs/calibration.h"

#include <QFont>

#include "binding/drvlib.h"

QString CalibrationInstruction(int32_t lPathFeatures)
{
    // Tested first, so 0x7000 asks for the signals to be disconnected although the bits below are
    // set as well.
    if (lPathFeatures & 0x4000)
        return "Please disconnect all signals from the inputs and press the start button to start the automatic "
               "offset calibration";
    // Both bits are required: 0x2000 alone passes this test and the next and gives the empty
    // string, which leaves the dialog's text unchanged.
    if ((lPathFeatures & 0x3000) == 0x3000)
        return "Please press the start button to start the automatic offset and gain calibration";
    if (lPathFeatures & 0x1000)
        return "Please press the start button to start the automatic offset calibration";
    return QString();
}

QString CalibrationResultText(uint32_t dwResult)
{
    switch (dwResult) {
    case JOBRESULT_OK:
        return "<b>Calibration finished successfully.</b>";
    case JOBRESULT_CANCELLED:
        return "<b>Calibration cancelled.</b>";
    case JOBRESULT_CALIBFAILED:
        return "<b>Calibration could not finish. Please check whether all signals have been disconnected!</b>";
    default:
        // The code is shown in decimal: 0x100 reads 256.
        return "<b>Calibration could not finish. Error code " + QString::number(dwResult) + "</b>";
    }
}

// ===================================================================== worker

uint32_t CCalibThread::DoJob()
{
    // The driver calls the callback on this thread; its answer is the cancel flag.
    const uint32_t dwError = DrvLib_dwCalibration(m_hDrv, CALIB_FIXED_ARG64, CALIB_FIXED_ARG32, -1, 0,
                                                  &CJobThread::JobProgressCallback);
    // Written only after a success; a cancelled or failed calibration leaves the register alone.
    if (dwError == 0)
        DrvLib_dwSetParam_i32(m_hDrv, REG_CALIB_DONE, 0);
    return dwError;
}

// ===================================================================== dialog

CCalibration::CCalibration(CARDINFO* pstCard, QWidget* poParent, Qt::WindowFlags oFlags)
    : CJob(pstCard, false, poParent, oFlags)
{
    setWindowTitle("Calibration " + QString::fromLocal8Bit(pstCard ? pstCard->pszDisplayName : QByteArray()));
    const QString sInstruction = CalibrationInstruction(pstCard ? pstCard->stAnalogPath[0].lPathFeatures : 0);
    if (!sInstruction.isEmpty())
        m_poText->setText(sInstruction);
}

void CCalibration::SetLogFontFamily(const QString& sFamily)
{
    QFont oFont = m_poLog->font();
    oFont.setFamily(sFamily);
    m_poLog->setFont(oFont);
}

void CCalibration::slStart()
{
    // The worker of an earlier run has to go before m_poThread is overwritten.
    DeleteWorker();
    m_poThread = new CCalibThread();
    m_poLog->append("<b>Starting Calibration ...</b>");
    SetLogFontFamily("Courier");
    CJob::slStart();
    if (!m_bRunning)
        SetLogFontFamily(m_sLogFontFamily);   // the start failed: no final report will restore it
}

void CCalibration::ProcessJobInfo(JOBINFO* pstJobInfo)
{
    // Progress reports without a text add nothing to the log; a text must be zero-terminated.
    if (!pstJobInfo->bFinished) {
        // The driver's progress text, shown as it is.
        if (pstJobInfo->pvData)
            AppendLogText(QString::fromLocal8Bit(static_cast<const char*>(pstJobInfo->pvData)));
        return;
    }
    SetLogFontFamily(m_sLogFontFamily);
    m_poLog->append(CalibrationResultText(pstJobInfo->dwError));
    // A cancelled run sets the bar back to 0 just as a failed one does.
    m_poProgress->setValue(pstJobInfo->dwError == JOBRESULT_OK ? 100 : 0);
}
