#include "mainwindow/zelmcontrol.h"

#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QMessageBox>
#include <QProgressDialog>
#include <QSettings>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QSysInfo>
#include <QTimer>
#include <QTimerEvent>
#include <QTreeWidgetItem>

#include <cstdio>
#include <cstring>
#include <memory>

#include "tables/cardtables.h"
#include "system/debuglog.h"
#include "setupdialogs/devicemapping.h"
#include "program/quitsignals.h"
#include "binding/drvlib.h"
#include "program/globals.h"
#include "program/links.h"
#include "program/messagebox.h"
#include "setupfile/setupfile.h"
#include "versioncheck/zelm_checkfornewversion.h"

int32_t g_lDiscoveryTicks = 0;

namespace {

const char* const kSettingsOrganisation = "Korvanex GmbH";
const char* const kSettingsApplication = "ZelmControl";

// Data role of a card node that carries its record (see the device tree).
const int kRoleCardInfo = Qt::UserRole + 1;

#if defined(__aarch64__)
const char* const kBuildArchitecture = " AARCH64";
#elif defined(__x86_64__)
const char* const kBuildArchitecture = " X86_64";
#else
const char* const kBuildArchitecture = nullptr;   // taken from Qt at run time
#endif

QString ArchitectureText()
{
    if (kBuildArchitecture)
        return QString::fromLatin1(kBuildArchitecture);
    return QLatin1Char(' ') + QSysInfo::buildCpuArchitecture().toUpper();
}

// "%1.%2 Build %3" of a driver version word.
QString VersionWordText(int32_t lVersion)
{
    const uint32_t dwVersion = static_cast<uint32_t>(lVersion);
    return QStringLiteral("%1.%2 Build %3")
        .arg(dwVersion >> 24)
        .arg((dwVersion >> 16) & 0xFF, 2, 10, QLatin1Char('0'))
        .arg(dwVersion & 0xFFFF);
}

int32_t ReadReg(drv_handle hDrv, int32_t lRegister, int32_t& rlField)
{
    int32_t lValue = 0;
    if (DrvLib_dwGetParam_i32(hDrv, lRegister, &lValue) == DRV_ERR_OK)
        rlField = lValue;
    return rlField;
}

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

} // namespace

// The driver's last error (code and text) after a failed call with the null handle.
uint32_t CZelMControl::FetchDriverError(QByteArray& rsText)
{
    uint32_t dwErrorReg = 0;
    int32_t lErrorValue = 0;
    char szText[2 * ZELM_ERRORTEXT_LEN] = {};
    const uint32_t dwError = DrvLib_dwGetErrorInfo_i32(nullptr, &dwErrorReg, &lErrorValue, szText);
    szText[sizeof(szText) - 1] = '\0';
    rsText = QByteArray(szText);
    return dwError;
}

void CZelMControl::ShowNoCardFound()
{
    ShowBox(this, QMessageBox::Warning, QStringLiteral("Driver Open"),
            QStringLiteral("No card found in the system. Please check that the kernel driver has been loaded\n"
                           "if you have some cards physically installed in the system.\n\n"
                           "For demo cards and access to remote cards or digitizerTARVIO/generatorTARVIO the "
                           "kernel driver doesn't need to be loaded.\n\n"
                           "Please also check that all other programs that access the cards are closed!"));
}

// --------------------------------------------------------------------------
// construction and destruction

