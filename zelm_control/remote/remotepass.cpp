#include "remote/remotepass.h"

#include <QMap>
#include <QVector>
#include <algorithm>

#include "binding/drvlib.h"
#include "devices/cardreader.h"
#include "program/messagebox.h"
#include "remote/remotecache.h"
#include "remote/visaresource.h"

namespace {

// A zero-filled remote record for the string.
CARDINFO* NewRemoteRecord(const QByteArray& sVISA, const VISARESOURCE& stResource)
{
    CARDINFO* pstCard = new CARDINFO();
    pstCard->bRemote = true;
    pstCard->pszVISA = sVISA;
    pstCard->pszDeviceName = sVISA;
    pstCard->pszIP = stResource.sAddress;
    pstCard->lInstance = static_cast<int32_t>(stResource.dwInstance);
    return pstCard;
}

// The record of the card that opened; its handle stays in hDrv.
CARDINFO* OpenedRecord(drv_handle hDrv, const QByteArray& sVISA, const VISARESOURCE& stResource,
                       int32_t& rlLibVersion)
{
    CARDINFO* pstCard = NewRemoteRecord(sVISA, stResource);
    CCardReader::ReadCardInfo(hDrv, pstCard, rlLibVersion);
    CCardReader::ReadDemoBoxFields(hDrv, pstCard);
    pstCard->bHubCarrier = false;
    if (pstCard->HasHubOption()) {
        pstCard->bHubCarrier = true;
        pstCard->lSyncError = 0;
        pstCard->lHubCardCount = (pstCard->lFeatures & FEAT_HEXASYNC_SMALL) ? 5 : 16;
        for (int k = 0; k < pstCard->lHubCardCount; ++k)
            pstCard->lHubCardIndex[k] = -1;
    }
    pstCard->hDrv = hDrv;
    return pstCard;
}

} // namespace

// --------------------------------------------------------------------------
// the pass

void CRemotePass::OpenCards(CardList& rlistRemote, const QStringList& listsVISA, int32_t& rlLibVersion,
                            const ProgressFn& pfnProgress, const OpenFailedFn& pfnOpenFailed)
{
    DrvLib_dwSetParam_i32(nullptr, REG_ENUM_INIT, 0);
    // The LAN boxes of this pass by address; a later card of an address replaces an earlier one.
    QMap<QByteArray, const CARDINFO*> mapBoxes;

    for (int i = 0; i < listsVISA.size(); ++i) {
        if (pfnProgress)
            pfnProgress(i);
        const QByteArray sVISA = listsVISA.at(i).toLatin1();
        VISARESOURCE stResource;
        QString sWhy;
        if (!ParseVisaResource(sVISA, &stResource, &sWhy)) {
            WriteErrorLine("remote device \"%s\" skipped: the string %s", sVISA.toPercentEncoding(":[]/").constData(),
                           sWhy.toLocal8Bit().constData());
            continue;
        }
        // A card has one record: one that is open already is not opened again.
        if (IsOpenAsRemote(rlistRemote, stResource.sAddress, static_cast<int32_t>(stResource.dwInstance)))
            continue;

        if (drv_handle hDrv = DrvLib_hOpen(sVISA.constData())) {
            CARDINFO* pstCard = OpenedRecord(hDrv, sVISA, stResource, rlLibVersion);
            if (pstCard->lBoxType != 0)
                mapBoxes.insert(pstCard->pszIP, pstCard);
            rlistRemote.append(pstCard);
            continue;
        }

        QByteArray sError;
        const uint32_t dwError = CCardReader::FetchDriverError(sError);
        if (dwError == DRV_ERR_NO_DEVICE)
            continue;
        CARDINFO* pstCard = NewRemoteRecord(sVISA, stResource);
        const char* pszAdvice = ReadFailedOpen(pstCard, dwError, sError, stResource.dwInstance);
        rlistRemote.append(pstCard);
        if (pszAdvice && pfnOpenFailed)
            pfnOpenFailed(CCardReader::OpenFailedText(sVISA, sError, pszAdvice));
    }

    std::sort(rlistRemote.begin(), rlistRemote.end(), &CRemotePass::LessRemoteCard);
    for (auto it = mapBoxes.constBegin(); it != mapBoxes.constEnd(); ++it) {
        for (CARDINFO* pstCard : qAsConst(rlistRemote)) {
            if (pstCard->pszIP == it.key())
                pstCard->pstBoxInfo = it.value();
        }
    }
}

