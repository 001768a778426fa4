// The 64-bit control word that switches the write enable of an older card's
// boot EEPROM (cards whose configuration signature is 0). It is sent as 44 bits
// appended to a 64-bit bit vector with reversal mode 1, aligned to the top:
// 12 fixed head bits, the enable flag, 31 fixed tail bits. Cards with signature
// 64 use bit 3 of card register 104 instead. Shared with the stand-in's model.
#ifndef ZELM_CONTROLWORDBITS_H
#define ZELM_CONTROLWORDBITS_H

#include <cstdint>

#define CONTROLWORD_REG_LOW         80
#define CONTROLWORD_REG_HIGH        84
#define CONTROLWORD_REG_32          104
#define CONTROLWORD_32_ENABLE_BIT   3

#define CONTROLWORD_HEAD_BITS   12
#define CONTROLWORD_HEAD        0xA5Cu          // appended first
#define CONTROLWORD_TAIL_BITS   31
#define CONTROLWORD_TAIL        0x2E61B3C5u     // appended after the flag
#define CONTROLWORD_USED_BITS   (CONTROLWORD_HEAD_BITS + 1 + CONTROLWORD_TAIL_BITS)

#endif