CZelMControl::CZelMControl(bool* pbStartError, int lCustomStyle, QWidget* poParent, Qt::WindowFlags oFlags)
    : QDialog(poParent, oFlags)
{
    // The images are compiled into the application library; make sure the
    // linker keeps them wherever the dialog is used.
    Q_INIT_RESOURCE(resources);

    m_pbStartError = pbStartError ? pbStartError : &m_bStartErrorLocal;
    *m_pbStartError = false;
    m_lCustomStyle = lCustomStyle;

    setupUi(this);
    ShowCheckFailed(false, QString());

    if (lCustomStyle == ZELM_CUSTOMSTYLE_OEM) {
        logo->setPixmap(QPixmap(QStringLiteral(":/resources/customstyle/vexa_logo.png")));
    } else {
        poLabelDevelopedBy->hide();
        poLabelDevelopedByLogo->hide();
    }
    // Through the pixmap cache: a later dialog does not decode the image again.
    setWindowIcon(QIcon(QPixmap(QStringLiteral(":/resources/images/korvanex_control.png"))));

    m_poVersionCheck = new ZELM_CheckForNewVersion(this);
    connect(m_poVersionCheck, SIGNAL(sigExecUpdate(bool,const QString&)), this,
            SLOT(slExecUpdate(bool,const QString&)));
    connect(m_poVersionCheck, SIGNAL(sigSendMessage(int,const QString&,const QString&)), this,
            SLOT(slShowMessageBox(int,const QString&,const QString&)));
    connect(m_poVersionCheck, SIGNAL(sigErrorOccurred(const QString&)), this,
            SLOT(slVersionCheckFailed(const QString&)));

    m_poCards->header()->setSectionResizeMode(QHeaderView::Interactive);
    m_poCards->setColumnWidth(0, 200);

    // The mapping reads the user's stored tables before the switch goes off for
    // this start; the user's switch is the one the running instances remember
    // (another instance may have switched the file's off already).
    m_poDeviceMapping = new CDeviceMapping(poTableWidgetMapDevLocal, poTableWidgetMapDevRemote,
                                           poButtonMapDevRemoteAdd, poButtonMapDevRemoteRemove);
    m_poDeviceMapping->SetMappingEnabled(m_oMappingSwitch.SwitchOff());

    if (SetupSectionExists("HexasyncDisabled", false)) {
        SetupDeleteSection("HexasyncDisabled");
        m_bHexasyncReenabled = true;
    }

    QSettings oSettings(QString::fromLatin1(kSettingsOrganisation), QString::fromLatin1(kSettingsApplication));
    {
        const QString sKey = QStringLiteral("DisableVJLogging");
        g_bDisableVJLogging = oSettings.contains(sKey) ? oSettings.value(sKey).toBool() : true;
    }

    const uint32_t dwLoad = DrvLib_dwLoad();
    if (dwLoad != DRV_LOAD_OK) {
        if (dwLoad == DRV_LOAD_NO_LIBRARY) {
            ShowBox(this, QMessageBox::Critical, QStringLiteral("Driver Library Error"),
                    QStringLiteral("\"libzelm_linux.so\" could not be loaded"));
        } else if (dwLoad == DRV_LOAD_MISSING_ENTRY) {
            ShowBox(this, QMessageBox::Critical, QStringLiteral("Driver Library Error"),
                    QStringLiteral("\"libzelm_linux.so\" initialization error.\n"
                                   "Please check %1 for an updated version of the driver.")
                        .arg(MakerSiteAddress()));
        }
        SetStartError();
        return;
    }

    char szLogLine[512];
    snprintf(szLogLine, sizeof(szLogLine), "Korvanex Veljaro %s", ZELM_VERSION_TEXT);
    DrvLib_dwDefTransfer_i64(nullptr, BUFTYPE_LOGTEXT, 0, 0, szLogLine, 0, 0);
    snprintf(szLogLine, sizeof(szLogLine), "%s", "********************************");
    DrvLib_dwDefTransfer_i64(nullptr, BUFTYPE_LOGTEXT, 0, 0, szLogLine, 0, 0);

    connect(m_poButtonQuit, SIGNAL(clicked()), this, SLOT(slOnQuitClicked()));
    connect(m_poButtonAddDemo, SIGNAL(clicked()), this, SLOT(slAddDemo()));
    connect(m_poButtonEditDemo, SIGNAL(clicked()), this, SLOT(slEditDemo()));
    connect(m_poButtonDelete, SIGNAL(clicked()), this, SLOT(slDeleteDevice()));
    connect(m_poButtonCalibration, SIGNAL(clicked()), this, SLOT(slCalibrate()));
    connect(m_poButtonMemTest, SIGNAL(clicked()), this, SLOT(slMemTest()));
    connect(m_poButtonMonitor, SIGNAL(clicked()), this, SLOT(slMonitor()));
    connect(m_poButtonSpeedTest, SIGNAL(clicked()), this, SLOT(slSpeedTest()));
    connect(m_poButtonFWUpgrade, SIGNAL(clicked()), this, SLOT(slFirmwareUpdate()));
    connect(m_poButtonDiscovery, SIGNAL(clicked()), this, SLOT(slDiscovery()));
    connect(m_poButtonUpdateCached, SIGNAL(clicked()), this, SLOT(slUpdateCachedCards()));
    connect(m_poButtonAddTarvioManually, SIGNAL(clicked()), this, SLOT(slAddTarvioManually()));
    connect(m_poButtonCardID, SIGNAL(clicked()), this, SLOT(slCardID()));
    connect(m_poButtonOpenLogFile, SIGNAL(clicked()), this, SLOT(slOpenLogFile()));
    connect(m_poButtonSupportInfo, SIGNAL(clicked()), this, SLOT(slShowSupportInfo()));
    connect(poToolButtonDownloads, SIGNAL(clicked()), this, SLOT(slWebDownloads()));
    connect(poButtonDownloads, SIGNAL(clicked()), this, SLOT(slWebDownloads()));
    connect(poToolButtonKnowledge, SIGNAL(clicked()), this, SLOT(slWebKnowledge()));
    connect(poButtonKnowledge, SIGNAL(clicked()), this, SLOT(slWebKnowledge()));
    connect(poPushButtonFWSwitch, SIGNAL(clicked()), this, SLOT(slFirmwareSwitch()));
    connect(m_poLogLevel, SIGNAL(currentIndexChanged(int)), this, SLOT(slLogSettingsChanged()));
    connect(m_poLogPath, SIGNAL(textChanged(const QString&)), this, SLOT(slLogSettingsChanged()));
    connect(m_poLogAppend, SIGNAL(toggled(bool)), this, SLOT(slLogSettingsChanged()));
    connect(m_poButtonPath, SIGNAL(clicked()), this, SLOT(slSelectPath()));
    connect(poPushButtonCheckNewVersion, SIGNAL(clicked()), this, SLOT(slNewSoftwareVersionsCheck()));
    poCheckBoxNewVersionCheckOnStart->hide();

    connect(this, SIGNAL(sigUpdateInfo()), this, SLOT(slUpdateDriverInfo()), Qt::DirectConnection);
    connect(this, SIGNAL(sigUpdateInfo()), this, SLOT(slUpdateCardInfo()), Qt::DirectConnection);
    connect(this, SIGNAL(sigUpdateInfo()), this, SLOT(slUpdateCardInfoCachedCards()), Qt::DirectConnection);
    connect(this, SIGNAL(sigLoadCachedCards()), this, SLOT(slLoadCachedCards()), Qt::DirectConnection);
    connect(this, SIGNAL(sigReloadDriver()), this, SLOT(slReloadDriver()), Qt::DirectConnection);
    connect(this, SIGNAL(sigCleanDriver(bool)), this, SLOT(slCleanDriver(bool)), Qt::DirectConnection);
    connect(this, SIGNAL(sigUpdateButtons()), this, SLOT(slUpdateButtons()), Qt::DirectConnection);

    connect(m_poCards, SIGNAL(itemExpanded(QTreeWidgetItem*)), this, SLOT(slItemExpanded(QTreeWidgetItem*)));
    connect(m_poCards, SIGNAL(currentItemChanged(QTreeWidgetItem*,QTreeWidgetItem*)), this,
            SLOT(slCardSelectionChanged(QTreeWidgetItem*)));
    connect(m_poTab, SIGNAL(currentChanged(int)), this, SLOT(slTabChanged(int)));
    connect(poGroupDevMapping, SIGNAL(clicked(bool)), this, SLOT(slSetDeviceMapping(bool)));

    m_poPrevTab = m_poTabCard;
    m_stDemoSelection.lCardType = DEFAULT_DEMO_CARD_TYPE;
    m_stDemoSelection.lMemSizeMB = -1;
    m_stDemoSelection.lSyncGroup = -1;
    m_bFirstEnumeration = true;
    m_bCardsLoaded = false;

    // The actions that need a current record stay disabled until the first
    // button update, also when the setup check below ends the start.
    m_poButtonEditDemo->setEnabled(false);
    m_poButtonCalibration->setEnabled(false);
    m_poButtonSpeedTest->setEnabled(false);
    m_poButtonFWUpgrade->setEnabled(false);
    poPushButtonFWSwitch->setEnabled(false);
    m_poButtonMonitor->setEnabled(false);
    m_poButtonMemTest->setEnabled(false);
    m_poButtonCardID->setEnabled(false);
    m_poButtonUpdateCached->setEnabled(false);
    m_poButtonDelete->setEnabled(false);
    m_poTab->setCurrentIndex(0);

    {
        uint32_t dwLogLevel = 0;
        const bool bSection = SetupSectionExists("Debug", true);
        std::string sFailure = bSection ? std::string() : SetupLastFailure();
        const bool bLevel = SetupReadInt("Debug", "LogLevel", &dwLogLevel, 1, true);
        if (!bLevel && sFailure.empty())
            sFailure = SetupLastFailure();
        g_lLogLevel = static_cast<int32_t>(dwLogLevel);
        if (!bSection || !bLevel) {
            // A script learns which file failed and why.
            QString sText = QStringLiteral("Read of current setup failed");
            if (g_bAutoMode && !sFailure.empty())
                sText += QStringLiteral(": ") + QString::fromLocal8Bit(sFailure.c_str());
            ShowBox(this, QMessageBox::Warning, QStringLiteral("Setup"), sText);
            return;
        }
    }

    m_poLineEditVJVersion->setText(QStringLiteral("%1.%2 build %3")
                                       .arg(ZELM_VERSION_MAJOR)
                                       .arg(ZELM_VERSION_MINOR, 2, 10, QLatin1Char('0'))
                                       .arg(ZELM_VERSION_BUILD)
                                   + QStringLiteral(" (64 bit)"));

    emit sigLoadCachedCards();
    emit sigReloadDriver();

    if (!m_listLocalCards.isEmpty())
        m_pstCurrentCard = m_listLocalCards.first();
    else if (!m_listRemoteCards.isEmpty())
        m_pstCurrentCard = m_listRemoteCards.first();
    else if (!m_listCachedCards.isEmpty())
        m_pstCurrentCard = m_listCachedCards.first();
    else
        m_pstCurrentCard = nullptr;

    emit sigUpdateInfo();

    if (g_bAutoMode) {
        // Serial number 0 names no card (no -n given): a card whose serial number
        // is not known, such as a cached one of a box that was off, never matches.
        auto Named = [](const CARDINFO* pstCard) {
            return g_lSelectSerialNumber != 0 && pstCard->lSerialNumber == g_lSelectSerialNumber;
        };
        bool bFound = false;
        for (CARDINFO* pstCard : qAsConst(m_listLocalCards)) {
            if (Named(pstCard)) {
                m_pstCurrentCard = pstCard;
                if (m_listLocalCards.first()->poCardItem)
                    m_listLocalCards.first()->poCardItem->setSelected(false);
                bFound = true;
                break;
            }
        }
        if (!bFound && !m_listCachedCards.isEmpty()) {
            for (CARDINFO* pstCard : qAsConst(m_listCachedCards)) {
                if (pstCard->poCardItem)
                    pstCard->poCardItem->setSelected(true);
            }
            slUpdateCachedCards();
            emit sigUpdateInfo();
            for (CARDINFO* pstCard : qAsConst(m_listRemoteCards)) {
                if (Named(pstCard)) {
                    m_pstCurrentCard = pstCard;
                    if (m_listRemoteCards.first()->poCardItem)
                        m_listRemoteCards.first()->poCardItem->setSelected(false);
                    bFound = true;
                    break;
                }
            }
        }
        // The window keeps the first card selected, but the run tests nothing.
        m_bNamedCardMissing = g_lSelectSerialNumber != 0 && !bFound;
    }

    emit sigUpdateButtons();

    if (m_pstCurrentCard && m_pstCurrentCard->poCardItem)
        m_poCards->setCurrentItem(m_pstCurrentCard->poCardItem);
    m_poCards->setFocus();

    for (int i = 0; i < m_listLocalCards.size(); ++i) {
        const CARDINFO* pstCard = m_listLocalCards.at(i);
        if (pstCard->lDemoCard == 0 && !pstCard->bRemote)
            m_poDeviceMapping->AddLocalDevice(i, pstCard->lCardType, pstCard->lSerialNumber);
    }
    if (!m_poDeviceMapping->ValidateLocalMapping())
        ShowBox(this, QMessageBox::Warning, QStringLiteral("Device Mapping"), m_poDeviceMapping->GetMappingError());

    const bool bMapping = m_poDeviceMapping->IsMappingEnabled();
    poGroupDevMapping->setChecked(bMapping);
    slSetDeviceMapping(bMapping);

    slUpdateWindowTitle();
    SetTravixPath();
    m_poCards->setColumnWidth(0, 250);

    {
        const QVariant vGeometry = oSettings.value(QStringLiteral("Geometry"));
        if (vGeometry.isValid())
            restoreGeometry(vGeometry.toByteArray());
    }
    show();

    if (m_bHexasyncReenabled) {
        ShowBox(this, QMessageBox::Information, QStringLiteral("All Hexa-Syncs enabled"),
                QStringLiteral("All deactivated hexa-syncs were reactivated. If you still want to deactivate the "
                               "hexa-syncs, you have to disable them again before closing the Korvanex Veljaro."));
    }
}

