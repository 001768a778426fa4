/*
 * Collects register commands in three parallel arrays and runs them through a borrowed kernel
 * handle. Add appends and grows the storage, Execute sends the entries and puts read answers into
 * the data array, and GetData fetches them. Answers must be fetched before a Reset.
 */
#include "kernel/registerlist.h"

#include <cstring>

#include "kernel/kernelhandle.h"
#include "system/ostools.h"

namespace zelmvjlinux {

CRegisterList::CRegisterList(CKernelHandleBase* poKernel) : m_poKernel(poKernel) {}

CRegisterList::~CRegisterList()
{
    delete[] m_pdwStorage;
}

void CRegisterList::Reset(bool bKeepStorage)
{
    m_dwCount = 0;
    if (bKeepStorage)
        return;
    delete[] m_pdwStorage;
    m_pdwStorage = m_pdwCommands = m_pdwOffsets = m_pdwData = nullptr;
    m_dwCapacity = 0;
    m_dwGrowthStep = s_dwInitialGrowthStep;
}

void CRegisterList::RaiseGrowthStep(uint32_t dwStep)
{
    if (dwStep > m_dwGrowthStep)
        m_dwGrowthStep = dwStep;
}

// One block holds all three arrays. The first growth, from 0 to 20 entries, allocates 60 words
// with commands at 0, offsets at 20 and data at 40. The old block is freed only after copying.
void CRegisterList::Grow()
{
    const uint32_t dwNew = m_dwCapacity + m_dwGrowthStep;
    uint32_t* pdw = new uint32_t[3 * static_cast<size_t>(dwNew)]();
    if (m_dwCount > 0) {
        memcpy(pdw, m_pdwCommands, m_dwCount * sizeof(uint32_t));
        memcpy(pdw + dwNew, m_pdwOffsets, m_dwCount * sizeof(uint32_t));
        memcpy(pdw + 2 * static_cast<size_t>(dwNew), m_pdwData, m_dwCount * sizeof(uint32_t));
    }
    delete[] m_pdwStorage;
    m_pdwStorage = pdw;
    m_pdwCommands = pdw;
    m_pdwOffsets = pdw + dwNew;
    m_pdwData = pdw + 2 * static_cast<size_t>(dwNew);
    m_dwCapacity = dwNew;
}

void CRegisterList::Add(uint32_t dwCommand, uint32_t dwOffset, uint32_t dwData)
{
    if (m_dwCount == m_dwCapacity)
        Grow();
    m_pdwCommands[m_dwCount] = dwCommand;
    m_pdwOffsets[m_dwCount] = dwOffset;
    m_pdwData[m_dwCount] = dwData;
    ++m_dwCount;
}

uint32_t CRegisterList::Execute(bool bResetAfter, bool bAsOneList)
{
    if (m_dwCount == 0)
        return 0;
    uint32_t dwResult = 0;
    uint32_t dwDone = 0;
    if (!m_poKernel) {
        dwResult = KERNEL_ERR_NODEVICE;
    } else if (bAsOneList) {
        // The newer driver reads up to a zero command.
        if (m_poKernel->DriverKind() == KERNEL_KIND_NEWER && m_dwCount < m_dwCapacity) {
            m_pdwCommands[m_dwCount] = 0;
            m_pdwOffsets[m_dwCount] = 0;
            m_pdwData[m_dwCount] = 0;
        }
        dwResult = m_poKernel->KernelReadWriteList(m_pdwCommands, m_pdwOffsets, m_pdwData, m_dwCount, m_dwCapacity);
        dwDone = m_dwCount;
    } else {
        // A failure mark left from earlier requests stops the loop before its first entry; clear
        // it before a new run. An entry that fails still counts in dwDone.
        for (; dwDone < m_dwCount && dwResult == 0 && !m_poKernel->RequestFailed(); ++dwDone) {
            const uint32_t dwCmd = m_pdwCommands[dwDone];
            if (dwCmd == KCMD_WRITE_BRIDGE || dwCmd == KCMD_WRITE_CARD || dwCmd == KCMD_WRITE_PCICFG)
                dwResult = m_poKernel->KernelWriteSingle(dwCmd, m_pdwOffsets[dwDone], m_pdwData[dwDone]);
            else if (dwCmd == KCMD_WAIT)
                SleepMs(m_pdwData[dwDone] / 1000 + 1);
            else
                m_pdwData[dwDone] = m_poKernel->KernelReadSingle(dwCmd, m_pdwOffsets[dwDone]);
        }
    }
    if (dwResult == 0 && m_poKernel && m_poKernel->RequestFailed())
        dwResult = KERNEL_ERR_REQUEST;
    m_dwExecuted = dwDone;
    // Drops the answers too: GetData then returns 0xffffffff, while ExecutedCount() stays valid.
    if (bResetAfter)
        Reset(false);
    return dwResult;
}

uint32_t CRegisterList::GetData(uint32_t dwIndex) const
{
    return dwIndex < m_dwCount ? m_pdwData[dwIndex] : 0xffffffffu;
}

} // namespace zelmvjlinux
