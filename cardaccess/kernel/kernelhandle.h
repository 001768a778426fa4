// Kernel handle: register and DMA requests to the card's kernel driver over the
// descriptor the driver library holds for an open card (or one opened here).
// Used by the firmware update of the older series (boot EEPROM, JTAG chain).
#ifndef ZELM_KERNELHANDLE_H
#define ZELM_KERNELHANDLE_H

#include <cstdint>

#include "driverdefs/drvdefs.h"
#include "driverdefs/kernelrequests.h"

namespace zelmvjlinux {

// Owned by one kernel handle.
struct KERNELDEVICE {
    int32_t lFd;               // kernel driver descriptor; 0 means none
    void* pvContBuf;           // mapped continuous buffer, null when not mapped
    uint64_t qwContBufLen;     // length of that mapping
};

// Driver kinds: the driver of the older series (module "zelm") and of the newer ones ("zelm4").
#define KERNEL_KIND_OLDER 1
#define KERNEL_KIND_NEWER 2

// Last open error.
#define KERNEL_OPEN_OK        0
#define KERNEL_OPEN_BUSY      1
#define KERNEL_OPEN_OTHER     2
#define KERNEL_OPEN_NODEVICE  3

// Results of the register requests.
#define KERNEL_ERR_NODEVICE   9    // no device record, or no descriptor
#define KERNEL_ERR_CONTBUF    12   // KernelDMASetBuffer: the driver answered with 64-bit addresses
#define KERNEL_ERR_REQUEST    15   // the ioctl failed

class CKernelHandleBase {
public:
    CKernelHandleBase() = default;
    virtual ~CKernelHandleBase() = default;
    CKernelHandleBase(const CKernelHandleBase&) = delete;
    CKernelHandleBase& operator=(const CKernelHandleBase&) = delete;

    virtual KERNELDEVICE* GetKernelDevice() { return nullptr; }
    virtual bool KernelOpen(const char* pszDevicePath, int32_t lDriverKind, bool bReadOnly) = 0;
    virtual uint32_t KernelClose() = 0;
    virtual uint32_t KernelCardCount(int32_t lDriverKind) = 0;
    virtual bool KernelGetDeviceProperties(uint32_t* pdwBus, uint32_t* pdwSlot, uint32_t* pdwDevice,
                                           uint32_t* pdwFunction) = 0;
    virtual uint32_t KernelGetVersion(int32_t* plInterfaceVersion, char* pszText) = 0;
    virtual uint32_t KernelGetMaxDMABuffers() = 0;
    virtual uint32_t KernelReadRegistry() = 0;
    virtual uint32_t KernelWriteRegistry() = 0;
    virtual uint32_t KernelReserved11() { return 0; }
    virtual uint32_t KernelReadSingle(uint32_t dwCommand, uint32_t dwOffset) = 0;
    virtual uint32_t KernelReadWriteList(uint32_t* pdwCommands, uint32_t* pdwOffsets, uint32_t* pdwData,
                                         uint32_t dwCount, uint32_t dwCapacity) = 0;
    virtual uint32_t KernelTransferTest() = 0;
    virtual uint32_t KernelDMAReadStatus(uint32_t* pdwCardStatus, uint64_t* pqwFifoStatus, uint64_t* pqwDmaCounter0,
                                         uint64_t* pqwDmaCounter1, uint64_t qwValue) = 0;
    virtual uint32_t KernelReserved16() = 0;
    virtual void KernelEventWait() = 0;
    virtual void KernelEventSignal() = 0;
    virtual void KernelReserved19() = 0;
    virtual uint32_t KernelDMAConfig(uint32_t dwChannel, uint32_t dwBusWidth) = 0;
    virtual uint32_t KernelDMASetBuffer(uint32_t dwChannel, uint32_t dwBufferMode, void* pvBuffer, uint64_t qwLength,
                                        uint32_t dwLast) = 0;
    virtual uint32_t KernelDMAGetContBuffer(uint32_t dwChannel, void** ppvBuffer, uint64_t* pqwLength) = 0;
    virtual uint32_t KernelDMAStart(uint32_t dwChannel, uint64_t qwFirst, uint64_t qwSecond, uint64_t qwThird) = 0;
    virtual uint32_t KernelDMAStop(uint32_t dwChannel) = 0;
    virtual uint32_t KernelDMAAvailBytes(uint32_t dwChannel, uint64_t qwBytes, bool bFlag) = 0;
    virtual uint32_t KernelDMAClear(uint32_t dwChannel) = 0;
    virtual uint32_t KernelWriteSingle(uint32_t dwCommand, uint32_t dwOffset, uint32_t dwData) = 0;

    int32_t DriverKind() const { return m_lDriverKind; }
    int32_t DMAChannelOffset() const { return m_lDMAChannelOffset; }
    int32_t LastOpenError() const { return m_lLastOpenError; }

