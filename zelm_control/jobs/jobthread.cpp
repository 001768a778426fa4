#include "jobs/jobthread.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QMutexLocker>
#include <QPushButton>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFormat>
#include <QTextStream>
#include <QTimer>
#include <QTreeWidgetItem>
#include <cstring>

#include "binding/drvlib.h"
#include "program/globals.h"
#include "program/messagebox.h"

std::atomic<CJobThread*> g_poCurrentJobThread{nullptr};

namespace {

// A queued signal can carry JOBINFO* only if the type is registered with Qt; the static makes this
// happen once, whoever calls first.
void RegisterJobInfoType()
{
    static const int s_lType = qRegisterMetaType<JOBINFO*>("JOBINFO*");
    Q_UNUSED(s_lType);
}

bool ShiftAndControlHeld()
{
    const Qt::KeyboardModifiers oMods = QGuiApplication::queryKeyboardModifiers();
    return (oMods & Qt::ShiftModifier) && (oMods & Qt::ControlModifier);
}

// The wait before an automatic exit, in steps of 300 ms during which the
// windows go on handling their events. False when the application was asked
// to end meanwhile (a quit signal, the main window closed): that request then
// ends the program, and main picks the exit code.
bool WaitBeforeExit(int32_t lWaitMs)
{
    int32_t lRemaining = lWaitMs;
    do {
        QEventLoop oStep;
        bool bStepOver = false;
        QTimer::singleShot(300, &oStep, [&oStep, &bStepOver] {
            bStepOver = true;
            oStep.quit();
        });
        // Returns at once when the application is ending already.
        oStep.exec();
        if (!bStepOver)
            return false;
        lRemaining -= 300;
    } while (lRemaining > 0);
    return true;
}

} // namespace

// Releases the record together with the data copy, which SendJobInfo allocated as a char array.
void FreeJobInfo(JOBINFO* pstJobInfo)
{
    if (!pstJobInfo)
        return;
    delete[] static_cast<char*>(pstJobInfo->pvData);
    delete pstJobInfo;
}

// ===================================================================== worker

CJobThread::CJobThread(QObject* poParent) : QThread(poParent)
{
    RegisterJobInfoType();
    int32_t lLevel = 0;
    // The driver's log level is replaced for the lifetime of the worker; the destructor writes
    // back the value read here.
    DrvLib_dwGetParam_i32(nullptr, REG_DRIVER_LOG_LEVEL, &lLevel);
    m_lSavedLogLevel = lLevel;
    DrvLib_dwSetParam_i32(nullptr, REG_DRIVER_LOG_LEVEL, g_lLogLevel);
}

CJobThread::~CJobThread()
{
    // Owners stop the worker first (CJob::DeleteWorker); this is the last resort.
    if (isRunning()) {
        SetCancel(true);
        slEndWait();
        wait();
    }
    if (m_hDrv)
        DrvLib_vClose(m_hDrv);
    DrvLib_dwSetParam_i32(nullptr, REG_DRIVER_LOG_LEVEL, m_lSavedLogLevel);
    // A destroyed worker must not be found by a late driver callback.
    CJobThread* poSelf = this;
    // Clears the global only if it still points to this worker; a newer one that has started since
    // stays registered.
    g_poCurrentJobThread.compare_exchange_strong(poSelf, nullptr);
}

// Returns 0 without a card as well as with a handle that is already open, so a job can run without
// a card. On failure rsError is filled in any case: with the driver's text, or with a message made
// of device name and error code.
uint32_t CJobThread::OpenCard(CARDINFO* pstCard, bool bLoop, QString& rsError)
{
    m_pstCard = pstCard;
    m_bLoop = bLoop || g_lLoopCount > 1;
    if (!pstCard)
        return 0;
    if (m_hDrv)
        return 0;
    m_hDrv = DrvLib_hOpen(pstCard->pszDeviceName.constData());
    if (m_hDrv)
        return 0;
    char szText[ZELM_ERRORTEXT_LEN] = {};
    uint32_t dwError = DrvLib_dwGetErrorInfo_i32(nullptr, nullptr, nullptr, szText);
    szText[sizeof(szText) - 1] = '\0';
    rsError = QString::fromLocal8Bit(szText);
    if (dwError == 0)
        dwError = JOBRESULT_FAILED;   // an open without a handle is never a success
    if (rsError.isEmpty())
        rsError = QString("open of %1 failed (error code %2)")
                      .arg(QString::fromLocal8Bit(pstCard->pszDeviceName))
                      .arg(dwError);
    return dwError;
}

