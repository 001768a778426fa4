// Firmware files (".kfw") of the programmable logic: the header readers (to
// show and compare versions before an update), the full reader with the
// programming steps (JTAG programming of the older series) and the texts of
// the firmware-file error codes, which the JTAG engine shares.
//
// Layout (32-bit little-endian words): a 21-byte identifier, the scrambled
// header (fixed format: five words; tagged format: entries {tag, n, n words}
// up to the end tag), plain check word 1, the scrambled step records of
// section A and section B, plain check word 2 (scrambling: firmwarecodec.h).
// Plain C++ (no Qt).
#ifndef ZELM_FIRMWAREFILE_H
#define ZELM_FIRMWAREFILE_H

#include <cstdint>
#include <vector>

// Firmware-file error codes.
#define FWERR_OK            0
#define FWERR_NOT_FOUND     1
#define FWERR_WRITE         2
#define FWERR_IDENTIFIER    3
#define FWERR_CHECKSUM      4
#define FWERR_DEVICE        5
#define FWERR_PARSE_LINE    6
#define FWERR_SEQUENCE      7
#define FWERR_DEVICE_ID     8
#define FWERR_NULL          9
#define FWERR_COMPARE       10
#define FWERR_WRONG_TYPE    11
#define FWERR_READ          12
#define FWERR_UNKNOWN_TAG   13

// Identifiers: only the first 20 of the 21 bytes are compared.
#define FWFILE_IDENT_LEN        21
#define FWFILE_IDENT_COMPARE    20
#define FWFILE_IDENT_FIXED      "Korvanex FirmwareXX"
#define FWFILE_IDENT_TAGGED     "KorvanexFirmwareUU"
#define FWFORMAT_FIXED          1
#define FWFORMAT_TAGGED         2

// Tags of the tagged header.
#define FWTAG_DEVICE_TYPE   1
#define FWTAG_COMPONENT     2
#define FWTAG_VERSION       3
#define FWTAG_STEPS_A       4
#define FWTAG_STEPS_B       5
#define FWTAG_MIN_DRIVER    6
#define FWTAG_MIN_BASE      7
#define FWTAG_END           0x12345678u

// Limits of one file: tag entries before the end tag, steps per section, and
// the size of a file that is held in memory whole (reader, updaters).
#define FWIMAGE_MAX_TAGS        32
#define FWIMAGE_MAX_TAG_ENTRIES (FWIMAGE_MAX_TAGS - 1)
#define FWIMAGE_MAX_STEPS       600000
#define FWFILE_MAX_BYTES        (256u << 20)

// Step kinds (bits 0-15 of word 0) and flags (bits 16-31 of word 2).
#define FWSTEP_RESET        0
#define FWSTEP_WAIT         1
#define FWSTEP_SHIFT_IR     2
#define FWSTEP_SHIFT_DR     3
#define FWSTEP_WAIT_CLOCKS  4
#define FWSTEPFLAG_INPUT    4
#define FWSTEPFLAG_EXPECTED 2
#define FWSTEPFLAG_MASK     1

// The header values as the readers return them.
struct FWFILEINFO {
    uint32_t dwDeviceType = 0;     // tag 1
    uint32_t dwComponentId = 0;
    uint32_t dwVersion = 0;        // version number bits 16-27, custom code bits 8-15
    uint32_t dwMinDriverBuild = 0;
    uint32_t dwMinBaseFirmware = 0;
};

// One step record as stored (the words kept raw, reserved bits included).
struct FWSTEP {
    uint32_t dwControl;    // bits 0-15 kind
    uint32_t dwClocks;     // test clocks of a wait
    uint32_t dwWait;       // bits 0-15 wait time in ms, bits 16-31 flags
    uint32_t dwBits;       // bits shifted
    uint32_t dwArrays;     // index of the first array word in the section's word pool

    uint32_t Kind() const { return dwControl & 0xFFFF; }
    uint32_t WaitMs() const { return dwWait & 0xFFFF; }
    uint32_t Flags() const { return dwWait >> 16; }
    // Words of each bit array: ceil(bits / 32).
    uint64_t ArrayWords() const { return (static_cast<uint64_t>(dwBits) + 31) / 32; }
};

// One section: its steps and the words of all their bit arrays.
struct FWSECTION {
    std::vector<FWSTEP> vecSteps;
    std::vector<uint32_t> vecWords;
};

// A tag entry of a tagged file; pdwData points into the image's tag words.
struct FWTAG {
    uint32_t dwTag;
    uint32_t dwLength;
    const uint32_t* pdwData;
};

// One whole file in memory. Owns its steps and tag data.
struct FWIMAGE {
    uint32_t dwFormat = 0;                     // FWFORMAT_*
    char szIdentifier[FWFILE_IDENT_LEN] = {};  // as read
    // Device type, component id, version word, steps of A, steps of B.
    uint32_t adwHeader[5] = {};
    // Tagged format: the entries in file order, then one with FWTAG_END.
    uint32_t dwTagCount = 0;                   // entries before the end entry
    FWTAG astTags[FWIMAGE_MAX_TAGS] = {};
    std::vector<uint32_t> vecTagWords;
    FWSECTION astSection[2];
};

// Header of the file at pszPath; outputs the reader did not get to stay as they are.
uint32_t ReadFirmwareFileInfo(const char* pszPath, uint32_t* pdwDeviceType, uint32_t* pdwComponentId,
                              uint32_t* pdwVersion, uint32_t* pdwMinDriverBuild, uint32_t* pdwMinBaseFirmware);
// The same over a file image of qwLength bytes in memory (null image: code 1).
uint32_t ReadFirmwareBufferInfo(const char* pcImage, uint64_t qwLength, uint32_t* pdwDeviceType,
                                uint32_t* pdwComponentId, uint32_t* pdwVersion, uint32_t* pdwMinDriverBuild,
                                uint32_t* pdwMinBaseFirmware);
// Convenience forms filling a FWFILEINFO.
uint32_t ReadFirmwareFileInfo(const char* pszPath, FWFILEINFO* pstInfo);
uint32_t ReadFirmwareBufferInfo(const char* pcImage, uint64_t qwLength, FWFILEINFO* pstInfo);

// Frees any image *ppstImage holds and reads the whole file into a new one;
// on any error the pointer is left null.
uint32_t LoadFirmwareImage(FWIMAGE** ppstImage, const char* pszPath);
// The same from a file image in memory.
uint32_t LoadFirmwareBuffer(FWIMAGE** ppstImage, const char* pcImage, uint64_t qwLength);
void FreeFirmwareImage(FWIMAGE* pstImage);

// Copies the text of the code (at most lSize characters with the zero, which
// is always written when lSize > 0). Returns pszBuffer.
char* GetFirmwareErrorText(char* pszBuffer, int32_t lSize, uint32_t dwCode);

// ----- image access for the JTAG engine -----
// The data of the first entry with this tag; null (and length 0) for the
// fixed format or when the tag is absent.
const uint32_t* GetFirmwareTagData(const FWIMAGE* pstImage, uint32_t dwTag, uint32_t* pdwLength);
// Section 0 (A) or 1 (B); null for another index or no image.
const FWSECTION* GetFirmwareSection(const FWIMAGE* pstImage, int32_t lSection);
// A bit array of a step (FWSTEPFLAG_INPUT, _EXPECTED or _MASK); null when the step has none.
const uint32_t* GetFirmwareStepArray(const FWSECTION& rSection, const FWSTEP& rStep, uint32_t dwFlag);

#endif
