// The one device record for local, demo, remote and cached devices, the
// record lists of the main dialog and the search of a list by serial number.
#ifndef ZELM_CARDINFO_H
#define ZELM_CARDINFO_H

#include <QByteArray>
#include <QVector>
#include <cstdint>

#include "driverdefs/drvdefs.h"
#include "driverdefs/featurebits.h"

class QTreeWidgetItem;

#define CARDINFO_TEXT_LEN   200
#define MAX_ANALOG_PATHS    2
#define MAX_PATH_RANGES     10
#define MAX_HUB_CONNECTORS  16
#define MAX_MULTIPURPOSE    20
// Device nodes "/dev/zelm0" up to this many are tried by the enumeration: far
// more than the cards of any computer plus the 99 demo cards and the mapped
// remote cards, and a stop against a driver that never reports the end.
#define MAX_LOCAL_DEVICES   4096

// One analog input path.
struct ANALOGPATH {
    int32_t lRanges = 0;                        // 3000
    int32_t lPathFeatures = 0;                  // 3101
    int32_t lRangeMin[MAX_PATH_RANGES] = {};    // 4000 + k, mV
    int32_t lRangeMax[MAX_PATH_RANGES] = {};    // 4100 + k, mV
    int32_t lOffsetMin[MAX_PATH_RANGES] = {};   // 4200 + k
    int32_t lOffsetMax[MAX_PATH_RANGES] = {};   // 4300 + k
};

// LAN-box data block (lBoxType .. llBoxMac), see pstBoxInfo.
struct CARDINFO;

// Strings are owned by the record (QByteArray: a null array means "none").
struct CARDINFO {
    QByteArray pszDeviceName;        // "/dev/zelm%d", VISA string or cached address
    drv_handle hDrv = nullptr;       // remote card held open by the remote enumeration
    bool bInUse = false;
    bool bOpenError = false;
    bool bPowerCycleNeeded = false;
    bool bAccessRestricted = false;
    bool bNetworkTimeout = false;
    char szErrorText[CARDINFO_TEXT_LEN] = {};
    bool bRemote = false;
    int32_t lMappingState = 0;
    QByteArray pszIP;
    int32_t lInstance = 0;
    QByteArray pszVISA;
    QTreeWidgetItem* poCardItem = nullptr;   // not owned
    int32_t lDemoCard = 0;
    int32_t lCardType = 0;
    int32_t lSerialNumber = 0;
    int64_t llMemSize = 0;
    int64_t llMaxSamplingRate = 0;
    int32_t lFeatures = 0;
    int32_t lExtFeatures = 0;
    int32_t lFncType = 0;
    int32_t lCustomModification = 0;
    int32_t lPciInfo[4] = {};
    int32_t lPcieInfo[5] = {};
    int32_t lPxiSlot = 0;
    int32_t lBaseVersion = 0;
    int32_t lBasePcb = 0;
    int32_t lProductionDate = 0;
    int32_t lQuartzHz[2] = {};
    int32_t lModules = 0;
    int32_t lChannels = 0;
    int32_t lModuleVersion[2] = {};
    int32_t lModulePcb[2] = {};
    QByteArray pszDisplayName;
    int32_t lExtClockFeatures[2] = {};
    int32_t lExtTrigFeatures[5] = {};
    int32_t lTimestampFeatures = 0;
    int32_t lMultiPurposeCount = 0;
    int32_t lMultiPurposeFeatures[MAX_MULTIPURPOSE] = {};
    int32_t lFwMainControl = 0;
    int32_t lFwMainControlGolden = 0;
    int32_t lFwMainControlActive = 0;
    int32_t lFwClock = 0;
    int32_t lFwConfig = 0;
    int32_t lFwModuleA = 0;
    int32_t lFwModuleB = 0;
    int32_t lFwModuleAActive = 0;
    int32_t lFwModuleBActive = 0;
    int32_t lFwExtension = 0;
    int32_t lFwExtensionActive = 0;
    int32_t lFwPower = 0;
    int32_t lFwPowerActive = 0;
    QByteArray pszFwDescription;
    int64_t llContBufLen = 0;
    int32_t lBitsPerSample = 0;
    int32_t lCalibrationDate = 0;
    int64_t llOnboardCalibDate = 0;
    int32_t lAnalogPaths = 0;
    ANALOGPATH stAnalogPath[MAX_ANALOG_PATHS];
    int32_t lExtModuleVersion = 0;
    int32_t lExtModulePcb = 0;
    int32_t lOptModuleVersion = 0;
    int32_t lOptModulePcb = 0;
    bool bHubCarrier = false;
    int32_t lSyncError = 0;
    char szSyncErrorText[CARDINFO_TEXT_LEN] = {};
    int32_t lHubCardCount = 0;
    int32_t lHubCardIndex[MAX_HUB_CONNECTORS] = {};
    int32_t lHubConnector[MAX_HUB_CONNECTORS] = {};
    int32_t lBoxType = 0;
    int32_t lBoxSerial = 0;
    int32_t lBoxWeek = 0;
    int32_t lBoxYear = 0;
    int32_t lBoxFeatures = 0;
    int32_t lBoxCustom = 0;
    int32_t lBoxHwVersion = 0;
    int32_t lBoxFwVersion = 0;
    int64_t llBoxMac = 0;
    const CARDINFO* pstBoxInfo = nullptr;   // not owned: record carrying this card's LAN-box block

    int Series() const { return CARDTYPE_SERIES(lCardType); }
    // Part of a LAN box: a remote box's card, or a demo card of a demo box.
    bool IsTarvioMember() const { return (lFeatures & FEAT_TARVIO_MEMBER) != 0; }
    bool IsDemoBoxMember() const { return lDemoCard != 0 && IsTarvioMember(); }
    // The card has a synchronisation hub option (small or large).
    bool HasHubOption() const { return (lFeatures & FEAT_HEXASYNC) != 0; }
};

// Ordered list of records owned by the main dialog.
typedef QVector<CARDINFO*> CardList;

// The first record of the list with this serial number, null when none has it.
// Serial number 0 names no card: a record whose serial number is not known
// (a cached card of a box that was off) never matches.
CARDINFO* FindCardBySerial(const CardList& list, int32_t lSerialNumber);

// Copies at most CARDINFO_TEXT_LEN - 1 bytes and always terminates.
void CopyCardText(char (&szDest)[CARDINFO_TEXT_LEN], const char* pszSource);

#endif
