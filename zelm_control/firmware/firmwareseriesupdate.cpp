#include "firmware/firmwareseriesupdate.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>

#include "tables/cardtables.h"
#include "binding/drvlib.h"
#include "firmware/firmwareupdatethread.h"
#include "program/messagebox.h"

namespace {

// Reads a 32-bit little-endian word whatever the byte order of the PC: the bytes 34 12 00 00 give
// 0x1234. An offset whose four bytes do not fit in the buffer gives 0.
uint32_t GetWord(const QByteArray& ab, int lOffset)
{
    if (lOffset < 0 || lOffset + 4 > ab.size())
        return 0;
    const auto* pb = reinterpret_cast<const uint8_t*>(ab.constData()) + lOffset;
    return static_cast<uint32_t>(pb[0]) | static_cast<uint32_t>(pb[1]) << 8 | static_cast<uint32_t>(pb[2]) << 16 |
           static_cast<uint32_t>(pb[3]) << 24;
}

// The counterpart of GetWord: 0x1234 is stored as 34 12 00 00. A word that does not fit is
// dropped, and the buffer never grows.
void SetWord(QByteArray& ab, int lOffset, uint32_t dw)
{
    if (lOffset < 0 || lOffset + 4 > ab.size())
        return;
    for (int i = 0; i < 4; ++i)
        ab[lOffset + i] = static_cast<char>(dw >> (8 * i));
}

// The version sits in bits 16 to 27 of the header word: 0x001F0000 gives 31.
int32_t VersionOfWord(uint32_t dwVersion) { return static_cast<int32_t>((dwVersion >> 16) & 0xFFF); }

// Driver builds compare by their low 16 bits.
uint32_t Build(uint32_t dw) { return dw & 0xFFFF; }

} // namespace

FirmwareSeriesUpdate::FirmwareSeriesUpdate(const FWSERIESTRAITS& rTraits, drv_handle* phDrv, CARDINFO* pstCard,
                                           const QString& rsFwPath)
    : FirmwareUpdateBase(phDrv, pstCard, rsFwPath), m_rTraits(rTraits)
{
    // The order of the constructor matters: the component map and the buffers must exist before
    // ReadCardConfig, which fills them and takes each read length from the buffer's size. The file
    // search comes last and needs the family row.
    InitComponentList();
    m_lStep = 0;
    m_lSteps = 0;
    // Stays null without a card or for a card type the traits do not know; module areas and
    // family-dependent files are then left out.
    m_pstFamily = pstCard ? FindFirmwareFamilyRow(m_rTraits, pstCard->lCardType) : nullptr;
    m_abyBaseArea = QByteArray(static_cast<int>(m_rTraits.dwBaseLength), '\0');
    m_abyExtArea = QByteArray(FWAREA_EXTENSION_LEN, '\0');
    // One buffer for each layout, in the order of the traits, so that the family's lLayout serves
    // directly as the index in ModuleArea.
    for (int32_t i = 0; i < m_rTraits.lLayouts; ++i)
        m_vecModuleAreas.append(QByteArray(static_cast<int>(m_rTraits.pstLayouts[i].dwLength), '\0'));
    if (m_pstFamily && m_pstFamily->bModuleB)
        m_abyModuleBArea = QByteArray(static_cast<int>(m_rTraits.pstLayouts[m_pstFamily->lLayout].dwLength), '\0');
    m_stComponents.dwDriverBuild = m_dwDriverBuild;
    ReadCardConfig();
    FindFirmwareFiles();
}

FirmwareSeriesUpdate::~FirmwareSeriesUpdate() = default;

// ------------------------------------------------------------------ component list

void FirmwareSeriesUpdate::InitComponentList()
{
    m_stComponents.mapComponents.clear();
    for (int32_t lKey = 1; lKey <= m_rTraits.lKeys; ++lKey) {
        FWCOMPONENT st;
        // These three count as present from the start. The others become present when
        // ParseCardConfig sees that their area was read.
        st.bPresent = lKey == FWCOMP_CONTROL || lKey == FWCOMP_GOLDEN || lKey == FWCOMP_POWER;
        m_stComponents.mapComponents.insert(lKey, st);
    }
    ResetComponentList();
}

