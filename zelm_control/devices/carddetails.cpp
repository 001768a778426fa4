#include "devices/carddetails.h"

#include <QDateTime>
#include <QStringBuilder>
#include <utility>

#include "binding/cardtypename.h"

namespace {

// Only a reservation, not a limit: a longer list still works but has to be moved when it grows.
const int kRowsReserved = 160;

// Returns the index of the new row, which callers pass on as lParent for sub-rows. Rows are only
// appended, so an index stays valid while the list grows. A reference to a row would not, since
// append may move the storage.
int AddRow(DetailRows& listRows, int lParent, const QString& sLabel, const QString& sValue = QString())
{
    DETAILROW stRow;
    stRow.lParent = lParent;
    stRow.sLabel = sLabel;
    stRow.sValue = sValue;
    listRows.append(std::move(stRow));
    return listRows.size() - 1;
}

// The digits of dwValue in base 10 or 16 (lower case), with leading zeros up
// to lWidth digits: what QString::arg(dwValue, lWidth, lBase, '0') gives,
// without parsing a format.
QString Padded(uint32_t dwValue, int lWidth = 0, int lBase = 10)
{
    // The digits come out lowest first, so the buffer is filled from its right end. Base 10 needs
    // at most 10 places and base 16 at most 8, so 16 are enough; a base below 4 could overrun the
    // buffer.
    static const char s_acDigits[] = "0123456789abcdef";
    const uint32_t dwBase = static_cast<uint32_t>(lBase);
    QChar acText[16];
    int n = 0;
    // A do loop, so that 0 still gives one digit.
    do {
        acText[15 - n++] = QLatin1Char(s_acDigits[dwValue % dwBase]);
        dwValue /= dwBase;
    } while (dwValue != 0);
    // Zeros go in front of the digits already written: 5 with lWidth 2 puts '5' at index 15 and
    // '0' at 14, which gives "05". A longer number is never cut, and padding ends at 16 places.
    while (n < lWidth && n < 16)
        acText[15 - n++] = QLatin1Char('0');
    return QString(acText + 16 - n, n);
}

// "a.b" of two unsigned numbers, b with at least lMinorWidth digits.
QString Dotted(uint32_t dwMajor, uint32_t dwMinor, int lMinorWidth = 0)
{
    // The % operator of QStringBuilder joins the parts into one allocation when the result becomes
    // a QString. Keeping the expression in an auto variable would leave it pointing to temporaries
    // that are gone.
    return Padded(dwMajor) % QLatin1Char('.') % Padded(dwMinor, lMinorWidth);
}

// Texts that come from the driver or the network: bounded, byte for byte.
QString BoundedText(const char* pszText, int lMaxLen)
{
    // The length is the distance to the terminator or lMaxLen, whichever is smaller, so a fixed
    // array filled to its last byte without a terminator is not read past its end.
    return QString::fromLatin1(pszText, static_cast<int>(qstrnlen(pszText, static_cast<uint>(lMaxLen))));
}

QString ByteText(const QByteArray& oText)
{
    return QString::fromLatin1(oText);
}

// Takes 64 bits and a sign, so that 32-bit fields, memory sizes and negative values can share one
// helper.
QString Dec(qint64 llValue)
{
    return QString::number(llValue);
}

// Record fields are signed. Without this cast a right shift of a word with bit 31 set would pull
// in sign bits: 0xFFFF0000 shifted by 16 has to give 65535, not -1.
uint32_t U32(int32_t lValue)
{
    return static_cast<uint32_t>(lValue);
}

// "%1.%2" of bits 16-31 and bits 0-15.
QString HiLoVersion(int32_t lWord)
{
    // 0x00020011 gives "2.17": both halves are printed in decimal and without padding.
    return Dotted(U32(lWord) >> 16, U32(lWord) & 0xFFFF);
}

// "%1.%2" of bits 8 and up and bits 0-7.
QString PcbVersion(int32_t lWord)
{
    // The upper part is not masked, so bits 16 and up count towards the major number. 0x0203 gives
    // "2.3".
    return Dotted(U32(lWord) >> 8, U32(lWord) & 0xFF);
}

QString WeekOf(uint32_t dwWeek, uint32_t dwYear)
{
    return QLatin1String("Week ") % Padded(dwWeek) % QLatin1String(" of ") % Padded(dwYear);
}

// The week is in the high half and the year in the low half, both as plain binary numbers.
QString WeekWord(int32_t lWord)
{
    return WeekOf(U32(lWord) >> 16, U32(lWord) & 0xFFFF);
}

// Firmware version words of the older series: major 16-23, minor 0-7.
QString OldLayout(int32_t lWord)
{
    // 0x00050007 gives "5.07". The minor number is padded to two digits, so 7 and 70 can't be
    // confused.
    return Dotted((U32(lWord) >> 16) & 0xFF, U32(lWord) & 0xFF, 2);
}

// Firmware version words of the newer series: major 16-19, minor 0-11.
QString NewLayout(int32_t lWord)
{
    // 0x00010025 gives "1.37", because the minor number 0x025 is printed in decimal. Bits 20 and
    // up are ignored here.
    return Dotted((U32(lWord) >> 16) & 0xF, U32(lWord) & 0xFFF, 2);
}

// The top four bits of an image-in-use word. The texts built from it use 0 for a prototype, 1 for
// the standard image and 2 for the golden image of the main control.
uint32_t ImageKind(int32_t lActive)
{
    return U32(lActive) >> 28;
}

// "%1.%2" of the kind and the version of an image-in-use word.
QString KindVersion(int32_t lActive)
{
    // The version sits in bits 16-27 here, not in bits 0-11 as in NewLayout(). 0x10250000 has kind
    // 1 and version 0x025, so it gives "1.37", the same text NewLayout() makes of the stored word
    // 0x00010025.
    return Dotted(ImageKind(lActive), (U32(lActive) >> 16) & 0xFFF, 2);
}

QString HexLower(uint32_t dwValue)
{
    return QString::number(dwValue, 16);
}

// In-use form of the power controller, the modules and the extension.
QString InUseForm(int32_t lActive)
{
    // Kind 0 alone is a prototype, and its low byte is the revision: 0x00250003 gives "0.37
    // (Prototype rev: 0x3)". Other kinds all take the standard form, and their low bits are not
    // shown.
    if (ImageKind(lActive) != 0)
        return KindVersion(lActive) + QStringLiteral(" (Standard)");
    return KindVersion(lActive) + QStringLiteral(" (Prototype rev: 0x%1)").arg(HexLower(U32(lActive) & 0xFF));
}

// Takes the stored version word instead of an image-in-use word, so for demo cards the "currently
// used" row repeats the stored version.
QString DemoInUseForm(int32_t lWord)
{
    return NewLayout(lWord) + QStringLiteral(" (Standard)");
}

int FamilyOf(const CARDINFO& stCard)
{
    return CardTypeFamilyByte(stCard.lCardType);
}

// The result is the number of "Ext Trig" sections. Rows() reads one entry of lExtTrigFeatures for
// each and stops at 5, so a larger result here needs a larger limit there.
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

// Two clock inputs exist just for the new digital family of series 7 and 8. These same cards have
// one trigger input where other families of those series have two.
int ClockInputs(const CARDINFO& stCard)
{
    const int lSeries = stCard.Series();
    if ((lSeries == 7 || lSeries == 8) && FamilyOf(stCard) == FAMILY_NEW_DIGITAL)
        return 2;
    return 1;
}

QString FeatureLabel(uint32_t dwBit, int lSeries)
{
    switch (dwBit) {
    case FEAT_MULTIPLE_RECORDING: return QStringLiteral("Multiple Recording/Replay");
    case FEAT_GATED_SAMPLING: return QStringLiteral("Gated Sampling/Replay");
    case FEAT_DIGITAL_IO: return QStringLiteral("Digital Inputs/Outputs");
    case FEAT_TIMESTAMP: return QStringLiteral("Timestamp");
    case FEAT_HEXASYNC_SMALL:
        return QStringLiteral("Hexa-Sync for %1 Cards [Option]").arg(CCardDetails::SmallHubSize(lSeries));
    case FEAT_HEXASYNC_LARGE:
        return QStringLiteral("Hexa-Sync for %1 Cards [Option]").arg(CCardDetails::LargeHubSize(lSeries));
    case FEAT_ABA_MODE: return QStringLiteral("ABA Mode");
    case FEAT_AUXLINES: return QStringLiteral("AuxLines [Option]");
    case FEAT_AMPLIFIER_CARD: return QStringLiteral("10V Amplifier Card [Option]");
    case FEAT_SYSTEM_MASTER: return QStringLiteral("System Hexa-Sync Master [Option]");
    case FEAT_DIFF_MODE: return QStringLiteral("Diff Mode");
    case FEAT_SEQUENCE_MODE: return QStringLiteral("Sequence Mode");
    case FEAT_AMPLIFIER_MODULE: return QStringLiteral("10V Amplifier Module [Option]");
    case FEAT_SYSTEM_SLAVE: return QStringLiteral("System Hexa-Sync Slave [Option]");
    case FEAT_TARVIO_MEMBER: return QStringLiteral("Part of digitizerTARVIO");
    case FEAT_REMOTE_SERVER: return QStringLiteral("Remote Server [Option]");
    case FEAT_GPXLINK: return QStringLiteral("GPXLINK [Option]");
    case FEAT_DIGITAL_SMB:
        if (lSeries == 9)
            return QStringLiteral("Digital I/O option with 16 SMB connectors [Option]");
        if (lSeries == 7)
            return QStringLiteral("Digital I/O option with 8 SMA connectors [Option]");
        if (lSeries == 10)
            return QStringLiteral("TODO");
        return QStringLiteral("unknown Feature");
    case FEAT_DIGITAL_FX2: return QStringLiteral("Digital I/O option with FX2 connector [Option]");
    case FEAT_OVERSAMPLING_FILTER: return QStringLiteral("Digital oversampling Filter");
    default: return QStringLiteral("unknown Feature");
    }
}

QString ExtFeatureLabel(uint32_t dwBit, const CARDINFO& stCard)
{
    const int lSeries = stCard.Series();
    switch (dwBit) {
    case EXTFEAT_BLOCK_STATISTICS: return QStringLiteral("Block Statistics [Option]");
    case EXTFEAT_BLOCK_AVERAGING: return QStringLiteral("Block Averaging [Option]");
    case EXTFEAT_BOXCAR_AVERAGING: return QStringLiteral("Boxcar Averaging");
    case EXTFEAT_PULSE_GENERATOR: return QStringLiteral("Pulse Generator [Option]");
    case EXTFEAT_DDS20:
        if (lSeries == 9)
            return QStringLiteral("DDS with 16 tones [Option]");
        if (lSeries == 10)
            return QStringLiteral("DDS with 64 tones [Option]");
        return QStringLiteral("DDS with 20 tones [Option]");
    case EXTFEAT_DDS50:
        return FamilyOf(stCard) == FAMILY_DDS_STANDARD ? QStringLiteral("DDS with 50 tones")
                                                       : QStringLiteral("DDS with 50 tones[Option]");
    case EXTFEAT_AWG:
        return FamilyOf(stCard) == FAMILY_AWG_STANDARD ? QStringLiteral("AWG") : QStringLiteral("AWG[Option]");
    default: return QStringLiteral("unknown Features");
    }
}

// Trigger and clock inputs share one bit layout, apart from 0x40 and 0x400, which have a meaning
// for clocks only. bClock selects between the two readings.
QString InputFeatureLabel(uint32_t dwBit, bool bClock)
{
    switch (dwBit) {
    case 0x1: return QStringLiteral("Input Termination");
    case 0x2: return QStringLiteral("High Impedance Input");
    case 0x4: return QStringLiteral("DC Coupling");
    case 0x8: return QStringLiteral("AC Coupling");
    case 0x10: return QStringLiteral("Single Ended Input");
    case 0x20: return QStringLiteral("Differential Input");
    case 0x40: return bClock ? QStringLiteral("Programmable Edge") : QStringLiteral("unknown Feature");
    case 0x100: return QStringLiteral("Programmable Input Levels");
    case 0x200: return QStringLiteral("Programmable Threshold Level");
    case 0x400: return bClock ? QStringLiteral("Programmable Delay") : QStringLiteral("unknown Feature");
    default: return QStringLiteral("unknown Feature");
    }
}

QString MultiPurposeLabel(uint32_t dwBit)
{
    // The position in the table is the bit number, so new labels must go to the place of their
    // bit. The static table is built on the first call and then shared; the returned strings are
    // cheap shared copies.
    static const QString s_asLabels[20] = {
        QStringLiteral("Asynchronous Input"),
        QStringLiteral("Asynchronous Output"),
        QStringLiteral("Digital Input"),
        QStringLiteral("Digital Output"),
        QStringLiteral("Trigger Input"),
        QStringLiteral("Trigger Output"),
        QStringLiteral("ADC Overrange Output"),
        QStringLiteral("Digital Input, 2 bit per channel"),
        QStringLiteral("Runstate Output"),
        QStringLiteral("Armstate Output"),
        QStringLiteral("Direct Trigger Output (Safe)"),
        QStringLiteral("Direct Trigger Output (Low Rearm)"),
        QStringLiteral("Reference Clock Output"),
        QStringLiteral("Continuous Marker Output"),
        QStringLiteral("Internal System Clock Output"),
        QStringLiteral("Clock Output"),
        QStringLiteral("Sync-Armstate Output"),
        QStringLiteral("Digital Input, 2 bit per channel [optional]"),
        QStringLiteral("Digital Input, 4 bit per channel [optional]"),
        QStringLiteral("unknown Feature"),
    };
    // Looks for the one bit that equals dwBit: 0x10 matches at i = 4 and gives "Trigger Input".
    // Bits from 20 up leave the loop without a match.
    for (int i = 0; i < 20; ++i) {
        if (dwBit == (1u << i))
            return s_asLabels[i];
    }
    return QStringLiteral("unknown Feature");
}

// One sub-row per set bit among the bits of dwMask, lowest first.
template <typename LABEL>
void AddBitRows(DetailRows& listRows, int lParent, uint32_t dwValue, uint32_t dwMask, LABEL fnLabel)
{
    for (int i = 0; i < 32; ++i) {
        // Unsigned, because shifting a signed 1 into bit 31 would not give a plain single-bit
        // value in all language versions.
        const uint32_t dwBit = 1u << i;
        if ((dwMask & dwBit) && (dwValue & dwBit))
            AddRow(listRows, lParent, CCardDetails::Hex8(dwBit), fnLabel(dwBit));
    }
}

QString Hex8OrNone(int32_t lValue)
{
    return lValue == 0 ? QStringLiteral("none (0)") : CCardDetails::Hex8(U32(lValue));
}

// The section row is added even when lFeatures is 0. It then reads "none (0)" and has no sub-rows,
// so an input without features can still be seen.
void AddInputSection(DetailRows& listRows, const QString& sLabel, int32_t lFeatures, bool bClock)
{
    const int lSection = AddRow(listRows, -1, sLabel, Hex8OrNone(lFeatures));
    AddBitRows(listRows, lSection, U32(lFeatures), 0xFFFFFFFFu,
               [bClock](uint32_t dwBit) { return InputFeatureLabel(dwBit, bClock); });
}

// The unit follows both ends of the range: -500 and 500 with bMilliVolt set give "-500 mV to 500
// mV".
QString RangeText(int32_t lMin, int32_t lMax, bool bMilliVolt)
{
    const QLatin1String sUnit = bMilliVolt ? QLatin1String(" mV") : QLatin1String(" %");
    return QString::number(lMin) % sUnit % QLatin1String(" to ") % QString::number(lMax) % sUnit;
}

// Sums up the feature bits of one path in words. Related bits are merged into one row, so the
// order of the tests within each else-if chain matters. A group with no matching bit adds no row.
void AddAnalogInputFeatures(DetailRows& listRows, int lParent, uint32_t f)
{
    const int lSection = AddRow(listRows, lParent, QStringLiteral("Analog Input Features"));
    auto fnAll = [f](uint32_t dwBits) { return (f & dwBits) == dwBits; };
    auto fnAny = [f](uint32_t dwBits) { return (f & dwBits) != 0; };

    // A programmable termination wins over the two fixed ones. With 0x1 and 0x10000 both set the
    // row says "programmable", not "50 Ohm".
    if (fnAny(0x1))
        AddRow(listRows, lSection, QStringLiteral("Termination"), QStringLiteral("programmable"));
    else if (fnAny(0x10000))
        AddRow(listRows, lSection, QStringLiteral("Termination"), QStringLiteral("50 Ohm"));
    else if (fnAny(0x8000))
        AddRow(listRows, lSection, QStringLiteral("Termination"), QStringLiteral("High-Z"));

    // Bit 0x400 counts only together with 0x2; alone it adds no row. The combined case has to be
    // tested first, or a path with 0x2 and 0x4 would be shown as single-ended.
    if (fnAny(0x2) && fnAny(0x4 | 0x400))
        AddRow(listRows, lSection, QStringLiteral("Input type"), QStringLiteral("single-ended or differential"));
    else if (fnAny(0x2))
        AddRow(listRows, lSection, QStringLiteral("Input type"), QStringLiteral("single-ended"));
    else if (fnAny(0x4))
        AddRow(listRows, lSection, QStringLiteral("Input type"), QStringLiteral("differential"));

    // Both bits are required for "AC or DC", hence fnAll; fnAny would already accept one of them.
    if (fnAll(0x40 | 0x80))
        AddRow(listRows, lSection, QStringLiteral("Coupling"), QStringLiteral("AC or DC"));
    else if (fnAny(0x40))
        AddRow(listRows, lSection, QStringLiteral("Coupling"), QStringLiteral("DC"));
    else if (fnAny(0x80))
        AddRow(listRows, lSection, QStringLiteral("Coupling"), QStringLiteral("AC"));

    if (fnAny(0x100))
        AddRow(listRows, lSection, QStringLiteral("Low Pass"), QStringLiteral("programmable"));
    if (fnAny(0x20000))
        AddRow(listRows, lSection, QStringLiteral("Digital Low Pass"), QStringLiteral("programmable"));
    if (fnAny(0x800))
        AddRow(listRows, lSection, QStringLiteral("Low Pass"), QStringLiteral("programmable (global)"));
    if (fnAny(0x8))
        AddRow(listRows, lSection, QStringLiteral("User offset"), QStringLiteral("programmable in %"));
    if (fnAny(0x10))
        AddRow(listRows, lSection, QStringLiteral("User offset"), QStringLiteral("programmable in mV"));
    // Offset and gain need 0x1000 and 0x2000 together. 0x1000 or 0x4000 without that pair means
    // offset only, and 0x2000 alone adds no row.
    if (fnAll(0x1000 | 0x2000))
        AddRow(listRows, lSection, QStringLiteral("On-board calibration"), QStringLiteral("offset + gain"));
    else if (fnAny(0x1000 | 0x4000))
        AddRow(listRows, lSection, QStringLiteral("On-board calibration"), QStringLiteral("offset"));
}

void AddAnalogPaths(DetailRows& listRows, int lModuleInfo, const CARDINFO& stCard)
{
    // lAnalogPaths comes from the record and may be larger than the array, so both limits are
    // needed. Zero or a negative count adds nothing.
    for (int p = 0; p < stCard.lAnalogPaths && p < MAX_ANALOG_PATHS; ++p) {
        const ANALOGPATH& stPath = stCard.stAnalogPath[p];
        // A single path gets no node of its own: its rows hang directly below the module node.
        // With two or more paths each gets an "Analog Path" node.
        const int lPath = stCard.lAnalogPaths == 1
            ? lModuleInfo
            : AddRow(listRows, lModuleInfo, QStringLiteral("Analog Path ") + QString::number(p));

        // Shows the count as reported, while the loop below stops at the size of the arrays. The
        // number can therefore be higher than the number of range rows.
        const int lRanges = AddRow(listRows, lPath, QStringLiteral("Input Ranges"), Dec(stPath.lRanges));
        for (int k = 0; k < stPath.lRanges && k < MAX_PATH_RANGES; ++k)
            AddRow(listRows, lRanges, QStringLiteral("Range ") + QString::number(k),
                   RangeText(stPath.lRangeMin[k], stPath.lRangeMax[k], true));

        const uint32_t f = U32(stPath.lPathFeatures);
        // Offset limits exist per input range, so the loop runs over lRanges again. Bit 0x10
        // selects mV and 0x8 percent; if both are set, the limits are labelled in mV.
        if (f & (0x8 | 0x10)) {
            const int lOffsets = AddRow(listRows, lPath, QStringLiteral("Programmable Offsets"));
            for (int k = 0; k < stPath.lRanges && k < MAX_PATH_RANGES; ++k)
                AddRow(listRows, lOffsets, QStringLiteral("Range ") + QString::number(k),
                       RangeText(stPath.lOffsetMin[k], stPath.lOffsetMax[k], (f & 0x10) != 0));
        }
        AddAnalogInputFeatures(listRows, lPath, f);
    }
}

void AddAnalogOutputFeatures(DetailRows& listRows, int lParent, uint32_t f)
{
    // The bits are tested independently, so one card can have several rows with the same label,
    // such as "Output Type" once for single-ended and once for differential. The table order is
    // the row order.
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
    const int lSection = AddRow(listRows, lParent, QStringLiteral("Analog Output Features"));
    for (const auto& stRow : s_astRows) {
        if (f & stRow.dwBit)
            AddRow(listRows, lSection, stRow.pszLabel, stRow.pszValue);
    }
    // 0x800 for gain has an effect only together with 0x400; alone it adds no row.
    if ((f & 0x400) && (f & 0x800))
        AddRow(listRows, lSection, QStringLiteral("On-board calibration"), QStringLiteral("offset + gain"));
    else if (f & 0x400)
        AddRow(listRows, lSection, QStringLiteral("On-board calibration"), QStringLiteral("offset"));
}

void AddDigitalInputFeatures(DetailRows& listRows, int lParent, const CARDINFO& stCard)
{
    // For digital inputs the record uses lBitsPerSample for feature bits, not for a resolution.
    // The caller must have checked lFncType, since the field alone does not tell which reading
    // applies.
    const uint32_t f = U32(stCard.lBitsPerSample);
    const int lSection = AddRow(listRows, lParent, QStringLiteral("Digital Input Features"));
    if (f & 0x1)
        AddRow(listRows, lSection, QStringLiteral("Termination"), QStringLiteral("programmable"));
    if (f & 0x2)
        AddRow(listRows, lSection, QStringLiteral("Input Type"), QStringLiteral("single-ended"));
    if (f & 0x4)
        AddRow(listRows, lSection, QStringLiteral("Input Type"), QStringLiteral("differential"));
    if (f & 0x8)
        AddRow(listRows, lSection, QStringLiteral("Threshold"), QStringLiteral("programmable"));
    if (f & 0x100000)
        AddRow(listRows, lSection, QStringLiteral("Individual pulsewidth"), QStringLiteral("available"));
    // The threshold limits in mV use the two calibration fields, lower limit first. This section
    // goes below lParent, next to the feature section and not inside it. The upper limit is cut to
    // 32 signed bits so that it can be negative: low bits 0xFFFFFF38 read as -200.
    if (f & 0x8) {
        const int lThreshold = AddRow(listRows, lParent, QStringLiteral("Programmable Threshold"));
        AddRow(listRows, lThreshold, QStringLiteral("Range"),
               Dec(stCard.lCalibrationDate) + QStringLiteral(" mV to ")
                   + Dec(static_cast<int32_t>(stCard.llOnboardCalibDate)) + QStringLiteral(" mV"));
    }
}

} // namespace