// Copies the data, so the caller may reuse its buffer at once; the record then belongs to the
// receiver, which frees it. With bWait the worker blocks until the dialog acknowledges or the job
// is cancelled. After a cancel the record is still sent, but without waiting.
void CJobThread::SendJobInfo(uint32_t dwError, bool bFinished, const void* pvData, uint32_t dwSize, bool bWait,
                             double dProgress)
{
    JOBINFO* pstInfo = new JOBINFO;
    pstInfo->dProgress = dProgress;
    pstInfo->dwError = dwError;
    pstInfo->bFinished = bFinished;
    pstInfo->poWaitCondition = bWait ? &m_oWaitCondition : nullptr;
    if (dwSize > 0 && pvData) {
        char* pcCopy = new char[dwSize];
        std::memcpy(pcCopy, pvData, dwSize);
        pstInfo->pvData = pcCopy;
    }

    if (bWait) {
        QMutexLocker oLock(&m_oMutex);
        if (!m_bCancel.load()) {
            // Emitted under the mutex: the acknowledgement cannot arrive before the wait.
            m_bAcknowledged = false;
            emit sigSendJobInfo(pstInfo);
            while (!m_bAcknowledged && !m_bCancel.load())
                m_oWaitCondition.wait(&m_oMutex);
            return;
        }
    }
    emit sigSendJobInfo(pstInfo);
}

// Returns true once the job is cancelled. The text is sent with its terminator; a null text gives
// a record with progress only.
bool CJobThread::ReportProgress(const char* pszText, double dProgress)
{
    const uint32_t dwSize = pszText ? static_cast<uint32_t>(std::strlen(pszText) + 1) : 0;
    SendJobInfo(0, false, pszText, dwSize, false, dProgress);
    return m_bCancel.load();
}

int32_t CJobThread::JobProgressCallback(const char* pszText, double dProgress)
{
    // A static callback has no object of its own, so it finds the worker through the global.
    // Without one it returns 1, the same answer as after a cancel.
    CJobThread* poThread = g_poCurrentJobThread.load();
    if (!poThread)
        return 1;
    return poThread->ReportProgress(pszText, dProgress) ? 1 : 0;
}

// Serves acknowledgement and cancel alike. Taking the mutex means the wake-up cannot slip in
// between the worker's check of its flags and its wait.
void CJobThread::slEndWait()
{
    QMutexLocker oLock(&m_oMutex);
    m_bAcknowledged = true;
    m_oWaitCondition.wakeAll();
}

uint32_t CJobThread::DoJob()
{
    return JOBRESULT_CANCELLED;
}

void CJobThread::run()
{
    g_poCurrentJobThread.store(this);
    const uint32_t dwResult = DoJob();
    // The exit code is stored before the final report goes out, because EndOfJob reads it on the
    // dialog's side. A cancel gives 3, another failure 2, and success leaves it as it was.
    if (g_bAutoMode) {
        if (dwResult == JOBRESULT_CANCELLED)
            g_lExitCode.store(3);
        else if (dwResult != 0)
            g_lExitCode.store(2);
    }
    // The dialog ends an automatic run when it handles this report (EndOfJob);
    // a second request from here could end a later event loop.
    SendJobInfo(dwResult, true, nullptr, 0, false, JOB_FINAL_PROGRESS);
}

// ===================================================================== dialog