// Clears versions, files and flags, but keeps bPresent, because that describes the card and not a
// search or a run.
void FirmwareSeriesUpdate::ResetComponentList()
{
    for (FWCOMPONENT& r : m_stComponents.mapComponents) {
        const bool bPresent = r.bPresent;
        r = FWCOMPONENT();
        r.bPresent = bPresent;
    }
}

// Gives a pointer into the map, or null for a key outside 1 to lKeys. The setters below rely on
// the null to ignore components this series does not have.
FWCOMPONENT* FirmwareSeriesUpdate::Find(int32_t lKey)
{
    auto it = m_stComponents.mapComponents.find(lKey);
    return it == m_stComponents.mapComponents.end() ? nullptr : &it.value();
}

const FWCOMPONENT* FirmwareSeriesUpdate::Find(int32_t lKey) const
{
    auto it = m_stComponents.mapComponents.constFind(lKey);
    return it == m_stComponents.mapComponents.constEnd() ? nullptr : &it.value();
}

// Decides what a run writes. Without a file nothing is written, and an optional component must
// also be present. After that a forced one is always written, another only when it is older:
// current 30 and new 31 is written, 31 and 31 is not.
bool FirmwareSeriesUpdate::IsComponentNeeded(int32_t lKey) const
{
    const FWCOMPONENT* p = Find(lKey);
    if (!p || p->sFile.isEmpty() || (IsOptionalFirmwareKey(lKey) && !p->bPresent))
        return false;
    return p->bForced || p->lCurrentVersion < p->lNewVersion;
}

// Wider than IsComponentNeeded: a component whose file is not newer is still shown, so that the
// status lists it with both versions.
bool FirmwareSeriesUpdate::IsComponentShown(int32_t lKey) const
{
    const FWCOMPONENT* p = Find(lKey);
    return p && p->lNewVersion != 0 && (!IsOptionalFirmwareKey(lKey) || p->bPresent);
}

// Only the low halves count: a driver word of 0x10005 satisfies a minimum of 0x20004, because 5 is
// not below 4.
uint32_t FirmwareSeriesUpdate::CheckMinDriver(int32_t lKey) const
{
    const FWCOMPONENT* p = Find(lKey);
    if (!p)
        return 0;
    return Build(m_stComponents.dwDriverBuild) < Build(p->stHeader.dwMinDriverBuild) ? JOBRESULT_MINDRIVER : 0;
}

// Tests against the control version the card will have after the run, not the one it has now. With
// control 20 on the card, a file with 25 and a minimum of 22, the check passes; without that file
// 20 is compared and it fails. A control file forced to an older version counts with that older
// version.
uint32_t FirmwareSeriesUpdate::CheckMinCtrl(int32_t lKey) const
{
    const FWCOMPONENT* p = Find(lKey);
    const FWCOMPONENT* pControl = Find(FWCOMP_CONTROL);
    if (!p || !pControl)
        return 0;
    // Both sides are widened to 64 bits, since the minimum is unsigned and a plain comparison
    // would turn a negative version into a huge number.
    const int64_t llControl = IsComponentNeeded(FWCOMP_CONTROL) ? pControl->lNewVersion : pControl->lCurrentVersion;
    return llControl < static_cast<int64_t>(p->stHeader.dwMinBaseFirmware) ? JOBRESULT_MINCTRLFW : 0;
}

// Stores version, file and header together, so that the minimum checks and WriteCardConfig use the
// header of the very file that gets written.
void FirmwareSeriesUpdate::SetNewFirmware(int32_t lKey, int32_t lVersion, const QString& rsFile, const FWFILEINFO& rstHeader)
{
    if (FWCOMPONENT* p = Find(lKey)) {
        p->lNewVersion = lVersion;
        p->sFile = rsFile;
        p->stHeader = rstHeader;
    }
}

QString FirmwareSeriesUpdate::FormatComponentStatus(int32_t lKey) const
{
    const FWCOMPONENT* p = Find(lKey);
    if (!p)
        return QString();
    // The leading 1 and the trailing 00 are fixed text; only the middle number comes from the
    // component. Version 31 reads 1.031-00.
    QString s = QStringLiteral("[current %1.%2-%3]  [new %4.%5-%6]")
                    .arg(1)
                    .arg(p->lCurrentVersion, 3, 10, QLatin1Char('0'))
                    .arg(0, 2, 10, QLatin1Char('0'))
                    .arg(1)
                    .arg(p->lNewVersion, 3, 10, QLatin1Char('0'))
                    .arg(0, 2, 10, QLatin1Char('0'));
    // Looks at the versions alone, so a file forced to the same or an older version gets no such
    // mark.
    if (p->lCurrentVersion < p->lNewVersion)
        s += QStringLiteral(" -> Update available");
    return s;
}

