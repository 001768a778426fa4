// Compiled-in product tables of the card models: the newer series (Lu6, Lu9,
// Ny3, Ro4) in CardModelTable with their family presets in FamilyFeatureTable,
// the older series (Ka7, Ka9) in OldCardTable with their hardware revision
// notes in HwRevisionTable. Every table is an array of records whose first
// field is an int32 key (card type code or family key), ended by a record
// whose key is -1. Lookups are linear scans from the first record.
// Plain C++ (no Qt): the stand-in driver takes realistic card values from here.
#ifndef ZELM_CARDTABLES_H
#define ZELM_CARDTABLES_H

#include <cstdint>
#include <string>
#include <vector>

// ----- card type code: series bits 16-23, family 8-15, model 0-7 -----
inline int32_t CardTypeSeries(int32_t lCardType) { return (static_cast<uint32_t>(lCardType) >> 16) & 0xFF; }
inline int32_t CardTypeFamilyByte(int32_t lCardType) { return (static_cast<uint32_t>(lCardType) >> 8) & 0xFF; }
inline int32_t CardTypeModelByte(int32_t lCardType) { return static_cast<uint32_t>(lCardType) & 0xFF; }
// The family code: the type with the model bits cleared (series and family).
inline int32_t CardTypeFamilyCode(int32_t lCardType) { return static_cast<int32_t>(static_cast<uint32_t>(lCardType) & 0xFFFFFF00u); }
inline bool IsOlderSeries(int32_t lSeries) { return lSeries >= 3 && lSeries <= 6; }
inline bool IsNewerSeries(int32_t lSeries) { return lSeries >= 7 && lSeries <= 10; }
// The series on PCI Express: the Express versions of the older series and every newer series.
inline bool IsPciExpressSeries(int32_t lSeries) { return lSeries == 4 || lSeries == 6 || IsNewerSeries(lSeries); }

// Family bytes that change what the program shows or writes for a card.
#define FAMILY_OLD_DIGITAL_A    0x70   // older series 3/4: digital I/O family
#define FAMILY_OLD_DIGITAL_B    0x72   // older series 3/4: digital input family
#define FAMILY_NEW_DIGITAL      0x75   // newer series 7/8: digital I/O family
#define FAMILY_DDS_STANDARD     0x68   // series 7: DDS generators (DDS is standard)
#define FAMILY_AWG_STANDARD     0x65   // series 7: AWG generators (AWG is standard)

// A series-9 card that the demo-card editor starts with (offered, current).
#define DEFAULT_DEMO_CARD_TYPE  0x093012

// Function types as the driver reports them (REG_FNC_TYPE).
#define FNCTYPE_ANALOG_IN    1
#define FNCTYPE_ANALOG_OUT   2
#define FNCTYPE_DIGITAL_IN   4
#define FNCTYPE_DIGITAL_OUT  8
#define FNCTYPE_DIGITAL_IO   16

// Replacement type of a model: 0 current, -1 no longer available, otherwise
// the type code of the successor.
#define REPLACEMENT_CURRENT      0
#define REPLACEMENT_DISCONTINUED (-1)

// Flags of a CardModelTable record: either bit keeps the type from being offered.
#define CARDMODEL_HIDDEN        0x1   // engineering sample, never shown
#define CARDMODEL_CUSTOM_ONLY   0x2   // customer-specific build, not offered

#define TABLE_END_KEY   (-1)
#define MEMCODE_END     0xFF

// Card facts the tables keep beside the columns the dialogs read: what a
// simulated card of the type reports.
struct CARDPARAMS {
    int32_t lFncType;            // FNCTYPE_*
    int32_t lModules;
    int32_t lChannelsPerModule;
    int32_t lBitsPerSample;      // resolution (1 for digital cards)
    int64_t llMaxSamplingRate;   // samples per second
};

// One memory option of a newer-series model.
#define MEMOPTION_STANDARD  0x1  // flags: the model's standard memory
struct MEMOPTION {
    uint8_t byCode;        // option code, MEMCODE_END ends the list
    int32_t lSizeMB;
    const char* pszLabel;
    uint32_t dwFlags;
};

// CardModelTable: one model of the newer series.
struct CARDMODEL {
    int32_t lCardType;
    const char* pszModelName;       // display text with channels, rate and resolution
    uint32_t dwStdFeatures;         // available standard features
    uint32_t dwExtFeatures;         // available extended features
    int32_t lFamilyKey;             // key into FamilyFeatureTable (the family code)
    const MEMOPTION* pstMemOptions; // ends at code MEMCODE_END
    int32_t lReplacementType;
    uint32_t dwFlags;               // CARDMODEL_*
    CARDPARAMS stParams;
};

// FamilyFeatureTable: per family two lists of (key, feature mask) pairs, each
// ended by a pair whose key has the low 16 bits 0xFFFF; the last pair before
// the end mark holds the family's preset. 1025 int32 in all.
#define FEATURE_LIST_PAIRS 256
struct FEATUREPAIR {
    int32_t lKey;     // type code from which the preset applies
    uint32_t dwMask;
};
inline bool IsFeatureListEnd(const FEATUREPAIR& stPair) { return (static_cast<uint32_t>(stPair.lKey) & 0xFFFF) == 0xFFFF; }
struct FAMILYFEATURES {
    int32_t lFamilyKey;
    FEATUREPAIR astStdFeatures[FEATURE_LIST_PAIRS];
    FEATUREPAIR astExtFeatures[FEATURE_LIST_PAIRS];
};
static_assert(sizeof(FAMILYFEATURES) == 1025 * sizeof(int32_t), "family record of 1025 int32");

