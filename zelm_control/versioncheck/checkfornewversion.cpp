#include "versioncheck/checkfornewversion.h"

#include "program/links.h"
#include "program/messagebox.h"
#include "program/globals.h"
#include "versioncheck/dlgchecknewversion.h"
#include "versioncheck/httpsrequest.h"
#include "versioncheck/versiondocument.h"

#include <QApplication>
#include <QCursor>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QNetworkReply>


CheckForNewVersion::CheckForNewVersion(QObject* poParent) : QObject(poParent)
{
    m_poNetworkManager = new QNetworkAccessManager(this);
    connect(m_poNetworkManager, SIGNAL(finished(QNetworkReply*)), this, SLOT(slReplyFinished(QNetworkReply*)));
}

CheckForNewVersion::~CheckForNewVersion()
{
    // The override cursor belongs to the whole application, so an object destroyed in mid-check
    // must give it back.
    if (m_bCursorOverridden)
        QApplication::restoreOverrideCursor();
}

QWidget* CheckForNewVersion::ParentWidget() const
{
    return qobject_cast<QWidget*>(parent());
}

void CheckForNewVersion::SaveSettings()
{
}

void CheckForNewVersion::ShowResult()
{
}

void CheckForNewVersion::slSetCheckOnStart(bool bCheckOnStart)
{
    m_bCheckOnStart = bCheckOnStart;
    SaveSettings();
    emit sigCheckOnStartChanged(bCheckOnStart);
}

void CheckForNewVersion::slDoStartUpCheck()
{
    if (m_bAskAtStart) {
        // Nobody answers a question in an automatic run: it stores nothing and checks nothing.
        if (g_bAutoMode)
            return;
        QMessageBox oBox(QMessageBox::Question, QStringLiteral("New version check"), GetStartUpQuestion(),
                         QMessageBox::Yes | QMessageBox::No);
        oBox.setTextFormat(Qt::PlainText);
        if (oBox.exec() == QMessageBox::No) {
            // Cleared first, because the next call runs SaveSettings(), which then sees both flags
            // off. Escape counts as No here.
            m_bAskAtStart = false;
            slSetCheckOnStart(false);
            return;
        }
        slCheckNewVersionAvailable();
        return;
    }
    if (m_bCheckOnStart)
        slCheckNewVersionAvailable();
}

void CheckForNewVersion::slCheckNewVersionAvailable()
{
    StartRequest(true);
}

void CheckForNewVersion::slExecNewVersionCheck()
{
    StartRequest(false);
}

void CheckForNewVersion::StartRequest(bool bAutomatic)
{
    // One check at a time: a second start while a reply is pending only
    // changes who is told of its end.
    m_stResult.bAutomatic = bAutomatic;
    // Only this check's question may ask for the "Updates" dialog.
    m_stResult.bDownloadRequested = false;
    // A manual start during a silent check has already set bAutomatic to false, so the pending
    // reply reports its error in a box or goes on to ShowResult().
    if (m_poPendingReply)
        return;
    if (!m_bCursorOverridden) {
        QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
        m_bCursorOverridden = true;
    }
    QNetworkRequest oRequest = MakeHttpsRequest(MakerPageUrl(QStringLiteral(VERSION_DOCUMENT_PATH)));
    oRequest.setTransferTimeout(m_lRequestTimeoutMs);
    m_poPendingReply = m_poNetworkManager->get(oRequest);
    // A document longer than the parser takes is not read to its end.
    QNetworkReply* poReply = m_poPendingReply;
    connect(poReply, &QNetworkReply::downloadProgress, this, [poReply](qint64 llReceived, qint64) {
        if (llReceived > VERSIONDOC_MAX_BYTES && !poReply->property(VERSION_REPLY_TRUNCATED).toBool()) {
            // Marked before abort(), which can finish the reply at once, so ParseReply() can tell
            // this cut from other errors; the mark also keeps later progress reports from aborting
            // again.
            poReply->setProperty(VERSION_REPLY_TRUNCATED, true);
            poReply->abort();
        }
    });
}

void CheckForNewVersion::EndRequest()
{
    if (m_bCursorOverridden) {
        QApplication::restoreOverrideCursor();
        m_bCursorOverridden = false;
    }
}

void CheckForNewVersion::slReplyFinished(QNetworkReply* poNetworkReply)
{
    if (!poNetworkReply)
        return;
    poNetworkReply->deleteLater();
    if (poNetworkReply == m_poPendingReply)
        m_poPendingReply = nullptr;
    EndRequest();
    ParseReply(poNetworkReply, &m_stResult);

    if (m_stResult.bError) {
        if (m_stResult.bAutomatic) {
            emit sigErrorOccurred(m_stResult.sErrorText);
        } else {
            ShowBox(nullptr, QMessageBox::Critical, QStringLiteral("Error during version check"),
                    QStringLiteral("An error occured during the version check:\n")
                        + m_stResult.sErrorText);
        }
        return;
    }
    if (!m_stResult.bAutomatic || m_stResult.bDownloadRequested)
        ShowResult();
}

bool CheckForNewVersion::AskForDownload(const QString& sText, bool bOfferDownload, const QString& sButtonText)
{
    if (g_bAutoMode) {
        WriteErrorLine("New version check: %s", sText.toLocal8Bit().constData());
        return false;
    }
    DlgCheckNewVersion oDialog(ParentWidget());
    oDialog.SetText(sText);
    if (!bOfferDownload)
        oDialog.HideDownloadButton();
    if (!sButtonText.isEmpty())
        oDialog.SetDownloadButtonText(sButtonText);
    oDialog.exec();
    slSetCheckOnStart(!oDialog.IsHideChecked());
    return oDialog.IsDownloadPressed();
}
