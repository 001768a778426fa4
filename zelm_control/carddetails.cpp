/*
 * Turns the record of one card, or of the box around cards, into a flat list of label and value
 * rows that form a tree. A row names its parent by index, with -1 for the top level, so a parent
 * is appended before its children and rows are not reordered while the list is built. Rows() puts
 * the error and the handle first, stops there for a card that cannot be used, and otherwise passes
 * the same list on to the firmware, module, hub and location steps. The series number decides
 * which rows appear and how version words are split. The two card lists serve only to name the
 * cards connected to a hub.
 */
#include "carddetails.h"

#include <QDateTime>

#include "cardtypename.h"

namespace {

// Returns the index of the new row, which callers pass as lParent for sub-rows or use to set
// further members. The index stays valid because rows are only appended.
int AddRow(DetailRows& listRows, int lParent, const QString& sLabel, const QString& sValue = QString())
{
    DETAILROW stRow;
    stRow.lParent = lParent;
    stRow.sLabel = sLabel;
    stRow.sValue = sValue;
    listRows.append(stRow);
    return listRows.size() - 1;
}

// Texts that come from the driver or the network: bounded, byte for byte.
QString BoundedText(const char* pszText, int lMaxLen)
{
    // The length search stops at the terminator or at lMaxLen, so a buffer filled to its end
    // without a terminator is not read past its limit.
    return QString::fromLatin1(pszText, static_cast<int>(qstrnlen(pszText, static_cast<uint>(lMaxLen))));
}

QString ByteText(const QByteArray& oText)
{
    return QString::fromLatin1(oText);
}

QString Dec(qint64 llValue)
{
    return QString::number(llValue);
}

// The words arrive signed, and a right shift of a negative value would drag the sign along. As
// unsigned, 0x80000000 >> 28 gives 8 instead of -8.
uint32_t U32(int32_t lValue)
{
    return static_cast<uint32_t>(lValue);
}

// "%1.%2" of bits 16-31 and bits 0-15.
QString HiLoVersion(int32_t lWord)
{
    // Both halves are printed in decimal without padding: 0x0002000C gives "2.12".
    return QString("%1.%2").arg(U32(lWord) >> 16).arg(U32(lWord) & 0xFFFF);
}

// "%1.%2" of bits 8 and up and bits 0-7.
QString PcbVersion(int32_t lWord)
{
    // 0x0103 gives "1.3". The upper part is not masked, so 0x10203 gives "258.3".
    return QString("%1.%2").arg(U32(lWord) >> 8).arg(U32(lWord) & 0xFF);
}

QString WeekOf(uint32_t dwWeek, uint32_t dwYear)
{
    return QString("Week %1 of %2").arg(dwWeek).arg(dwYear);
}

// The week is in the upper half and the year in the lower: 0x001407E5 gives "Week 20 of 2021".
QString WeekWord(int32_t lWord)
{
    return WeekOf(U32(lWord) >> 16, U32(lWord) & 0xFFFF);
}

// Firmware version words of the older series: major 16-23, minor 0-7.
QString OldLayout(int32_t lWord)
{
    // Bits 8-15 and 24-31 are dropped. The minor number is padded to two digits, so 0x00020005
    // gives "2.05" and not "2.5".
    return QString("%1.%2").arg((U32(lWord) >> 16) & 0xFF).arg(U32(lWord) & 0xFF, 2, 10, QChar('0'));
}

// Firmware version words of the newer series: major 16-19, minor 0-11.
QString NewLayout(int32_t lWord)
{
    // The two digits are a minimum width: 0x0002000C gives "2.12" and 0x0002007B gives "2.123".
    // In-use words keep their version in other bits and go through KindVersion() instead.
    return QString("%1.%2").arg((U32(lWord) >> 16) & 0xF).arg(U32(lWord) & 0xFFF, 2, 10, QChar('0'));
}

// The top four bits of an in-use word tell which image runs. For the main control, 0 is shown as a
// prototype, 2 as golden and other values as standard.
uint32_t ImageKind(int32_t lActive)
{
    return U32(lActive) >> 28;
}

// "%1.%2" of the kind and the version of an image-in-use word.
QString KindVersion(int32_t lActive)
{
    // The version is in bits 16-27 here, right below the kind: 0x100C0000 has kind 1 and version
    // 12 and gives "1.12".
    return QString("%1.%2").arg(ImageKind(lActive)).arg((U32(lActive) >> 16) & 0xFFF, 2, 10, QChar('0'));
}

QString HexLower(uint32_t dwValue)
{
    return QString::number(dwValue, 16);
}

// In-use form of the power controller, the modules and the extension.
QString InUseForm(int32_t lActive)
{
    // Any kind but 0 is called standard. With kind 0 the low byte is a revision: 0x0003001A gives
    // "0.03 (Prototype rev: 0x1a)".
    if (ImageKind(lActive) != 0)
        return KindVersion(lActive) + " (Standard)";
    return KindVersion(lActive) + QString(" (Prototype rev: 0x%1)").arg(HexLower(U32(lActive) & 0xFF));
}

// Takes the installed version word, not an in-use word. For demo cards the callers show the
// installed version as the running one, hence the different bit layout.
QString DemoInUseForm(int32_t lWord)
{
    return NewLayout(lWord) + " (Standard)";
}

bool IsNewSeries(int lSeries)
{
    return lSeries >= 7 && lSeries <= 10;
}

// Not the opposite of IsNewSeries(): a series outside 3 to 10 is in neither group, so code that
// tests only one of them puts such a card in its else branch.
bool IsOldSeries(int lSeries)
{
    return lSeries >= 3 && lSeries <= 6;
}

// The family is bits 8-15 of the card type: 0x72211 gives 0x22.
int FamilyOf(const CARDINFO& stCard)
{
    return (U32(stCard.lCardType) >> 8) & 0xFF;
}

// The result says how many entries of lExtTrigFeatures Rows() shows. It peaks at 5 for series 10,
// which is also the fixed bound of that loop.
int TriggerInputs(const CARDINFO& stCard)
{
    const int lSeries = stCard.Series();
    const int lFamily = FamilyOf(stCard);
    switch (lSeries) {
    case 3:
    case 4:
        return (lFamily == FAMILY_OLD_DIGITAL_A || lFamily == FAMILY_OLD_DIGITAL_B) ? 2 : 1;
    case 7:
    case 8:
        return lFamily == FAMILY_NEW_DIGITAL ? 1 : 2;
    case 9:
        return 4;
    case 10:
        return 5;
    default:
        return 1;
    }
}

// Series 7 and 8 form a pair with TriggerInputs(): their new digital family has two clocks and one
// trigger, their other families one clock and two triggers.
int ClockInputs(const CARDINFO& stCard)
{
    const int lSeries = stCard.Series();
    if ((lSeries == 7 || lSeries == 8) && FamilyOf(stCard) == FAMILY_NEW_DIGITAL)
        return 2;
    return 1;
}

// Expects a value with exactly one bit set, as AddBitRows() passes it. The hub texts depend on the
// series: bit 0x20 on series 9 reads "Hexa-Sync for 6 Cards [Option]".
QString FeatureLabel(uint32_t dwBit, int lSeries)
{
    switch (dwBit) {
    case 0x1: return "Multiple Recording/Replay";
    case 0x2: return "Gated Sampling/Replay";
    case 0x4: return "Digital Inputs/Outputs";
    case 0x8: return "Timestamp";
    case 0x20: return QString("Hexa-Sync for %1 Cards [Option]").arg(CCardDetails::SmallHubSize(lSeries));
    case 0x40: return QString("Hexa-Sync for %1 Cards [Option]").arg(CCardDetails::LargeHubSize(lSeries));
    case 0x80: return "ABA Mode";
    case 0x100: return "AuxLines [Option]";
    case 0x200: return "10V Amplifier Card [Option]";
    case 0x400: return "System Hexa-Sync Master [Option]";
    case 0x800: return "Diff Mode";
    case 0x1000: return "Sequence Mode";
    case 0x2000: return "10V Amplifier Module [Option]";
    case 0x4000: return "System Hexa-Sync Slave [Option]";
    case 0x8000: return "Part of digitizerTARVIO";
    case 0x10000: return "Remote Server [Option]";
    case 0x20000: return "GPXLINK [Option]";
    case 0x40000:
        if (lSeries == 9)
            return "Digital I/O option with 16 SMB connectors [Option]";
        if (lSeries == 7)
            return "Digital I/O option with 8 SMA connectors [Option]";
        if (lSeries == 10)
            return "TODO";
        return "unknown Feature";
    case 0x80000: return "Digital I/O option with FX2 connector [Option]";
    case 0x100000: return "Digital oversampling Filter";
    default: return "unknown Feature";
    }
}

QString ExtFeatureLabel(uint32_t dwBit, const CARDINFO& stCard)
{
    const int lSeries = stCard.Series();
    switch (dwBit) {
    case 0x1: return "Block Statistics [Option]";
    case 0x2: return "Block Averaging [Option]";
    case 0x4: return "Boxcar Averaging";
    case 0x8: return "Pulse Generator [Option]";
    // The same bit stands for a different number of tones depending on the series.
    case 0x10:
        if (lSeries == 9)
            return "DDS with 16 tones [Option]";
        if (lSeries == 10)
            return "DDS with 64 tones [Option]";
        return "DDS with 20 tones [Option]";
    // The next two bits drop the option suffix when the card's family has the feature as standard.
    case 0x20:
        return FamilyOf(stCard) == FAMILY_DDS_STANDARD ? QString("DDS with 50 tones") : QString("DDS with 50 tones[Option]");
    case 0x40:
        return FamilyOf(stCard) == FAMILY_AWG_STANDARD ? QString("AWG") : QString("AWG[Option]");
    default: return "unknown Features";
    }
}

// Trigger and clock inputs share one bit layout, except that 0x40 and 0x400 have a meaning only
// for a clock and are unknown on a trigger.
QString InputFeatureLabel(uint32_t dwBit, bool bClock)
{
    switch (dwBit) {
    case 0x1: return "Input Termination";
    case 0x2: return "High Impedance Input";
    case 0x4: return "DC Coupling";
    case 0x8: return "AC Coupling";
    case 0x10: return "Single Ended Input";
    case 0x20: return "Differential Input";
    case 0x40: return bClock ? QString("Programmable Edge") : QString("unknown Feature");
    case 0x100: return "Programmable Input Levels";
    case 0x200: return "Programmable Threshold Level";
    case 0x400: return bClock ? QString("Programmable Delay") : QString("unknown Feature");
    default: return "unknown Feature";
    }
}

QString MultiPurposeLabel(uint32_t dwBit)
{
    // The position in the table is the bit number, so entries must not be moved: 0x10 is bit 4 and
    // gives "Trigger Input". The 20 entries match the mask 0xFFFFF that Rows() applies.
    static const char* const s_aszLabels[20] = {
        "Asynchronous Input",
        "Asynchronous Output",
        "Digital Input",
        "Digital Output",
        "Trigger Input",
        "Trigger Output",
        "ADC Overrange Output",
        "Digital Input, 2 bit per channel",
        "Runstate Output",
        "Armstate Output",
        "Direct Trigger Output (Safe)",
        "Direct Trigger Output (Low Rearm)",
        "Reference Clock Output",
        "Continuous Marker Output",
        "Internal System Clock Output",
        "Clock Output",
        "Sync-Armstate Output",
        "Digital Input, 2 bit per channel [optional]",
        "Digital Input, 4 bit per channel [optional]",
        "unknown Feature",
    };
    for (int i = 0; i < 20; ++i) {
        if (dwBit == (1u << i))
            return s_aszLabels[i];
    }
    return "unknown Feature";
}

// One sub-row per set bit among the bits of dwMask, lowest first.
template <typename LABEL>
void AddBitRows(DetailRows& listRows, int lParent, uint32_t dwValue, uint32_t dwMask, LABEL fnLabel)
{
    // fnLabel is called with one bit at a time. A value of 0x5 under a full mask gives the rows
    // 00000001 and 00000004. The shifted 1 is unsigned so that bit 31 can be reached.
    for (int i = 0; i < 32; ++i) {
        const uint32_t dwBit = 1u << i;
        if ((dwMask & dwBit) && (dwValue & dwBit))
            AddRow(listRows, lParent, CCardDetails::Hex8(dwBit), fnLabel(dwBit));
    }
}

QString Hex8OrNone(int32_t lValue)
{
    return lValue == 0 ? QString("none (0)") : CCardDetails::Hex8(U32(lValue));
}

void AddInputSection(DetailRows& listRows, const QString& sLabel, int32_t lFeatures, bool bClock)
{
    const int lSection = AddRow(listRows, -1, sLabel, Hex8OrNone(lFeatures));
    // The full mask lets bits without a label show up as "unknown Feature" rather than vanish. A
    // word of 0 adds no sub-rows and leaves "none (0)" on the section.
    AddBitRows(listRows, lSection, U32(lFeatures), 0xFFFFFFFFu,
               [bClock](uint32_t dwBit) { return InputFeatureLabel(dwBit, bClock); });
}

QString RangeText(int32_t lMin, int32_t lMax, bool bMilliVolt)
{
    // A percent sign not followed by a digit is plain text to arg(), so the units in the second
    // format survive: -100 and 100 give "-100 % to 100 %".
    return QString(bMilliVolt ? "%1 mV to %2 mV" : "%1 % to %2 %").arg(lMin).arg(lMax);
}

void AddAnalogInputFeatures(DetailRows& listRows, int lParent, uint32_t f)
{
    const int lSection = AddRow(listRows, lParent, "Analog Input Features");
    // fnAll needs every bit of the argument set, fnAny just one. The groups below test the
    // combined case first, since a single-bit test placed ahead would hide it.
    auto fnAll = [f](uint32_t dwBits) { return (f & dwBits) == dwBits; };
    auto fnAny = [f](uint32_t dwBits) { return (f & dwBits) != 0; };

    // A programmable termination wins over the fixed ones, so at most one termination row appears.
    if (fnAny(0x1))
        AddRow(listRows, lSection, "Termination", "programmable");
    else if (fnAny(0x10000))
        AddRow(listRows, lSection, "Termination", "50 Ohm");
    else if (fnAny(0x8000))
        AddRow(listRows, lSection, "Termination", "High-Z");

    // Differential support is signalled by 0x4 or 0x400, but 0x400 counts only together with 0x2.
    // Thus 0x402 gives "single-ended or differential", while 0x400 alone gives no row.
    if (fnAny(0x2) && fnAny(0x4 | 0x400))
        AddRow(listRows, lSection, "Input type", "single-ended or differential");
    else if (fnAny(0x2))
        AddRow(listRows, lSection, "Input type", "single-ended");
    else if (fnAny(0x4))
        AddRow(listRows, lSection, "Input type", "differential");

    if (fnAll(0x40 | 0x80))
        AddRow(listRows, lSection, "Coupling", "AC or DC");
    else if (fnAny(0x40))
        AddRow(listRows, lSection, "Coupling", "DC");
    else if (fnAny(0x80))
        AddRow(listRows, lSection, "Coupling", "AC");

    // These tests are independent, so a path with several filter or offset bits gets several rows.
    if (fnAny(0x100))
        AddRow(listRows, lSection, "Low Pass", "programmable");
    if (fnAny(0x20000))
        AddRow(listRows, lSection, "Digital Low Pass", "programmable");
    if (fnAny(0x800))
        AddRow(listRows, lSection, "Low Pass", "programmable (global)");
    if (fnAny(0x8))
        AddRow(listRows, lSection, "User offset", "programmable in %");
    if (fnAny(0x10))
        AddRow(listRows, lSection, "User offset", "programmable in mV");
    // Gain is reported only together with offset: 0x3000 gives "offset + gain", 0x1000 or 0x4000
    // gives "offset", and 0x2000 alone gives no row.
    if (fnAll(0x1000 | 0x2000))
        AddRow(listRows, lSection, "On-board calibration", "offset + gain");
    else if (fnAny(0x1000 | 0x4000))
        AddRow(listRows, lSection, "On-board calibration", "offset");
}

void AddAnalogPaths(DetailRows& listRows, int lModuleInfo, const CARDINFO& stCard)
{
    // The count comes from the card's record, so the array size bounds the loop as well.
    for (int p = 0; p < stCard.lAnalogPaths && p < MAX_ANALOG_PATHS; ++p) {
        const ANALOGPATH& stPath = stCard.stAnalogPath[p];
        // With a single path the extra level is left out and its rows go directly below the module
        // information.
        const int lPath = stCard.lAnalogPaths == 1
            ? lModuleInfo
            : AddRow(listRows, lModuleInfo, QString("Analog Path %1").arg(p));

        // The row shows the count as the record states it, while the loop below lists no more than
        // MAX_PATH_RANGES ranges.
        const int lRanges = AddRow(listRows, lPath, "Input Ranges", Dec(stPath.lRanges));
        for (int k = 0; k < stPath.lRanges && k < MAX_PATH_RANGES; ++k)
            AddRow(listRows, lRanges, QString("Range %1").arg(k), RangeText(stPath.lRangeMin[k], stPath.lRangeMax[k], true));

        const uint32_t f = U32(stPath.lPathFeatures);
        // Offsets are listed per input range, with the same index as the range rows. Bit 0x10
        // selects millivolts, also when 0x8 is set; with 0x8 alone the limits are in percent.
        if (f & (0x8 | 0x10)) {
            const int lOffsets = AddRow(listRows, lPath, "Programmable Offsets");
            for (int k = 0; k < stPath.lRanges && k < MAX_PATH_RANGES; ++k)
                AddRow(listRows, lOffsets, QString("Range %1").arg(k),
                       RangeText(stPath.lOffsetMin[k], stPath.lOffsetMax[k], (f & 0x10) != 0));
        }
        AddAnalogInputFeatures(listRows, lPath, f);
    }
}

void AddAnalogOutputFeatures(DetailRows& listRows, int lParent, uint32_t f)
{
    // The bits are tested one by one, so a card with 0x2 and 0x4 gets two "Output Type" rows,
    // unlike the input side, which merges them into one. Row order follows the table, not the bit
    // order.
    static const struct {
        uint32_t dwBit;
        const char* pszLabel;
        const char* pszValue;
    } s_astRows[] = {
        {0x2, "Output Type", "single-ended"},
        {0x4, "Output Type", "differential"},
        {0x80, "Output Type", "double out"},
        {0x200, "Output Type", "true differential"},
        {0x8, "Filter", "programmable"},
        {0x10, "Offset", "programmable"},
        {0x20, "Gain", "programmable"},
        {0x40, "Stop Level", "programmable"},
        {0x100, "Output", "can be deactivated"},
    };
    const int lSection = AddRow(listRows, lParent, "Analog Output Features");
    for (const auto& stRow : s_astRows) {
        if (f & stRow.dwBit)
            AddRow(listRows, lSection, stRow.pszLabel, stRow.pszValue);
    }
    // Bit 0x800 adds gain only on top of 0x400; alone it gives no row.
    if ((f & 0x400) && (f & 0x800))
        AddRow(listRows, lSection, "On-board calibration", "offset + gain");
    else if (f & 0x400)
        AddRow(listRows, lSection, "On-board calibration", "offset");
}

void AddDigitalInputFeatures(DetailRows& listRows, int lParent, const CARDINFO& stCard)
{
    // For this kind of card lBitsPerSample holds feature bits, not a resolution. AddModuleRows()
    // must therefore call this only for function type 4.
    const uint32_t f = U32(stCard.lBitsPerSample);
    const int lSection = AddRow(listRows, lParent, "Digital Input Features");
    if (f & 0x1)
        AddRow(listRows, lSection, "Termination", "programmable");
    if (f & 0x2)
        AddRow(listRows, lSection, "Input Type", "single-ended");
    if (f & 0x4)
        AddRow(listRows, lSection, "Input Type", "differential");
    if (f & 0x8)
        AddRow(listRows, lSection, "Threshold", "programmable");
    if (f & 0x100000)
        AddRow(listRows, lSection, "Individual pulsewidth", "available");
    // The calibration fields hold the threshold limits here. The upper one is cut to its low 32
    // bits and read as signed, so 0xFFFFF830 shows as -2000 mV. The section hangs beside the
    // feature section, not inside it.
    if (f & 0x8) {
        const int lThreshold = AddRow(listRows, lParent, "Programmable Threshold");
        AddRow(listRows, lThreshold, "Range",
               Dec(stCard.lCalibrationDate) + " mV to " + Dec(static_cast<int32_t>(stCard.llOnboardCalibDate)) + " mV");
    }
}

} // namespace