// A hardware revision note of an older card; the list ends at code 255.
#define HWREVISION_END 255
struct HWREVISION {
    const char* pszText;
    int32_t lRevision;
};

// An option that can be installed on an older card; the list ends at feature 0.
struct OLDOPTION {
    uint32_t dwFeature;   // bit of the standard feature mask
    const char* pszText;
};

// OldCardTable: one model of the older series.
struct OLDCARD {
    int32_t lCardType;
    const char* pszModelName;
    uint32_t dwStdFeatures;            // available standard features
    uint32_t dwExtFeatures;            // 0 for every older card
    const uint8_t* pbyMemOptions;      // option codes, ends at MEMCODE_END
    int32_t lReplacementType;
    const OLDOPTION* pstOptions;       // installable options
    const HWREVISION* pstBaseRevisions;   // base card
    const HWREVISION* pstModuleRevisions; // front-end module
    CARDPARAMS stParams;
};

// HwRevisionTable: the revision lists per hardware family and module. The key
// is the family code in its PCI form (series 3 or 5); the Express version of
// a family (series 4 or 6) is the same hardware and uses the same lists.
#define HWMODULE_BASE   0
#define HWMODULE_FRONT  1
struct HWREVISIONGROUP {
    int32_t lFamilyKey;
    int32_t lModule;                 // HWMODULE_*
    const HWREVISION* pstRevisions;
};

// Memory option codes: label and size, and for which series they are known.
struct MEMCODE {
    uint8_t byCode;       // MEMCODE_END ends the table
    const char* pszLabel;
    int32_t lSizeMB;
    bool bOlderSeries;
    bool bNewerSeries;
};

extern const CARDMODEL CardModelTable[];
extern const FAMILYFEATURES FamilyFeatureTable[];
extern const OLDCARD OldCardTable[];
extern const HWREVISIONGROUP HwRevisionTable[];
extern const MEMCODE MemoryCodeTable[];

// ----- lookups (null / 0 when nothing matches) -----
const CARDMODEL* FindCardModel(int32_t lCardType);             // exact type code
const OLDCARD* FindOldCard(int32_t lCardType);                 // exact type code
const CARDMODEL* FindFirstCardModelOfFamily(int32_t lCardType); // model bits ignored
const OLDCARD* FindFirstOldCardOfFamily(int32_t lCardType);     // model bits ignored
const FAMILYFEATURES* FindFamilyFeatures(int32_t lFamilyKey);
// The last pair before the end mark; null for an empty or unterminated list.
const FEATUREPAIR* LastFeaturePair(const FEATUREPAIR* pstList);
// The family's preset masks (last pairs); false and 0 masks when the table lacks it.
bool GetFamilyPresets(int32_t lFamilyKey, uint32_t* pdwStdMask, uint32_t* pdwExtMask);
// The revision list of an older card's hardware family (module HWMODULE_*).
const HWREVISION* FindHwRevisionList(int32_t lCardType, int32_t lModule);
// Label and size of an option code, when the code is known for that kind of series.
const MEMCODE* FindMemoryCode(uint8_t byCode, bool bOlderSeries);
// The first option of a newer model flagged as standard memory; null when none.
const MEMOPTION* StandardMemoryOption(const CARDMODEL* pstModel);

// ----- across both tables -----
bool IsCardModelOffered(const CARDMODEL* pstModel);   // flags bits 0 and 1 clear
const char* FindCardModelName(int32_t lCardType);     // null when in no table
const CARDPARAMS* FindCardParams(int32_t lCardType);  // null when in no table
// Memory of a typical card of the type in MB: the standard option of a newer
// model, the fourth option of an older one (the editor's default); 0 when unknown.
int32_t DefaultMemorySizeMB(int32_t lCardType);
// The first offered current model of a series (3 to 10), else its first
// offered model; 0 when the series has none.
int32_t DefaultCardTypeOfSeries(int32_t lSeries);

// ----- lists of the demo-card editor -----

// The series the editor offers, in display order (8 entries, then a record
// with series code -1). The series code is the series number shifted left by 16.
struct DEMOSERIES {
    int32_t lSeriesCode;
    const char* pszText;
    int32_t lDefaultType;   // an offered type of the series
};
#define DEMO_SERIES_COUNT 8
extern const DEMOSERIES DemoSeriesTable[];

// Card-parameter list of a family: the base-model key of each card type (ends
// at type -1). Hardware-variant list: the variants built of each base model
// (ends at key -1); the description starts with the variant's short name,
// "Std." names the standard hardware.
struct CARDBASEMODEL {
    int32_t lCardType;
    int32_t lBaseModelKey;
};
struct HWVARIANT {
    int32_t lBaseModelKey;
    const char* pszDescription;
};
// The lists of one family byte (newer series); pstVariants may be null.
struct FAMILYHWLISTS {
    int32_t lFamilyByte;                 // -1 ends the table
    const CARDBASEMODEL* pstBaseModels;
    const HWVARIANT* pstVariants;
};
extern const FAMILYHWLISTS FamilyHwListTable[];

// The short names of the hardware variants that can be built of the type (the
// first word of each description, the standard hardware left out), in list order.
void HardwareVariantNames(int32_t lCardType, std::vector<std::string>* pvecNames);

// ----- FIFO streaming of the transfer-speed test -----

// Series-9 models whose FIFO stream would exceed their memory or bus limits
// with all channels: the stream runs with this many channels instead.
struct FIFOCHANNELLIMIT {
    int32_t lCardType;    // TABLE_END_KEY ends the table
    int32_t lChannels;
};
extern const FIFOCHANNELLIMIT FifoChannelLimitTable[];
// The channel count a FIFO stream of the type is limited to; 0 when it is not limited.
int32_t FifoChannelLimit(int32_t lCardType);

#endif
