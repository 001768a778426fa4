#include "firmware/dlgfirmwareinfo.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QTableWidget>
#include <QUrl>

#include "tables/cardtables.h"
#include "devices/cardinfo.h"
#include "firmware/firmwarepackage.h"
#include "program/links.h"
#include "program/messagebox.h"
#include "versioncheck/zelm_checkfornewversion.h"

namespace {

// The number after the first "." of a version text.
int32_t NumberOfText(const QString& rsText)
{
    return rsText.section(QLatin1Char('.'), 1, 1).toInt();
}

// Takes the number from the finished text rather than from the word, so the version compared later
// is the one on display: 0x0001000C becomes "1.12" and then 12. The part before the dot plays no
// role in the comparison.
FWINFOROW MakeRow(int32_t lKind, int32_t lVersionWord)
{
    FWINFOROW st;
    st.lKind = lKind;
    st.sCurrentVersion = DlgFirmwareInfo::VersionText(lVersionWord);
    st.lCurrentVersion = NumberOfText(st.sCurrentVersion);
    return st;
}

} // namespace

DlgFirmwareInfo::DlgFirmwareInfo(const CARDINFO* pstCard, ZELM_CheckForNewVersion* poChecker, QWidget* poParent,
                                 Qt::WindowFlags oFlags)
    : QDialog(poParent, oFlags), m_pstCard(pstCard), m_poChecker(poChecker)
{
    setupUi(this);
    poButtonChangelog->hide();
    poButtonUpdateFirmware->setEnabled(false);
    connect(poButtonUpdateFirmware, &QPushButton::clicked, this, &DlgFirmwareInfo::slUpdateFirmware);
    connect(poButtonChangelog, &QPushButton::clicked, this, &DlgFirmwareInfo::slShowChangelog);
    connect(poButtonSelectFwFolder, &QPushButton::clicked, this, &DlgFirmwareInfo::slSelectFwFolder);
    connect(poTableWidget, &QTableWidget::itemSelectionChanged, this, &DlgFirmwareInfo::slItemSelectionChanged);
    connect(poButtonClose, &QPushButton::clicked, this, &QDialog::reject);

    if (m_pstCard) {
        m_mapRows.insert(FWINFO_CONTROL, MakeRow(FWINFO_CONTROL, m_pstCard->lFwMainControl));
        if (m_pstCard->lModules > 1 && m_pstCard->lFwModuleB != 0)
            m_mapRows.insert(FWINFO_MODULE, MakeRow(FWINFO_MODULE, m_pstCard->lFwModuleB));
        if (m_pstCard->bHubCarrier)
            m_mapRows.insert(FWINFO_HUB, MakeRow(FWINFO_HUB, m_pstCard->lFwExtension));
    }
    // Runs after the installed versions are in the map, because it compares against them; it also
    // fills the table when there is no card or checker.
    slShowVersions();
}

DlgFirmwareInfo::~DlgFirmwareInfo() = default;

QString DlgFirmwareInfo::VersionText(int32_t lVersionWord)
{
    const uint32_t dw = static_cast<uint32_t>(lVersionWord);
    // The number before the dot comes from bits 16 to 19, the one after it from the low twelve
    // bits, padded to two digits: 0x00010007 gives "1.07". The other bits are ignored.
    return QStringLiteral("%1.%2").arg((dw >> 16) & 0xF).arg(dw & 0xFFF, 2, 10, QLatin1Char('0'));
}

// The result is the lookup key for GetFirmwareEntry, so its spelling must match the version
// document. The family byte is written in hex: 0x22 in series 7 gives "Lu622xxCtrl". A series
// outside 7 to 10 leaves the prefix empty.
QString DlgFirmwareInfo::GetComponentName(int32_t lKind, int32_t lCardType)
{
    const int32_t lSeries = CardTypeSeries(lCardType);
    const QString sSeries = lSeries == 7 || lSeries == 8 ? QStringLiteral("Lu6")
                            : lSeries == 9               ? QStringLiteral("Ny3")
                            : lSeries == 10              ? QStringLiteral("Ro4")
                                                         : QString();
    const QString sFamily = QString::number(CardTypeFamilyByte(lCardType), 16);
    switch (lKind) {
    case FWINFO_CONTROL: return sSeries + sFamily + QStringLiteral("xxCtrl");
    case FWINFO_MODULE: return sSeries + QStringLiteral("Mod") + sFamily;
    case FWINFO_HUB:
        return lSeries == 7 || lSeries == 8 ? QStringLiteral("Lu6ExtHX8")
               : lSeries == 9               ? QStringLiteral("Ny3ExtHX")
               : lSeries == 10              ? QStringLiteral("Ro4ExtHX")
                                            : QString();
    default: return QString();
    }
}

