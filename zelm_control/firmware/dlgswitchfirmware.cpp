#include "firmware/dlgswitchfirmware.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QTableWidget>
#include <QTimer>

#include "tables/cardtables.h"
#include "binding/cardtypename.h"
#include "devices/cardinfo.h"
#include "binding/drvlib.h"
#include "firmware/firmwareseriesupdate.h"
#include "firmwarefile/firmwarefile.h"
#include "program/links.h"
#include "program/messagebox.h"
#include "setupdialogs/demosetup.h"
#include "setupfile/setupfile.h"

namespace {

const char* const FIRMWARE_PATH_KEY = "FirmwarePath";
const char* const FOLDER_CAPTION = "Please select the directory containing the firmware files";
// The version word a demo card shows for its variants: version 999.
const uint32_t DEMO_VERSION_WORD = 0x13E70000u;

QTableWidgetItem* CellItem(const QString& rsText)
{
    auto* poItem = new QTableWidgetItem(rsText);
    poItem->setFlags(Qt::ItemIsSelectable);
    poItem->setTextAlignment(Qt::AlignCenter);
    return poItem;
}

QTableWidgetItem* RedItem(const QString& rsText)
{
    QTableWidgetItem* poItem = CellItem(rsText);
    poItem->setForeground(Qt::red);
    return poItem;
}

} // namespace

// ===================================================================== dialog

