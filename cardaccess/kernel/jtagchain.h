// The JTAG chain of an older card's programmable logic, driven through card
// registers: identifies the devices by IDCODE, reads user codes and plays
// programming steps into one device, comparing what comes back.
// Devices are numbered from the TDO end: device 0 is the last the bits pass.
#ifndef ZELM_JTAGCHAIN_H
#define ZELM_JTAGCHAIN_H

#include <cstdint>
#include <vector>

#include "tables/jtagdevicetable.h"
#include "kernel/jtagprogram.h"

namespace zelmvjlinux {
class CKernelHandleBase;
class CRegisterList;
}

#define ISP_MAX_DEVICES 10
#define JTAG_BUFFER_CLOCKS 16777216u

// Firmware-file codes the player returns.
#define JTAG_OK              0
#define JTAG_ERR_DEVICE      8    // no such device on the chain, or the image is for another one
#define JTAG_ERR_STRUCTURE   9    // no image, no steps, a missing value or a step too long for the buffer
#define JTAG_ERR_COMPARE     10   // captured data differ (or a kernel request failed)

// TCK period override in microseconds for the waits (0: by chain type).
extern uint32_t g_dwJtagTckOverrideUs;

struct ISPDEVICE {
    const JTAGDEVICE* pstRow;
    int32_t lKind;          // component kind given by the updater
};

// TMS, TDI and captured TDO, one bit per clock, least significant bit first.
struct JTAGBITBUFFER {
    uint8_t* pbyTms = nullptr;
    uint8_t* pbyTdi = nullptr;
    uint8_t* pbyTdo = nullptr;
    uint32_t dwWritePos = 0;   // clocks queued
    uint32_t dwReadPos = 0;    // clocks accounted
    uint32_t dwPlayed = 0;     // clocks already sent to the card
    bool bOverflow = false;
};

struct ISPCHAIN {
    int32_t lChainType = 0;    // 1 to 9: how the card drives the chain
    ISPDEVICE astDevices[ISP_MAX_DEVICES] = {};
    uint32_t dwDeviceCount = 0;
    int32_t lConfig = 0;
    zelmvjlinux::CKernelHandleBase* poKernel = nullptr;   // borrowed
    uint32_t dwTckPeriodNs = 500;
    JTAGBITBUFFER stBits;
    bool bSplitShift = false;  // a programming run switched to the split data shift
};

// Progress of a programming run: the caller's context and the text of the
// component being written; the callback gets it with the percentage.
struct ISPPROGRESS {
    void* pvContext;
    char* pszText;
};
typedef void (*ISP_PROGRESS_CALLBACK)(ISPPROGRESS* pstProgress, double dPercent);

ISPCHAIN* IspCreateChain(int32_t lChainType, int32_t lConfig, zelmvjlinux::CKernelHandleBase* poKernel);
void IspFreeChain(ISPCHAIN* pstChain);
// Appends the table row of the type (unknown types and a full chain are ignored).
void IspAddDevice(ISPCHAIN* pstChain, int32_t lType, int32_t lKind);
// Identifies the chain: *pdwFound leading non-zero IDCODE words (at most
// dwMaxCount), their types in chain order (0 when unknown) and, when
// pdwIdCodes is given, the words. False when nothing could be played.
bool IspScanChain(ISPCHAIN* pstChain, uint32_t* pdwTypes, uint32_t dwMaxCount, uint32_t* pdwFound,
                  uint32_t* pdwIdCodes = nullptr);
int32_t IspDeviceIndex(const ISPCHAIN* pstChain, int32_t lKind);
// 0xffffffff when no device has the kind or the chain could not be played.
uint32_t IspReadUserCode(ISPCHAIN* pstChain, int32_t lKind);
uint8_t IspProgramDevice(ISPCHAIN* pstChain, int32_t lKind, const JTAGPROGRAM* pstProgram, bool bPrint,
                         ISPPROGRESS* pstProgress, ISP_PROGRESS_CALLBACK pfnCallback);

// ----- pieces of the player, open for tests -----

// One group of clocks written by one data register write and, when captured,
// read back by the entry at lReadEntry (-1: not captured).
struct JTAGGROUP {
    uint32_t dwFirstClock;
    uint32_t dwClocks;
    int32_t lReadEntry;
};

// Clocks per data register write of a chain type (0 for type 1, which plays nothing).
uint32_t JtagClocksPerWrite(int32_t lChainType);
// Adds the register commands that play clocks [dwStart, dwStart + dwCount) of
// the TMS and TDI arrays; with bCapture every group is read back. bLast: these
// are the last clocks of the play (the types 4 to 6 close their control register).
std::vector<JTAGGROUP> JtagEncodeClocks(int32_t lChainType, const uint8_t* pbyTms, const uint8_t* pbyTdi,
                                        uint32_t dwStart, uint32_t dwCount, bool bCapture,
                                        zelmvjlinux::CRegisterList& rList, bool bLast = true);
// Writes the captured TDO bits of the executed list into pbyTdo.
void JtagDecodeTdo(int32_t lChainType, const std::vector<JTAGGROUP>& rvecGroups,
                   const zelmvjlinux::CRegisterList& rList, uint8_t* pbyTdo);

// Wait of a step in parts: idle clocks of each part (one part up to 100 ms).
std::vector<uint64_t> JtagWaitParts(uint32_t dwTckPeriodNs, uint32_t dwStepClocks, uint32_t dwWaitMs);

#endif