// The lists are needed by AddHubRows() to find the records of the cards on a hub; the other rows
// come from the card's own record.
CCardDetails::CCardDetails(const CardList& listLocal, const CardList& listRemote)
    : m_listLocal(listLocal), m_listRemote(listRemote)
{
}

// Eight digits with leading zeros, so that all bit masks line up: 0x40 gives "00000040".
QString CCardDetails::Hex8(uint32_t dwValue)
{
    return Padded(dwValue, 8, 16);
}

// The number of cards on the hub announced by feature bit 0x20. A series with 0 still gets its
// label, with the 0 in it.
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

// The counterpart of SmallHubSize() for feature bit 0x40. Series 5 and 6 tell the two hubs apart
// as 4 and 8, while series 7 has 8 for both.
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

bool CCardDetails::GoldenImageRuns(const CARDINFO& stCard)
{
    return ImageKind(stCard.lFwMainControlActive) == 2;
}

// The order sets the priority when several states are set, so a remote card that is mapped and in
// use is reported as mapped. The two cases that use szErrorText can also give an empty string, in
// which case Rows() adds no error row.
QString CCardDetails::ErrorText(const CARDINFO& stCard)
{
    if (stCard.lMappingState == 2)
        return QStringLiteral("ignored mapped remote card");
    if (stCard.bInUse)
        return BoundedText(stCard.szErrorText, CARDINFO_TEXT_LEN);
    if (stCard.bAccessRestricted)
        return QStringLiteral("access has been restricted in web interface");
    if (stCard.bOpenError || stCard.bPowerCycleNeeded)
        return BoundedText(stCard.szErrorText, CARDINFO_TEXT_LEN);
    if (stCard.bNetworkTimeout)
        return QStringLiteral("network timeout");
    return QString();
}

