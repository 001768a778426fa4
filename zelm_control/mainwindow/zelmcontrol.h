// The program's main window: loads the driver, has the devices read into
// CARDINFO records (devices/cardreader.h for the local and demo cards,
// remote/remotediscovery.h and remote/remotepass.h for the network discovery
// and the remote cards), shows them in the device tree and starts every action.
#ifndef ZELM_ZELMCONTROL_H
#define ZELM_ZELMCONTROL_H

#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVector>
#include <cstdint>

#include "devices/cardinfo.h"
#include "driverdefs/drvdefs.h"
#include "remote/remotediscovery.h"
#include "setupdialogs/demoselection.h"
#include "setupdialogs/mappingswitch.h"
#include "ui_zelmcontrol.h"

class QAbstractButton;
class QCloseEvent;
class QContextMenuEvent;
class QKeyEvent;
class QShowEvent;
class QProgressDialog;
class QSettings;
class QTimerEvent;
class QTreeWidgetItem;
class CDeviceMapping;
class ZELM_CheckForNewVersion;

// Value of the "Customstyle" setting that selects the OEM partner branding.
#define ZELM_CUSTOMSTYLE_OEM 47110815

// Oldest driver library build this program runs with.
#define ZELM_MIN_DRIVER_BUILD 8986


// The widgets of the form are members (Ui::zelmcontrolDialog) and reachable by
// their object names, e.g. m_poButtonQuit. The state of the discovery and of
// the remote pass is private (the tests read it through accessors); the rest
// is public so that the tests can reach it directly.
class CZelMControl : public QDialog, public Ui::zelmcontrolDialog {
    Q_OBJECT

    // ---- life of the main dialog and the enumeration (zelmcontrol.cpp) ----
public:
    CZelMControl(bool* pbStartError, int lCustomStyle, QWidget* poParent = nullptr,
                 Qt::WindowFlags oFlags = Qt::WindowFlags());
    ~CZelMControl() override;

    // Fills the record from the registers of the opened card h (through the
    // card reader of devices/); also refreshes m_lLibVersion.
    void ReadCardInfo(drv_handle hDrv, CARDINFO* pstCard);
    // Shows or hides the "(Check Failed)" labels of the About tab.
    void ShowCheckFailed(bool bShow, const QString& sMessage);
    // Frees one record (its strings go with it). Safe with null.
    static void FreeCardInfo(CARDINFO* pstCard);

