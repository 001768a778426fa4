// The firmware variant switch: the dialog that lists a folder's variant files
// of a card (or a demo card's variants) with a "Use" button per row, and the
// job that opens the card, shows the dialog and writes the chosen file (a demo
// card gets the chosen custom code in its setup-file section instead).
#ifndef ZELM_DLGSWITCHFIRMWARE_H
#define ZELM_DLGSWITCHFIRMWARE_H

#include <QDialog>
#include <QMap>
#include <QSignalMapper>
#include <QString>
#include <cstdint>

#include "firmware/firmwarejob.h"
#include "ui_dlgswitchfirmware.h"

struct CARDINFO;
class FirmwareUpdateBase;

// Most variants a card lists.
#define FW_VARIANTS_MAX 100

class CDlgSwitchFirmware : public QDialog, public Ui::CDlgSwitchFirmware {
    Q_OBJECT

public:
    // Columns of the table.
    enum { COL_FILE, COL_VERSION, COL_CC, COL_DESCRIPTION, COL_BUTTON, COL_INFO, COL_COUNT };

    CDlgSwitchFirmware(CARDINFO* pstCard, QWidget* poParent = nullptr);
    ~CDlgSwitchFirmware() override;

    QString GetSelectedFile() const { return m_sSelectedFile; }
    int32_t GetSelectedCustomCode() const { return m_lSelectedCC; }

    // Per custom code (0 to 99) the variant file of the card's control
    // firmware in the folder: of several, the name that sorts first.
    static QMap<int32_t, QString> FindVariantFiles(const CARDINFO* pstCard, const QString& rsFolder);

public slots:
    void slSelectedFile(QString rsFile);
    void slSelectedCustomCode(int lCC);
    void slChangeFwDirectory();
    void slUpdateTable(QString rsFwPath);

private:
    // The driver's variant descriptions (index -> text), read through the record's handle.
    QMap<int32_t, QString> ReadVariantDescriptions();

    CARDINFO* m_pstCard = nullptr;
    QSignalMapper m_oMapper;
    QString m_sSelectedFile;
    int32_t m_lSelectedCC = -1;
};

class CSwitchFirmwareJob : public CFirmwareJob {
    Q_OBJECT

public:
    CSwitchFirmwareJob(CARDINFO* pstCard, QWidget* poParent = nullptr, Qt::WindowFlags oFlags = Qt::WindowFlags());
    ~CSwitchFirmwareJob() override;

    void ProcessJobInfo(JOBINFO* pstJobInfo) override;

public slots:
    void slStart() override;

protected:
    bool CanStartAgain() const override;

private:
    // Closes the handle and ends the job 50 ms into its exec() (accepted or rejected).
    void EndSoon(bool bAccept);

    FirmwareUpdateBase* m_poUpdater = nullptr;
    drv_handle m_hDrv = nullptr;   // handed to the worker when one starts
};

#endif
