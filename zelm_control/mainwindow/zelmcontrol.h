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
#include <functional>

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
// their object names, e.g. m_poButtonQuit. The dialog's state is private; the
// tests read what they check through the accessors below.
class CZelMControl : public QDialog, public Ui::zelmcontrolDialog {
    Q_OBJECT

    // ---- life of the main dialog and the enumeration (zelmcontrol.cpp) ----
public:
    CZelMControl(bool* pbStartError, int lCustomStyle, QWidget* poParent = nullptr,
                 Qt::WindowFlags oFlags = Qt::WindowFlags());
    ~CZelMControl() override;

    // Shows or hides the "(Check Failed)" labels of the About tab.
    void ShowCheckFailed(bool bShow, const QString& sMessage);

    // The device lists: local and demo cards, remote cards, remembered remote cards.
    const CardList& LocalCards() const { return m_listLocalCards; }
    const CardList& RemoteCards() const { return m_listRemoteCards; }
    const CardList& CachedCards() const { return m_listCachedCards; }
    // The current record and tree item (null: none).
    CARDINFO* CurrentCard() const { return m_pstCurrentCard; }
    QTreeWidgetItem* CurrentItem() const { return m_poCurrentItem; }
    // The kernel driver's version words of the series 3-6 and 7-10 as the
    // enumeration read them (-1: not read yet, 0: a demo card), and the library's.
    int32_t KernelVersionOldgen() const { return m_lKernelVersionOldgen; }
    int32_t KernelVersionNewgen() const { return m_lKernelVersionNewgen; }
    int32_t LibVersion() const { return m_lLibVersion; }
    // The page of the tab widget that the dialog took as current last.
    QWidget* PrevTab() const { return m_poPrevTab; }
    ZELM_CheckForNewVersion* VersionCheck() const { return m_poVersionCheck; }

    // Frees every local and remote record and takes over the given records as
    // the local ones; nothing is current until the tree is rebuilt. The driver
    // has no way to hand the dialog records made by hand: for the tests of the
    // tree and of the actions on such records.
    void AdoptLocalCards(const CardList& listCards);

signals:
    void sigUpdateInfo();
    void sigLoadCachedCards();
    void sigReloadDriver();
    void sigCleanDriver(bool bCleanRemote);
    void sigUpdateButtons();

public slots:
    void slOnQuitClicked();
    void slVersionCheckFailed(const QString& sErrorMessage);

private slots:
    void slUpdateDriverInfo();
    void slUpdateWindowTitle();
    void slShowMessageBox(int lMBoxType, const QString& sTitle, const QString& sMessage);
    void slReloadDriver();
    void slCleanDriver(bool bCleanRemoteCards);
    void slCleanRemoteCards();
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
    // Fills the record from the registers of the opened card h (through the
    // card reader of devices/); also refreshes m_lLibVersion.
    void ReadCardInfo(drv_handle hDrv, CARDINFO* pstCard);
    // Frees one record (its strings go with it). Safe with null.
    static void FreeCardInfo(CARDINFO* pstCard);
    void ProcessPendingEvents();
    // The "Device list cut" warning of a pass that stopped at its bound.
    void ReportDeviceBoundReached();
    void ReleaseList(CardList& rlistCards);
    // The "Driver Open" warning of an enumeration that found no card at all.
    void ShowNoCardFound();
    // The current record while it is in one of the three lists, else null
    // (a freed record is never looked at).
    CARDINFO* ListedCurrentCard() const;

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
    ZELM_CheckForNewVersion* m_poVersionCheck = nullptr;
    CDeviceMapping* m_poDeviceMapping = nullptr;
    CMappingSwitch m_oMappingSwitch;         // "Device Mapping" off while the program runs
    CardList m_listLocalCards;
    CardList m_listRemoteCards;
    CardList m_listCachedCards;
    QTreeWidgetItem* m_poCurrentItem = nullptr;
    CARDINFO* m_pstCurrentCard = nullptr;

    // ---- device tree (zelmcontrol_tree.cpp) ----
public slots:
    void slExpandSelectedNode();
    void slCollapseSelectedNode();
    void slTabChanged(int lIdx);

private slots:
    void slUpdateCardInfo();
    void slItemExpanded(QTreeWidgetItem* poTreeItem);
    void slCardSelectionChanged(QTreeWidgetItem* poTreeItem);

