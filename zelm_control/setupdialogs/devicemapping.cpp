#include "setupdialogs/devicemapping.h"

#include <QDropEvent>
#include <QHeaderView>
#include <QMessageBox>
#include <QPushButton>
#include <QSet>
#include <QTableWidget>
#include <QVariant>

#include "binding/cardtypename.h"
#include "program/globals.h"
#include "program/messagebox.h"
#include "program/quitsignals.h"
#include "remote/remotecache.h"
#include "remote/visaresource.h"
#include "setupdialogs/dlgselectdevice.h"
#include "setupfile/setupfile.h"

namespace {

// The local section maps device name to card name, the remote section a running number to a
// resource string. Both are read by ReadNumberedKeys and written by slStoreDeviceMapping, so the
// key prefixes used there have to stay the same.
const char* const kSectionLocal = "DevMap Local";
const char* const kSectionRemote = "DevMap Remote";

QString CardText(const QString& sName, int lCardType, int lSerialNumber)
{
    return sName + QStringLiteral(" / ") + GetCardTypeName(lCardType, -1) + QStringLiteral(" SN ")
           + QString::number(lSerialNumber);
}

// Keys sPrefix + 0, 1, ... of the section up to the first missing one.
QMap<QString, QString> ReadNumberedKeys(const char* pszSection, const char* pszPrefix)
{
    // The map sorts its keys as text, so "remote10" comes before "remote2"; callers must not take
    // the iteration order for the numeric one.
    QMap<QString, QString> map;
    for (int i = 0; i < DEVMAP_MAX_KEYS; ++i) {
        const QByteArray sKey = QByteArray(pszPrefix) + QByteArray::number(i);
        char szValue[DEVMAP_MAX_VALUE + 1] = {};
        // A gap ends the list: with zelm0, zelm1 and zelm3 stored, only the first two are
        // returned. The buffer has one byte more than DEVMAP_MAX_VALUE for the terminating zero.
        if (!SetupReadString(pszSection, sKey.constData(), szValue, sizeof(szValue), "", false))
            break;
        map.insert(QString::fromLatin1(sKey), QString::fromLatin1(BoundedText(szValue, sizeof(szValue))));
    }
    return map;
}

void PrepareTable(QTableWidget* poTable)
{
    poTable->horizontalHeader()->hide();
    poTable->horizontalHeader()->setStretchLastSection(true);
    poTable->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // The tables have this single column; AppendRow puts its item into column 0, which must exist
    // before the first row is filled.
    poTable->insertColumn(0);
}

void AppendRow(QTableWidget* poTable, const QString& sText, const QString& sData, const QString& sRowName)
{
    auto* poItem = new QTableWidgetItem(sText);
    // The user role carries the name that is stored later (card name or resource string); the
    // visible text is for display only and is never parsed back.
    poItem->setData(Qt::UserRole, sData);
    const int lRow = poTable->rowCount();
    // The row has to exist before its header and cell are set. The table takes ownership of both
    // items and deletes them when the row goes.
    poTable->insertRow(lRow);
    poTable->setVerticalHeaderItem(lRow, new QTableWidgetItem(sRowName));
    poTable->setItem(lRow, 0, poItem);
    poTable->verticalHeader()->setMinimumWidth(120);
}

} // namespace

CDeviceMapping::CDeviceMapping(QTableWidget* poTableLocal, QTableWidget* poTableRemote, QPushButton* poButtonAdd,
                               QPushButton* poButtonRemove)
    : m_poTableLocal(poTableLocal), m_poTableRemote(poTableRemote), m_poButtonAdd(poButtonAdd),
      m_poButtonRemove(poButtonRemove)
{
    m_poButtonRemove->setEnabled(false);
    PrepareTable(m_poTableLocal);
    PrepareTable(m_poTableRemote);

    // An item view receives its drag and drop events on the viewport, so a filter on the table
    // itself would not see them.
    m_poTableLocal->viewport()->installEventFilter(this);
    connect(m_poTableLocal, SIGNAL(itemPressed(QTableWidgetItem*)), this, SLOT(slItemLocalPressed(QTableWidgetItem*)));

    uint32_t dwValue = 0;
    // Without the key the mapping stays off, the default of the member.
    if (SetupReadInt("", "Device Mapping", &dwValue, 0, false))
        m_bMappingEnabled = dwValue != 0;

    connect(m_poButtonAdd, SIGNAL(clicked()), this, SLOT(slAddRemoteDeviceButton()));
    connect(m_poButtonRemove, SIGNAL(clicked()), this, SLOT(slRemoveRemoteDeviceButton()));
    connect(m_poTableRemote, SIGNAL(itemSelectionChanged()), this, SLOT(slItemSelectionChanged()));

    // Only the stored strings are loaded here; the tables stay empty until ValidateLocalMapping,
    // because the found cards are not known yet.
    slLoadDeviceMapping();
}

