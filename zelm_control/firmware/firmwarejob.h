// What the two firmware jobs (upgrade and variant switch) share: starting a
// FirmwareUpdateThread that nothing can cancel, and the log lines of its end.
#ifndef ZELM_FIRMWAREJOB_H
#define ZELM_FIRMWAREJOB_H

#include "jobs/jobthread.h"

class FirmwareUpdateBase;

class CFirmwareJob : public CJob {
    Q_OBJECT

public:
    CFirmwareJob(CARDINFO* pstCard, QWidget* poParent, Qt::WindowFlags oFlags);

protected:
    // Starts a worker that runs the updater on hDrv (which it then owns): the
    // log in "Courier", cancelling refused, Cancel and Quit disabled. The
    // caller has deleted any earlier worker and written its own start lines.
    void StartFirmwareWorker(FirmwareUpdateBase* poUpdater, drv_handle hDrv);
    // The same for a worker made elsewhere (the older series' ISP worker).
    void StartWorker(CJobThread* poThread, drv_handle hDrv);
    // The log lines of a finished run (and the power-cycle box after a
    // success); the log's own font comes back and Quit is enabled again.
    void AppendFinishedResult(const JOBINFO* pstJobInfo);
    void SetLogFontFamily(const QString& rsFamily);
    // The end of a firmware job: the worker (which writes through the updater
    // and owns the handle it was given) stops first, then the updater goes,
    // then a handle no worker took is closed.
    void ReleaseJob(FirmwareUpdateBase*& rpoUpdater, drv_handle& rhDrv);
};

#endif
