#include "tables/cardtables.h"

#include "driverdefs/featurebits.h"

// All tables below are constant data, filled by constant initialisation: the
// lists that several OldCardTable records share are reached through address
// constants, so no start-up code has to complete the records before main().

namespace {

// ----- available features per kind of card -----
const uint32_t LU6_AI = FEAT_MULTIPLE_RECORDING | FEAT_GATED_SAMPLING | FEAT_TIMESTAMP | FEAT_HEXASYNC | FEAT_ABA_MODE
                        | FEAT_REMOTE_SERVER | FEAT_DIGITAL_SMB;
const uint32_t LU6_AI_X =
    EXTFEAT_BLOCK_STATISTICS | EXTFEAT_BLOCK_AVERAGING | EXTFEAT_BOXCAR_AVERAGING | EXTFEAT_PULSE_GENERATOR;
const uint32_t LU6_AO = FEAT_MULTIPLE_RECORDING | FEAT_GATED_SAMPLING | FEAT_SEQUENCE_MODE | FEAT_HEXASYNC
                        | FEAT_REMOTE_SERVER | FEAT_DIGITAL_SMB;
const uint32_t LU6_AWG_X = EXTFEAT_PULSE_GENERATOR | EXTFEAT_DDS20 | EXTFEAT_DDS50 | EXTFEAT_AWG;
const uint32_t LU6_DDS_X = EXTFEAT_PULSE_GENERATOR | EXTFEAT_DDS50 | EXTFEAT_AWG;
const uint32_t LU6_DIO = FEAT_MULTIPLE_RECORDING | FEAT_GATED_SAMPLING | FEAT_TIMESTAMP | FEAT_SEQUENCE_MODE
                         | FEAT_HEXASYNC | FEAT_REMOTE_SERVER;
const uint32_t LU6_DIO_X = EXTFEAT_PULSE_GENERATOR;
const uint32_t LU9_AI = FEAT_MULTIPLE_RECORDING | FEAT_GATED_SAMPLING | FEAT_TIMESTAMP | FEAT_ABA_MODE
                        | FEAT_REMOTE_SERVER;   // no hub on this series
const uint32_t LU9_AI_X =
    EXTFEAT_BLOCK_STATISTICS | EXTFEAT_BLOCK_AVERAGING | EXTFEAT_BOXCAR_AVERAGING | EXTFEAT_PULSE_GENERATOR;
const uint32_t LU9_DIO =
    FEAT_MULTIPLE_RECORDING | FEAT_GATED_SAMPLING | FEAT_TIMESTAMP | FEAT_SEQUENCE_MODE | FEAT_REMOTE_SERVER;
const uint32_t NY3_AI = FEAT_MULTIPLE_RECORDING | FEAT_GATED_SAMPLING | FEAT_TIMESTAMP | FEAT_HEXASYNC | FEAT_ABA_MODE
                        | FEAT_REMOTE_SERVER | FEAT_DIGITAL_SMB | FEAT_DIGITAL_FX2;
const uint32_t NY3_AI_X =
    EXTFEAT_BLOCK_STATISTICS | EXTFEAT_BLOCK_AVERAGING | EXTFEAT_BOXCAR_AVERAGING | EXTFEAT_PULSE_GENERATOR;
const uint32_t NY3_AO = FEAT_MULTIPLE_RECORDING | FEAT_GATED_SAMPLING | FEAT_SEQUENCE_MODE | FEAT_HEXASYNC
                        | FEAT_REMOTE_SERVER | FEAT_DIGITAL_SMB;
const uint32_t NY3_AO_X = EXTFEAT_PULSE_GENERATOR | EXTFEAT_DDS20 | EXTFEAT_AWG;
const uint32_t RO4_AI = FEAT_MULTIPLE_RECORDING | FEAT_GATED_SAMPLING | FEAT_TIMESTAMP | FEAT_HEXASYNC_LARGE
                        | FEAT_ABA_MODE | FEAT_REMOTE_SERVER;
const uint32_t RO4_AI_X =
    EXTFEAT_BLOCK_STATISTICS | EXTFEAT_BLOCK_AVERAGING | EXTFEAT_BOXCAR_AVERAGING | EXTFEAT_PULSE_GENERATOR;

const uint32_t KA7_AI = FEAT_MULTIPLE_RECORDING | FEAT_GATED_SAMPLING | FEAT_TIMESTAMP | FEAT_HEXASYNC | FEAT_ABA_MODE
                        | FEAT_AUXLINES | FEAT_REMOTE_SERVER;
const uint32_t KA7_AO = FEAT_MULTIPLE_RECORDING | FEAT_GATED_SAMPLING | FEAT_SEQUENCE_MODE | FEAT_HEXASYNC
                        | FEAT_AMPLIFIER_CARD | FEAT_AMPLIFIER_MODULE | FEAT_REMOTE_SERVER;
const uint32_t KA7_DIO = FEAT_MULTIPLE_RECORDING | FEAT_GATED_SAMPLING | FEAT_TIMESTAMP | FEAT_SEQUENCE_MODE
                         | FEAT_HEXASYNC | FEAT_REMOTE_SERVER;
const uint32_t KA9_AI = FEAT_MULTIPLE_RECORDING | FEAT_GATED_SAMPLING | FEAT_DIGITAL_IO | FEAT_TIMESTAMP
                        | FEAT_HEXASYNC | FEAT_ABA_MODE | FEAT_SYSTEM_MASTER | FEAT_SYSTEM_SLAVE | FEAT_REMOTE_SERVER;
const uint32_t KA9_AO = FEAT_MULTIPLE_RECORDING | FEAT_GATED_SAMPLING | FEAT_DIGITAL_IO | FEAT_SEQUENCE_MODE
                        | FEAT_HEXASYNC | FEAT_AMPLIFIER_MODULE | FEAT_REMOTE_SERVER;

// ----- presets of the families -----
const uint32_t PRESET_AI = FEAT_MULTIPLE_RECORDING | FEAT_GATED_SAMPLING | FEAT_TIMESTAMP | FEAT_ABA_MODE;
const uint32_t PRESET_AI_NO_ABA = FEAT_MULTIPLE_RECORDING | FEAT_GATED_SAMPLING | FEAT_TIMESTAMP;
const uint32_t PRESET_AO = FEAT_MULTIPLE_RECORDING | FEAT_GATED_SAMPLING | FEAT_SEQUENCE_MODE;
const uint32_t PRESET_DIO = FEAT_MULTIPLE_RECORDING | FEAT_GATED_SAMPLING | FEAT_TIMESTAMP | FEAT_SEQUENCE_MODE;

// ----- memory options of the newer series -----
const MEMOPTION kMemLu6[] = {
    {0x24, 2048, "2 GB", MEMOPTION_STANDARD},
    {0x28, 4096, "4 GB", 0},
    {0x2C, 8192, "8 GB", 0},
    {0x2D, 16384, "16 GB", 0},
    {MEMCODE_END, 0, nullptr, 0},
};
// The standard size is not the first entry here, so it has to be found by its MEMOPTION_STANDARD
// flag, as StandardMemoryOption() does. For 0x076510 this gives 2048 MB, not the 1024 MB of the
// first row. Each list flags exactly one entry, and with several the first would win.
const MEMOPTION kMemLu6Gen[] = {
    {0x20, 1024, "1 GB", 0},
    {0x24, 2048, "2 GB", MEMOPTION_STANDARD},
    {0x28, 4096, "4 GB", 0},
    {MEMCODE_END, 0, nullptr, 0},
};
const MEMOPTION kMemLu9[] = {
    {0x20, 1024, "1 GB", MEMOPTION_STANDARD},
    {0x24, 2048, "2 GB", 0},
    {0x28, 4096, "4 GB", 0},
    {MEMCODE_END, 0, nullptr, 0},
};
const MEMOPTION kMemNy3[] = {
    {0x1C, 512, "512 MB", MEMOPTION_STANDARD},
    {0x20, 1024, "1 GB", 0},
    {0x24, 2048, "2 GB", 0},
    {MEMCODE_END, 0, nullptr, 0},
};
// Code, size and text repeat a row of MemoryCodeTable, so a new size needs an entry in both places
// with the same values. MEMCODE_END has to stay last, because the loops over these lists have no
// other bound.
const MEMOPTION kMemRo4[] = {
    {0x28, 4096, "4 GB", MEMOPTION_STANDARD},
    {0x2C, 8192, "8 GB", 0},
    {0x2D, 16384, "16 GB", 0},
    {MEMCODE_END, 0, nullptr, 0},
};

// ----- memory options of the older series (codes only) -----
const uint8_t kOldMemKa7[] = {0x10, 0x14, 0x18, 0x1C, 0x20, MEMCODE_END};
// The order counts: DefaultMemorySizeMB() takes the fourth known code. That is 0x20 (1024 MB) here
// and 0x1C (512 MB) in the Ka7 list, so inserting a smaller size at the front would shift the
// default.
const uint8_t kOldMemKa9[] = {0x14, 0x18, 0x1C, 0x20, 0x24, 0x2A, MEMCODE_END};

// ----- installable options of the older series -----
const OLDOPTION kOptKa7[] = {
    {FEAT_MULTIPLE_RECORDING, "Multiple Recording"},
    {FEAT_GATED_SAMPLING, "Gated Sampling"},
    {FEAT_TIMESTAMP, "Timestamp"},
    {FEAT_HEXASYNC_SMALL, "Hexa-Sync for 5 cards"},
    {FEAT_HEXASYNC_LARGE, "Hexa-Sync for 16 cards"},
    {FEAT_AUXLINES, "AuxLines"},
    {FEAT_REMOTE_SERVER, "Remote Server"},
    {0, nullptr},
};
const OLDOPTION kOptKa9[] = {
    {FEAT_MULTIPLE_RECORDING, "Multiple Recording"},
    {FEAT_GATED_SAMPLING, "Gated Sampling"},
    {FEAT_DIGITAL_IO, "Digital Inputs/Outputs"},
    {FEAT_TIMESTAMP, "Timestamp"},
    {FEAT_HEXASYNC_SMALL, "Hexa-Sync for 4 cards"},
    {FEAT_HEXASYNC_LARGE, "Hexa-Sync for 8 cards"},
    {FEAT_SYSTEM_MASTER, "System Hexa-Sync Master"},
    {FEAT_SYSTEM_SLAVE, "System Hexa-Sync Slave"},
    {FEAT_REMOTE_SERVER, "Remote Server"},
    {0, nullptr},
};

// ----- hardware revision notes of the older series -----
const HWREVISION kRevKa7Base[] = {
    {"V1.0 first production", 10},
    {"V1.1 reworked clock distribution", 11},
    {"V2.0 new power supply, lower noise", 20},
    {"", HWREVISION_END},
};
// The number is the version of the text without its dot, V1.2 being 12, so that revisions can be
// compared as integers. Entries ascend, and HWREVISION_END closes the list.
const HWREVISION kRevKa7Adc[] = {
    {"V1.0 first production", 10},
    {"V1.2 improved input protection", 12},
    {"", HWREVISION_END},
};
const HWREVISION kRevKa7Dac[] = {
    {"V1.0 first production", 10},
    {"V1.1 output filter changed to 5th order", 11},
    {"", HWREVISION_END},
};
const HWREVISION kRevKa7Dig[] = {
    {"V1.0 first production", 10},
    {"V1.1 5 V tolerant inputs", 11},
    {"", HWREVISION_END},
};
// The PCI and the Express cards of Ka9 point to this same list, so a changed note shows up for
// both.
const HWREVISION kRevKa9Base[] = {
    {"V1.0 first production", 10},
    {"V1.3 larger FPGA", 13},
    {"", HWREVISION_END},
};
const HWREVISION kRevKa9Adc[] = {
    {"V1.0 first production", 10},
    {"V2.0 new input amplifiers", 20},
    {"", HWREVISION_END},
};
const HWREVISION kRevKa9Dac[] = {
    {"V1.0 first production", 10},
    {"", HWREVISION_END},
};

// The channel number is per module, and the card's total is modules times channels: 0x074421 has 2
// modules of 2 channels, which makes the 4 channels of its name. The macro is undefined again
// after the last table that needs it.
#define P(fnc, mod, ch, bits, rate) {fnc, mod, ch, bits, rate}
// A 64-bit constant, so that each product with it is computed in 64 bits: 2500 * MS is
// 2,500,000,000 and 10000 * MS is 10,000,000,000, both beyond a signed 32-bit integer.
const int64_t MS = 1000000;

} // namespace