void FirmwareSeriesUpdate::SetCurrentVersion(int32_t lKey, int32_t lVersion)
{
    if (FWCOMPONENT* p = Find(lKey))
        p->lCurrentVersion = lVersion;
}

void FirmwareSeriesUpdate::SetPresent(int32_t lKey, bool bPresent)
{
    if (FWCOMPONENT* p = Find(lKey))
        p->bPresent = bPresent;
}

void FirmwareSeriesUpdate::SetWritten(int32_t lKey, bool bWritten)
{
    if (FWCOMPONENT* p = Find(lKey))
        p->bWritten = bWritten;
}

void FirmwareSeriesUpdate::SetForced(int32_t lKey, bool bForced)
{
    if (FWCOMPONENT* p = Find(lKey))
        p->bForced = bForced;
}

// Returns a copy, with default values for an unknown key, so callers need no null test and cannot
// change the map through it.
FWCOMPONENT FirmwareSeriesUpdate::Component(int32_t lKey) const
{
    const FWCOMPONENT* p = Find(lKey);
    return p ? *p : FWCOMPONENT();
}

// ------------------------------------------------------------------ configuration areas

uint32_t FirmwareSeriesUpdate::ReadArea(uint32_t dwArea, QByteArray& rabyBuffer)
{
    // The buffer's size is the length asked for, so a buffer must have its final size before the
    // call.
    return DrvLib_dwReadConfig(Drv(), dwArea, rabyBuffer.data(), static_cast<uint32_t>(rabyBuffer.size()), 0);
}

uint32_t FirmwareSeriesUpdate::WriteArea(uint32_t dwArea, const QByteArray& rabyBuffer)
{
    return DrvLib_dwWriteConfig(Drv(), dwArea, rabyBuffer.constData(), static_cast<uint32_t>(rabyBuffer.size()), nullptr);
}

// Null without a family row. Otherwise lLayout must be a valid index into the buffers made in the
// constructor.
QByteArray* FirmwareSeriesUpdate::ModuleArea()
{
    return m_pstFamily ? &m_vecModuleAreas[m_pstFamily->lLayout] : nullptr;
}

// Reads the areas into the member buffers and hands each result to ParseCardConfig. It stops at
// the first real error, and what follows in the list stays unread.
uint32_t FirmwareSeriesUpdate::ReadCardConfig()
{
    struct AREA {
        uint32_t dwArea;
        QByteArray* pabyBuffer;
    };
    QVector<AREA> vecAreas = {{FWAREA_BASE, &m_abyBaseArea}, {FWAREA_EXTENSION, &m_abyExtArea}};
    // Without a family row the card has no module.
    if (QByteArray* pabyModule = ModuleArea()) {
        vecAreas.append({FWAREA_MODULE, pabyModule});
        // Module B needs both the family's flag and a series that has a phase for it;
        // FindFirmwareFiles applies the same pair of conditions.
        if (m_pstFamily->bModuleB && m_rTraits.pszModuleBPhase)
            vecAreas.append({FWAREA_MODULE_B, &m_abyModuleBArea});
    }
    for (const AREA& a : vecAreas) {
        // ParseCardConfig returns 0 for an absent area, so a card without an extension or module
        // passes this loop without an error.
        const uint32_t dwResult = ParseCardConfig(a.dwArea, ReadArea(a.dwArea, *a.pabyBuffer), a.pabyBuffer);
        if (dwResult != 0) {
            // No update on a card whose areas could not be read: writing them
            // back would put zeros over the card's data.
            m_dwConfigError = dwResult;
            m_dwConfigErrorArea = a.dwArea;
            return dwResult;
        }
    }
    return 0;
}

