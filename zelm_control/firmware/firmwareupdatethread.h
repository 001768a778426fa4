// The worker that runs a firmware updater's UpdateFirmware and turns the
// driver's write progress into job progress; the driver's write callback
// finds it through g_poFirmwareUpdateThread.
#ifndef ZELM_FIRMWAREUPDATETHREAD_H
#define ZELM_FIRMWAREUPDATETHREAD_H

#include <atomic>

#include "jobs/jobthread.h"

class FirmwareUpdateBase;

class FirmwareUpdateThread : public CJobThread {
    Q_OBJECT

public:
    // The updater is borrowed from the job. The new worker becomes g_poFirmwareUpdateThread.
    explicit FirmwareUpdateThread(FirmwareUpdateBase* poUpdater);
    ~FirmwareUpdateThread() override;

    // A phase text for the job's log (worker thread).
    void PrintMessage(const QString& rsText);
    // The driver's progress of the current write, as the job's overall percentage.
    void ReportWriteProgress(double dProgress);

signals:
    void sigPrintMessage(const QString& rsText);

protected:
    uint32_t DoJob() override;

private:
    FirmwareUpdateBase* m_poUpdater;
};

// The current firmware worker; cleared by its destructor while it still points to it.
extern std::atomic<FirmwareUpdateThread*> g_poFirmwareUpdateThread;

// Progress callback of zelm_dwWriteConfig: forwards to the current firmware
// worker; always answers 1 (a firmware write is never stopped half-way).
int32_t FirmwareWriteCallback(const char* pszText, double dProgress);

#endif
