/*
 * Builds a kernel handle and an ISP updater over the driver handle, turns what they report into
 * log lines and a decision about Start, and lends both objects to the worker of a run. Open and
 * CreateWorker share Build; m_bFresh tells CreateWorker whether the build made by Open can still
 * be used as it is. The route stays the owner of both objects throughout.
 */
#include "firmware/ispupgraderoute.h"

#include <QFile>
#include <string>

#include "kernel/eeprombootplx.h"
#include "firmware/fwupgradethread.h"
#include "kernel/ispupdate.h"
#include "kernel/kernelhandle.h"

using namespace zelmvjlinux;

namespace {

FWLOGLINE Markup(const QString& rsText) { return FWLOGLINE{rsText, false}; }
FWLOGLINE Plain(const QString& rsText) { return FWLOGLINE{rsText, true}; }

// Text of the updater as one red line of the log, every character shown as it is.
FWLOGLINE Failure(const char* pszText)
{
    QString sText = QString::fromLocal8Bit(pszText).toHtmlEscaped();
    // After the escaping: the other way round, the inserted break tag would be escaped too and
    // show as text.
    sText.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    return Markup(QStringLiteral("<b><font color=red>") + sText + QStringLiteral("</font></b>"));
}

} // namespace

CIspUpgradeRoute::CIspUpgradeRoute(CARDINFO* pstCard, const QString& rsFwPath) : m_pstCard(pstCard), m_sFwPath(rsFwPath)
{
}

CIspUpgradeRoute::~CIspUpgradeRoute()
{
    Release();
}

void CIspUpgradeRoute::Release()
{
    delete m_poISPUpdate;
    // Cleared because Build releases before each build and the destructor once more; a repeated
    // call then deletes nothing.
    m_poISPUpdate = nullptr;
    delete m_poKernel;
    m_poKernel = nullptr;
}

ISPROUTESTATUS CIspUpgradeRoute::Open(drv_handle hDrv)
{
    ISPROUTESTATUS stStatus = Build(hDrv, false);
    m_bFresh = stStatus.bStartEnabled;
    m_bOfferStart = stStatus.bStartEnabled;
    return stStatus;
}

CFwUpgradeThread* CIspUpgradeRoute::CreateWorker(drv_handle hDrv, ISPROUTESTATUS* pstStatus)
{
    ISPROUTESTATUS stStatus;
    stStatus.bStartEnabled = true;
    // A fresh build is used without a look at hDrv, so the caller must pass the handle it gave to
    // Open.
    if (!m_bFresh) {
        stStatus = Build(hDrv, true);
        m_bOfferStart = stStatus.bStartEnabled;
    }
    if (pstStatus)
        *pstStatus = stStatus;
    if (!stStatus.bStartEnabled)
        return nullptr;
    // The descriptor goes with the handle the worker now owns.
    m_bFresh = false;
    m_bOfferStart = true;
    // The worker only borrows both objects and the next Build deletes them, so it must be gone
    // before that.
    return new CFwUpgradeThread(m_poISPUpdate, m_poKernel);
}

// Start stays disabled on the two early returns, as bStartEnabled begins false. Past them, newer
// files or an EEPROM that disagrees enable it: with no file in the folder but a differing EEPROM,
// Start is still offered.
ISPROUTESTATUS CIspUpgradeRoute::Build(drv_handle hDrv, bool bCheckEEPromItself)
{
    Release();
    const CARDINFO& rCard = *m_pstCard;
    m_poKernel = CreateKernelHandle(rCard.lCardType, hDrv);
    int32_t lSignature = 0;
    m_poISPUpdate = new CISPUpdate(m_poKernel, rCard.lFwConfig & 0xff, &lSignature);
    m_poISPUpdate->SetInstalledType(rCard.lCardType);
    m_poISPUpdate->SetCardType(rCard.lCardType, static_cast<uint32_t>(rCard.lFeatures));
    m_poISPUpdate->SetModuleType(rCard.lFncType);
    m_poISPUpdate->SetFirmwarePath(QFile::encodeName(m_sFwPath).constData());

    ISPROUTESTATUS stStatus;
    QList<FWLOGLINE>& rLines = stStatus.listLines;
    rLines << Markup(QStringLiteral("<b><H3>Current Status:</H3></b>"));
    // Nothing on the chain can be trusted: say why instead of a status.
    if (!m_poISPUpdate->IsUsable()) {
        rLines << Failure(m_poISPUpdate->GetMessage());
        return stStatus;
    }
    std::string sText;
    bool bNeeded = m_poISPUpdate->GetVersionStatus(&sText, true);
    QString sStatus = QString::fromLocal8Bit(sText.c_str());
    while (sStatus.endsWith(QLatin1Char('\n')))
        sStatus.chop(1);
    rLines << Plain(sStatus);
    // No components known for the card: the updater's message, not a folder to blame.
    if (!m_poISPUpdate->IsFamilySupported()) {
        rLines << Failure(m_poISPUpdate->GetMessage());
        return stStatus;
    }
    // A wrong folder must not read as a current card. The EEPROM can still
    // be put right: that run loads no file.
    const bool bFiles = m_poISPUpdate->HasFirmwareFiles();
    if (!bFiles) {
        rLines << Markup(QStringLiteral("<b><H3>No firmware file for this card was found in the folder:</H3></b>"))
               << Plain(m_sFwPath);
        bNeeded = false;
    }

    // A successful run rewrites the EEPROM at its end anyway, so its state only matters when no
    // file asks for a run.
    if (!bNeeded) {
        bool bEEProm;
        if (bCheckEEPromItself) {
            alignas(uint32_t) uint8_t abyImage[ISP_EEPROM_BITS / 8] = {};
            CEEPromBootPLX oEEProm(m_poKernel, ISP_EEPROM_BITS, ISP_EEPROM_CHECKSUM);
            // A failed read counts as an update needed, and the zeroed buffer is then not
            // compared.
            bEEProm = !oEEProm.ReadEEProm(reinterpret_cast<uint32_t*>(abyImage)) ||
                      IspVersionBytesDiffer(*m_poISPUpdate, abyImage);
            // The worker goes on using this handle; a failed read here must not count against its
            // requests.
            m_poKernel->ClearRequestFailure();
        } else {
            // Bits 16-23 of lFwConfig must not be 0: 0x00010005 gives 1 and passes, 0x00000005
            // gives 0 and asks for the rewrite.
            bEEProm = IspRecordVersionsDiffer(*m_poISPUpdate, rCard) || ((rCard.lFwConfig >> 16) & 0xff) == 0;
        }
        if (bEEProm) {
            rLines << Markup(QStringLiteral("<b>The EEprom needs to be updated!</b>"));
            bNeeded = true;
        }
    }
    if (bNeeded) {
        rLines << Markup(QStringLiteral("<b><H3>Press Start button to do the update ...</H3></b>"));
        stStatus.bStartEnabled = true;
    } else if (bFiles) {
        rLines << Markup(QStringLiteral("<b><H3>No firmware update needed ...</H3></b>"));
    }
    return stStatus;
}
