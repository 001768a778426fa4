#include "setupdialogs/adddemo.h"

#include "tables/cardtables.h"
#include "driverdefs/featurebits.h"
#include "binding/cardtypename.h"
#include "program/messagebox.h"
#include "setupdialogs/demosetup.h"
#include "setupdialogs/scrollpagewheelfilter.h"
#include "setupfile/setupfile.h"
#include "tables/tarviomodels.h"

#include <QCheckBox>
#include <QMessageBox>
#include <QPushButton>

#include <string>
#include <vector>

namespace {

// What the card tab needs of a type's table record, from either card table.
struct TYPERECORD {
    // A type found in neither table keeps these defaults, so its empty masks disable the feature
    // boxes and its empty memory list disables the Add button.
    bool bFound = false;
    uint32_t dwStdFeatures = 0;
    uint32_t dwExtFeatures = 0;
    // Filled only for the newer series, the only ones whose presets are looked up by family.
    int32_t lFamilyKey = 0;
    int32_t lReplacement = 0;
    QVector<QPair<QString, int32_t>> listMemory;   // label and size in MB, known codes only
};

// Brings the two card tables, whose memory options have different layouts, into one form. Memory
// codes that FindMemoryCode does not know are left out, so the list can be shorter than the
// table's.
TYPERECORD RecordOfType(int32_t lCardType)
{
    TYPERECORD st;
    const int32_t lSeries = CardTypeSeries(lCardType);
    if (IsOlderSeries(lSeries)) {
        const OLDCARD* pst = FindOldCard(lCardType);
        if (!pst)
            return st;
        st.bFound = true;
        st.dwStdFeatures = pst->dwStdFeatures;
        st.dwExtFeatures = pst->dwExtFeatures;
        st.lReplacement = pst->lReplacementType;
        for (const uint8_t* pby = pst->pbyMemOptions; pby && *pby != MEMCODE_END; ++pby) {
            if (const MEMCODE* pstCode = FindMemoryCode(*pby, true))
                st.listMemory.append(qMakePair(QString::fromLatin1(pstCode->pszLabel), pstCode->lSizeMB));
        }
    } else if (IsNewerSeries(lSeries)) {
        const CARDMODEL* pst = FindCardModel(lCardType);
        if (!pst)
            return st;
        st.bFound = true;
        st.dwStdFeatures = pst->dwStdFeatures;
        st.dwExtFeatures = pst->dwExtFeatures;
        st.lFamilyKey = pst->lFamilyKey;
        st.lReplacement = pst->lReplacementType;
        for (const MEMOPTION* pstOption = pst->pstMemOptions; pstOption && pstOption->byCode != MEMCODE_END;
             ++pstOption) {
            if (const MEMCODE* pstCode = FindMemoryCode(pstOption->byCode, false))
                st.listMemory.append(qMakePair(QString::fromLatin1(pstCode->pszLabel), pstCode->lSizeMB));
        }
    }
    return st;
}

// The records of a series, from its card table, in table order.
struct TABLEROW {
    int32_t lCardType;
    const char* pszName;
    int32_t lReplacement;
    // Older rows are always offered; for newer ones IsCardModelOffered decides. Rows that are not
    // offered still count for the family list.
    bool bOffered;
};

// Table order matters to slUpdateCardInfo, which recognises a new family only by comparing a row
// with the one before it.
QVector<TABLEROW> RowsOfSeries(int32_t lSeries)
{
    QVector<TABLEROW> list;
    if (IsOlderSeries(lSeries)) {
        for (const OLDCARD* pst = OldCardTable; pst->lCardType != TABLE_END_KEY; ++pst) {
            if (CardTypeSeries(pst->lCardType) == lSeries)
                list.append(TABLEROW{pst->lCardType, pst->pszModelName, pst->lReplacementType, true});
        }
    } else if (IsNewerSeries(lSeries)) {
        for (const CARDMODEL* pst = CardModelTable; pst->lCardType != TABLE_END_KEY; ++pst) {
            if (CardTypeSeries(pst->lCardType) == lSeries)
                list.append(TABLEROW{pst->lCardType, pst->pszModelName, pst->lReplacementType, IsCardModelOffered(pst)});
        }
    }
    return list;
}

// A null text leaves the box's label as it is.
void SetTextUnlessEmpty(QAbstractButton* poBox, const char* pszText)
{
    if (pszText)
        poBox->setText(QString::fromLatin1(pszText));
}

QString HexLower(uint32_t dw)
{
    return QString::number(dw, 16);
}

QString TarvioSeriesText(uint32_t dwModel)
{
    switch (TarvioSeries(dwModel)) {
    case 2: return QStringLiteral("TV2");
    case 6: return QStringLiteral("TV6");
    default: return QStringLiteral("Unknown");
    }
}

} // namespace

bool DeleteDemoCard(int32_t lDemoNumber)
{
    // Only a complete deletion counts as success; each other result of the steps becomes false.
    return DeleteDemoCardSteps(lDemoNumber) == DEMODELETE_DONE;
}

// --------------------------------------------------------------------------

