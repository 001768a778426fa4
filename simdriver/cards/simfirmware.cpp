/*
 * Gives a simulated card readable and writable configuration areas and a mock firmware update.
 * Keys are parsed into area settings and faults first; the first access then builds the area
 * contents from the card's registers and series tables and merges the settings in. Reads and
 * writes of areas go through one common check, while a write whose id names a firmware target
 * takes the image path, which validates the file, reports progress and can fail at a set
 * percentage. Successful writes are handed to the state store as keys. One mutex guards the areas,
 * faults and duration; the helpers that build and check areas expect it to be held.
 */
#include "cards/simfirmware.h"
#include "report/simerror.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "tables/cardtables.h"
#include "firmwarefile/firmwarefile.h"
#include "firmwarefile/firmwaretables.h"
#include "system/ostools.h"
#include "cards/simcard.h"
#include "cards/simstatestore.h"
#include "inventory/simvalue.h"

namespace {

// Pairs the name used in a key with the numeric id used by the calls. Ids must not be 0, because
// IdOf returns 0 for an unknown name.
struct NAMEDID {
    const char* pszName;
    uint32_t dwId;
};
// Besides translating key names, this table is the list Prepare walks to settle every area as
// present or absent, and Access refuses an id that is not in it.
const NAMEDID g_astAreas[] = {
    {"base", FWAREA_BASE}, {"module", FWAREA_MODULE}, {"extension", FWAREA_EXTENSION}, {"module_b", FWAREA_MODULE_B}};
// An id found here makes WriteConfig treat the data as a firmware image instead of area bytes.
const NAMEDID g_astTargets[] = {{"control", FWIMAGE_ID_CONTROL},     {"golden", FWIMAGE_ID_GOLDEN},
                                {"module", FWIMAGE_ID_MODULE},       {"extension", FWIMAGE_ID_EXTENSION},
                                {"power", FWIMAGE_ID_POWER},         {"module_b", FWIMAGE_ID_MODULE_B}};

template <size_t N>
uint32_t IdOf(const NAMEDID (&ast)[N], const std::string& s)
{
    for (const NAMEDID& n : ast)
        if (s == n.pszName)
            return n.dwId;
    return 0;
}

template <size_t N>
const char* NameOf(const NAMEDID (&ast)[N], uint32_t dwId)
{
    for (const NAMEDID& n : ast)
        if (n.dwId == dwId)
            return n.pszName;
    return nullptr;
}

// Stores the word least significant byte first, whatever the host's byte order: 8000 (0x1F40)
// becomes 40 1F 00 00. A word that would not fit completely is dropped, so a short area is never
// overrun.
void SetWord(std::vector<uint8_t>& vec, size_t nOffset, uint32_t dw)
{
    if (nOffset + 4 > vec.size())
        return;
    for (int i = 0; i < 4; ++i)
        vec[nOffset + i] = static_cast<uint8_t>(dw >> (8 * i));
}

// "code [text]" of a failure key.
bool ParseFault(const std::string& sValue, uint32_t& rdwCode, std::string& rsText)
{
    std::string sCode = sValue;
    rsText.clear();
    size_t p = sValue.find_first_of(" \t");
    if (p != std::string::npos) {
        sCode = sValue.substr(0, p);
        rsText = CSimValue::Trim(sValue.substr(p));
    }
    int64_t ll;
    if (!CSimValue::ParseIntIn(sCode, 1, UINT32_MAX, ll))
        return false;
    rdwCode = static_cast<uint32_t>(ll);
    return true;
}

std::string Hex(const std::vector<uint8_t>& vec)
{
    static const char s_acDigits[] = "0123456789abcdef";
    std::string s;
    s.reserve(vec.size() * 2);
    for (uint8_t b : vec) {
        s += s_acDigits[b >> 4];
        s += s_acDigits[b & 15];
    }
    return s;
}

bool FromHex(const std::string& s, std::vector<uint8_t>& rvec)
{
    if (s.size() % 2)
        return false;
    rvec.clear();
    for (size_t i = 0; i < s.size(); i += 2) {
        char sz[3] = {s[i], s[i + 1], 0};
        char* pszEnd = nullptr;
        const unsigned long ul = strtoul(sz, &pszEnd, 16);
        // strtoul alone would also accept a blank or sign in front, as in "+5", so the first
        // character is tested separately. A bad second character shows up as an unread rest at
        // pszEnd.
        if (*pszEnd || !isxdigit(static_cast<unsigned char>(sz[0])))
            return false;
        rvec.push_back(static_cast<uint8_t>(ul));
    }
    return true;
}

std::string HexWord(int64_t ll) { return Fmt("0x%llx", static_cast<unsigned long long>(ll & 0xFFFFFFFFll)); }

// The firmware keys of the state file that a written image sets: the
// component's version and the image in use (custom code included).
std::vector<std::pair<std::string, std::string>> ImageKeys(const CSimCard& rCard, int32_t lKey, uint32_t dwVersionWord)
{
    // Bits 16 to 27 carry the version and bits 8 to 15 the custom code. 0x00250300 gives version
    // 0x25 and custom code 3, and the active word becomes 0x10250300 with bit 28 set.
    const int64_t llVersion = (dwVersionWord >> 16) & 0xFFF;
    const int64_t llCustom = (dwVersionWord >> 8) & 0xFF;
    const int64_t llActive = (int64_t(1) << 28) | (llVersion << 16) | (llCustom << 8);
    struct COMPONENTKEYS {
        int32_t lKey;
        int32_t lRegister;
        const char* pszVersion;
        const char* pszActive;
    };
    static const COMPONENTKEYS s_ast[] = {
        {FWCOMP_CONTROL, REG_FW_MAIN_CONTROL, "fw_main", "fw_main_active"},
        {FWCOMP_GOLDEN, REG_FW_MAIN_CONTROL_GOLDEN, "fw_golden", nullptr},
        {FWCOMP_MODULE, REG_FW_MODULE_A, "fw_module_a", "fw_module_a_active"},
        {FWCOMP_MODULE_B, REG_FW_MODULE_B, "fw_module_b", "fw_module_b_active"},
        {FWCOMP_EXTENSION, REG_FW_EXTENSION, "fw_extension", "fw_extension_active"},
        {FWCOMP_POWER, REG_FW_POWER, "fw_power", "fw_power_active"},
    };
    std::vector<std::pair<std::string, std::string>> vec;
    for (const COMPONENTKEYS& c : s_ast) {
        if (c.lKey != lKey)
            continue;
        int64_t llOld = 0x10000;
        rCard.Get(c.lRegister, llOld);
        // Only the low 16 bits of the old register value are replaced, so its upper half survives:
        // 0x10000 with version 0x25 is written as 0x10025.
        vec.push_back({c.pszVersion, HexWord((llOld & ~int64_t(0xFFFF)) | llVersion)});
        if (c.pszActive)
            vec.push_back({c.pszActive, HexWord(llActive)});
        if (lKey == FWCOMP_CONTROL) {
            vec.push_back({"custom_code", std::to_string(llCustom)});
            vec.push_back({"image", "standard"});
        }
    }
    return vec;
}

} // namespace