// Takes the read's result code rather than reading itself: from it follow the presence flag, the
// current version and the code that goes back to the caller.
uint32_t FirmwareSeriesUpdate::ParseCardConfig(uint32_t dwArea, uint32_t dwResult, const QByteArray* pabyModule)
{
    switch (dwArea) {
    case FWAREA_BASE:
        if (dwResult == 0) {
            // The current versions of all three base components come from one area, each at its
            // own offset.
            SetCurrentVersion(FWCOMP_CONTROL, static_cast<int32_t>(GetWord(m_abyBaseArea, FWBASE_CONTROL)));
            SetCurrentVersion(FWCOMP_GOLDEN, static_cast<int32_t>(GetWord(m_abyBaseArea, FWBASE_GOLDEN)));
            SetCurrentVersion(FWCOMP_POWER, static_cast<int32_t>(GetWord(m_abyBaseArea, FWBASE_POWER)));
        }
        break;
    case FWAREA_EXTENSION:
    case FWAREA_MODULE:
    case FWAREA_MODULE_B: {
        const int32_t lKey = dwArea == FWAREA_EXTENSION ? FWCOMP_EXTENSION
                             : dwArea == FWAREA_MODULE  ? FWCOMP_MODULE
                                                        : FWCOMP_MODULE_B;
        const QByteArray& rab = dwArea == FWAREA_EXTENSION ? m_abyExtArea : pabyModule ? *pabyModule : m_abyExtArea;
        const int lOffset = dwArea == FWAREA_EXTENSION ? FWEXT_VERSION : FWMOD_VERSION;
        // Present only when its area was read.
        SetPresent(lKey, dwResult == 0);
        if (dwResult == 0)
            SetCurrentVersion(lKey, static_cast<int32_t>(GetWord(rab, lOffset)));
        break;
    }
    default:
        break;
    }
    // An area that does not exist is a property of the card and not a failure, so it must not end
    // up in m_dwConfigError.
    return dwResult == FWAREA_ABSENT ? 0 : dwResult;
}

// Patches the words of the written components into the buffers read earlier and writes the areas
// back whole. The other bytes go back as they were read, which is why a card with a read error
// must not get this far. An area without a written component is not touched.
uint32_t FirmwareSeriesUpdate::WriteCardConfig()
{
    auto fnWritten = [this](int32_t lKey) {
        const FWCOMPONENT* p = Find(lKey);
        return p && p->bWritten;
    };
    if (fnWritten(FWCOMP_CONTROL) || fnWritten(FWCOMP_GOLDEN) || fnWritten(FWCOMP_POWER)) {
        // Collects the highest driver minimum among the base components written in this run:
        // minimums of 100 and 120 store 120.
        uint32_t dwMinDriver = 0;
        const std::pair<int32_t, int> aFields[3] = {
            {FWCOMP_CONTROL, FWBASE_CONTROL}, {FWCOMP_GOLDEN, FWBASE_GOLDEN}, {FWCOMP_POWER, FWBASE_POWER}};
        for (const auto& f : aFields) {
            if (!fnWritten(f.first))
                continue;
            const FWCOMPONENT* p = Find(f.first);
            SetWord(m_abyBaseArea, f.second, static_cast<uint32_t>(p->lNewVersion));
            if (Build(p->stHeader.dwMinDriverBuild) > Build(dwMinDriver))
                dwMinDriver = p->stHeader.dwMinDriverBuild;
        }
        SetWord(m_abyBaseArea, FWBASE_MIN_DRIVER, dwMinDriver);
        SetWord(m_abyBaseArea, FWBASE_LAYOUT, m_rTraits.dwBaseLayoutWord);
        // The version of the control file found for this card, or 0 if there is none; the rules
        // below then set no bit.
        const int32_t lControl = Component(FWCOMP_CONTROL).lNewVersion;
        const int32_t lRule = m_pstFamily ? m_pstFamily->lFlagRule : FWFLAGRULE_NONE;
        // The flag bits are only ever added by OR, so bits already set on the card survive.
        if (lRule == FWFLAGRULE_F1 && lControl > 30)
            SetWord(m_abyBaseArea, FWBASE_FLAGS_F1, GetWord(m_abyBaseArea, FWBASE_FLAGS_F1) | 4);
        if (lRule == FWFLAGRULE_F2 && lControl > 15) {
            // Two thresholds build on each other: control version 18 adds 0x1000, version 22 adds
            // 0x1000 and 4, and version 15 adds nothing.
            uint32_t dw = GetWord(m_abyBaseArea, FWBASE_FLAGS_F2) | 0x1000;
            if (lControl > 21)
                dw |= 4;
            SetWord(m_abyBaseArea, FWBASE_FLAGS_F2, dw);
        }
        // An error ends the method at once, and the areas after this one keep their old contents
        // on the card.
        if (const uint32_t dw = WriteArea(FWAREA_BASE, m_abyBaseArea))
            return dw;
    }
    if (fnWritten(FWCOMP_EXTENSION)) {
        const FWCOMPONENT* p = Find(FWCOMP_EXTENSION);
        SetWord(m_abyExtArea, FWEXT_SERIES, m_rTraits.dwExtSeriesValue);
        SetWord(m_abyExtArea, FWEXT_VERSION, static_cast<uint32_t>(p->lNewVersion));
        SetWord(m_abyExtArea, FWEXT_MIN_DRIVER, p->stHeader.dwMinDriverBuild);
        SetWord(m_abyExtArea, FWEXT_MIN_CONTROL, p->stHeader.dwMinBaseFirmware);
        if (const uint32_t dw = WriteArea(FWAREA_EXTENSION, m_abyExtArea))
            return dw;
    }
    // Module A and, on a family that has it, module B: each area with its own bytes.
    const std::pair<int32_t, uint32_t> aModules[2] = {{FWCOMP_MODULE, FWAREA_MODULE}, {FWCOMP_MODULE_B, FWAREA_MODULE_B}};
    for (const auto& m : aModules) {
        // The family test comes before ModuleArea() is dereferenced below, which returns null
        // without a family row.
        if (!fnWritten(m.first) || !m_pstFamily || (m.first == FWCOMP_MODULE_B && !m_pstFamily->bModuleB))
            continue;
        QByteArray& rab = m.first == FWCOMP_MODULE ? *ModuleArea() : m_abyModuleBArea;
        const FWCOMPONENT* p = Find(m.first);
        // The layout word comes from the same layout entry that gave the buffer its length.
        SetWord(rab, FWMOD_LAYOUT, m_rTraits.pstLayouts[m_pstFamily->lLayout].dwLayoutWord);
        SetWord(rab, FWMOD_VERSION, static_cast<uint32_t>(p->lNewVersion));
        SetWord(rab, FWMOD_MIN_DRIVER, p->stHeader.dwMinDriverBuild);
        SetWord(rab, FWMOD_MIN_CONTROL, p->stHeader.dwMinBaseFirmware);
        if (const uint32_t dw = WriteArea(m.second, rab))
            return dw;
    }
    return 0;
}

