// Firmware update and firmware switch actions of the main dialog.
#include <QFileDialog>
#include <QSettings>

#include "firmware/dlgfirmwareinfo.h"
#include "firmware/dlgswitchfirmware.h"
#include "firmware/firmware_upgrade.h"
#include "program/links.h"
#include "mainwindow/zelmcontrol.h"

void CZelMControl::slFirmwareUpdate()
{
    if (!m_pstCurrentCard)
        return;
    // A card in a LAN box is updated by the box's own web page.
    if (m_pstCurrentCard->bRemote) {
        OpenUrlOnDesktop(BoxWebUrl(QString::fromLatin1(m_pstCurrentCard->pszIP), QStringLiteral("/firmware_update.php")));
        return;
    }
    QSettings oSettings;
    const QString sStored = oSettings.value(QStringLiteral("FirmwarePath")).toString();
    DlgFirmwareInfo oInfo(m_pstCurrentCard, m_poVersionCheck, this);
    if (oInfo.exec() != QDialog::Accepted)
        return;
    QString sFolder;
    if (oInfo.IsSelectFwFolder()) {
        sFolder = QFileDialog::getExistingDirectory(
            this, QStringLiteral("Please select the directory containing the firmware files"), sStored,
            QFileDialog::ShowDirsOnly);
        if (sFolder.isEmpty())
            return;
        oSettings.setValue(QStringLiteral("FirmwarePath"), sFolder);
        oSettings.sync();
    } else {
        sFolder = oInfo.GetFirmwarePath();
    }
    // The dialog keeps an unpacked package's folder until the job has ended.
    CFwUpgrade oJob(m_pstCurrentCard, sFolder, this);
    oJob.exec();
    if (oJob.GetJobStarted()) {
        emit sigCleanDriver(false);
        emit sigReloadDriver();
        emit sigUpdateInfo();
        emit sigUpdateButtons();
    }
}

void CZelMControl::slFirmwareSwitch()
{
    if (!m_pstCurrentCard)
        return;
    CSwitchFirmwareJob oJob(m_pstCurrentCard, this);
    if (oJob.exec() == 1)
        RefreshAndShowFirstCard();
}