// The prefix lengths 7 and 9 are the same ones ApplyKey cuts off, so a new prefix has to be added
// in both.
bool CSimFirmware::IsKey(const std::string& sKey)
{
    return sKey.compare(0, 7, "config.") == 0 || sKey.compare(0, 9, "firmware.") == 0;
}

// Call it only with keys that IsKey accepts: whatever does not start with "config." is cut as a
// "firmware." key. Area settings must arrive before the first access, since Prepare merges them
// just once. On false, rsProblem holds the expected form.
bool CSimFirmware::ApplyKey(const std::string& sKey, const std::string& sValue, std::string& rsProblem)
{
    std::lock_guard<std::mutex> oLock(m_oMutex);
    const bool bConfig = sKey.compare(0, 7, "config.") == 0;
    std::string sRest = sKey.substr(bConfig ? 7 : 9);
    // Splits at the first dot: "config.module.read_error" gives name "module" and field
    // "read_error", while "config.module" leaves the field empty and so selects the absent/present
    // form.
    const size_t p = sRest.find('.');
    const std::string sName = sRest.substr(0, p);
    const std::string sField = p == std::string::npos ? std::string() : sRest.substr(p + 1);
    if (bConfig) {
        const uint32_t dwArea = IdOf(g_astAreas, sName);
        if (!dwArea) {
            rsProblem = "unknown configuration area '" + sName + "' (base, module, extension or module_b)";
            return false;
        }
        AREA& a = m_mapAreas[dwArea];
        if (sField.empty()) {
            const std::string s = CSimValue::Lower(sValue);
            if (s != "absent" && s != "present") {
                rsProblem = "expected absent or present";
                return false;
            }
            a.bAbsent = s == "absent";
        } else if (sField == "read_error" || sField == "write_error") {
            if (!ParseFault(sValue, sField == "read_error" ? a.dwReadError : a.dwWriteError,
                            sField == "read_error" ? a.sReadText : a.sWriteText)) {
                rsProblem = "expected an error code, optionally followed by a text";
                return false;
            }
        } else if (sField == "data") {
            if (!FromHex(sValue, a.vecData)) {
                rsProblem = "expected the area's bytes in hexadecimal";
                return false;
            }
            // Marks the bytes as coming from a key, so that Prepare keeps them if their length
            // matches the card's area.
            a.bDataGiven = true;
        } else {
            rsProblem = "expected config.<area>, config.<area>.read_error, .write_error or .data";
            return false;
        }
        return true;
    }
    if (sRest == "duration_ms") {
        int64_t ll;
        if (!CSimValue::ParseIntIn(sValue, 0, 600000, ll)) {
            rsProblem = "expected milliseconds from 0 to 600000";
            return false;
        }
        m_dwDurationMs = static_cast<uint32_t>(ll);
        return true;
    }
    // 0 stands for "firmware.fail", the fault for targets without one of their own, and 1 marks a
    // wrong field. An unknown target name also yields 0, which is why the next test looks at sRest
    // again. Real image ids must therefore differ from 0 and 1.
    const uint32_t dwTarget = sRest == "fail" ? 0 : sField == "fail" ? IdOf(g_astTargets, sName) : 1;
    if (dwTarget == 1 || (sRest != "fail" && dwTarget == 0)) {
        rsProblem = "expected firmware.fail, firmware.<target>.fail (control, golden, module, extension, power, "
                    "module_b) or firmware.duration_ms";
        return false;
    }
    IMAGEFAULT st;
    const size_t q = sValue.find_first_of(" \t");
    char* pszEnd = nullptr;
    const std::string sPercent = sValue.substr(0, q);
    st.dPercent = strtod(sPercent.c_str(), &pszEnd);
    // "40 300 link lost" means fail at 40 percent with code 300 and text "link lost". A value
    // without a separator is rejected first, before substr(q) could be called with npos.
    if (q == std::string::npos || !pszEnd || *pszEnd || st.dPercent < 0 || st.dPercent > 100 ||
        !ParseFault(CSimValue::Trim(sValue.substr(q)), st.dwCode, st.sText)) {
        rsProblem = "expected <percent 0-100> <error code> [text]";
        return false;
    }
    // A later key for the same target replaces the earlier fault.
    m_mapImageFaults[dwTarget] = st;
    return true;
}