CDlgSwitchFirmware::CDlgSwitchFirmware(CARDINFO* pstCard, QWidget* poParent)
    : QDialog(poParent), m_pstCard(pstCard)
{
    setupUi(this);
    poTableWidget->setColumnCount(COL_COUNT);
    poTableWidget->setHorizontalHeaderLabels({QStringLiteral("File"), QStringLiteral("FW Version"),
                                              QStringLiteral("FW CC"), QStringLiteral("Description"), QString(),
                                              QStringLiteral("Info")});
    poTableWidget->setAlternatingRowColors(true);
    poTableWidget->horizontalHeader()->setStretchLastSection(false);
    poTableWidget->verticalHeader()->hide();
    poTableWidget->horizontalHeader()->setStyleSheet(QStringLiteral("QHeaderView::section { background-color:gray }"));
    for (int i = 0; i < COL_COUNT; ++i)
        if (QTableWidgetItem* poItem = poTableWidget->horizontalHeaderItem(i))
            poItem->setForeground(Qt::white);

    QSettings oSettings;
    QString sFolder = oSettings.value(QLatin1String(FIRMWARE_PATH_KEY)).toString();
    if (sFolder.isEmpty()) {
        sFolder = QFileDialog::getExistingDirectory(this, QLatin1String(FOLDER_CAPTION), QString(),
                                                    QFileDialog::ShowDirsOnly);
        if (sFolder.isEmpty())
            return;
        oSettings.setValue(QLatin1String(FIRMWARE_PATH_KEY), sFolder);
    }
    slUpdateTable(sFolder);

    // QSignalMapper emits the signal that fits the type of the mapping, so this choice must match
    // the setMapping calls in slUpdateTable: numbers for a demo card, file paths for a real one.
    if (m_pstCard && m_pstCard->lDemoCard != 0)
        connect(&m_oMapper, &QSignalMapper::mappedInt, this,
                &CDlgSwitchFirmware::slSelectedCustomCode);
    else
        connect(&m_oMapper, &QSignalMapper::mappedString, this,
                &CDlgSwitchFirmware::slSelectedFile);
    connect(poPushButtonChangeDir, &QPushButton::clicked, this, &CDlgSwitchFirmware::slChangeFwDirectory);
    connect(poPushButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
}

CDlgSwitchFirmware::~CDlgSwitchFirmware() = default;

QMap<int32_t, QString> CDlgSwitchFirmware::ReadVariantDescriptions()
{
    QMap<int32_t, QString> map;
    drv_handle hDrv = m_pstCard ? m_pstCard->hDrv : nullptr;
    int64_t llCount = 0;
    if (!hDrv || DrvLib_dwGetParam_i64(hDrv, REG_FW_VARIANT_COUNT, &llCount) != 0)
        return map;
    if (llCount < 0 || llCount > FW_VARIANTS_MAX) {
        ShowBox(this, QMessageBox::Warning, QStringLiteral("Switch firmware"),
                QStringLiteral("The driver reports %1 firmware variants; at most %2 are listed.")
                    .arg(llCount)
                    .arg(FW_VARIANTS_MAX));
        llCount = qBound<int64_t>(0, llCount, FW_VARIANTS_MAX);
    }
    for (int32_t i = 0; i < static_cast<int32_t>(llCount); ++i) {
        char szText[100] = {};
        if (DrvLib_dwSetParam_i64(hDrv, REG_FW_VARIANT_INDEX, i) != 0 ||
            DrvLib_dwGetParam_ptr(hDrv, REG_FW_VARIANT_TEXT, szText, sizeof(szText)) != 0)
            continue;
        szText[sizeof(szText) - 1] = '\0';
        map.insert(i, QString::fromLatin1(szText));
    }
    return map;
}

// Maps variant numbers 0 to 99 to full file paths. The number comes from the name alone, through a
// two-digit code such as "cc07" for 7; the files are not opened here.
QMap<int32_t, QString> CDlgSwitchFirmware::FindVariantFiles(const CARDINFO* pstCard, const QString& rsFolder)
{
    QMap<int32_t, QString> map;
    if (!pstCard || rsFolder.isEmpty())
        return map;
    QString sSeries = GetCardTypeName(pstCard->lCardType, -1).left(3);
    if (sSeries == QLatin1String("Lu9"))
        sSeries = QStringLiteral("Lu6");
    // For series Lu6 and family byte 0x22 this gives "Lu622xxCtrl_Type1_ver*.kfw".
    const QString sPattern = sSeries + QString::number(CardTypeFamilyByte(pstCard->lCardType), 16) +
                             QStringLiteral("xxCtrl_Type1_ver*.kfw");
    QDir oDir(rsFolder);
    oDir.setNameFilters({sPattern});
    oDir.setFilter(QDir::Files);
    oDir.setSorting(QDir::Name);
    const QStringList listNames = oDir.entryList();   // name filters ignore the case
    for (int32_t n = 0; n < 100; ++n) {
        const QString sCode = QStringLiteral("cc%1").arg(n, 2, 10, QLatin1Char('0'));
        // The first name in sorted order wins, so when several files carry the same code the table
        // offers one of them. Unlike the name filter, this test respects case: a file with "CC07"
        // is not found.
        for (const QString& rsName : listNames) {
            if (rsName.contains(sCode, Qt::CaseSensitive)) {
                map.insert(n, rsFolder + QLatin1Char('/') + rsName);
                break;
            }
        }
    }
    return map;
}

void CDlgSwitchFirmware::slUpdateTable(QString rsFwPath)
{
    // Removes the rows of an earlier fill along with their buttons; QSignalMapper forgets a sender
    // once it is destroyed.
    poTableWidget->setRowCount(0);
    poLabelFWDir->setText(rsFwPath);

    int32_t lDriverVersion = 0;
    DrvLib_dwGetParam_i32(nullptr, REG_DRIVER_VERSION, &lDriverVersion);
    const uint32_t dwDriverBuild = static_cast<uint32_t>(lDriverVersion) & 0xFFFF;

    const QMap<int32_t, QString> mapDescriptions = ReadVariantDescriptions();
    const bool bDemo = m_pstCard && m_pstCard->lDemoCard != 0;
    QMap<int32_t, QString> mapFiles;
    if (bDemo) {
        // A demo card needs no files: each described variant gets a placeholder name, and the
        // columns and button that deal with files are hidden.
        for (auto it = mapDescriptions.constBegin(); it != mapDescriptions.constEnd(); ++it)
            mapFiles.insert(it.key(), QStringLiteral("egal.kfw"));
        poTableWidget->setColumnHidden(COL_FILE, true);
        poTableWidget->setColumnHidden(COL_VERSION, true);
        poPushButtonChangeDir->hide();
    } else {
        mapFiles = FindVariantFiles(m_pstCard, rsFwPath);
        // Say why the table stays empty.
        const QFileInfo oFolder(rsFwPath);
        if (!oFolder.isDir() || !oFolder.isReadable())
            poLabelFWDir->setText(rsFwPath + QStringLiteral("  (folder not found or not readable)"));
        else if (mapFiles.isEmpty())
            poLabelFWDir->setText(rsFwPath + QStringLiteral("  (no firmware variant file for this card)"));
    }

    for (auto it = mapFiles.constBegin(); it != mapFiles.constEnd(); ++it) {
        const int32_t n = it.key();
        FWFILEINFO stHeader;
        QString sReadError;
        if (bDemo) {
            // Puts the variant number into bits 8 to 15, where the code column reads it. Variant 3
            // gives 0x13E70300, shown as version 999 and code 3.
            stHeader.dwVersion = static_cast<uint32_t>(n) << 8 | DEMO_VERSION_WORD;
        } else {
            const uint32_t dwRead = ReadFirmwareFileInfo(QFile::encodeName(it.value()).constData(), &stHeader);
            if (dwRead != FWERR_OK) {
                char szText[64] = {};
                GetFirmwareErrorText(szText, sizeof(szText), dwRead);
                sReadError = QString::fromLatin1(szText);
                // Drops whatever a failed read left behind, so the row shows zeros beside the
                // error text.
                stHeader = FWFILEINFO();
            }
        }
        const int lRow = poTableWidget->rowCount();
        poTableWidget->insertRow(lRow);
        poTableWidget->setItem(lRow, COL_FILE, CellItem(QFileInfo(it.value()).fileName()));
        poTableWidget->setItem(lRow, COL_VERSION, CellItem(QString::number((stHeader.dwVersion >> 16) & 0xFFF)));
        poTableWidget->setItem(lRow, COL_CC, CellItem(QString::number((stHeader.dwVersion >> 8) & 0xFF, 16)));
        const bool bListed = mapDescriptions.contains(n);
        poTableWidget->setItem(lRow, COL_DESCRIPTION,
                               CellItem(bListed ? mapDescriptions.value(n) : QStringLiteral("Unknown firmware")));

        auto* poUse = new QPushButton(QStringLiteral("Use"));
        poTableWidget->setCellWidget(lRow, COL_BUTTON, poUse);
        bool bUsable = false;
        // The first matching case decides, and only the last one enables the button. A read error
        // comes first because the header is blank then, and its version and minimum build mean
        // nothing.
        if (!sReadError.isEmpty()) {
            poTableWidget->setItem(lRow, COL_INFO, RedItem(sReadError));
        } else if (!bListed) {
            auto* poLabel = new QLabel;
            poLabel->setTextFormat(Qt::RichText);
            poLabel->setAlignment(Qt::AlignCenter);
            poLabel->setOpenExternalLinks(false);
            const QString sUrl = GetDownloadUrl(m_pstCard, 2);
            poLabel->setText(QStringLiteral("<a href=\"%1\">Update driver to get more information.</a>")
                                 .arg(sUrl.toHtmlEscaped()));
            // With external links off, the click comes here instead of being opened by the label.
            // The label is also the context object, so the connection ends with it.
            connect(poLabel, &QLabel::linkActivated, poLabel,
                    [](const QString& rsLink) { OpenUrlOnDesktop(QUrl(rsLink, QUrl::StrictMode)); });
            poTableWidget->setCellWidget(lRow, COL_INFO, poLabel);
        } else if (m_pstCard && static_cast<uint32_t>(m_pstCard->lFwMainControlActive) == stHeader.dwVersion) {
            poTableWidget->setItem(lRow, COL_INFO, CellItem(QStringLiteral("currently used")));
        } else if (dwDriverBuild < (stHeader.dwMinDriverBuild & 0xFFFF)) {
            poTableWidget->setItem(
                lRow, COL_INFO,
                RedItem(QStringLiteral("this firmware requires driver build ") +
                        QString::number(stHeader.dwMinDriverBuild & 0xFFFF)));
        } else {
            poTableWidget->setItem(lRow, COL_INFO, CellItem(QString()));
            bUsable = true;
        }
        poUse->setEnabled(bUsable);
        if (bDemo)
            m_oMapper.setMapping(poUse, n);
        else
            m_oMapper.setMapping(poUse, it.value());
        connect(poUse, &QPushButton::clicked, &m_oMapper, static_cast<void (QSignalMapper::*)()>(&QSignalMapper::map));
    }
    poTableWidget->resizeColumnsToContents();
    poTableWidget->resizeRowsToContents();
}

void CDlgSwitchFirmware::slChangeFwDirectory()
{
    QSettings oSettings;
    const QString sFolder =
        QFileDialog::getExistingDirectory(this, QLatin1String(FOLDER_CAPTION),
                                          oSettings.value(QLatin1String(FIRMWARE_PATH_KEY)).toString(),
                                          QFileDialog::ShowDirsOnly);
    // Cancelling keeps the stored folder and the table as they are.
    if (sFolder.isEmpty())
        return;
    oSettings.setValue(QLatin1String(FIRMWARE_PATH_KEY), sFolder);
    slUpdateTable(sFolder);
}

void CDlgSwitchFirmware::slSelectedFile(QString rsFile)
{
    m_sSelectedFile = rsFile;
    accept();
}

void CDlgSwitchFirmware::slSelectedCustomCode(int lCC)
{
    m_lSelectedCC = lCC;
    accept();
}

// ===================================================================== job

CSwitchFirmwareJob::CSwitchFirmwareJob(CARDINFO* pstCard, QWidget* poParent, Qt::WindowFlags oFlags)
    : CFirmwareJob(pstCard, poParent, oFlags)
{
    m_poText->setText(QStringLiteral("Please wait until the change of the firmware has finished."));
    setWindowTitle(QStringLiteral("FW switch ") + QString::fromLocal8Bit(pstCard->pszDisplayName));
    // Shows the selection dialog from within the constructor, so the card record must be complete
    // by now, and the job may already be ending when its own exec starts.
    slStart();
}

CSwitchFirmwareJob::~CSwitchFirmwareJob()
{
    // Either may be null here: EndSoon clears the handle, and no updater exists when the job ended
    // before making one.
    ReleaseJob(m_poUpdater, m_hDrv);
}

// Ends the job without starting the worker. The handle is closed and cleared at once, so the
// destructor does not pass on a closed one.
void CSwitchFirmwareJob::EndSoon(bool bAccept)
{
    m_poButtonStart->setEnabled(false);
    if (m_hDrv) {
        DrvLib_vClose(m_hDrv);
        m_hDrv = nullptr;
    }
    // The job's exec() has not begun yet when the constructor gets here.
    QTimer::singleShot(50, this, bAccept ? &QDialog::accept : &QDialog::reject);
}

void CSwitchFirmwareJob::slStart()
{
    if (m_bRunning || m_poThread)
        return;
    m_hDrv = DrvLib_hOpen(m_pstCard->pszDeviceName.constData());
    if (!m_hDrv) {
        EndSoon(false);
        return;
    }
    // The dialog reads the variants through the record's handle; a remote
    // card's own handle comes back afterwards.
    const drv_handle hRecordHandle = m_pstCard->hDrv;
    m_pstCard->hDrv = m_hDrv;
    CDlgSwitchFirmware oDialog(m_pstCard, parentWidget());
    const int lResult = oDialog.exec();
    m_pstCard->hDrv = hRecordHandle;
    if (lResult != QDialog::Accepted) {
        EndSoon(false);
        return;
    }
    if (m_pstCard->lDemoCard != 0) {
        const QByteArray sSection = DemoSectionName(m_pstCard->lDemoCard);
        if (!SetupSectionExists(sSection.constData(), false)) {
            EndSoon(false);
            return;
        }
        const int32_t lCode = oDialog.GetSelectedCustomCode();
        if (lCode < 0 || !SetupWriteInt(sSection.constData(), "FWCustomCode", static_cast<uint32_t>(lCode), true)) {
            ShowBox(parentWidget(), QMessageBox::Warning, QStringLiteral("Switch firmware"),
                    QStringLiteral("The firmware variant could not be stored in the driver setup file %1")
                        .arg(QString::fromStdString(SetupFilePath())));
            EndSoon(false);
            return;
        }
        EndSoon(true);
        return;
    }
    m_poUpdater = CreateSeriesUpdater(&m_hDrv, m_pstCard, QString());
    if (!m_poUpdater || !m_poUpdater->CheckAndConfirmFirmwareFile(oDialog.GetSelectedFile())) {
        EndSoon(false);
        return;
    }
    m_poLog->clear();
    m_poLog->append(QStringLiteral("Switching firmware"));
    StartFirmwareWorker(m_poUpdater, m_hDrv);
}

bool CSwitchFirmwareJob::CanStartAgain() const
{
    // One switch per job: the dialog that chose the file is gone.
    return false;
}

void CSwitchFirmwareJob::ProcessJobInfo(JOBINFO* pstJobInfo)
{
    // Messages before the final one are passed over here, so this method logs just the result.
    if (pstJobInfo->bFinished)
        AppendFinishedResult(pstJobInfo);
}
