// The kernel driver's ioctl interface as this program uses it: the kernel
// commands of single and list requests, the request numbers and the request
// records. Shared by the kernel handle and the stand-in's kernel-driver model.
#ifndef ZELM_KERNELREQUESTS_H
#define ZELM_KERNELREQUESTS_H

#include <cstddef>
#include <cstdint>

namespace zelmvjlinux {

// First field of every single or list request.
enum : uint32_t {
    KCMD_READ_BRIDGE = 1,    // register of the card's PCI bridge (offset in bytes)
    KCMD_WRITE_BRIDGE = 2,
    KCMD_READ_CARD = 3,      // register of the card's control logic
    KCMD_WRITE_CARD = 4,
    KCMD_READ_PCICFG = 5,    // PCI configuration space
    KCMD_WRITE_PCICFG = 6,
    KCMD_WAIT = 7,           // lists only: pause of data microseconds
};

// Linux ioctl encoding: direction << 30 | size << 16 | type << 8 | number.
#define ZELM_KIOC(dir, size, nr) ((static_cast<uint32_t>(dir) << 30) | (static_cast<uint32_t>(size) << 16) | (0xd0u << 8) | (nr))
#define ZELM_KIOC_WRITE 1u
#define ZELM_KIOC_READ 2u

struct KREQ_VERSION {            // 0x01
    uint32_t dwKernelVersion;
    uint32_t dwInterfaceVersion;
};
struct KREQ_SINGLE {             // 0x02 read, 0x03 write
    uint32_t dwCommand;
    uint32_t dwOffset;
    uint32_t dwData;
};
struct KREQ_LIST {               // 0x04
    uint32_t* pdwCommands;
    uint32_t* pdwOffsets;
    uint32_t* pdwData;           // read answers are written into it
    uint32_t dwCount;
    uint32_t dwReserved;
};
struct KREQ_DMASTATUS {          // 0x05
    uint32_t dwCardStatus;       // in: the DMA channel offset for driver kind 2
    uint32_t dwPad;
    uint64_t qwFifoStatus;
    uint64_t qwDmaCounter0;      // in: the caller's value for driver kind 2
    uint64_t qwDmaCounter1;
};
struct KREQ_DMACONFIG {          // 0x06
    uint32_t dwChannel;
    uint32_t dwBusWidth;
};
struct KREQ_DMASETBUFFER {       // 0x07
    uint32_t dwChannel;
    uint32_t dwMode;             // in: 1 for buffer mode 0; out: non-zero with 64-bit addresses
    void* pvBuffer;
    uint64_t qwLength;
    uint32_t dwLast;
    uint32_t dwPad;
};
struct KREQ_DMASTART {           // 0x08
    uint32_t dwChannel;
    uint32_t dwPad;
    uint64_t qwSecond;
    uint64_t qwFirst;
    uint64_t qwThird;
};
struct KREQ_DMACHANNEL {         // 0x09, 0x0b
    uint32_t dwChannel;
    uint32_t dwPad;
    uint64_t qwZero[3];
};
struct KREQ_DMAAVAIL {           // 0x0a
    uint32_t dwChannel;
    uint32_t dwPad;
    uint64_t qwBytes;
    uint64_t qwZero;
    uint64_t qwFlag;
};
struct KREQ_EVENT {              // 0x0c, 0x0d
    uint32_t dwZero;
};
struct KREQ_CONTBUFFER {         // 0x0e
    uint64_t qwReserved;
    uint64_t qwLength;
};
struct KREQ_DRIVERKIND {         // 0x0f
    uint32_t dwKind;
    uint32_t dwPad;
};
struct KREQ_PCILOCATION {        // 0x10
    uint32_t dwBus;
    uint32_t dwSlot;
    uint32_t dwDevice;
    uint32_t dwFunction;
};

static_assert(sizeof(KREQ_VERSION) == 8, "request record size");
static_assert(sizeof(KREQ_SINGLE) == 12, "request record size");
static_assert(sizeof(KREQ_LIST) == 32, "request record size");
static_assert(sizeof(KREQ_DMASTATUS) == 32, "request record size");
static_assert(sizeof(KREQ_DMACONFIG) == 8, "request record size");
static_assert(sizeof(KREQ_DMASETBUFFER) == 32, "request record size");
static_assert(sizeof(KREQ_DMASTART) == 32, "request record size");
static_assert(sizeof(KREQ_DMACHANNEL) == 32, "request record size");
static_assert(sizeof(KREQ_DMAAVAIL) == 32, "request record size");
static_assert(sizeof(KREQ_EVENT) == 4, "request record size");
static_assert(sizeof(KREQ_CONTBUFFER) == 16, "request record size");
static_assert(sizeof(KREQ_DRIVERKIND) == 8, "request record size");
static_assert(sizeof(KREQ_PCILOCATION) == 16, "request record size");
static_assert(offsetof(KREQ_LIST, dwCount) == 24, "list request layout");
static_assert(offsetof(KREQ_DMASETBUFFER, qwLength) == 16, "buffer request layout");

enum : uint32_t {
    KIOCTL_GET_VERSION = ZELM_KIOC(ZELM_KIOC_READ, sizeof(KREQ_VERSION), 0x01),
    KIOCTL_READ_SINGLE = ZELM_KIOC(ZELM_KIOC_READ, sizeof(KREQ_SINGLE), 0x02),
    KIOCTL_WRITE_SINGLE = ZELM_KIOC(ZELM_KIOC_WRITE, sizeof(KREQ_SINGLE), 0x03),
    KIOCTL_READWRITE_LIST = ZELM_KIOC(ZELM_KIOC_READ | ZELM_KIOC_WRITE, sizeof(KREQ_LIST), 0x04),
    KIOCTL_DMA_STATUS = ZELM_KIOC(ZELM_KIOC_READ, sizeof(KREQ_DMASTATUS), 0x05),
    KIOCTL_DMA_CONFIG = ZELM_KIOC(ZELM_KIOC_WRITE, sizeof(KREQ_DMACONFIG), 0x06),
    KIOCTL_DMA_SETBUFFER = ZELM_KIOC(ZELM_KIOC_READ | ZELM_KIOC_WRITE, sizeof(KREQ_DMASETBUFFER), 0x07),
    KIOCTL_DMA_START = ZELM_KIOC(ZELM_KIOC_WRITE, sizeof(KREQ_DMASTART), 0x08),
    KIOCTL_DMA_STOP = ZELM_KIOC(ZELM_KIOC_WRITE, sizeof(KREQ_DMACHANNEL), 0x09),
    KIOCTL_DMA_AVAILBYTES = ZELM_KIOC(ZELM_KIOC_WRITE, sizeof(KREQ_DMAAVAIL), 0x0a),
    KIOCTL_DMA_CLEAR = ZELM_KIOC(ZELM_KIOC_WRITE, sizeof(KREQ_DMACHANNEL), 0x0b),
    KIOCTL_EVENT_WAIT = ZELM_KIOC(ZELM_KIOC_WRITE, sizeof(KREQ_EVENT), 0x0c),
    KIOCTL_EVENT_SIGNAL = ZELM_KIOC(ZELM_KIOC_WRITE, sizeof(KREQ_EVENT), 0x0d),
    KIOCTL_CONT_BUFFER = ZELM_KIOC(ZELM_KIOC_READ, sizeof(KREQ_CONTBUFFER), 0x0e),
    KIOCTL_DRIVER_KIND = ZELM_KIOC(ZELM_KIOC_READ, sizeof(KREQ_DRIVERKIND), 0x0f),
    KIOCTL_PCI_LOCATION = ZELM_KIOC(ZELM_KIOC_READ, sizeof(KREQ_PCILOCATION), 0x10),
};

static_assert(KIOCTL_READ_SINGLE == 0x800cd002u, "request number");
static_assert(KIOCTL_WRITE_SINGLE == 0x400cd003u, "request number");
static_assert(KIOCTL_READWRITE_LIST == 0xc020d004u, "request number");
static_assert(KIOCTL_DMA_SETBUFFER == 0xc020d007u, "request number");
static_assert(KIOCTL_PCI_LOCATION == 0x8010d010u, "request number");

} // namespace zelmvjlinux

#endif
