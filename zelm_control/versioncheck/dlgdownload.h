// Downloads one file with a progress bar and writes it to a target path.
//   mode 1: an installer; afterwards the user chooses to install now or later
//   mode 2: a firmware package; no buttons, closes by itself once written
//   other:  a plain download that ends with a message
// The download runs while the caller's exec() shows the dialog and goes
// straight into a new file beside the target, which replaces the target only
// when the download is complete; closing the dialog before the end aborts it
// and leaves the target as it was.
#ifndef ZELM_DLGDOWNLOAD_H
#define ZELM_DLGDOWNLOAD_H

#include <QDialog>
#include <QString>
#include <QStringList>
#include <cstdint>

#include "ui_dlgdownload.h"

class FileDownloader;
class QSaveFile;

class DlgDownload : public QDialog, public Ui::DlgDownload {
    Q_OBJECT

public:
    // Mode 1: texts = caption of the install button, caption of the close
    // button after the download. Other modes but 2: texts = the final message.
    DlgDownload(int lMode, const QString& sUrl, const QString& sTargetPath, const QStringList& listTexts,
                QWidget* poParent = nullptr, Qt::WindowFlags oFlags = Qt::WindowFlags());

    bool IsDownloaded() const { return m_bDownloaded; }
    bool IsInstallNow() const { return m_bInstallNow; }

public slots:
    void slDownloadFinished(int lDownloadID);
    void slDownloadProgress(int lIndex, int lKBytesReceived, int lKBytesTotal);
    void slInstallButtonClicked();

private:
    void Fail();

    int32_t m_lMode = 0;
    QString m_sUrl;
    QString m_sTargetPath;
    QString m_sCloseText;
    QString m_sFinalMessage;
    bool m_bDownloaded = false;
    bool m_bMaxSet = false;
    bool m_bInstallNow = false;
    FileDownloader* m_poDownloader = nullptr;
    QSaveFile* m_poFile = nullptr;   // the target, written as the body arrives
};

#endif