CJob::CJob(CARDINFO* pstCard, bool bLoopAllowed, QWidget* poParent, Qt::WindowFlags oFlags)
    : QDialog(poParent, oFlags), m_pstCard(pstCard), m_bLoopAllowed(bLoopAllowed)
{
    RegisterJobInfoType();
    setupUi(this);
    m_sLogFontFamily = m_poLog->font().family();
    m_poLog->clear();
    m_poButtonCancel->setEnabled(false);
    m_poProgress->setValue(0);
    m_poButtonLoop->setEnabled(m_bLoopAllowed);

    connect(m_poButtonStart, &QPushButton::clicked, this, [this] { slStart(); });
    connect(m_poButtonLoop, &QPushButton::clicked, this, [this] { slLoop(); });
    connect(m_poButtonCancel, &QPushButton::clicked, this, [this] { slCancel(); });
    connect(m_poButtonQuit, &QPushButton::clicked, this, [this] { slQuit(); });
    connect(m_poButtonSave, &QPushButton::clicked, this, [this] { slSave(); });
    connect(this, &CJob::sigQuit, this, [this] { slQuit(); });
}

CJob::~CJob()
{
    // Set before the worker is stopped: the derived dialog is already gone here, so reports
    // delivered by DeleteWorker must not reach ProcessJobInfo.
    m_bDestroying = true;
    DeleteWorker();
}

void CJob::RequestApplicationExit(int32_t lExitCode)
{
    QCoreApplication* poApp = QCoreApplication::instance();
    if (!poApp)
        return;
    // Queued, so that the exit is carried out from the event loop and not in the middle of the
    // caller.
    QMetaObject::invokeMethod(poApp, [lExitCode] { QCoreApplication::exit(lExitCode); }, Qt::QueuedConnection);
}

void CJob::ProcessJobInfo(JOBINFO* pstJobInfo)
{
    Q_UNUSED(pstJobInfo);
}

void CJob::SetIdleButtons()
{
    m_poButtonCancel->setEnabled(false);
    m_poButtonStart->setEnabled(CanStartAgain());
    m_poButtonLoop->setEnabled(m_bLoopAllowed);
    m_poButtonSave->setEnabled(true);
}

void CJob::DeleteWorker()
{
    if (m_poThread) {
        m_poThread->SetCancel(true);
        m_poThread->slEndWait();
        m_poThread->wait();
    }
    // Reports still queued for this dialog are handled (or, while it is being
    // destroyed, only freed) now, so none is lost or reaches a later worker's run.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    delete m_poThread;
    m_poThread = nullptr;
}

// Writes at the end through a cursor of its own, not the view's. The first text goes into the
// empty first block; later ones get a new block with default formats, so the previous line's
// formatting does not carry over.
void CJob::AppendLogText(const QString& sText)
{
    QTextCursor oEnd(m_poLog->document());
    oEnd.movePosition(QTextCursor::End);
    if (!m_poLog->document()->isEmpty())
        oEnd.insertBlock(QTextBlockFormat(), QTextCharFormat());
    oEnd.insertText(sText, QTextCharFormat());
}

void CJob::StartWorker(bool bLoop, bool bReportInTree)
{
    if (!m_poThread)
        return;
    connect(m_poThread, &CJobThread::sigSendJobInfo, this, &CJob::slGetJobInfo, Qt::QueuedConnection);
    connect(this, &CJob::sigEndWait, m_poThread, &CJobThread::slEndWait, Qt::DirectConnection);

    m_poThread->SetCancel(false);
    QString sError;
    const uint32_t dwError = m_poThread->OpenCard(m_pstCard, bLoop, sError);
    if (dwError != 0) {
        SetIdleButtons();
        m_bJobStarted = false;
        m_bRunning = false;
        AppendLogText("ERROR: " + sError);
        if (bReportInTree)
            m_poTree->insertTopLevelItem(0, new QTreeWidgetItem(QStringList() << "ERROR:" << sError));
        if (g_bAutoMode) {
            // A script reads the reason on the error output, as a box's title and text.
            WriteErrorLine("%s: ERROR: %s", windowTitle().simplified().toLocal8Bit().constData(),
                           sError.toLocal8Bit().constData());
            // No worker will end the automatic run: end it here, once the
            // dialog's event loop runs (the creator connects its signals first).
            g_lExitCode.store(2);
            QMetaObject::invokeMethod(
                this,
                [this] {
                    if (!m_bDestroying)
                        emit sigPrepareForCloseApplication();
                    QCoreApplication::exit(g_lExitCode.load());
                },
                Qt::QueuedConnection);
        }
        return;
    }
    m_poButtonCancel->setEnabled(true);
    m_poButtonStart->setEnabled(false);
    m_poButtonLoop->setEnabled(false);
    m_poButtonSave->setEnabled(false);
    m_bJobStarted = true;
    m_bRunning = true;
    m_poThread->start(QThread::InheritPriority);
}

