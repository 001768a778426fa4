/*
 * Constant rows describe the firmware components, and small linear searches turn card types, keys,
 * image ids and base names into one another. For the newer series a caller goes from the series
 * code to a traits record, from there to the family row of the card, and through a built control
 * or module name back to a component row. Older cards skip the traits and get their module
 * component straight from a short table. All tables are constant, so calls need no order, but a
 * search that finds nothing returns null or 0 and the caller must test for it.
 */
#include "firmwarefile/firmwaretables.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "tables/cardtables.h"

// The searches stop at the first null name, so new rows belong above the last one. Names must
// match what FirmwareControlName and FirmwareModuleName build, lower-case digits included: family
// 0x22 of Lu6 needs "Lu622xxCtrl" and "Lu6Mod22".
const FWCOMPONENTROW FirmwareComponentTable[] = {
    // Ka7 (series 3 and 4)
    {FWID_KA7_CLOCK, FWFAMILY_KA7, "Ka7Clock"},
    {FWID_KA7_CONTROL, FWFAMILY_KA7, "Ka7Ctrl"},
    {4, FWFAMILY_KA7, "Ka7Config"},
    {FWID_KA7_EXT_SMALL, FWFAMILY_KA7, "Ka7ExtHX5"},
    {FWID_KA7_EXT_LARGE, FWFAMILY_KA7, "Ka7ExtHX16"},
    {230, FWFAMILY_KA7, "Ka7Mod30"},
    {240, FWFAMILY_KA7, "Ka7Mod40"},
    {260, FWFAMILY_KA7, "Ka7Mod60"},
    {270, FWFAMILY_KA7, "Ka7Mod70"},
    {272, FWFAMILY_KA7, "Ka7Mod72"},
    // Ka9 (series 5 and 6)
    {FWID_KA9_CONTROL, FWFAMILY_KA9, "Ka9Ctrl"},
    {14, FWFAMILY_KA9, "Ka9Config"},
    {FWID_KA9_EXT_SMALL, FWFAMILY_KA9, "Ka9ExtHX4"},
    {FWID_KA9_EXT_LARGE, FWFAMILY_KA9, "Ka9ExtHX8"},
    {320, FWFAMILY_KA9, "Ka9Mod20"},
    {340, FWFAMILY_KA9, "Ka9Mod40"},
    {360, FWFAMILY_KA9, "Ka9Mod60"},
    // Lu6 (series 7; Lu9, series 8, uses the same files)
    {1001, FWFAMILY_LU6, "Lu6GoldCtrl"},
    {1002, FWFAMILY_LU6, "Lu6Power"},
    {1003, FWFAMILY_LU6, "Lu6ExtHX8_EXTM"},
    {1122, FWFAMILY_LU6, "Lu622xxCtrl"},
    {1144, FWFAMILY_LU6, "Lu644xxCtrl"},
    {1165, FWFAMILY_LU6, "Lu665xxCtrl"},
    {1168, FWFAMILY_LU6, "Lu668xxCtrl"},
    {1175, FWFAMILY_LU6, "Lu675xxCtrl"},
    {1222, FWFAMILY_LU6, "Lu6Mod22"},
    {1244, FWFAMILY_LU6, "Lu6Mod44"},
    {1265, FWFAMILY_LU6, "Lu6Mod65"},
    {1268, FWFAMILY_LU6, "Lu6Mod68"},
    {1275, FWFAMILY_LU6, "Lu6Mod75"},
    // Ny3 (series 9)
    {2001, FWFAMILY_NY3, "Ny3GoldCtrl"},
    {2002, FWFAMILY_NY3, "Ny3Power"},
    {2003, FWFAMILY_NY3, "Ny3ExtHX"},
    {2130, FWFAMILY_NY3, "Ny330xxCtrl"},
    {2131, FWFAMILY_NY3, "Ny331xxCtrl"},
    {2230, FWFAMILY_NY3, "Ny3Mod30"},
    {2231, FWFAMILY_NY3, "Ny3Mod31"},
    // Ro4 (series 10)
    {3001, FWFAMILY_RO4, "Ro4GoldCtrl"},
    {3002, FWFAMILY_RO4, "Ro4Power"},
    {3003, FWFAMILY_RO4, "Ro4ExtHX"},
    {3140, FWFAMILY_RO4, "Ro440xxCtrl"},
    {3240, FWFAMILY_RO4, "Ro4Mod40"},
    {0, 0, nullptr},
};