// The local list is looked up by the indexes in a hub carrier's record, so it must have the order
// those indexes refer to. The remote list is searched by address, and its order decides which card
// goes to which connector.
CCardDetails::CCardDetails(const CardList& listLocal, const CardList& listRemote)
    : m_listLocal(listLocal), m_listRemote(listRemote)
{
}

// Eight lower-case digits without a prefix: 0x20 gives "00000020".
QString CCardDetails::Hex8(uint32_t dwValue)
{
    return QString("%1").arg(dwValue, 8, 16, QChar('0'));
}

// Card count that belongs to hub bit 0x20; LargeHubSize() is the counterpart for 0x40. Feature
// label, extension module and hub section take the number from here, which keeps their texts in
// step.
int CCardDetails::SmallHubSize(int lSeries)
{
    switch (lSeries) {
    case 5: case 6: return 4;
    case 7: return 8;
    case 8: return 0;
    case 9: return 6;
    case 10: return 0;
    default: return 5;
    }
}

int CCardDetails::LargeHubSize(int lSeries)
{
    switch (lSeries) {
    case 5: case 6: return 8;
    case 7: return 8;
    case 8: return 0;
    case 9: return 16;
    case 10: return 8;
    default: return 16;
    }
}

// Uses the same kind value that makes AddFirmwareRows() write "(Golden)" and set the warning icon.
bool CCardDetails::GoldenImageRuns(const CARDINFO& stCard)
{
    return ImageKind(stCard.lFwMainControlActive) == 2;
}