// ------------------------------------------------------------------ firmware files

void FirmwareSeriesUpdate::FindFirmwareFiles()
{
    // An empty folder searches nothing (the switch job passes none).
    if (m_sFwPath.isEmpty())
        return;
    // Shared by the searches below. FindFirmwareFile resets all three at its start, so a result
    // cannot leak from one component to the next.
    int32_t lVersion;
    QString sFile;
    FWFILEINFO stHeader;
    auto fnSearch = [&](const QString& sBase, int32_t lType, std::initializer_list<int32_t> listKeys) {
        if (!FindFirmwareFile(sBase, lType, &lVersion, &sFile, &stHeader))
            return;
        for (int32_t lKey : listKeys)
            SetNewFirmware(lKey, lVersion, sFile, stHeader);
    };
    // Power and extension names do not depend on the family, so they are searched even for a card
    // without a family row.
    fnSearch(QString::fromLatin1(m_rTraits.pszPowerName), 1, {FWCOMP_POWER});
    fnSearch(QString::fromLatin1(m_rTraits.pszExtensionName), 1, {FWCOMP_EXTENSION});
    if (!m_pstFamily)
        return;
    char szName[32];
    FirmwareControlName(m_rTraits, m_pstFamily->lFamilyByte, szName);
    fnSearch(QString::fromLatin1(szName), 1, {FWCOMP_CONTROL});
    // The golden image is searched under the control's base name and differs from it in the file
    // name only by type 2.
    fnSearch(QString::fromLatin1(szName), 2, {FWCOMP_GOLDEN});
    FirmwareModuleName(m_rTraits, m_pstFamily->lFamilyByte, szName);
    // With a module B, one file found is entered under both keys.
    if (m_pstFamily->bModuleB && m_rTraits.pszModuleBPhase)
        fnSearch(QString::fromLatin1(szName), 1, {FWCOMP_MODULE, FWCOMP_MODULE_B});
    else
        fnSearch(QString::fromLatin1(szName), 1, {FWCOMP_MODULE});
}

