// The boot EEPROM behind the PCI bridge of an older card, read and written
// word by word over the bridge's vital-product-data registers (PCI
// configuration registers 76: address and flag, 80: data).
#ifndef ZELM_EEPROMBOOTPLX_H
#define ZELM_EEPROMBOOTPLX_H

#include "kernel/eeprombase.h"

namespace zelmvjlinux {

// Bridge and configuration registers of the EEPROM access.
#define PLX_REG_CONTROL     108    // bridge: bit 31 access lock, bit 30 reset, bit 29 reload from the EEPROM
#define PLX_CONTROL_RESET   0x40000000u
#define PLX_CONTROL_RELOAD  0x20000000u
#define PLX_REG_BUSCONFIG   12     // bridge: bits 16-22 cleared while writing
#define PLX_CFG_VPD_ADDRESS 76     // bits 16-30 byte address, bit 31 flag
#define PLX_CFG_VPD_DATA    80
#define PLX_VPD_TIMEOUT_MS  1000

class CEEPromBootPLX : public CEEPromBase {
public:
    CEEPromBootPLX(CKernelHandleBase* poKernel, uint32_t dwSizeBits, uint16_t wChecksumPos);

    // Reads size/32 words; false when a word does not arrive within a second
    // or a request fails (bridge register 108 is restored in every case).
    bool ReadEEProm(uint32_t* pdwWords) override;
    // Writes and verifies every word, then reloads the bridge from the EEPROM.
    // On a time-out, a failed request or a word that reads back different, the
    // content found before is written back once, bridge registers 108 and 12
    // are restored, and the bridge is not reloaded: false.
    bool WriteEEProm(const uint32_t* pdwWords) override;
    // Computes the checksum of a size/8-byte image and stores it at the checksum position.
    uint8_t UpdateChecksum(uint8_t* pbyImage) const;

private:
    // Each false on a time-out or a failed request.
    bool ReadWord(uint32_t dwIndex, uint32_t& rdwWord);
    bool WriteWord(uint32_t dwIndex, uint32_t dwWord);
    bool PollFlag(bool bSet);
    bool ReadAll(uint32_t* pdwWords);
};

} // namespace zelmvjlinux

#endif
