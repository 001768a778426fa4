// The firmware upgrade job: updates the firmware of one card from the files
// of a folder. The constructor opens the card, shows the version status and
// offers Start only when something is to be written; the run cannot be
// cancelled. The newer series (7 to 10) are written by their per-series
// updater on a FirmwareUpdateThread; the older series (3 to 6) through the
// kernel driver by the ISP updater of their route on a CFwUpgradeThread. Any
// other series gets no updater.
#ifndef ZELM_FIRMWARE_UPGRADE_H
#define ZELM_FIRMWARE_UPGRADE_H

#include <QString>

#include "firmware/firmwarejob.h"

class CIspUpgradeRoute;
class FirmwareUpdateBase;
struct ISPROUTESTATUS;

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
    // The route's status lines; without Start the handle is closed.
    void ShowIspStatus(const ISPROUTESTATUS& rstStatus);

    bool m_bUpdateStarted = false;
    QString m_sFwPath;
    // Older series: the ISP updater and the kernel handle under it, owned by
    // the route, which builds both afresh on every new driver handle.
    CIspUpgradeRoute* m_poIspRoute = nullptr;
    FirmwareUpdateBase* m_poUpdater = nullptr;           // newer series, owned
    drv_handle m_hDrv = nullptr;   // the updater reads it through its address; a started worker owns it
};

#endif