// Each code appears once, but a size need not: 4 GB is 0x28 in the lists of the newer series and
// 0x2A in the Ka9 list. A size can therefore not be turned back into a code without knowing the
// series.
const MEMCODE MemoryCodeTable[] = {
    {0x10, "64 MB", 64, true, true},
    {0x14, "128 MB", 128, true, true},
    {0x18, "256 MB", 256, true, true},
    {0x1C, "512 MB", 512, true, true},
    {0x20, "1 GB", 1024, true, true},
    {0x24, "2 GB", 2048, true, true},
    {0x28, "4 GB", 4096, false, true},
    {0x2A, "4 GB", 4096, true, true},
    {0x2C, "8 GB", 8192, false, true},
    {0x2D, "16 GB", 16384, false, true},
    {MEMCODE_END, nullptr, 0, false, false},
};

// Rows are grouped by family, with the smallest card type first. FindFirstCardModelOfFamily()
// returns the first row of a family and DefaultCardTypeOfSeries() the first suitable row of a
// series, so a new row placed ahead of others can change both answers. The family key is the card
// type with its low byte cleared, 0x072211 belonging to 0x072200. A replacement type such as
// 0x072210 for 0x072201 names another row of this table. The row with TABLE_END_KEY must stay
// last.
const CARDMODEL CardModelTable[] = {
    // Lu6 (series 7), digitizers with 8 bit
    {0x072201, "Lu6.2201-x8: 1 channel, 1.25 GS/s, 8 bit", LU6_AI, LU6_AI_X, 0x072200, kMemLu6, 0x072210, 0,
     P(FNCTYPE_ANALOG_IN, 1, 1, 8, 1250 * MS)},
    {0x072210, "Lu6.2210-x8: 1 channel, 2.5 GS/s, 8 bit", LU6_AI, LU6_AI_X, 0x072200, kMemLu6, 0, 0,
     P(FNCTYPE_ANALOG_IN, 1, 1, 8, 2500 * MS)},
    {0x072211, "Lu6.2211-x8: 2 channels, 2.5 GS/s, 8 bit", LU6_AI, LU6_AI_X, 0x072200, kMemLu6, 0, 0,
     P(FNCTYPE_ANALOG_IN, 1, 2, 8, 2500 * MS)},
    {0x072220, "Lu6.2220-x8: 1 channel, 5 GS/s, 8 bit", LU6_AI, LU6_AI_X, 0x072200, kMemLu6, 0, 0,
     P(FNCTYPE_ANALOG_IN, 1, 1, 8, 5000 * MS)},
    {0x072221, "Lu6.2221-x8: 2 channels, 5 GS/s, 8 bit", LU6_AI, LU6_AI_X, 0x072200, kMemLu6, 0, 0,
     P(FNCTYPE_ANALOG_IN, 1, 2, 8, 5000 * MS)},
    {0x072299, "Lu6.2299-x8: engineering sample", LU6_AI, LU6_AI_X, 0x072200, kMemLu6, 0, CARDMODEL_HIDDEN,
     P(FNCTYPE_ANALOG_IN, 1, 2, 8, 5000 * MS)},
    // Lu6, digitizers with 16 bit
    {0x074401, "Lu6.4401-x8: 1 channel, 250 MS/s, 16 bit", LU6_AI, LU6_AI_X, 0x074400, kMemLu6, REPLACEMENT_DISCONTINUED,
     0, P(FNCTYPE_ANALOG_IN, 1, 1, 16, 250 * MS)},
    {0x074410, "Lu6.4410-x8: 1 channel, 500 MS/s, 16 bit", LU6_AI, LU6_AI_X, 0x074400, kMemLu6, 0, 0,
     P(FNCTYPE_ANALOG_IN, 1, 1, 16, 500 * MS)},
    {0x074411, "Lu6.4411-x8: 2 channels, 500 MS/s, 16 bit", LU6_AI, LU6_AI_X, 0x074400, kMemLu6, 0, 0,
     P(FNCTYPE_ANALOG_IN, 1, 2, 16, 500 * MS)},
    {0x074421, "Lu6.4421-x8: 4 channels, 500 MS/s, 16 bit", LU6_AI, LU6_AI_X, 0x074400, kMemLu6, 0, 0,
     P(FNCTYPE_ANALOG_IN, 2, 2, 16, 500 * MS)},
    // Lu6, arbitrary waveform generators (AWG standard)
    {0x076510, "Lu6.6510-x8: 1 channel, 1.25 GS/s, 16 bit", LU6_AO, LU6_AWG_X, 0x076500, kMemLu6Gen, 0, 0,
     P(FNCTYPE_ANALOG_OUT, 1, 1, 16, 1250 * MS)},
    {0x076511, "Lu6.6511-x8: 2 channels, 1.25 GS/s, 16 bit", LU6_AO, LU6_AWG_X, 0x076500, kMemLu6Gen, 0, 0,
     P(FNCTYPE_ANALOG_OUT, 1, 2, 16, 1250 * MS)},
    {0x076521, "Lu6.6521-x8: 4 channels, 625 MS/s, 16 bit", LU6_AO, LU6_AWG_X, 0x076500, kMemLu6Gen, 0, 0,
     P(FNCTYPE_ANALOG_OUT, 2, 2, 16, 625 * MS)},
    {0x076599, "Lu6.6599-x8: 8 channels, 625 MS/s, 16 bit, customer build", LU6_AO, LU6_AWG_X, 0x076500, kMemLu6Gen,
     0, CARDMODEL_CUSTOM_ONLY, P(FNCTYPE_ANALOG_OUT, 2, 4, 16, 625 * MS)},
    // Lu6, DDS generators (DDS standard)
    {0x076810, "Lu6.6810-x8: 1 channel, 1.25 GS/s, 16 bit, DDS", LU6_AO, LU6_DDS_X, 0x076800, kMemLu6Gen, 0, 0,
     P(FNCTYPE_ANALOG_OUT, 1, 1, 16, 1250 * MS)},
    {0x076811, "Lu6.6811-x8: 2 channels, 1.25 GS/s, 16 bit, DDS", LU6_AO, LU6_DDS_X, 0x076800, kMemLu6Gen, 0, 0,
     P(FNCTYPE_ANALOG_OUT, 1, 2, 16, 1250 * MS)},
    // Lu6, digital I/O
    {0x077510, "Lu6.7510-x8: 32 channels in/out, 720 MS/s, 1 bit", LU6_DIO, LU6_DIO_X, 0x077500, kMemLu6Gen, 0, 0,
     P(FNCTYPE_DIGITAL_IO, 1, 32, 1, 720 * MS)},
    {0x077520, "Lu6.7520-x8: 32 inputs, 720 MS/s, 1 bit", LU6_DIO, LU6_DIO_X, 0x077500, kMemLu6Gen, 0, 0,
     P(FNCTYPE_DIGITAL_IN, 1, 32, 1, 720 * MS)},
    {0x077530, "Lu6.7530-x8: 32 outputs, 720 MS/s, 1 bit", LU6_DIO, LU6_DIO_X, 0x077500, kMemLu6Gen, 0, 0,
     P(FNCTYPE_DIGITAL_OUT, 1, 32, 1, 720 * MS)},

    // Lu9 (series 8), digitizers and digital I/O
    {0x082210, "Lu9.2210-x4: 1 channel, 2.5 GS/s, 8 bit", LU9_AI, LU9_AI_X, 0x082200, kMemLu9, 0, 0,
     P(FNCTYPE_ANALOG_IN, 1, 1, 8, 2500 * MS)},
    {0x082211, "Lu9.2211-x4: 2 channels, 2.5 GS/s, 8 bit", LU9_AI, LU9_AI_X, 0x082200, kMemLu9, 0, 0,
     P(FNCTYPE_ANALOG_IN, 1, 2, 8, 2500 * MS)},
    {0x087510, "Lu9.7510-x4: 16 channels in/out, 250 MS/s, 1 bit", LU9_DIO, 0, 0x087500, kMemLu9, 0, 0,
     P(FNCTYPE_DIGITAL_IO, 1, 16, 1, 250 * MS)},

    // Ny3 (series 9), digitizers with 16 bit
    {0x093005, "Ny3.3005-x4: 1 channel, 40 MS/s, 16 bit", NY3_AI, NY3_AI_X, 0x093000, kMemNy3, 0x093010, 0,
     P(FNCTYPE_ANALOG_IN, 1, 1, 16, 40 * MS)},
    {0x093010, "Ny3.3010-x4: 1 channel, 125 MS/s, 16 bit", NY3_AI, NY3_AI_X, 0x093000, kMemNy3, 0, 0,
     P(FNCTYPE_ANALOG_IN, 1, 1, 16, 125 * MS)},
    {0x093011, "Ny3.3011-x4: 2 channels, 125 MS/s, 16 bit", NY3_AI, NY3_AI_X, 0x093000, kMemNy3, 0, 0,
     P(FNCTYPE_ANALOG_IN, 1, 2, 16, 125 * MS)},
    {0x093012, "Ny3.3012-x4: 4 channels, 125 MS/s, 16 bit", NY3_AI, NY3_AI_X, 0x093000, kMemNy3, 0, 0,
     P(FNCTYPE_ANALOG_IN, 1, 4, 16, 125 * MS)},
    {0x093021, "Ny3.3021-x4: 8 channels, 40 MS/s, 16 bit", NY3_AI, NY3_AI_X, 0x093000, kMemNy3, 0, 0,
     P(FNCTYPE_ANALOG_IN, 2, 4, 16, 40 * MS)},
    // Ny3, generators
    {0x093110, "Ny3.3110-x4: 1 channel, 125 MS/s, 16 bit", NY3_AO, NY3_AO_X, 0x093100, kMemNy3, 0, 0,
     P(FNCTYPE_ANALOG_OUT, 1, 1, 16, 125 * MS)},
    {0x093112, "Ny3.3112-x4: 4 channels, 125 MS/s, 16 bit", NY3_AO, NY3_AO_X, 0x093100, kMemNy3, 0, 0,
     P(FNCTYPE_ANALOG_OUT, 1, 4, 16, 125 * MS)},

    // Ro4 (series 10), digitizers with 12 bit
    {0x0A4010, "Ro4.4010-x16: 1 channel, 10 GS/s, 12 bit", RO4_AI, RO4_AI_X, 0x0A4000, kMemRo4, 0, 0,
     P(FNCTYPE_ANALOG_IN, 1, 1, 12, 10000 * MS)},
    {0x0A4011, "Ro4.4011-x16: 2 channels, 10 GS/s, 12 bit", RO4_AI, RO4_AI_X, 0x0A4000, kMemRo4, 0, 0,
     P(FNCTYPE_ANALOG_IN, 1, 2, 12, 10000 * MS)},
    {0x0A4021, "Ro4.4021-x16: 4 channels, 5 GS/s, 12 bit", RO4_AI, RO4_AI_X, 0x0A4000, kMemRo4, 0, 0,
     P(FNCTYPE_ANALOG_IN, 2, 2, 12, 5000 * MS)},

    {TABLE_END_KEY, nullptr, 0, 0, TABLE_END_KEY, nullptr, 0, 0, P(0, 0, 0, 0, 0)},
};

