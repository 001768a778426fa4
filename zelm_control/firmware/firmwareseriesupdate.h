// The firmware updater of the newer series, told once: the per-series
// updaters (Lu6FirmwareUpdate, Ny3FirmwareUpdate, Ro4FirmwareUpdate) are this
// class with their series' traits record (firmwaretables.h), which holds all
// that differs between them.
//
// The constructor reads the card's configuration areas (which components the
// card has and their versions) and searches the firmware folder for the newest
// file of every component; UpdateFirmware checks the files' minimum driver and
// control versions, writes the needed components in the series' order and
// then records the new versions in the configuration areas. CreateSeriesUpdater
// picks the updater of a card's series.
#ifndef ZELM_FIRMWARESERIESUPDATE_H
#define ZELM_FIRMWARESERIESUPDATE_H

#include <QByteArray>
#include <QMap>
#include <QVector>

#include "firmware/firmwareupdatebase.h"
#include "firmwarefile/firmwaretables.h"

// The component list: a record per key of the series.
struct FWCOMPONENTLIST {
    uint32_t dwDriverBuild = 0;
    QMap<int32_t, FWCOMPONENT> mapComponents;
};

class FirmwareSeriesUpdate : public FirmwareUpdateBase {
    Q_OBJECT

public:
    FirmwareSeriesUpdate(const FWSERIESTRAITS& rTraits, drv_handle* phDrv, CARDINFO* pstCard, const QString& rsFwPath);
    ~FirmwareSeriesUpdate() override;

    uint32_t UpdateFirmware() override;
    QString GetVersionStatus() override;
    bool IsUpdateAvailable() override;
    bool HasFirmwareFiles() const override;
    bool IsCheckedFileWritable() const override;
    QString GetUnavailableReason() const override;
    uint32_t CheckFirmwareFile(const QString& rsFile, const FWFILEINFO& rstHeader, QString* psName) override;

    uint32_t ReadCardConfig();
    uint32_t WriteCardConfig();
    // The driver result of reading an area, with 518 (area absent) as 0.
    uint32_t ParseCardConfig(uint32_t dwArea, uint32_t dwResult, const QByteArray* pabyModule);
    void FindFirmwareFiles();
    bool FindFirmwareFile(const QString& rsBaseName, int32_t lType, int32_t* plVersion, QString* psFile,
                          FWFILEINFO* pstHeader);

    // Component list; a key the list does not hold answers false, 0 or "".
    bool IsComponentNeeded(int32_t lKey) const;
    bool IsComponentShown(int32_t lKey) const;
    uint32_t CheckMinDriver(int32_t lKey) const;
    uint32_t CheckMinCtrl(int32_t lKey) const;
    void SetNewFirmware(int32_t lKey, int32_t lVersion, const QString& rsFile, const FWFILEINFO& rstHeader);
    QString FormatComponentStatus(int32_t lKey) const;
    void SetCurrentVersion(int32_t lKey, int32_t lVersion);
    void SetPresent(int32_t lKey, bool bPresent);
    void SetWritten(int32_t lKey, bool bWritten);
    void SetForced(int32_t lKey, bool bForced);
    // A copy of a key's record (a fresh one for a key the list does not hold).
    FWCOMPONENT Component(int32_t lKey) const;

    const FWSERIESTRAITS& Traits() const { return m_rTraits; }
    // The first area read that failed (not with 518): its id and code; 0 when none.
    uint32_t ConfigErrorArea() const { return m_dwConfigErrorArea; }
    uint32_t ConfigError() const { return m_dwConfigError; }

protected:
    FWCOMPONENTLIST m_stComponents;
    QByteArray m_abyBaseArea;
    QByteArray m_abyExtArea;
    QVector<QByteArray> m_vecModuleAreas;   // one per module layout of the series
    QByteArray m_abyModuleBArea;            // module B, in the family's layout

private:
    void InitComponentList();
    void ResetComponentList();
    FWCOMPONENT* Find(int32_t lKey);
    const FWCOMPONENT* Find(int32_t lKey) const;
    drv_handle Drv() const { return m_phDrv ? *m_phDrv : nullptr; }
    uint32_t ReadArea(uint32_t dwArea, QByteArray& rabyBuffer);
    uint32_t WriteArea(uint32_t dwArea, const QByteArray& rabyBuffer);
    QByteArray* ModuleArea();
    // The card's family for the file check (an aliased family as its alias).
    int32_t CheckFamily() const;
    // The component row a file found under a base name and type must carry.
    QByteArray ExpectedComponentName(const QString& rsBaseName, int32_t lType) const;

    const FWSERIESTRAITS& m_rTraits;
    const FWFAMILYROW* m_pstFamily = nullptr;
    uint32_t m_dwConfigError = 0;
    uint32_t m_dwConfigErrorArea = 0;
    QVector<int32_t> m_vecCheckedKeys;   // the keys the last accepted manual file went to
};

// The updater of the card's series, the one whose traits serve it: Lu6FirmwareUpdate
// (series 7 and 8), Ny3FirmwareUpdate (9), Ro4FirmwareUpdate (10); null for a null
// card and any other series. The caller owns it. Defined in createseriesupdater.cpp,
// so that the base's own unit does not include the classes built on it.
FirmwareSeriesUpdate* CreateSeriesUpdater(drv_handle* phDrv, CARDINFO* pstCard, const QString& rsFwPath);

#endif
