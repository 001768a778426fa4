// The firmware upgrade job: updates the firmware of one card from the files
// of a folder. The constructor opens the card, shows the version status and
// offers Start only when something is to be written; the run cannot be
// cancelled. The newer series (7 to 10) are written by their per-series
// updater on a FirmwareUpdateThread; the older series' route is not part of
// the program yet, so those cards, like any unknown series, get no updater.
#ifndef ZELM_FIRMWARE_UPGRADE_H
#define ZELM_FIRMWARE_UPGRADE_H

#include <QString>

#include "firmware/firmwarejob.h"

class CISPUpdate;
class FirmwareUpdateBase;
namespace zelmvjlinux {
class CKernelHandleBase;
}

class CFwUpgrade : public CFirmwareJob {
    Q_OBJECT

public:
    CFwUpgrade(CARDINFO* pstCard, const QString& rsFwPath, QWidget* poParent = nullptr,
               Qt::WindowFlags oFlags = Qt::WindowFlags());
    ~CFwUpgrade() override;

    void ProcessJobInfo(JOBINFO* pstJobInfo) override;

    // For the tests: the updater and the handle the job holds now.
    FirmwareUpdateBase* Updater() const { return m_poUpdater; }
    drv_handle DriverHandle() const { return m_hDrv; }

public slots:
    void slStart() override;
    void slQuit() override;

protected:
    void keyPressEvent(QKeyEvent* poEvent) override;
    bool CanStartAgain() const override;

private:
    bool m_bUpdateStarted = false;
    QString m_sFwPath;
    CISPUpdate* m_poISPUpdate = nullptr;                 // older series: not built yet, stays null
    FirmwareUpdateBase* m_poUpdater = nullptr;           // newer series, owned
    zelmvjlinux::CKernelHandleBase* m_poKernel = nullptr;  // older series: not built yet, stays null
    drv_handle m_hDrv = nullptr;   // the updater reads it through its address; a started worker owns it
};

#endif