CAddDemo::CAddDemo(DEMOSELECTION stPreset, const QStringList& listSyncGroups, QWidget* poParent,
                   Qt::WindowFlags oFlags)
    : QDialog(poParent, oFlags)
{
    setupUi(this);
    m_lCardType = stPreset.lCardType;
    m_lPresetMemMB = stPreset.lMemSizeMB;
    m_lDemoNumber = -1;
    m_dwTarvioModel = DEFAULT_TARVIO_MODEL;

    m_oStdBoxes = {{FEAT_MULTIPLE_RECORDING, m_poMulti},  {FEAT_GATED_SAMPLING, m_poGate},
                   {FEAT_DIGITAL_IO, m_poDigital},        {FEAT_TIMESTAMP, m_poTimestamp},
                   {FEAT_HEXASYNC_SMALL, m_poHexasync5},  {FEAT_HEXASYNC_LARGE, m_poHexasync16},
                   {FEAT_ABA_MODE, m_poABA},              {FEAT_AUXLINES, m_poAuxLines},
                   {FEAT_AMPLIFIER_CARD, m_poAmplifier},  {FEAT_SYSTEM_MASTER, m_poSYXMaster},
                   {FEAT_SEQUENCE_MODE, m_poSequence},    {FEAT_AMPLIFIER_MODULE, m_poAmpModule},
                   {FEAT_SYSTEM_SLAVE, m_poSYXSlave},     {FEAT_REMOTE_SERVER, m_poRemoteServer},
                   {FEAT_GPXLINK, m_poGPXLINK},           {FEAT_DIGITAL_SMB, m_poDigitalSMB},
                   {FEAT_DIGITAL_FX2, m_poDigitalFX2}};
    m_oExtBoxes = {{EXTFEAT_BLOCK_STATISTICS, m_poSegmentStatistics}, {EXTFEAT_BLOCK_AVERAGING, m_poAveraging},
                   {EXTFEAT_BOXCAR_AVERAGING, m_poBoxcar},            {EXTFEAT_PULSE_GENERATOR, m_poPulseGen},
                   {EXTFEAT_DDS20, m_poCheckBoxDDS20},                {EXTFEAT_DDS50, m_poCheckBoxDDS50},
                   {EXTFEAT_AWG, m_poCheckBoxAWG}};

    new CScrollPageWheelFilter(poScrollArea);
    m_poGPXLINK->hide();
    poTabWidget->setTabText(0, QStringLiteral("Features"));
    poTarvioButtonBox->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Add Tarvio"));

    m_lGroupNames = listSyncGroups.size();
    if (!listSyncGroups.isEmpty()) {
        poComboBoxDemoSyncGroup->addItems(listSyncGroups);
        poComboBoxDemoSyncGroup->setCurrentIndex(
            IsOfferedDemoGroup(stPreset.lSyncGroup, m_lGroupNames) ? stPreset.lSyncGroup + 1 : 0);
    } else {
        poGroupBoxDemoSyncGroup->setEnabled(false);
    }

    connect(m_poSeries, SIGNAL(activated(int)), this, SLOT(slSeriesChanged(int)));
    connect(m_poFamily, SIGNAL(activated(int)), this, SLOT(slFamilyChanged(int)));
    connect(m_poType, SIGNAL(activated(int)), this, SLOT(slTypeChanged(int)));
    connect(m_poAdd, SIGNAL(clicked()), this, SLOT(slOnAdd()));
    connect(m_poCancel, SIGNAL(clicked()), this, SLOT(slOnCancel()));
    connect(m_poABA, SIGNAL(toggled(bool)), this, SLOT(slEnableTimestamp(bool)));
    connect(m_poTimestamp, SIGNAL(toggled(bool)), this, SLOT(slDisableABA(bool)));
    connect(m_poHexasync5, SIGNAL(clicked(bool)), this, SLOT(slUpdateHXCheckState()));
    connect(m_poHexasync16, SIGNAL(clicked(bool)), this, SLOT(slUpdateHXCheckState()));
    connect(m_poSYXMaster, SIGNAL(clicked(bool)), this, SLOT(slUpdateSYXCheckState()));
    connect(m_poSYXSlave, SIGNAL(clicked(bool)), this, SLOT(slUpdateSYXCheckState()));
    connect(m_poDigitalSMB, SIGNAL(clicked(bool)), this, SLOT(slUpdateDig16CheckState()));
    connect(m_poDigitalFX2, SIGNAL(clicked(bool)), this, SLOT(slUpdateDig16CheckState()));
    connect(m_poMemory, SIGNAL(currentIndexChanged(int)), this, SLOT(slUpdateAddButton()));
    connect(this, SIGNAL(sigUpdate()), this, SLOT(slUpdateCardInfo()));

    connect(poComboTarvioSeries, SIGNAL(activated(int)), this, SLOT(slTarvioSeriesChanged(int)));
    connect(poComboTarvioFamily, SIGNAL(activated(int)), this, SLOT(slTarvioFamilyChanged(int)));
    connect(poComboTarvioType, SIGNAL(activated(int)), this, SLOT(slTarvioTypeChanged(int)));
    connect(poTarvioButtonBox, SIGNAL(accepted()), this, SLOT(slTarvioOk()));
    connect(poTarvioButtonBox, SIGNAL(rejected()), this, SLOT(slTarvioCancel()));

    emit sigUpdate();
    slUpdateTarvioInfo();
}

CAddDemo::~CAddDemo() = default;

DEMOSELECTION CAddDemo::GetDemoCardSelection() const
{
    DEMOSELECTION st;
    st.lCardType = m_lCardType;
    const int lMem = m_poMemory->currentIndex();
    // With fewer than two memory options there was no real choice, and -1 is returned instead of a
    // size.
    st.lMemSizeMB = (m_poMemory->count() < 2 || lMem < 0) ? -1 : m_poMemory->itemData(lMem).toInt();
    st.lSyncGroup = poComboBoxDemoSyncGroup->currentIndex() - 1;
    return st;
}