const FAMILYFEATURES FamilyFeatureTable[] = {
    // The first digitizers of a family came without ABA mode as standard.
    {0x072200, {{0x072201, PRESET_AI_NO_ABA}, {0x072210, PRESET_AI}, {0x07FFFF, 0}},
     {{0x072201, 0}, {0x07FFFF, 0}}},
    {0x074400, {{0x074401, PRESET_AI_NO_ABA}, {0x074410, PRESET_AI}, {0x07FFFF, 0}},
     {{0x074410, EXTFEAT_BLOCK_STATISTICS}, {0x07FFFF, 0}}},
    {0x076500, {{0x076510, PRESET_AO}, {0x07FFFF, 0}}, {{0x076510, EXTFEAT_AWG}, {0x07FFFF, 0}}},
    {0x076800, {{0x076810, PRESET_AO}, {0x07FFFF, 0}}, {{0x076810, EXTFEAT_DDS50}, {0x07FFFF, 0}}},
    {0x077500, {{0x077510, PRESET_DIO}, {0x07FFFF, 0}}, {{0x077510, 0}, {0x07FFFF, 0}}},
    {0x082200, {{0x082210, PRESET_AI}, {0x08FFFF, 0}}, {{0x082210, 0}, {0x08FFFF, 0}}},
    {0x087500, {{0x087510, PRESET_DIO}, {0x08FFFF, 0}}, {{0x087510, 0}, {0x08FFFF, 0}}},
    {0x093000, {{0x093005, FEAT_MULTIPLE_RECORDING | FEAT_GATED_SAMPLING}, {0x093010, PRESET_AI}, {0x09FFFF, 0}},
     {{0x093010, EXTFEAT_BLOCK_STATISTICS | EXTFEAT_BLOCK_AVERAGING}, {0x09FFFF, 0}}},
    {0x093100, {{0x093110, PRESET_AO}, {0x09FFFF, 0}}, {{0x093110, 0}, {0x09FFFF, 0}}},
    {0x0A4000, {{0x0A4010, PRESET_AI}, {0x0AFFFF, 0}}, {{0x0A4010, EXTFEAT_BOXCAR_AVERAGING}, {0x0AFFFF, 0}}},
    {TABLE_END_KEY, {{TABLE_END_KEY, 0}}, {{TABLE_END_KEY, 0}}},
};

