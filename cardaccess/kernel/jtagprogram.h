// What the JTAG player takes from a firmware image: the device type the image
// is made for and the programming steps of its section A, each step as its
// four header words say with its bit arrays. A view: the image keeps ownership.
#ifndef ZELM_JTAGPROGRAM_H
#define ZELM_JTAGPROGRAM_H

#include <cstdint>

// Step kinds.
#define JTAGSTEP_RESET       0
#define JTAGSTEP_WAIT        1
#define JTAGSTEP_INSTRUCTION 2
#define JTAGSTEP_DATA        3
#define JTAGSTEP_WAIT2       4

// Step flags (bits 16-31 of the third header word).
#define JTAGSTEP_HAS_MASK    1
#define JTAGSTEP_HAS_OUTPUT  2
#define JTAGSTEP_HAS_INPUT   4

struct JTAGSTEP {
    uint16_t wKind;              // word 0 bits 0-15
    uint32_t dwClocks;           // word 1: test clocks of a wait
    uint16_t wWaitMs;            // word 2 bits 0-15
    uint16_t wFlags;             // word 2 bits 16-31
    uint32_t dwBits;             // word 3: bits shifted
    const uint32_t* pdwInput;    // ceil(dwBits / 32) words each, least significant bit first;
    const uint32_t* pdwOutput;   // null when the flag is not set
    const uint32_t* pdwMask;
};

struct JTAGPROGRAM {
    bool bHasDeviceType;         // the image names the device it is made for
    uint32_t dwDeviceType;       // a type of the JTAG device table
    const JTAGSTEP* pstSteps;
    uint32_t dwStepCount;
};

#endif
