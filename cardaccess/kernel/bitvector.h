// A string of bits that is flushed into card register writes: every used word
// goes to the low register, the last one to the high register.
#ifndef ZELM_BITVECTOR_H
#define ZELM_BITVECTOR_H

#include <cstdint>
#include <vector>

namespace zelmvjlinux {

class CRegisterList;
class CKernelHandleBase;

class CBitVector {
public:
    CBitVector(CRegisterList* poList, uint32_t dwLowRegister, uint32_t dwHighRegister, uint32_t dwSizeBits,
               int32_t lReversalMode);

    // Appends the low dwBits bits of dwValue (at most 32), least significant
    // first; when lOrderFlag equals the reversal mode their order is reversed
    // first. Bits that do not fit leave the vector as it is.
    void Append(uint32_t dwValue, uint32_t dwBits, int32_t lOrderFlag);
    // Moves the used bits up so that they end at the top of the last used word.
    void Align();
    // Adds one KCMD_WRITE_CARD per used word to the register list.
    void Flush(bool bAlignFirst);

    uint32_t UsedBits() const { return m_dwUsed; }
    uint32_t SizeBits() const { return m_dwSize; }
    bool Bit(uint32_t dwPos) const { return (m_vecWords[dwPos / 32] >> (dwPos % 32)) & 1u; }
    uint32_t Word(uint32_t dwIndex) const { return m_vecWords[dwIndex]; }

private:
    CRegisterList* m_poList;
    uint32_t m_dwLowRegister;
    uint32_t m_dwHighRegister;
    uint32_t m_dwSize;
    int32_t m_lReversalMode;
    uint32_t m_dwUsed = 0;
    std::vector<uint32_t> m_vecWords;
};

// Sends the fixed 64-bit control word with the EEPROM write enable bit set to
// bFlag (card registers 80 and 84) in one list request; the list's result.
uint32_t WriteControlWord64(CKernelHandleBase* poKernel, bool bFlag);
// Writes card register 104 with bit 3 = bFlag, the other bits 0; the list's result.
uint32_t WriteControlWord32(CKernelHandleBase* poKernel, bool bFlag);

} // namespace zelmvjlinux

#endif