// The order of the tests is the precedence when several states apply: a card that is both in use
// and restricted shows the text from its record. An empty result means that Rows() adds no error
// row.
QString CCardDetails::ErrorText(const CARDINFO& stCard)
{
    if (stCard.lMappingState == 2)
        return "ignored mapped remote card";
    if (stCard.bInUse)
        return BoundedText(stCard.szErrorText, CARDINFO_TEXT_LEN);
    if (stCard.bAccessRestricted)
        return "access has been restricted in web interface";
    if (stCard.bOpenError || stCard.bPowerCycleNeeded)
        return BoundedText(stCard.szErrorText, CARDINFO_TEXT_LEN);
    if (stCard.bNetworkTimeout)
        return "network timeout";
    return QString();
}

// Tests the states themselves and not whether ErrorText() is empty, because the text in the record
// can be empty while a flag is set. A state added to one of the two functions belongs in the other
// as well.
bool CCardDetails::OnlyBasicRows(const CARDINFO& stCard)
{
    return stCard.bInUse || stCard.bAccessRestricted || stCard.bOpenError || stCard.bPowerCycleNeeded
        || stCard.bNetworkTimeout || stCard.lMappingState == 2;
}

QString CCardDetails::BoxModelText(int32_t lBoxType, bool bDemo)
{
    const uint32_t dw = U32(lBoxType);
    // The first three bytes are printed in hex and the last in decimal: 0x02110A05 gives
    // "TV2.11a-05", and a last byte of 0x10 gives "16". Only the second and the fourth byte are
    // padded.
    return QString("%1TV%2.%3%4-%5")
        .arg(bDemo ? "Demo " : "")
        .arg(HexLower(dw >> 24))
        .arg((dw >> 16) & 0xFF, 2, 16, QChar('0'))
        .arg(HexLower((dw >> 8) & 0xFF))
        .arg(dw & 0xFF, 2, 10, QChar('0'));
}

