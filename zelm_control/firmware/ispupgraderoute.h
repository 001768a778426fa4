// The firmware upgrade of an older card (series 3 to 6) as the upgrade job
// runs it: a kernel handle over the job's driver handle, the ISP updater on
// it, the status the job shows and the worker it starts.
//
// The job calls Open once its handle is open, CreateWorker at Start (with the
// handle the worker will own) and deletes the route after its worker. The
// kernel handle wraps the driver handle's descriptor, which goes when the
// worker closes that handle: a later Start builds both afresh on the new one.
#ifndef ZELM_ISPUPGRADEROUTE_H
#define ZELM_ISPUPGRADEROUTE_H

#include <QList>
#include <QString>

#include "devices/cardinfo.h"
#include "driverdefs/drvdefs.h"

class CFwUpgradeThread;
class CISPUpdate;
namespace zelmvjlinux {
class CKernelHandleBase;
}

// One entry of the job's log: markup of the program's own, or text from
// outside (the updater, a folder name) to be shown as it is.
struct FWLOGLINE {
    QString sText;
    bool bPlainText = false;
};

struct ISPROUTESTATUS {
    QList<FWLOGLINE> listLines;
    // False: the job disables Start and closes its driver handle.
    bool bStartEnabled = false;
};

class CIspUpgradeRoute {
public:
    // The record is borrowed from the job; the folder is copied.
    CIspUpgradeRoute(CARDINFO* pstCard, const QString& rsFwPath);
    ~CIspUpgradeRoute();
    CIspUpgradeRoute(const CIspUpgradeRoute&) = delete;
    CIspUpgradeRoute& operator=(const CIspUpgradeRoute&) = delete;

    // The kernel handle and the updater over hDrv, and the status: what is
    // on the chain, whether the folder has newer files and whether the boot
    // EEPROM agrees with the device record.
    ISPROUTESTATUS Open(drv_handle hDrv);
    // The worker for a run on hDrv, or null when there is nothing to run
    // (*pstStatus then holds the lines to show; it has none when the build of
    // Open is used as it is). After a run, or when the
    // handle of the last build was closed, the route is built again on hDrv
    // first; the EEPROM is then compared with the chain itself, since the
    // device record still tells what the card held before the run.
    CFwUpgradeThread* CreateWorker(drv_handle hDrv, ISPROUTESTATUS* pstStatus);
    // Whether an idle job offers Start: after the status asked for an update,
    // and at the end of a run (the next Start looks at the card again).
    bool CanStartAgain() const { return m_bOfferStart; }

    CISPUpdate* ISPUpdate() const { return m_poISPUpdate; }
    zelmvjlinux::CKernelHandleBase* Kernel() const { return m_poKernel; }

private:
    ISPROUTESTATUS Build(drv_handle hDrv, bool bCheckEEPromItself);
    // The updater before the kernel handle it uses.
    void Release();

    CARDINFO* m_pstCard;
    QString m_sFwPath;
    CISPUpdate* m_poISPUpdate = nullptr;                  // owned
    zelmvjlinux::CKernelHandleBase* m_poKernel = nullptr;  // owned
    bool m_bFresh = false;        // built on the job's open handle, and no worker made from it yet
    bool m_bOfferStart = false;
};

#endif