void DlgFirmwareInfo::slShowVersions()
{
    bool bUpdate = false;
    for (int32_t lKind = FWINFO_CONTROL; lKind <= FWINFO_HUB; ++lKind) {
        if (!m_poChecker || !m_pstCard)
            break;
        const QMap<QString, QString> mapEntries =
            m_poChecker->GetFirmwareEntry(GetComponentName(lKind, m_pstCard->lCardType));
        if (!mapEntries.contains(QStringLiteral("version")))
            continue;
        // The entry is read as the number after the dot alone; text that is no number becomes 0,
        // which is never above an installed version.
        const int32_t lVersion = mapEntries.value(QStringLiteral("version")).trimmed().toInt();
        // Adds a default row for a kind the constructor left out. Its current version is 0, so a
        // positive listed number counts as newer there.
        FWINFOROW& rRow = m_mapRows[lKind];
        rRow.lKind = lKind;
        if (rRow.lCurrentVersion < lVersion) {
            rRow.lNewVersion = lVersion;
            rRow.sNewVersion = QStringLiteral("1.") + QString::number(lVersion);
            rRow.sPackageUrl = mapEntries.value(QStringLiteral("url_linux"));
            rRow.sChangelogUrl = mapEntries.value(QStringLiteral("changelog"));
            bUpdate = true;
        }
    }
    FillVersionTable();
    poButtonUpdateFirmware->setEnabled(bUpdate);
}

void DlgFirmwareInfo::FillVersionTable()
{
    // Drops the header items as well, so the labels and their white text are set anew on each
    // fill.
    poTableWidget->clear();
    poTableWidget->setRowCount(0);
    poTableWidget->setColumnCount(3);
    poTableWidget->setHorizontalHeaderLabels(
        {QStringLiteral("Component"), QStringLiteral("Current Version"), QStringLiteral("New Version")});
    poTableWidget->setColumnHidden(2, true);
    poTableWidget->horizontalHeader()->setStretchLastSection(true);
    poTableWidget->setColumnWidth(0, 160);
    poTableWidget->setColumnWidth(1, 160);
    poTableWidget->setAlternatingRowColors(true);
    poTableWidget->verticalHeader()->hide();
    poTableWidget->setStyleSheet(QStringLiteral("QHeaderView::section { background-color:gray }"));
    for (int i = 0; i < 3; ++i)
        if (QTableWidgetItem* poItem = poTableWidget->horizontalHeaderItem(i))
            poItem->setForeground(Qt::white);

    static const char* const s_apszLabels[3] = {"BaseCtrl", "Module", "Hexa-Sync"};
    int32_t lTableRow = 0;
    // The map is ordered by kind, and table rows are counted apart from kinds: with only kinds 0
    // and 2 present they take rows 0 and 1. The iterator is not const because the row number is
    // stored in the record.
    for (auto it = m_mapRows.begin(); it != m_mapRows.end(); ++it) {
        if (it.key() < FWINFO_CONTROL || it.key() > FWINFO_HUB)
            continue;
        it->lTableRow = lTableRow;
        AddTableRow(lTableRow, poTableWidget, QString::fromLatin1(s_apszLabels[it.key()]), it->sCurrentVersion,
                    it->sNewVersion);
        ++lTableRow;
    }
}

void DlgFirmwareInfo::AddTableRow(int32_t lTableRow, QTableWidget* poTable, const QString& rsLabel,
                                  const QString& rsCurrent, const QString& rsNew)
{
    poTable->insertRow(lTableRow);
    const QString asTexts[3] = {rsLabel, rsCurrent, rsNew.isEmpty() ? QStringLiteral("up-to-date") : rsNew};
    for (int i = 0; i < 3; ++i) {
        auto* poItem = new QTableWidgetItem(asTexts[i]);
        poItem->setFlags(poItem->flags() & ~Qt::ItemIsEditable);
        poItem->setTextAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
        if (i == 2 && !rsNew.isEmpty()) {
            QFont oFont = poItem->font();
            oFont.setBold(true);
            poItem->setFont(oFont);
        }
        poTable->setItem(lTableRow, i, poItem);
    }
}