// Builds the areas on first use and does nothing afterwards. The caller must hold m_oMutex; it is
// not locked here, because the callers already own it and a std::mutex cannot be taken twice by
// one thread.
void CSimFirmware::Prepare(const CSimCard& rCard)
{
    if (m_bPrepared)
        return;
    m_bPrepared = true;
    const FWSERIESTRAITS* pstTraits = FindFirmwareSeriesTraits(rCard.Series());
    if (!pstTraits)
        return;
    const FWFAMILYROW* pstFamily = FindFirmwareFamilyRow(*pstTraits, rCard.Type());
    auto fnVersion = [&rCard](int32_t lRegister) {
        int64_t ll = 0;
        rCard.Get(lRegister, ll);
        return static_cast<uint32_t>(ll & 0xFFF);
    };
    // Bytes the program must keep as they are: a pattern of the card.
    auto fnArea = [&](uint32_t dwArea, size_t nLength) {
        std::vector<uint8_t> vec(nLength);
        for (size_t i = 0; i < nLength; ++i)
            vec[i] = static_cast<uint8_t>(i * 13 + static_cast<uint32_t>(rCard.Serial()) * 7 + dwArea);
        return vec;
    };
    std::map<uint32_t, std::vector<uint8_t>> mapBuilt;
    std::vector<uint8_t> vec = fnArea(FWAREA_BASE, pstTraits->dwBaseLength);
    SetWord(vec, FWBASE_LAYOUT, pstTraits->dwBaseLayoutWord);
    SetWord(vec, FWBASE_MIN_DRIVER, 8000);
    SetWord(vec, FWBASE_FLAGS_F2, 0);
    SetWord(vec, FWBASE_FLAGS_F1, 0);
    SetWord(vec, FWBASE_CONTROL, fnVersion(REG_FW_MAIN_CONTROL));
    SetWord(vec, FWBASE_GOLDEN, fnVersion(REG_FW_MAIN_CONTROL_GOLDEN));
    SetWord(vec, FWBASE_POWER, fnVersion(REG_FW_POWER));
    mapBuilt[FWAREA_BASE] = vec;
    if (rCard.Has(REG_FW_EXTENSION)) {
        vec = fnArea(FWAREA_EXTENSION, FWAREA_EXTENSION_LEN);
        SetWord(vec, FWEXT_VERSION, fnVersion(REG_FW_EXTENSION));
        SetWord(vec, FWEXT_SERIES, pstTraits->dwExtSeriesValue);
        mapBuilt[FWAREA_EXTENSION] = vec;
    }
    // Without a family row no module area is built, and the merge below then marks both as absent.
    if (pstFamily) {
        const FWMODULELAYOUT& rLayout = pstTraits->pstLayouts[pstFamily->lLayout];
        const std::pair<uint32_t, int32_t> aModules[2] = {{FWAREA_MODULE, REG_FW_MODULE_A}, {FWAREA_MODULE_B, REG_FW_MODULE_B}};
        for (const auto& m : aModules) {
            // The second module needs more than its register: the family must allow it and the
            // series must have a phase name for it.
            if (!rCard.Has(m.second) || (m.first == FWAREA_MODULE_B && !(pstFamily->bModuleB && pstTraits->pszModuleBPhase)))
                continue;
            vec = fnArea(m.first, rLayout.dwLength);
            SetWord(vec, FWMOD_LAYOUT, rLayout.dwLayoutWord);
            SetWord(vec, FWMOD_VERSION, fnVersion(m.second));
            mapBuilt[m.first] = vec;
        }
    }
    // Merges keys and built contents. An area the card lacks is absent even if a key says
    // "present", and a key can remove one the card has. Bytes from a key are kept only when they
    // have the built length; otherwise the built bytes replace them, since Access compares lengths
    // exactly.
    for (const NAMEDID& n : g_astAreas) {
        AREA& a = m_mapAreas[n.dwId];
        auto it = mapBuilt.find(n.dwId);
        if (it == mapBuilt.end() || a.bAbsent) {
            a.bAbsent = true;
            a.vecData.clear();
        } else if (!a.bDataGiven || a.vecData.size() != it->second.size()) {
            a.vecData = it->second;
        }
    }
}

