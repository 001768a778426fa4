/*
 * Carries register, event and DMA requests to a card's kernel driver as ioctl calls on one
 * descriptor. KernelOpen, or the constructor with a ready record, supplies the descriptor; the
 * request methods then fill a small record and hand it to Request, which marks the handle on
 * failure. Many methods return 0 even then, so callers check RequestFailed() to tell.
 * KernelDMASetBuffer also picks the channel offset that the later start, stop, available-bytes and
 * clear calls add, so it has to come before them. KernelClose or the destructor releases the
 * buffer mapping, an owned descriptor and the record.
 */
#include "kernel/kernelhandle.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include "system/debuglog.h"

namespace zelmvjlinux {

// Tests the level first, so the arguments are not evaluated when the message is off. The mutex is
// held while they are evaluated, so no argument may log by itself. The do/while makes the macro
// one statement that fits an if without braces.
#define KLOG(threshold, ...)                                       \
    do {                                                           \
        if (DebugLevelAbove(threshold)) {                          \
            std::lock_guard<std::mutex> oLogLock(g_oDebugLogMutex); \
            DebugLog(__VA_ARGS__);                                 \
        }                                                          \
    } while (0)

namespace {
// Handle values in the messages that print them with %x.
unsigned HandleWord(const void* pv) { return static_cast<unsigned>(reinterpret_cast<uintptr_t>(pv)); }
} // namespace

// The result is a string literal and must not be freed. KernelCardCount turns the null of an
// unknown kind into a count of 0.
const char* KernelDriverSysfsDir(int32_t lDriverKind)
{
    if (lDriverKind == KERNEL_KIND_OLDER)
        return "/sys/module/zelm/drivers/pci:zelm_cards";
    if (lDriverKind == KERNEL_KIND_NEWER)
        return "/sys/module/zelm4/drivers/pci:zelm4_cards";
    return nullptr;
}

// The handle deletes the record later, so it must come from new. m_bOwnsDescriptor stays false
// here, which keeps KernelClose and the destructor from closing a descriptor that belongs to
// someone else.
CKernelHandleLinux::CKernelHandleLinux(KERNELDEVICE* pstDevice, int32_t lDriverKind) : m_pstDevice(pstDevice)
{
    // The member belongs to the base class, so it cannot stand in this constructor's initializer
    // list.
    m_lDriverKind = lDriverKind;
}

// Releases the same things as KernelClose. After a KernelClose the record is null and nothing is
// left to do. The record goes last because the mapping and the descriptor are read from it.
CKernelHandleLinux::~CKernelHandleLinux()
{
    if (m_pstDevice && m_pstDevice->pvContBuf)
        munmap(m_pstDevice->pvContBuf, static_cast<size_t>(m_pstDevice->qwContBufLen));
    if (m_pstDevice && m_bOwnsDescriptor && m_pstDevice->lFd > 0)
        close(m_pstDevice->lFd);
    delete m_pstDevice;
}

// The common path to the driver for the methods below. pvRecord must be the record type that
// belongs to dwRequest, because the ioctl interface passes only an untyped pointer and nothing
// here checks the match.
bool CKernelHandleLinux::Request(uint32_t dwRequest, void* pvRecord)
{
    if (!m_pstDevice || m_pstDevice->lFd == 0) {
        MarkRequestFailed(ENODEV);
        return false;
    }
    if (ioctl(m_pstDevice->lFd, static_cast<unsigned long>(dwRequest), pvRecord) < 0) {
        // Copied at once, because the calls that follow, logging included, can overwrite errno.
        const int lErr = errno;
        MarkRequestFailed(lErr);
        KLOG(0, "Kernel request 0x%08x failed (%d -> %s)\n", dwRequest, lErr, strerror(lErr));
        return false;
    }
    return true;
}

// Opens and checks the new device before giving up the current one. On failure the handle keeps
// its old record, driver kind and channel offset, and m_lLastOpenError holds the reason.
bool CKernelHandleLinux::KernelOpen(const char* pszDevicePath, int32_t lDriverKind, bool bReadOnly)
{
    m_lLastOpenError = KERNEL_OPEN_OK;
    const int lFd = pszDevicePath ? open(pszDevicePath, (bReadOnly ? O_RDONLY : O_RDWR) | O_CLOEXEC) : -1;
    if (lFd < 0) {
        const int lErr = pszDevicePath ? errno : ENOENT;
        KLOG(0, "KernelOpen %s: open() failed (%d -> %s)\n", pszDevicePath ? pszDevicePath : "(null)", lErr,
             strerror(lErr));
        // A null path was given ENOENT above, so it ends as KERNEL_OPEN_NODEVICE, like a device
        // file that does not exist.
        m_lLastOpenError = lErr == ENOENT ? KERNEL_OPEN_NODEVICE : lErr == EBUSY ? KERNEL_OPEN_BUSY : KERNEL_OPEN_OTHER;
        return false;
    }
    // Asks the driver for its own kind. Expecting 1 from a driver that answers 2 gives
    // KERNEL_OPEN_NODEVICE. An lDriverKind other than 1 or 2 skips the comparison, but the ioctl
    // must still succeed.
    KREQ_DRIVERKIND stKind = {};
    if (ioctl(lFd, KIOCTL_DRIVER_KIND, &stKind) < 0)
        m_lLastOpenError = KERNEL_OPEN_OTHER;
    else if ((lDriverKind == KERNEL_KIND_OLDER || lDriverKind == KERNEL_KIND_NEWER) &&
             static_cast<uint32_t>(lDriverKind) != stKind.dwKind)
        m_lLastOpenError = KERNEL_OPEN_NODEVICE;
    if (m_lLastOpenError != KERNEL_OPEN_OK) {
        close(lFd);
        return false;
    }
    // Must run before m_pstDevice is overwritten, or the old mapping and an owned descriptor would
    // leak. The channel offset and the failure mark start afresh, as they describe requests to the
    // previous device.
    KernelClose();
    m_lDriverKind = lDriverKind;
    m_lDMAChannelOffset = 0;
    m_pstDevice = new KERNELDEVICE{lFd, nullptr, 0};
    m_bOwnsDescriptor = true;
    ClearRequestFailure();
    KLOG(2, "KernelOpen %p\n", static_cast<void*>(this));
    return true;
}

// A repeated call finds no record and does nothing. A buffer pointer obtained from
// KernelDMAGetContBuffer is invalid afterwards. The driver kind and the failure mark stay as they
// were.
uint32_t CKernelHandleLinux::KernelClose()
{
    if (!m_pstDevice)
        return 0;
    if (m_pstDevice->pvContBuf)
        munmap(m_pstDevice->pvContBuf, static_cast<size_t>(m_pstDevice->qwContBufLen));
    // A descriptor of the driver library stays open: the library closes it with its handle.
    if (m_bOwnsDescriptor && m_pstDevice->lFd > 0)
        close(m_pstDevice->lFd);
    KLOG(2, "Kernel Close %p\n", static_cast<void*>(this));
    delete m_pstDevice;
    m_pstDevice = nullptr;
    m_bOwnsDescriptor = false;
    return 0;
}

// Needs no open device. A missing directory, as when the module is not loaded, counts as 0 cards.
uint32_t CKernelHandleLinux::KernelCardCount(int32_t lDriverKind)
{
    const char* pszDir = KernelDriverSysfsDir(lDriverKind);
    DIR* pDir = pszDir ? opendir(pszDir) : nullptr;
    if (!pDir)
        return 0;
    uint32_t dwCount = 0;
    // sysfs names a bound PCI device by its address, such as 0000:03:00.0, while entries like
    // bind, unbind or module have no colon. Counting names with a colon therefore counts the
    // cards.
    while (const struct dirent* pEntry = readdir(pDir))
        if (strchr(pEntry->d_name, ':'))
            ++dwCount;
    closedir(pDir);
    return dwCount;
}

// True on every path. Without a device the outputs stay untouched; after a failed request only the
// failure mark tells that the values are no answer. Each output pointer may be null.
bool CKernelHandleLinux::KernelGetDeviceProperties(uint32_t* pdwBus, uint32_t* pdwSlot, uint32_t* pdwDevice,
                                                   uint32_t* pdwFunction)
{
    if (!m_pstDevice)
        return true;
    KREQ_PCILOCATION st = {};
    Request(KIOCTL_PCI_LOCATION, &st);
    if (pdwBus)
        *pdwBus = st.dwBus;
    if (pdwSlot)
        *pdwSlot = st.dwSlot;
    if (pdwDevice)
        *pdwDevice = st.dwDevice;
    if (pdwFunction)
        *pdwFunction = st.dwFunction;
    KLOG(5, "KernelGetDeviceProperties (hKernel:%x Bus=%d Slot=%d Dev=%d Func=%d)\n", HandleWord(this), st.dwBus,
         st.dwSlot, st.dwDevice, st.dwFunction);
    return true;
}

// Returns 0 without a device, leaving plInterfaceVersion unwritten, and 0xffffffff with interface
// -1 when the request fails. pszText only ever receives an empty string.
uint32_t CKernelHandleLinux::KernelGetVersion(int32_t* plInterfaceVersion, char* pszText)
{
    if (pszText)
        *pszText = '\0';
    if (!m_pstDevice)
        return 0;
    KREQ_VERSION st = {};
    uint32_t dwVersion;
    int32_t lInterface;
    if (Request(KIOCTL_GET_VERSION, &st)) {
        dwVersion = st.dwKernelVersion;
        lInterface = static_cast<int32_t>(st.dwInterfaceVersion);
    } else {
        dwVersion = 0xffffffffu;
        lInterface = -1;
    }
    if (plInterfaceVersion)
        *plInterfaceVersion = lInterface;
    KLOG(5, "KernelGetVersion (%p) -> Kernel V%x Interface: V%d\n", static_cast<void*>(this), dwVersion, lInterface);
    return dwVersion;
}

uint32_t CKernelHandleLinux::KernelGetMaxDMABuffers()
{
    KLOG(0, "KernelGetMaxDMABuffers not implemented\n");
    return 0;
}

uint32_t CKernelHandleLinux::KernelReadRegistry()
{
    KLOG(0, "KernelReadRegistry not implemented\n");
    return 0;
}

uint32_t CKernelHandleLinux::KernelWriteRegistry()
{
    KLOG(0, "KernelWriteRegistry not implemented\n");
    return 0;
}

uint32_t CKernelHandleLinux::KernelTransferTest()
{
    KLOG(0, "KernelTransferTest not implemented\n");
    return 0;
}

uint32_t CKernelHandleLinux::KernelGetMaxDMABufsize()
{
    KLOG(0, "KernelGetMaxDMABufsize not implemented\n");
    return 0;
}

uint32_t CKernelHandleLinux::KernelReadSingle(uint32_t dwCommand, uint32_t dwOffset)
{
    if (!m_pstDevice) {
        MarkRequestFailed(ENODEV);
        return 0;
    }
    KREQ_SINGLE st = {dwCommand, dwOffset, 0};
    // Clears whatever the record holds after a failure, so the caller gets 0 together with the
    // failure mark.
    if (!Request(KIOCTL_READ_SINGLE, &st))
        st.dwData = 0;
    KLOG(5, "KernelReadSingle (hKernel:%p, Cmd:%d, Offs:0x%02x) -> 0x%08x\n", static_cast<void*>(this), dwCommand,
         dwOffset, st.dwData);
    return st.dwData;
}

uint32_t CKernelHandleLinux::KernelWriteSingle(uint32_t dwCommand, uint32_t dwOffset, uint32_t dwData)
{
    // Checked here although Request does it too, so that a missing descriptor returns
    // KERNEL_ERR_NODEVICE and a failed ioctl KERNEL_ERR_REQUEST.
    if (!m_pstDevice || m_pstDevice->lFd == 0) {
        MarkRequestFailed(ENODEV);
        return KERNEL_ERR_NODEVICE;
    }
    KREQ_SINGLE st = {dwCommand, dwOffset, dwData};
    const bool bOk = Request(KIOCTL_WRITE_SINGLE, &st);
    KLOG(5, "KernelWriteSingle (hKernel:%p, Cmd:%d, Offs:0x%02x, 0x%08x)\n", static_cast<void*>(this), dwCommand,
         dwOffset, dwData);
    return bOk ? 0 : KERNEL_ERR_REQUEST;
}

// The record carries the caller's three arrays by pointer, so they must hold dwCount entries and
// stay valid during the call. Answers to reads arrive in pdwData.
uint32_t CKernelHandleLinux::KernelReadWriteList(uint32_t* pdwCommands, uint32_t* pdwOffsets, uint32_t* pdwData,
                                                 uint32_t dwCount, uint32_t /*dwCapacity*/)
{
    if (!m_pstDevice || m_pstDevice->lFd == 0) {
        MarkRequestFailed(ENODEV);
        return KERNEL_ERR_NODEVICE;
    }
    KREQ_LIST st = {pdwCommands, pdwOffsets, pdwData, dwCount, 0};
    const bool bOk = Request(KIOCTL_READWRITE_LIST, &st);
    // Takes the log mutex once for the whole list, so that lines of other threads cannot fall
    // between the entries. KLOG must not be used inside, as it would lock the same mutex again.
    if (DebugLevelAbove(5)) {
        std::lock_guard<std::mutex> oLogLock(g_oDebugLogMutex);
        DebugLog("KernelReadWriteList (hKernel:%p, CmdList:%p, OffsList:%p, DataList:%p, Len:%d)\n",
                 static_cast<void*>(this), static_cast<void*>(pdwCommands), static_cast<void*>(pdwOffsets),
                 static_cast<void*>(pdwData), dwCount);
        for (uint32_t i = 0; i < dwCount; ++i)
            DebugLog("%5d Cmd:%d Offs:0x%02x Data:0x%08x\n", i, pdwCommands[i], pdwOffsets[i], pdwData[i]);
    }
    return bOk ? 0 : KERNEL_ERR_REQUEST;
}

uint32_t CKernelHandleLinux::KernelDMAReadStatus(uint32_t* pdwCardStatus, uint64_t* pqwFifoStatus,
                                                 uint64_t* pqwDmaCounter0, uint64_t* pqwDmaCounter1, uint64_t qwValue)
{
    if (!pdwCardStatus || !pqwFifoStatus || !pqwDmaCounter0 || !pqwDmaCounter1) {
        KLOG(0, "KernelDMAReadStatus Error: pdwXXX==NULL\n");
        return 0;
    }
    if (!m_pstDevice)
        return 0;
    KREQ_DMASTATUS st = {};
    // For the newer driver two answer fields also carry input: the channel offset goes in
    // dwCardStatus and qwValue in qwDmaCounter0. The older driver gets zeros.
    if (m_lDriverKind == KERNEL_KIND_NEWER) {
        st.dwCardStatus = static_cast<uint32_t>(m_lDMAChannelOffset);
        st.qwDmaCounter0 = qwValue;
    }
    // A failed request resets the record, so the inputs placed in it above are not handed back as
    // status.
    if (!Request(KIOCTL_DMA_STATUS, &st))
        st = KREQ_DMASTATUS{};
    *pdwCardStatus = st.dwCardStatus;
    *pqwFifoStatus = st.qwFifoStatus;
    *pqwDmaCounter0 = st.qwDmaCounter0;
    *pqwDmaCounter1 = st.qwDmaCounter1;
    KLOG(5, "KernelDMAReadStatus (hKernel:%x, Card:%08x FIFO:%016llx DMA0:%llu DMA1:%llu)\n", HandleWord(this),
         st.dwCardStatus, static_cast<unsigned long long>(st.qwFifoStatus),
         static_cast<unsigned long long>(st.qwDmaCounter0), static_cast<unsigned long long>(st.qwDmaCounter1));
    return 0;
}

void CKernelHandleLinux::KernelEventWait()
{
    if (!m_pstDevice)
        return;
    KREQ_EVENT st = {0};
    Request(KIOCTL_EVENT_WAIT, &st);
    KLOG(5, "KernelEventWait (hKernel:%p)\n", static_cast<void*>(this));
}

void CKernelHandleLinux::KernelEventSignal()
{
    if (!m_pstDevice)
        return;
    KREQ_EVENT st = {0};
    Request(KIOCTL_EVENT_SIGNAL, &st);
    KLOG(5, "KernelEventSignal (hKernel:%p)\n", static_cast<void*>(this));
}

uint32_t CKernelHandleLinux::KernelDMAConfig(uint32_t dwChannel, uint32_t dwBusWidth)
{
    if (!m_pstDevice)
        return 0;
    KREQ_DMACONFIG st = {dwChannel, dwBusWidth};
    Request(KIOCTL_DMA_CONFIG, &st);
    KLOG(5, "KernelDMAConfig (hKernel:%p, Channel:%d BusWidth:%08x)\n", static_cast<void*>(this), dwChannel,
         dwBusWidth);
    return 0;
}

uint32_t CKernelHandleLinux::KernelDMASetBuffer(uint32_t dwChannel, uint32_t dwBufferMode, void* pvBuffer,
                                                uint64_t qwLength, uint32_t dwLast)
{
    if (!m_pstDevice)
        return 0;
    if (m_lDriverKind == KERNEL_KIND_OLDER) {
        m_lDMAChannelOffset = 0;
    } else {
        // Indexed by buffer mode: 0 gives 4, 1 gives 0, 2 gives 8, 3 gives 12. Channel 1 in mode 2
        // is sent as 9, and a later KernelDMAStart(1, ...) sends 9 too. A mode of 4 or more keeps
        // the previous offset.
        static const int32_t s_alOffsetByMode[] = {4, 0, 8, 12};
        if (dwBufferMode < 4)
            m_lDMAChannelOffset = s_alOffsetByMode[dwBufferMode];
    }
    if (!pvBuffer || qwLength == 0) {
        KLOG(0, "KernelDMASetBuffer Error: BufLen==0 || pvBuffer==NULL\n");
        return 0;
    }
    KREQ_DMASETBUFFER st = {};
    st.dwChannel = dwChannel + static_cast<uint32_t>(m_lDMAChannelOffset);
    // Works in both directions: 1 goes in for buffer mode 0, and the value found after the ioctl
    // is the driver's answer, where nonzero yields KERNEL_ERR_CONTBUF.
    st.dwMode = dwBufferMode == 0 ? 1 : 0;
    st.pvBuffer = pvBuffer;
    st.qwLength = qwLength;
    st.dwLast = dwLast;
    uint32_t dwResult = 0;
    if (!Request(KIOCTL_DMA_SETBUFFER, &st))
        dwResult = KERNEL_ERR_REQUEST;
    else if (st.dwMode != 0)
        dwResult = KERNEL_ERR_CONTBUF;
    KLOG(5, "KernelDMASetBuffer (hKernel:%x, Ch:%u, Write:%u, Buf:%p, Len:%llu) -> Err=%d 64BitAdr=%d\n",
         HandleWord(this), dwChannel, dwBufferMode, pvBuffer, static_cast<unsigned long long>(qwLength), dwResult,
         st.dwMode);
    return dwResult;
}

// Returns 0 in every case, so success shows only in a non-null *ppvBuffer. Both outputs are
// cleared first, which covers each early return after that.
uint32_t CKernelHandleLinux::KernelDMAGetContBuffer(uint32_t dwChannel, void** ppvBuffer, uint64_t* pqwLength)
{
    if (!ppvBuffer || !pqwLength) {
        KLOG(0, "KernelDMAGetContBuffer Error: ppvBuffer == NULL || pqwContBufLen == NULL\n");
        return 0;
    }
    *ppvBuffer = nullptr;
    *pqwLength = 0;
    if (dwChannel != 0) {
        KLOG(0, "KernelDMAGetContBuffer Error: dwDMAChannel != ZELM_BUF_DATA\n");
        return 0;
    }
    if (!m_pstDevice)
        return 0;
    KREQ_CONTBUFFER st = {};
    Request(KIOCTL_CONT_BUFFER, &st);
    if (st.qwLength != 0) {
        // The buffer is mapped once per open device. Later calls return the same address and the
        // length of that first mapping, which munmap needs again on closing.
        if (!m_pstDevice->pvContBuf) {
            void* pv = mmap(nullptr, static_cast<size_t>(st.qwLength), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_LOCKED,
                            m_pstDevice->lFd, 0);
            if (pv == MAP_FAILED) {
                KLOG(0, "KernelDMAGetContBuffer Error: mmap() failed: %d\n", errno);
                return 0;
            }
            m_pstDevice->pvContBuf = pv;
            m_pstDevice->qwContBufLen = st.qwLength;
        }
        *ppvBuffer = m_pstDevice->pvContBuf;
        *pqwLength = m_pstDevice->qwContBufLen;
    }
    KLOG(5, "KernelDMAGetContBuffer (hKernel:%x, Ch:%d, Buf:%p, Len:%d)\n", HandleWord(this), dwChannel, *ppvBuffer,
         static_cast<int>(*pqwLength));
    return 0;
}

uint32_t CKernelHandleLinux::KernelDMAStart(uint32_t dwChannel, uint64_t qwFirst, uint64_t qwSecond, uint64_t qwThird)
{
    if (!m_pstDevice)
        return 0;
    KREQ_DMASTART st = {};
    // The same offset as in the last KernelDMASetBuffer, so the start reaches the channel whose
    // buffer was set. Stop, available bytes and clear do likewise.
    st.dwChannel = dwChannel + static_cast<uint32_t>(m_lDMAChannelOffset);
    st.qwSecond = qwSecond;
    st.qwFirst = qwFirst;
    st.qwThird = qwThird;
    Request(KIOCTL_DMA_START, &st);
    KLOG(5, "KernelDMAStart (hKernel:%x, Ch:%d, Buf:%llu)\n", HandleWord(this), dwChannel,
         static_cast<unsigned long long>(qwFirst));
    return 0;
}

uint32_t CKernelHandleLinux::KernelDMAStop(uint32_t dwChannel)
{
    if (!m_pstDevice)
        return 0;
    KREQ_DMACHANNEL st = {};
    st.dwChannel = dwChannel + static_cast<uint32_t>(m_lDMAChannelOffset);
    Request(KIOCTL_DMA_STOP, &st);
    KLOG(5, "KernelDMAStop (hKernel:%x, Ch:%d)\n", HandleWord(this), dwChannel);
    return 0;
}

uint32_t CKernelHandleLinux::KernelDMAAvailBytes(uint32_t dwChannel, uint64_t qwBytes, bool bFlag)
{
    if (!m_pstDevice)
        return 0;
    KREQ_DMAAVAIL st = {};
    st.dwChannel = dwChannel + static_cast<uint32_t>(m_lDMAChannelOffset);
    st.qwBytes = qwBytes;
    // The record holds the flag as a number, so the bool is sent as 1 or 0.
    st.qwFlag = bFlag ? 1 : 0;
    Request(KIOCTL_DMA_AVAILBYTES, &st);
    KLOG(5, "KernelDMAAvailBytes (hKernel:%x, Ch:%d Bytes:%llu)\n", HandleWord(this), dwChannel,
         static_cast<unsigned long long>(qwBytes));
    return 0;
}

uint32_t CKernelHandleLinux::KernelDMAClear(uint32_t dwChannel)
{
    if (!m_pstDevice)
        return 0;
    KREQ_DMACHANNEL st = {};
    st.dwChannel = dwChannel + static_cast<uint32_t>(m_lDMAChannelOffset);
    Request(KIOCTL_DMA_CLEAR, &st);
    KLOG(5, "KernelDMAClear (hKernel:%x, Ch:%d)\n", HandleWord(this), dwChannel);
    return 0;
}

} // namespace zelmvjlinux
