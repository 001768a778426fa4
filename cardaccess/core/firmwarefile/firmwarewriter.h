// Makes firmware files: both formats with any tags, steps of every kind and
// flag, and on purpose also broken ones (wrong identifier, missing end tag,
// wrong check words, counts that do not fit). Used by the tool
// "zelm_fwwrite", the tests, the fuzz corpus and the benchmarks.
// Plain C++ (no Qt).
#ifndef ZELM_FIRMWAREWRITER_H
#define ZELM_FIRMWAREWRITER_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "firmwarefile/firmwarefile.h"

// One step as it goes into the file; the arrays are written as the flags in
// dwWait say, each as given (a length other than ceil(bits / 32) makes a broken file).
struct FWWRITESTEP {
    uint32_t dwControl = 0;
    uint32_t dwClocks = 0;
    uint32_t dwWait = 0;
    uint32_t dwBits = 0;
    std::vector<uint32_t> vecInput, vecExpected, vecMask;
};

struct FWWRITEPLAN {
    uint32_t dwFormat = FWFORMAT_TAGGED;
    // Empty: the format's identifier. Written as 21 bytes (cut or padded with zeros).
    std::string sIdentifier;
    // Fixed format: device type, component id, version word, steps of A, steps of B.
    uint32_t adwFixed[5] = {};
    // Tagged format: the entries in order; the end tag follows unless bNoEndTag.
    std::vector<std::pair<uint32_t, std::vector<uint32_t>>> vecTags;
    bool bNoEndTag = false;
    std::vector<FWWRITESTEP> avecSteps[2];
    // Check words other than the right ones.
    bool bCheck1Given = false, bCheck2Given = false;
    uint32_t dwCheck1 = 0, dwCheck2 = 0;
};

// A tagged file with tags 1, 2, 3, 4, 5, 6, 7 (the step counts of the given sections).
FWWRITEPLAN MakeTaggedPlan(uint32_t dwDeviceType, uint32_t dwComponentId, uint32_t dwVersion, uint32_t dwMinDriverBuild,
                           uint32_t dwMinBaseFirmware, const std::vector<FWWRITESTEP>& vecA = {},
                           const std::vector<FWWRITESTEP>& vecB = {});
// A fixed-format file (the step counts of the given sections).
FWWRITEPLAN MakeFixedPlan(uint32_t dwDeviceType, uint32_t dwComponentId, uint32_t dwVersion,
                          const std::vector<FWWRITESTEP>& vecA = {}, const std::vector<FWWRITESTEP>& vecB = {});
// lCount steps cycling through every kind and every flag combination, with
// bit counts from 1 to lMaxBits and patterns that follow dwSeed.
std::vector<FWWRITESTEP> MakeFirmwareSteps(int32_t lCount, uint32_t lMaxBits, uint32_t dwSeed);
// The plan that writes an image back as it was read.
FWWRITEPLAN FirmwarePlanFromImage(const FWIMAGE& rImage);

// The bytes of the file.
std::vector<uint8_t> MakeFirmwareFile(const FWWRITEPLAN& rPlan);
// Writes bytes to a file; false when it cannot be written whole.
bool SaveFirmwareFile(const char* pszPath, const std::vector<uint8_t>& vecData);

#endif
