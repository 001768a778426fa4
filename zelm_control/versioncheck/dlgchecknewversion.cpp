/*
 * Both buttons end the dialog through close(), so the caller learns the answer from
 * m_bDownloadPressed, not from exec()'s result.
 */
#include "versioncheck/dlgchecknewversion.h"

DlgCheckNewVersion::DlgCheckNewVersion(QWidget* poParent, Qt::WindowFlags oFlags) : QDialog(poParent, oFlags)
{
    setupUi(this);
    connect(poButtonClose, SIGNAL(clicked()), this, SLOT(close()));
    connect(poButtonDownload, SIGNAL(clicked()), this, SLOT(slDownloadButton()));
}

void DlgCheckNewVersion::slDownloadButton()
{
    m_bDownloadPressed = true;
    close();
}