// The viewport forgets the filter by itself when this object goes.
CDeviceMapping::~CDeviceMapping() = default;

// Parses the string and writes it anew with the formatter that LoadRemoteCardList uses for its
// keys. Remote cards are compared as plain text everywhere, so two spellings of one address would
// otherwise count as two cards.
QString CDeviceMapping::CanonicalVISA(const QString& sVISA)
{
    VISARESOURCE stResource;
    if (!ParseVisaResource(sVISA.toLatin1(), &stResource))
        return QString();
    return QString::fromLatin1(FormatVisaResource(stResource.dwInterface, stResource.sAddress, stResource.dwInstance));
}

REMOTEMAPENTRY CDeviceMapping::MakeRemoteEntry(const QString& sVISA, int lCardType, int lSerialNumber)
{
    REMOTEMAPENTRY st;
    st.lCardType = lCardType;
    st.lSerialNumber = lSerialNumber;
    st.sVISA = sVISA;
    st.sText = CardText(sVISA, lCardType, lSerialNumber);
    return st;
}

// Keeps a modal question from blocking a run in which nobody will answer it.
bool CDeviceMapping::CanAsk()
{
    return !g_bAutoMode && !CQuitSignals::QuitSignalReceived();
}

// --------------------------------------------------------------------------
// stored mapping

void CDeviceMapping::slLoadDeviceMapping()
{
    m_mapStoredLocal = ReadNumberedKeys(kSectionLocal, "zelm");
    m_mapStoredRemote = ReadNumberedKeys(kSectionRemote, "remote");
}

// The switch itself goes back into the setup file when the program ends, once
// no other instance runs (see CMappingSwitch); the tables are written here, by
// the last instance to store them.
void CDeviceMapping::slStoreDeviceMapping()
{
    // A start that ended before the tables were built has nothing to replace the stored ones with.
    if (!m_bValidated)
        return;

    if (!CheckRemoteMapping(false)) {
        if (CanAsk()) {
            const QMessageBox::StandardButton eAnswer = QMessageBox::question(
                nullptr, QStringLiteral("Remote Device Mapping"),
                QStringLiteral("One or more mapped remote devices seems not valid anymore. Should these devices be "
                               "removed from the remote device mapping list ?"),
                QMessageBox::Yes | QMessageBox::No);
            if (eAnswer == QMessageBox::Yes)
                CheckRemoteMapping(true);
        } else {
            WriteErrorLine("remote device mapping keeps devices that are no longer cached");
        }
    }

    SetupDeleteSection(kSectionLocal);
    for (int lRow = 0; lRow < m_poTableLocal->rowCount(); ++lRow) {
        const QTableWidgetItem* poItem = m_poTableLocal->item(lRow, 0);
        const QTableWidgetItem* poHeader = m_poTableLocal->verticalHeaderItem(lRow);
        if (!poItem || !poHeader)
            continue;
        SetupSectionExists(kSectionLocal, true);
        SetupWriteString(kSectionLocal, poHeader->text().toLatin1().constData(),
                         poItem->data(Qt::UserRole).toString().toLatin1().constData(), true);
    }

    // The keys are numbered by the rows written: the stored list is read up to
    // its first gap, so a row the file cannot take must not leave one.
    SetupDeleteSection(kSectionRemote);
    int lWritten = 0;
    for (int lRow = 0; lRow < m_poTableRemote->rowCount(); ++lRow) {
        const QTableWidgetItem* poItem = m_poTableRemote->item(lRow, 0);
        if (!poItem)
            continue;
        SetupSectionExists(kSectionRemote, true);
        const QByteArray sKey = QByteArrayLiteral("remote") + QByteArray::number(lWritten);
        if (SetupWriteString(kSectionRemote, sKey.constData(),
                             poItem->data(Qt::UserRole).toString().toLatin1().constData(), true))
            ++lWritten;
    }
}