DetailRows CCardDetails::BoxRows(const CARDINFO& stCard)
{
    DetailRows listRows;
    AddRow(listRows, -1, "HW Version", Dec(stCard.lBoxHwVersion));
    AddRow(listRows, -1, "FW Version", Dec(stCard.lBoxFwVersion));
    AddRow(listRows, -1, "Production Date", WeekOf(U32(stCard.lBoxWeek), U32(stCard.lBoxYear)));
    const int lFeatures = AddRow(listRows, -1, "Installed Tarvio Features", Hex8(U32(stCard.lBoxFeatures)));
    // The box has a bit layout of its own, unrelated to the card features, so the labels are given
    // here.
    AddBitRows(listRows, lFeatures, U32(stCard.lBoxFeatures), 0xFFFFFFFFu, [](uint32_t dwBit) {
        switch (dwBit) {
        case 0x1: return QString("DC Power Supply");
        case 0x2: return QString("Boot at power on");
        case 0x4: return QString("Embedded Server");
        default: return QString("unknown Feature");
        }
    });
    AddRow(listRows, -1, "Custom", Dec(stCard.lBoxCustom));
    return listRows;
}

// Builds the whole list for one card. The order of the calls is the order of the rows at the top
// level, and the sections are added whether or not they have much to show, unless a condition
// below says otherwise.
DetailRows CCardDetails::Rows(const CARDINFO& stCard) const
{
    DetailRows listRows;
    const int lSeries = stCard.Series();
    const uint32_t dwFeatures = U32(stCard.lFeatures);

    const QString sError = ErrorText(stCard);
    if (!sError.isEmpty()) {
        // The row is reached again through its index because AddRow() hands back no reference, and
        // a reference would not survive later appends anyway.
        const int lRow = AddRow(listRows, -1, "Error", sError);
        listRows[lRow].bErrorValue = true;
    }
    // The handle comes before the early return, so a card in an error state still shows the name
    // it is opened with.
    const int lHandle = AddRow(listRows, -1, "handle name", ByteText(stCard.pszDeviceName));
    listRows[lHandle].sToolTip = "Use this string for zelm_hOpen() to open the card.";
    if (OnlyBasicRows(stCard))
        return listRows;

    // Integer division drops the remainder: 1500000 bytes show as 1 MByte.
    AddRow(listRows, -1, "on-board Memory", QString("%1 MByte").arg(stCard.llMemSize / 1048576));
    AddRow(listRows, -1, "max Sampling Rate",
           QString("%1 MS/s").arg(static_cast<double>(stCard.llMaxSamplingRate) / 1000000.0, 0, 'f', 2));
    for (int q = 0; q < 2; ++q) {
        QString sValue = "not installed";
        // A frequency of 0 stands for a missing quartz; 10000000 gives "10.000 MHz".
        if (stCard.lQuartzHz[q] != 0) {
            const float fMHz = static_cast<float>(stCard.lQuartzHz[q]) / 1000000.0f;
            sValue = QString("%1 MHz").arg(static_cast<double>(fMHz), 0, 'f', 3);
        }
        AddRow(listRows, -1, QString("Quarz %1").arg(q + 1), sValue);
    }
    AddRow(listRows, -1, "Production Date", WeekWord(stCard.lProductionDate));

    const int lFeatureRow = AddRow(listRows, -1, "Installed Card Features", Hex8(dwFeatures));
    // The mask leaves out the top four bits, which are a modification number on series 3 to 6 and
    // not features.
    AddBitRows(listRows, lFeatureRow, dwFeatures, 0x0FFFFFFFu,
               [lSeries](uint32_t dwBit) { return FeatureLabel(dwBit, lSeries); });
    // The four bits are read as one number: 0x30000000 gives "Custom Modification: 03". No row
    // appears when they are 0.
    if (IsOldSeries(lSeries) && (dwFeatures & 0xF0000000u))
        AddRow(listRows, lFeatureRow, Hex8(dwFeatures & 0xF0000000u),
               QString("Custom Modification: %1").arg(dwFeatures >> 28, 2, 10, QChar('0')));

    // The newer series have a word of its own for modifications, one byte per part: 0x00020103
    // gives Base 03, Module 01 and HexaSync 02. The last byte is shown only if a hub bit is set.
    if (IsNewSeries(lSeries)) {
        const uint32_t dwCustom = U32(stCard.lCustomModification);
        const int lCustom = AddRow(listRows, -1, "Custom Modification", Hex8(dwCustom));
        AddRow(listRows, lCustom, "Base", QString("%1").arg(dwCustom & 0xFF, 2, 16, QChar('0')));
        AddRow(listRows, lCustom, "Module", QString("%1").arg((dwCustom >> 8) & 0xFF, 2, 16, QChar('0')));
        if (dwFeatures & 0x60)
            AddRow(listRows, lCustom, "HexaSync", QString("%1").arg((dwCustom >> 16) & 0xFF, 2, 16, QChar('0')));
    }

    const int lExt = AddRow(listRows, -1, "Installed Extended Card Features", Hex8OrNone(stCard.lExtFeatures));
    AddBitRows(listRows, lExt, U32(stCard.lExtFeatures), 0xFFFFFFFFu,
               [&stCard](uint32_t dwBit) { return ExtFeatureLabel(dwBit, stCard); });

    AddRow(listRows, -1, "Version Base Card", HiLoVersion(stCard.lBaseVersion));
    if (IsNewSeries(lSeries))
        AddRow(listRows, -1, "PCB Base Card", PcbVersion(stCard.lBasePcb));
    AddRow(listRows, -1, "Modules", Dec(stCard.lModules));
    AddRow(listRows, -1, "Channels", Dec(stCard.lChannels));

    // The fixed bound keeps the index below 5 even if TriggerInputs() is changed to return more.
    for (int t = 0; t < TriggerInputs(stCard) && t < 5; ++t)
        AddInputSection(listRows, QString("Ext Trig %1 Features").arg(t), stCard.lExtTrigFeatures[t], false);
    for (int c = 0; c < ClockInputs(stCard) && c < 2; ++c)
        AddInputSection(listRows, QString("Ext Clock %1 Features").arg(c), stCard.lExtClockFeatures[c], true);

    const uint32_t dwTimestamp = U32(stCard.lTimestampFeatures);
    // Only bits from 16 up open the section, though the row then shows the whole word: 0x00010001
    // gives "00010001" with "Store 1st ABA" below, while 0x00000001 gives nothing.
    if (dwTimestamp >> 16) {
        const int lTs = AddRow(listRows, -1, "Timestamp Features", Hex8(dwTimestamp));
        if (dwTimestamp & 0x10000)
            AddRow(listRows, lTs, Hex8(0x10000), "Store 1st ABA");
        if (dwTimestamp & 0x20000)
            AddRow(listRows, lTs, Hex8(0x20000), "Incremental Encoder Counter");
    }

    // The parent row is created at the first line that has features, so a card without any gets no
    // empty section. Lines keep their own number: if only 0 and 2 have features, the rows are X0
    // and X2.
    int lMultiPurpose = -1;
    for (int i = 0; i < stCard.lMultiPurposeCount && i < MAX_MULTIPURPOSE; ++i) {
        const uint32_t dwLine = U32(stCard.lMultiPurposeFeatures[i]);
        if (dwLine == 0)
            continue;
        if (lMultiPurpose < 0)
            lMultiPurpose = AddRow(listRows, -1, "Multi Purpose I/O");
        const int lLine = AddRow(listRows, lMultiPurpose, QString("X%1").arg(i), Hex8(dwLine & 0xFFFFFu));
        AddBitRows(listRows, lLine, dwLine, 0xFFFFFu, MultiPurposeLabel);
    }

    AddFirmwareRows(listRows, stCard);
    AddModuleRows(listRows, stCard);

    if (dwFeatures & 0x60) {
        // If both hub bits are set the smaller size wins, the same choice as in AddHubRows().
        const int lHubSize = (dwFeatures & 0x20) ? SmallHubSize(lSeries) : LargeHubSize(lSeries);
        const int lExtModule = AddRow(listRows, -1, "Extension Module", QString("Hexa-Sync %1 Cards").arg(lHubSize));
        AddRow(listRows, lExtModule, "Version", HiLoVersion(stCard.lExtModuleVersion));
        if (IsNewSeries(lSeries))
            AddRow(listRows, lExtModule, "PCB", PcbVersion(stCard.lExtModulePcb));
    }

    AddHubRows(listRows, stCard);

    // The mask covers both digital option bits, 0x40000 and 0x80000. A series without a case below
    // still gets the row, with "Unknown" and no versions.
    if (dwFeatures & 0xC0000) {
        QString sOption = "Unknown";
        if (lSeries == 9) {
            if (dwFeatures & 0x40000)
                sOption = "Digitaloption with SMB connectors";
            else if (dwFeatures & 0x80000)
                sOption = "Digitaloption with FX2 connector";
        } else if (lSeries == 7) {
            if (dwFeatures & 0x40000)
                sOption = "Digitaloption with SMA connectors";
        } else if (lSeries == 10) {
            sOption = "TODO";
        }
        const int lOption = AddRow(listRows, -1, "Installed Option-Module", sOption);
        // Series 7 and 10 report the option in the extension module words, series 9 in separate
        // option module words.
        if (lSeries == 7 || lSeries == 10) {
            AddRow(listRows, lOption, "Version", HiLoVersion(stCard.lExtModuleVersion));
            AddRow(listRows, lOption, "PCB", PcbVersion(stCard.lExtModulePcb));
        } else if (lSeries == 9) {
            AddRow(listRows, lOption, "Version", HiLoVersion(stCard.lOptModuleVersion));
            AddRow(listRows, lOption, "PCB", PcbVersion(stCard.lOptModulePcb));
        }
    }

    // The length is in bytes; the shift by 20 turns 5242880 into 5 MByte. A length of 0 means
    // nothing is allocated and gives no row.
    if (stCard.llContBufLen != 0)
        AddRow(listRows, -1, "Allocated Continuous Memory",
               Dec(static_cast<qint64>(static_cast<uint64_t>(stCard.llContBufLen) >> 20)) + " MByte");

    AddLocationRows(listRows, stCard);
    return listRows;
}

