// The question shown when a newer version exists: download it or not, and
// whether to ask again at the next start.
#ifndef ZELM_DLGCHECKNEWVERSION_H
#define ZELM_DLGCHECKNEWVERSION_H

#include <QDialog>

#include "ui_dlgchecknewversion.h"

class DlgCheckNewVersion : public QDialog, public Ui::DlgCheckNewVersion {
    Q_OBJECT

public:
    explicit DlgCheckNewVersion(QWidget* poParent = nullptr, Qt::WindowFlags oFlags = Qt::WindowFlags());

    void SetText(const QString& sText) { poLabelText->setText(sText); }
    void HideDownloadButton() { poButtonDownload->hide(); }
    void SetDownloadButtonText(const QString& sText) { poButtonDownload->setText(sText); }
    bool IsHideChecked() const { return poCheckBoxHide->isChecked(); }
    bool IsDownloadPressed() const { return m_bDownloadPressed; }

public slots:
    void slDownloadButton();

private:
    bool m_bDownloadPressed = false;
};

#endif
