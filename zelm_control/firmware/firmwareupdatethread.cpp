#include "firmware/firmwareupdatethread.h"

#include "firmware/firmwareupdatebase.h"

std::atomic<FirmwareUpdateThread*> g_poFirmwareUpdateThread{nullptr};

FirmwareUpdateThread::FirmwareUpdateThread(FirmwareUpdateBase* poUpdater) : CJobThread(nullptr), m_poUpdater(poUpdater)
{
    g_poFirmwareUpdateThread.store(this);
}

FirmwareUpdateThread::~FirmwareUpdateThread()
{
    // Stop first, so that no callback of a write still running sees a half-destroyed worker.
    if (isRunning())
        wait();
    FirmwareUpdateThread* poSelf = this;
    g_poFirmwareUpdateThread.compare_exchange_strong(poSelf, nullptr);
}

void FirmwareUpdateThread::PrintMessage(const QString& rsText)
{
    emit sigPrintMessage(rsText);
}

void FirmwareUpdateThread::ReportWriteProgress(double dProgress)
{
    const int32_t lPercent = m_poUpdater ? m_poUpdater->GetOverallProgress(dProgress) : static_cast<int32_t>(dProgress);
    SendJobInfo(0, false, nullptr, 0, false, static_cast<double>(lPercent));
}

uint32_t FirmwareUpdateThread::DoJob()
{
    if (!m_poUpdater)
        return JOBRESULT_FAILED;
    const uint32_t dwResult = m_poUpdater->UpdateFirmware();
    // A failure that says more than its code: the job shows the text, then
    // the final report's code.
    const QByteArray abyText = m_poUpdater->GetFailureText().toLocal8Bit();
    if (dwResult != 0 && !abyText.isEmpty())
        SendJobInfo(dwResult, true, abyText.constData(), static_cast<uint32_t>(abyText.size() + 1), false, 0.0);
    return dwResult;
}

int32_t FirmwareWriteCallback(const char* pszText, double dProgress)
{
    (void)pszText;
    if (FirmwareUpdateThread* poThread = g_poFirmwareUpdateThread.load())
        poThread->ReportWriteProgress(dProgress);
    return 1;
}
