/*
 * Turns a write plan into the bytes of a firmware file and saves them to disk. A plan comes from
 * the tagged or fixed maker, from a loaded image, or is filled by hand, and may be changed before
 * it is written. One codec object scrambles the header and both sections and supplies the two
 * check words, so the words must be written strictly in file order. Nothing in a plan is checked
 * against the rest, so contradictory counts or lengths go into the file as given.
 */
#include "firmwarefile/firmwarewriter.h"

#include <cstdio>
#include <cstring>

#include "firmwarefile/firmwarecodec.h"

namespace {

// Appends to a vector it does not own, which must outlive the writer.
class CWriter {
public:
    explicit CWriter(std::vector<uint8_t>& rvecOut) : m_rvecOut(rvecOut) {}
    void Plain(uint32_t dw)
    {
        // Lowest byte first on any host: 0x12345678 is stored as 78 56 34 12.
        for (int i = 0; i < 4; ++i)
            m_rvecOut.push_back(static_cast<uint8_t>(dw >> (8 * i)));
    }
    // Scrambled words pass through the codec; check words go through Plain and leave it untouched.
    void Word(uint32_t dw) { Plain(m_oCodec.Encode(dw)); }
    void Words(const std::vector<uint32_t>& vec)
    {
        for (uint32_t dw : vec)
            Word(dw);
    }
    uint32_t Check() const { return m_oCodec.Check(); }

private:
    std::vector<uint8_t>& m_rvecOut;
    CFwCodec m_oCodec;
};

FWWRITESTEP StepFromImage(const FWSECTION& rSection, const FWSTEP& rStep)
{
    FWWRITESTEP st;
    st.dwControl = rStep.dwControl;
    st.dwClocks = rStep.dwClocks;
    st.dwWait = rStep.dwWait;
    st.dwBits = rStep.dwBits;
    // One length serves all three arrays of a step: 33 bits take 2 words.
    const size_t n = static_cast<size_t>(rStep.ArrayWords());
    const std::pair<uint32_t, std::vector<uint32_t>*> aArrays[3] = {
        {FWSTEPFLAG_INPUT, &st.vecInput}, {FWSTEPFLAG_EXPECTED, &st.vecExpected}, {FWSTEPFLAG_MASK, &st.vecMask}};
    // An array the step lacks comes back as null and its vector stays empty.
    for (const auto& a : aArrays)
        if (const uint32_t* pdw = GetFirmwareStepArray(rSection, rStep, a.first))
            a.second->assign(pdw, pdw + n);
    return st;
}

} // namespace

FWWRITEPLAN MakeTaggedPlan(uint32_t dwDeviceType, uint32_t dwComponentId, uint32_t dwVersion, uint32_t dwMinDriverBuild,
                           uint32_t dwMinBaseFirmware, const std::vector<FWWRITESTEP>& vecA,
                           const std::vector<FWWRITESTEP>& vecB)
{
    FWWRITEPLAN st;
    st.dwFormat = FWFORMAT_TAGGED;
    // The step counts are taken from the sections here; steps added to the plan later do not
    // update tags 4 and 5.
    st.vecTags = {{FWTAG_DEVICE_TYPE, {dwDeviceType}},
                  {FWTAG_COMPONENT, {dwComponentId}},
                  {FWTAG_VERSION, {dwVersion}},
                  {FWTAG_STEPS_A, {static_cast<uint32_t>(vecA.size())}},
                  {FWTAG_STEPS_B, {static_cast<uint32_t>(vecB.size())}},
                  {FWTAG_MIN_DRIVER, {dwMinDriverBuild}},
                  {FWTAG_MIN_BASE, {dwMinBaseFirmware}}};
    st.avecSteps[0] = vecA;
    st.avecSteps[1] = vecB;
    return st;
}

FWWRITEPLAN MakeFixedPlan(uint32_t dwDeviceType, uint32_t dwComponentId, uint32_t dwVersion,
                          const std::vector<FWWRITESTEP>& vecA, const std::vector<FWWRITESTEP>& vecB)
{
    FWWRITEPLAN st;
    st.dwFormat = FWFORMAT_FIXED;
    const uint32_t adw[5] = {dwDeviceType, dwComponentId, dwVersion, static_cast<uint32_t>(vecA.size()),
                             static_cast<uint32_t>(vecB.size())};
    memcpy(st.adwFixed, adw, sizeof(adw));
    st.avecSteps[0] = vecA;
    st.avecSteps[1] = vecB;
    return st;
}

