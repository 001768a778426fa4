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
#include <QTreeWidgetItem>

#include <cstdio>
#include <memory>

#include "devices/cardreader.h"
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

namespace {

// These two names select the settings store. The Support tab's code opens the same store with the
// names written out, so both places have to agree: "DisableVJLogging" is written there and read in
// the constructor here.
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

// The text starts with a blank in both cases because the window title appends it straight to the
// version number.
QString ArchitectureText()
{
    if (kBuildArchitecture)
        return QString::fromLatin1(kBuildArchitecture);
    return QLatin1Char(' ') + QSysInfo::buildCpuArchitecture().toUpper();
}

// "%1.%2 Build %3" of a driver version word.
QString VersionWordText(int32_t lVersion)
{
    // Unsigned, so that the shift of a word with its top bit set brings in zeros and not sign
    // bits. The top byte is the major number, the next one the minor number with two digits, the
    // low 16 bits the build: 0x07010800 gives "7.01 Build 2048".
    const uint32_t dwVersion = static_cast<uint32_t>(lVersion);
    return QStringLiteral("%1.%2 Build %3")
        .arg(dwVersion >> 24)
        .arg((dwVersion >> 16) & 0xFF, 2, 10, QLatin1Char('0'))
        .arg(dwVersion & 0xFFFF);
}

} // namespace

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
    SetBranding(lCustomStyle);
    CreateVersionCheck();
    PrepareDeviceTree();
    CreateDeviceMapping();
    EnableAllHexasyncs();

    QSettings oSettings(QString::fromLatin1(kSettingsOrganisation), QString::fromLatin1(kSettingsApplication));
    ReadVJLoggingSwitch(oSettings);
    if (!LoadDriver()) {
        SetStartError();
        return;
    }
    WriteStartToDriverLog();

    ConnectButtons();
    ConnectRefreshSignals();
    ConnectTreeAndTabs();
    SetStartState();
    DisableCardActions();
    if (!CheckSetup())
        return;
    ShowProgramVersion();

    emit sigLoadCachedCards();
    emit sigReloadDriver();
    m_pstCurrentCard = FirstCard();
    emit sigUpdateInfo();
    if (g_bAutoMode)
        SelectNamedCard();
    emit sigUpdateButtons();
    FocusCurrentCard();

    HandLocalCardsToMapping();
    ShowMappingSwitch();
    slUpdateWindowTitle();
    SetTravixPath();
    m_poCards->setColumnWidth(0, 250);
    RestoreGeometry(oSettings);
    show();
    if (m_bHexasyncReenabled)
        ShowHexasyncsEnabled();
}

// --------------------------------------------------------------------------
// the steps of the start

void CZelMControl::SetBranding(int lCustomStyle)
{
    if (lCustomStyle == ZELM_CUSTOMSTYLE_OEM) {
        logo->setPixmap(QPixmap(QStringLiteral(":/resources/customstyle/vexa_logo.png")));
    } else {
        poLabelDevelopedBy->hide();
        poLabelDevelopedByLogo->hide();
    }
    // Through the pixmap cache: a later dialog does not decode the image again.
    setWindowIcon(QIcon(QPixmap(QStringLiteral(":/resources/images/korvanex_control.png"))));
}

void CZelMControl::CreateVersionCheck()
{
    m_poVersionCheck = new ZELM_CheckForNewVersion(this);
    connect(m_poVersionCheck, SIGNAL(sigExecUpdate(bool,const QString&)), this,
            SLOT(slExecUpdate(bool,const QString&)));
    connect(m_poVersionCheck, SIGNAL(sigSendMessage(int,const QString&,const QString&)), this,
            SLOT(slShowMessageBox(int,const QString&,const QString&)));
    connect(m_poVersionCheck, SIGNAL(sigErrorOccurred(const QString&)), this,
            SLOT(slVersionCheckFailed(const QString&)));
}

void CZelMControl::PrepareDeviceTree()
{
    m_poCards->header()->setSectionResizeMode(QHeaderView::Interactive);
    m_poCards->setColumnWidth(0, 200);
}

void CZelMControl::CreateDeviceMapping()
{
    // The mapping reads the user's stored tables before the switch goes off for
    // this start; the user's switch is the one the running instances remember
    // (another instance may have switched the file's off already).
    m_poDeviceMapping = new CDeviceMapping(poTableWidgetMapDevLocal, poTableWidgetMapDevRemote,
                                           poButtonMapDevRemoteAdd, poButtonMapDevRemoteRemove);
    m_poDeviceMapping->SetMappingEnabled(m_oMappingSwitch.SwitchOff());
}