    // ---- state of the main dialog ----
    bool* m_pbStartError = nullptr;
    bool m_bStartErrorLocal = false;         // stands in when no flag was handed over
    bool m_bCardsLoaded = false;
    bool m_bFirstEnumeration = true;
    int32_t m_lKernelVersionOldgen = -1;
    int32_t m_lKernelVersionNewgen = -1;
    int32_t m_lLibVersion = 0;
    int32_t m_lDriverType = 0;
    int32_t m_lCustomStyle = 0;
    bool m_bHexasyncReenabled = false;       // the start deleted "HexasyncDisabled"
    bool m_bQuitRefused = false;             // the last quit was refused by the Support tab
    bool m_bStartUpCheckQueued = false;      // the version check's start-up part was started
    bool m_bNamedCardMissing = false;        // an automatic run's -n names no card
    QWidget* m_poPrevTab = nullptr;
    QString m_sTravixPath;
    ZELM_CheckForNewVersion* m_poVersionCheck = nullptr;
    CDeviceMapping* m_poDeviceMapping = nullptr;
    CMappingSwitch m_oMappingSwitch;         // "Device Mapping" off while the program runs
    CardList m_listLocalCards;
    CardList m_listRemoteCards;
    CardList m_listCachedCards;
    QTreeWidgetItem* m_poCurrentItem = nullptr;
    CARDINFO* m_pstCurrentCard = nullptr;
    DEMOSELECTION m_stDemoSelection = {0, -1, -1};
    QVector<int32_t> m_oDisabledHexasync;

signals:
    void sigUpdateInfo();
    void sigLoadCachedCards();
    void sigReloadDriver();
    void sigCleanDriver(bool bCleanRemote);
    void sigUpdateButtons();

public slots:
    void slOnQuitClicked();
    void slUpdateDriverInfo();
    void slUpdateWindowTitle();
    void slShowMessageBox(int lMBoxType, const QString& sTitle, const QString& sMessage);
    void slReloadDriver();
    void slCleanDriver(bool bCleanRemoteCards);
    void slCleanRemoteCards();
    void slVersionCheckFailed(const QString& sErrorMessage);
    // Starts the version check's start-up part once no other box is open.
    void slStartUpVersionCheck();

protected:
    void closeEvent(QCloseEvent* poEvent) override;
    // The first show of an interactive run starts the version check's start-up part.
    void showEvent(QShowEvent* poEvent) override;
    void reject() override;

private:
    // The steps of the start, in their order.
    void SetBranding(int lCustomStyle);
    void CreateVersionCheck();
    void PrepareDeviceTree();
    void CreateDeviceMapping();
    // Deletes "HexasyncDisabled": the driver loaded next runs every hub.
    void EnableAllHexasyncs();
    void ReadVJLoggingSwitch(const QSettings& rSettings);
    // Loads the driver library; false (after its box) when it cannot be used.
    bool LoadDriver();
    void WriteStartToDriverLog();
    void ConnectButtons();
    void ConnectRefreshSignals();
    void ConnectTreeAndTabs();
    void SetStartState();
    void DisableCardActions();
    // Reads the log level from the setup file; false (after its box) when the file fails.
    bool CheckSetup();
    void ShowProgramVersion();
    // The first local record, else the first remote one, else the first cached one.
    CARDINFO* FirstCard() const;
    void SelectNamedCard();
    // Selects every cached card, reopens them and rebuilds the tree.
    void ReopenCachedCards();
    void FocusCurrentCard();
    void HandLocalCardsToMapping();
    void ShowMappingSwitch();
    void RestoreGeometry(const QSettings& rSettings);
    // The box that says the start enabled the disabled hubs again.
    void ShowHexasyncsEnabled();

    void SetStartError() { *m_pbStartError = true; }
    void ProcessPendingEvents();
    // The "Device list cut" warning of a pass that stopped at its bound.
    void ReportDeviceBoundReached();
    void ReleaseList(CardList& rlistCards);
    // The "Driver Open" warning of an enumeration that found no card at all.
    void ShowNoCardFound();

    // ---- device tree (zelmcontrol_tree.cpp) ----
public slots:
    void slUpdateCardInfo();
    void slItemExpanded(QTreeWidgetItem* poTreeItem);
    void slCardSelectionChanged(QTreeWidgetItem* poTreeItem);
    void slTabChanged(int lIdx);
    void slExpandSelectedNode();
    void slCollapseSelectedNode();

    // ---- demo cards (zelmcontrol_demo.cpp) ----
public slots:
    void slAddDemo();
    void slEditDemo();
    void slDeleteDemo();
    void slDeleteDemoDevice();
    void slDeleteDemoCards();

private:
    // Reloads the local and demo records, rebuilds the tree and makes the
    // first record current (after demo cards changed).
    void RefreshAndShowFirstCard();

    // ---- jobs (zelmcontrol_jobs.cpp) ----
public slots:
    void slCalibrate();
    void slMemTest();
    void slMonitor();
    void slSpeedTest();

    // ---- firmware update and switch (zelmcontrol_firmware.cpp) ----
public slots:
    void slFirmwareUpdate();
    void slFirmwareSwitch();

    // ---- network discovery (zelmcontrol_discovery.cpp) ----
public slots:
    void slDiscovery();
    void slDiscoveryFinished();

public:
    // From slDiscovery until its task has ended and the discovery was completed.
    bool IsDiscoveryRunning() const { return m_bDiscoveryRunning; }
    // The driver's discovery with its result buffers and task.
    const CRemoteDiscovery& Discovery() const { return m_oDiscovery; }
    // The discovery's progress window, null before the first discovery.
    const QProgressDialog* DiscoveryProgress() const { return m_poDiscoveryProgress; }
    // The progress ticks of the discovery (0: no tick pending).
    int DiscoveryTicks() const { return m_lDiscoveryTicks; }
    // The interval of the ticks: one second unless a test makes it shorter.
    void SetDiscoveryTickMs(int lTickMs) { m_lDiscoveryTickMs = lTickMs; }

protected:
    // The discovery's progress ticks: five, one a second, as long as its time-out.
    void timerEvent(QTimerEvent* poEvent) override;

private:
    // Stops the discovery's progress ticks and closes its window.
    void EndDiscoveryProgress();

