/*
 * Packs bit fields into 32-bit words and turns them into card register writes. Append fills the
 * words from bit 0 upwards, Align shifts the content to the top of its last word, and Flush queues
 * the words on the register list. The two control word functions build such a vector on a local
 * list, and their result comes from executing that list.
 */
#include "kernel/bitvector.h"

#include "driverdefs/controlwordbits.h"
#include "driverdefs/kernelrequests.h"
#include "kernel/registerlist.h"

namespace zelmvjlinux {

CBitVector::CBitVector(CRegisterList* poList, uint32_t dwLowRegister, uint32_t dwHighRegister, uint32_t dwSizeBits,
                       int32_t lReversalMode)
    : m_poList(poList), m_dwLowRegister(dwLowRegister), m_dwHighRegister(dwHighRegister), m_dwSize(dwSizeBits),
      m_lReversalMode(lReversalMode), m_vecWords((dwSizeBits + 31) / 32 + 1, 0)
{
}

void CBitVector::Append(uint32_t dwValue, uint32_t dwBits, int32_t lOrderFlag)
{
    // A field that does not fit is dropped whole and without a report; UsedBits then stays
    // unchanged.
    if (dwBits == 0 || dwBits > 32 || m_dwUsed + dwBits > m_dwSize)
        return;
    // Shifting a 32-bit value by 32 is undefined, so the full width skips the mask.
    uint64_t qwBits = dwBits == 32 ? dwValue : (dwValue & ((1u << dwBits) - 1u));
    // With three bits, 110 becomes 011.
    if (lOrderFlag == m_lReversalMode) {
        uint64_t qwReversed = 0;
        for (uint32_t i = 0; i < dwBits; ++i)
            if ((qwBits >> i) & 1u)
                qwReversed |= uint64_t(1) << (dwBits - 1 - i);
        qwBits = qwReversed;
    }
    // With 30 bits used, a 5-bit field puts two bits into word 0 and three into word 1.
    const uint32_t dwWord = m_dwUsed / 32, dwShift = m_dwUsed % 32;
    const uint64_t qwPlaced = qwBits << dwShift;
    m_vecWords[dwWord] |= static_cast<uint32_t>(qwPlaced);
    if (dwShift + dwBits > 32)
        m_vecWords[dwWord + 1] |= static_cast<uint32_t>(qwPlaced >> 32);
    m_dwUsed += dwBits;
}

void CBitVector::Align()
{
    if (m_dwUsed == 0)
        return;
    const uint32_t dwTop = ((m_dwUsed - 1) / 32 + 1) * 32;
    const uint32_t dwShift = dwTop - m_dwUsed;
    if (dwShift == 0)
        return;
    // Runs downwards so that each source bit is read before it is overwritten. With 40 bits used,
    // bits 0-39 move to 24-63 and bits 0-23 become zero.
    for (uint32_t dwPos = dwTop; dwPos-- > 0;) {
        const bool b = dwPos >= dwShift && Bit(dwPos - dwShift);
        uint32_t& rWord = m_vecWords[dwPos / 32];
        rWord = b ? (rWord | (1u << (dwPos % 32))) : (rWord & ~(1u << (dwPos % 32)));
    }
    m_dwUsed = dwTop;
}

void CBitVector::Flush(bool bAlignFirst)
{
    if (bAlignFirst && m_dwUsed < m_dwSize)
        Align();
    if (m_dwUsed == 0 || !m_poList)
        return;
    const uint32_t dwLast = (m_dwUsed - 1) / 32;
    // A single used word is also the last one and goes to the high register. The words stay in the
    // vector, so a second Flush would queue them again.
    for (uint32_t i = 0; i <= dwLast; ++i)
        m_poList->Add(KCMD_WRITE_CARD, i == dwLast ? m_dwHighRegister : m_dwLowRegister, m_vecWords[i]);
}

uint32_t WriteControlWord64(CKernelHandleBase* poKernel, bool bFlag)
{
    CRegisterList oList(poKernel);
    CBitVector oVector(&oList, CONTROLWORD_REG_LOW, CONTROLWORD_REG_HIGH, 64, 1);
    oVector.Append(CONTROLWORD_HEAD, CONTROLWORD_HEAD_BITS, 1);
    oVector.Append(bFlag ? 1 : 0, 1, 1);
    oVector.Append(CONTROLWORD_TAIL, CONTROLWORD_TAIL_BITS, 1);
    oVector.Flush(true);
    return oList.Execute(true, true);
}

uint32_t WriteControlWord32(CKernelHandleBase* poKernel, bool bFlag)
{
    CRegisterList oList(poKernel);
    CBitVector oVector(&oList, CONTROLWORD_REG_32, CONTROLWORD_REG_32, 32, 0);
    // Order flag 1 differs from reversal mode 0, so the enable bit keeps its position.
    oVector.Append(bFlag ? (1u << CONTROLWORD_32_ENABLE_BIT) : 0u, 32, 1);
    oVector.Flush(false);
    return oList.Execute(true, true);
}

} // namespace zelmvjlinux