void CZelMControl::EnableAllHexasyncs()
{
    if (SetupSectionExists("HexasyncDisabled", false)) {
        SetupDeleteSection("HexasyncDisabled");
        m_bHexasyncReenabled = true;
    }
}

void CZelMControl::ReadVJLoggingSwitch(const QSettings& rSettings)
{
    const QString sKey = QStringLiteral("DisableVJLogging");
    g_bDisableVJLogging = rSettings.contains(sKey) ? rSettings.value(sKey).toBool() : true;
}

bool CZelMControl::LoadDriver()
{
    const uint32_t dwLoad = DrvLib_dwLoad();
    if (dwLoad == DRV_LOAD_OK)
        return true;
    if (dwLoad == DRV_LOAD_NO_LIBRARY) {
        ShowBox(this, QMessageBox::Critical, QStringLiteral("Driver Library Error"),
                QStringLiteral("\"libzelm_linux.so\" could not be loaded"));
    } else if (dwLoad == DRV_LOAD_MISSING_ENTRY) {
        ShowBox(this, QMessageBox::Critical, QStringLiteral("Driver Library Error"),
                QStringLiteral("\"libzelm_linux.so\" initialization error.\n"
                               "Please check %1 for an updated version of the driver.")
                    .arg(MakerSiteAddress()));
    }
    return false;
}

void CZelMControl::WriteStartToDriverLog()
{
    char szLogLine[512];
    snprintf(szLogLine, sizeof(szLogLine), "Korvanex Veljaro %s", ZELM_VERSION_TEXT);
    DrvLib_dwDefTransfer_i64(nullptr, BUFTYPE_LOGTEXT, 0, 0, szLogLine, 0, 0);
    snprintf(szLogLine, sizeof(szLogLine), "%s", "********************************");
    DrvLib_dwDefTransfer_i64(nullptr, BUFTYPE_LOGTEXT, 0, 0, szLogLine, 0, 0);
}

// The buttons and the Support tab's fields.
void CZelMControl::ConnectButtons()
{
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
}

// The dialog's own signals: emitting one runs its slots at once, in this order.
void CZelMControl::ConnectRefreshSignals()
{
    connect(this, SIGNAL(sigUpdateInfo()), this, SLOT(slUpdateDriverInfo()), Qt::DirectConnection);
    connect(this, SIGNAL(sigUpdateInfo()), this, SLOT(slUpdateCardInfo()), Qt::DirectConnection);
    connect(this, SIGNAL(sigUpdateInfo()), this, SLOT(slUpdateCardInfoCachedCards()), Qt::DirectConnection);
    connect(this, SIGNAL(sigLoadCachedCards()), this, SLOT(slLoadCachedCards()), Qt::DirectConnection);
    connect(this, SIGNAL(sigReloadDriver()), this, SLOT(slReloadDriver()), Qt::DirectConnection);
    connect(this, SIGNAL(sigCleanDriver(bool)), this, SLOT(slCleanDriver(bool)), Qt::DirectConnection);
    connect(this, SIGNAL(sigUpdateButtons()), this, SLOT(slUpdateButtons()), Qt::DirectConnection);
}

void CZelMControl::ConnectTreeAndTabs()
{
    connect(m_poCards, SIGNAL(itemExpanded(QTreeWidgetItem*)), this, SLOT(slItemExpanded(QTreeWidgetItem*)));
    connect(m_poCards, SIGNAL(currentItemChanged(QTreeWidgetItem*,QTreeWidgetItem*)), this,
            SLOT(slCardSelectionChanged(QTreeWidgetItem*)));
    connect(m_poTab, SIGNAL(currentChanged(int)), this, SLOT(slTabChanged(int)));
    connect(poGroupDevMapping, SIGNAL(clicked(bool)), this, SLOT(slSetDeviceMapping(bool)));
}

void CZelMControl::SetStartState()
{
    m_poPrevTab = m_poTabCard;
    m_stDemoSelection.lCardType = DEFAULT_DEMO_CARD_TYPE;
    m_stDemoSelection.lMemSizeMB = -1;
    m_stDemoSelection.lSyncGroup = -1;
    m_bFirstEnumeration = true;
    m_bCardsLoaded = false;
}

// The actions that need a current record stay disabled until the first
// button update, also when the setup check ends the start.
void CZelMControl::DisableCardActions()
{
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
}

