#include "versioncheck/dlgdownload.h"

#include "program/messagebox.h"
#include "versioncheck/filedownloader.h"

#include <QFileInfo>
#include <QSaveFile>

DlgDownload::DlgDownload(int lMode, const QString& sUrl, const QString& sTargetPath, const QStringList& listTexts,
                         QWidget* poParent, Qt::WindowFlags oFlags)
    : QDialog(poParent, oFlags), m_lMode(lMode), m_sUrl(sUrl), m_sTargetPath(sTargetPath)
{
    m_sCloseText = QStringLiteral("Complete");
    setupUi(this);

    if (m_lMode == 1) {
        if (listTexts.size() > 0)
            poButtonInstall->setText(listTexts.at(0));
        if (listTexts.size() > 1)
            m_sCloseText = listTexts.at(1);
        // Enabled only once the file has been committed.
        poButtonInstall->setEnabled(false);
    } else if (m_lMode == 2) {
        poButtonInstall->hide();
        poButtonClose->hide();
    } else {
        if (listTexts.size() > 0)
            m_sFinalMessage = listTexts.at(0);
        poButtonInstall->hide();
        horizontalSpacer->changeSize(0, 0, QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

    setWindowTitle(QStringLiteral("Download: ") + QFileInfo(m_sTargetPath).fileName());
    poLabelDownloadTo->setText(QStringLiteral("Download to: ") + m_sTargetPath);
    poLabelSize->setText(QString());
    poButtonClose->setText(QStringLiteral("Abort"));
    connect(poButtonClose, SIGNAL(clicked()), this, SLOT(close()));
    connect(poButtonInstall, SIGNAL(clicked()), this, SLOT(slInstallButtonClicked()));

    // The request starts in this constructor, but its signals come through the event loop, so the
    // sink and the connections below are in place in time.
    m_poDownloader = new FileDownloader(0, QUrl(m_sUrl, QUrl::StrictMode), this);
    if (!m_sTargetPath.isEmpty()) {
        m_poFile = new QSaveFile(m_sTargetPath, this);
        if (m_poFile->open(QIODevice::WriteOnly))
            m_poDownloader->SetSink(m_poFile);
    }
    connect(m_poDownloader, SIGNAL(sigDownloaded(int)), this, SLOT(slDownloadFinished(int)));
    connect(m_poDownloader, SIGNAL(sigDownloadProgress(int,int,int)), this, SLOT(slDownloadProgress(int,int,int)));
}

void DlgDownload::slDownloadProgress(int /*lIndex*/, int lKBytesReceived, int lKBytesTotal)
{
    // The maximum is set from the first report alone. A total below 1 kB, or Qt's -1 for an
    // unknown one, arrives here as 0 after the division by 1024.
    if (!m_bMaxSet) {
        // A total of 0 (unknown) gives the busy display.
        poProgressBar->setMaximum(lKBytesTotal > 0 ? lKBytesTotal : 0);
        m_bMaxSet = true;
    }
    if (poProgressBar->maximum() > 0)
        poProgressBar->setValue(qMin(lKBytesReceived, poProgressBar->maximum()));
    poLabelSize->setText(QStringLiteral("%1 kB / %2 kB").arg(lKBytesReceived).arg(lKBytesTotal));
}

void DlgDownload::Fail()
{
    ShowBox(this, QMessageBox::Critical, QStringLiteral("Error occurred"),
            QStringLiteral("Download failed."));
    close();
}

void DlgDownload::slDownloadFinished(int /*lDownloadID*/)
{
    if (!m_poDownloader->IsComplete() || m_poDownloader->GetError() != 0) {
        if (m_poFile)
            m_poFile->cancelWriting();
        Fail();
        return;
    }
    // The file replaces the target only now, in full, or not at all.
    if (!m_poFile || !m_poFile->isOpen() || !m_poFile->commit()) {
        Fail();
        return;
    }
    m_bDownloaded = true;
    poButtonClose->setText(m_sCloseText);
    if (m_lMode == 1) {
        poButtonInstall->setEnabled(true);
    } else if (m_lMode == 2) {
        close();
    } else if (!m_sFinalMessage.isEmpty()) {
        ShowBox(this, QMessageBox::Information, QStringLiteral("Download Complete"), m_sFinalMessage);
        close();
    }
}

void DlgDownload::slInstallButtonClicked()
{
    m_bInstallNow = true;
    close();
}