// --------------------------------------------------------------------------
// local cards

void CDeviceMapping::AddLocalDevice(int lIndex, int lCardType, int lSerialNumber)
{
    LOCALMAPENTRY st;
    st.lIndex = lIndex;
    st.lCardType = lCardType;
    st.lSerialNumber = lSerialNumber;
    const QString sName = QStringLiteral("zelm") + QString::number(lIndex);
    st.sText = CardText(sName, lCardType, lSerialNumber);
    // The card is filed under the name it has without mapping, the form in which the stored values
    // refer to it. A second call with the same index replaces the first entry.
    m_mapFoundLocal.insert(sName, st);
}

bool CDeviceMapping::ValidateLocalMapping()
{
    // Emptying the table deletes its items, so the remembered pressed cell must be forgotten first
    // or it would point to a deleted item.
    m_poPressedItem = nullptr;
    m_poTableLocal->setRowCount(0);
    m_poTableRemote->setRowCount(0);
    bool bResult = true;

    // A stored mapping is a permutation of the names it maps: zelm0 ... zelm(k-1)
    // each once as a value, every one of them a card found now.
    bool bMismatch = m_mapStoredLocal.size() > m_mapFoundLocal.size();
    QSet<QString> oValues;
    for (auto it = m_mapStoredLocal.constBegin(); it != m_mapStoredLocal.constEnd() && !bMismatch; ++it) {
        // Each value may occur once and must itself be a key. zelm0 = zelm1 with zelm1 = zelm0
        // passes; zelm0 = zelm1 with zelm1 = zelm1 fails on the repeated value, and zelm0 = zelm2
        // with no zelm2 key fails on the lookup.
        if (oValues.contains(it.value()) || !m_mapStoredLocal.contains(it.value()))
            bMismatch = true;
        oValues.insert(it.value());
    }
    if (!bMismatch) {
        // Rows are added while the values are still being looked up. If one card turns out to be
        // missing, the rows added so far are thrown away in the reset branch.
        for (auto it = m_mapStoredLocal.constBegin(); it != m_mapStoredLocal.constEnd(); ++it) {
            const auto itFound = m_mapFoundLocal.constFind(it.value());
            if (itFound == m_mapFoundLocal.constEnd()) {
                bMismatch = true;
                continue;
            }
            AddLocalRow(itFound->sText, it.value(), it.key());
        }
    }
    if (!bMismatch) {
        // Cards the stored mapping does not mention keep their own name. With zelm0 and zelm1
        // swapped in the file and three cards found, zelm2 gets a row of its own here.
        for (auto it = m_mapFoundLocal.constBegin(); it != m_mapFoundLocal.constEnd(); ++it) {
            if (!m_mapStoredLocal.contains(it.key()))
                AddLocalRow(it->sText, it.key(), it.key());
        }
    } else {
        // After a mismatch every found card stands under its own name. This is reported as an
        // error only while the mapping is on; otherwise the reset has no effect on the names in
        // use and the result stays true.
        m_poTableLocal->setRowCount(0);
        for (auto it = m_mapFoundLocal.constBegin(); it != m_mapFoundLocal.constEnd(); ++it)
            AddLocalRow(it->sText, it.key(), it.key());
        if (m_bMappingEnabled) {
            m_sMappingError = QStringLiteral("Local device mapping mismatch -> mapping table has been reset");
            bResult = false;
        }
    }

    // The remote part comes after the local rows are complete, because AddRemoteRow continues the
    // numbering from their count.
    LoadRemoteCardList();
    m_mapMappedRemote.clear();
    // The mapped cards are keyed by resource string: a string stored twice gives one row, and the
    // rows follow the order of the strings, not that of the stored numbers.
    for (const QString& sVISA : qAsConst(m_mapStoredRemote)) {
        const auto itKnown = m_mapKnownRemote.constFind(sVISA);
        if (itKnown != m_mapKnownRemote.constEnd()) {
            m_mapMappedRemote.insert(sVISA, *itKnown);
        } else {
            // A card the cache does not know is kept as a placeholder, so that it is not lost from
            // the mapping before the user is asked in slStoreDeviceMapping.
            REMOTEMAPENTRY st;
            st.sText = sVISA;
            st.sVISA = sVISA;
            m_mapMappedRemote.insert(sVISA, st);
        }
    }
    FillRemoteTable();

    for (QTableWidget* poTable : {m_poTableLocal, m_poTableRemote}) {
        poTable->resizeColumnsToContents();
        poTable->resizeRowsToContents();
    }
    // From here on slStoreDeviceMapping may replace the stored sections with the table contents.
    m_bValidated = true;
    return bResult;
}

