/*
 * Turns the first section of a firmware image into the step list that the JTAG player runs. Device
 * type and step count come from fixed header words or from tags, depending on the image format;
 * each stored step is then translated into a JTAGSTEP. The array pointers are taken over without
 * copying the words.
 */
#include "kernel/jtagfwprogram.h"

namespace {

// The first data word of a tag; false when the tag is absent or empty.
bool TagValue(const FWIMAGE* pstImage, uint32_t dwTag, uint32_t* pdwValue)
{
    uint32_t dwLength = 0;
    const uint32_t* pdw = GetFirmwareTagData(pstImage, dwTag, &dwLength);
    if (!pdw || dwLength == 0)
        return false;
    *pdwValue = pdw[0];
    return true;
}

} // namespace

void MakeJtagProgram(const FWIMAGE* pstImage, JTAGFWPROGRAM* pstProgram)
{
    if (!pstProgram)
        return;
    // Emptied first, so that each early return leaves a program without steps, which
    // IspProgramDevice refuses with JTAG_ERR_STRUCTURE.
    pstProgram->vecSteps.clear();
    pstProgram->stProgram = JTAGPROGRAM{false, 0, nullptr, 0};
    const FWSECTION* pstSection = GetFirmwareSection(pstImage, 0);
    if (!pstSection)
        return;

    uint32_t dwDeviceType = 0, dwSteps = 0;
    bool bHasType = false;
    if (pstImage->dwFormat == FWFORMAT_FIXED) {
        bHasType = true;
        dwDeviceType = pstImage->adwHeader[0];
        dwSteps = pstImage->adwHeader[3];
    } else {
        bHasType = TagValue(pstImage, FWTAG_DEVICE_TYPE, &dwDeviceType);
        if (!TagValue(pstImage, FWTAG_STEPS_A, &dwSteps))
            dwSteps = 0;
    }
    pstProgram->stProgram.bHasDeviceType = bHasType;
    pstProgram->stProgram.dwDeviceType = dwDeviceType;
    // A count above the stored steps, such as 500 declared with 480 present, yields no steps at
    // all rather than a shortened program.
    if (dwSteps == 0 || dwSteps > pstSection->vecSteps.size())
        return;

    pstProgram->vecSteps.reserve(dwSteps);
    for (uint32_t i = 0; i < dwSteps; ++i) {
        const FWSTEP& r = pstSection->vecSteps[i];
        JTAGSTEP s = {};
        s.wKind = static_cast<uint16_t>(r.Kind());
        s.dwClocks = r.dwClocks;
        s.wWaitMs = static_cast<uint16_t>(r.WaitMs());
        s.dwBits = r.dwBits;
        s.pdwInput = GetFirmwareStepArray(*pstSection, r, FWSTEPFLAG_INPUT);
        s.pdwOutput = GetFirmwareStepArray(*pstSection, r, FWSTEPFLAG_EXPECTED);
        s.pdwMask = GetFirmwareStepArray(*pstSection, r, FWSTEPFLAG_MASK);
        // A flag of a step without bits has no array behind it: nothing to shift or compare.
        s.wFlags = static_cast<uint16_t>((s.pdwInput ? JTAGSTEP_HAS_INPUT : 0) | (s.pdwOutput ? JTAGSTEP_HAS_OUTPUT : 0) |
                                         (s.pdwMask ? JTAGSTEP_HAS_MASK : 0));
        pstProgram->vecSteps.push_back(s);
    }
    // Taken after the last push_back. The pointer refers to the program's own vector, so changing
    // vecSteps later can leave it dangling.
    pstProgram->stProgram.pstSteps = pstProgram->vecSteps.data();
    pstProgram->stProgram.dwStepCount = dwSteps;
}