namespace {

// Bit n stands for series code n, the same shift the two mask searches below use.
const uint32_t S7 = 1u << 7, S8 = 1u << 8, S9 = 1u << 9, S10 = 1u << 10;

// Family rows refer to these by position, so reordering them changes the area length of a card:
// family 0x65 has index 2 and gets length 104 with layout word 1. The row count is repeated in the
// traits and must follow.
const FWMODULELAYOUT g_astLu6Layouts[] = {{272, 3}, {464, 2}, {104, 1}, {84, 2}};
const FWMODULELAYOUT g_astNy3Layouts[] = {{264, 1}, {128, 1}, {76, 2}};
const FWMODULELAYOUT g_astRo4Layouts[] = {{208, 1}, {96, 1}};

// Families of the card tables: Lu6 digitizers 8 and 16 bit, AWG, DDS (which
// takes the AWG control files when chosen by hand), digital I/O.
const FWFAMILYROW g_astLu6Families[] = {
    {0x22, S7 | S8, 0, false, FWFLAGRULE_F1, -1},
    {0x44, S7, 1, false, FWFLAGRULE_F2, -1},
    {0x65, S7, 2, false, FWFLAGRULE_NONE, -1},
    {0x68, S7, 2, false, FWFLAGRULE_NONE, 0x65},
    {0x75, S7 | S8, 3, false, FWFLAGRULE_NONE, -1},
    {-1, 0, 0, false, FWFLAGRULE_NONE, -1},
};
// Family 0x30 is the one row in these tables with a second module, which is why Ny3 alone has six
// keys and texts for module B.
const FWFAMILYROW g_astNy3Families[] = {
    {0x30, S9, 0, true, FWFLAGRULE_NONE, -1},
    {0x31, S9, 1, false, FWFLAGRULE_NONE, -1},
    {-1, 0, 0, false, FWFLAGRULE_NONE, -1},
};
const FWFAMILYROW g_astRo4Families[] = {
    {0x40, S10, 0, false, FWFLAGRULE_NONE, -1},
    {-1, 0, 0, false, FWFLAGRULE_NONE, -1},
};

// Ka7 and Ka9 module components by family byte.
struct OLDMODULE {
    int32_t lSeriesFamily;   // FWFAMILY_KA7 / _KA9
    int32_t lFamilyByte;
    int32_t lComponentId;
};
// Both the series family and the family byte are needed as the key, because bytes repeat: 0x40 is
// component 240 on Ka7 but 340 on Ka9.
const OLDMODULE g_astOldModules[] = {
    {FWFAMILY_KA7, 0x30, 230}, {FWFAMILY_KA7, 0x40, 240}, {FWFAMILY_KA7, 0x60, 260},
    {FWFAMILY_KA7, 0x70, 270}, {FWFAMILY_KA7, 0x72, 272}, {FWFAMILY_KA9, 0x20, 320},
    {FWFAMILY_KA9, 0x40, 340}, {FWFAMILY_KA9, 0x60, 360},
};

bool EndsWith(const char* psz, const char* pszEnd)
{
    const size_t n = strlen(psz), m = strlen(pszEnd);
    // The length test must come first; with a shorter string, psz + n - m would point before its
    // start.
    return n >= m && strcmp(psz + n - m, pszEnd) == 0;
}

// Two hexadecimal digits (upper or lower case) as a number; -1 otherwise.
int32_t HexPair(const char* psz)
{
    int32_t lValue = 0;
    for (int i = 0; i < 2; ++i) {
        const char c = psz[i];
        // The terminating zero is no digit either, so a string that ends early gives -1 before
        // anything behind it is read. "4a" gives 4 * 16 + 10 = 74.
        int32_t d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (d < 0)
            return -1;
        lValue = lValue * 16 + d;
    }
    return lValue;
}

} // namespace

// The initialisers are positional and must follow the field order of the struct. The 0 at the end
// of each order list only fills the sixth place; the count of 5 after it keeps it out of use. The
// update order reads control, golden, power, extension, module.
const FWSERIESTRAITS g_stLu6Traits = {
    "Lu6", S7 | S8, FWFAMILY_LU6, 5,
    {1, 2, 4, 3, 5, 0}, 5,
    {1, 2, 5, 4, 3, 0}, 5,
    188, 4, 1,
    g_astLu6Layouts, 4, g_astLu6Families,
    "Lu6Power", "Lu6ExtHX8_EXTM", "Lu6GoldCtrl", "Lu6Mod",
    "Updating Module Firmware...", "Module:  ", nullptr, nullptr,
};
// All six places of both order lists are used here, with module B right after module A.
const FWSERIESTRAITS g_stNy3Traits = {
    "Ny3", S9, FWFAMILY_NY3, 6,
    {1, 2, 4, 3, 5, 6}, 6,
    {1, 2, 5, 6, 4, 3}, 6,
    188, 2, 2,
    g_astNy3Layouts, 3, g_astNy3Families,
    "Ny3Power", "Ny3ExtHX", "Ny3GoldCtrl", "Ny3Mod",
    "Updating Module A Firmware...", "Module A:  ", "Updating Module B Firmware...", "Module B:  ",
};
const FWSERIESTRAITS g_stRo4Traits = {
    "Ro4", S10, FWFAMILY_RO4, 5,
    {1, 2, 4, 3, 5, 0}, 5,
    {1, 2, 5, 4, 3, 0}, 5,
    244, 3, 2,
    g_astRo4Layouts, 2, g_astRo4Families,
    "Ro4Power", "Ro4ExtHX", "Ro4GoldCtrl", "Ro4Mod",
    "Updating Module Firmware...", "Module:  ", nullptr, nullptr,
};

