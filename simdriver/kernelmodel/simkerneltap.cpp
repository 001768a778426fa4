/*
 * Simulates a JTAG chain one clock at a time. A chain clock first samples the outputs of the
 * devices, then clocks each one with its neighbour's sampled bit, and the new output of device 0
 * is the TDO value. A device acts in its present state before it follows the next-state table by
 * TMS. The instruction latched in Update-IR decides what Capture-DR loads and whether Update-DR
 * programs a word. Program and verify share one word pointer, which each Update-IR sets back to 0.
 */
#include "kernelmodel/simkerneltap.h"

#include "tables/jtagdevicetable.h"

namespace {
// Indexed by present state, then by TMS, so the rows must keep the order of ESIMTAPSTATE. Five
// clocks with TMS high reach TAP_RESET from any state; Shift-DR gets there through Exit1-DR,
// Update-DR, Select-DR and Select-IR.
const ESIMTAPSTATE g_aeNext[16][2] = {
    /* TAP_RESET      */ {TAP_IDLE, TAP_RESET},
    /* TAP_IDLE       */ {TAP_IDLE, TAP_SELECT_DR},
    /* TAP_SELECT_DR  */ {TAP_CAPTURE_DR, TAP_SELECT_IR},
    /* TAP_CAPTURE_DR */ {TAP_SHIFT_DR, TAP_EXIT1_DR},
    /* TAP_SHIFT_DR   */ {TAP_SHIFT_DR, TAP_EXIT1_DR},
    /* TAP_EXIT1_DR   */ {TAP_PAUSE_DR, TAP_UPDATE_DR},
    /* TAP_PAUSE_DR   */ {TAP_PAUSE_DR, TAP_EXIT2_DR},
    /* TAP_EXIT2_DR   */ {TAP_SHIFT_DR, TAP_UPDATE_DR},
    /* TAP_UPDATE_DR  */ {TAP_IDLE, TAP_SELECT_DR},
    /* TAP_SELECT_IR  */ {TAP_CAPTURE_IR, TAP_RESET},
    /* TAP_CAPTURE_IR */ {TAP_SHIFT_IR, TAP_EXIT1_IR},
    /* TAP_SHIFT_IR   */ {TAP_SHIFT_IR, TAP_EXIT1_IR},
    /* TAP_EXIT1_IR   */ {TAP_PAUSE_IR, TAP_UPDATE_IR},
    /* TAP_PAUSE_IR   */ {TAP_PAUSE_IR, TAP_EXIT2_IR},
    /* TAP_EXIT2_IR   */ {TAP_SHIFT_IR, TAP_UPDATE_IR},
    /* TAP_UPDATE_IR  */ {TAP_IDLE, TAP_SELECT_DR},
};
} // namespace

bool SimTapDeviceOfType(int32_t lType, SIMTAPDEVICE& rDevice)
{
    const JTAGDEVICE* r = FindJtagDevice(lType);
    if (!r)
        return false;
    rDevice.lType = lType;
    rDevice.dwIrBits = r->dwIrBits;
    rDevice.dwIdCode = r->dwIdCode;
    rDevice.dwBypass = r->dwInstr1;
    rDevice.dwUserCode = r->dwInstr2;
    return true;
}

bool SIMTAPDEVICE::IsProgram() const
{
    const uint32_t dwMask = (1u << dwIrBits) - 1u;
    return (dwIr & dwMask) == SIMISP_PROGRAM || (lType == 90 && (dwIr & dwMask) == SIMISP_PROGRAM_90);
}

bool SIMTAPDEVICE::Output() const
{
    if (eState == TAP_SHIFT_DR)
        return qwDrShift & 1u;
    if (eState == TAP_SHIFT_IR)
        return qwIrShift & 1u;
    return false;
}