// Tests the same states as ErrorText() and has to be kept in step with it. A state added only
// there would show an error and then still go on to the hardware rows. It does not look at the
// text, so an empty error text still stops the rows.
bool CCardDetails::OnlyBasicRows(const CARDINFO& stCard)
{
    return stCard.bInUse || stCard.bAccessRestricted || stCard.bOpenError || stCard.bPowerCycleNeeded
        || stCard.bNetworkTimeout || stCard.lMappingState == 2;
}

QString CCardDetails::BoxModelText(int32_t lBoxType, bool bDemo)
{
    const uint32_t dw = U32(lBoxType);
    // The first four bytes of the name come from the high byte down. The first three are
    // hexadecimal and the last is decimal: 0x08200A10 gives "TV8.20a-16". Each arg() fills the
    // lowest marker left, so the calls must stay in this order.
    return QStringLiteral("%1TV%2.%3%4-%5")
        .arg(bDemo ? "Demo " : "")
        .arg(HexLower(dw >> 24))
        .arg((dw >> 16) & 0xFF, 2, 16, QChar('0'))
        .arg(HexLower((dw >> 8) & 0xFF))
        .arg(dw & 0xFF, 2, 10, QChar('0'));
}

DetailRows CCardDetails::BoxRows(const CARDINFO& stCard)
{
    DetailRows listRows;
    AddRow(listRows, -1, QStringLiteral("HW Version"), Dec(stCard.lBoxHwVersion));
    AddRow(listRows, -1, QStringLiteral("FW Version"), Dec(stCard.lBoxFwVersion));
    AddRow(listRows, -1, QStringLiteral("Production Date"), WeekOf(U32(stCard.lBoxWeek), U32(stCard.lBoxYear)));
    const int lFeatures =
        AddRow(listRows, -1, QStringLiteral("Installed Tarvio Features"), Hex8(U32(stCard.lBoxFeatures)));
    AddBitRows(listRows, lFeatures, U32(stCard.lBoxFeatures), 0xFFFFFFFFu, [](uint32_t dwBit) {
        switch (dwBit) {
        case BOXFEAT_DC_POWER_SUPPLY: return QStringLiteral("DC Power Supply");
        case BOXFEAT_BOOT_AT_POWER_ON: return QStringLiteral("Boot at power on");
        case BOXFEAT_EMBEDDED_SERVER: return QStringLiteral("Embedded Server");
        default: return QStringLiteral("unknown Feature");
        }
    });
    AddRow(listRows, -1, QStringLiteral("Custom"), Dec(stCard.lBoxCustom));
    return listRows;
}

