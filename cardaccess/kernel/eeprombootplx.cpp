/*
 * Moves 32-bit words between memory and the EEPROM by a handshake on two PCI configuration
 * registers, one for address and flag, one for data. ReadWord and WriteWord start a transfer and
 * PollFlag waits for the flag to turn. ReadEEProm and WriteEEProm wrap these in a change of bridge
 * register 108, whose bit 31 must be clear during the access and is put back afterwards. A write
 * also verifies word by word and keeps the old content in memory for a rollback.
 */
#include "kernel/eeprombootplx.h"

#include <vector>

#include "kernel/kernelhandle.h"
#include "system/ostools.h"

namespace zelmvjlinux {

namespace {
const uint32_t VPD_FLAG = 0x80000000u;
const uint32_t VPD_ADDRESS_MASK = 0x7fff0000u;

// Exchanges the 16-bit halves, so 0x12345678 becomes 0x56781234. Applying it twice gives the value
// back, which is why reading and writing share it.
uint32_t SwapHalves(uint32_t dw) { return (dw << 16) | (dw >> 16); }
} // namespace

CEEPromBootPLX::CEEPromBootPLX(CKernelHandleBase* poKernel, uint32_t dwSizeBits, uint16_t wChecksumPos)
    : CEEPromBase(poKernel, dwSizeBits, wChecksumPos)
{
}

// Waits until bit 31 equals bSet. The time is checked after the register read, so the flag is
// looked at once even if the thread was held up.
bool CEEPromBootPLX::PollFlag(bool bSet)
{
    const uint64_t qwStart = GetMonotonicMs();
    for (;;) {
        const uint32_t dw = m_poKernel->KernelReadSingle(KCMD_READ_PCICFG, PLX_CFG_VPD_ADDRESS);
        if (m_poKernel->RequestFailed())
            return false;
        if (((dw & VPD_FLAG) != 0) == bSet)
            return true;
        if (GetMonotonicMs() - qwStart > PLX_VPD_TIMEOUT_MS)
            return false;
    }
}

bool CEEPromBootPLX::ReadWord(uint32_t dwIndex, uint32_t& rdwWord)
{
    const uint32_t dwAddr = m_poKernel->KernelReadSingle(KCMD_READ_PCICFG, PLX_CFG_VPD_ADDRESS);
    if (m_poKernel->RequestFailed())
        return false;
    // Writing the address with bit 31 clear starts a read, and the hardware sets the bit when the
    // data is there. Index 3 gives byte address 12, so 0x000c0000 goes in above the preserved low
    // 16 bits.
    m_poKernel->KernelWriteSingle(KCMD_WRITE_PCICFG, PLX_CFG_VPD_ADDRESS,
                                  (dwAddr & 0xffffu) | (((dwIndex * 4) << 16) & VPD_ADDRESS_MASK));
    if (m_poKernel->RequestFailed() || !PollFlag(true))
        return false;
    const uint32_t dwData = m_poKernel->KernelReadSingle(KCMD_READ_PCICFG, PLX_CFG_VPD_DATA);
    if (m_poKernel->RequestFailed())
        return false;
    // The output is assigned only here, so a failed read leaves the caller's word untouched.
    rdwWord = SwapHalves(dwData);
    return true;
}

bool CEEPromBootPLX::WriteWord(uint32_t dwIndex, uint32_t dwWord)
{
    // The data must be in place before the address, because the address write with bit 31 set is
    // what starts the transfer. The hardware clears the bit when it has finished.
    m_poKernel->KernelWriteSingle(KCMD_WRITE_PCICFG, PLX_CFG_VPD_DATA, SwapHalves(dwWord));
    if (m_poKernel->RequestFailed())
        return false;
    const uint32_t dwAddr = m_poKernel->KernelReadSingle(KCMD_READ_PCICFG, PLX_CFG_VPD_ADDRESS);
    if (m_poKernel->RequestFailed())
        return false;
    m_poKernel->KernelWriteSingle(KCMD_WRITE_PCICFG, PLX_CFG_VPD_ADDRESS,
                                  (dwAddr & 0xffffu) | (((dwIndex * 4) << 16) & VPD_ADDRESS_MASK) | VPD_FLAG);
    return !m_poKernel->RequestFailed() && PollFlag(false);
}

bool CEEPromBootPLX::ReadAll(uint32_t* pdwWords)
{
    // The size is in bits: 4096 bits make 128 words, and pdwWords must have room for that many.
    for (uint32_t i = 0; i < m_dwSizeBits / 32; ++i)
        if (!ReadWord(i, pdwWords[i]))
            return false;
    return true;
}

bool CEEPromBootPLX::ReadEEProm(uint32_t* pdwWords)
{
    if (!m_poKernel || !pdwWords)
        return false;
    const uint32_t dwSaved = m_poKernel->KernelReadSingle(KCMD_READ_BRIDGE, PLX_REG_CONTROL);
    if (m_poKernel->RequestFailed())
        return false;
    m_poKernel->KernelWriteSingle(KCMD_WRITE_BRIDGE, PLX_REG_CONTROL, dwSaved & ~0x80000000u);
    const bool bOk = !m_poKernel->RequestFailed() && ReadAll(pdwWords);
    m_poKernel->KernelWriteSingle(KCMD_WRITE_BRIDGE, PLX_REG_CONTROL, dwSaved);
    // A failed restore of register 108 also gives false, even though the words were read.
    return bOk && !m_poKernel->RequestFailed();
}

bool CEEPromBootPLX::WriteEEProm(const uint32_t* pdwWords)
{
    if (!m_poKernel || !pdwWords)
        return false;
    const uint32_t dwWords = m_dwSizeBits / 32;
    const uint32_t dwSaved108 = m_poKernel->KernelReadSingle(KCMD_READ_BRIDGE, PLX_REG_CONTROL);
    if (m_poKernel->RequestFailed())
        return false;
    m_poKernel->KernelWriteSingle(KCMD_WRITE_BRIDGE, PLX_REG_CONTROL, dwSaved108 & ~0x80000000u);
    const uint32_t dwSaved12 = m_poKernel->KernelReadSingle(KCMD_READ_BRIDGE, PLX_REG_BUSCONFIG);
    const bool bSaved12 = !m_poKernel->RequestFailed();
    // Register 12 is changed only if its old value is known, since otherwise nothing could be put
    // back later.
    if (bSaved12)
        m_poKernel->KernelWriteSingle(KCMD_WRITE_BRIDGE, PLX_REG_BUSCONFIG, dwSaved12 & ~0x007f0000u);

    // The content found is what a failed write goes back to.
    std::vector<uint32_t> vecOriginal(dwWords, 0);
    bool bOk = bSaved12 && !m_poKernel->RequestFailed() && ReadAll(vecOriginal.data());
    const bool bOriginalKnown = bOk;
    uint32_t dwTouched = 0;
    for (uint32_t i = 0; bOk && i < dwWords; ++i) {
        // Counted before the write, because a word whose write failed may already have changed. A
        // failure at index 5 leaves 6 here, and the rollback covers words 0 to 5.
        dwTouched = i + 1;
        uint32_t dwBack = 0;
        bOk = WriteWord(i, pdwWords[i]) && ReadWord(i, dwBack) && dwBack == pdwWords[i];
    }
    if (bOk) {
        m_poList->Reset(false);
        // Both registers get their saved values back before bit 29 is raised for the reload, held
        // over the wait and dropped again.
        m_poList->Add(KCMD_WRITE_BRIDGE, PLX_REG_CONTROL, dwSaved108);
        m_poList->Add(KCMD_WRITE_BRIDGE, PLX_REG_BUSCONFIG, dwSaved12);
        m_poList->Add(KCMD_WRITE_BRIDGE, PLX_REG_CONTROL, dwSaved108 | PLX_CONTROL_RELOAD);
        m_poList->Add(KCMD_WAIT, 0, 1000);
        m_poList->Add(KCMD_WRITE_BRIDGE, PLX_REG_CONTROL, dwSaved108);
        return m_poList->Execute(true, true) == 0;
    }

    // Put back what was there (once), then the bridge registers; no reload.
    const bool bRequestFailed = m_poKernel->RequestFailed();
    const int32_t lErrno = m_poKernel->RequestErrno();
    // WriteWord gives up as soon as a request failure is on record, so the old one must be cleared
    // or the rollback would stop at its first word.
    m_poKernel->ClearRequestFailure();
    if (bOriginalKnown)
        for (uint32_t i = 0; i < dwTouched; ++i)
            if (!WriteWord(i, vecOriginal[i]))
                break;
    // Cleared again, so that a failure during the rollback does not stand in the way of the
    // register restore.
    m_poKernel->ClearRequestFailure();
    if (bSaved12)
        m_poKernel->KernelWriteSingle(KCMD_WRITE_BRIDGE, PLX_REG_BUSCONFIG, dwSaved12);
    m_poKernel->KernelWriteSingle(KCMD_WRITE_BRIDGE, PLX_REG_CONTROL, dwSaved108);
    // The failure that caused the rollback is put on record again with its errno, so the caller
    // still sees it after the clearing above.
    if (bRequestFailed)
        m_poKernel->MarkRequestFailed(lErrno);
    return false;
}

uint8_t CEEPromBootPLX::UpdateChecksum(uint8_t* pbyImage) const
{
    // The sum starts at 0x5a and takes in every byte but the checksum's own, shifted right by one.
    // A single byte 0xff counts as 0x7f and turns 0x5a into 0x25.
    uint8_t byChecksum = 0x5a;
    const uint32_t dwBytes = m_dwSizeBits / 8;
    for (uint32_t i = 0; i < dwBytes; ++i)
        if (i != m_wChecksumPos)
            byChecksum ^= static_cast<uint8_t>(pbyImage[i] >> 1);
    // A checksum position beyond the image is not written; the value is still returned.
    if (m_wChecksumPos < dwBytes)
        pbyImage[m_wChecksumPos] = byChecksum;
    return byChecksum;
}

} // namespace zelmvjlinux