// The number -1 leaves the dialog in adding mode; any other number makes slOnAddDemo overwrite
// that card's section.
void CAddDemo::SetEditDemoCard(int lDemoNumber, int lSyncGroup)
{
    m_lDemoNumber = lDemoNumber;
    if (lDemoNumber == -1)
        return;
    setWindowTitle(QStringLiteral("Edit a Korvanex demo card"));
    m_poAdd->setText(QStringLiteral("Save"));
    const int32_t lGroup = CheckedDemoGroup(lDemoNumber, lSyncGroup, m_lGroupNames);
    // While the hub entry is shown, the combo is locked to it and the stored group must not
    // replace it.
    if (!m_bNewGroupEntry)
        poComboBoxDemoSyncGroup->setCurrentIndex(lGroup + 1);
    UpdateGroupChoice();
}

void CAddDemo::SetDemoMemory(int64_t llBytes)
{
    // Sizes are compared in whole megabytes: 536870912 bytes become 512. A size the type does not
    // offer leaves nothing selected, and Add stays disabled until the user picks one.
    const int64_t llMB = llBytes / 1048576;
    m_poMemory->setCurrentIndex(-1);
    for (int i = 0; i < m_listMemSizes.size(); ++i) {
        if (m_listMemSizes[i] == llMB) {
            m_poMemory->setCurrentIndex(i);
            break;
        }
    }
    // Called directly because the combo sends no change signal when its index was -1 already.
    slUpdateAddButton();
}

void CAddDemo::SetDemoFeatures(uint32_t dwMask)
{
    uint32_t dwShown = FEAT_GPXLINK | FEAT_CUSTOM_MOD_MASK;
    for (const FEATUREBOX& st : qAsConst(m_oStdBoxes)) {
        dwShown |= st.dwBit;
        if (st.poBox != m_poGPXLINK)
            st.poBox->setChecked((dwMask & st.dwBit) != 0);
    }
    // Bits without a box (set by other tools) are written back as they were;
    // the LAN-box bit belongs to the box's cards only.
    m_dwKeptFeatures = dwMask & ~dwShown & ~FEAT_TARVIO_MEMBER;
    m_poCustomMod->setCurrentIndex(static_cast<int>(dwMask >> FEAT_CUSTOM_MOD_SHIFT));
    UpdateGroupChoice();
}

void CAddDemo::SetDemoExtFeatures(uint32_t dwMask)
{
    uint32_t dwShown = 0;
    for (const FEATUREBOX& st : qAsConst(m_oExtBoxes)) {
        dwShown |= st.dwBit;
        st.poBox->setChecked((dwMask & st.dwBit) != 0);
    }
    // Extended bits without a box are kept aside and added again by slOnAdd.
    m_dwKeptExtFeatures = dwMask & ~dwShown;
}

void CAddDemo::SetDemoQuartz2(uint32_t dwHz)
{
    // Zero means that the card has no second quartz, and the group keeps its state. Otherwise Hz
    // are shown as MHz: 4100000 becomes 4.1.
    if (dwHz == 0)
        return;
    poGroupBoxQuartz2->setChecked(true);
    poDoubleSpinBoxQuartz2->setValue(static_cast<double>(static_cast<int32_t>(dwHz)) / 1000000.0);
}

void CAddDemo::SetDemoModification(const QString& sModification)
{
    const QString sText = sModification.isEmpty() ? QStringLiteral("Default") : sModification;
    const int lIdx = poComboBoxHWModification->findText(sText);
    // A modification the current type does not list leaves the selection unchanged.
    if (lIdx >= 0)
        poComboBoxHWModification->setCurrentIndex(lIdx);
}

// --------------------------------------------------------------------------
// card tab

void CAddDemo::slSeriesChanged(int nIdx)
{
    // The type lists run parallel to their combos: the entry at an index holds the card type that
    // this choice stands for. For a series that is its default type.
    if (nIdx >= 0 && nIdx < m_listSeriesTypes.size())
        m_lCardType = m_listSeriesTypes[nIdx];
    slUpdateCardInfo();
}

void CAddDemo::slFamilyChanged(int nIdx)
{
    if (nIdx >= 0 && nIdx < m_listFamilyTypes.size())
        m_lCardType = m_listFamilyTypes[nIdx];
    slUpdateCardInfo();
}

void CAddDemo::slTypeChanged(int nIdx)
{
    if (nIdx >= 0 && nIdx < m_listTypeTypes.size())
        m_lCardType = m_listTypeTypes[nIdx];
    slUpdateCardInfo();
}