// For callers without a list of their own; the other overload lets a caller reuse one list for
// many cards.
DetailRows CCardDetails::Rows(const CARDINFO& stCard) const
{
    DetailRows listRows;
    Rows(stCard, listRows);
    return listRows;
}

void CCardDetails::Rows(const CARDINFO& stCard, DetailRows& listRows) const
{
    // A card of the newer series has about a hundred rows: room for them all
    // at once, so that the list is not copied while it grows. A list that is
    // used again keeps its room.
    listRows.clear();
    listRows.reserve(kRowsReserved);
    const int lSeries = stCard.Series();
    const uint32_t dwFeatures = U32(stCard.lFeatures);

    const QString sError = ErrorText(stCard);
    if (!sError.isEmpty()) {
        const int lRow = AddRow(listRows, -1, QStringLiteral("Error"), sError);
        listRows[lRow].bErrorValue = true;
    }
    const int lHandle = AddRow(listRows, -1, QStringLiteral("handle name"), ByteText(stCard.pszDeviceName));
    listRows[lHandle].sToolTip = QStringLiteral("Use this string for zelm_hOpen() to open the card.");
    if (OnlyBasicRows(stCard))
        return;

    AddRow(listRows, -1, QStringLiteral("on-board Memory"),
           Dec(stCard.llMemSize / 1048576) + QStringLiteral(" MByte"));
    AddRow(listRows, -1, QStringLiteral("max Sampling Rate"),
           QStringLiteral("%1 MS/s").arg(static_cast<double>(stCard.llMaxSamplingRate) / 1000000.0, 0, 'f', 2));
    for (int q = 0; q < 2; ++q) {
        QString sValue = QStringLiteral("not installed");
        if (stCard.lQuartzHz[q] != 0) {
            const float fMHz = static_cast<float>(stCard.lQuartzHz[q]) / 1000000.0f;
            sValue = QStringLiteral("%1 MHz").arg(static_cast<double>(fMHz), 0, 'f', 3);
        }
        AddRow(listRows, -1, QStringLiteral("Quarz ") + QString::number(q + 1), sValue);
    }
    AddRow(listRows, -1, QStringLiteral("Production Date"), WeekWord(stCard.lProductionDate));

    const int lFeatureRow = AddRow(listRows, -1, QStringLiteral("Installed Card Features"), Hex8(dwFeatures));
    AddBitRows(listRows, lFeatureRow, dwFeatures, ~FEAT_CUSTOM_MOD_MASK,
               [lSeries](uint32_t dwBit) { return FeatureLabel(dwBit, lSeries); });
    if (IsOlderSeries(lSeries) && (dwFeatures & FEAT_CUSTOM_MOD_MASK))
        AddRow(listRows, lFeatureRow, Hex8(dwFeatures & FEAT_CUSTOM_MOD_MASK),
               QStringLiteral("Custom Modification: %1").arg(dwFeatures >> FEAT_CUSTOM_MOD_SHIFT, 2, 10, QChar('0')));

    if (IsNewerSeries(lSeries)) {
        const uint32_t dwCustom = U32(stCard.lCustomModification);
        const int lCustom = AddRow(listRows, -1, QStringLiteral("Custom Modification"), Hex8(dwCustom));
        AddRow(listRows, lCustom, QStringLiteral("Base"), Padded(dwCustom & 0xFF, 2, 16));
        AddRow(listRows, lCustom, QStringLiteral("Module"), Padded((dwCustom >> 8) & 0xFF, 2, 16));
        if (stCard.HasHubOption())
            AddRow(listRows, lCustom, QStringLiteral("HexaSync"), Padded((dwCustom >> 16) & 0xFF, 2, 16));
    }

    const int lExt =
        AddRow(listRows, -1, QStringLiteral("Installed Extended Card Features"), Hex8OrNone(stCard.lExtFeatures));
    AddBitRows(listRows, lExt, U32(stCard.lExtFeatures), 0xFFFFFFFFu,
               [&stCard](uint32_t dwBit) { return ExtFeatureLabel(dwBit, stCard); });

    AddRow(listRows, -1, QStringLiteral("Version Base Card"), HiLoVersion(stCard.lBaseVersion));
    if (IsNewerSeries(lSeries))
        AddRow(listRows, -1, QStringLiteral("PCB Base Card"), PcbVersion(stCard.lBasePcb));
    AddRow(listRows, -1, QStringLiteral("Modules"), Dec(stCard.lModules));
    AddRow(listRows, -1, QStringLiteral("Channels"), Dec(stCard.lChannels));

    for (int t = 0; t < TriggerInputs(stCard) && t < 5; ++t)
        AddInputSection(listRows, QStringLiteral("Ext Trig ") + QString::number(t) + QStringLiteral(" Features"),
                        stCard.lExtTrigFeatures[t], false);
    for (int c = 0; c < ClockInputs(stCard) && c < 2; ++c)
        AddInputSection(listRows, QStringLiteral("Ext Clock ") + QString::number(c) + QStringLiteral(" Features"),
                        stCard.lExtClockFeatures[c], true);

    const uint32_t dwTimestamp = U32(stCard.lTimestampFeatures);
    if (dwTimestamp >> 16) {
        const int lTs = AddRow(listRows, -1, QStringLiteral("Timestamp Features"), Hex8(dwTimestamp));
        if (dwTimestamp & 0x10000)
            AddRow(listRows, lTs, Hex8(0x10000), QStringLiteral("Store 1st ABA"));
        if (dwTimestamp & 0x20000)
            AddRow(listRows, lTs, Hex8(0x20000), QStringLiteral("Incremental Encoder Counter"));
    }

    int lMultiPurpose = -1;
    for (int i = 0; i < stCard.lMultiPurposeCount && i < MAX_MULTIPURPOSE; ++i) {
        const uint32_t dwLine = U32(stCard.lMultiPurposeFeatures[i]);
        if (dwLine == 0)
            continue;
        if (lMultiPurpose < 0)
            lMultiPurpose = AddRow(listRows, -1, QStringLiteral("Multi Purpose I/O"));
        const int lLine =
            AddRow(listRows, lMultiPurpose, QLatin1Char('X') + QString::number(i), Hex8(dwLine & 0xFFFFFu));
        AddBitRows(listRows, lLine, dwLine, 0xFFFFFu, MultiPurposeLabel);
    }

    AddFirmwareRows(listRows, stCard);
    AddModuleRows(listRows, stCard);

    if (stCard.HasHubOption()) {
        const int lHubSize = (dwFeatures & FEAT_HEXASYNC_SMALL) ? SmallHubSize(lSeries) : LargeHubSize(lSeries);
        const int lExtModule = AddRow(listRows, -1, QStringLiteral("Extension Module"),
                                      QStringLiteral("Hexa-Sync %1 Cards").arg(lHubSize));
        AddRow(listRows, lExtModule, QStringLiteral("Version"), HiLoVersion(stCard.lExtModuleVersion));
        if (IsNewerSeries(lSeries))
            AddRow(listRows, lExtModule, QStringLiteral("PCB"), PcbVersion(stCard.lExtModulePcb));
    }

    AddHubRows(listRows, stCard);

    if (dwFeatures & FEAT_DIGITAL_OPTIONS) {
        QString sOption = QStringLiteral("Unknown");
        if (lSeries == 9) {
            if (dwFeatures & FEAT_DIGITAL_SMB)
                sOption = QStringLiteral("Digitaloption with SMB connectors");
            else if (dwFeatures & FEAT_DIGITAL_FX2)
                sOption = QStringLiteral("Digitaloption with FX2 connector");
        } else if (lSeries == 7) {
            if (dwFeatures & FEAT_DIGITAL_SMB)
                sOption = QStringLiteral("Digitaloption with SMA connectors");
        } else if (lSeries == 10) {
            sOption = QStringLiteral("TODO");
        }
        const int lOption = AddRow(listRows, -1, QStringLiteral("Installed Option-Module"), sOption);
        if (lSeries == 7 || lSeries == 10) {
            AddRow(listRows, lOption, QStringLiteral("Version"), HiLoVersion(stCard.lExtModuleVersion));
            AddRow(listRows, lOption, QStringLiteral("PCB"), PcbVersion(stCard.lExtModulePcb));
        } else if (lSeries == 9) {
            AddRow(listRows, lOption, QStringLiteral("Version"), HiLoVersion(stCard.lOptModuleVersion));
            AddRow(listRows, lOption, QStringLiteral("PCB"), PcbVersion(stCard.lOptModulePcb));
        }
    }

    if (stCard.llContBufLen != 0)
        AddRow(listRows, -1, QStringLiteral("Allocated Continuous Memory"),
               Dec(static_cast<qint64>(static_cast<uint64_t>(stCard.llContBufLen) >> 20)) + QStringLiteral(" MByte"));

    AddLocationRows(listRows, stCard);
}

