// The remote pass of the main dialog: opens the cards behind a list of
// resource strings, reads them into remote records, records why an open
// failed, links the cards of one LAN box to the box's data, sorts the records,
// reads the hubs of remote carriers and closes the handles again.
#include "mainwindow/zelmcontrol.h"

#include <QMap>
#include <QProgressDialog>
#include <algorithm>
#include <cstring>

#include "binding/drvlib.h"
#include "devices/cardreader.h"
#include "program/globals.h"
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

} // namespace

bool CZelMControl::IsOpenAsRemote(const QByteArray& sAddress, int32_t lInstance) const
{
    for (const CARDINFO* pstCard : m_listRemoteCards) {
        if (pstCard->lInstance == lInstance && pstCard->pszIP == sAddress)
            return true;
    }
    return false;
}

bool CZelMControl::LessRemoteCard(const CARDINFO* a, const CARDINFO* b)
{
    const int lCompare = qstrcmp(a->pszIP, b->pszIP);
    if (lCompare == 0)
        return static_cast<uint32_t>(a->lInstance) < static_cast<uint32_t>(b->lInstance);
    return lCompare < 0;
}

void CZelMControl::slReloadDriverForDiscovery(const QString& sVISA)
{
    slReloadDriverForDiscovery(QStringList(sVISA));
}

void CZelMControl::slReloadDriverForDiscovery(const QStringList& listsVISA)
{
    const int n = listsVISA.size();
    m_bCardsLoaded = true;
    DrvLib_dwSetParam_i32(nullptr, REG_ENUM_INIT, 0);

    QProgressDialog oProgress(QStringLiteral("Reading info from remote cards..."), QString(), 0, n, this);
    oProgress.setWindowModality(Qt::WindowModal);
    oProgress.setWindowTitle(QStringLiteral("Updating"));
    oProgress.setCancelButton(nullptr);
    oProgress.setMinimumDuration(g_bAutoMode ? 1000000 : 1000);
    QMap<QByteArray, const CARDINFO*> mapBoxes;

    // A failure box waits until the progress dialog is up and the events have run.
    auto ShowFailure = [&](const QString& sText) {
        if (!g_bAutoMode)
            oProgress.show();
        ProcessPendingEvents();
        ShowBox(&oProgress, QMessageBox::Warning, QStringLiteral("Driver Open"), sText);
    };

    for (int i = 0; i < n; ++i) {
        oProgress.setValue(i);
        const QByteArray sVISA = listsVISA.at(i).toLatin1();
        VISARESOURCE stResource;
        QString sWhy;
        if (!ParseVisaResource(sVISA, &stResource, &sWhy)) {
            WriteErrorLine("remote device \"%s\" skipped: the string %s", sVISA.toPercentEncoding(":[]/").constData(),
                           sWhy.toLocal8Bit().constData());
            continue;
        }
        // A card has one record: one that is open already is not opened again.
        if (IsOpenAsRemote(stResource.sAddress, static_cast<int32_t>(stResource.dwInstance)))
            continue;

        drv_handle hDrv = DrvLib_hOpen(sVISA.constData());
        if (hDrv) {
            CARDINFO* pstCard = NewRemoteRecord(sVISA, stResource);
            CCardReader::ReadCardInfo(hDrv, pstCard, m_lLibVersion);
            CCardReader::ReadDemoBoxFields(hDrv, pstCard);
            pstCard->bHubCarrier = false;
            if (pstCard->HasHubOption()) {
                pstCard->bHubCarrier = true;
                pstCard->lSyncError = 0;
                pstCard->lHubCardCount = (pstCard->lFeatures & FEAT_HEXASYNC_SMALL) ? 5 : 16;
                for (int k = 0; k < pstCard->lHubCardCount; ++k)
                    pstCard->lHubCardIndex[k] = -1;
            }
            if (pstCard->lBoxType != 0)
                mapBoxes.insert(pstCard->pszIP, pstCard);
            pstCard->hDrv = hDrv;
            m_listRemoteCards.append(pstCard);
            continue;
        }

        QByteArray sError;
        const uint32_t dwError = CCardReader::FetchDriverError(sError);
        if (dwError == DRV_ERR_NO_DEVICE)
            continue;
        CARDINFO* pstCard = NewRemoteRecord(sVISA, stResource);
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
            break;
        case DRV_ERR_POWER_CYCLE:
            pstCard->bPowerCycleNeeded = true;
            CopyCardText(pstCard->szErrorText, "power cycle needed");
            m_listRemoteCards.append(pstCard);
            ShowFailure(CCardReader::OpenFailedText(sVISA, sError, "Power Cycle is needed to access card."));
            continue;
        case DRV_ERR_NET_TIMEOUT:
            pstCard->bNetworkTimeout = true;
            CopyCardText(pstCard->szErrorText, sError.constData());
            FindCachedTypeAndSerial(pstCard->pszIP, stResource.dwInstance, &pstCard->lCardType,
                                    &pstCard->lSerialNumber);
            m_listRemoteCards.append(pstCard);
            ShowFailure(CCardReader::OpenFailedText(sVISA, sError,
                                                    "Network timeout. Please check if Tarvio or Remote Server has "
                                                    "been started, and the LAN LED on Tarvioes is green"));
            continue;
        default:
            pstCard->bOpenError = true;
            CopyCardText(pstCard->szErrorText, sError.constData());
            m_listRemoteCards.append(pstCard);
            ShowFailure(CCardReader::OpenFailedText(sVISA, sError, CCardReader::kLogFileAdvice));
            continue;
        }
        m_listRemoteCards.append(pstCard);
    }

    std::sort(m_listRemoteCards.begin(), m_listRemoteCards.end(), &CZelMControl::LessRemoteCard);
    for (auto it = mapBoxes.constBegin(); it != mapBoxes.constEnd(); ++it) {
        for (CARDINFO* pstCard : qAsConst(m_listRemoteCards)) {
            if (pstCard->pszIP == it.key())
                pstCard->pstBoxInfo = it.value();
        }
    }

    slUpdateRemoteSync();

    if (m_listLocalCards.isEmpty() && m_listRemoteCards.isEmpty() && m_bFirstEnumeration) {
        oProgress.reset();
        ProcessPendingEvents();
        ShowNoCardFound();
    }

    for (CARDINFO* pstCard : qAsConst(m_listRemoteCards)) {
        if (pstCard->hDrv) {
            DrvLib_vClose(pstCard->hDrv);
            pstCard->hDrv = nullptr;
        }
    }
    oProgress.setValue(n);
    m_bFirstEnumeration = false;
}

void CZelMControl::slUpdateRemoteSync()
{
    uint32_t c = 0;
    QVector<drv_handle> listHubs;
    for (CARDINFO* pstCard : qAsConst(m_listRemoteCards)) {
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