// Rebuilds the whole tab from m_lCardType. The order of the steps counts: availability is set
// before the presets, which touch enabled boxes only, and the clearing of unavailable boxes comes
// after both.
void CAddDemo::slUpdateCardInfo()
{
    const int32_t lSeries = CardTypeSeries(m_lCardType);
    const int32_t lFamilyByte = CardTypeFamilyByte(m_lCardType);
    const bool bOlder = IsOlderSeries(lSeries);

    // 1. series
    m_poSeries->clear();
    m_listSeriesTypes.clear();
    int lSeriesEntry = -1;
    for (const DEMOSERIES* pst = DemoSeriesTable; pst->lSeriesCode != TABLE_END_KEY; ++pst) {
        // The table keeps the series in the upper half of the code, so series 7 is compared as
        // 0x70000.
        if (pst->lSeriesCode == (lSeries << 16))
            lSeriesEntry = m_poSeries->count();
        m_poSeries->addItem(QString::fromLatin1(pst->pszText));
        m_listSeriesTypes.append(pst->lDefaultType);
    }
    if (lSeriesEntry < 0) {
        lSeriesEntry = m_poSeries->count();
        m_poSeries->addItem(QStringLiteral("Unknown"));
        // The unknown entry stands for the current type itself, so choosing it changes nothing.
        m_listSeriesTypes.append(m_lCardType);
    }
    m_poSeries->setCurrentIndex(lSeriesEntry);

    // 2./3. families
    m_poFamily->clear();
    m_listFamilyTypes.clear();
    m_poType->clear();
    m_listTypeTypes.clear();
    const QVector<TABLEROW> listRows = RowsOfSeries(lSeries);
    int lPrevFamily = -1;
    for (const TABLEROW& st : listRows) {
        const int32_t lFamily = CardTypeFamilyByte(st.lCardType);
        if (lFamily == lPrevFamily)
            continue;
        lPrevFamily = lFamily;
        m_poFamily->addItem(HexLower(static_cast<uint32_t>(lFamily)) + QStringLiteral("xx"));
        // The first row of a family becomes the card type when the user picks that family, even if
        // the type list below leaves that row out.
        m_listFamilyTypes.append(st.lCardType);
        if (lFamily == lFamilyByte)
            m_poFamily->setCurrentIndex(m_poFamily->count() - 1);
    }

    // A type in no table offers nothing: no memory, no features.
    const TYPERECORD stRecord = RecordOfType(m_lCardType);
    if (!listRows.isEmpty()) {
        // 4. types
        int lTypeEntry = -1;
        for (const TABLEROW& st : listRows) {
            // Rows with model byte 0 and rows not on offer are left out. If the current type is
            // one of them, lTypeEntry stays -1.
            if (CardTypeFamilyByte(st.lCardType) != lFamilyByte || CardTypeModelByte(st.lCardType) == 0 || !st.bOffered)
                continue;
            if (st.lCardType == m_lCardType)
                lTypeEntry = m_poType->count();
            m_poType->addItem(QString::fromLatin1(st.pszName), st.lReplacement);
            m_listTypeTypes.append(st.lCardType);
        }
        // Needed even for -1, because an empty combo selects its first item by itself when one is
        // added.
        m_poType->setCurrentIndex(lTypeEntry);
    }

    // 5. memory
    m_poMemory->blockSignals(true);
    m_poMemory->clear();
    m_listMemSizes.clear();
    for (const auto& stOption : stRecord.listMemory) {
        m_poMemory->addItem(stOption.first, stOption.second);
        m_listMemSizes.append(stOption.second);
    }
    // Older series start at the fourth option, newer ones at the first. An older type with only
    // three options therefore starts with none selected, unless the preset size is found among
    // them.
    int lMemEntry = bOlder ? 3 : 0;
    if (bOlder && m_lPresetMemMB >= 0) {
        const int lPreset = m_listMemSizes.indexOf(m_lPresetMemMB);
        if (lPreset >= 0)
            lMemEntry = lPreset;
    }
    m_poMemory->setCurrentIndex(lMemEntry < m_poMemory->count() ? lMemEntry : -1);
    m_poMemory->blockSignals(false);

    // 6. availability
    for (const FEATUREBOX& st : qAsConst(m_oStdBoxes))
        st.poBox->setEnabled((stRecord.dwStdFeatures & st.dwBit) != 0);
    for (const FEATUREBOX& st : qAsConst(m_oExtBoxes))
        st.poBox->setEnabled((stRecord.dwExtFeatures & st.dwBit) != 0);

    // 7./8. type popup and replacement
    m_poType->setMaxVisibleItems(qMax(1, m_poType->count()));
    poLabelIcon->hide();
    const int lTypeIdx = m_poType->currentIndex();
    // The selected row carries its own replacement code. For a type that is not in the list, the
    // code comes from its table record.
    const int32_t lReplacement = lTypeIdx >= 0 ? m_poType->itemData(lTypeIdx).toInt()
                                               : (stRecord.bFound ? stRecord.lReplacement : 0);
    if (lReplacement == REPLACEMENT_DISCONTINUED)
        poLabelReplacement->setText(QStringLiteral("This card is not available for new designs."));
    else if (lReplacement == REPLACEMENT_CURRENT)
        poLabelReplacement->setText(QString());
    else
        poLabelReplacement->setText(QStringLiteral("This card type has been replaced by ")
                                    + GetCardTypeName(lReplacement, -1)
                                    + QStringLiteral(" and is not available for new designs."));

    // 9. hardware modifications
    poComboBoxHWModification->clear();
    // SetDemoModification and slOnAddDemo look for this exact text; on saving it becomes an empty
    // modification.
    poComboBoxHWModification->addItem(QStringLiteral("Default"));
    std::vector<std::string> vecVariants;
    HardwareVariantNames(m_lCardType, &vecVariants);
    for (const std::string& s : vecVariants)
        poComboBoxHWModification->addItem(QString::fromStdString(s));

    // 10. groups that depend on the series
    poGroupBoxQuartz2->setEnabled(bOlder);
    poGroupBoxHWModification->setEnabled(!bOlder);

    // 11. presets
    if (IsNewerSeries(lSeries)) {
        uint32_t dwStd = 0, dwExt = 0;
        // Newer cards take their presets from the family. Of the standard features only these six
        // boxes are preset, while the extended ones are preset wherever they are enabled.
        if (stRecord.bFound && GetFamilyPresets(stRecord.lFamilyKey, &dwStd, &dwExt)) {
            for (QCheckBox* po : {m_poMulti, m_poGate, m_poTimestamp, m_poABA, m_poSequence, m_poDigital}) {
                for (const FEATUREBOX& st : qAsConst(m_oStdBoxes)) {
                    if (st.poBox == po && po->isEnabled())
                        po->setChecked((dwStd & st.dwBit) != 0);
                }
            }
            for (const FEATUREBOX& st : qAsConst(m_oExtBoxes)) {
                if (st.poBox->isEnabled())
                    st.poBox->setChecked((dwExt & st.dwBit) != 0);
            }
        }
    } else {
        // Older series have no preset record here, so each of these five that the type offers is
        // switched on.
        for (QCheckBox* po : {m_poMulti, m_poGate, m_poTimestamp, m_poABA, m_poSequence}) {
            if (po->isEnabled())
                po->setChecked(true);
        }
    }

    // 12. what the type does not offer is off
    for (const FEATUREBOX& st : qAsConst(m_oStdBoxes)) {
        // Clearing the timestamp box also clears ABA through slDisableABA. The remote server box
        // keeps its check mark although the type does not offer it.
        if (!st.poBox->isEnabled() && st.poBox != m_poRemoteServer && st.poBox != m_poGPXLINK)
            st.poBox->setChecked(false);
    }
    for (const FEATUREBOX& st : qAsConst(m_oExtBoxes)) {
        if (!st.poBox->isEnabled())
            st.poBox->setChecked(false);
    }

    // 13. custom modification
    m_poCustomMod->clear();
    for (int i = 0; i < 16; ++i)
        m_poCustomMod->addItem(QString::number(i));
    // A new type starts without a custom modification; for an edited card SetDemoFeatures selects
    // the stored one afterwards.
    m_poCustomMod->setCurrentIndex(0);

    // 14. texts that depend on the series
    const char* pszHub5 = nullptr;
    const char* pszHub16 = nullptr;
    const char* pszDigital = nullptr;
    const char* pszDDS = nullptr;
    // The feature bits are the same in each series, but the hub sizes and connectors behind them
    // differ, so only the labels change: bit 0x20 reads 5 cards for series 3 and 8 cards for
    // series 7.
    switch (lSeries) {
    case 3:
    case 4: pszHub5 = "Hexa-Sync 5 Cards"; pszHub16 = "Hexa-Sync 16 Cards"; break;
    case 5:
    case 6: pszHub5 = "Hexa-Sync 4 Cards"; pszHub16 = "Hexa-Sync 8 Cards"; break;
    case 7:
        pszHub5 = "Hexa-Sync 8 Cards"; pszHub16 = "Hexa-Sync 16 Cards";
        pszDigital = "Digital I/O (SMA)"; pszDDS = "DDS (20 tones)";
        break;
    case 8: pszHub5 = pszHub16 = "Hexa-Sync not available"; pszDDS = "DDS (20 tones)"; break;
    case 9:
        pszHub5 = "Hexa-Sync 6 Cards"; pszHub16 = "Hexa-Sync 16 Cards";
        pszDigital = "Digital I/O (SMB)"; pszDDS = "DDS (16 tones)";
        break;
    case 10: pszHub16 = "Hexa-Sync 8 Cards"; pszDDS = "DDS (64 tones)"; break;
    default: break;
    }
    SetTextUnlessEmpty(m_poHexasync5, pszHub5);
    SetTextUnlessEmpty(m_poHexasync16, pszHub16);
    SetTextUnlessEmpty(m_poDigitalSMB, pszDigital);
    SetTextUnlessEmpty(m_poCheckBoxDDS20, pszDDS);

    // The steps above may have cleared a hub box without a clicked signal, so the group combo is
    // checked again.
    UpdateGroupChoice();
    slUpdateAddButton();
}