bool CZelMControl::CheckSetup()
{
    uint32_t dwLogLevel = 0;
    // Each operation starts with no failure: the first one that fails says why.
    const bool bSection = SetupSectionExists("Debug", true);
    std::string sFailure = SetupLastFailure();
    const bool bLevel = SetupReadInt("Debug", "LogLevel", &dwLogLevel, 1, true);
    if (sFailure.empty())
        sFailure = SetupLastFailure();
    g_lLogLevel = static_cast<int32_t>(dwLogLevel);
    if (bSection && bLevel)
        return true;
    // A script learns which file failed and why.
    QString sText = QStringLiteral("Read of current setup failed");
    if (g_bAutoMode && !sFailure.empty())
        sText += QStringLiteral(": ") + QString::fromLocal8Bit(sFailure.c_str());
    ShowBox(this, QMessageBox::Warning, QStringLiteral("Setup"), sText);
    return false;
}

void CZelMControl::ShowProgramVersion()
{
    m_poLineEditVJVersion->setText(QStringLiteral("%1.%2 build %3")
                                       .arg(ZELM_VERSION_MAJOR)
                                       .arg(ZELM_VERSION_MINOR, 2, 10, QLatin1Char('0'))
                                       .arg(ZELM_VERSION_BUILD)
                                   + QStringLiteral(" (64 bit)"));
}

CARDINFO* CZelMControl::FirstCard() const
{
    for (const CardList* plist : {&m_listLocalCards, &m_listRemoteCards, &m_listCachedCards}) {
        if (!plist->isEmpty())
            return plist->first();
    }
    return nullptr;
}

// The card an automatic run's -n names becomes current: a local card, else,
// when cards are cached, a remote card once the cached cards were reopened.
// The window keeps the first card when -n names none, but the run tests nothing.
void CZelMControl::SelectNamedCard()
{
    const CardList* plistNamed = &m_listLocalCards;
    CARDINFO* pstNamed = FindCardBySerial(m_listLocalCards, g_lSelectSerialNumber);
    if (!pstNamed && !m_listCachedCards.isEmpty()) {
        ReopenCachedCards();
        plistNamed = &m_listRemoteCards;
        pstNamed = FindCardBySerial(m_listRemoteCards, g_lSelectSerialNumber);
    }
    if (pstNamed) {
        m_pstCurrentCard = pstNamed;
        if (plistNamed->first()->poCardItem)
            plistNamed->first()->poCardItem->setSelected(false);
    }
    m_bNamedCardMissing = g_lSelectSerialNumber != 0 && !pstNamed;
}

void CZelMControl::ReopenCachedCards()
{
    for (CARDINFO* pstCard : qAsConst(m_listCachedCards)) {
        if (pstCard->poCardItem)
            pstCard->poCardItem->setSelected(true);
    }
    slUpdateCachedCards();
    emit sigUpdateInfo();
}

void CZelMControl::FocusCurrentCard()
{
    if (m_pstCurrentCard && m_pstCurrentCard->poCardItem)
        m_poCards->setCurrentItem(m_pstCurrentCard->poCardItem);
    m_poCards->setFocus();
}

// The local cards (no demo or remote card) by their place in the list.
void CZelMControl::HandLocalCardsToMapping()
{
    for (int i = 0; i < m_listLocalCards.size(); ++i) {
        const CARDINFO* pstCard = m_listLocalCards.at(i);
        if (pstCard->lDemoCard == 0 && !pstCard->bRemote)
            m_poDeviceMapping->AddLocalDevice(i, pstCard->lCardType, pstCard->lSerialNumber);
    }
    if (!m_poDeviceMapping->ValidateLocalMapping())
        ShowBox(this, QMessageBox::Warning, QStringLiteral("Device Mapping"), m_poDeviceMapping->GetMappingError());
}

void CZelMControl::ShowMappingSwitch()
{
    const bool bMapping = m_poDeviceMapping->IsMappingEnabled();
    poGroupDevMapping->setChecked(bMapping);
    slSetDeviceMapping(bMapping);
}

void CZelMControl::RestoreGeometry(const QSettings& rSettings)
{
    const QVariant vGeometry = rSettings.value(QStringLiteral("Geometry"));
    if (vGeometry.isValid())
        restoreGeometry(vGeometry.toByteArray());
}

void CZelMControl::ShowHexasyncsEnabled()
{
    ShowBox(this, QMessageBox::Information, QStringLiteral("All Hexa-Syncs enabled"),
            QStringLiteral("All deactivated hexa-syncs were reactivated. If you still want to deactivate the "
                           "hexa-syncs, you have to disable them again before closing the Korvanex Veljaro."));
}

