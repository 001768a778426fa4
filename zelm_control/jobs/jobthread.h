// The job framework: the report record JOBINFO, the job dialog CJob (form
// "functiondialog") and the worker base CJobThread. A job's worker never
// touches a widget; it sends JOBINFO reports to its dialog through a queued
// signal and may block after a report until the dialog has handled it.
#ifndef ZELM_JOBTHREAD_H
#define ZELM_JOBTHREAD_H

#include <QDialog>
#include <QMetaType>
#include <QMutex>
#include <QString>
#include <QThread>
#include <QWaitCondition>
#include <atomic>
#include <cstdint>

#include "devices/cardinfo.h"
#include "driverdefs/drvdefs.h"
#include "ui_functiondialog.h"

class QCloseEvent;
class QContextMenuEvent;
class QKeyEvent;

// Job result codes shared by several jobs (dwError of the final report).
#define JOBRESULT_OK              0
#define JOBRESULT_CANCELLED       32
#define JOBRESULT_DMATIMEOUT      263
#define JOBRESULT_CLOCKNOTLOCKED  268
#define JOBRESULT_NOBUFFER        517
#define JOBRESULT_FAILED          0xffff

// Progress value of every job's final report (outside the bar's range).
#define JOB_FINAL_PROGRESS 1000.0

// One report from a worker to its dialog. Allocated by the worker for each
// report; the receiving dialog owns it and frees it with FreeJobInfo.
struct JOBINFO {
    double dProgress = 0.0;
    uint32_t dwError = 0;
    bool bFinished = false;
    QWaitCondition* poWaitCondition = nullptr;  // non-null: the worker waits for an acknowledgement
    void* pvData = nullptr;                     // owned copy (char array) or null
};
Q_DECLARE_METATYPE(JOBINFO*)

// Frees a report and the data it carries (safe with null).
void FreeJobInfo(JOBINFO* pstJobInfo);

class CJobThread;

// The worker that started running last; the driver's progress callbacks find
// the running worker through it. Set at the start of run(), never cleared.
extern std::atomic<CJobThread*> g_poCurrentJobThread;

// Base of every job worker. The object lives in the GUI thread; only run()
// (and with it DoJob and the driver's callbacks) executes in the worker.
class CJobThread : public QThread {
    Q_OBJECT

public:
    explicit CJobThread(QObject* poParent = nullptr);
    ~CJobThread() override;

    // Stores the card and the loop flag and opens the card unless a handle was
    // handed over. Returns 0 or the driver's error code (text in rsError).
    uint32_t OpenCard(CARDINFO* pstCard, bool bLoop, QString& rsError);
    // Hands over a driver handle that the job's dialog opened; the worker owns it from now on.
    void SetDriverHandle(drv_handle hDrv) { m_hDrv = hDrv; }

    // Builds one report and emits it; with bWait the worker blocks until the
    // dialog has handled it or the job is cancelled.
    void SendJobInfo(uint32_t dwError, bool bFinished, const void* pvData, uint32_t dwSize, bool bWait,
                     double dProgress);
    // A progress text (may be null) without waiting; returns the cancel flag.
    bool ReportProgress(const char* pszText, double dProgress);
    // Progress callback for the driver (called on the worker thread): forwards
    // to the current worker; a non-zero answer asks the driver to stop.
    static int32_t JobProgressCallback(const char* pszText, double dProgress);

    void SetCancel(bool bCancel) { m_bCancel.store(bCancel); }
    bool IsCancelled() const { return m_bCancel.load(); }
    bool IsLoop() const { return m_bLoop; }
    drv_handle DriverHandle() const { return m_hDrv; }
    CARDINFO* Card() const { return m_pstCard; }

signals:
    void sigSendJobInfo(JOBINFO* pstJobInfo);

public slots:
    // Releases a worker that waits after a report (GUI thread).
    void slEndWait();

protected:
    void run() override;
    // The job's work; returns its result code. The base does nothing.
    virtual uint32_t DoJob();

    std::atomic<bool> m_bCancel{false};
    bool m_bLoop = false;
    CARDINFO* m_pstCard = nullptr;
    drv_handle m_hDrv = nullptr;
    QMutex m_oMutex;
    QWaitCondition m_oWaitCondition;
    bool m_bAcknowledged = false;   // guarded by m_oMutex: the awaited report was handled
    int32_t m_lSavedLogLevel = 0;
};

// Base of every job dialog: instruction text, log, result tree, progress bar
// and the Start / Loop / Cancel / Save log / Quit buttons.
class CJob : public QDialog, protected Ui::functiondialog {
    Q_OBJECT

public:
    CJob(CARDINFO* pstCard, bool bLoopAllowed, QWidget* poParent = nullptr,
         Qt::WindowFlags oFlags = Qt::WindowFlags());
    ~CJob() override;

    bool GetJobStarted() const { return m_bJobStarted; }
    void SetCancelAllowed(bool bAllowed) { m_bCancelAllowed = bAllowed; }
    bool IsRunning() const { return m_bRunning; }

    // Ends the application's event loop with lExitCode once control is back
    // in an event loop of the GUI thread. Safe from any thread.
    static void RequestApplicationExit(int32_t lExitCode);

    // The concrete job's handling of one report; the base does nothing.
    virtual void ProcessJobInfo(JOBINFO* pstJobInfo);

signals:
    void sigQuit();
    void sigEndWait();
    void sigPrepareForCloseApplication();

public slots:
    virtual void slStart();
    virtual void slLoop();
    virtual void slCancel();
    virtual void slQuit();
    virtual void slSave();
    void slGetJobInfo(JOBINFO* pstJobInfo);

protected slots:
    void slCopyToClipboard();

protected:
    void keyPressEvent(QKeyEvent* poEvent) override;
    void closeEvent(QCloseEvent* poEvent) override;
    void contextMenuEvent(QContextMenuEvent* poEvent) override;

    // Stops (cancel flag, release, wait) and deletes the current worker.
    // Concrete jobs call it before they create the next one.
    void DeleteWorker();
    // Shows the buttons of an idle dialog (constructed, failed start, end, cancel).
    void SetIdleButtons();
    // Whether an idle dialog offers Start again; the base always does.
    virtual bool CanStartAgain() const { return true; }
    // Appends a line of outside text (driver, file system) to the rich-text
    // log as plain text, so that it can never turn into markup.
    void AppendLogText(const QString& sText);
    // Writes a saved text (UTF-8, truncating); a failure is shown as a warning
    // that begins with sWhat ("The log").
    void WriteTextFile(const QString& sFile, const QString& sText, const QString& sWhat);

    CARDINFO* m_pstCard = nullptr;
    CJobThread* m_poThread = nullptr;
    bool m_bRunning = false;
    bool m_bCancelAllowed = true;
    bool m_bLoopAllowed = false;
    bool m_bJobStarted = false;
    QString m_sLogFontFamily;

private:
    void StartWorker(bool bLoop, bool bReportInTree);
    // Idle buttons and, in automatic mode, the end of the run (result of the final report).
    void EndOfJob(uint32_t dwResult);
    // Asks whether a running job shall be aborted ("Abort Job" → true).
    bool AskAbortJob(const QString& sTitle);

    bool m_bDestroying = false;
};

#endif