const char* CRemotePass::ReadFailedOpen(CARDINFO* pstCard, uint32_t dwError, const QByteArray& sError,
                                        uint32_t dwInstance)
{
    switch (dwError) {
    case DRV_ERR_IN_USE:
    case DRV_ERR_ACCESS_RESTRICTED:
        // What the failed open still tells belongs to it only until the next call.
        if (dwError == DRV_ERR_IN_USE) {
            pstCard->bInUse = true;
            CopyCardText(pstCard->szErrorText, "used by other application");
        } else {
            pstCard->bAccessRestricted = true;
            CopyCardText(pstCard->szErrorText, sError.constData());
        }
        CCardReader::ReadOpenFailureBasics(pstCard);
        CCardReader::ReadDemoBoxFields(nullptr, pstCard);
        pstCard->lDemoCard = 0;
        return nullptr;
    case DRV_ERR_POWER_CYCLE:
        pstCard->bPowerCycleNeeded = true;
        CopyCardText(pstCard->szErrorText, "power cycle needed");
        return "Power Cycle is needed to access card.";
    case DRV_ERR_NET_TIMEOUT:
        pstCard->bNetworkTimeout = true;
        CopyCardText(pstCard->szErrorText, sError.constData());
        FindCachedTypeAndSerial(pstCard->pszIP, dwInstance, &pstCard->lCardType, &pstCard->lSerialNumber);
        return "Network timeout. Please check if Tarvio or Remote Server has been started, and the LAN LED on "
               "Tarvioes is green";
    default:
        pstCard->bOpenError = true;
        CopyCardText(pstCard->szErrorText, sError.constData());
        return CCardReader::kLogFileAdvice;
    }
}

void CRemotePass::ReadHubs(const CardList& listRemote)
{
    uint32_t c = 0;
    QVector<drv_handle> listHubs;
    for (CARDINFO* pstCard : listRemote) {
        if (!pstCard->HasHubOption() || !pstCard->hDrv)
            continue;
        const QByteArray sHub = QByteArrayLiteral("sync") + QByteArray::number(c);
        ++c;
        drv_handle hHub = DrvLib_hOpen(sHub.constData());
        if (!hHub) {
            pstCard->lHubCardCount = 0;
            QByteArray sError;
            pstCard->lSyncError = static_cast<int32_t>(CCardReader::FetchDriverError(sError));
            CopyCardText(pstCard->szSyncErrorText, sError.constData());
            continue;
        }
        CCardReader::ReadReg(hHub, REG_SYNC_CONNECTOR_COUNT, pstCard->lHubCardCount);
        pstCard->lHubCardCount = qBound(0, pstCard->lHubCardCount, MAX_HUB_CONNECTORS);
        for (int j = 0; j < pstCard->lHubCardCount; ++j) {
            CCardReader::ReadReg(hHub, REG_SYNC_CARD_INDEX0 + j, pstCard->lHubCardIndex[j]);
            CCardReader::ReadReg(hHub, REG_SYNC_CABLE0 + j, pstCard->lHubConnector[j]);
        }
        listHubs.append(hHub);
    }
    for (drv_handle hHub : qAsConst(listHubs))
        DrvLib_vClose(hHub);
}

void CRemotePass::CloseHandles(const CardList& listRemote)
{
    for (CARDINFO* pstCard : listRemote) {
        if (pstCard->hDrv) {
            DrvLib_vClose(pstCard->hDrv);
            pstCard->hDrv = nullptr;
        }
    }
}

// --------------------------------------------------------------------------
// the records

bool CRemotePass::LessRemoteCard(const CARDINFO* a, const CARDINFO* b)
{
    const int lCompare = qstrcmp(a->pszIP, b->pszIP);
    if (lCompare == 0)
        return static_cast<uint32_t>(a->lInstance) < static_cast<uint32_t>(b->lInstance);
    return lCompare < 0;
}

bool CRemotePass::IsOpenAsRemote(const CardList& listRemote, const QByteArray& sAddress, int32_t lInstance)
{
    for (const CARDINFO* pstCard : listRemote) {
        if (pstCard->lInstance == lInstance && pstCard->pszIP == sAddress)
            return true;
    }
    return false;
}

CardList CRemotePass::TakeOpenAsRemote(CardList& rlistCached, const CardList& listRemote)
{
    CardList listTaken;
    CardList listKeep;
    for (CARDINFO* pstCard : qAsConst(rlistCached))
        (IsOpenAsRemote(listRemote, pstCard->pszIP, pstCard->lInstance) ? listTaken : listKeep).append(pstCard);
    rlistCached = listKeep;
    return listTaken;
}
