// The firmware-information dialog, the first step of a card's firmware
// update: the card's firmware components with their installed versions
// (and, hidden, the newest version the version checker knows), and the way on
// to the folder the upgrade job works on: a firmware package it fetches and
// unpacks, or a folder the user picks ("Select Firmware Folder Manually").
#ifndef ZELM_DLGFIRMWAREINFO_H
#define ZELM_DLGFIRMWAREINFO_H

#include <QDialog>
#include <QMap>
#include <QString>
#include <cstdint>
#include <memory>

#include "ui_dlgfirmwareinfo.h"

struct CARDINFO;
class CFirmwarePackage;
class QTableWidget;
class ZELM_CheckForNewVersion;

// Row kinds of the table.
#define FWINFO_CONTROL 0
#define FWINFO_MODULE  1
#define FWINFO_HUB     2

// One component row.
struct FWINFOROW {
    int32_t lKind = 0;
    int32_t lCurrentVersion = 0;
    int32_t lNewVersion = 0;      // 0: none
    int32_t lTableRow = 0;
    QString sCurrentVersion;
    QString sNewVersion;          // empty: none
    QString sPackageUrl;          // the document's "url_linux"
    QString sChangelogUrl;        // the document's "changelog"
};

class DlgFirmwareInfo : public QDialog, public Ui::DlgFirmwareInfo {
    Q_OBJECT

public:
    DlgFirmwareInfo(const CARDINFO* pstCard, ZELM_CheckForNewVersion* poChecker, QWidget* poParent = nullptr,
                    Qt::WindowFlags oFlags = Qt::WindowFlags());
    ~DlgFirmwareInfo() override;

    // The folder the package was unpacked into; it lives as long as the dialog.
    QString GetFirmwarePath() const { return m_sFwPath; }
    bool IsSelectFwFolder() const { return m_bSelectFwFolder; }

    // Name of a component in the version document ("Lu622xxCtrl", "Lu6Mod22", "Lu6ExtHX8").
    static QString GetComponentName(int32_t lKind, int32_t lCardType);
    // "%1.%2" of a firmware version word (1.12 for 0x0001000C) and its number after the dot.
    static QString VersionText(int32_t lVersionWord);
    // Copies the record shown in a table row; false when none is.
    bool FindRowByTableRow(int32_t lTableRow, FWINFOROW* pstRow) const;
    const QMap<int32_t, FWINFOROW>& Rows() const { return m_mapRows; }

public slots:
    void slShowVersions();
    void slUpdateFirmware();
    void slShowChangelog();
    void slSelectFwFolder();
    void slItemSelectionChanged();

protected:
    void mousePressEvent(QMouseEvent* poEvent) override;

private:
    void FillVersionTable();
    static void AddTableRow(int32_t lTableRow, QTableWidget* poTable, const QString& rsLabel,
                            const QString& rsCurrent, const QString& rsNew);

    const CARDINFO* m_pstCard = nullptr;
    ZELM_CheckForNewVersion* m_poChecker = nullptr;
    QMap<int32_t, FWINFOROW> m_mapRows;
    bool m_bSelectFwFolder = false;
    int32_t m_lSelectedRow = -1;
    QString m_sFwPath;
    std::unique_ptr<CFirmwarePackage> m_poPackage;   // the unpacked package behind m_sFwPath
};

#endif