void CDeviceMapping::AddLocalRow(const QString& sText, const QString& sData, const QString& sRowName)
{
    AppendRow(m_poTableLocal, sText, sData, sRowName);
}

void CDeviceMapping::slItemLocalPressed(QTableWidgetItem* poItem)
{
    // The item belongs to the table; the pointer is good only until the rows are rebuilt.
    m_poPressedItem = poItem;
}

// Turns a drop inside the local table into an exchange of two cells, which keeps the mapping a
// permutation. Returning true ends the handling of an event here, returning false passes it on to
// the table.
bool CDeviceMapping::eventFilter(QObject* poWatched, QEvent* poEvent)
{
    if (poWatched != m_poTableLocal->viewport()
        || (poEvent->type() != QEvent::DragMove && poEvent->type() != QEvent::Drop))
        return QObject::eventFilter(poWatched, poEvent);

    // The cast holds for both event types let through above, as QDragMoveEvent is derived from
    // QDropEvent.
    auto* poDrop = static_cast<QDropEvent*>(poEvent);
    QTableWidgetItem* poTarget = m_poTableLocal->itemAt(poDrop->pos());
    // Only cells of this table are exchanged, and only with the pressed cell as source.
    if (!poTarget || poDrop->source() != m_poTableLocal) {
        poDrop->ignore();
        return true;
    }
    if (poEvent->type() == QEvent::DragMove) {
        // The selection follows the mouse so that the user sees which cell would be exchanged; the
        // table then handles the move event itself.
        m_poTableLocal->clearSelection();
        poTarget->setSelected(true);
        return false;
    }

    // Dropping a cell on itself changes nothing and is refused.
    if (!m_poPressedItem || m_poPressedItem == poTarget) {
        poDrop->ignore();
        return true;
    }
    // The two cells exchange text and card; the row names stay. The exchange
    // is done here as a copy in both directions and the table's own drop
    // handling is left out: a move would clear a cell afterwards.
    const QString sPressedText = m_poPressedItem->text();
    const QVariant oPressedData = m_poPressedItem->data(Qt::UserRole);
    m_poPressedItem->setText(poTarget->text());
    m_poPressedItem->setData(Qt::UserRole, poTarget->data(Qt::UserRole));
    poTarget->setText(sPressedText);
    poTarget->setData(Qt::UserRole, oPressedData);
    m_poTableLocal->clearSelection();
    poTarget->setSelected(true);
    poDrop->setDropAction(Qt::CopyAction);
    poDrop->accept();
    return true;
}

// --------------------------------------------------------------------------
// remote cards

void CDeviceMapping::LoadRemoteCardList()
{
    // The list is replaced as a whole, so entries that left the cache disappear. Rows already
    // mapped are not touched.
    m_mapKnownRemote.clear();
    for (const REMOTECACHEENTRY& stEntry : ReadRemoteCardCache()) {
        const QString sVISA =
            QString::fromLatin1(FormatVisaResource(stEntry.dwInterface, stEntry.sAddress, stEntry.dwInstance));
        m_mapKnownRemote.insert(sVISA, MakeRemoteEntry(sVISA, stEntry.lCardType, stEntry.lSerialNumber));
    }
}