CZelMControl::~CZelMControl()
{
    // A discovery task still writes into its buffers and calls the library.
    WaitForDiscoveryTask();
    FreeDiscoveryBuffers();
    if (m_bDiscoveryRunning) {
        m_bDiscoveryRunning = false;
        g_bRefreshBusy = false;
        g_listDiscoveryButtons.clear();
        QApplication::restoreOverrideCursor();
    }
    // Without an enumeration since the last clean there are no local records,
    // and the clean would only complain about it.
    if (m_bCardsLoaded)
        emit sigCleanDriver(true);
    ReleaseList(m_listLocalCards);
    ReleaseList(m_listRemoteCards);
    ReleaseList(m_listCachedCards);

    // The start switched the mapping off for the driver; every way out puts the
    // user's state back once no other instance runs (the quit sequence also
    // stores the tables). A quit signal ends the program without the quit
    // sequence: the tables are stored here.
    if (m_poDeviceMapping) {
        if (CQuitSignals::QuitSignalReceived())
            m_poDeviceMapping->slStoreDeviceMapping();
        m_oMappingSwitch.PutBack(m_poDeviceMapping->IsMappingEnabled());
        delete m_poDeviceMapping;
        m_poDeviceMapping = nullptr;
    }
    DrvLib_vUnload();
}