void CJob::slStart()
{
    StartWorker(ShiftAndControlHeld(), true);
}

void CJob::slLoop()
{
    StartWorker(true, false);
}

// Blocks the GUI until the worker has finished. Its last reports are then delivered at once,
// before the worker is deleted. Refused while a job is running that does not allow a cancel.
void CJob::slCancel()
{
    if (m_bRunning && !m_bCancelAllowed)
        return;
    SetIdleButtons();
    if (m_poThread) {
        m_poThread->SetCancel(true);
        emit sigEndWait();
        m_poThread->wait();
        QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
        delete m_poThread;
        m_poThread = nullptr;
    }
    m_bRunning = false;
}

bool CJob::AskAbortJob(const QString& sTitle)
{
    QMessageBox oBox(QMessageBox::Question, sTitle, "Job is running. A close will abort it", QMessageBox::NoButton,
                     this);
    QPushButton* poContinue = oBox.addButton("Continue with Job", QMessageBox::RejectRole);
    QPushButton* poAbort = oBox.addButton("Abort Job", QMessageBox::AcceptRole);
    oBox.setDefaultButton(poContinue);
    oBox.setEscapeButton(poContinue);
    oBox.exec();
    return oBox.clickedButton() == poAbort;
}

void CJob::slQuit()
{
    if (m_bRunning) {
        if (!m_bCancelAllowed)
            return;
        // Shift+Ctrl skips the question. The job may finish while the question is open; slCancel
        // then only cleans up the worker.
        if (!ShiftAndControlHeld() && !AskAbortJob("Quit"))
            return;
        slCancel();
    }
    accept();
}

void CJob::slSave()
{
    const QString sFile = QFileDialog::getSaveFileName(this, "Select file name", QString(), "*.txt");
    if (sFile.isEmpty())
        return;
    QString sText;
    const QTextCursor oCursor = m_poLog->textCursor();
    if (oCursor.hasSelection()) {
        sText = oCursor.selectedText();
        // selectedText separates paragraphs and lines with Unicode separators, which become
        // newlines for the text file.
        sText.replace(QChar(0x2029), QChar('\n'));
        sText.replace(QChar(0x2028), QChar('\n'));
    } else {
        sText = m_poLog->toPlainText();
    }
    WriteTextFile(sFile, sText, "The log");
}

void CJob::WriteTextFile(const QString& sFile, const QString& sText, const QString& sWhat)
{
    QFile oFile(sFile);
    bool bOk = oFile.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text);
    if (bOk) {
        QTextStream oStream(&oFile);
        oStream.setCodec("UTF-8");
        oStream << sText;
        oStream.flush();
        // Checked after the flush and again after the close, since a full disk may show only when
        // buffered data goes out.
        bOk = oStream.status() == QTextStream::Ok;
        oFile.close();
        bOk = bOk && oFile.error() == QFileDevice::NoError;
    }
    // Something that was not written must not look saved.
    if (!bOk) {
        // The file name is shown as it is, never as rich text.
        QMessageBox oBox(QMessageBox::Warning, "Save log",
                         QString("%1 could not be written to %2:\n%3").arg(sWhat, sFile, oFile.errorString()),
                         QMessageBox::Ok, this);
        oBox.setTextFormat(Qt::PlainText);
        oBox.exec();
    }
}