int32_t OlderModuleComponentId(int32_t lCardType)
{
    const int32_t lSeries = CardTypeSeries(lCardType);
    if (!IsOlderSeries(lSeries))
        return 0;
    // Only older series get this far, so 4 is the dividing line: series 3 and 4 are Ka7, 5 and 6
    // are Ka9.
    const int32_t lFamily = lSeries <= 4 ? FWFAMILY_KA7 : FWFAMILY_KA9;
    for (const OLDMODULE& r : g_astOldModules)
        if (r.lSeriesFamily == lFamily && r.lFamilyByte == CardTypeFamilyByte(lCardType))
            return r.lComponentId;
    return 0;
}

int32_t OlderModelGroup(int32_t lCardType)
{
    if (!IsOlderSeries(CardTypeSeries(lCardType)))
        return 0;
    // The model is the low 16 bits. Clearing bit 4 turns 0x2011 into 0x2001, so one comparison
    // accepts both, while 0x2021 differs in bit 5 and fails.
    const int32_t lModel = lCardType & 0xFFFF;
    // The 500 MS/s digitizers 2001 and 2011, whose front ends differ (model
    // numbers differing only in bit 4); the digital input models 7210 to 721f.
    if ((lModel & ~0x10) == 0x2001)
        return 1;
    if (lModel >= 0x7210 && lModel <= 0x721F)
        return 2;
    return 0;
}

uint32_t FirmwareImageIdOfKey(int32_t lKey)
{
    // The ids do not follow the order of the keys (extension is key 3 but 901213, module is key 5
    // but 901212), so they cannot be computed from the key.
    switch (lKey) {
    case FWCOMP_CONTROL: return FWIMAGE_ID_CONTROL;
    case FWCOMP_GOLDEN: return FWIMAGE_ID_GOLDEN;
    case FWCOMP_EXTENSION: return FWIMAGE_ID_EXTENSION;
    case FWCOMP_POWER: return FWIMAGE_ID_POWER;
    case FWCOMP_MODULE: return FWIMAGE_ID_MODULE;
    case FWCOMP_MODULE_B: return FWIMAGE_ID_MODULE_B;
    default: return 0;
    }
}

int32_t FirmwareKeyOfImageId(uint32_t dwImageId)
{
    // Inverts the switch above by trying each key, so the pairs are kept in one place. This needs
    // the keys to stay consecutive from control to module B; 901213 is met at key 3.
    for (int32_t lKey = FWCOMP_CONTROL; lKey <= FWCOMP_MODULE_B; ++lKey)
        if (FirmwareImageIdOfKey(lKey) == dwImageId)
            return lKey;
    return 0;
}

const FWSERIESTRAITS* FindFirmwareSeriesTraits(int32_t lSeries)
{
    // Shifting a 32-bit value by a negative count or by 32 and more is undefined, so such codes
    // are turned away before the mask test.
    if (lSeries < 0 || lSeries > 31)
        return nullptr;
    // The three masks share no bit, so the order of the search does not matter. Series 8 finds the
    // Lu6 record, whose mask holds bits 7 and 8.
    for (const FWSERIESTRAITS* p : {&g_stLu6Traits, &g_stNy3Traits, &g_stRo4Traits})
        if (p->dwSeriesMask & (1u << lSeries))
            return p;
    return nullptr;
}

const FWFAMILYROW* FindFirmwareFamilyRow(const FWSERIESTRAITS& rTraits, int32_t lCardType)
{
    const int32_t lSeries = CardTypeSeries(lCardType);
    const int32_t lFamily = CardTypeFamilyByte(lCardType);
    // Family byte and series must both fit: 0x44 is listed for series 7 only, so a series 8 card
    // with that byte gets null. The row with -1 ends the loop.
    for (const FWFAMILYROW* p = rTraits.pstFamilies; p->lFamilyByte >= 0; ++p)
        if (p->lFamilyByte == lFamily && lSeries < 32 && (p->dwSeriesMask & (1u << lSeries)))
            return p;
    return nullptr;
}

const FWCOMPONENTROW* FindFirmwareComponentRow(int32_t lComponentId)
{
    for (const FWCOMPONENTROW* p = FirmwareComponentTable; p->pszBaseName; ++p)
        if (p->lComponentId == lComponentId)
            return p;
    return nullptr;
}