// Where a PCI card has a replacement, it is the same model one series higher, which has its own
// row here: 0x033010 leads to 0x043010. The other PCI cards are marked REPLACEMENT_DISCONTINUED.
// Keep the target row when changing a replacement, or a lookup of the new type finds nothing.
const OLDCARD OldCardTable[] = {
    // Ka7 (series 3, PCI), replaced by the Express versions where one exists
    {0x033010, "Ka7.3010: 2 channels, 20 MS/s, 12 bit", KA7_AI, 0, kOldMemKa7, 0x043010, kOptKa7, kRevKa7Base,
     kRevKa7Adc, P(FNCTYPE_ANALOG_IN, 1, 2, 12, 20 * MS)},
    {0x033011, "Ka7.3011: 4 channels, 20 MS/s, 12 bit", KA7_AI, 0, kOldMemKa7, 0x043011, kOptKa7, kRevKa7Base,
     kRevKa7Adc, P(FNCTYPE_ANALOG_IN, 1, 4, 12, 20 * MS)},
    {0x033021, "Ka7.3021: 2 channels, 100 MS/s, 12 bit", KA7_AI, 0, kOldMemKa7, REPLACEMENT_DISCONTINUED, kOptKa7,
     kRevKa7Base, kRevKa7Adc, P(FNCTYPE_ANALOG_IN, 1, 2, 12, 100 * MS)},
    {0x034010, "Ka7.4010: 2 channels, 10 MS/s, 14 bit", KA7_AI, 0, kOldMemKa7, 0x044010, kOptKa7, kRevKa7Base,
     kRevKa7Adc, P(FNCTYPE_ANALOG_IN, 1, 2, 14, 10 * MS)},
    {0x036010, "Ka7.6010: 1 channel, 50 MS/s, 14 bit", KA7_AO, 0, kOldMemKa7, 0x046010, kOptKa7, kRevKa7Base,
     kRevKa7Dac, P(FNCTYPE_ANALOG_OUT, 1, 1, 14, 50 * MS)},
    {0x037010, "Ka7.7010: 32 channels in/out, 125 MS/s, 1 bit", KA7_DIO, 0, kOldMemKa7, 0x047010, kOptKa7,
     kRevKa7Base, kRevKa7Dig, P(FNCTYPE_DIGITAL_IO, 1, 32, 1, 125 * MS)},
    {0x037210, "Ka7.7210: 64 inputs, 60 MS/s, 1 bit", KA7_DIO, 0, kOldMemKa7, REPLACEMENT_DISCONTINUED, kOptKa7,
     kRevKa7Base, kRevKa7Dig, P(FNCTYPE_DIGITAL_IN, 1, 64, 1, 60 * MS)},
    // Ka7 Express (series 4)
    {0x043010, "Ka7.3010-Exp: 2 channels, 20 MS/s, 12 bit", KA7_AI, 0, kOldMemKa7, 0, kOptKa7, kRevKa7Base,
     kRevKa7Adc, P(FNCTYPE_ANALOG_IN, 1, 2, 12, 20 * MS)},
    {0x043011, "Ka7.3011-Exp: 4 channels, 20 MS/s, 12 bit", KA7_AI, 0, kOldMemKa7, 0, kOptKa7, kRevKa7Base,
     kRevKa7Adc, P(FNCTYPE_ANALOG_IN, 1, 4, 12, 20 * MS)},
    {0x044010, "Ka7.4010-Exp: 2 channels, 10 MS/s, 14 bit", KA7_AI, 0, kOldMemKa7, 0, kOptKa7, kRevKa7Base,
     kRevKa7Adc, P(FNCTYPE_ANALOG_IN, 1, 2, 14, 10 * MS)},
    {0x046010, "Ka7.6010-Exp: 1 channel, 50 MS/s, 14 bit", KA7_AO, 0, kOldMemKa7, 0, kOptKa7, kRevKa7Base,
     kRevKa7Dac, P(FNCTYPE_ANALOG_OUT, 1, 1, 14, 50 * MS)},
    {0x047010, "Ka7.7010-Exp: 32 channels in/out, 125 MS/s, 1 bit", KA7_DIO, 0, kOldMemKa7, 0, kOptKa7, kRevKa7Base,
     kRevKa7Dig, P(FNCTYPE_DIGITAL_IO, 1, 32, 1, 125 * MS)},
    // Ka9 (series 5, PCI)
    {0x052010, "Ka9.2010: 1 channel, 500 MS/s, 8 bit", KA9_AI, 0, kOldMemKa9, 0x062010, kOptKa9, kRevKa9Base,
     kRevKa9Adc, P(FNCTYPE_ANALOG_IN, 1, 1, 8, 500 * MS)},
    {0x052011, "Ka9.2011: 2 channels, 500 MS/s, 8 bit", KA9_AI, 0, kOldMemKa9, 0x062011, kOptKa9, kRevKa9Base,
     kRevKa9Adc, P(FNCTYPE_ANALOG_IN, 1, 2, 8, 500 * MS)},
    {0x054010, "Ka9.4010: 2 channels, 250 MS/s, 14 bit", KA9_AI, 0, kOldMemKa9, REPLACEMENT_DISCONTINUED, kOptKa9,
     kRevKa9Base, kRevKa9Adc, P(FNCTYPE_ANALOG_IN, 1, 2, 14, 250 * MS)},
    {0x056010, "Ka9.6010: 1 channel, 125 MS/s, 14 bit", KA9_AO, 0, kOldMemKa9, 0x066010, kOptKa9, kRevKa9Base,
     kRevKa9Dac, P(FNCTYPE_ANALOG_OUT, 1, 1, 14, 125 * MS)},
    // Ka9 Express (series 6)
    {0x062010, "Ka9.2010-Exp: 1 channel, 500 MS/s, 8 bit", KA9_AI, 0, kOldMemKa9, 0, kOptKa9, kRevKa9Base,
     kRevKa9Adc, P(FNCTYPE_ANALOG_IN, 1, 1, 8, 500 * MS)},
    {0x062011, "Ka9.2011-Exp: 2 channels, 500 MS/s, 8 bit", KA9_AI, 0, kOldMemKa9, 0, kOptKa9, kRevKa9Base,
     kRevKa9Adc, P(FNCTYPE_ANALOG_IN, 1, 2, 8, 500 * MS)},
    {0x064011, "Ka9.4011-Exp: 4 channels, 250 MS/s, 14 bit", KA9_AI, 0, kOldMemKa9, 0, kOptKa9, kRevKa9Base,
     kRevKa9Adc, P(FNCTYPE_ANALOG_IN, 2, 2, 14, 250 * MS)},
    {0x066010, "Ka9.6010-Exp: 1 channel, 125 MS/s, 14 bit", KA9_AO, 0, kOldMemKa9, 0, kOptKa9, kRevKa9Base,
     kRevKa9Dac, P(FNCTYPE_ANALOG_OUT, 1, 1, 14, 125 * MS)},

    {TABLE_END_KEY, nullptr, 0, 0, nullptr, 0, nullptr, nullptr, nullptr, P(0, 0, 0, 0, 0)},
};