void CDeviceMapping::AddRemoteRow(const QString& sText, const QString& sData)
{
    // Counted before the row is added: with two local cards and an empty remote table the first
    // remote card becomes zelm2, the next zelm3.
    const int lName = m_poTableLocal->rowCount() + m_poTableRemote->rowCount();
    AppendRow(m_poTableRemote, sText, sData, QStringLiteral("zelm") + QString::number(lName));
}

void CDeviceMapping::FillRemoteTable()
{
    m_poTableRemote->setRowCount(0);
    for (const REMOTEMAPENTRY& st : qAsConst(m_mapMappedRemote))
        AddRemoteRow(st.sText, st.sVISA);
}

bool CDeviceMapping::AddRemoteDevice(const QString& sVISA, int lCardType, int lSerialNumber)
{
    // An entry that is already mapped is left as it is, even if card type or serial number differ.
    if (m_mapMappedRemote.contains(sVISA))
        return false;
    m_mapMappedRemote.insert(sVISA, MakeRemoteEntry(sVISA, lCardType, lSerialNumber));
    FillRemoteTable();
    return true;
}

bool CDeviceMapping::CheckRemoteMapping(bool bRemove)
{
    LoadRemoteCardList();
    bool bResult = true;
    for (int lRow = 0; lRow < m_poTableRemote->rowCount(); ++lRow) {
        const QTableWidgetItem* poItem = m_poTableRemote->item(lRow, 0);
        if (!poItem)
            continue;
        const QString sVISA = poItem->data(Qt::UserRole).toString();
        if (m_mapKnownRemote.contains(sVISA))
            continue;
        bResult = false;
        // Only the map changes inside the loop. The table is rebuilt afterwards, since removing
        // rows here would shift the ones still to be visited.
        if (bRemove)
            m_mapMappedRemote.remove(sVISA);
    }
    if (bRemove)
        FillRemoteTable();
    // False also after a removal: the result tells what was found, not what is left.
    return bResult;
}

void CDeviceMapping::slItemSelectionChanged()
{
    m_poButtonRemove->setEnabled(!m_poTableRemote->selectedItems().isEmpty());
}

void CDeviceMapping::slAddRemoteDeviceButton()
{
    LoadRemoteCardList();
    QSet<QString> oInTable;
    for (int lRow = 0; lRow < m_poTableRemote->rowCount(); ++lRow) {
        if (const QTableWidgetItem* poItem = m_poTableRemote->item(lRow, 0))
            oInTable.insert(poItem->data(Qt::UserRole).toString());
    }
    // The visible text is the key and the resource string the value, so that the string can be
    // recovered after the dialog has cut the map down to the chosen entries.
    QMap<QString, QVariant> mapOffer;
    for (const REMOTEMAPENTRY& st : qAsConst(m_mapKnownRemote)) {
        if (!oInTable.contains(st.sVISA))
            mapOffer.insert(st.sText, st.sVISA);
    }

    CDlgSelectDevice oDialog(&mapOffer, nullptr);
    if (oDialog.exec() != QDialog::Accepted)
        return;
    // The cache may have changed while the list was open.
    LoadRemoteCardList();
    for (const QVariant& oVISA : qAsConst(mapOffer)) {
        // A card that left the cache in the meantime is skipped without a message.
        const auto itKnown = m_mapKnownRemote.constFind(oVISA.toString());
        if (itKnown != m_mapKnownRemote.constEnd())
            AddRemoteDevice(itKnown->sVISA, itKnown->lCardType, itKnown->lSerialNumber);
    }
    FillRemoteTable();
}

void CDeviceMapping::slRemoveRemoteDeviceButton()
{
    // The selected items are deleted by the rebuild, so all their strings are taken out of the map
    // first. The remaining cards are renumbered: when zelm2 goes, the former zelm3 becomes zelm2.
    for (const QTableWidgetItem* poItem : m_poTableRemote->selectedItems())
        m_mapMappedRemote.remove(poItem->data(Qt::UserRole).toString());
    FillRemoteTable();
}