    // ---- demo cards (zelmcontrol_demo.cpp) ----
public:
    // The preset of the next demo card to add.
    const DEMOSELECTION& DemoSelection() const { return m_stDemoSelection; }

public slots:
    void slAddDemo();
    void slDeleteDemo();

private slots:
    void slEditDemo();
    void slDeleteDemoDevice();
    void slDeleteDemoCards();

private:
    // Reloads the local and demo records, rebuilds the tree and makes the
    // first record current (after demo cards changed).
    void RefreshAndShowFirstCard();

    DEMOSELECTION m_stDemoSelection = {0, -1, -1};

    // ---- jobs (zelmcontrol_jobs.cpp) ----
private slots:
    void slCalibrate();
    void slMemTest();
    void slMonitor();
    void slSpeedTest();

    // ---- firmware update and switch (zelmcontrol_firmware.cpp) ----
public slots:
    void slFirmwareUpdate();

private slots:
    void slFirmwareSwitch();

    // ---- network discovery (zelmcontrol_discovery.cpp) ----
public slots:
    void slDiscovery();

private slots:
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
private slots:
    void slUpdateRemoteSync();
    void slReloadDriverForDiscovery(const QStringList& listsVISA);
    void slReloadDriverForDiscovery(const QString& sVISA);

private:
    // Sort order of the remote records: address text, then instance.
    static bool LessRemoteCard(const CARDINFO* a, const CARDINFO* b);

    // The strings the next remote pass opens: filled by the end of a discovery
    // and by the full reload, emptied by the start of a discovery and by every
    // clean of the device lists.
    QStringList m_listVISA;

    // ---- cached cards (zelmcontrol_cachedcards.cpp) ----
private slots:
    void slLoadCachedCards();
    void slUpdateCachedCards();
    void slDeleteCachedCards();
    void slClearCachedCards();
    void slUpdateCardInfoCachedCards();

private:
    // Frees the cached records of cards that are remote records now.
    void DropCachedOpenAsRemote();

    // ---- identification, copy and hub disabling (zelmcontrol_hostactions.cpp) ----
public:
    // Serial numbers of the carriers whose hub was disabled since the start.
    const QVector<int32_t>& DisabledHexasync() const { return m_oDisabledHexasync; }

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

    QVector<int32_t> m_oDisabledHexasync;

    // ---- LAN boxes and remote hosts (zelmcontrol_lanbox.cpp) ----
public slots:
    void slDevMappingRemoteCard();
    void slRemoveTarvio();
    void slOpenTarvioWebInterface(const QString& rsIP);
    void slOpenTarvioMonitor(const QString& rsIP);
    void slOpenTarvioMonitorDummy();
    void slWakeOnLAN();

private slots:
    void slAddTarvioManually();

    // ---- buttons, Delete button, keys, context menu, links (zelmcontrol_actions.cpp) ----
public:
    // The measurement application's path; an empty path leaves its entry out
    // of the context menu. The start sets "/usr/bin/Travix6", and nothing else
    // changes it but the tests that start a program of their own.
    void SetTravixPath(const QString& sPath = QStringLiteral("/usr/bin/Travix6"));

public slots:
    void slDeleteDevice();
    void slOpenDocumentTab();
    void slStartTravix6();
    void slStartRemoteServer();

private slots:
    void slUpdateButtons();
    void slSetDeviceMapping(bool bState);
    void slNewSoftwareVersionsCheck();
    void slExecUpdate(bool bUpdateNow, const QString& sUpdateInstallerPath);

protected:
    void keyPressEvent(QKeyEvent* poEvent) override;
    void contextMenuEvent(QContextMenuEvent* poEvent) override;

private:
    // Node to record, counting only records that are in one of the three lists
    // (the RecordResolver of mainwindow/actionstate.h).
    std::function<const CARDINFO*(QTreeWidgetItem*)> TreeRecordResolver();

    QString m_sTravixPath;

    // ---- Support tab (supporttab.cpp) ----
public:
    // The folder of the driver's log files as the Support tab holds it.
    const QString& LogPath() const { return m_sLogPath; }

private slots:
    void slLogSettingsChanged();
    void slSelectPath();
    void slOpenLogFile();
    void slShowSupportInfo();
    void slWebDownloads();
    void slWebKnowledge();

private:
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
