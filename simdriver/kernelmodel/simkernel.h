// The stand-in's side of the kernel-driver model: the descriptor that
// REG_KERNEL_HANDLE reports for a local card of the series 3-6 (a memfd per
// handle, registered with the preloaded ioctl interposer when it is there)
// and the card models behind those descriptors.
#ifndef ZELM_SIM_SIMKERNEL_H
#define ZELM_SIM_SIMKERNEL_H

#include <cstdint>
#include <string>

class CSimCard;
class CSimDiagnostics;
class CSimHandle;

// REG_KERNEL_HANDLE of a card handle: 0 and the descriptor in rllValue, or a
// driver error code with its text.
uint32_t SimKernelHandleParam(CSimHandle& rHandle, int64_t& rllValue, std::string& rsError);

// When the library loads a local card: complaints about its kernel.* keys;
// the firmware registers follow the EEPROM the card's state file holds.
void SimKernelPrepareCard(CSimCard& rCard, CSimDiagnostics& rDiag, const std::string& sOrigin, int lLine);

#endif