const FWCOMPONENTROW* FindFirmwareComponentByName(int32_t lFamily, const char* pszBaseName)
{
    if (!pszBaseName)
        return nullptr;
    // The comparison is case-sensitive, and the family limits it to one group of rows.
    for (const FWCOMPONENTROW* p = FirmwareComponentTable; p->pszBaseName; ++p)
        if (p->lFamily == lFamily && strcmp(p->pszBaseName, pszBaseName) == 0)
            return p;
    return nullptr;
}

void FirmwareControlName(const FWSERIESTRAITS& rTraits, int32_t lFamilyByte, char* pszName)
{
    // The mask keeps the number to two digits; a negative value would otherwise print as eight.
    // The limit of 32 is fixed here, so a smaller buffer could be overrun.
    snprintf(pszName, 32, "%s%02x%s", rTraits.pszSeriesName, static_cast<unsigned>(lFamilyByte & 0xFF), "xxCtrl");
}

void FirmwareModuleName(const FWSERIESTRAITS& rTraits, int32_t lFamilyByte, char* pszName)
{
    snprintf(pszName, 32, "%s%02x", rTraits.pszModulePrefix, static_cast<unsigned>(lFamilyByte & 0xFF));
}

int32_t FirmwareKeyOfName(const FWSERIESTRAITS& rTraits, const char* pszBaseName, int32_t* plFamilyByte)
{
    // Set before the first return, so the caller reads -1 and no stale value for names without a
    // family.
    if (plFamilyByte)
        *plFamilyByte = -1;
    if (!pszBaseName || !*pszBaseName)
        return 0;
    if (strcmp(pszBaseName, rTraits.pszExtensionName) == 0)
        return FWCOMP_EXTENSION;
    if (strcmp(pszBaseName, rTraits.pszPowerName) == 0)
        return FWCOMP_POWER;
    if (strcmp(pszBaseName, rTraits.pszGoldenName) == 0)
        return FWCOMP_GOLDEN;
    const size_t nSeries = strlen(rTraits.pszSeriesName);
    // The ending alone decides the key; the series name is checked only for the family byte.
    // "Lu622xxCtrl" has 3 + 2 + 6 characters and yields 0x22 from offset 3.
    if (EndsWith(pszBaseName, "xxCtrl")) {
        // The two characters after the series name; exactly "<series>FFxxCtrl".
        if (plFamilyByte && strlen(pszBaseName) == nSeries + 2 + 6 && strncmp(pszBaseName, rTraits.pszSeriesName, nSeries) == 0)
            *plFamilyByte = HexPair(pszBaseName + nSeries);
        return FWCOMP_CONTROL;
    }
    const size_t nPrefix = strlen(rTraits.pszModulePrefix);
    // A longer or shorter rest after the prefix still counts as a module, with family -1. Module A
    // and B share their names, so the result is never FWCOMP_MODULE_B.
    if (strncmp(pszBaseName, rTraits.pszModulePrefix, nPrefix) == 0) {
        if (plFamilyByte && strlen(pszBaseName) == nPrefix + 2)
            *plFamilyByte = HexPair(pszBaseName + nPrefix);
        return FWCOMP_MODULE;
    }
    return 0;
}

const char* FirmwarePhaseText(const FWSERIESTRAITS& rTraits, int32_t lKey)
{
    switch (lKey) {
    case FWCOMP_CONTROL: return "Updating Base Firmware...";
    case FWCOMP_GOLDEN: return "Updating Golden Firmware...";
    case FWCOMP_EXTENSION: return "Updating Extension Firmware (this will take several minutes)...";
    case FWCOMP_POWER: return "Updating Power Firmware...";
    case FWCOMP_MODULE: return rTraits.pszModulePhase;
    // Series without a module B hold null here; the empty text spares callers a null test.
    case FWCOMP_MODULE_B: return rTraits.pszModuleBPhase ? rTraits.pszModuleBPhase : "";
    default: return "";
    }
}

const char* FirmwareStatusLabel(const FWSERIESTRAITS& rTraits, int32_t lKey)
{
    // The spaces after the colon belong to the label and pad Control, Golden and Power to nine
    // characters.
    switch (lKey) {
    case FWCOMP_CONTROL: return "Control: ";
    case FWCOMP_GOLDEN: return "Golden:  ";
    case FWCOMP_EXTENSION: return "Hexasync: ";
    case FWCOMP_POWER: return "Power:   ";
    case FWCOMP_MODULE: return rTraits.pszModuleLabel;
    case FWCOMP_MODULE_B: return rTraits.pszModuleBLabel ? rTraits.pszModuleBLabel : "";
    default: return "";
    }
}