// Common gate for reads and writes; the caller holds m_oMutex. rpArea is set only when 0 is
// returned, and the caller must finish using it before it releases the lock.
uint32_t CSimFirmware::Access(const CSimCard& rCard, uint32_t dwArea, bool bWrite, const void* pvData, uint32_t dwLen,
                              AREA*& rpArea, std::string& rsText)
{
    Prepare(rCard);
    const char* pszName = NameOf(g_astAreas, dwArea);
    if (!pszName) {
        rsText = Fmt("there is no configuration area%s %u", bWrite ? " or firmware target" : "", dwArea);
        return DRV_ERR_INVALID_VALUE;
    }
    AREA& a = m_mapAreas[dwArea];
    const uint32_t dwError = bWrite ? a.dwWriteError : a.dwReadError;
    // The injected error comes before the absence and length tests, so it is reported even for an
    // absent area or a wrong buffer size.
    if (dwError) {
        const std::string& sText = bWrite ? a.sWriteText : a.sReadText;
        rsText = sText.empty() ? Fmt("%s of configuration area %u failed", bWrite ? "write" : "read", dwArea) : sText;
        return dwError;
    }
    if (a.bAbsent) {
        rsText = Fmt("configuration area %u (%s) is not on this card", dwArea, pszName);
        return FWAREA_ABSENT;
    }
    if (!pvData || dwLen != a.vecData.size()) {
        rsText = Fmt("configuration area %u has %zu bytes, not %u", dwArea, a.vecData.size(), dwLen);
        return DRV_ERR_INVALID_ARGUMENT;
    }
    rpArea = &a;
    return 0;
}