void CAddDemo::slUpdateAddButton()
{
    const int lMem = m_poMemory->currentIndex();
    // The test against m_listMemSizes is the same one slOnAddDemo makes before it reads the size
    // by this index.
    m_poAdd->setEnabled(lMem >= 0 && lMem < m_listMemSizes.size());
}

// A card with a hub founds its own group, so the combo is locked to an extra last entry. The flag
// m_bNewGroupEntry tells that the entry is there, so repeated calls add or remove it only once.
void CAddDemo::UpdateGroupChoice()
{
    QComboBox* po = poComboBoxDemoSyncGroup;
    const bool bHub = m_poHexasync5->isChecked() || m_poHexasync16->isChecked();
    if (bHub) {
        if (!m_bNewGroupEntry) {
            po->addItem(QStringLiteral("New sync group"));
            m_bNewGroupEntry = true;
        }
        po->setCurrentIndex(po->count() - 1);
        poGroupBoxDemoSyncGroup->setEnabled(false);
        return;
    }
    if (m_bNewGroupEntry) {
        // The extra entry is always the last one, as the group names are added only in the
        // constructor. The selection then returns to no group.
        po->removeItem(po->count() - 1);
        m_bNewGroupEntry = false;
        po->setCurrentIndex(0);
    }
    poGroupBoxDemoSyncGroup->setEnabled(m_lGroupNames > 0);
}

// ABA needs the timestamp: switching ABA on brings the timestamp with it, and slDisableABA removes
// ABA when the timestamp goes. The two slots do not call each other endlessly, since toggled fires
// only on a real change.
void CAddDemo::slEnableTimestamp(bool bABAChecked)
{
    if (bABAChecked)
        m_poTimestamp->setChecked(true);
}