// Version words come in three layouts: OldLayout() and NewLayout() for installed versions and
// KindVersion() for the image in use. Feeding a word to the wrong one yields a plausible but false
// number, so the series has to be checked first.
void CCardDetails::AddFirmwareRows(DetailRows& listRows, const CARDINFO& stCard) const
{
    const int lSeries = stCard.Series();
    const bool bNew = IsNewSeries(lSeries);
    const bool bDemo = stCard.lDemoCard != 0;
    const int lFw = AddRow(listRows, -1, "Firmware versions");

    if (IsOldSeries(lSeries)) {
        AddRow(listRows, lFw, "Main Control", OldLayout(stCard.lFwMainControl));
    } else {
        AddRow(listRows, lFw, "Main Control Standard", NewLayout(stCard.lFwMainControl));
        // The major number of the golden image is fixed text; only the minor comes from the word,
        // so 12 gives "2.12".
        AddRow(listRows, lFw, "Main Control Golden",
               QString("2.%1").arg(U32(stCard.lFwMainControlGolden) & 0xFFF, 2, 10, QChar('0')));
        const int32_t lActive = stCard.lFwMainControlActive;
        const uint32_t dwKind = ImageKind(lActive);
        QString sUsed;
        if (bDemo) {
            sUsed = DemoInUseForm(stCard.lFwMainControl);
        } else {
            sUsed = KindVersion(lActive);
            // A prototype of the main control carries one byte more than the other parts:
            // 0x00050A1F gives "0.05 (CC: 10,Prototype rev: 0x1f)".
            if (dwKind == 0)
                sUsed += QString(" (CC: %1").arg((U32(lActive) >> 8) & 0xFF)
                       + QString(",Prototype rev: 0x%1)").arg(HexLower(U32(lActive) & 0xFF));
            else if (dwKind == 2)
                sUsed += " (Golden)";
            else
                sUsed += " (Standard)";
        }
        const int lUsed = AddRow(listRows, lFw, "Main Control currently used", sUsed);
        if (dwKind == 2)
            listRows[lUsed].bWarningIcon = true;
        // The description is shown only while a kind 1 image runs, and an empty one adds no row.
        if (dwKind == 1 && !stCard.pszFwDescription.isEmpty())
            AddRow(listRows, lFw, "Main Control description", ByteText(stCard.pszFwDescription));
    }

    if (lSeries == 3 || lSeries == 4)
        AddRow(listRows, lFw, "Clock Device", OldLayout(stCard.lFwClock));
    if (IsOldSeries(lSeries))
        AddRow(listRows, lFw, "Config", OldLayout(stCard.lFwConfig) + " (no update possible)");

    // A version word of 0 leaves out both rows; the module sections below follow the same rule.
    if (bNew && stCard.lFwPower != 0) {
        AddRow(listRows, lFw, "Power", NewLayout(stCard.lFwPower));
        AddRow(listRows, lFw, "Power currently used",
               bDemo ? DemoInUseForm(stCard.lFwPower) : InUseForm(stCard.lFwPowerActive));
    }
    if (stCard.lFwModuleA != 0) {
        if (bNew) {
            AddRow(listRows, lFw, "Module A", NewLayout(stCard.lFwModuleA));
            AddRow(listRows, lFw, "Module A currently used",
                   bDemo ? DemoInUseForm(stCard.lFwModuleA) : InUseForm(stCard.lFwModuleAActive));
        } else {
            AddRow(listRows, lFw, "Module A", OldLayout(stCard.lFwModuleA));
        }
    }
    // The module count is checked too, so a version word left in the record of a card with one
    // module gives no row.
    if (stCard.lModules > 1 && stCard.lFwModuleB != 0) {
        if (lSeries == 9) {
            AddRow(listRows, lFw, "Module B", NewLayout(stCard.lFwModuleB));
            AddRow(listRows, lFw, "Module B currently used",
                   bDemo ? DemoInUseForm(stCard.lFwModuleB) : InUseForm(stCard.lFwModuleBActive));
        } else {
            AddRow(listRows, lFw, "Module B", OldLayout(stCard.lFwModuleB));
        }
    }
    if (stCard.bHubCarrier) {
        if (bNew) {
            AddRow(listRows, lFw, "Extension", NewLayout(stCard.lFwExtension));
            AddRow(listRows, lFw, "Extension currently used", InUseForm(stCard.lFwExtensionActive));
        } else {
            AddRow(listRows, lFw, "Extension", OldLayout(stCard.lFwExtension));
        }
    }
}