uint32_t CSimFirmware::ReadConfig(const CSimCard& rCard, uint32_t dwArea, void* pvBuffer, uint32_t dwLen,
                                  std::string& rsText)
{
    std::lock_guard<std::mutex> oLock(m_oMutex);
    AREA* pArea = nullptr;
    if (const uint32_t dw = Access(rCard, dwArea, false, pvBuffer, dwLen, pArea, rsText))
        return dw;
    memcpy(pvBuffer, pArea->vecData.data(), dwLen);
    return 0;
}

uint32_t CSimFirmware::WriteConfig(const CSimCard& rCard, uint32_t dwArea, const char* pcData, uint32_t dwLen,
                                   ZELM_PROGRESS_CALLBACK pfnCallback, std::string& rsText)
{
    // Must come before the lock, because WriteImage takes the same mutex itself.
    if (NameOf(g_astTargets, dwArea))
        return WriteImage(rCard, dwArea, pcData, dwLen, pfnCallback, rsText);
    std::lock_guard<std::mutex> oLock(m_oMutex);
    AREA* pArea = nullptr;
    if (const uint32_t dw = Access(rCard, dwArea, true, pcData, dwLen, pArea, rsText))
        return dw;
    // Access has already matched dwLen to the area, so the assignment never changes its length.
    // The hexadecimal key written next has the form that ApplyKey reads.
    pArea->vecData.assign(pcData, pcData + dwLen);
    const std::string sKey = std::string("config.") + NameOf(g_astAreas, dwArea) + ".data";
    if (!CSimStateStore::Update(rCard, {{sKey, Hex(pArea->vecData)}}, rsText))
        return SIMFW_ERR_STATE;
    return 0;
}

