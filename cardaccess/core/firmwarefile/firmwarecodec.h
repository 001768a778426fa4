// The scrambling of firmware files (".kfw") and their running check value,
// shared by the reader, the writer and the stand-in driver.
//
// Every word between the identifier and a check word is scrambled with a key
// and a rotation that depend on its position (the number of scrambled words
// before it in the file). The running check value starts at FWCODEC_CHECK_START
// and takes in every unscrambled word; each step is a bijection both in the
// word and in the value before it, so one changed word always changes every
// later check value. Plain C++, header only (the reader's inner loop).
#ifndef ZELM_FIRMWARECODEC_H
#define ZELM_FIRMWARECODEC_H

#include <cstdint>

#define FWCODEC_CHECK_START 0x4B46574Du

class CFwCodec {
public:
    static uint32_t Key(uint32_t dwPos)
    {
        uint32_t x = dwPos * 0x9E3779B1u + 0x7F4A7C15u;
        x ^= x >> 15;
        x *= 0x2C1B3C6Du;
        x ^= x >> 12;
        return x;
    }
    static uint32_t Rotation(uint32_t dwPos) { return 1 + (dwPos & 15); }
    static uint32_t Rotl(uint32_t x, uint32_t r) { return (x << r) | (x >> (32 - r)); }
    static uint32_t Rotr(uint32_t x, uint32_t r) { return (x >> r) | (x << (32 - r)); }

    // The scrambled form of dwPlain at position dwPos, and back.
    static uint32_t Scramble(uint32_t dwPlain, uint32_t dwPos) { return Rotl(dwPlain ^ Key(dwPos), Rotation(dwPos)); }
    static uint32_t Unscramble(uint32_t dwStored, uint32_t dwPos) { return Rotr(dwStored, Rotation(dwPos)) ^ Key(dwPos); }
    // One step of the running check value.
    static uint32_t Step(uint32_t dwCheck, uint32_t dwPlain) { return (Rotl(dwCheck, 7) ^ dwPlain) * 0x01000193u + 0x6D2B79F5u; }

    // Reading: the plain word of the next stored word; advances position and check.
    uint32_t Decode(uint32_t dwStored)
    {
        const uint32_t dwPlain = Unscramble(dwStored, m_dwPos++);
        m_dwCheck = Step(m_dwCheck, dwPlain);
        return dwPlain;
    }
    // Writing: the stored form of the next plain word.
    uint32_t Encode(uint32_t dwPlain)
    {
        m_dwCheck = Step(m_dwCheck, dwPlain);
        return Scramble(dwPlain, m_dwPos++);
    }
    uint32_t Check() const { return m_dwCheck; }
    uint32_t Position() const { return m_dwPos; }

private:
    uint32_t m_dwPos = 0;
    uint32_t m_dwCheck = FWCODEC_CHECK_START;
};

#endif
