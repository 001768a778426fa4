#include "devices/cardreader.h"

#include <QVector>

#include "binding/drvlib.h"
#include "tables/cardtables.h"

namespace {

void ReadReg64(drv_handle hDrv, int32_t lRegister, int64_t& rllField)
{
    int64_t llValue = 0;
    if (DrvLib_dwGetParam_i64(hDrv, lRegister, &llValue) == DRV_ERR_OK)
        rllField = llValue;
}

// A 32-bit register read into the low half of a 64-bit field.
void ReadRegLow(drv_handle hDrv, int32_t lRegister, int64_t& rllField)
{
    int32_t lValue = 0;
    if (DrvLib_dwGetParam_i32(hDrv, lRegister, &lValue) == DRV_ERR_OK)
        rllField = static_cast<int64_t>(static_cast<uint32_t>(lValue));
}

int32_t Clamp(int32_t lValue, int32_t lMax)
{
    return lValue < 0 ? 0 : (lValue > lMax ? lMax : lValue);
}

// The product of two driver values, in 64 bits and clamped to the 32-bit range.
int32_t ClampedProduct(int32_t lA, int32_t lB)
{
    const int64_t llProduct = static_cast<int64_t>(lA) * lB;
    if (llProduct > INT32_MAX)
        return INT32_MAX;
    if (llProduct < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32_t>(llProduct);
}

// Connectors of a card's hub until the hub itself answers.
int32_t DefaultHubCardCount(const CARDINFO* pstCard)
{
    const bool bSmall = (pstCard->lFeatures & FEAT_HEXASYNC_SMALL) != 0;
    switch (pstCard->Series()) {
    case 3:
    case 4:
        return bSmall ? 5 : 16;
    case 5:
    case 6:
        return bSmall ? 4 : 8;
    case 7:
        return 8;
    case 9:
        return bSmall ? 6 : 16;
    case 10:
        return 8;
    default:
        return 0;
    }
}

int32_t MultiPurposeCount(const CARDINFO* pstCard)
{
    const int32_t lFeatures = pstCard->lFeatures;
    switch (pstCard->Series()) {
    case 5:
    case 6:
        return 2;
    case 7:
        return 3 + ((lFeatures & FEAT_DIGITAL_SMB) ? 8 : 0);
    case 8:
        return 3;
    case 9:
        return 4 + ((lFeatures & FEAT_DIGITAL_OPTIONS) ? 16 : 0);
    case 10:
        return 4;
    default:
        return 0;
    }
}

QByteArray LocalNode(int lIndex)
{
    return QByteArrayLiteral("/dev/zelm") + QByteArray::number(lIndex);
}

// The key of the demo box with this number, kept to at most 12 characters.
QByteArray DemoBoxKey(int lDemoBox)
{
    return (QByteArrayLiteral("DemoTarvio") + QByteArray::number(lDemoBox)).left(12);
}

} // namespace

const char* const CCardReader::kLogFileAdvice =
    "Please check the log file that is defined in the\n\"Debug Logging\" Section under the \"Support\" Tab\nfor more "
    "detailled information.";

// --------------------------------------------------------------------------
// one card

void CCardReader::ReadReg(drv_handle hDrv, int32_t lRegister, int32_t& rlField)
{
    int32_t lValue = 0;
    if (DrvLib_dwGetParam_i32(hDrv, lRegister, &lValue) == DRV_ERR_OK)
        rlField = lValue;
}

void CCardReader::ReadTypeAndSerial(drv_handle hDrv, CARDINFO* pstCard)
{
    ReadReg(hDrv, REG_CARD_TYPE, pstCard->lCardType);
    ReadReg(hDrv, REG_SERIAL_NUMBER, pstCard->lSerialNumber);
}

void CCardReader::ReadCardInfo(drv_handle hDrv, CARDINFO* pstCard, int32_t& rlLibVersion)
{
    CARDINFO* r = pstCard;
    int32_t lChannels = 0;

    ReadTypeAndSerial(hDrv, r);
    ReadReg(hDrv, REG_FNC_TYPE, r->lFncType);
    ReadReg64(hDrv, REG_MEM_SIZE, r->llMemSize);
    ReadReg64(hDrv, REG_MAX_SAMPLING_RATE, r->llMaxSamplingRate);
    ReadReg(hDrv, REG_MODULES, r->lModules);
    ReadReg(hDrv, REG_CHANNELS_PER_MODULE, lChannels);
    r->lChannels = ClampedProduct(lChannels, r->lModules);
    ReadReg(hDrv, REG_QUARTZ1_HZ, r->lQuartzHz[0]);
    ReadReg(hDrv, REG_QUARTZ2_HZ, r->lQuartzHz[1]);
    ReadReg(hDrv, REG_FEATURES, r->lFeatures);
    ReadReg(hDrv, REG_EXT_FEATURES, r->lExtFeatures);
    ReadReg(hDrv, REG_PRODUCTION_DATE, r->lProductionDate);
    ReadReg(hDrv, REG_BASE_VERSION, r->lBaseVersion);
    ReadReg(hDrv, REG_MODULE_A_VERSION, r->lModuleVersion[0]);
    ReadReg(hDrv, REG_EXT_MODULE_VERSION, r->lExtModuleVersion);
    for (int i = 0; i < 2; ++i)
        ReadReg(hDrv, REG_EXT_CLOCK_FEATURES0 + i, r->lExtClockFeatures[i]);
    for (int i = 0; i < 5; ++i)
        ReadReg(hDrv, REG_EXT_TRIG_FEATURES0 + i, r->lExtTrigFeatures[i]);
    ReadReg(hDrv, REG_TIMESTAMP_FEATURES, r->lTimestampFeatures);
    ReadReg(hDrv, REG_FW_MAIN_CONTROL, r->lFwMainControl);
    ReadReg(hDrv, REG_FW_CLOCK, r->lFwClock);
    ReadReg(hDrv, REG_FW_CONFIG, r->lFwConfig);
    ReadReg(hDrv, REG_FW_MODULE_A, r->lFwModuleA);
    ReadReg(hDrv, REG_FW_EXTENSION, r->lFwExtension);
    for (int i = 0; i < 4; ++i)
        ReadReg(hDrv, REG_PCI_INFO0 + i, r->lPciInfo[i]);

    const int lSeries = r->Series();
    if (IsPciExpressSeries(lSeries)) {
        for (int i = 0; i < 5; ++i)
            ReadReg(hDrv, REG_PCIE_INFO0 + i, r->lPcieInfo[i]);
        if (lSeries == 8)
            ReadReg(hDrv, REG_PXI_SLOT, r->lPxiSlot);
    }

    const bool bNewSeries = IsNewerSeries(lSeries);
    if (bNewSeries) {
        ReadReg(hDrv, REG_FW_MAIN_CONTROL_GOLDEN, r->lFwMainControlGolden);
        ReadReg(hDrv, REG_FW_MAIN_CONTROL_ACTIVE, r->lFwMainControlActive);
        ReadReg(hDrv, REG_FW_POWER, r->lFwPower);
        ReadReg(hDrv, REG_FW_POWER_ACTIVE, r->lFwPowerActive);
        ReadReg(hDrv, REG_FW_MODULE_A_ACTIVE, r->lFwModuleAActive);
        ReadReg(hDrv, REG_CUSTOM_MODIFICATION, r->lCustomModification);
        ReadReg(hDrv, REG_BASE_PCB, r->lBasePcb);
        ReadReg(hDrv, REG_MODULE_A_PCB, r->lModulePcb[0]);
        const int32_t lFeatures = r->lFeatures;
        if (lSeries == 7 || lSeries == 8) {
            if (lFeatures & (FEAT_HEXASYNC_SMALL | FEAT_DIGITAL_SMB))
                ReadReg(hDrv, REG_EXT_MODULE_PCB, r->lExtModulePcb);
            if (lFeatures & FEAT_HEXASYNC_SMALL)
                ReadReg(hDrv, REG_FW_EXTENSION_ACTIVE, r->lFwExtensionActive);
        } else if (lSeries == 9) {
            if (r->lModules > 1) {
                ReadReg(hDrv, REG_MODULE_B_PCB, r->lModulePcb[1]);
                ReadReg(hDrv, REG_FW_MODULE_B_ACTIVE, r->lFwModuleBActive);
            }
            if (lFeatures & FEAT_HEXASYNC) {
                ReadReg(hDrv, REG_EXT_MODULE_PCB, r->lExtModulePcb);
                ReadReg(hDrv, REG_FW_EXTENSION_ACTIVE, r->lFwExtensionActive);
            }
            if (lFeatures & FEAT_DIGITAL_OPTIONS) {
                ReadReg(hDrv, REG_OPT_MODULE_VERSION, r->lOptModuleVersion);
                ReadReg(hDrv, REG_OPT_MODULE_PCB, r->lOptModulePcb);
            }
        } else if (lSeries == 10) {
            if (lFeatures & FEAT_HEXASYNC_LARGE) {
                ReadReg(hDrv, REG_EXT_MODULE_PCB, r->lExtModulePcb);
                ReadReg(hDrv, REG_FW_EXTENSION_ACTIVE, r->lFwExtensionActive);
            }
        }
    }

    {
        void* pvBuffer = nullptr;
        uint64_t qwLen = 0;
        if (DrvLib_dwGetContBuf_i64(hDrv, BUFTYPE_DATA, &pvBuffer, &qwLen) == DRV_ERR_OK)
            r->llContBufLen = static_cast<int64_t>(qwLen);
    }

    ReadReg(hDrv, REG_DRIVER_VERSION, rlLibVersion);
    if ((rlLibVersion & 0xFFFF) > 1736) {
        ReadReg(hDrv, REG_MODULE_B_VERSION, r->lModuleVersion[1]);
        ReadReg(hDrv, REG_FW_MODULE_B, r->lFwModuleB);
    } else {
        r->lModuleVersion[1] = r->lModuleVersion[0];
        r->lFwModuleB = r->lFwModuleA;
    }

    r->lMultiPurposeCount = MultiPurposeCount(r);
    for (int i = 0; i < r->lMultiPurposeCount && i < MAX_MULTIPURPOSE; ++i)
        ReadReg(hDrv, REG_MULTI_PURPOSE_FEATURES0 + i, r->lMultiPurposeFeatures[i]);

    if (bNewSeries) {
        r->pszFwDescription = QByteArray();
        const uint32_t dwActive = static_cast<uint32_t>(r->lFwMainControlActive);
        if ((dwActive >> 24) != 0) {
            DrvLib_dwSetParam_i32(hDrv, REG_FW_VARIANT_INDEX, static_cast<int32_t>((dwActive >> 8) & 0xFF));
            char szText[100] = {};
            if (DrvLib_dwGetParam_ptr(hDrv, REG_FW_VARIANT_TEXT, szText, sizeof(szText)) == DRV_ERR_OK) {
                szText[sizeof(szText) - 1] = '\0';
                r->pszFwDescription = QByteArray(szText);
            }
        }
    } else {
        r->pszFwDescription = QByteArray();
    }

    switch (r->lFncType) {
    case 1:
        ReadReg(hDrv, REG_BITS_PER_SAMPLE, r->lBitsPerSample);
        ReadReg(hDrv, REG_CALIBRATION_DATE, r->lCalibrationDate);
        ReadReg64(hDrv, REG_ONBOARD_CALIB_DATE, r->llOnboardCalibDate);
        ReadReg(hDrv, REG_ANALOG_PATHS, r->lAnalogPaths);
        r->lAnalogPaths = Clamp(r->lAnalogPaths, MAX_ANALOG_PATHS);
        for (int p = 0; p < r->lAnalogPaths; ++p) {
            ANALOGPATH& rstPath = r->stAnalogPath[p];
            DrvLib_dwSetParam_i32(hDrv, REG_ANALOG_PATH_SELECT, p);
            ReadReg(hDrv, REG_PATH_RANGES, rstPath.lRanges);
            rstPath.lRanges = Clamp(rstPath.lRanges, MAX_PATH_RANGES);
            ReadReg(hDrv, REG_PATH_FEATURES, rstPath.lPathFeatures);
            for (int k = 0; k < rstPath.lRanges; ++k) {
                ReadReg(hDrv, REG_RANGE_MIN0 + k, rstPath.lRangeMin[k]);
                ReadReg(hDrv, REG_RANGE_MAX0 + k, rstPath.lRangeMax[k]);
                ReadReg(hDrv, REG_OFFSET_MIN0 + k, rstPath.lOffsetMin[k]);
                ReadReg(hDrv, REG_OFFSET_MAX0 + k, rstPath.lOffsetMax[k]);
            }
        }
        break;
    case 2:
        ReadReg(hDrv, REG_BITS_PER_SAMPLE, r->lBitsPerSample);
        ReadReg(hDrv, REG_CALIBRATION_DATE, r->lCalibrationDate);
        ReadRegLow(hDrv, REG_AO_OUTPUT_FEATURES, r->llOnboardCalibDate);
        break;
    case 4:
        ReadReg(hDrv, REG_DI_INPUT_FEATURES, r->lBitsPerSample);
        ReadReg(hDrv, REG_DI_THRESHOLD_MIN, r->lCalibrationDate);
        ReadRegLow(hDrv, REG_DI_THRESHOLD_MAX, r->llOnboardCalibDate);
        break;
    default:
        break;
    }
}

void CCardReader::ReadOpenFailureBasics(CARDINFO* pstCard)
{
    ReadTypeAndSerial(nullptr, pstCard);
    ReadReg(nullptr, REG_DEMO_CARD, pstCard->lDemoCard);
}

void CCardReader::ReadDemoBoxFields(drv_handle hDrv, CARDINFO* pstCard)
{
    ReadReg(hDrv, REG_BOX_TYPE, pstCard->lBoxType);
    ReadReg(hDrv, REG_BOX_SERIAL, pstCard->lBoxSerial);
    ReadReg(hDrv, REG_BOX_FEATURES, pstCard->lBoxFeatures);
    ReadReg(hDrv, REG_BOX_CUSTOM, pstCard->lBoxCustom);
    ReadReg(hDrv, REG_BOX_HW_VERSION, pstCard->lBoxHwVersion);
    ReadReg(hDrv, REG_BOX_FW_VERSION, pstCard->lBoxFwVersion);
    ReadReg64(hDrv, REG_BOX_MAC, pstCard->llBoxMac);
    int32_t lDate = 0;
    ReadReg(hDrv, REG_BOX_DATE, lDate);
    pstCard->lBoxWeek = static_cast<int32_t>(static_cast<uint32_t>(lDate) >> 16);
    pstCard->lBoxYear = lDate & 0xFFFF;
}

uint32_t CCardReader::FetchDriverError(QByteArray& rsText, drv_handle hDrv)
{
    uint32_t dwErrorReg = 0;
    int32_t lErrorValue = 0;
    char szText[2 * ZELM_ERRORTEXT_LEN] = {};
    const uint32_t dwError = DrvLib_dwGetErrorInfo_i32(hDrv, &dwErrorReg, &lErrorValue, szText);
    szText[sizeof(szText) - 1] = '\0';
    rsText = QByteArray(szText);
    return dwError;
}

QString CCardReader::OpenFailedText(const QByteArray& sDevice, const QByteArray& sError, const char* pszAdvice)
{
    return QStringLiteral("Open of card with handle ") + QString::fromLatin1(sDevice)
           + QStringLiteral(" failed with error:\n") + QString::fromLatin1(sError) + QStringLiteral("\n\n")
           + QString::fromLatin1(pszAdvice);
}

// --------------------------------------------------------------------------
// the local and demo cards

void CCardReader::ReadLocalCards(LOCALCARDS& rstCards, const ProgressFn& pfnProgress,
                                 const OpenFailedFn& pfnOpenFailed)
{
    auto Progress = [&](int lValue) {
        if (pfnProgress)
            pfnProgress(lValue);
    };
    Progress(0);

    CardList& rlistCards = rstCards.listCards;
    DrvLib_dwSetParam_i32(nullptr, REG_ENUM_INIT, 0);
    QVector<drv_handle> listHandles;
    int lHubCarriers = 0;

    rstCards.bBoundReached = true;   // until the driver reports the end of its list
    while (rlistCards.size() < MAX_LOCAL_DEVICES) {
        const QByteArray sNode = LocalNode(rlistCards.size());
        drv_handle hDrv = DrvLib_hOpen(sNode.constData());
        Progress(rlistCards.size() + 1);

        if (!hDrv) {
            QByteArray sError;
            const uint32_t dwError = FetchDriverError(sError);
            if (dwError == DRV_ERR_NO_DEVICE) {
                rstCards.bBoundReached = false;
                break;
            }
            rlistCards.append(FailedOpenRecord(sNode, dwError, sError, pfnOpenFailed));
            continue;
        }

        CARDINFO* pstCard = OpenedRecord(hDrv, sNode, rstCards);
        if (pstCard->bHubCarrier)
            ++lHubCarriers;
        rlistCards.append(pstCard);
        listHandles.append(hDrv);
    }

    KeyDemoBoxesWithoutHub(rlistCards, ReadHubs(rlistCards, lHubCarriers));

    for (drv_handle hDrv : qAsConst(listHandles))
        DrvLib_vClose(hDrv);
}

CARDINFO* CCardReader::FailedOpenRecord(const QByteArray& sNode, uint32_t dwError, const QByteArray& sError,
                                        const OpenFailedFn& pfnOpenFailed)
{
    CARDINFO* pstCard = new CARDINFO();
    pstCard->pszDeviceName = sNode;
    if (dwError == DRV_ERR_IN_USE) {
        pstCard->bInUse = true;
        CopyCardText(pstCard->szErrorText, "used by other application");
        ReadOpenFailureBasics(pstCard);
        if (pstCard->lDemoCard) {
            ReadReg(nullptr, REG_FEATURES, pstCard->lFeatures);
            if (pstCard->IsDemoBoxMember()) {
                pstCard->pszIP = QByteArrayLiteral("DemoTarvio");
                ReadDemoBoxFields(nullptr, pstCard);
            }
        }
    } else if (dwError == DRV_ERR_POWER_CYCLE) {
        pstCard->bPowerCycleNeeded = true;
        CopyCardText(pstCard->szErrorText, "power cycle needed");
        ReadOpenFailureBasics(pstCard);
    } else {
        // Type and serial number belong to the failed card only until the
        // next call, so they are read before the warning runs its loop.
        pstCard->bOpenError = true;
        CopyCardText(pstCard->szErrorText, sError.constData());
        ReadOpenFailureBasics(pstCard);
        if (pfnOpenFailed)
            pfnOpenFailed(OpenFailedText(sNode, sError, kLogFileAdvice));
    }
    return pstCard;
}

CARDINFO* CCardReader::OpenedRecord(drv_handle hDrv, const QByteArray& sNode, LOCALCARDS& rstCards)
{
    CARDINFO* pstCard = new CARDINFO();
    pstCard->pszDeviceName = sNode;
    ReadReg(hDrv, REG_MAPPING_STATE, pstCard->lMappingState);
    if (pstCard->lMappingState == 2) {
        ReadTypeAndSerial(hDrv, pstCard);
        return pstCard;
    }

    ReadReg(hDrv, REG_DEMO_CARD, pstCard->lDemoCard);
    ReadCardInfo(hDrv, pstCard, rstCards.lLibVersion);
    if (pstCard->IsDemoBoxMember())
        ReadDemoBoxFields(hDrv, pstCard);

    const int lSeries = pstCard->Series();
    if (IsOlderSeries(lSeries) && rstCards.lKernelVersionOldgen == -1)
        ReadReg(hDrv, REG_KERNEL_VERSION, rstCards.lKernelVersionOldgen);
    else if (IsNewerSeries(lSeries) && rstCards.lKernelVersionNewgen == -1)
        ReadReg(hDrv, REG_KERNEL_VERSION, rstCards.lKernelVersionNewgen);

    if (pstCard->HasHubOption()) {
        pstCard->bHubCarrier = true;
        pstCard->lSyncError = 0;
        pstCard->lHubCardCount = DefaultHubCardCount(pstCard);
        for (int n = 0; n < MAX_HUB_CONNECTORS; ++n)
            pstCard->lHubCardIndex[n] = -1;
    }
    return pstCard;
}

int CCardReader::ReadHubs(CardList& rlistCards, int lHubCarriers)
{
    // "sync<s>" belongs to the s-th carrier in list order.
    int lDemoBoxes = 0;
    int lCarrier = 0;
    for (CARDINFO* pstCarrier : qAsConst(rlistCards)) {
        if (!pstCarrier->bHubCarrier)
            continue;
        const QByteArray sHub = QByteArrayLiteral("sync") + QByteArray::number(lCarrier);
        ++lCarrier;
        drv_handle hHub = DrvLib_hOpen(sHub.constData());
        if (!hHub) {
            QByteArray sError;
            pstCarrier->lSyncError = static_cast<int32_t>(FetchDriverError(sError));
            CopyCardText(pstCarrier->szSyncErrorText, sError.constData());
            continue;
        }
        ReadReg(hHub, REG_SYNC_CONNECTOR_COUNT, pstCarrier->lHubCardCount);
        pstCarrier->lHubCardCount = Clamp(pstCarrier->lHubCardCount, MAX_HUB_CONNECTORS);
        const int32_t lCards = rlistCards.size();
        for (int n = 0; n < pstCarrier->lHubCardCount; ++n) {
            ReadReg(hHub, REG_SYNC_CARD_INDEX0 + n, pstCarrier->lHubCardIndex[n]);
            if (pstCarrier->lHubCardIndex[n] < -1 || pstCarrier->lHubCardIndex[n] >= lCards)
                pstCarrier->lHubCardIndex[n] = -1;
            ReadReg(hHub, REG_SYNC_CABLE0 + n, pstCarrier->lHubConnector[n]);
        }
        if (pstCarrier->IsDemoBoxMember()) {
            const QByteArray sKey = DemoBoxKey(lDemoBoxes);
            for (int n = 0; n < pstCarrier->lHubCardCount; ++n) {
                const int32_t lIndex = pstCarrier->lHubCardIndex[n];
                if (lIndex != -1)
                    rlistCards.at(lIndex)->pszIP = sKey;
            }
            pstCarrier->pszIP = sKey;
            ++lDemoBoxes;
        }
        DrvLib_vClose(hHub);
        pstCarrier->lSyncError = 0;
        if (lCarrier >= lHubCarriers)
            break;
    }
    return lDemoBoxes;
}

void CCardReader::KeyDemoBoxesWithoutHub(CardList& rlistCards, int lDemoBoxes)
{
    // Demo-box members that no hub named (a one-card box, a hub that did not
    // open, a member held by another program) join the box of their serial
    // number, or get a key of their own; one node per box either way.
    for (CARDINFO* pstCard : qAsConst(rlistCards)) {
        if (!pstCard->IsDemoBoxMember())
            continue;
        if (!pstCard->pszIP.isEmpty() && pstCard->pszIP != QByteArrayLiteral("DemoTarvio"))
            continue;
        QByteArray sKey;
        for (const CARDINFO* pstOther : qAsConst(rlistCards)) {
            if (pstOther != pstCard && pstOther->IsDemoBoxMember()
                && pstOther->lBoxSerial == pstCard->lBoxSerial && pstOther->pszIP.startsWith("DemoTarvio")
                && pstOther->pszIP != QByteArrayLiteral("DemoTarvio")) {
                sKey = pstOther->pszIP;
                break;
            }
        }
        if (sKey.isEmpty())
            sKey = DemoBoxKey(lDemoBoxes++);
        pstCard->pszIP = sKey;
    }
}

bool CCardReader::DeviceAfterBound()
{
    const QByteArray sNode = LocalNode(MAX_LOCAL_DEVICES);
    if (drv_handle hDrv = DrvLib_hOpen(sNode.constData())) {
        DrvLib_vClose(hDrv);
        return true;
    }
    QByteArray sError;
    return FetchDriverError(sError) != DRV_ERR_NO_DEVICE;
}