void CAddDemo::slDisableABA(bool bTSChecked)
{
    if (!bTSChecked)
        m_poABA->setChecked(false);
}

// At most one hub size can be chosen, and both may be off. Clearing the other box from code sends
// no clicked signal, so this slot is not entered again.
void CAddDemo::slUpdateHXCheckState()
{
    QCheckBox* poClicked = qobject_cast<QCheckBox*>(sender());
    if (poClicked && poClicked->isChecked()) {
        QCheckBox* poOther = poClicked == m_poHexasync5 ? m_poHexasync16 : m_poHexasync5;
        poOther->setChecked(false);
    }
    UpdateGroupChoice();
}

// A master includes the slave function: checking the master checks the slave, and unchecking the
// slave unchecks the master.
void CAddDemo::slUpdateSYXCheckState()
{
    QCheckBox* poClicked = qobject_cast<QCheckBox*>(sender());
    if (poClicked == m_poSYXMaster && m_poSYXMaster->isChecked())
        m_poSYXSlave->setChecked(true);
    else if (poClicked == m_poSYXSlave && !m_poSYXSlave->isChecked())
        m_poSYXMaster->setChecked(false);
}

// The two digital options exclude each other; the one just checked wins.
void CAddDemo::slUpdateDig16CheckState()
{
    QCheckBox* poClicked = qobject_cast<QCheckBox*>(sender());
    if (poClicked == m_poDigitalSMB && m_poDigitalSMB->isChecked())
        m_poDigitalFX2->setChecked(false);
    else if (poClicked == m_poDigitalFX2 && m_poDigitalFX2->isChecked())
        m_poDigitalSMB->setChecked(false);
}

void CAddDemo::slOnCancel()
{
    done(0);
}

void CAddDemo::slOnAdd()
{
    uint32_t dwFeatures = 0;
    for (const FEATUREBOX& st : qAsConst(m_oStdBoxes)) {
        if (st.poBox != m_poGPXLINK && st.poBox->isChecked())
            dwFeatures |= st.dwBit;
    }
    dwFeatures |= static_cast<uint32_t>(qMax(0, m_poCustomMod->currentIndex())) << FEAT_CUSTOM_MOD_SHIFT;
    dwFeatures |= m_dwKeptFeatures;
    uint32_t dwExt = m_dwKeptExtFeatures;
    for (const FEATUREBOX& st : qAsConst(m_oExtBoxes)) {
        if (st.poBox->isChecked())
            dwExt |= st.dwBit;
    }
    // Rounded, so that 4.1 MHz is 4100000 Hz and not one below.
    const uint32_t dwQuartz2 =
        poGroupBoxQuartz2->isChecked() ? static_cast<uint32_t>(qRound64(poDoubleSpinBoxQuartz2->value() * 1000000.0)) : 0;
    const bool bDDSFamily = CardTypeSeries(m_lCardType) == 7 && CardTypeFamilyByte(m_lCardType) == FAMILY_DDS_STANDARD;
    slOnAddDemo(static_cast<int>(dwFeatures), static_cast<int>(dwExt), dwQuartz2, bDDSFamily ? 1u : 0u);
}

void CAddDemo::WarnWriteFailed(const QString& sTitle, const QStringList& listLost)
{
    const QString sPath = QString::fromStdString(SetupFilePath());
    const QString sText =
        listLost.isEmpty()
            ? QStringLiteral("Writing the demo card to the setup file %1 failed; nothing was changed.").arg(sPath)
            : QStringLiteral("Writing the demo card to the setup file %1 failed, and these values could not be "
                             "restored: %2.")
                  .arg(sPath, listLost.join(QStringLiteral(", ")));
    ShowBox(this, QMessageBox::Warning, sTitle, sText + QStringLiteral(" Please check write protection"));
}

void CAddDemo::slOnAddDemo(int lFeatureMap, int lExtFeatureMap, uint dwQuartz2_Hz, uint dwFWCustomCode)
{
    const int lMem = m_poMemory->currentIndex();
    if (lMem < 0 || lMem >= m_listMemSizes.size())
        return;   // nothing to write (the button is disabled then)
    const bool bAdding = m_lDemoNumber == -1;
    const QString sTitle = bAdding ? QStringLiteral("Add Demo Card") : QStringLiteral("Edit Demo Card");
    int lNumber = m_lDemoNumber;
    if (bAdding) {
        lNumber = FirstFreeDemoNumber();
        if (lNumber > DEMO_MAX_NUMBER) {
            ShowBox(this, QMessageBox::Warning, QStringLiteral("Add Demo Card"),
                    QStringLiteral("Maximum number of demo cards reached, please delete another demo "
                                   "card first"));
            accept();
            return;
        }
    }

    DEMOCARDSECTION st;
    st.dwType = static_cast<uint32_t>(m_lCardType);
    st.dwMemoryMB = static_cast<uint32_t>(m_listMemSizes[lMem]);
    st.dwFeatures = static_cast<uint32_t>(lFeatureMap);
    st.dwExtFeatures = static_cast<uint32_t>(lExtFeatureMap);
    st.dwQuartz2Hz = dwQuartz2_Hz;
    const QString sModification = poComboBoxHWModification->currentText();
    st.sModification = sModification == QLatin1String("Default") ? QByteArray() : sModification.toLatin1().left(15);
    st.dwFWCustomCode = dwFWCustomCode;

    // The group: a hub makes its own group, numbered by its rank among the
    // hub carriers; a hub taken away dissolves the card's group.
    const bool bHub = (st.dwFeatures & FEAT_HEXASYNC) != 0;
    bool bHadHub = false;
    if (!bAdding) {
        uint32_t dwOld = 0;
        bHadHub = SetupReadInt(DemoSectionName(lNumber).constData(), "Features", &dwOld, 0, false)
                  && (dwOld & FEAT_HEXASYNC);
    }
    const int lRank = DemoHubRank(lNumber);
    const int32_t lChosen = m_bNewGroupEntry ? -1 : poComboBoxDemoSyncGroup->currentIndex() - 1;
    CDemoSetupWriter oWriter;
    bool bOk = true;
    if (bHub) {
        st.lSyncGroup = lRank;
        if (!bHadHub)
            bOk = oWriter.InsertGroup(lRank, lNumber);
    } else {
        st.lSyncGroup = bHadHub ? GroupAfterDissolve(lChosen, lRank) : lChosen;
        if (bHadHub)
            bOk = oWriter.DissolveGroup(lRank, DemoGroupCount(), lNumber);
    }
    bOk = bOk && oWriter.WriteCard(lNumber, st);
    if (!bOk) {
        const QStringList listLost = oWriter.Undo();
        WarnWriteFailed(sTitle, listLost);
    }
    accept();
}