void CCardDetails::AddFirmwareRows(DetailRows& listRows, const CARDINFO& stCard) const
{
    const int lSeries = stCard.Series();
    const bool bNew = IsNewerSeries(lSeries);
    const bool bDemo = stCard.lDemoCard != 0;
    const int lFw = AddRow(listRows, -1, QStringLiteral("Firmware versions"));

    if (IsOlderSeries(lSeries)) {
        AddRow(listRows, lFw, QStringLiteral("Main Control"), OldLayout(stCard.lFwMainControl));
    } else {
        AddRow(listRows, lFw, QStringLiteral("Main Control Standard"), NewLayout(stCard.lFwMainControl));
        AddRow(listRows, lFw, QStringLiteral("Main Control Golden"),
               Dotted(2, U32(stCard.lFwMainControlGolden) & 0xFFF, 2));
        const int32_t lActive = stCard.lFwMainControlActive;
        const uint32_t dwKind = ImageKind(lActive);
        QString sUsed;
        if (bDemo) {
            sUsed = DemoInUseForm(stCard.lFwMainControl);
        } else {
            sUsed = KindVersion(lActive);
            if (dwKind == 0)
                sUsed += QStringLiteral(" (CC: %1").arg((U32(lActive) >> 8) & 0xFF)
                       + QStringLiteral(",Prototype rev: 0x%1)").arg(HexLower(U32(lActive) & 0xFF));
            else if (dwKind == 2)
                sUsed += QStringLiteral(" (Golden)");
            else
                sUsed += QStringLiteral(" (Standard)");
        }
        const int lUsed = AddRow(listRows, lFw, QStringLiteral("Main Control currently used"), sUsed);
        if (dwKind == 2)
            listRows[lUsed].bWarningIcon = true;
        if (dwKind == 1 && !stCard.pszFwDescription.isEmpty())
            AddRow(listRows, lFw, QStringLiteral("Main Control description"), ByteText(stCard.pszFwDescription));
    }

    if (lSeries == 3 || lSeries == 4)
        AddRow(listRows, lFw, QStringLiteral("Clock Device"), OldLayout(stCard.lFwClock));
    if (IsOlderSeries(lSeries))
        AddRow(listRows, lFw, QStringLiteral("Config"),
               OldLayout(stCard.lFwConfig) + QStringLiteral(" (no update possible)"));

    if (bNew && stCard.lFwPower != 0) {
        AddRow(listRows, lFw, QStringLiteral("Power"), NewLayout(stCard.lFwPower));
        AddRow(listRows, lFw, QStringLiteral("Power currently used"),
               bDemo ? DemoInUseForm(stCard.lFwPower) : InUseForm(stCard.lFwPowerActive));
    }
    if (stCard.lFwModuleA != 0) {
        if (bNew) {
            AddRow(listRows, lFw, QStringLiteral("Module A"), NewLayout(stCard.lFwModuleA));
            AddRow(listRows, lFw, QStringLiteral("Module A currently used"),
                   bDemo ? DemoInUseForm(stCard.lFwModuleA) : InUseForm(stCard.lFwModuleAActive));
        } else {
            AddRow(listRows, lFw, QStringLiteral("Module A"), OldLayout(stCard.lFwModuleA));
        }
    }
    if (stCard.lModules > 1 && stCard.lFwModuleB != 0) {
        if (lSeries == 9) {
            AddRow(listRows, lFw, QStringLiteral("Module B"), NewLayout(stCard.lFwModuleB));
            AddRow(listRows, lFw, QStringLiteral("Module B currently used"),
                   bDemo ? DemoInUseForm(stCard.lFwModuleB) : InUseForm(stCard.lFwModuleBActive));
        } else {
            AddRow(listRows, lFw, QStringLiteral("Module B"), OldLayout(stCard.lFwModuleB));
        }
    }
    if (stCard.bHubCarrier) {
        if (bNew) {
            AddRow(listRows, lFw, QStringLiteral("Extension"), NewLayout(stCard.lFwExtension));
            AddRow(listRows, lFw, QStringLiteral("Extension currently used"), InUseForm(stCard.lFwExtensionActive));
        } else {
            AddRow(listRows, lFw, QStringLiteral("Extension"), OldLayout(stCard.lFwExtension));
        }
    }
}