// --------------------------------------------------------------------------
// driver information and window title

void CZelMControl::slUpdateDriverInfo()
{
    m_lLibVersion = 0;
    m_lDriverType = 0;
    ReadReg(nullptr, REG_DRIVER_VERSION, m_lLibVersion);
    ReadReg(nullptr, REG_DRIVER_TYPE, m_lDriverType);

    if (m_lLibVersion != 0 && (m_lLibVersion & 0xFFFF) < ZELM_MIN_DRIVER_BUILD) {
        ShowBox(this, QMessageBox::Warning, QStringLiteral("Veljaro - driver version mismatch"),
                QStringLiteral("The installed hardware driver version is too old to run this version of the "
                               "veljaro. Please update the driver to the latest version.\n\nThe veljaro needs at "
                               "least driver build %1 to run properly.")
                    .arg(ZELM_MIN_DRIVER_BUILD));
        SetStartError();
    }

    m_poDriverVersion->setText(VersionWordText(m_lLibVersion));

    auto KernelText = [](int32_t lVersion, const char* pszMissing) {
        if (lVersion == 0)
            return QStringLiteral("not used in demo mode");
        if (lVersion == -1)
            return QString::fromLatin1(pszMissing);
        return VersionWordText(lVersion);
    };
    m_poKernelVersion_Oldgen->setText(
        KernelText(m_lKernelVersionOldgen, "kernel driver not loaded or no Ka7/Ka9 card in the PC"));
    m_poKernelVersion_Newgen->setText(
        KernelText(m_lKernelVersionNewgen, "kernel driver not loaded or no Lu6/Lu9/Ny3/Ro4 card in the PC"));

    QString sType;
    switch (m_lDriverType) {
    case 1: sType = QStringLiteral("Linux 32 Bit"); break;
    case 7: sType = QStringLiteral("Linux 64 Bit"); break;
    case 4: sType = QStringLiteral("Windows 32 Bit"); break;
    case 5: sType = QStringLiteral("Windows 64 Bit"); break;
    case 6: sType = QStringLiteral("Windows WOW64"); break;
    default: sType = QStringLiteral("unknown"); break;
    }
    m_poDriverType->setText(sType);
}