void CCardDetails::AddModuleRows(DetailRows& listRows, const CARDINFO& stCard) const
{
    const bool bNew = IsNewSeries(stCard.Series());
    const int lInfo = AddRow(listRows, -1, "Module Information");
    // Clamped to one or two, because the letters and the version arrays are used for modules A and
    // B only. A count of 0 still shows module A.
    const int lModules = stCard.lModules >= 2 ? 2 : 1;
    for (int m = 0; m < lModules; ++m) {
        const QChar cLetter = QChar('A' + m);
        AddRow(listRows, lInfo, QString("Version Module ") + cLetter, HiLoVersion(stCard.lModuleVersion[m]));
        if (bNew)
            AddRow(listRows, lInfo, QString("PCB Module ") + cLetter, PcbVersion(stCard.lModulePcb[m]));
    }

    // The function type decides what lBitsPerSample, lCalibrationDate and llOnboardCalibDate mean,
    // so these fields must not be read outside the matching case.
    switch (stCard.lFncType) {
    case 1:
        AddRow(listRows, lInfo, "Resolution", QString("%1 Bit").arg(stCard.lBitsPerSample));
        AddRow(listRows, lInfo, "Calibration Date (Factory)", WeekWord(stCard.lCalibrationDate));
        if (stCard.llOnboardCalibDate > 0) {
            // The low 32 bits are seconds since 1970 in UTC. Taking them as unsigned keeps dates
            // after January 2038 from turning negative; the text is in local time.
            const qint64 llSecs = static_cast<uint32_t>(stCard.llOnboardCalibDate & 0xFFFFFFFF);
            const QDateTime oTime = QDateTime::fromSecsSinceEpoch(llSecs, Qt::UTC).toLocalTime();
            AddRow(listRows, lInfo, "Calibration Date (Onboard)", oTime.toString("dd.MM.yyyy hh:mm"));
        }
        AddRow(listRows, lInfo, "Analog Input Paths", Dec(stCard.lAnalogPaths));
        AddAnalogPaths(listRows, lInfo, stCard);
        break;
    case 2:
        AddRow(listRows, lInfo, "Resolution", QString("%1 Bit").arg(stCard.lBitsPerSample));
        AddRow(listRows, lInfo, "Calibration Date", WeekWord(stCard.lCalibrationDate));
        // For analog outputs the low half of llOnboardCalibDate carries the feature bits and not a
        // date.
        AddAnalogOutputFeatures(listRows, lInfo, static_cast<uint32_t>(stCard.llOnboardCalibDate & 0xFFFFFFFF));
        break;
    case 4:
        AddDigitalInputFeatures(listRows, lInfo, stCard);
        break;
    default:
        break;
    }
}