bool FirmwareSeriesUpdate::FindFirmwareFile(const QString& rsBaseName, int32_t lType, int32_t* plVersion,
                                            QString* psFile, FWFILEINFO* pstHeader)
{
    *plVersion = 0;
    psFile->clear();
    *pstHeader = FWFILEINFO();
    if (m_sFwPath.isEmpty())
        return false;
    for (int32_t v = 999; v >= 1; --v) {
        const QString sPath = m_sFwPath + QLatin1Char('/') + rsBaseName + QStringLiteral("_type") + QString::number(lType) +
                              QStringLiteral("_ver") + QStringLiteral("%1").arg(v, 3, 10, QLatin1Char('0')) +
                              QStringLiteral("_cc00.kfw");
        const QFileInfo oInfo(sPath);
        if (!oInfo.isFile())
            continue;
        QFile oFile(sPath);
        if (!oFile.open(QIODevice::ReadOnly))
            continue;
        // A file too large to be held whole is a read error of this file.
        const bool bTooLarge = oInfo.size() > static_cast<qint64>(FWFILE_MAX_BYTES);
        const QByteArray abyData = bTooLarge ? QByteArray() : oFile.read(oInfo.size());
        if (!bTooLarge && abyData.size() != oInfo.size())
            continue;

        FWFILEINFO stHeader;
        static const char s_cEmpty = 0;
        const uint32_t dwError =
            bTooLarge ? uint32_t(FWERR_READ)
                      : ReadFirmwareBufferInfo(abyData.isEmpty() ? &s_cEmpty : abyData.constData(),
                                               static_cast<uint64_t>(abyData.size()), &stHeader);
        if (dwError != 0) {
            ShowBox(BoxParent(), QMessageBox::Critical, QStringLiteral("Error reading firmware file"),
                    FileReadErrorText(sPath, dwError));
            return false;
        }
        const int32_t lHeaderVersion = VersionOfWord(stHeader.dwVersion);
        if (lHeaderVersion != v) {
            ShowBox(BoxParent(), QMessageBox::Critical, QStringLiteral("Firmware Version Mismatch"),
                    QStringLiteral("The firmware version from the file name does not match the firmware version from "
                                   "the file's header.\nFirmware Version from file name: %1\nFirmware Version from "
                                   "header: %2")
                        .arg(v)
                        .arg(lHeaderVersion));
            return false;
        }
        // The file must be made for the component its name says, as the
        // manual check counts it (an aliased family takes its alias's images).
        const QByteArray abyRowName = ExpectedComponentName(rsBaseName, lType);
        const FWCOMPONENTROW* pstRow = FindFirmwareComponentByName(m_rTraits.lTableFamily, abyRowName.constData());
        if (!pstRow || static_cast<uint32_t>(pstRow->lComponentId) != stHeader.dwComponentId) {
            ShowBox(BoxParent(), QMessageBox::Critical, QStringLiteral("Firmware Component Mismatch"),
                    QStringLiteral("The firmware file\n%1\nis not made for this card.\n"
                                   "Component expected: %2 (id %3)\nComponent id from header: %4")
                        .arg(sPath, QString::fromLatin1(abyRowName))
                        .arg(pstRow ? pstRow->lComponentId : 0)
                        .arg(stHeader.dwComponentId));
            return false;
        }
        *plVersion = v;
        *psFile = sPath;
        *pstHeader = stHeader;
        return true;
    }
    return false;
}

// ------------------------------------------------------------------ the four operations

int32_t FirmwareSeriesUpdate::CheckFamily() const
{
    // The family whose images the card takes: the alias if its row names one, otherwise the card's
    // own byte, or -1 without a card.
    const int32_t lFamily = m_pstCard ? CardTypeFamilyByte(m_pstCard->lCardType) : -1;
    if (m_pstFamily && m_pstFamily->lAliasFamily >= 0)
        return m_pstFamily->lAliasFamily;
    return lFamily;
}