    // A register request that failed (or could not be sent) marks the handle:
    // a read that failed answers 0, which must not pass for a register value.
    // Users check the mark after their requests; it stays until cleared.
    bool RequestFailed() const { return m_bRequestFailed; }
    // The system's error number of the first failed request (ENODEV without descriptor).
    int32_t RequestErrno() const { return m_lRequestErrno; }
    void ClearRequestFailure()
    {
        m_bRequestFailed = false;
        m_lRequestErrno = 0;
    }

    // Marks the handle (keeps the first error number).
    void MarkRequestFailed(int32_t lErrno)
    {
        if (!m_bRequestFailed)
            m_lRequestErrno = lErrno;
        m_bRequestFailed = true;
    }

protected:

    int32_t m_lDriverKind = KERNEL_KIND_NEWER;
    int32_t m_lDMAChannelOffset = 0;
    int32_t m_lLastOpenError = KERNEL_OPEN_OK;

private:
    bool m_bRequestFailed = false;
    int32_t m_lRequestErrno = 0;
};

class CKernelHandleLinux : public CKernelHandleBase {
public:
    // Without a device record (KernelOpen makes one); with one, the handle
    // takes the record but not the descriptor in it, which stays its owner's.
    explicit CKernelHandleLinux(KERNELDEVICE* pstDevice = nullptr, int32_t lDriverKind = KERNEL_KIND_NEWER);
    ~CKernelHandleLinux() override;

    KERNELDEVICE* GetKernelDevice() override { return m_pstDevice; }
    bool KernelOpen(const char* pszDevicePath, int32_t lDriverKind, bool bReadOnly) override;
    uint32_t KernelClose() override;
    uint32_t KernelCardCount(int32_t lDriverKind) override;
    bool KernelGetDeviceProperties(uint32_t* pdwBus, uint32_t* pdwSlot, uint32_t* pdwDevice,
                                   uint32_t* pdwFunction) override;
    uint32_t KernelGetVersion(int32_t* plInterfaceVersion, char* pszText) override;
    uint32_t KernelGetMaxDMABuffers() override;
    uint32_t KernelReadRegistry() override;
    uint32_t KernelWriteRegistry() override;
    uint32_t KernelReadSingle(uint32_t dwCommand, uint32_t dwOffset) override;
    uint32_t KernelReadWriteList(uint32_t* pdwCommands, uint32_t* pdwOffsets, uint32_t* pdwData, uint32_t dwCount,
                                 uint32_t dwCapacity) override;
    uint32_t KernelTransferTest() override;
    uint32_t KernelDMAReadStatus(uint32_t* pdwCardStatus, uint64_t* pqwFifoStatus, uint64_t* pqwDmaCounter0,
                                 uint64_t* pqwDmaCounter1, uint64_t qwValue) override;
    uint32_t KernelReserved16() override { return 0; }
    void KernelEventWait() override;
    void KernelEventSignal() override;
    void KernelReserved19() override {}
    uint32_t KernelDMAConfig(uint32_t dwChannel, uint32_t dwBusWidth) override;
    uint32_t KernelDMASetBuffer(uint32_t dwChannel, uint32_t dwBufferMode, void* pvBuffer, uint64_t qwLength,
                                uint32_t dwLast) override;
    uint32_t KernelDMAGetContBuffer(uint32_t dwChannel, void** ppvBuffer, uint64_t* pqwLength) override;
    uint32_t KernelDMAStart(uint32_t dwChannel, uint64_t qwFirst, uint64_t qwSecond, uint64_t qwThird) override;
    uint32_t KernelDMAStop(uint32_t dwChannel) override;
    uint32_t KernelDMAAvailBytes(uint32_t dwChannel, uint64_t qwBytes, bool bFlag) override;
    uint32_t KernelDMAClear(uint32_t dwChannel) override;
    uint32_t KernelWriteSingle(uint32_t dwCommand, uint32_t dwOffset, uint32_t dwData) override;
    virtual uint32_t KernelGetMaxDMABufsize();

private:
    // Sends one request; false (and the handle marked) when there is no
    // descriptor or the ioctl fails. Without a descriptor the record stays as it is.
    bool Request(uint32_t dwRequest, void* pvRecord);

    KERNELDEVICE* m_pstDevice = nullptr;
    bool m_bOwnsDescriptor = false;   // opened by KernelOpen
};

// Directory that lists the cards bound to the kernel driver of a kind (null for other kinds).
const char* KernelDriverSysfsDir(int32_t lDriverKind);

} // namespace zelmvjlinux

// A kernel handle over the descriptor the driver library reports for the open
// card (REG_KERNEL_HANDLE); owned by the caller. When the driver reports an
// error or a value that is no descriptor, the handle has fd 0 and sends nothing.
zelmvjlinux::CKernelHandleLinux* CreateKernelHandle(int32_t lCardType, drv_handle hDevice);

#endif