void CZelMControl::slUpdateWindowTitle()
{
    QString sTitle = QStringLiteral("Korvanex Veljaro");
    sTitle += QStringLiteral(" V%1.%2").arg(ZELM_VERSION_MAJOR).arg(ZELM_VERSION_MINOR, 2, 10, QLatin1Char('0'));
    sTitle += ArchitectureText();
    if (m_lLibVersion != 0) {
        const uint32_t dwVersion = static_cast<uint32_t>(m_lLibVersion);
        sTitle += QStringLiteral(" (Lib V%1.%2)")
                      .arg(dwVersion >> 24)
                      .arg((dwVersion >> 16) & 0xFF, 2, 10, QLatin1Char('0'));
    }
    sTitle += QStringLiteral(" (Loglevel %1)").arg(g_lLogLevel);
    sTitle += QStringLiteral(" [") + QSysInfo::machineHostName() + QStringLiteral("]");
    setWindowTitle(sTitle);
}

void CZelMControl::ShowCheckFailed(bool bShow, const QString& sMessage)
{
    poLabelCheckFailedBracketOpen->setVisible(bShow);
    poLabelCheckFailed->setVisible(bShow);
    poLabelCheckFailedBracketClose->setVisible(bShow);
    poLabelCheckFailed->setToolTip(bShow && !sMessage.isEmpty() ? QStringLiteral("Error: ") + sMessage : QString());
}

void CZelMControl::slVersionCheckFailed(const QString& sErrorMessage)
{
    ShowCheckFailed(true, sErrorMessage);
}

void CZelMControl::slShowMessageBox(int lMBoxType, const QString& sTitle, const QString& sMessage)
{
    switch (lMBoxType) {
    case 0: ShowBox(this, QMessageBox::Information, sTitle, sMessage); break;
    case 1: ShowBox(this, QMessageBox::Warning, sTitle, sMessage); break;
    case 2: ShowBox(this, QMessageBox::Critical, sTitle, sMessage); break;
    default: break;
    }
}

// --------------------------------------------------------------------------
// quit

void CZelMControl::slOnQuitClicked()
{
    m_bQuitRefused = false;
    // The library must not be unloaded under a running discovery call.
    WaitForDiscoveryTask();
    m_poDeviceMapping->slStoreDeviceMapping();

    // Written anew each time: a refused quit that runs again leaves no stale keys.
    if (SetupSectionExists("HexasyncDisabled", false))
        SetupDeleteSection("HexasyncDisabled");
    if (!m_oDisabledHexasync.isEmpty()) {
        SetupSectionExists("HexasyncDisabled", true);
        for (int i = 0; i < m_oDisabledHexasync.size(); ++i) {
            const QByteArray sKey = QByteArrayLiteral("SN") + QByteArray::number(i);
            SetupWriteInt("HexasyncDisabled", sKey.constData(), static_cast<uint32_t>(m_oDisabledHexasync.at(i)),
                          true);
        }
    }

    {
        QSettings oSettings(QString::fromLatin1(kSettingsOrganisation), QString::fromLatin1(kSettingsApplication));
        oSettings.setValue(QStringLiteral("Geometry"), saveGeometry());
        oSettings.sync();
    }

    if (m_poPrevTab == m_poTabSupport && !ApplyRegistrySettings()) {
        m_bQuitRefused = true;
        return;
    }
    // A discovery that has not ended yet leaves no progress window behind.
    EndDiscoveryProgress();
    QCoreApplication::quit();
}