QByteArray FirmwareSeriesUpdate::ExpectedComponentName(const QString& rsBaseName, int32_t lType) const
{
    // Golden images have one name for the whole series, whatever base name the file was searched
    // under.
    if (lType == 2)
        return QByteArray(m_rTraits.pszGoldenName);
    const QByteArray abyBase = rsBaseName.toLatin1();
    char szName[32];
    // Control and module names are rebuilt with the family from CheckFamily, which differs from
    // the name in the file only for an aliased card. Other names go back unchanged.
    switch (FirmwareKeyOfName(m_rTraits, abyBase.constData(), nullptr)) {
    case FWCOMP_CONTROL: FirmwareControlName(m_rTraits, CheckFamily(), szName); return QByteArray(szName);
    case FWCOMP_MODULE: FirmwareModuleName(m_rTraits, CheckFamily(), szName); return QByteArray(szName);
    default: return abyBase;
    }
}

uint32_t FirmwareSeriesUpdate::CheckFirmwareFile(const QString& rsFile, const FWFILEINFO& rstHeader, QString* psName)
{
    if (psName)
        psName->clear();
    m_vecCheckedKeys.clear();
    const int32_t lVersion = VersionOfWord(rstHeader.dwVersion);
    int32_t lKey = 0;
    int32_t lFamily = 0;
    QString sBase;
    if (FindFirmwareComponent(static_cast<int32_t>(rstHeader.dwComponentId), &lFamily, &sBase) &&
        lFamily == m_rTraits.lTableFamily && !sBase.isEmpty()) {
        int32_t lNameFamily = -1;
        const QByteArray abyBase = sBase.toLatin1();
        lKey = FirmwareKeyOfName(m_rTraits, abyBase.constData(), &lNameFamily);
        if ((lKey == FWCOMP_CONTROL || lKey == FWCOMP_MODULE) && lNameFamily != CheckFamily())
            return 8;
        if (lKey == FWCOMP_CONTROL && m_pstFamily && m_pstFamily->lAliasFamily >= 0) {
            char szName[32];
            FirmwareControlName(m_rTraits, m_pstFamily->lFamilyByte, szName);
            sBase = QString::fromLatin1(szName);
        }
    }
    if (lKey == 0)
        return 1;
    if (Build(m_dwDriverBuild) < Build(rstHeader.dwMinDriverBuild))
        return 2;
    if (static_cast<int64_t>(Component(FWCOMP_CONTROL).lCurrentVersion) < static_cast<int64_t>(rstHeader.dwMinBaseFirmware))
        return 4;
    QVector<int32_t> vecKeys = {lKey};
    if (lKey == FWCOMP_MODULE && m_rTraits.pszModuleBPhase)
        vecKeys.append(FWCOMP_MODULE_B);
    for (int32_t k : vecKeys) {
        SetNewFirmware(k, lVersion, rsFile, rstHeader);
        SetForced(k, true);
    }
    m_vecCheckedKeys = vecKeys;
    if (psName)
        *psName = QLatin1Char('"') + sBase + QStringLiteral("\" (Version ") + QString::number(lVersion) + QLatin1Char(')');
    return 0;
}

// A configuration error outweighs everything, forced files included. Otherwise one needed
// component is enough.
bool FirmwareSeriesUpdate::IsUpdateAvailable()
{
    if (m_dwConfigError != 0)
        return false;
    for (int32_t lKey = 1; lKey <= m_rTraits.lKeys; ++lKey)
        if (IsComponentNeeded(lKey))
            return true;
    return false;
}

bool FirmwareSeriesUpdate::IsCheckedFileWritable() const
{
    if (m_dwConfigError != 0)
        return false;
    return std::any_of(m_vecCheckedKeys.cbegin(), m_vecCheckedKeys.cend(),
                       [this](int32_t lKey) { return IsComponentNeeded(lKey); });
}

QString FirmwareSeriesUpdate::GetUnavailableReason() const
{
    if (m_dwConfigError != 0)
        return QStringLiteral("The configuration area %1 of this card could not be read (error 0x%2).")
            .arg(m_dwConfigErrorArea)
            .arg(m_dwConfigError, 0, 16);
    for (int32_t lKey : m_vecCheckedKeys) {
        const FWCOMPONENT* p = Find(lKey);
        if (p && IsOptionalFirmwareKey(lKey) && !p->bPresent) {
            QString sName = QString::fromLatin1(FirmwareStatusLabel(m_rTraits, lKey)).trimmed();
            if (sName.endsWith(QLatin1Char(':')))
                sName.chop(1);
            return QStringLiteral("This card has no %1 component.").arg(sName);
        }
    }
    return FirmwareUpdateBase::GetUnavailableReason();
}