// --------------------------------------------------------------------------
// Tarvio tab

void CAddDemo::slTarvioSeriesChanged(int nIdx)
{
    // The entries carry a full model code, the first one found for that series, so a new series
    // also brings a family and a type.
    if (nIdx >= 0 && nIdx < poComboTarvioSeries->count())
        m_dwTarvioModel = poComboTarvioSeries->itemData(nIdx).toUInt();
    slUpdateTarvioInfo();
}

void CAddDemo::slTarvioFamilyChanged(int nIdx)
{
    if (nIdx >= 0 && nIdx < poComboTarvioFamily->count())
        m_dwTarvioModel = poComboTarvioFamily->itemData(nIdx).toUInt();
    slUpdateTarvioInfo();
}

void CAddDemo::slTarvioTypeChanged(int nIdx)
{
    if (nIdx >= 0 && nIdx < poComboTarvioType->count())
        m_dwTarvioModel = poComboTarvioType->itemData(nIdx).toUInt();
}

void CAddDemo::slUpdateTarvioInfo()
{
    poComboTarvioSeries->clear();
    poComboTarvioFamily->clear();
    poComboTarvioType->clear();
    const uint32_t dwCurrent = m_dwTarvioModel;
    const QString sCurrentSeries = TarvioSeriesText(dwCurrent);
    int lPrevFamily = -1;
    for (const TARVIOMODEL* pstTable : TarvioModelTable) {
        for (const TARVIOMODEL* pst = pstTable; pst->dwModelCode != TARVIO_TABLE_END; ++pst) {
            const uint32_t dwCode = pst->dwModelCode;
            const QString sSeries = TarvioSeriesText(dwCode);
            if (poComboTarvioSeries->findText(sSeries) < 0) {
                poComboTarvioSeries->addItem(sSeries, dwCode);
                if (TarvioSeries(dwCode) == TarvioSeries(dwCurrent))
                    poComboTarvioSeries->setCurrentIndex(poComboTarvioSeries->count() - 1);
            }
            if (TarvioSeries(dwCode) != TarvioSeries(dwCurrent))
                continue;
            const int lFamily = static_cast<int>(TarvioFamilyByte(dwCode));
            if (lFamily != lPrevFamily) {
                lPrevFamily = lFamily;
                poComboTarvioFamily->addItem(HexLower(static_cast<uint32_t>(lFamily)) + QStringLiteral("x"), dwCode);
                if (TarvioFamilyByte(dwCurrent) == static_cast<uint32_t>(lFamily))
                    poComboTarvioFamily->setCurrentIndex(poComboTarvioFamily->count() - 1);
            }
            if (TarvioFamilyByte(dwCode) != TarvioFamilyByte(dwCurrent))
                continue;
            poComboTarvioType->addItem(sSeries + QLatin1Char('.') + HexLower(TarvioFamilyByte(dwCode))
                                           + HexLower(TarvioSpeedDigit(dwCode)) + QLatin1Char('-')
                                           + QStringLiteral("%1").arg(TarvioChannels(dwCode), 2, 10, QChar('0')),
                                       dwCode);
            if (TarvioSpeedDigit(dwCode) != TarvioSpeedDigit(dwCurrent)
                || TarvioChannels(dwCode) != TarvioChannels(dwCurrent))
                continue;
            poComboTarvioType->setCurrentIndex(poComboTarvioType->count() - 1);
            // The options the box's reference card can have.
            const CARDMODEL* pstRef = FindCardModel(pst->alCardTypes[0]);
            if (!pstRef)
                continue;
            uint32_t dwStdPreset = 0, dwExtPreset = 0;
            GetFamilyPresets(pstRef->lFamilyKey, &dwStdPreset, &dwExtPreset);
            auto Apply = [](QCheckBox* poBox, uint32_t dwBit, uint32_t dwAvailable, uint32_t dwPreset) {
                const bool bAvailable = (dwAvailable & dwBit) != 0;
                poBox->setEnabled(bAvailable);
                poBox->setChecked(bAvailable && (dwPreset & dwBit));
            };
            Apply(poCheckBoxTarvioDigital, FEAT_DIGITAL_SMB, pstRef->dwStdFeatures, dwStdPreset);
            Apply(poCheckBoxTarvioAveraging, EXTFEAT_BLOCK_AVERAGING, pstRef->dwExtFeatures, dwExtPreset);
            Apply(poCheckBoxTarvioBlockStatistics, EXTFEAT_BLOCK_STATISTICS, pstRef->dwExtFeatures, dwExtPreset);
            Apply(poCheckBoxTarvioPulseGen, EXTFEAT_PULSE_GENERATOR, pstRef->dwExtFeatures, dwExtPreset);
            Apply(poCheckBoxTarvioDDS20, EXTFEAT_DDS20, pstRef->dwExtFeatures, dwExtPreset);
            Apply(poCheckBoxTarvioDDS50, EXTFEAT_DDS50, pstRef->dwExtFeatures, dwExtPreset);
            Apply(poCheckBoxTarvioAWG, EXTFEAT_AWG, pstRef->dwExtFeatures, dwExtPreset);
        }
    }
    if (poComboTarvioSeries->findText(sCurrentSeries) < 0)
        poComboTarvioSeries->setCurrentIndex(-1);
    poComboTarvioType->setMaxVisibleItems(qMax(1, poComboTarvioType->count()));
}

