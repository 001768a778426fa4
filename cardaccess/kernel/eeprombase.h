// Base of the serial EEPROMs reached through a kernel handle.
#ifndef ZELM_EEPROMBASE_H
#define ZELM_EEPROMBASE_H

#include <cstdint>

#include "kernel/registerlist.h"

namespace zelmvjlinux {

class CKernelHandleBase;

// A subclass supplies the real transfer by overriding ReadEEProm and WriteEEProm, since the
// versions here just return false.
class CEEPromBase {
public:
    CEEPromBase(CKernelHandleBase* poKernel, uint32_t dwSizeBits, uint16_t wChecksumPos);
    virtual ~CEEPromBase();
    // Copying is deleted because the destructor deletes m_poList, and two copies would delete the
    // same list.
    CEEPromBase(const CEEPromBase&) = delete;
    CEEPromBase& operator=(const CEEPromBase&) = delete;

    virtual bool ReadEEProm(uint32_t* pdwWords);
    virtual bool WriteEEProm(const uint32_t* pdwWords);

    uint32_t SizeBits() const { return m_dwSizeBits; }
    uint16_t ChecksumPos() const { return m_wChecksumPos; }

protected:
    // Borrowed: the destructor leaves it alone.
    CKernelHandleBase* m_poKernel;
    uint32_t m_dwSizeBits;
    uint16_t m_wChecksumPos;
    CRegisterList* m_poList;
};

} // namespace zelmvjlinux

#endif