    CRemoteDiscovery m_oDiscovery;
    QProgressDialog* m_poDiscoveryProgress = nullptr;
    QList<QAbstractButton*> m_listDiscoveryButtons;   // the grouped buttons the running discovery disabled
    bool m_bDiscoveryRunning = false;
    int m_lDiscoveryTimer = 0;               // the progress timer of the last discovery
    int m_lDiscoveryTicks = 0;
    int m_lDiscoveryTickMs = 1000;

    // ---- remote cards (zelmcontrol_remotepass.cpp, the pass in remote/remotepass.h) ----
public:
    // Sort order of the remote records: address text, then instance.
    static bool LessRemoteCard(const CARDINFO* a, const CARDINFO* b);

public slots:
    void slUpdateRemoteSync();
    void slReloadDriverForDiscovery(const QStringList& listsVISA);
    void slReloadDriverForDiscovery(const QString& sVISA);

private:
    // The strings the next remote pass opens: filled by the end of a discovery
    // and by the full reload, emptied by the start of a discovery and by every
    // clean of the device lists.
    QStringList m_listVISA;

    // ---- cached cards (zelmcontrol_cachedcards.cpp) ----
public slots:
    void slLoadCachedCards();
    void slUpdateCachedCards();
    void slDeleteCachedCards();
    void slClearCachedCards();
    void slUpdateCardInfoCachedCards();

private:
    // Frees the cached records of cards that are remote records now.
    void DropCachedOpenAsRemote();

    // ---- identification, copy and hub disabling (zelmcontrol_hostactions.cpp) ----
public slots:
    void slCardID();
    void slCopyIPAddress();
    void slCopyVISAString();
    void slDisableHexasync(bool bState);

private:
    // Marks the groups of the disabled hubs in the tree.
    void MarkDisabledHubs();
    // Blinks the box's LAN LED or the card's LED of the open handle while a message box is up.
    void BlinkForIdentification(drv_handle hDrv, bool bBox, const QString& sCardName);

    // ---- LAN boxes and remote hosts (zelmcontrol_lanbox.cpp) ----
public slots:
    void slDevMappingRemoteCard();
    void slRemoveTarvio();
    void slOpenTarvioWebInterface(const QString& rsIP);
    void slOpenTarvioMonitor(const QString& rsIP);
    void slOpenTarvioMonitorDummy();
    void slWakeOnLAN();
    void slAddTarvioManually();

    // ---- buttons, Delete button, keys, context menu, links (zelmcontrol_actions.cpp) ----
public slots:
    void slUpdateButtons();
    void slDeleteDevice();
    void slSetDeviceMapping(bool bState);
    void slOpenDocumentTab();
    void slStartTravix6();
    void slStartRemoteServer();
    void slNewSoftwareVersionsCheck();
    void slExecUpdate(bool bUpdateNow, const QString& sUpdateInstallerPath);

public:
    void keyPressEvent(QKeyEvent* poEvent) override;
    void contextMenuEvent(QContextMenuEvent* poEvent) override;
    void SetTravixPath();

    // ---- Support tab (supporttab.cpp) ----
public slots:
    void slLogSettingsChanged();
    void slSelectPath();
    void slOpenLogFile();
    void slShowSupportInfo();
    void slWebDownloads();
    void slWebKnowledge();

public:
    void LoadSupportSettings();
    // Applies the kernel-module settings of the Support tab; true when the tab may be left.
    Q_INVOKABLE bool ApplyRegistrySettings();

    int32_t m_lLogAppend = 0;
    int32_t m_lContMemMB = 0;
    int32_t m_lMemUsagePercent = 100;
    bool m_bContMemAvailable = false;
    bool m_bMemUsageAvailable = false;
    QString m_sLogPath;
};

#endif