// Keys name only the PCI series 3 and 5, because FindHwRevisionList() maps the Express series onto
// them. Each family has one row for the base module and one for the front module, with the same
// lists that its rows in OldCardTable point to; a change must be made in both.
const HWREVISIONGROUP HwRevisionTable[] = {
    {0x033000, HWMODULE_BASE, kRevKa7Base},  {0x033000, HWMODULE_FRONT, kRevKa7Adc},
    {0x034000, HWMODULE_BASE, kRevKa7Base},  {0x034000, HWMODULE_FRONT, kRevKa7Adc},
    {0x036000, HWMODULE_BASE, kRevKa7Base},  {0x036000, HWMODULE_FRONT, kRevKa7Dac},
    {0x037000, HWMODULE_BASE, kRevKa7Base},  {0x037000, HWMODULE_FRONT, kRevKa7Dig},
    {0x037200, HWMODULE_BASE, kRevKa7Base},  {0x037200, HWMODULE_FRONT, kRevKa7Dig},
    {0x052000, HWMODULE_BASE, kRevKa9Base},  {0x052000, HWMODULE_FRONT, kRevKa9Adc},
    {0x054000, HWMODULE_BASE, kRevKa9Base},  {0x054000, HWMODULE_FRONT, kRevKa9Adc},
    {0x056000, HWMODULE_BASE, kRevKa9Base},  {0x056000, HWMODULE_FRONT, kRevKa9Dac},
    {TABLE_END_KEY, 0, nullptr},
};