void CCardDetails::AddHubRows(DetailRows& listRows, const CARDINFO& stCard) const
{
    if (!stCard.bHubCarrier)
        return;
    const int lSeries = stCard.Series();
    // A carrier without a hub bit has no section of its own: its rows stand
    // directly below the card node.
    int lSection = -1;
    if (stCard.lFeatures & 0x20)
        lSection = AddRow(listRows, -1, QString("Hexa-Sync %1").arg(SmallHubSize(lSeries)));
    else if (stCard.lFeatures & 0x40)
        lSection = AddRow(listRows, -1, QString("Hexa-Sync %1").arg(LargeHubSize(lSeries)));

    // A synchronisation error replaces the list of connected cards.
    if (stCard.lSyncError != 0) {
        AddRow(listRows, lSection, "Hexasync Error", BoundedText(stCard.szSyncErrorText, CARDINFO_TEXT_LEN));
        return;
    }

    // Kept outside the loop so that the search continues behind the last card found; restarting it
    // would show the same card on several connectors.
    int lNextRemote = 0;
    for (int n = 0; n < stCard.lHubCardCount && n < MAX_HUB_CONNECTORS; ++n) {
        const int32_t lIdx = stCard.lHubCardIndex[n];
        if (lIdx == -1)
            break;  // a free connector ends the list
        const CARDINFO* pstConnected = nullptr;
        if (stCard.bRemote) {
            // The remote carrier's entries name no record: take the cards of
            // the same address in list order, one per connector.
            for (; lNextRemote < m_listRemote.size(); ++lNextRemote) {
                const CARDINFO* pstCand = m_listRemote[lNextRemote];
                if (pstCand && pstCand->pszIP == stCard.pszIP) {
                    pstConnected = pstCand;
                    ++lNextRemote;
                    break;
                }
            }
            if (!pstConnected)
                break;  // more connectors than cards of that address
        } else {
            // An empty list has to end the loop here, since the fallback below reads element 0.
            if (m_listLocal.isEmpty())
                break;
            // An index below -1 or past the end falls back to the first local card.
            const int lLocal = (lIdx < 0 || lIdx >= m_listLocal.size()) ? 0 : lIdx;
            pstConnected = m_listLocal[lLocal];
            if (!pstConnected)
                continue;
        }
        // Idx is the position in the carrier's list, while the connector number comes from a
        // separate array and can differ from it.
        AddRow(listRows, lSection, QString("Idx %1").arg(n),
               GetCardTypeName(pstConnected->lCardType, pstConnected->lSerialNumber)
                   + QString(" on connector %1").arg(stCard.lHubConnector[n]));
    }
}