// The map is keyed by kind, so the table row is searched for among the values, as last written by
// FillVersionTable. A null pstRow just asks whether the row exists.
bool DlgFirmwareInfo::FindRowByTableRow(int32_t lTableRow, FWINFOROW* pstRow) const
{
    for (const FWINFOROW& rRow : m_mapRows) {
        if (rRow.lTableRow == lTableRow) {
            if (pstRow)
                *pstRow = rRow;
            return true;
        }
    }
    return false;
}

void DlgFirmwareInfo::slUpdateFirmware()
{
    const bool bControl = m_poChecker && m_poChecker->IsControlUpToDate();
    const bool bDriver = m_poChecker && m_poChecker->IsDriverUpToDate();
    if (!bControl || !bDriver) {
        QString sText = QStringLiteral(
            "The following software is out of date. Please update before installing new firmware versions:\n\n");
        if (!bControl)
            sText += QStringLiteral("Veljaro\n");
        if (!bDriver)
            sText += QStringLiteral("Driver\n");
        ShowBox(this, QMessageBox::Warning, QStringLiteral("Update needed"), sText);
        return;
    }
    // The package of the first component that has a newer version.
    QString sUrl;
    for (const FWINFOROW& rRow : m_mapRows) {
        if (rRow.lNewVersion > 0 && !rRow.sPackageUrl.isEmpty()) {
            sUrl = rRow.sPackageUrl;
            break;
        }
    }
    if (sUrl.isEmpty() || !m_poChecker->DownloadFirmwarePackage(sUrl))
        return;
    std::unique_ptr<CFirmwarePackage> poPackage(new CFirmwarePackage);
    QString sError;
    if (!poPackage->Unpack(m_poChecker->GetDownloadedFile(), &sError)) {
        ShowBox(this, QMessageBox::Warning, QStringLiteral("Firmware package"),
                QStringLiteral("The firmware package cannot be used: ") + sError);
        return;
    }
    m_poPackage = std::move(poPackage);
    m_sFwPath = m_poPackage->Folder();
    accept();
}

void DlgFirmwareInfo::slShowChangelog()
{
    FWINFOROW stRow;
    if (m_lSelectedRow < 0 || !FindRowByTableRow(m_lSelectedRow, &stRow) || stRow.sChangelogUrl.isEmpty())
        return;
    // The link comes from the version document, so just web addresses with a host go on to the
    // desktop; a file link, for instance, is ignored.
    const QUrl oUrl(stRow.sChangelogUrl, QUrl::TolerantMode);
    const QString sScheme = oUrl.scheme().toLower();
    if ((sScheme != QLatin1String("http") && sScheme != QLatin1String("https")) || oUrl.host().isEmpty())
        return;
    OpenUrlOnDesktop(oUrl);
}

void DlgFirmwareInfo::slSelectFwFolder()
{
    // Set before accept so the caller can tell this path, on which GetFirmwarePath stays empty,
    // from an unpacked package.
    m_bSelectFwFolder = true;
    accept();
}

void DlgFirmwareInfo::slItemSelectionChanged()
{
    const QList<QTableWidgetItem*> listSelected = poTableWidget->selectedItems();
    if (listSelected.isEmpty()) {
        m_lSelectedRow = -1;
        poButtonChangelog->hide();
        return;
    }
    m_lSelectedRow = listSelected.first()->row();
    // Selecting the rest of the row would emit itemSelectionChanged again and re-enter this slot.
    const QSignalBlocker oBlock(poTableWidget);
    for (int i = 0; i < poTableWidget->columnCount(); ++i)
        if (QTableWidgetItem* poItem = poTableWidget->item(m_lSelectedRow, i))
            poItem->setSelected(true);
    poButtonChangelog->show();
}

// Clearing the selection runs slItemSelectionChanged, which resets m_lSelectedRow to -1 and hides
// the changelog button.
void DlgFirmwareInfo::mousePressEvent(QMouseEvent* poEvent)
{
    // A click beside the table (the table takes its own clicks).
    poTableWidget->clearSelection();
    QDialog::mousePressEvent(poEvent);
}