CZelMControl::~CZelMControl()
{
    // A discovery task still writes into its buffers and calls the library.
    m_oDiscovery.FreeBuffers();
    if (m_bDiscoveryRunning) {
        m_bDiscoveryRunning = false;
        g_bRefreshBusy = false;
        m_listDiscoveryButtons.clear();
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
    CCardReader::ReadReg(nullptr, REG_DRIVER_VERSION, m_lLibVersion);
    CCardReader::ReadReg(nullptr, REG_DRIVER_TYPE, m_lDriverType);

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

// Builds the title anew each time from the current members and globals. It is therefore called
// again after the log level changes, and in the constructor only after sigUpdateInfo has brought
// the library version.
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
    // Hiding the mark also clears the tooltip, so an old error does not reappear when the mark is
    // shown again without a message.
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
    m_oDiscovery.WaitForTask();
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

// Spontaneous events come from the window system, for instance when a minimised window is
// restored, and must not start the check. The flag limits it to once per dialog, and the zero
// timer moves it behind the rest of the constructor, which calls show() itself.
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
        // The check tries again every 200 ms until no modal window is open, so two boxes do not
        // compete for the user's answer.
        QTimer::singleShot(200, this, SLOT(slStartUpVersionCheck()));
        return;
    }
    m_poVersionCheck->slDoStartUpCheck();
}

void CZelMControl::closeEvent(QCloseEvent* poEvent)
{
    // The Quit button, the window's close button and Escape, which comes here through reject(),
    // share this one sequence. The result is known only from m_bQuitRefused, as the slot returns
    // nothing.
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

// --------------------------------------------------------------------------
// device records

void CZelMControl::FreeCardInfo(CARDINFO* pstCard)
{
    // Null is accepted. The handle is closed before the record is deleted, since the record is the
    // place that holds it. The caller's own pointer is not cleared; ReleaseList() does that for
    // the list, the current card and the tree node.
    if (!pstCard)
        return;
    if (pstCard->hDrv) {
        DrvLib_vClose(pstCard->hDrv);
        pstCard->hDrv = nullptr;
    }
    delete pstCard;
}

CARDINFO* CZelMControl::ListedCurrentCard() const
{
    for (const CardList* plist : {&m_listLocalCards, &m_listRemoteCards, &m_listCachedCards}) {
        if (m_pstCurrentCard && plist->contains(m_pstCurrentCard))
            return m_pstCurrentCard;
    }
    return nullptr;
}

void CZelMControl::AdoptLocalCards(const CardList& listCards)
{
    ReleaseList(m_listLocalCards);
    ReleaseList(m_listRemoteCards);
    m_pstCurrentCard = nullptr;
    m_listLocalCards = listCards;
}

void CZelMControl::ReleaseList(CardList& rlistCards)
{
    // Clearing a node's record changes nothing it shows: the view is not
    // told, else it would measure and repaint every such row.
    const QSignalBlocker oBlockModel(m_poCards->model());
    for (CARDINFO* pstCard : qAsConst(rlistCards)) {
        // The current card is a plain pointer to one of these records and would otherwise lead to
        // freed memory. Code that releases a list has to choose a new current card afterwards.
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
    CCardReader::ReadCardInfo(hDrv, pstCard, m_lLibVersion);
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

    m_listLocalCards.clear();
    m_bCardsLoaded = true;
    CCardReader::LOCALCARDS stCards;
    stCards.lKernelVersionOldgen = m_lKernelVersionOldgen;
    stCards.lKernelVersionNewgen = m_lKernelVersionNewgen;
    stCards.lLibVersion = m_lLibVersion;
    CCardReader::ReadLocalCards(
        stCards, [&](int) { Tick(); },
        [this](const QString& sText) { ShowBox(this, QMessageBox::Warning, QStringLiteral("Driver Open"), sText); });
    m_listLocalCards = stCards.listCards;
    m_lKernelVersionOldgen = stCards.lKernelVersionOldgen;
    m_lKernelVersionNewgen = stCards.lKernelVersionNewgen;
    m_lLibVersion = stCards.lLibVersion;

    if (poProgress) {
        poProgress->hide();
        poProgress->reset();
    }
    ProcessPendingEvents();
    if (stCards.bBoundReached && CCardReader::DeviceAfterBound())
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

void CZelMControl::slCleanDriver(bool bCleanRemoteCards)
{
    // A clean needs an enumeration since the last one; slReloadDriver() sets the flag and this
    // method clears it. A caller that cannot be sure tests the flag first, as the destructor does.
    if (!m_bCardsLoaded) {
        ShowBox(this, QMessageBox::Warning, QStringLiteral("Error"), QStringLiteral("2xClose"));
        return;
    }
    m_bCardsLoaded = false;
    ReleaseList(m_listLocalCards);
    // The remote addresses go with the local records, whatever the argument says. When the remote
    // records are kept, the next slReloadDriver() collects their addresses again before it frees
    // them.
    m_listVISA.clear();
    if (bCleanRemoteCards)
        slCleanRemoteCards();
}

void CZelMControl::slCleanRemoteCards()
{
    ReleaseList(m_listRemoteCards);
}
