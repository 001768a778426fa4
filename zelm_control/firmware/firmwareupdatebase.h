// The abstract firmware updater of the newer card series (7 to 10): what the
// per-series updaters share. It holds the card, the firmware folder and the
// driver build, counts the writes of a run for the overall progress, writes
// one firmware file into the card through the driver, and offers the manual
// choice of a file with its check-and-confirm boxes, which arm the owning job
// through sigStartWriteFirmware.
#ifndef ZELM_FIRMWAREUPDATEBASE_H
#define ZELM_FIRMWAREUPDATEBASE_H

#include <QObject>
#include <QString>
#include <QStringList>
#include <cstdint>

#include "devices/cardinfo.h"
#include "driverdefs/drvdefs.h"
#include "firmwarefile/firmwarefile.h"

class QWidget;

// Firmware job results beside the shared job results.
#define JOBRESULT_MINDRIVER   0xffff0010u   // a firmware file needs a newer driver build
#define JOBRESULT_MINCTRLFW   0xffff0020u   // a firmware file needs a newer control firmware
// WriteFirmwareFile: the file could not be opened, read whole or held in memory.
#define FWWRITE_ERR_FILE      0xffff0030u

// What an updater keeps per component key.
struct FWCOMPONENT {
    int32_t lCurrentVersion = 0;   // from the card's configuration area; 0 when none
    int32_t lNewVersion = 0;       // bits 16-27 of the file's version word; 0 when no file
    bool bPresent = false;
    bool bWritten = false;         // written in the current run
    bool bForced = false;          // chosen by hand: written whatever the versions say
    QString sFile;
    FWFILEINFO stHeader;
};

class FirmwareUpdateBase : public QObject {
    Q_OBJECT

public:
    // phDrv: address of the owning job's driver handle; every driver call goes
    // through it, so the job may close and reopen the card.
    FirmwareUpdateBase(drv_handle* phDrv, CARDINFO* pstCard, const QString& rsFwPath);
    ~FirmwareUpdateBase() override;

    // Writes every component that needs it, then the configuration areas
    // (worker thread). 0, a driver code, FWWRITE_ERR_FILE or a JOBRESULT_MIN* code.
    virtual uint32_t UpdateFirmware() = 0;
    virtual QString GetVersionStatus() = 0;
    virtual bool IsUpdateAvailable() = 0;
    // Whether the folder held any firmware file for this card (an updater
    // without a file search says yes).
    virtual bool HasFirmwareFiles() const { return true; }
    // A file chosen by hand: 0 (marked for writing, name to show) or 1, 2, 4, 8.
    virtual uint32_t CheckFirmwareFile(const QString& rsFile, const FWFILEINFO& rstHeader, QString* psName) = 0;
    // Whether the file the last CheckFirmwareFile accepted goes to a component
    // a run writes (an updater that keeps no components takes every such file).
    virtual bool IsCheckedFileWritable() const { return true; }
    // Why IsCheckedFileWritable says no: one sentence.
    virtual QString GetUnavailableReason() const;
    // The text of the failure that ended the last UpdateFirmware, when it has one
    // beyond its code (worker thread).
    QString GetFailureText() const { return m_sFailureText; }

    // FirmwareComponentTable row of a component id.
    static bool FindFirmwareComponent(int32_t lId, int32_t* plFamily, QString* psBaseName);
    // Writes the file unchanged into image dwImageId; the driver's code, or FWWRITE_ERR_FILE.
    uint32_t WriteFirmwareFile(uint32_t dwImageId, const QString& rsFile);
    // Reads every file whole, as WriteFirmwareFile does, and loads it with its
    // steps and check words: 0, or FWWRITE_ERR_FILE with the failure text set
    // for the first file that fails.
    uint32_t CheckFilesWhole(const QStringList& rlistFiles);
    // A file as WriteFirmwareFile reads it: FWERR_OK, FWERR_NOT_FOUND (it does
    // not open) or FWERR_READ (empty, too large to hold, or read short).
    static uint32_t ReadWholeFile(const QString& rsFile, QByteArray* pabyData);
    // "Could not read firmware file", the path and the text of the code.
    static QString FileReadErrorText(const QString& rsFile, uint32_t dwCode);
    // The job's percentage while write m_lStep of m_lSteps is at dProgress percent.
    int32_t GetOverallProgress(double dProgress) const;
    static QString GetCheckErrorText(uint32_t dwCode);
    // The hidden manual choice of a firmware file.
    void SelectFirmwareManually(const QString& rsStartFolder);
    // Checks a file and asks before writing it; true when confirmed (and the job armed).
    bool CheckAndConfirmFirmwareFile(const QString& rsFile);

signals:
    void sigStartWriteFirmware();

protected:
    // The parent of the updaters' message boxes and file choice: the
    // application's first top-level window.
    static QWidget* BoxParent();

    int32_t m_lStep = 0;
    int32_t m_lSteps = 0;
    uint32_t m_dwDriverBuild = 0;
    drv_handle* m_phDrv = nullptr;
    CARDINFO* m_pstCard = nullptr;
    QString m_sFwPath;
    QString m_sFailureText;
};

#endif