// Counts files whether or not they are newer, which lets the upgrade job tell a current card from
// a folder without matching files.
bool FirmwareSeriesUpdate::HasFirmwareFiles() const
{
    for (const FWCOMPONENT& r : m_stComponents.mapComponents)
        if (!r.sFile.isEmpty())
            return true;
    return false;
}

QString FirmwareSeriesUpdate::GetVersionStatus()
{
    QString s = QStringLiteral("Firmware version Status:\n");
    if (m_dwConfigError != 0)
        s += QStringLiteral("Configuration area %1 could not be read (error 0x%2): no firmware update possible\n")
                 .arg(m_dwConfigErrorArea)
                 .arg(m_dwConfigError, 0, 16);
    // The order of the lines comes from the traits and is independent of the order of writing.
    for (int32_t i = 0; i < m_rTraits.lStatusCount; ++i) {
        const int32_t lKey = m_rTraits.alStatusOrder[i];
        if (IsComponentShown(lKey))
            s += QString::fromLatin1(FirmwareStatusLabel(m_rTraits, lKey)) + FormatComponentStatus(lKey) +
                 QLatin1Char('\n');
    }
    return s;
}

// Runs in two passes over the same update order: the first only checks and counts, the second
// writes. A refusal in the first pass therefore comes before the first write. The result is 0 or
// the first error met.
uint32_t FirmwareSeriesUpdate::UpdateFirmware()
{
    m_lStep = 0;
    m_lSteps = 0;
    m_sFailureText.clear();
    if (m_dwConfigError != 0)
        return m_dwConfigError;
    QStringList listFiles;
    for (int32_t i = 0; i < m_rTraits.lUpdateCount; ++i) {
        const int32_t lKey = m_rTraits.alUpdateOrder[i];
        if (!IsComponentNeeded(lKey))
            continue;
        if (const uint32_t dw = CheckMinDriver(lKey))
            return dw;
        // Only optional components are held to a minimum control version here.
        if (IsOptionalFirmwareKey(lKey))
            if (const uint32_t dw = CheckMinCtrl(lKey))
                return dw;
        // Counts the steps in advance, so that m_lStep and m_lSteps together can tell how far the
        // run is.
        ++m_lSteps;
        listFiles << Find(lKey)->sFile;
    }
    listFiles.removeDuplicates();   // Ny3's two modules take one file
    // The search read only the headers: a file cut or damaged further on
    // must not leave the card with some components written and others not.
    if (const uint32_t dw = CheckFilesWhole(listFiles))
        return dw;
    // Flags of an earlier run must go, or WriteCardConfig would enter components that this run did
    // not write.
    for (FWCOMPONENT& r : m_stComponents.mapComponents)
        r.bWritten = false;
    for (int32_t i = 0; i < m_rTraits.lUpdateCount; ++i) {
        const int32_t lKey = m_rTraits.alUpdateOrder[i];
        if (!IsComponentNeeded(lKey))
            continue;
        // The pointer can be null, and the phase text is then left out; the write itself does not
        // depend on it.
        if (FirmwareUpdateThread* poThread = g_poFirmwareUpdateThread.load())
            poThread->PrintMessage(QString::fromLatin1(FirmwarePhaseText(m_rTraits, lKey)));
        ++m_lStep;
        FWCOMPONENT* p = Find(lKey);
        // A failed write ends the run: the configuration areas go on telling
        // what was there before, and a new run writes every component again.
        if (const uint32_t dwError = WriteFirmwareFile(FirmwareImageIdOfKey(lKey), p->sFile))
            return dwError;
        // Set only after the write succeeded, since WriteCardConfig takes this flag as proof that
        // the new version is on the card.
        p->bWritten = true;
    }
    // Reached only when every write succeeded. After a failed one the forced flags stay, so a new
    // run takes the chosen files again.
    for (FWCOMPONENT& r : m_stComponents.mapComponents)
        r.bForced = false;
    if (const uint32_t dw = WriteCardConfig())
        return dw;
    // The card holds the new versions now: a later run of this job compares with them.
    for (FWCOMPONENT& r : m_stComponents.mapComponents)
        if (r.bWritten)
            r.lCurrentVersion = r.lNewVersion;
    return 0;
}