uint32_t CSimFirmware::WriteImage(const CSimCard& rCard, uint32_t dwTarget, const char* pcData, uint32_t dwLen,
                                  ZELM_PROGRESS_CALLBACK pfnCallback, std::string& rsText)
{
    const FWSERIESTRAITS* pstTraits = FindFirmwareSeriesTraits(rCard.Series());
    const int32_t lTargetKey = FirmwareKeyOfImageId(dwTarget);
    IMAGEFAULT stFault;
    // Fault and duration are copied out under the lock, which ends before the file is checked. The
    // callback and the pauses thus run unlocked, and other threads can still read areas during a
    // long write.
    uint32_t dwDurationMs;
    {
        std::lock_guard<std::mutex> oLock(m_oMutex);
        Prepare(rCard);
        // Targets without an area of their own, such as control or power, get 0 and skip the
        // presence test.
        const uint32_t dwArea = lTargetKey == FWCOMP_EXTENSION ? FWAREA_EXTENSION
                                : lTargetKey == FWCOMP_MODULE  ? FWAREA_MODULE
                                : lTargetKey == FWCOMP_MODULE_B ? FWAREA_MODULE_B
                                                                : 0;
        if (!pstTraits || (dwArea && m_mapAreas[dwArea].bAbsent)) {
            rsText = Fmt("the card has no firmware component for target %u", dwTarget);
            return FWAREA_ABSENT;
        }
        // A fault set for this target wins over the general one stored under 0.
        auto it = m_mapImageFaults.find(dwTarget);
        if (it == m_mapImageFaults.end())
            it = m_mapImageFaults.find(0);
        if (it != m_mapImageFaults.end())
            stFault = it->second;
        dwDurationMs = m_dwDurationMs;
    }
    if (!pcData) {
        rsText = "no firmware image given";
        return DRV_ERR_INVALID_ARGUMENT;
    }

    // The whole file must be a firmware file made for this target of this card.
    FWIMAGE* pstImage = nullptr;
    const uint32_t dwRead = LoadFirmwareBuffer(&pstImage, pcData, dwLen);
    // Takes ownership before the result is tested, so every return below frees the image; a null
    // pointer is not passed to the deleter.
    std::unique_ptr<FWIMAGE, void (*)(FWIMAGE*)> poImage(pstImage, FreeFirmwareImage);
    if (dwRead != 0) {
        char szText[64];
        GetFirmwareErrorText(szText, sizeof(szText), dwRead);
        rsText = Fmt("firmware image refused: %s (code %u)", szText, dwRead);
        return SIMFW_ERR_IMAGE;
    }
    const FWCOMPONENTROW* pstRow = FindFirmwareComponentRow(static_cast<int32_t>(pstImage->adwHeader[1]));
    int32_t lNameFamily = -1;
    // The component must belong to the card's table family before its base name is looked up;
    // otherwise the key is 0.
    int32_t lNameKey = pstRow && pstRow->lFamily == pstTraits->lTableFamily
                           ? FirmwareKeyOfName(*pstTraits, pstRow->pszBaseName, &lNameFamily)
                           : 0;
    // The name lookup yields the plain module key, so an image for it is accepted for the second
    // module too when that is the target.
    if (lNameKey == FWCOMP_MODULE && lTargetKey == FWCOMP_MODULE_B)
        lNameKey = FWCOMP_MODULE_B;
    bool bFits = lNameKey == lTargetKey;
    // Control and module images are also tied to the card family, given by the type or by an
    // alias; a negative alias counts as none. For the other components the matching key is enough.
    if (bFits && (lNameKey == FWCOMP_CONTROL || lNameKey == FWCOMP_MODULE || lNameKey == FWCOMP_MODULE_B)) {
        const FWFAMILYROW* pstFamily = FindFirmwareFamilyRow(*pstTraits, rCard.Type());
        bFits = lNameFamily == CardTypeFamilyByte(rCard.Type()) ||
                (pstFamily && pstFamily->lAliasFamily >= 0 && lNameFamily == pstFamily->lAliasFamily);
    }
    if (!bFits) {
        rsText = Fmt("firmware image refused: component %u (%s) does not go to target %u of this card",
                     pstImage->adwHeader[1], pstRow ? pstRow->pszBaseName : "unknown", dwTarget);
        return SIMFW_ERR_IMAGE;
    }

    // Progress from 0 to 100 percent in steps of 5, on the caller's thread.
    const int lSteps = 20;
    // Runs 21 times, for 0, 5, up to 100 percent. With a fault at 42 the callback sees 0 to 40,
    // then 42 in place of 45, and the write ends with the fault code. A fault at 100 still strikes
    // before the state is updated.
    for (int i = 0; i <= lSteps; ++i) {
        const double dPercent = 100.0 * i / lSteps;
        if (stFault.dwCode && dPercent >= stFault.dPercent) {
            if (pfnCallback)
                pfnCallback(nullptr, stFault.dPercent);
            rsText = stFault.sText.empty() ? Fmt("firmware write to target %u failed at %.1f %%", dwTarget, stFault.dPercent)
                                           : stFault.sText;
            return stFault.dwCode;
        }
        if (pfnCallback)
            pfnCallback(nullptr, dPercent);
        // The duration is spread over 20 pauses with none after the last report: 1000 ms gives 20
        // pauses of 50 ms.
        if (dwDurationMs && i < lSteps)
            SleepMs(dwDurationMs / lSteps);
    }
    // Reached only after all steps have passed, so a refused image or an injected failure leaves
    // the stored versions alone.
    if (!CSimStateStore::Update(rCard, ImageKeys(rCard, lTargetKey, pstImage->adwHeader[2]), rsText))
        return SIMFW_ERR_STATE;
    return 0;
}