void CAddDemo::slTarvioOk()
{
    const TARVIOMODEL* pstModel = FindTarvioModel(m_dwTarvioModel);
    const CARDMODEL* pstRef = pstModel ? FindCardModel(pstModel->alCardTypes[0]) : nullptr;
    if (!pstRef || pstModel->lCards < 1 || pstModel->lCards > TARVIO_MAX_CARDS) {
        accept();
        return;
    }
    const QString sTitle = QStringLiteral("Add Demo Tarvio");

    // The box takes consecutive numbers from the first free one.
    const int lFirst = FirstFreeDemoNumber();
    bool bFits = lFirst + pstModel->lCards - 1 <= DEMO_MAX_NUMBER;
    for (int k = 1; bFits && k < pstModel->lCards; ++k)
        bFits = !DemoSectionExists(lFirst + k);
    if (!bFits) {
        ShowBox(this, QMessageBox::Warning, sTitle,
                QStringLiteral("The %1 cards of this Tarvio need %1 free demo card numbers in a row "
                               "up to 99, please delete other demo cards first")
                    .arg(pstModel->lCards));
        accept();
        return;
    }

    // Memory: the reference card's standard memory, else its first option.
    const MEMOPTION* pstMemory = StandardMemoryOption(pstRef);
    for (const MEMOPTION* pst = pstRef->pstMemOptions; !pstMemory && pst && pst->byCode != MEMCODE_END; ++pst) {
        if (FindMemoryCode(pst->byCode, false))
            pstMemory = pst;
    }
    uint32_t dwStdPreset = 0, dwExtPreset = 0;
    GetFamilyPresets(pstRef->lFamilyKey, &dwStdPreset, &dwExtPreset);
    const uint32_t dwFeatures = dwStdPreset | FEAT_TARVIO_MEMBER;
    const uint32_t dwExtFeatures = dwExtPreset;

    const int lHubCard = TarvioHubCardIndex(pstModel);
    const bool bBoxHub = pstModel->lCards > 1 && lHubCard >= 0;
    const int lGroup = bBoxHub ? DemoHubRank(lFirst + lHubCard) : -1;

    uint32_t dwEveryCard = 0;
    if (poCheckBoxTarvioAveraging->isChecked())
        dwEveryCard |= EXTFEAT_BLOCK_AVERAGING;
    if (poCheckBoxTarvioBlockStatistics->isChecked())
        dwEveryCard |= EXTFEAT_BLOCK_STATISTICS;
    if (poCheckBoxTarvioDDS20->isChecked())
        dwEveryCard |= EXTFEAT_DDS20;
    if (poCheckBoxTarvioDDS50->isChecked())
        dwEveryCard |= EXTFEAT_DDS50;
    if (poCheckBoxTarvioAWG->isChecked())
        dwEveryCard |= EXTFEAT_AWG;

    CDemoSetupWriter oWriter;
    bool bOk = !bBoxHub || oWriter.InsertGroup(lGroup, -1);
    for (int k = 0; bOk && k < pstModel->lCards; ++k) {
        DEMOCARDSECTION st;
        st.dwType = static_cast<uint32_t>(pstModel->alCardTypes[k]);
        st.dwMemoryMB = pstMemory ? static_cast<uint32_t>(pstMemory->lSizeMB) : 0;
        st.dwFeatures = dwFeatures;
        st.dwExtFeatures = dwExtFeatures | dwEveryCard;
        if (k == lHubCard) {
            if (bBoxHub)
                st.dwFeatures |=
                    CardTypeSeries(pstModel->alCardTypes[k]) == 10 ? FEAT_HEXASYNC_LARGE : FEAT_HEXASYNC_SMALL;
            if (poCheckBoxTarvioDigital->isChecked())
                st.dwFeatures |= FEAT_DIGITAL_SMB;
            if (poCheckBoxTarvioPulseGen->isChecked())
                st.dwExtFeatures |= EXTFEAT_PULSE_GENERATOR;
            st.bWriteTarvioType = true;
            st.dwTarvioType = pstModel->dwModelCode;
        }
        st.lSyncGroup = lGroup;
        st.bWriteFWCustomCode = false;
        bOk = oWriter.WriteCard(lFirst + k, st);
    }
    if (!bOk) {
        const QStringList listLost = oWriter.Undo();
        WarnWriteFailed(sTitle, listLost);
    }
    accept();
}

void CAddDemo::slTarvioCancel()
{
    reject();
}