#undef P

// ----- lookups -----

const CARDMODEL* FindCardModel(int32_t lCardType)
{
    // The end row is tested before the comparison, so asking for TABLE_END_KEY itself gives null
    // and never the end row.
    for (const CARDMODEL* pst = CardModelTable; pst->lCardType != TABLE_END_KEY; ++pst) {
        if (pst->lCardType == lCardType)
            return pst;
    }
    return nullptr;
}

// Covers the older series only. A type of series 7 to 10 gives null here, so a caller that does
// not know the generation has to ask FindCardModel() as well.
const OLDCARD* FindOldCard(int32_t lCardType)
{
    for (const OLDCARD* pst = OldCardTable; pst->lCardType != TABLE_END_KEY; ++pst) {
        if (pst->lCardType == lCardType)
            return pst;
    }
    return nullptr;
}

// Compares family codes instead of whole card types, so a type without a row of its own still gets
// a representative of its family. The flags are not looked at: a caller that must not show hidden
// or customer-only models has to ask IsCardModelOffered() itself.
const CARDMODEL* FindFirstCardModelOfFamily(int32_t lCardType)
{
    const int32_t lFamily = CardTypeFamilyCode(lCardType);
    for (const CARDMODEL* pst = CardModelTable; pst->lCardType != TABLE_END_KEY; ++pst) {
        if (CardTypeFamilyCode(pst->lCardType) == lFamily)
            return pst;
    }
    return nullptr;
}

// Does for the older series what FindFirstCardModelOfFamily() does for the newer ones. PCI and
// Express cards count as different families here, since their series differ; only the revision
// lookup joins them.
const OLDCARD* FindFirstOldCardOfFamily(int32_t lCardType)
{
    const int32_t lFamily = CardTypeFamilyCode(lCardType);
    for (const OLDCARD* pst = OldCardTable; pst->lCardType != TABLE_END_KEY; ++pst) {
        if (CardTypeFamilyCode(pst->lCardType) == lFamily)
            return pst;
    }
    return nullptr;
}

// Expects a family key such as 0x072200. The comparison is exact, so a full card type such as
// 0x072210 finds nothing, and neither does a family of the older series, which has no row in the
// table.
const FAMILYFEATURES* FindFamilyFeatures(int32_t lFamilyKey)
{
    for (const FAMILYFEATURES* pst = FamilyFeatureTable; pst->lFamilyKey != TABLE_END_KEY; ++pst) {
        if (pst->lFamilyKey == lFamilyKey)
            return pst;
    }
    return nullptr;
}

// Returns the pair just before the end pair. With 0x072201, 0x072210 and the end pair 0x07FFFF,
// the end is met at index 2 and the pair at index 1 is returned. A list that starts with its end
// pair has no last pair and gives null, as a null list does.
const FEATUREPAIR* LastFeaturePair(const FEATUREPAIR* pstList)
{
    if (pstList == nullptr)
        return nullptr;
    // The arrays have a fixed size, and this bound keeps the search inside them. A list without an
    // end pair in that range gives null, not its last element.
    for (int i = 0; i < FEATURE_LIST_PAIRS; ++i) {
        if (IsFeatureListEnd(pstList[i]))
            return i > 0 ? &pstList[i - 1] : nullptr;
    }
    return nullptr;
}

// Either output pointer may be null when the caller needs only one mask. The return value tells
// whether the family is known, which the masks cannot: 0x093100 gives true with an extended mask
// of 0, while an unknown family gives false with both masks 0. For 0x074400 the results are 0x8B
// (PRESET_AI) and 0x1 (X_BLOCKSTAT).
bool GetFamilyPresets(int32_t lFamilyKey, uint32_t* pdwStdMask, uint32_t* pdwExtMask)
{
    uint32_t dwStd = 0;
    uint32_t dwExt = 0;
    const FAMILYFEATURES* pstFamily = FindFamilyFeatures(lFamilyKey);
    if (pstFamily != nullptr) {
        if (const FEATUREPAIR* pst = LastFeaturePair(pstFamily->astStdFeatures))
            dwStd = pst->dwMask;
        if (const FEATUREPAIR* pst = LastFeaturePair(pstFamily->astExtFeatures))
            dwExt = pst->dwMask;
    }
    // Written for unknown families too, so the caller's variables never keep an earlier value.
    if (pdwStdMask != nullptr)
        *pdwStdMask = dwStd;
    if (pdwExtMask != nullptr)
        *pdwExtMask = dwExt;
    return pstFamily != nullptr;
}

