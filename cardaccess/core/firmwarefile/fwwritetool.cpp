// zelm_fwwrite: makes a firmware file for tests, the fuzz corpus and by hand.
//
//   zelm_fwwrite [options] OUTPUT
//     --fixed                 fixed format (default: tagged)
//     --device N --component N --version W --min-driver N --min-base N
//                             the header values (tags 1, 2, 3, 6, 7)
//     --steps A,B             generated steps of every kind and flag per section
//     --bits N                longest shift of the generated steps (default 40)
//     --seed N                pattern of the generated arrays (default 1)
//     --tag T=W,W,...         an extra tag entry after the others (repeatable)
//     --count-a N --count-b N step counts written into the header instead
//     --no-end-tag            leave the end tag out
//     --check1 W --check2 W   write these check words
//     --identifier TEXT       another identifier
//     --cut N                 keep only the first N bytes
//     --flip OFFSET[:BIT]     flip one bit (default bit 0) of the byte at OFFSET
// Numbers may be decimal or 0x hexadecimal.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "firmwarefile/firmwarewriter.h"

namespace {

bool Number(const char* psz, uint64_t& rqw)
{
    if (!psz || !*psz)
        return false;
    char* pszEnd = nullptr;
    rqw = strtoull(psz, &pszEnd, 0);
    return pszEnd && *pszEnd == '\0';
}

int Usage(const char* pszWhy)
{
    fprintf(stderr, "zelm_fwwrite: %s (see the head of fwwritetool.cpp for the options)\n", pszWhy);
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    bool bFixed = false, bNoEnd = false;
    uint64_t aqwHeader[5] = {0, 0, 0, 0, 0};   // device, component, version, min driver, min base
    uint64_t qwBits = 40, qwSeed = 1, qwStepsA = 0, qwStepsB = 0;
    bool abCount[2] = {false, false};
    uint64_t aqwCount[2] = {0, 0};
    bool abCheck[2] = {false, false};
    uint64_t aqwCheck[2] = {0, 0};
    std::string sIdentifier, sOutput;
    std::vector<std::pair<uint32_t, std::vector<uint32_t>>> vecExtraTags;
    bool bCut = false;
    uint64_t qwCut = 0;
    std::vector<std::pair<uint64_t, unsigned>> vecFlips;

    static const char* const s_apszHeader[5] = {"--device", "--component", "--version", "--min-driver", "--min-base"};
    for (int i = 1; i < argc; ++i) {
        const std::string s = argv[i];
        const char* pszValue = i + 1 < argc ? argv[i + 1] : nullptr;
        bool bTaken = true;
        int lHeader = -1;
        for (int h = 0; h < 5; ++h)
            if (s == s_apszHeader[h])
                lHeader = h;
        if (s == "--fixed") {
            bFixed = true;
            bTaken = false;
        } else if (s == "--no-end-tag") {
            bNoEnd = true;
            bTaken = false;
        } else if (lHeader >= 0) {
            if (!Number(pszValue, aqwHeader[lHeader]))
                return Usage("bad header value");
        } else if (s == "--bits") {
            if (!Number(pszValue, qwBits))
                return Usage("bad --bits");
        } else if (s == "--seed") {
            if (!Number(pszValue, qwSeed))
                return Usage("bad --seed");
        } else if (s == "--steps") {
            const char* pszComma = pszValue ? strchr(pszValue, ',') : nullptr;
            if (!pszComma || !Number(std::string(pszValue, pszComma).c_str(), qwStepsA) || !Number(pszComma + 1, qwStepsB))
                return Usage("bad --steps (A,B)");
        } else if (s == "--count-a" || s == "--count-b") {
            const int n = s == "--count-a" ? 0 : 1;
            abCount[n] = true;
            if (!Number(pszValue, aqwCount[n]))
                return Usage("bad count");
        } else if (s == "--check1" || s == "--check2") {
            const int n = s == "--check1" ? 0 : 1;
            abCheck[n] = true;
            if (!Number(pszValue, aqwCheck[n]))
                return Usage("bad check word");
        } else if (s == "--identifier") {
            if (!pszValue)
                return Usage("missing identifier");
            sIdentifier = pszValue;
        } else if (s == "--tag") {
            const char* pszEq = pszValue ? strchr(pszValue, '=') : nullptr;
            uint64_t qwTag;
            if (!pszEq || !Number(std::string(pszValue, pszEq).c_str(), qwTag))
                return Usage("bad --tag (T=W,W,...)");
            std::vector<uint32_t> vec;
            std::string sRest = pszEq + 1;
            size_t b = 0;
            while (b < sRest.size()) {
                size_t e = sRest.find(',', b);
                uint64_t qw;
                if (!Number(sRest.substr(b, e == std::string::npos ? std::string::npos : e - b).c_str(), qw))
                    return Usage("bad tag word");
                vec.push_back(static_cast<uint32_t>(qw));
                b = e == std::string::npos ? sRest.size() : e + 1;
            }
            vecExtraTags.push_back({static_cast<uint32_t>(qwTag), vec});
        } else if (s == "--cut") {
            bCut = true;
            if (!Number(pszValue, qwCut))
                return Usage("bad --cut");
        } else if (s == "--flip") {
            if (!pszValue)
                return Usage("missing --flip value");
            std::string sFlip = pszValue;
            size_t p = sFlip.find(':');
            uint64_t qwOffset, qwBit = 0;
            if (!Number(sFlip.substr(0, p).c_str(), qwOffset) ||
                (p != std::string::npos && (!Number(sFlip.substr(p + 1).c_str(), qwBit) || qwBit > 7)))
                return Usage("bad --flip (OFFSET[:BIT])");
            vecFlips.push_back({qwOffset, static_cast<unsigned>(qwBit)});
        } else if (s.size() > 2 && s.compare(0, 2, "--") == 0) {
            return Usage(("unknown option " + s).c_str());
        } else {
            sOutput = s;
            bTaken = false;
        }
        if (bTaken)
            ++i;
    }
    if (sOutput.empty())
        return Usage("no output file given");

    const std::vector<FWWRITESTEP> vecA = MakeFirmwareSteps(static_cast<int32_t>(qwStepsA), static_cast<uint32_t>(qwBits),
                                                            static_cast<uint32_t>(qwSeed));
    const std::vector<FWWRITESTEP> vecB = MakeFirmwareSteps(static_cast<int32_t>(qwStepsB), static_cast<uint32_t>(qwBits),
                                                            static_cast<uint32_t>(qwSeed + 1));
    auto u = [](uint64_t qw) { return static_cast<uint32_t>(qw); };
    FWWRITEPLAN st = bFixed ? MakeFixedPlan(u(aqwHeader[0]), u(aqwHeader[1]), u(aqwHeader[2]), vecA, vecB)
                            : MakeTaggedPlan(u(aqwHeader[0]), u(aqwHeader[1]), u(aqwHeader[2]), u(aqwHeader[3]),
                                             u(aqwHeader[4]), vecA, vecB);
    for (int n = 0; n < 2; ++n) {
        if (!abCount[n])
            continue;
        if (bFixed)
            st.adwFixed[3 + n] = u(aqwCount[n]);
        else
            st.vecTags[3 + n].second = {u(aqwCount[n])};
    }
    st.vecTags.insert(st.vecTags.end(), vecExtraTags.begin(), vecExtraTags.end());
    st.bNoEndTag = bNoEnd;
    st.sIdentifier = sIdentifier;
    st.bCheck1Given = abCheck[0];
    st.dwCheck1 = u(aqwCheck[0]);
    st.bCheck2Given = abCheck[1];
    st.dwCheck2 = u(aqwCheck[1]);

    std::vector<uint8_t> vecData = MakeFirmwareFile(st);
    for (const auto& f : vecFlips) {
        if (f.first >= vecData.size())
            return Usage("--flip offset beyond the file");
        vecData[f.first] ^= static_cast<uint8_t>(1u << f.second);
    }
    if (bCut && qwCut < vecData.size())
        vecData.resize(qwCut);
    if (!SaveFirmwareFile(sOutput.c_str(), vecData)) {
        fprintf(stderr, "zelm_fwwrite: cannot write %s\n", sOutput.c_str());
        return 1;
    }
    return 0;
}
