// The stand-in's side of the kernel-driver model: the descriptor that
// REG_KERNEL_HANDLE reports for a local card of the series 3-6 (a memfd per
// handle, registered with the preloaded ioctl interposer when it is there)
// and the card models behind those descriptors.
#ifndef ZELM_SIM_SIMKERNEL_H
#define ZELM_SIM_SIMKERNEL_H

#include <cstdint>
#include <string>

#include <memory>

class CSimCallRecorder;
class CSimCard;
class CSimDiagnostics;

// REG_KERNEL_HANDLE of a handle on rCard: 0 and the descriptor in rllValue, or
// a driver error code with its text. rpoLink is the handle's descriptor, made
// at the first call and closed with the handle; its requests go to rRecorder.
uint32_t SimKernelHandleParam(const CSimCard& rCard, std::shared_ptr<void>& rpoLink, CSimCallRecorder& rRecorder,
                              int64_t& rllValue, std::string& rsError);

// When the library loads a local card: complaints about its kernel.* keys;
// the firmware registers follow the EEPROM the card's state file holds.
void SimKernelPrepareCard(CSimCard& rCard, CSimDiagnostics& rDiag, const std::string& sOrigin, int lLine);

#endif