// Finds the revision notes of one module of an older card. For 0x046010 and HWMODULE_FRONT, series
// 4 becomes 3, the family byte is 0x60, the key is 0x036000 and the result is kRevKa7Dac. Newer
// series, and families or modules without a row, give null.
const HWREVISION* FindHwRevisionList(int32_t lCardType, int32_t lModule)
{
    int32_t lSeries = CardTypeSeries(lCardType);
    if (!IsOlderSeries(lSeries))
        return nullptr;
    if (lSeries == 4 || lSeries == 6)
        --lSeries; // the Express version is the same hardware family
    // The model byte is left out of the key, so all models of a family share their notes.
    const int32_t lKey = (lSeries << 16) | (CardTypeFamilyByte(lCardType) << 8);
    for (const HWREVISIONGROUP* pst = HwRevisionTable; pst->lFamilyKey != TABLE_END_KEY; ++pst) {
        if (pst->lFamilyKey == lKey && pst->lModule == lModule)
            return pst->pstRevisions;
    }
    return nullptr;
}

// Looks up a code as one generation of cards understands it; bOlderSeries chooses which of the
// row's two flags has to be set.
const MEMCODE* FindMemoryCode(uint8_t byCode, bool bOlderSeries)
{
    for (const MEMCODE* pst = MemoryCodeTable; pst->byCode != MEMCODE_END; ++pst) {
        // Codes are unique in the table, so a match that is not valid for the asked generation
        // ends the search with null. 0x2C, for example, is an 8 GB code that the lists of the
        // older series do not use.
        if (pst->byCode == byCode)
            return (bOlderSeries ? pst->bOlderSeries : pst->bNewerSeries) ? pst : nullptr;
    }
    return nullptr;
}

// Accepts a null model, so the result of FindCardModel() can be passed on untested. Null also
// comes back when the model has no list or no entry is flagged.
const MEMOPTION* StandardMemoryOption(const CARDMODEL* pstModel)
{
    if (pstModel == nullptr || pstModel->pstMemOptions == nullptr)
        return nullptr;
    for (const MEMOPTION* pst = pstModel->pstMemOptions; pst->byCode != MEMCODE_END; ++pst) {
        if (pst->dwFlags & MEMOPTION_STANDARD)
            return pst;
    }
    return nullptr;
}

// Discontinued or replaced models still count as offered, since only the two flags are tested:
// 0x074401 passes, while 0x072299 (hidden) and 0x076599 (customer build) do not. A null model is
// not offered.
bool IsCardModelOffered(const CARDMODEL* pstModel)
{
    return pstModel != nullptr && (pstModel->dwFlags & (CARDMODEL_HIDDEN | CARDMODEL_CUSTOM_ONLY)) == 0;
}

// Serves both generations. Their card types do not overlap, as the series differ, so the order of
// the two searches affects only the time taken. The text belongs to the table, and an unknown type
// gives null.
const char* FindCardModelName(int32_t lCardType)
{
    if (const CARDMODEL* pst = FindCardModel(lCardType))
        return pst->pszModelName;
    if (const OLDCARD* pst = FindOldCard(lCardType))
        return pst->pszModelName;
    return nullptr;
}

// The result points into the table row itself, so it stays valid for the whole run and must not be
// changed. Hidden and customer-only models are found as well.
const CARDPARAMS* FindCardParams(int32_t lCardType)
{
    if (const CARDMODEL* pst = FindCardModel(lCardType))
        return &pst->stParams;
    if (const OLDCARD* pst = FindOldCard(lCardType))
        return &pst->stParams;
    return nullptr;
}

// Uses a different rule for each generation: the flagged option for newer cards and the fourth
// known code for older ones. The result is 2048 for 0x074421, 512 for 0x033011 and 1024 for
// 0x052011. An unknown card type gives 0, so callers must be ready for a size of 0.
int32_t DefaultMemorySizeMB(int32_t lCardType)
{
    if (const CARDMODEL* pst = FindCardModel(lCardType)) {
        const MEMOPTION* pstOption = StandardMemoryOption(pst);
        return pstOption != nullptr ? pstOption->lSizeMB : 0;
    }
    if (const OLDCARD* pst = FindOldCard(lCardType)) {
        // The fourth known option, as the demo-card editor preselects it.
        int lKnown = 0;
        for (const uint8_t* pby = pst->pbyMemOptions; pby != nullptr && *pby != MEMCODE_END; ++pby) {
            const MEMCODE* pstCode = FindMemoryCode(*pby, true);
            // Only codes that are valid for the older series are counted, because the null test
            // comes before the increment. A list with fewer than four such codes falls through to
            // the 0 at the end.
            if (pstCode != nullptr && ++lKnown == 4)
                return pstCode->lSizeMB;
        }
    }
    return 0;
}

// Picks a card type to start with when only the series is known. Series 7 gives 0x072210, since
// 0x072201 before it already names a replacement. Series 3 has no current model, so its first row,
// 0x033010, is used. A series of neither generation gives 0, which is no valid card type.
int32_t DefaultCardTypeOfSeries(int32_t lSeries)
{
    // A current model when the series has one, else its first offered model.
    int32_t lFirstOffered = 0;
    if (IsNewerSeries(lSeries)) {
        for (const CARDMODEL* pst = CardModelTable; pst->lCardType != TABLE_END_KEY; ++pst) {
            // Skipped before the fallback is recorded, so that a hidden or customer-only model
            // cannot become the answer even when a series has nothing else.
            if (CardTypeSeries(pst->lCardType) != lSeries || CardTypeModelByte(pst->lCardType) == 0
                || !IsCardModelOffered(pst))
                continue;
            if (pst->lReplacementType == REPLACEMENT_CURRENT)
                return pst->lCardType;
            // Recorded once only, so the fallback is the first suitable row and not the last. The
            // loop goes on, because a current model may still follow.
            if (lFirstOffered == 0)
                lFirstOffered = pst->lCardType;
        }
    } else if (IsOlderSeries(lSeries)) {
        for (const OLDCARD* pst = OldCardTable; pst->lCardType != TABLE_END_KEY; ++pst) {
            // OLDCARD rows are not tested for being offered, so each older model with a model byte
            // other than 0 can be chosen.
            if (CardTypeSeries(pst->lCardType) != lSeries || CardTypeModelByte(pst->lCardType) == 0)
                continue;
            if (pst->lReplacementType == REPLACEMENT_CURRENT)
                return pst->lCardType;
            if (lFirstOffered == 0)
                lFirstOffered = pst->lCardType;
        }
    }
    return lFirstOffered;
}

// ----- lists of the demo-card editor -----

