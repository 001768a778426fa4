// Firmware components and the configuration areas of the newer series:
// FirmwareComponentTable (every firmware component of every series, the
// older ones included), the image and area ids the driver writes and reads,
// and per newer series one traits record with what differs between them (area
// lengths and layout words, module layouts, card families, base names, texts).
// Plain data (no Qt): the updaters and the stand-in driver read the same rows.
#ifndef ZELM_FIRMWARETABLES_H
#define ZELM_FIRMWARETABLES_H

#include <cstdint>

// Families of FirmwareComponentTable.
#define FWFAMILY_KA7 1
#define FWFAMILY_KA9 2
#define FWFAMILY_LU6 3   // also serves Lu9
#define FWFAMILY_NY3 4
#define FWFAMILY_RO4 5

// One firmware component; the table ends with a record whose name is null.
struct FWCOMPONENTROW {
    int32_t lComponentId;
    int32_t lFamily;
    const char* pszBaseName;
};
extern const FWCOMPONENTROW FirmwareComponentTable[];

// Fixed component ids of the older series.
#define FWID_KA7_CLOCK      2
#define FWID_KA7_CONTROL    3
#define FWID_KA9_CONTROL    13
#define FWID_KA7_EXT_SMALL  100
#define FWID_KA7_EXT_LARGE  101
#define FWID_KA9_EXT_SMALL  110
#define FWID_KA9_EXT_LARGE  111
// Module component of an older card family (family byte, series 3 to 6); 0 when none.
int32_t OlderModuleComponentId(int32_t lCardType);
// Model group of an older card type for the update's new-type test: 1 and 2
// for the two groups of models whose module logic differs within a family,
// 0 for every other type.
int32_t OlderModelGroup(int32_t lCardType);

// Component keys of the newer series' updaters.
#define FWCOMP_CONTROL    1
#define FWCOMP_GOLDEN     2
#define FWCOMP_EXTENSION  3
#define FWCOMP_POWER      4
#define FWCOMP_MODULE     5
#define FWCOMP_MODULE_B   6

// Write targets of the firmware images (zelm_dwWriteConfig).
#define FWIMAGE_ID_CONTROL    901210
#define FWIMAGE_ID_GOLDEN     901211
#define FWIMAGE_ID_MODULE     901212
#define FWIMAGE_ID_EXTENSION  901213
#define FWIMAGE_ID_POWER      901214
#define FWIMAGE_ID_MODULE_B   901217
// Image id of a component key, and back (0 for none).
uint32_t FirmwareImageIdOfKey(int32_t lKey);
int32_t FirmwareKeyOfImageId(uint32_t dwImageId);

// Configuration areas (zelm_dwReadConfig / zelm_dwWriteConfig) and their fields.
#define FWAREA_BASE         901200
#define FWAREA_MODULE       901201
#define FWAREA_EXTENSION    901202
#define FWAREA_MODULE_B     901215
#define FWAREA_EXTENSION_LEN 36
#define FWAREA_ABSENT       518     // driver answer: the area does not exist on the card
#define FWBASE_LAYOUT       0
#define FWBASE_MIN_DRIVER   16
#define FWBASE_FLAGS_F2     28
#define FWBASE_FLAGS_F1     32
#define FWBASE_CONTROL      56
#define FWBASE_GOLDEN       60
#define FWBASE_POWER        76
#define FWEXT_VERSION       16
#define FWEXT_SERIES        20
#define FWEXT_MIN_DRIVER    24
#define FWEXT_MIN_CONTROL   28
#define FWMOD_LAYOUT        0
#define FWMOD_MIN_DRIVER    4
#define FWMOD_MIN_CONTROL   8
#define FWMOD_VERSION       32

struct FWMODULELAYOUT {
    uint32_t dwLength;
    uint32_t dwLayoutWord;
};

// Lu6 base-area flag rules.
#define FWFLAGRULE_NONE 0
#define FWFLAGRULE_F1   1   // control above 30: 4 in the word at offset 32
#define FWFLAGRULE_F2   2   // control above 15: 0x1000 in the word at 28, above 21 also 4

// A card family of a newer series; a table ends with family byte -1.
struct FWFAMILYROW {
    int32_t lFamilyByte;
    uint32_t dwSeriesMask;   // bit n: series code n
    int32_t lLayout;         // index into the series' module layouts
    bool bModuleB;
    int32_t lFlagRule;       // FWFLAGRULE_*
    int32_t lAliasFamily;    // family byte the file check takes instead; -1 none
};

// What differs between the updaters of the newer series.
struct FWSERIESTRAITS {
    const char* pszSeriesName;      // "Lu6": the start of every base name
    uint32_t dwSeriesMask;          // series codes served
    int32_t lTableFamily;           // FWFAMILY_*
    int32_t lKeys;                  // keys 1 .. lKeys
    int32_t alUpdateOrder[6];
    int32_t lUpdateCount;
    int32_t alStatusOrder[6];
    int32_t lStatusCount;
    uint32_t dwBaseLength;
    uint32_t dwBaseLayoutWord;
    uint32_t dwExtSeriesValue;      // extension area offset 20
    const FWMODULELAYOUT* pstLayouts;
    int32_t lLayouts;
    const FWFAMILYROW* pstFamilies;
    const char* pszPowerName;
    const char* pszExtensionName;
    const char* pszGoldenName;
    const char* pszModulePrefix;
    const char* pszModulePhase;     // key 5
    const char* pszModuleLabel;
    const char* pszModuleBPhase;    // key 6 (null: the series has no module B)
    const char* pszModuleBLabel;
};
extern const FWSERIESTRAITS g_stLu6Traits;
extern const FWSERIESTRAITS g_stNy3Traits;
extern const FWSERIESTRAITS g_stRo4Traits;

// The traits of a series code (7 to 10); null for the others.
const FWSERIESTRAITS* FindFirmwareSeriesTraits(int32_t lSeries);
// The family row of a card type (family bits 8-15 and series); null when none.
const FWFAMILYROW* FindFirmwareFamilyRow(const FWSERIESTRAITS& rTraits, int32_t lCardType);

// Rows of the component table.
const FWCOMPONENTROW* FindFirmwareComponentRow(int32_t lComponentId);
const FWCOMPONENTROW* FindFirmwareComponentByName(int32_t lFamily, const char* pszBaseName);

// The control base name of a family ("Lu6" "22" "xxCtrl"), the module base name
// ("Lu6Mod" "22"); into a buffer of at least 32 bytes.
void FirmwareControlName(const FWSERIESTRAITS& rTraits, int32_t lFamilyByte, char* pszName);
void FirmwareModuleName(const FWSERIESTRAITS& rTraits, int32_t lFamilyByte, char* pszName);
// The key a base name of the series stands for (FWCOMP_MODULE for module
// names); 0 for none. For control and module names *plFamilyByte is the
// family the name carries (two hexadecimal digits; -1 when they are not).
int32_t FirmwareKeyOfName(const FWSERIESTRAITS& rTraits, const char* pszBaseName, int32_t* plFamilyByte);

// Phase text and status label of a key on this series.
const char* FirmwarePhaseText(const FWSERIESTRAITS& rTraits, int32_t lKey);
const char* FirmwareStatusLabel(const FWSERIESTRAITS& rTraits, int32_t lKey);
// Keys 3, 5 and 6 count only when the card has them.
inline bool IsOptionalFirmwareKey(int32_t lKey)
{
    return lKey == FWCOMP_EXTENSION || lKey == FWCOMP_MODULE || lKey == FWCOMP_MODULE_B;
}

#endif
