// The JTAG chain of the kernel-driver model: real 16-state TAP controllers
// with the IR length and IDCODE of their device type, BYPASS, USERCODE and the
// model's own in-system programming instructions over a content store.
//
// Timing: the TDO value that the card's JTAG port reports for a clock is the
// chain output after that clock's rising edge, so the first bit of a data
// register shows on the clock that enters Shift-DR.
#ifndef ZELM_SIM_SIMKERNELTAP_H
#define ZELM_SIM_SIMKERNELTAP_H

#include <cstdint>
#include <string>
#include <vector>

// In-system programming instructions of the model (the same codes on every
// device type; none collides with a device's bypass or user code instruction).
#define SIMISP_ERASE    0x03    // Update-IR: the content store is erased (all ones)
#define SIMISP_PROGRAM  0x05    // 32-bit data register; each Update-DR programs the next word
#define SIMISP_VERIFY   0x06    // 32-bit data register; each Capture-DR loads the next word
#define SIMISP_PROGRAM_90 0x67  // device type 90 also programs with this one (its files go
                                // from this instruction straight on to the data)
// Longest content store of a device, in words.
#define SIMISP_MAX_WORDS 65536

enum ESIMTAPSTATE {
    TAP_RESET, TAP_IDLE, TAP_SELECT_DR, TAP_CAPTURE_DR, TAP_SHIFT_DR, TAP_EXIT1_DR, TAP_PAUSE_DR, TAP_EXIT2_DR,
    TAP_UPDATE_DR, TAP_SELECT_IR, TAP_CAPTURE_IR, TAP_SHIFT_IR, TAP_EXIT1_IR, TAP_PAUSE_IR, TAP_EXIT2_IR, TAP_UPDATE_IR
};

struct SIMTAPDEVICE {
    int32_t lType = 0;
    uint32_t dwIrBits = 0;
    uint32_t dwIdCode = 0;
    uint32_t dwBypass = 0;     // instruction 1 of the device table
    uint32_t dwUserCode = 0;   // instruction 2
    // Content store: word 0 is the user code; empty when erased.
    std::vector<uint32_t> vecContent;
    // A bit that stays 0 whatever is programmed (word, bit); word -1: none.
    int64_t llStuckWord = -1;
    uint32_t dwStuckBit = 0;

    // TAP state.
    ESIMTAPSTATE eState = TAP_RESET;
    uint32_t dwIr = 0;
    bool bIdcodeSelected = true;   // after Test-Logic-Reset
    uint64_t qwIrShift = 0;
    uint64_t qwDrShift = 0;
    uint32_t dwDrBits = 1;
    uint32_t dwPointer = 0;        // next word of PROGRAM / VERIFY
    bool bChanged = false;         // content changed since the last save

    uint32_t UserCode() const { return vecContent.empty() ? 0xffffffffu : vecContent[0]; }
    bool IsProgram() const;
    bool Output() const;
    // One rising edge: acts in the present state, then moves on.
    void Clock(bool bTms, bool bTdi);

private:
    void CaptureDR();
    void UpdateDR();
    void UpdateIR();
};

class CSimTapChain {
public:
    // Devices from the TDO end (position 0). lBrokenAfter >= 0: only the first
    // lBrokenAfter devices pass bits towards TDO.
    std::vector<SIMTAPDEVICE> vecDevices;
    int32_t lBrokenAfter = -1;

    // One clock on the whole chain; returns the TDO value after it.
    bool Clock(bool bTms, bool bTdi);
    bool Changed() const;
    void ClearChanged();
};

// The device table row of a type as the model needs it; false for an unknown type.
bool SimTapDeviceOfType(int32_t lType, SIMTAPDEVICE& rDevice);

#endif