void CCardDetails::AddLocationRows(DetailRows& listRows, const CARDINFO& stCard) const
{
    const int lSeries = stCard.Series();
    const int lLocation = AddRow(listRows, -1, "Physical Location");
    // A remote card is located by its network address, so the bus rows are skipped.
    if (stCard.bRemote) {
        AddRow(listRows, lLocation, "IP", ByteText(stCard.pszIP));
        AddRow(listRows, lLocation, "VISA", ByteText(stCard.pszVISA));
        return;
    }
    AddRow(listRows, lLocation, "Bus No", Dec(stCard.lPciInfo[0]));
    // Series 3 and 5 show a device number, series 4 and 6 to 10 the PCI Express values; the two
    // groups do not overlap.
    if (lSeries == 3 || lSeries == 5)
        AddRow(listRows, lLocation, "Device No", Dec(stCard.lPciInfo[1]));
    if (lSeries == 4 || (lSeries >= 6 && lSeries <= 10)) {
        // The labels follow the order of lPcieInfo, entry by entry, so both must be changed
        // together.
        static const char* const s_aszPcie[5] = {
            "PCI Express Generation",
            "PCI Express Lanes",
            "PCI Express Payload",
            "PCI Express Max Read Request Size",
            "PCI Express Read Completion Boundary",
        };
        for (int i = 0; i < 5; ++i)
            AddRow(listRows, lLocation, s_aszPcie[i], Dec(stCard.lPcieInfo[i]));
        if (lSeries == 8)
            AddRow(listRows, lLocation, "PXI chassis slot number", Dec(stCard.lPxiSlot));
    }
}