void CZelMControl::showEvent(QShowEvent* poEvent)
{
    QDialog::showEvent(poEvent);
    // Asked (or checked) once the window is there, never in an automatic run.
    if (!m_bStartUpCheckQueued && !g_bAutoMode && !poEvent->spontaneous() && m_poVersionCheck) {
        m_bStartUpCheckQueued = true;
        QTimer::singleShot(0, this, SLOT(slStartUpVersionCheck()));
    }
}

void CZelMControl::slStartUpVersionCheck()
{
    // A box of the start (hubs enabled again, ...) is answered first.
    if (QApplication::activeModalWidget()) {
        QTimer::singleShot(200, this, SLOT(slStartUpVersionCheck()));
        return;
    }
    m_poVersionCheck->slDoStartUpCheck();
}

void CZelMControl::closeEvent(QCloseEvent* poEvent)
{
    slOnQuitClicked();
    // A quit the Support tab refused keeps the window open.
    if (m_bQuitRefused)
        poEvent->ignore();
    else
        poEvent->accept();
}

void CZelMControl::reject()
{
    // Escape ends the program through the quit sequence, never by hiding the window.
    close();
}

void CZelMControl::timerEvent(QTimerEvent* poEvent)
{
    ++g_lDiscoveryTicks;
    if (m_poDiscoveryProgress)
        m_poDiscoveryProgress->setValue(g_lDiscoveryTicks);
    if (g_lDiscoveryTicks >= 5) {
        killTimer(poEvent->timerId());
        if (poEvent->timerId() == m_lDiscoveryTimer)
            m_lDiscoveryTimer = 0;
        g_lDiscoveryTicks = 0;
    }
}

// --------------------------------------------------------------------------
// device records

void CZelMControl::FreeCardInfo(CARDINFO* pstCard)
{
    if (!pstCard)
        return;
    if (pstCard->hDrv) {
        DrvLib_vClose(pstCard->hDrv);
        pstCard->hDrv = nullptr;
    }
    delete pstCard;
}

void CZelMControl::ReleaseList(CardList& rlistCards)
{
    // Clearing a node's record changes nothing it shows: the view is not
    // told, else it would measure and repaint every such row.
    const QSignalBlocker oBlockModel(m_poCards->model());
    for (CARDINFO* pstCard : qAsConst(rlistCards)) {
        if (m_pstCurrentCard == pstCard)
            m_pstCurrentCard = nullptr;
        // The card's node stays in the tree until the next rebuild; it must
        // not lead to the freed record meanwhile.
        if (pstCard->poCardItem) {
            pstCard->poCardItem->setData(0, kRoleCardInfo, QVariant::fromValue<void*>(nullptr));
            pstCard->poCardItem = nullptr;
        }
        FreeCardInfo(pstCard);
    }
    rlistCards.clear();
}

