/*
 * Holds what the serial EEPROM classes share, a borrowed kernel handle and an owned register list,
 * and fails both transfers unless a subclass overrides them.
 */
#include "kernel/eeprombase.h"

namespace zelmvjlinux {

CEEPromBase::CEEPromBase(CKernelHandleBase* poKernel, uint32_t dwSizeBits, uint16_t wChecksumPos)
    : m_poKernel(poKernel), m_dwSizeBits(dwSizeBits), m_wChecksumPos(wChecksumPos),
      m_poList(new CRegisterList(poKernel))
{
}

CEEPromBase::~CEEPromBase()
{
    delete m_poList;
}

bool CEEPromBase::ReadEEProm(uint32_t*)
{
    return false;
}

bool CEEPromBase::WriteEEProm(const uint32_t*)
{
    return false;
}

} // namespace zelmvjlinux