std::vector<FWWRITESTEP> MakeFirmwareSteps(int32_t lCount, uint32_t lMaxBits, uint32_t dwSeed)
{
    std::vector<FWWRITESTEP> vec;
    // A negative count would become a huge size in the cast; it gives an empty list instead.
    vec.reserve(lCount > 0 ? static_cast<size_t>(lCount) : 0);
    // Seed 0 starts at 1, since a state of 0 would yield nothing but zeros. Each draw depends on
    // the ones before, so an added or moved call of fnNext changes the later patterns of a seed.
    uint32_t x = dwSeed * 2654435761u + 1;
    auto fnNext = [&x] {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        return x;
    };
    for (int32_t i = 0; i < lCount; ++i) {
        FWWRITESTEP st;
        st.dwControl = static_cast<uint32_t>(i % 5);
        st.dwClocks = (st.dwControl == FWSTEP_WAIT || st.dwControl == FWSTEP_WAIT_CLOCKS) ? 1 + fnNext() % 1000 : 0;
        // Flags advance once per five kinds, so 40 steps cover all combinations. Step 17 has kind
        // 2 and flags 3 (expected and mask); with lMaxBits 100 it shifts 1 + 119 % 100 = 20 bits,
        // one word per array.
        const uint32_t dwFlags = static_cast<uint32_t>(i / 5) % 8;
        st.dwWait = dwFlags << 16 | (st.dwControl == FWSTEP_WAIT ? fnNext() % 50 : 0);
        // A maximum of 0 gives steps without bits and avoids a division by zero.
        st.dwBits = lMaxBits ? 1 + static_cast<uint32_t>(i * 7) % lMaxBits : 0;
        const size_t n = (static_cast<size_t>(st.dwBits) + 31) / 32;
        std::vector<uint32_t>* apvec[3] = {&st.vecInput, &st.vecExpected, &st.vecMask};
        const uint32_t adwFlag[3] = {FWSTEPFLAG_INPUT, FWSTEPFLAG_EXPECTED, FWSTEPFLAG_MASK};
        for (int a = 0; a < 3; ++a)
            if (dwFlags & adwFlag[a])
                for (size_t w = 0; w < n; ++w)
                    apvec[a]->push_back(fnNext());
        vec.push_back(std::move(st));
    }
    return vec;
}

FWWRITEPLAN FirmwarePlanFromImage(const FWIMAGE& rImage)
{
    FWWRITEPLAN st;
    st.dwFormat = rImage.dwFormat;
    // The explicit length keeps zeros inside the 21 bytes and makes the string non-empty, so the
    // writer does not put the default identifier in its place.
    st.sIdentifier.assign(rImage.szIdentifier, sizeof(rImage.szIdentifier));
    memcpy(st.adwFixed, rImage.adwHeader, sizeof(st.adwFixed));
    for (uint32_t i = 0; i < rImage.dwTagCount; ++i) {
        const FWTAG& t = rImage.astTags[i];
        // The words are copied, so the plan stays valid after the image is freed. The end entry is
        // not among dwTagCount; the writer adds it.
        st.vecTags.push_back({t.dwTag, t.pdwData ? std::vector<uint32_t>(t.pdwData, t.pdwData + t.dwLength)
                                                 : std::vector<uint32_t>()});
    }
    for (int s = 0; s < 2; ++s)
        for (const FWSTEP& rStep : rImage.astSection[s].vecSteps)
            st.avecSteps[s].push_back(StepFromImage(rImage.astSection[s], rStep));
    return st;
}

std::vector<uint8_t> MakeFirmwareFile(const FWWRITEPLAN& rPlan)
{
    std::vector<uint8_t> vecOut;
    char acIdent[FWFILE_IDENT_LEN] = {};
    const std::string sIdent = !rPlan.sIdentifier.empty() ? rPlan.sIdentifier
                               : rPlan.dwFormat == FWFORMAT_FIXED ? std::string(FWFILE_IDENT_FIXED)
                                                                  : std::string(FWFILE_IDENT_TAGGED);
    // Longer identifiers are cut and shorter ones keep the zeros of the array: the fixed one has
    // 19 characters and gets two.
    memcpy(acIdent, sIdent.data(), std::min(sIdent.size(), sizeof(acIdent)));
    vecOut.insert(vecOut.end(), acIdent, acIdent + sizeof(acIdent));

    CWriter oWriter(vecOut);
    if (rPlan.dwFormat == FWFORMAT_FIXED) {
        for (uint32_t dw : rPlan.adwFixed)
            oWriter.Word(dw);
    } else {
        for (const auto& t : rPlan.vecTags) {
            oWriter.Word(t.first);
            oWriter.Word(static_cast<uint32_t>(t.second.size()));
            oWriter.Words(t.second);
        }
        if (!rPlan.bNoEndTag)
            oWriter.Word(FWTAG_END);
    }
    // Must follow the last header word, because the check value is fetched from the codec at this
    // point.
    oWriter.Plain(rPlan.bCheck1Given ? rPlan.dwCheck1 : oWriter.Check());
    // No mark separates section A from B in the output; only the step counts in the header tell
    // where A ends.
    for (const auto& vecSteps : rPlan.avecSteps) {
        for (const FWWRITESTEP& st : vecSteps) {
            oWriter.Word(st.dwControl);
            oWriter.Word(st.dwClocks);
            oWriter.Word(st.dwWait);
            oWriter.Word(st.dwBits);
            // The flags decide, not the vectors: a filled array without its flag is left out. The
            // order input, expected, mask is part of the format.
            const uint32_t dwFlags = st.dwWait >> 16;
            if (dwFlags & FWSTEPFLAG_INPUT)
                oWriter.Words(st.vecInput);
            if (dwFlags & FWSTEPFLAG_EXPECTED)
                oWriter.Words(st.vecExpected);
            if (dwFlags & FWSTEPFLAG_MASK)
                oWriter.Words(st.vecMask);
        }
    }
    oWriter.Plain(rPlan.bCheck2Given ? rPlan.dwCheck2 : oWriter.Check());
    return vecOut;
}

bool SaveFirmwareFile(const char* pszPath, const std::vector<uint8_t>& vecData)
{
    FILE* pFile = pszPath ? fopen(pszPath, "wb") : nullptr;
    if (!pFile)
        return false;
    bool bOk = vecData.empty() || fwrite(vecData.data(), 1, vecData.size(), pFile) == vecData.size();
    // The file is closed even after a failed write, and a failing close counts too, since buffered
    // bytes may reach the disk only then.
    bOk = fclose(pFile) == 0 && bOk;
    return bOk;
}