void CZelMControl::ProcessPendingEvents()
{
    // Paint and timer events run, user input waits until the records stand.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void CZelMControl::ReadCardInfo(drv_handle hDrv, CARDINFO* pstCard)
{
    CARDINFO* r = pstCard;
    int32_t lChannels = 0;

    ReadReg(hDrv, REG_CARD_TYPE, r->lCardType);
    ReadReg(hDrv, REG_SERIAL_NUMBER, r->lSerialNumber);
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

    ReadReg(hDrv, REG_DRIVER_VERSION, m_lLibVersion);
    if ((m_lLibVersion & 0xFFFF) > 1736) {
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

// Type, serial number and demo flag of the card whose open just failed (null handle).
void CZelMControl::ReadOpenFailureBasics(CARDINFO* pstCard)
{
    ReadReg(nullptr, REG_CARD_TYPE, pstCard->lCardType);
    ReadReg(nullptr, REG_SERIAL_NUMBER, pstCard->lSerialNumber);
    ReadReg(nullptr, REG_DEMO_CARD, pstCard->lDemoCard);
}

void CZelMControl::ReadDemoBoxFields(drv_handle hDrv, CARDINFO* pstCard)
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

// --------------------------------------------------------------------------
// enumeration

void CZelMControl::slReloadDriver()
{
    // The busy indicator appears once the work has lasted a second (never in
    // automatic mode); it is only built then, so a fast refresh costs nothing.
    // Paint and timer events get their turn at the start and then every few
    // milliseconds, not after every single card.
    const qint64 llShowAfterMs = g_bAutoMode ? 1000000 : 1000;
    const qint64 llEventsEveryMs = 20;
    QElapsedTimer oElapsed;
    oElapsed.start();
    qint64 llEventsDoneAt = -llEventsEveryMs;
    std::unique_ptr<QProgressDialog> poProgress;
    auto Tick = [&]() {
        const qint64 llNow = oElapsed.elapsed();
        if (!poProgress && llNow >= llShowAfterMs) {
            poProgress.reset(new QProgressDialog(QStringLiteral("Reading info from local cards..."), QString(), 0, 0,
                                                 this));
            poProgress->setWindowModality(Qt::WindowModal);
            poProgress->setWindowTitle(QStringLiteral("Updating"));
            poProgress->setCancelButton(nullptr);
            poProgress->setMinimumDuration(0);
            poProgress->setValue(0);
            poProgress->show();
            llEventsDoneAt = llNow - llEventsEveryMs;   // the new indicator shows at once
        }
        if (llNow - llEventsDoneAt >= llEventsEveryMs) {
            ProcessPendingEvents();
            llEventsDoneAt = oElapsed.elapsed();
        }
    };
    Tick();

    m_listLocalCards.clear();
    m_bCardsLoaded = true;
    DrvLib_dwSetParam_i32(nullptr, REG_ENUM_INIT, 0);
    QVector<drv_handle> listHandles;
    int lHubCarriers = 0;
    int lDemoBoxes = 0;

    bool bBoundReached = true;   // until the driver reports the end of its list
    while (m_listLocalCards.size() < MAX_LOCAL_DEVICES) {
        const QByteArray sNode = QByteArrayLiteral("/dev/zelm") + QByteArray::number(m_listLocalCards.size());
        drv_handle hDrv = DrvLib_hOpen(sNode.constData());
        Tick();

        if (!hDrv) {
            QByteArray sError;
            const uint32_t dwError = FetchDriverError(sError);
            if (dwError == DRV_ERR_NO_DEVICE) {
                bBoundReached = false;
                break;
            }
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
                // Type and serial number belong to the failed card only until
                // the next call, so they are read before the box runs its loop.
                pstCard->bOpenError = true;
                CopyCardText(pstCard->szErrorText, sError.constData());
                ReadOpenFailureBasics(pstCard);
                ShowBox(this, QMessageBox::Warning, QStringLiteral("Driver Open"),
                        QStringLiteral("Open of card with handle ") + QString::fromLatin1(sNode)
                            + QStringLiteral(" failed with error:\n") + QString::fromLatin1(sError)
                            + QStringLiteral("\n\nPlease check the log file that is defined in the\n\"Debug "
                                             "Logging\" Section under the \"Support\" Tab\nfor more detailled "
                                             "information."));
            }
            m_listLocalCards.append(pstCard);
            continue;
        }

        CARDINFO* pstCard = new CARDINFO();
        pstCard->pszDeviceName = sNode;
        ReadReg(hDrv, REG_MAPPING_STATE, pstCard->lMappingState);
        if (pstCard->lMappingState == 2) {
            m_listLocalCards.append(pstCard);
            ReadReg(hDrv, REG_CARD_TYPE, pstCard->lCardType);
            ReadReg(hDrv, REG_SERIAL_NUMBER, pstCard->lSerialNumber);
            listHandles.append(hDrv);
            continue;
        }

        ReadReg(hDrv, REG_DEMO_CARD, pstCard->lDemoCard);
        ReadCardInfo(hDrv, pstCard);
        if (pstCard->IsDemoBoxMember())
            ReadDemoBoxFields(hDrv, pstCard);

        const int lSeries = pstCard->Series();
        if (IsOlderSeries(lSeries) && m_lKernelVersionOldgen == -1)
            ReadReg(hDrv, REG_KERNEL_VERSION, m_lKernelVersionOldgen);
        else if (IsNewerSeries(lSeries) && m_lKernelVersionNewgen == -1)
            ReadReg(hDrv, REG_KERNEL_VERSION, m_lKernelVersionNewgen);

        if (pstCard->HasHubOption()) {
            pstCard->bHubCarrier = true;
            pstCard->lSyncError = 0;
            pstCard->lHubCardCount = DefaultHubCardCount(pstCard);
            for (int n = 0; n < MAX_HUB_CONNECTORS; ++n)
                pstCard->lHubCardIndex[n] = -1;
            ++lHubCarriers;
        }
        m_listLocalCards.append(pstCard);
        listHandles.append(hDrv);
    }

    // Synchronisation hubs: "sync<s>" belongs to the s-th carrier in list order.
    int lCarrier = 0;
    for (CARDINFO* pstCarrier : qAsConst(m_listLocalCards)) {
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
        const int32_t lCards = m_listLocalCards.size();
        for (int n = 0; n < pstCarrier->lHubCardCount; ++n) {
            ReadReg(hHub, REG_SYNC_CARD_INDEX0 + n, pstCarrier->lHubCardIndex[n]);
            if (pstCarrier->lHubCardIndex[n] < -1 || pstCarrier->lHubCardIndex[n] >= lCards)
                pstCarrier->lHubCardIndex[n] = -1;
            ReadReg(hHub, REG_SYNC_CABLE0 + n, pstCarrier->lHubConnector[n]);
        }
        if (pstCarrier->IsDemoBoxMember()) {
            // The key is kept to at most 12 characters.
            const QByteArray sKey = (QByteArrayLiteral("DemoTarvio") + QByteArray::number(lDemoBoxes)).left(12);
            for (int n = 0; n < pstCarrier->lHubCardCount; ++n) {
                const int32_t lIndex = pstCarrier->lHubCardIndex[n];
                if (lIndex != -1)
                    m_listLocalCards.at(lIndex)->pszIP = sKey;
            }
            pstCarrier->pszIP = sKey;
            ++lDemoBoxes;
        }
        DrvLib_vClose(hHub);
        pstCarrier->lSyncError = 0;
        if (lCarrier >= lHubCarriers)
            break;
    }

    KeyDemoBoxesWithoutHub(lDemoBoxes);

    for (drv_handle hDrv : qAsConst(listHandles))
        DrvLib_vClose(hDrv);
    if (poProgress) {
        poProgress->hide();
        poProgress->reset();
    }
    ProcessPendingEvents();
    if (bBoundReached && DeviceAfterBound())
        ReportDeviceBoundReached();

    for (const CARDINFO* pstCard : qAsConst(m_listRemoteCards))
        m_listVISA.append(QString::fromLatin1(pstCard->pszVISA));
    ReleaseList(m_listRemoteCards);
    slReloadDriverForDiscovery(QStringList(m_listVISA));

    if (m_listLocalCards.isEmpty() && m_listRemoteCards.isEmpty() && m_bFirstEnumeration) {
        ProcessPendingEvents();
        ShowNoCardFound();
    }
    m_bFirstEnumeration = false;
}

// True when the driver has a device on the first node past the bound (a list
// of exactly MAX_LOCAL_DEVICES devices is complete).
bool CZelMControl::DeviceAfterBound()
{
    const QByteArray sNode = QByteArrayLiteral("/dev/zelm") + QByteArray::number(MAX_LOCAL_DEVICES);
    if (drv_handle hDrv = DrvLib_hOpen(sNode.constData())) {
        DrvLib_vClose(hDrv);
        return true;
    }
    QByteArray sError;
    return FetchDriverError(sError) != DRV_ERR_NO_DEVICE;
}

// The driver still had devices after the last node the enumeration tries:
// whatever follows (the demo cards come last) is not shown, so say so.
void CZelMControl::ReportDeviceBoundReached()
{
    const QString sText =
        QStringLiteral("The driver still reports devices after /dev/zelm%1. Only the first %2 devices are listed; "
                       "cards and demo cards after them are not shown.")
            .arg(MAX_LOCAL_DEVICES - 1)
            .arg(MAX_LOCAL_DEVICES);
    const QByteArray sLine = sText.toLocal8Bit();
    if (DebugLevelAbove(0)) {
        std::lock_guard<std::mutex> oLock(g_oDebugLogMutex);
        DebugLog("Enumeration stopped: %s\n", sLine.constData());
    }
    // In automatic mode the box itself goes to the error output.
    if (!g_bAutoMode)
        WriteErrorLine("Device list cut: %s", sLine.constData());
    ShowBox(this, QMessageBox::Warning, QStringLiteral("Device list cut"), sText);
}

void CZelMControl::KeyDemoBoxesWithoutHub(int lDemoBoxes)
{
    // Demo-box members that no hub named (a one-card box, a hub that did not
    // open, a member held by another program) join the box of their serial
    // number, or get a key of their own; one node per box either way.
    for (CARDINFO* pstCard : qAsConst(m_listLocalCards)) {
        if (!pstCard->IsDemoBoxMember())
            continue;
        if (!pstCard->pszIP.isEmpty() && pstCard->pszIP != QByteArrayLiteral("DemoTarvio"))
            continue;
        QByteArray sKey;
        for (const CARDINFO* pstOther : qAsConst(m_listLocalCards)) {
            if (pstOther != pstCard && pstOther->IsDemoBoxMember()
                && pstOther->lBoxSerial == pstCard->lBoxSerial && pstOther->pszIP.startsWith("DemoTarvio")
                && pstOther->pszIP != QByteArrayLiteral("DemoTarvio")) {
                sKey = pstOther->pszIP;
                break;
            }
        }
        if (sKey.isEmpty())
            sKey = (QByteArrayLiteral("DemoTarvio") + QByteArray::number(lDemoBoxes++)).left(12);
        pstCard->pszIP = sKey;
    }
}

void CZelMControl::slCleanDriver(bool bCleanRemoteCards)
{
    if (!m_bCardsLoaded) {
        ShowBox(this, QMessageBox::Warning, QStringLiteral("Error"), QStringLiteral("2xClose"));
        return;
    }
    m_bCardsLoaded = false;
    ReleaseList(m_listLocalCards);
    m_listVISA.clear();
    if (bCleanRemoteCards)
        slCleanRemoteCards();
}

void CZelMControl::slCleanRemoteCards()
{
    ReleaseList(m_listRemoteCards);
}
