// A list of kernel register commands, executed as one list request or entry by
// entry through a borrowed kernel handle.
#ifndef ZELM_REGISTERLIST_H
#define ZELM_REGISTERLIST_H

#include <cstdint>

namespace zelmvjlinux {

class CKernelHandleBase;

class CRegisterList {
public:
    explicit CRegisterList(CKernelHandleBase* poKernel);
    ~CRegisterList();
    CRegisterList(const CRegisterList&) = delete;
    CRegisterList& operator=(const CRegisterList&) = delete;

    // With bKeepStorage only the count goes to 0; otherwise the storage is
    // freed, the capacity set to 0 and the growth step back to 20.
    void Reset(bool bKeepStorage);
    // The growth step becomes dwStep when it is larger.
    void RaiseGrowthStep(uint32_t dwStep);
    void Add(uint32_t dwCommand, uint32_t dwOffset, uint32_t dwData);
    // Runs the list (nothing for an empty one). Returns 0, or the first error:
    // the kernel handle's result, KERNEL_ERR_REQUEST when a request failed.
    // Entry by entry, a failed request ends the run: no write follows a read
    // whose answer is not known.
    uint32_t Execute(bool bResetAfter, bool bAsOneList);
    // The data word of an entry (the answer of an executed read); 0xffffffff
    // when the index is not below the count.
    uint32_t GetData(uint32_t dwIndex) const;

    CKernelHandleBase* Kernel() const { return m_poKernel; }
    uint32_t Count() const { return m_dwCount; }
    uint32_t Capacity() const { return m_dwCapacity; }
    uint32_t GrowthStep() const { return m_dwGrowthStep; }
    uint32_t ExecutedCount() const { return m_dwExecuted; }
    uint32_t GetCommand(uint32_t dwIndex) const { return dwIndex < m_dwCount ? m_pdwCommands[dwIndex] : 0xffffffffu; }
    uint32_t GetOffset(uint32_t dwIndex) const { return dwIndex < m_dwCount ? m_pdwOffsets[dwIndex] : 0xffffffffu; }

private:
    static const uint32_t s_dwInitialGrowthStep = 20;
    void Grow();

    CKernelHandleBase* m_poKernel;
    uint32_t* m_pdwStorage = nullptr;   // commands, offsets, data: three arrays of m_dwCapacity
    uint32_t* m_pdwCommands = nullptr;
    uint32_t* m_pdwOffsets = nullptr;
    uint32_t* m_pdwData = nullptr;
    uint32_t m_dwCount = 0;
    uint32_t m_dwCapacity = 0;
    uint32_t m_dwGrowthStep = s_dwInitialGrowthStep;
    uint32_t m_dwExecuted = 0;
};

} // namespace zelmvjlinux

#endif