void CCardDetails::AddModuleRows(DetailRows& listRows, const CARDINFO& stCard) const
{
    const bool bNew = IsNewerSeries(stCard.Series());
    const int lInfo = AddRow(listRows, -1, QStringLiteral("Module Information"));
    const int lModules = stCard.lModules >= 2 ? 2 : 1;
    for (int m = 0; m < lModules; ++m) {
        const QChar cLetter = QChar('A' + m);
        AddRow(listRows, lInfo, QStringLiteral("Version Module ") + cLetter, HiLoVersion(stCard.lModuleVersion[m]));
        if (bNew)
            AddRow(listRows, lInfo, QStringLiteral("PCB Module ") + cLetter, PcbVersion(stCard.lModulePcb[m]));
    }

    switch (stCard.lFncType) {
    case 1:
        AddRow(listRows, lInfo, QStringLiteral("Resolution"),
               QString::number(stCard.lBitsPerSample) + QStringLiteral(" Bit"));
        AddRow(listRows, lInfo, QStringLiteral("Calibration Date (Factory)"), WeekWord(stCard.lCalibrationDate));
        if (stCard.llOnboardCalibDate > 0) {
            const qint64 llSecs = static_cast<uint32_t>(stCard.llOnboardCalibDate & 0xFFFFFFFF);
            const QDateTime oTime = QDateTime::fromSecsSinceEpoch(llSecs, Qt::UTC).toLocalTime();
            AddRow(listRows, lInfo, QStringLiteral("Calibration Date (Onboard)"),
                   oTime.toString(QStringLiteral("dd.MM.yyyy hh:mm")));
        }
        AddRow(listRows, lInfo, QStringLiteral("Analog Input Paths"), Dec(stCard.lAnalogPaths));
        AddAnalogPaths(listRows, lInfo, stCard);
        break;
    case 2:
        AddRow(listRows, lInfo, QStringLiteral("Resolution"),
               QString::number(stCard.lBitsPerSample) + QStringLiteral(" Bit"));
        AddRow(listRows, lInfo, QStringLiteral("Calibration Date"), WeekWord(stCard.lCalibrationDate));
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
    if (stCard.lFeatures & FEAT_HEXASYNC_SMALL)
        lSection = AddRow(listRows, -1, QStringLiteral("Hexa-Sync %1").arg(SmallHubSize(lSeries)));
    else if (stCard.lFeatures & FEAT_HEXASYNC_LARGE)
        lSection = AddRow(listRows, -1, QStringLiteral("Hexa-Sync %1").arg(LargeHubSize(lSeries)));

    if (stCard.lSyncError != 0) {
        AddRow(listRows, lSection, QStringLiteral("Hexasync Error"),
               BoundedText(stCard.szSyncErrorText, CARDINFO_TEXT_LEN));
        return;
    }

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
            if (m_listLocal.isEmpty())
                break;
            const int lLocal = (lIdx < 0 || lIdx >= m_listLocal.size()) ? 0 : lIdx;
            pstConnected = m_listLocal[lLocal];
            if (!pstConnected)
                continue;
        }
        AddRow(listRows, lSection, QStringLiteral("Idx ") + QString::number(n),
               GetCardTypeName(pstConnected->lCardType, pstConnected->lSerialNumber)
                   + QStringLiteral(" on connector ") + QString::number(stCard.lHubConnector[n]));
    }
}

void CCardDetails::AddLocationRows(DetailRows& listRows, const CARDINFO& stCard) const
{
    const int lSeries = stCard.Series();
    const int lLocation = AddRow(listRows, -1, QStringLiteral("Physical Location"));
    if (stCard.bRemote) {
        AddRow(listRows, lLocation, QStringLiteral("IP"), ByteText(stCard.pszIP));
        AddRow(listRows, lLocation, QStringLiteral("VISA"), ByteText(stCard.pszVISA));
        return;
    }
    AddRow(listRows, lLocation, QStringLiteral("Bus No"), Dec(stCard.lPciInfo[0]));
    if (lSeries == 3 || lSeries == 5)
        AddRow(listRows, lLocation, QStringLiteral("Device No"), Dec(stCard.lPciInfo[1]));
    if (IsPciExpressSeries(lSeries)) {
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
            AddRow(listRows, lLocation, QStringLiteral("PXI chassis slot number"), Dec(stCard.lPxiSlot));
    }
}