const DEMOSERIES DemoSeriesTable[] = {
    {3 << 16, "Ka7", 0x033011},
    {4 << 16, "Ka7-Exp", 0x043011},
    {9 << 16, "Ny3", DEFAULT_DEMO_CARD_TYPE},
    {5 << 16, "Ka9", 0x052011},
    {6 << 16, "Ka9-Exp", 0x062011},
    {7 << 16, "Lu6", 0x074421},
    {8 << 16, "Lu9", 0x082211},
    {10 << 16, "Ro4", 0x0A4011},
    {TABLE_END_KEY, nullptr, 0},
};

namespace {

// Digitizers of family byte 0x22 (Lu6 and Lu9) and 0x44 (Lu6): one base model
// per channel count; both families are built of the same front ends.
const CARDBASEMODEL kBase22[] = {
    {0x072201, 1}, {0x072210, 1}, {0x072211, 2}, {0x072220, 1}, {0x072221, 2}, {0x072299, 2},
    {0x082210, 1}, {0x082211, 2}, {TABLE_END_KEY, 0},
};
// The second number is the channel count and serves as the key into the variant list: 0x074421 has
// key 4 and so gets the variants whose rows start with 4. A model missing here gets no variant
// names at all.
const CARDBASEMODEL kBase44[] = {
    {0x074401, 1}, {0x074410, 1}, {0x074411, 2}, {0x074421, 4}, {TABLE_END_KEY, 0},
};
// Key and description of each front end variant. HardwareVariantNames() uses the text up to the
// first space as the short name, so that word must be unique within a key and must not contain a
// space. The rows of one key are reported in the order given here.
const HWVARIANT kVariantsDigitizer[] = {
    {1, "Std. standard front end"},
    {1, "LowNoise input stage with reduced noise"},
    {1, "HiV 50 V input range"},
    {2, "Std. standard front end"},
    {2, "LowNoise input stage with reduced noise"},
    {2, "DiffIn differential inputs"},
    {4, "Std. standard front end"},
    {4, "DiffIn differential inputs"},
    {TABLE_END_KEY, nullptr},
};
// Ny3 digitizers: base models, no variants.
const CARDBASEMODEL kBase30[] = {
    {0x093005, 1}, {0x093010, 1}, {0x093011, 2}, {0x093012, 4}, {0x093021, 8}, {TABLE_END_KEY, 0},
};
// Lu6 generators.
const CARDBASEMODEL kBase65[] = {
    {0x076510, 1}, {0x076511, 2}, {0x076521, 4}, {0x076599, 8}, {TABLE_END_KEY, 0},
};
// Has rows for keys 1 and 2 only, so the generators with 4 and 8 channels, 0x076521 and 0x076599,
// get an empty list of names.
const HWVARIANT kVariantsGenerator[] = {
    {1, "Std. standard output stage"},
    {1, "HiAmp 12 V output amplifier"},
    {2, "Std. standard output stage"},
    {2, "HiAmp 12 V output amplifier"},
    {2, "Fast50 50 Ohm fast output"},
    {TABLE_END_KEY, nullptr},
};

} // namespace

// Found by family byte alone, without the series, which lets Lu6 and Lu9 share the row of 0x22.
// Cards of another series can have the same byte, as Ka7 has with 0x30, so the base model list has
// to confirm the whole card type.
const FAMILYHWLISTS FamilyHwListTable[] = {
    {0x22, kBase22, kVariantsDigitizer},
    {0x44, kBase44, kVariantsDigitizer},
    {0x30, kBase30, nullptr},
    {0x65, kBase65, kVariantsGenerator},
    {TABLE_END_KEY, nullptr, nullptr},
};

// Works in two steps: the card type gives a base model key, and the key selects the variants. For
// 0x082211 the family byte is 0x22 and the key is 2, so the result is LowNoise and DiffIn; for
// 0x074421 the key is 4 and only DiffIn remains.
void HardwareVariantNames(int32_t lCardType, std::vector<std::string>* pvecNames)
{
    if (pvecNames == nullptr)
        return;
    // Cleared before the search, so every later way out leaves just the names of this card, or an
    // empty list when it has none.
    pvecNames->clear();
    const int32_t lFamilyByte = CardTypeFamilyByte(lCardType);
    for (const FAMILYHWLISTS* pst = FamilyHwListTable; pst->lFamilyByte != TABLE_END_KEY; ++pst) {
        // A family without variants, such as 0x30, is passed over here and ends with an empty
        // list.
        if (pst->lFamilyByte != lFamilyByte || pst->pstBaseModels == nullptr || pst->pstVariants == nullptr)
            continue;
        int32_t lKey = TABLE_END_KEY;
        for (const CARDBASEMODEL* pstBase = pst->pstBaseModels; pstBase->lCardType != TABLE_END_KEY; ++pstBase) {
            if (pstBase->lCardType == lCardType) {
                lKey = pstBase->lBaseModelKey;
                break;
            }
        }
        // The family matches but the card type is not among its base models, so no key exists.
        // Without this return, TABLE_END_KEY would be used as a key.
        if (lKey == TABLE_END_KEY)
            return;
        for (const HWVARIANT* pstVar = pst->pstVariants; pstVar->lBaseModelKey != TABLE_END_KEY; ++pstVar) {
            if (pstVar->lBaseModelKey != lKey)
                continue;
            const std::string sText(pstVar->pszDescription);
            // Without a space, find() returns npos and substr() then takes the whole text, so a
            // description of one word works too.
            const std::string sWord = sText.substr(0, sText.find(' '));
            // The standard version is no variant to choose, so its row is left out; the comparison
            // includes the dot.
            if (sWord != "Std.")
                pvecNames->push_back(sWord);
        }
        return;
    }
}

// Only series-9 models appear here; the stream of every other card uses all
// of its channels.
const FIFOCHANNELLIMIT FifoChannelLimitTable[] = {
    {0x093021, 4},   // Ny3.3021-x4, 8 channels
    {0x093012, 2},   // Ny3.3012-x4, 4 channels
    {0x093112, 2},   // Ny3.3112-x4, 4 channels
    {TABLE_END_KEY, 0},
};

// A result of 0 means that no limit is listed, not that no channel may be used, so callers must
// test for it before comparing channel counts. 0x093021 gives 4 of its 8 channels, while 0x093011
// gives 0.
int32_t FifoChannelLimit(int32_t lCardType)
{
    // Answers for other series without a search. A row for one of them would have no effect in
    // FifoChannelLimitTable unless this test were changed too.
    if (CardTypeSeries(lCardType) != 9)
        return 0;
    for (const FIFOCHANNELLIMIT* pst = FifoChannelLimitTable; pst->lCardType != TABLE_END_KEY; ++pst)
        if (pst->lCardType == lCardType)
            return pst->lChannels;
    return 0;
}