void CJob::slGetJobInfo(JOBINFO* pstJobInfo)
{
    if (!pstJobInfo)
        return;
    if (!m_bDestroying) {
        m_poProgress->setValue(static_cast<int>(pstJobInfo->dProgress));
        ProcessJobInfo(pstJobInfo);
        if (pstJobInfo->bFinished)
            EndOfJob(pstJobInfo->dwError);
    }
    // Acknowledged only after the record was processed, and also during destruction, so a waiting
    // worker is released in both cases.
    if (pstJobInfo->poWaitCondition)
        emit sigEndWait();
    FreeJobInfo(pstJobInfo);
}

void CJob::EndOfJob(uint32_t dwResult)
{
    SetIdleButtons();
    m_bRunning = false;
    if (!g_bAutoMode)
        return;
    // This is the one place that ends an automatic run after a job. A failed
    // or cancelled job ends it whatever the wait option says; a successful
    // one stays open with a negative wait.
    if (g_lExitWaitMs < 0 && dwResult == 0)
        return;
    if (g_lExitWaitMs > 0) {
        m_poLog->append(QString::asprintf("Program exits automaticly in %u seconds.\n",
                                          static_cast<unsigned>(g_lExitWaitMs / 1000)));
        // A quit signal ends the wait and the program as it does during the job.
        if (!WaitBeforeExit(g_lExitWaitMs))
            return;
    }
    emit sigPrepareForCloseApplication();
    QCoreApplication::processEvents();
    RequestApplicationExit(g_lExitCode.load());
}

// Copies the selected children of the top-level items, one line each; a selected top-level item
// itself adds nothing.
void CJob::slCopyToClipboard()
{
    QString sText;
    for (int i = 0; i < m_poTree->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* poTop = m_poTree->topLevelItem(i);
        for (int j = 0; j < poTop->childCount(); ++j) {
            const QTreeWidgetItem* poChild = poTop->child(j);
            if (poChild->isSelected())
                sText += poChild->text(0) + ": " + poChild->text(1) + "\n";
        }
    }
    QApplication::clipboard()->setText(sText);
}

void CJob::keyPressEvent(QKeyEvent* poEvent)
{
    if (poEvent->key() == Qt::Key_C && poEvent->modifiers() == Qt::ControlModifier &&
        poStackedWidget->currentWidget() == poPageTree) {
        slCopyToClipboard();
        poEvent->accept();
        return;
    }
    if (poEvent->key() == Qt::Key_Escape && m_bRunning) {
        // A running job is never closed by Escape; Shift+Escape cancels it.
        if (poEvent->modifiers() == Qt::ShiftModifier && m_bCancelAllowed)
            slCancel();
        // Returning here keeps the key from QDialog, whose own handling of Escape would close the
        // dialog.
        poEvent->accept();
        return;
    }
    QDialog::keyPressEvent(poEvent);
}

void CJob::closeEvent(QCloseEvent* poEvent)
{
    if (!m_bRunning) {
        QDialog::closeEvent(poEvent);
        return;
    }
    if (!m_bCancelAllowed) {
        poEvent->ignore();
        return;
    }
    // The job is stopped before the window closes; if the user chooses to continue, ignoring the
    // event keeps the window open.
    if (AskAbortJob("Close")) {
        slCancel();
        QDialog::closeEvent(poEvent);
    } else {
        poEvent->ignore();
    }
}

void CJob::contextMenuEvent(QContextMenuEvent* poEvent)
{
    if (poStackedWidget->currentWidget() == poPageTree) {
        QMenu oMenu(this);
        oMenu.addAction("Copy to clipboard", this, &CJob::slCopyToClipboard);
        oMenu.exec(poEvent->globalPos());
        poEvent->accept();
        return;
    }
    QDialog::contextMenuEvent(poEvent);
}