void SIMTAPDEVICE::CaptureDR()
{
    const uint32_t dwMask = (1u << dwIrBits) - 1u;
    const uint32_t dwIr = this->dwIr & dwMask;
    dwDrBits = 32;
    // Tested first because a reset leaves dwIr at 0, which does not itself select IDCODE; the flag
    // holds until the next Update-IR.
    if (bIdcodeSelected) {
        qwDrShift = dwIdCode;
    } else if (dwIr == (dwUserCode & dwMask)) {
        qwDrShift = UserCode();
    } else if (dwIr == SIMISP_VERIFY) {
        // Past the stored words the read gives all ones, like erased cells. The pointer moves at
        // each capture, so repeated data scans read successive words.
        qwDrShift = dwPointer < vecContent.size() ? vecContent[dwPointer] : 0xffffffffu;
        ++dwPointer;
    } else if (IsProgram()) {
        qwDrShift = 0;
    } else {
        dwDrBits = 1;   // BYPASS and every other instruction
        qwDrShift = 0;
    }
}

void SIMTAPDEVICE::UpdateDR()
{
    if (bIdcodeSelected || !IsProgram() || dwPointer >= SIMISP_MAX_WORDS)
        return;
    uint32_t dwWord = static_cast<uint32_t>(qwDrShift);
    // A stuck bit 3 gives the mask 0xfffffff7, so that bit is stored as 0 whatever was shifted in.
    if (static_cast<int64_t>(dwPointer) == llStuckWord)
        dwWord &= ~(1u << dwStuckBit);
    // Flash cells: programming only clears bits of an erased word.
    if (dwPointer < vecContent.size())
        vecContent[dwPointer] &= dwWord;
    else {
        vecContent.resize(dwPointer, 0xffffffffu);
        vecContent.push_back(dwWord);
    }
    ++dwPointer;
    bChanged = true;
}

void SIMTAPDEVICE::UpdateIR()
{
    const uint32_t dwMask = (1u << dwIrBits) - 1u;
    dwIr = static_cast<uint32_t>(qwIrShift) & dwMask;
    bIdcodeSelected = false;
    dwPointer = 0;
    // An empty store stands for all ones, so the user code reads 0xffffffff until word 0 is
    // programmed.
    if (dwIr == SIMISP_ERASE) {
        vecContent.clear();
        bChanged = true;
    }
}

void SIMTAPDEVICE::Clock(bool bTms, bool bTdi)
{
    switch (eState) {
    case TAP_CAPTURE_DR:
        CaptureDR();
        break;
    case TAP_SHIFT_DR:
        // The new bit enters at the top: bit 31 of a 32-bit register, but bit 0 of the one-bit
        // bypass, which therefore delays TDI by one clock.
        qwDrShift = (qwDrShift >> 1) | (static_cast<uint64_t>(bTdi) << (dwDrBits - 1));
        break;
    case TAP_UPDATE_DR:
        UpdateDR();
        break;
    case TAP_CAPTURE_IR:
        qwIrShift = 0x1;   // the mandatory 01 in the low bits
        break;
    case TAP_SHIFT_IR:
        qwIrShift = (qwIrShift >> 1) | (static_cast<uint64_t>(bTdi) << (dwIrBits - 1));
        break;
    case TAP_UPDATE_IR:
        UpdateIR();
        break;
    default:
        break;
    }
    eState = g_aeNext[eState][bTms ? 1 : 0];
    if (eState == TAP_RESET) {
        bIdcodeSelected = true;
        dwIr = 0;
    }
}

bool CSimTapChain::Clock(bool bTms, bool bTdi)
{
    const size_t n = vecDevices.size();
    // Every device's input is its neighbour's output before the edge.
    bool abIn[16] = {};
    for (size_t j = 0; j < n && j < 16; ++j) {
        if (j + 1 == n)
            abIn[j] = bTdi;
        else
            abIn[j] = vecDevices[j + 1].Output();
        // With lBrokenAfter 2, device 1 and those behind it read 0, while devices 0 and 1 still
        // shift towards TDO.
        if (lBrokenAfter >= 0 && static_cast<int32_t>(j + 1) >= lBrokenAfter)
            abIn[j] = false;
    }
    for (size_t j = 0; j < n && j < 16; ++j)
        vecDevices[j].Clock(bTms, abIn[j]);
    if (n == 0 || lBrokenAfter == 0)
        return false;
    return vecDevices[0].Output();
}

bool CSimTapChain::Changed() const
{
    for (const SIMTAPDEVICE& d : vecDevices)
        if (d.bChanged)
            return true;
    return false;
}

void CSimTapChain::ClearChanged()
{
    for (SIMTAPDEVICE& d : vecDevices)
        d.bChanged = false;
}
