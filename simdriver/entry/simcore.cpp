#include "entry/simcore.h"

#include "tables/tarviomodels.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <chrono>
#include <set>

#include "cards/simcard.h"
#include "cards/simfirmware.h"
#include "kernelmodel/simkernel.h"
#include "entry/simhandle.h"
#include "setupfile/setupfile.h"
#include "inventory/simsetupview.h"
#include "cards/simstatestore.h"
#include "sensors/simsensors.h"
#include "transfer/simtransfer.h"
#include "inventory/simvalue.h"

namespace {

// "123" -> 123; digits only, no sign, at most 9 digits.
bool ParseIndex(const std::string& s, uint32_t& rdwIndex)
{
    // Nine digits hold at most 999999999, which fits 32 bits, so strtoul cannot overflow. Leading
    // zeros pass: "007" gives 7.
    if (s.empty() || s.size() > 9 || s.find_first_not_of("0123456789") != std::string::npos)
        return false;
    rdwIndex = static_cast<uint32_t>(strtoul(s.c_str(), nullptr, 10));
    return true;
}

// "2.44.10812" -> 0x022C2A3C; a plain integer is the raw word.
bool ParseVersionWord(const std::string& sText, int64_t& rllValue)
{
    std::vector<std::string> vec;
    std::string s = CSimValue::Trim(sText);
    size_t b = 0, p;
    while ((p = s.find('.', b)) != std::string::npos) {
        vec.push_back(s.substr(b, p - b));
        b = p + 1;
    }
    vec.push_back(s.substr(b));
    // A text without dots is taken as the whole 32-bit word, signed or unsigned; 4294967295 and -1
    // end up as the same int32_t in ApplyDriverSection.
    if (vec.size() == 1)
        return CSimValue::ParseIntIn(s, INT32_MIN, UINT32_MAX, rllValue);
    int64_t a, m, c;
    // Two or four parts are refused. The bounds keep each part inside its own bits, 8, 8 and 16,
    // so the shifts below cannot overlap.
    if (vec.size() != 3 || !CSimValue::ParseIntIn(vec[0], 0, 255, a) || !CSimValue::ParseIntIn(vec[1], 0, 255, m) ||
        !CSimValue::ParseIntIn(vec[2], 0, 65535, c))
        return false;
    rllValue = (a << 24) | (m << 16) | c;
    return true;
}

// The text of a card's injected open failure.
std::string OpenErrorText(const CSimCard& rCard, const std::string& sName)
{
    const uint32_t dwError = rCard.OpenError();
    if (!rCard.OpenErrorText().empty())
        return rCard.OpenErrorText();
    return dwError == DRV_ERR_IN_USE        ? "card is already in use by another application"
           : dwError == DRV_ERR_POWER_CYCLE ? "card needs a power cycle"
                                            : Fmt("open of %s failed with error %u", sName.c_str(), dwError);
}

// Names the registers that the null handle answers from the card whose open last failed on the
// calling thread. GetNull uses the list to read them, SetNull to call them read-only rather than
// unknown.
bool IsNullHandleCardRegister(int32_t lRegister)
{
    switch (lRegister) {
    case REG_CARD_TYPE:
    case REG_SERIAL_NUMBER:
    case REG_DEMO_CARD:
    case REG_FEATURES:
    case REG_BOX_TYPE:
    case REG_BOX_SERIAL:
    case REG_BOX_DATE:
    case REG_BOX_HW_VERSION:
    case REG_BOX_FW_VERSION:
    case REG_BOX_FEATURES:
    case REG_BOX_CUSTOM:
    case REG_BOX_MAC:
        return true;
    default:
        return false;
    }
}

} // namespace

// ---------------------------------------------------------------------------

CSimCore& CSimCore::Instance()
{
    // Built on the first call, and the language lets one thread construct it while others wait, so
    // callers need no setup call.
    static CSimCore s_oCore;
    return s_oCore;
}

// The order matters: RebuildDevices maps the local cards that LoadInventory creates, and
// LoadLogSettings(true) is the one call that looks at the environment for a log level.
CSimCore::CSimCore() : m_oTrace(getenv("ZELM_SIM_TRACE"))
{
    // The program that loads the library reports a setup file it refuses.
    SetupReportOversize(false);
    std::lock_guard<std::mutex> oLock(m_oMutex);
    LoadInventory();
    LoadLogSettings(true);
    RebuildDevices();
}

CSimCore::~CSimCore() = default;

void CSimCore::LoadInventory()
{
    const char* pszConfig = getenv("ZELM_SIM_CONFIG");
    if (pszConfig && *pszConfig)
        m_oInventory.LoadFile(pszConfig, m_oDiag);

    // Driver-wide settings first: card defaults follow them wherever they stand in the file.
    for (const SIMSECTION* s : m_oInventory.SectionsOfKind("driver"))
        ApplyDriverSection(*s);
    std::set<std::string> setIds;
    for (const SIMSECTION& s : m_oInventory.Sections()) {
        if (s.sKind == "card") {
            std::shared_ptr<CSimCard> po = CSimCard::FromSection(s, static_cast<int32_t>(m_vecLocal.size()), m_oDiag);
            if (!setIds.insert(po->Id()).second)
                m_oDiag.Report(s.sOrigin, s.lLine, "card name '" + po->Id() + "' is used twice");
            if (!po->Host().empty()) {
                m_oRemote.AddCard(po, s, m_oDiag);
                continue;
            }
            CSimStateStore::Load(*po, m_oDiag);
            // The transfer engine reads its own keys; say now what it will refuse later.
            std::string sEngine = CSimTransfer(po->RawConfig(), po->MemSize()).ConfigError();
            if (!sEngine.empty())
                m_oDiag.Report(s.sOrigin, s.lLine, "card '" + po->Id() + "': " + sEngine);
            SimKernelPrepareCard(*po, m_oDiag, s.sOrigin, s.lLine);
            if (!po->KernelVersionGiven())
                po->SetRegister(REG_KERNEL_VERSION, IsOlderSeries(po->Series()) ? m_lKernelVersionOldgen
                                                                                : m_lKernelVersionNewgen);
            m_vecLocal.push_back(po);
        } else if (s.sKind == "faults") {
            ApplyFaultsSection(s);
        } else if (s.sKind == "lanbox" || s.sKind == "server") {
            m_oRemote.AddHost(s, s.sKind == "server", m_oDiag);
        } else if (s.sKind == "discovery") {
            m_oRemote.SetDiscovery(s, m_oDiag);
        } else if (s.sKind != "hub" && s.sKind != "driver") {
            m_oDiag.Report(s.sOrigin, s.lLine, "section [" + s.sKind + "] is not simulated yet, ignored");
        }
    }
    // Hubs name their carrier and cards, so they come after all cards. Of local
    // cards that share a name, a hub takes the last one.
    std::unordered_map<std::string, CSimCard*> mapLocal;
    for (const auto& po : m_vecLocal)
        mapLocal[po->Id()] = po.get();
    for (const SIMSECTION* s : m_oInventory.SectionsOfKind("hub"))
        ApplyHubSection(*s, mapLocal);
}

// Maps a key to the member it sets, so that parsing and the error report are written once. A bad
// value is reported and leaves the member as it was; a repeated key takes its last good value.
void CSimCore::ApplyDriverSection(const SIMSECTION& rSection)
{
    for (const SIMENTRY& e : rSection.vecEntries) {
        int64_t ll;
        int32_t* plTarget = nullptr;
        if (e.sKey == "version")
            plTarget = &m_lDriverVersion;
        else if (e.sKey == "type")
            plTarget = &m_lDriverType;
        else if (e.sKey == "kernel_version_oldgen")
            plTarget = &m_lKernelVersionOldgen;
        else if (e.sKey == "kernel_version_newgen")
            plTarget = &m_lKernelVersionNewgen;
        if (!plTarget) {
            m_oDiag.Report(rSection.sOrigin, e.lLine, "unknown key '" + e.sKey + "' in [driver]");
            continue;
        }
        if (ParseVersionWord(e.sValue, ll))
            *plTarget = static_cast<int32_t>(ll);
        else
            m_oDiag.Report(rSection.sOrigin, e.lLine,
                           "bad value '" + e.sValue + "' for key '" + e.sKey + "' (expected an integer or major.minor.build)");
    }
}

void CSimCore::ApplyHubSection(const SIMSECTION& rSection, const std::unordered_map<std::string, CSimCard*>& rmapLocal)
{
    const SIMENTRY* e = rSection.Find("carrier");
    CSimCard* poCarrier = nullptr;
    if (e) {
        const auto it = rmapLocal.find(e->sValue);
        poCarrier = it == rmapLocal.end() ? nullptr : it->second;
    }
    if (e && !poCarrier)
        poCarrier = m_oRemote.FindCard(e->sValue).get();
    if (!poCarrier) {
        m_oDiag.Report(rSection.sOrigin, rSection.lLine,
                       e ? "hub carrier '" + e->sValue + "' is no local card" : "hub without 'carrier' key");
        return;
    }
    if (!poCarrier->IsHubCarrier()) {
        m_oDiag.Report(rSection.sOrigin, e->lLine,
                       "card '" + e->sValue + "' carries no hub (its features lack 0x20 and 0x40), hub ignored");
        return;
    }
    SIMHUB& h = poCarrier->Hub();
    for (const SIMENTRY& x : rSection.vecEntries) {
        int64_t ll;
        if (x.sKey == "carrier") {
        } else if (x.sKey == "connectors") {
            // More than the 16 a hub has is allowed, to see that callers bound it.
            if (CSimValue::ParseIntIn(x.sValue, 0, 99, ll))
                h.lConnectors = static_cast<int32_t>(ll);
            else
                m_oDiag.Report(rSection.sOrigin, x.lLine, "bad value '" + x.sValue + "' for 'connectors' (expected 0 to 99)");
        } else if (x.sKey == "cards") {
            h.vecCards.clear();
            for (const std::string& s : CSimValue::SplitList(x.sValue)) {
                const bool bKnown = s == "-" || s.empty() || rmapLocal.count(s) || m_oRemote.FindCard(s);
                if (!bKnown)
                    m_oDiag.Report(rSection.sOrigin, x.lLine, "hub card '" + s + "' is no local card, connector left free");
                h.vecCards.push_back(s == "-" ? std::string() : s);
            }
        } else if (x.sKey == "cables") {
            h.vecCables.clear();
            for (const std::string& s : CSimValue::SplitList(x.sValue)) {
                if (!CSimValue::ParseIntIn(s, -1, 98, ll)) {
                    m_oDiag.Report(rSection.sOrigin, x.lLine, "bad value '" + s + "' in 'cables' (expected -1 to 98)");
                    ll = -1;
                }
                h.vecCables.push_back(static_cast<int32_t>(ll));
            }
        } else if (x.sKey == "open_error") {
            if (CSimValue::ParseIntIn(x.sValue, 0, UINT32_MAX, ll))
                h.dwOpenError = static_cast<uint32_t>(ll);
            else
                m_oDiag.Report(rSection.sOrigin, x.lLine, "bad value '" + x.sValue + "' for 'open_error' (expected an error code)");
        } else if (x.sKey == "open_error_text") {
            h.sOpenErrorText = x.sValue;
        } else {
            m_oDiag.Report(rSection.sOrigin, x.lLine, "unknown key '" + x.sKey + "' in [hub]");
        }
    }
    if (static_cast<int32_t>(h.vecCards.size()) > h.lConnectors)
        m_oDiag.Report(rSection.sOrigin, rSection.lLine,
                       "hub of '" + poCarrier->Id() + "' lists more cards than its " + std::to_string(h.lConnectors) +
                           " connectors; the rest is not connected");
}

// Fills m_mapDriverFaults and m_stPastEnd, which fail register calls on the null handle and opens
// past the last device. A key "error.5" with the value "7 gone" makes register 5 fail with code 7
// and the text "gone".
void CSimCore::ApplyFaultsSection(const SIMSECTION& rSection)
{
    for (const SIMENTRY& e : rSection.vecEntries) {
        int64_t llReg, llCode;
        std::string sCode = e.sValue, sText;
        // The first blank ends the code and the rest is the text; without a blank the text stays
        // empty and the failing call makes up a message.
        size_t p = e.sValue.find_first_of(" \t");
        if (p != std::string::npos) {
            sCode = e.sValue.substr(0, p);
            sText = CSimValue::Trim(e.sValue.substr(p));
        }
        if (e.sKey == "past_end_error") {
            // The range starts at 1 because a code of 0 would mean success to the caller.
            if (CSimValue::ParseIntIn(sCode, 1, UINT32_MAX, llCode))
                m_stPastEnd = {static_cast<uint32_t>(llCode), sText};
            else
                m_oDiag.Report(rSection.sOrigin, e.lLine,
                               "bad value '" + e.sValue + "' for '" + e.sKey +
                                   "' (expected an error code and an optional text)");
        } else if (e.sKey.compare(0, 6, "error.") != 0 ||
            !CSimValue::ParseIntIn(e.sKey.substr(6), INT32_MIN, INT32_MAX, llReg)) {
            m_oDiag.Report(rSection.sOrigin, e.lLine, "unknown key '" + e.sKey + "' in [faults]");
        } else if (!CSimValue::ParseIntIn(sCode, 1, UINT32_MAX, llCode)) {
            m_oDiag.Report(rSection.sOrigin, e.lLine,
                           "bad value '" + e.sValue + "' for '" + e.sKey + "' (expected an error code and an optional text)");
        } else {
            m_mapDriverFaults[static_cast<int32_t>(llReg)] = {static_cast<uint32_t>(llCode), sText};
        }
    }
}

// Runs at construction and again on REG_DRIVER_LOG_RELOAD; both times the log path and append mode
// are read from the setup afresh. bInitial keeps the environment from being consulted again on a
// reload.
void CSimCore::LoadLogSettings(bool bInitial)
{
    SIMDEBUGSETUP d = CSimSetupView::ReadDebug();
    m_oLog.Configure(d.sLogPath, d.bAppend);
    if (bInitial) {
        const char* pszEnv = getenv("ZELM_LOG_LEVEL");
        int64_t ll;
        if (pszEnv && *pszEnv) {
            if (CSimValue::ParseIntIn(pszEnv, 0, INT32_MAX, ll)) {
                m_oLog.SetLevel(static_cast<int32_t>(ll));
                // This flag outlives the call: later reloads leave the level alone, including one
                // the program set meanwhile. Without it a reload puts back the setup's level, or 1
                // when the setup has none.
                m_bLevelFromEnv = true;
            } else {
                m_oDiag.Report("ZELM_LOG_LEVEL", 0, std::string("bad value '") + pszEnv + "' ignored (expected 0 to 6)");
            }
        }
    }
    // The level the environment set stays until the program sets another through REG_DRIVER_LOG_LEVEL.
    if (!m_bLevelFromEnv)
        m_oLog.SetLevel(d.bHasLevel ? d.lLevel : 1);
}

// Lays out the list whose position is the number in "/dev/zelmN": mapped local cards in mapping
// order, the remaining local ones, mapped remote ones, then demo cards. With three local cards and
// a mapping that names zelm2 alone, the order is 2, 0, 1.
void CSimCore::RebuildDevices()
{
    m_vecDevices.clear();
    SIMMAPPINGSETUP m = CSimSetupView::ReadMapping();
    std::vector<bool> vecUsed(m_vecLocal.size(), false);
    if (m.bEnabled) {
        for (size_t k = 0; k < m.vecLocal.size(); ++k) {
            const std::string& s = m.vecLocal[k];
            uint32_t dw;
            // The range test must stand before vecUsed[dw], which has one entry per local card.
            // The last test refuses a card that an earlier entry has already placed.
            if (s.compare(0, 4, "zelm") == 0 && ParseIndex(s.substr(4), dw) && dw < m_vecLocal.size() && !vecUsed[dw]) {
                vecUsed[dw] = true;
                // State 1 marks a mapped local card, 0 below an unmapped one; REG_MAPPING_STATE
                // reports it unless the card overrides it.
                m_vecDevices.push_back(DEVICE{m_vecLocal[dw], 1});
            } else {
                m_oDiag.Report("DevMap Local", 0,
                               Fmt("zelm%zu = '%s' names no unmapped local card, entry skipped", k, s.c_str()));
            }
        }
    }
    for (size_t n = 0; n < m_vecLocal.size(); ++n)
        if (!vecUsed[n])
            m_vecDevices.push_back(DEVICE{m_vecLocal[n], 0});
    // Mapped remote cards follow the local ones (mapping state 2: only type and
    // serial number answer).
    if (m.bEnabled) {
        for (size_t k = 0; k < m.vecRemote.size(); ++k) {
            const std::string& s = m.vecRemote[k];
            SIMREMOTEOPEN r;
            if (s.compare(0, 5, "TCPIP") == 0)
                r = m_oRemote.Open(s);
            if (r.poCard)
                m_vecDevices.push_back(DEVICE{r.poCard, 2});
            else
                m_oDiag.Report("DevMap Remote", 0,
                               Fmt("remote%zu = '%s' names no simulated remote card, entry skipped", k, s.c_str()));
        }
    }

    // vecDemo[i] is built from vecSections[i], and BuildDemoBoxes relies on the two running in
    // step. Overrides go in first, because the group and box steps read features and group numbers
    // from the finished cards.
    std::vector<SIMDEMOSECTION> vecSections = CSimSetupView::ReadDemoCards();
    std::vector<std::shared_ptr<CSimCard>> vecDemo;
    for (const SIMDEMOSECTION& d : vecSections) {
        vecDemo.push_back(CSimCard::FromDemo(d, m_oDiag));
        ApplyDemoOverrides(*vecDemo.back());
    }
    BuildDemoGroups(vecDemo);
    BuildDemoBoxes(vecSections, vecDemo);
    for (const auto& po : vecDemo)
        m_vecDevices.push_back(DEVICE{po, 0});
}

// The section name is compared as a number, so "07" and "7" both mean demo card 7. A name that is
// no number matches no card, and several sections for one card are applied in turn.
void CSimCore::ApplyDemoOverrides(CSimCard& rCard)
{
    // "[demo NN]" of the inventory: card keys applied over demo card NN.
    for (const SIMSECTION* pSection : m_oInventory.SectionsOfKind("demo")) {
        uint32_t dw = 0;
        if (ParseIndex(pSection->sName, dw) && static_cast<int32_t>(dw) == rCard.DemoNumber())
            rCard.ApplyDemoKeys(*pSection, m_oDiag);
    }
}

void CSimCore::BuildDemoBoxes(const std::vector<SIMDEMOSECTION>& rvecSections,
                              std::vector<std::shared_ptr<CSimCard>>& rvecDemo)
{
    // A box is the LAN-box cards of one group; such a card without a group is
    // a box of its own. The box's model is the "TarvioType" of its card that
    // names one, its serial 20000 + that card's number (else its first card's).
    for (const SIMDEMOSECTION& d : rvecSections) {
        if (d.bHasTarvioType && !FindTarvioModel(d.dwTarvioType))
            m_oDiag.Report(Fmt("Demo Card # %02d", d.lNumber), 0,
                           Fmt("TarvioType 0x%08x is no known LAN-box model", d.dwTarvioType));
    }
    for (size_t i = 0; i < rvecDemo.size(); ++i) {
        CSimCard& c = *rvecDemo[i];
        if (!(c.Features() & FEAT_TARVIO_MEMBER))
            continue;
        uint32_t dwBoxType = 0;
        int32_t lKeyNumber = 0;
        for (size_t j = 0; j < rvecDemo.size(); ++j) {
            const CSimCard& m = *rvecDemo[j];
            const bool bSameBox = c.DemoSyncGroup() >= 0 ? m.DemoSyncGroup() == c.DemoSyncGroup() : i == j;
            if (!bSameBox || !(m.Features() & FEAT_TARVIO_MEMBER))
                continue;
            if (lKeyNumber == 0)
                lKeyNumber = m.DemoNumber();
            if (rvecSections[j].bHasTarvioType && dwBoxType == 0) {
                dwBoxType = rvecSections[j].dwTarvioType;
                lKeyNumber = m.DemoNumber();
            }
        }
        const int32_t lBoxSerial = 20000 + lKeyNumber;
        c.SetRegister(REG_BOX_TYPE, dwBoxType);
        c.SetRegister(REG_BOX_SERIAL, lBoxSerial);
        c.SetRegister(REG_BOX_DATE, (12 << 16) | 2023);
        c.SetRegister(REG_BOX_HW_VERSION, 3);
        c.SetRegister(REG_BOX_FW_VERSION, 124);
        c.SetRegister(REG_BOX_FEATURES, 0x6);
        c.SetRegister(REG_BOX_CUSTOM, 0);
        // A locally administered address, so it can never be someone's real one.
        c.SetRegister(REG_BOX_MAC, static_cast<int64_t>(0x025A00000000ull | static_cast<uint32_t>(lBoxSerial)));
    }
}

// Group numbers count hub carriers in demo-card order, not cards. Lists a hub already had are
// replaced, and the empty cable list makes OpenHub use the connector number as cable.
void CSimCore::BuildDemoGroups(std::vector<std::shared_ptr<CSimCard>>& rvecDemo)
{
    // Group g is the hub of the g-th demo card that carries one; its members are
    // the demo cards whose "DemoSyncGroup" is g, the carrier among them.
    int32_t lGroup = 0;
    for (auto& poCarrier : rvecDemo) {
        if (!poCarrier->IsHubCarrier())
            continue;
        SIMHUB& h = poCarrier->Hub();
        h.vecCards.clear();
        h.vecCables.clear();
        // A carrier assigned to another group would be missed by the loop below, so it is put in
        // first, on connector 0; otherwise the loop adds it in its turn.
        if (poCarrier->DemoSyncGroup() != lGroup)
            h.vecCards.push_back(poCarrier->Id());
        for (auto& po : rvecDemo)
            if (po->DemoSyncGroup() == lGroup)
                h.vecCards.push_back(po->Id());
        if (static_cast<int32_t>(h.vecCards.size()) > h.lConnectors)
            h.vecCards.resize(static_cast<size_t>(h.lConnectors));
        ++lGroup;
    }
}

// ---------------------------------------------------------------------------

CSimCore::THREADSTATE& CSimCore::Thread()
{
    // Creates the entry on a thread's first use. Needs m_oMutex held, because the insertion
    // changes a map that other threads use.
    return m_mapThreads[std::this_thread::get_id()];
}

// A handle is a number dressed as a pointer and is looked up, not dereferenced, so a closed or
// made-up one gives null here instead of a bad access.
std::shared_ptr<CSimHandle> CSimCore::FindHandle(drv_handle hDevice)
{
    auto it = m_mapHandles.find(reinterpret_cast<uintptr_t>(hDevice));
    return it == m_mapHandles.end() ? nullptr : it->second;
}

// Stores the failure on the handle, or for a null poHandle on the calling thread, and returns the
// code so that callers can write "return Fail(...)". m_oMutex must be held: the error objects and
// the thread map are shared.
uint32_t CSimCore::Fail(CSimHandle* poHandle, uint32_t dwCode, int32_t lRegister, int64_t llValue, const std::string& sText)
{
    CSimError& r = poHandle ? poHandle->m_oError : Thread().oError;
    r.Set(dwCode, lRegister, llValue, sText);
    if (m_oLog.IsOn(SIMLOG_ERRORS))
        m_oLog.Write(SIMLOG_ERRORS, Fmt("error %u (0x%x), register %d: %s", dwCode, dwCode, lRegister, r.Text().c_str()));
    return dwCode;
}

uint32_t CSimCore::FailInvalidHandle(drv_handle hDevice, int32_t lRegister)
{
    return Fail(nullptr, DRV_ERR_INVALID_HANDLE, lRegister, 0,
                Fmt("handle %llu is not open", static_cast<unsigned long long>(HandleNumber(hDevice))));
}

uint32_t CSimCore::UnknownRegister(CSimHandle* poHandle, int32_t lRegister, const std::string& sWhat)
{
    return Fail(poHandle, DRV_ERR_UNKNOWN_REGISTER, lRegister, 0, Fmt("register %d not available on %s", lRegister, sWhat.c_str()));
}

// The counter moves on and is not reset by a close, so an old handle value does not come to mean a
// newer handle.
drv_handle CSimCore::AddHandle(const std::shared_ptr<CSimHandle>& poHandle)
{
    uintptr_t n = m_nNextHandle++;
    m_mapHandles[n] = poHandle;
    return reinterpret_cast<drv_handle>(n);
}

// Records the outcome of work done outside the lock, and takes m_oMutex itself, so calling it with
// the lock held would deadlock. The shared pointer keeps the handle alive if another thread closed
// it meanwhile. Success returns without touching the stored error.
uint32_t CSimCore::EngineResult(const std::shared_ptr<CSimHandle>& poHandle, uint32_t dwError, int32_t lRegister,
                                int64_t llValue, const std::string& sText)
{
    if (dwError == 0)
        return 0;
    std::lock_guard<std::mutex> oLock(m_oMutex);
    return Fail(poHandle.get(), dwError, lRegister, llValue, sText.empty() ? Fmt("transfer error %u", dwError) : sText);
}

// ---------------------------------------------------------------------------

drv_handle CSimCore::Open(const char* pszDeviceName)
{
    std::lock_guard<std::mutex> oLock(m_oMutex);
    // Forgets the card of an earlier failed open, so the null handle answers for a card just after
    // the latest open of this thread has failed.
    Thread().poFailedCard.reset();
    if (!pszDeviceName) {
        Fail(nullptr, DRV_ERR_INVALID_ARGUMENT, 0, 0, "no device name given");
        return nullptr;
    }
    std::string s(pszDeviceName, strnlen(pszDeviceName, 256));
    uint32_t dw;
    // A prefix without a number, such as "/dev/zelm" or "/dev/zelm-1", fails ParseIndex, falls
    // through the other forms and ends as an unknown device name.
    if (s.compare(0, 9, "/dev/zelm") == 0 && ParseIndex(s.substr(9), dw))
        return OpenCard(dw, s);
    if (s.compare(0, 4, "sync") == 0 && ParseIndex(s.substr(4), dw))
        return OpenHub(dw, s);
    if (CSimValue::Lower(s.substr(0, 5)) == "tcpip")
        return OpenRemote(s);
    Fail(nullptr, DRV_ERR_NO_DEVICE, 0, 0, "unknown device name '" + s + "'");
    return nullptr;
}

// The index counts along m_vecDevices. Past its end the code and text of 'past_end_error' apply,
// so the inventory decides how a program that tries numbers upwards sees the end. A card with an
// open error is remembered for the null handle, which can then still be asked for its type and
// serial number.
drv_handle CSimCore::OpenCard(uint32_t dwIndex, const std::string& sName)
{
    if (dwIndex >= m_vecDevices.size()) {
        Fail(nullptr, m_stPastEnd.first, 0, dwIndex,
             m_stPastEnd.second.empty() ? "no device " + sName : m_stPastEnd.second);
        return nullptr;
    }
    const DEVICE& d = m_vecDevices[dwIndex];
    const std::shared_ptr<CSimCard>& po = d.poCard;
    if (uint32_t dwError = po->OpenError()) {
        Thread().poFailedCard = po;
        Fail(nullptr, dwError, 0, 0, OpenErrorText(*po, sName));
        return nullptr;
    }
    // A negative override means none; 0 and above replace the state from the device list.
    return AddCardHandle(po, po->MappingStateOverride() >= 0 ? po->MappingStateOverride() : d.lMappingState);
}

// Each handle gets its own transfer engine and sensors, built from the card's raw configuration. A
// restricted handle gets neither, and the methods that need an engine tell it by the null
// Transfer().
drv_handle CSimCore::AddCardHandle(const std::shared_ptr<CSimCard>& po, int32_t lMappingState)
{
    auto poHandle = std::make_shared<CSimHandle>(SIMHANDLE_CARD, po, lMappingState);
    if (!poHandle->IsRestricted()) {
        poHandle->SetTransfer(std::unique_ptr<CSimTransfer>(new CSimTransfer(po->RawConfig(), po->MemSize())));
        poHandle->SetSensors(CSimSensors::ForCard(po->Series(), po->RawConfig()));
    }
    return AddHandle(poHandle);
}

drv_handle CSimCore::OpenRemote(const std::string& sName)
{
    // An error from m_oRemote comes first; the card's own injected error applies when the
    // connection itself went well. An answer without error must bring a card, since AddCardHandle
    // uses it unchecked.
    SIMREMOTEOPEN r = m_oRemote.Open(sName);
    if (r.poCard && !r.dwError && r.poCard->OpenError()) {
        r.dwError = r.poCard->OpenError();
        r.sText = OpenErrorText(*r.poCard, sName);
    }
    if (r.dwError) {
        // Type, serial number and box data still answer after these two.
        if (r.poCard && (r.dwError == DRV_ERR_IN_USE || r.dwError == DRV_ERR_ACCESS_RESTRICTED))
            Thread().poFailedCard = r.poCard;
        Fail(nullptr, r.dwError, 0, 0, r.sText);
        return nullptr;
    }
    return AddCardHandle(r.poCard, 0);
}

// dwHub numbers the carriers that are open now, so "sync0" can mean a different hub once cards are
// opened or closed. With carriers A, B and C and open handles on A and C, "sync1" is the hub of C.
// Handles of other threads count too.
drv_handle CSimCore::OpenHub(uint32_t dwHub, const std::string& sName)
{
    // Carriers with an open handle: local ones in device-list order, then the
    // remote ones by address and instance.
    std::set<const CSimCard*> setOpen;
    for (const auto& it : m_mapHandles)
        if (it.second->Kind() == SIMHANDLE_CARD)
            setOpen.insert(it.second->Card().get());
    std::vector<std::shared_ptr<CSimCard>> vecCarriers;
    for (const DEVICE& d : m_vecDevices)
        if (setOpen.count(d.poCard.get()) && d.poCard->IsHubCarrier())
            vecCarriers.push_back(d.poCard);
    for (const auto& po : m_oRemote.SortedCards())
        if (setOpen.count(po.get()) && po->IsHubCarrier())
            vecCarriers.push_back(po);
    if (dwHub >= vecCarriers.size()) {
        Fail(nullptr, DRV_ERR_NO_DEVICE, 0, dwHub,
             Fmt("no synchronisation hub %s: %zu hub carriers are open", sName.c_str(), vecCarriers.size()));
        return nullptr;
    }
    const std::shared_ptr<CSimCard>& poCarrier = vecCarriers[dwHub];
    // An instance number of 0 or more tells a remote carrier, whose members are then looked up
    // among remote cards instead of the device list.
    const bool bRemoteHub = m_oRemote.InstanceOf(poCarrier.get()) >= 0;
    const SIMHUB& h = poCarrier->Hub();
    if (h.dwOpenError) {
        Fail(nullptr, h.dwOpenError, 0, dwHub,
             h.sOpenErrorText.empty() ? Fmt("synchronisation hub %s does not answer", sName.c_str()) : h.sOpenErrorText);
        return nullptr;
    }
    // The connector tables are worked out once and kept in the handle, so GetHub goes on reporting
    // the device numbers of this moment even if the device list is rebuilt.
    auto poHandle = std::make_shared<CSimHandle>(SIMHANDLE_HUB, poCarrier, 0);
    for (int32_t n = 0; n < h.lConnectors; ++n) {
        int32_t lIndex = -1, lCable = -1;
        if (n < static_cast<int32_t>(h.vecCards.size()) && !h.vecCards[static_cast<size_t>(n)].empty()) {
            const std::string& sCard = h.vecCards[static_cast<size_t>(n)];
            // A remote hub names its cards by their instance.
            if (bRemoteHub) {
                std::shared_ptr<CSimCard> poMember = m_oRemote.FindCard(sCard);
                lIndex = poMember ? m_oRemote.InstanceOf(poMember.get()) : -1;
            }
            // The index is the number a program would open as "/dev/zelmN"; a name not in the list
            // leaves -1, which marks a connector without a card.
            for (size_t i = 0; i < m_vecDevices.size() && !bRemoteHub; ++i)
                if (m_vecDevices[i].poCard->Id() == sCard)
                    lIndex = static_cast<int32_t>(i);
            // Without a cable entry the connector's own number is used. Three connectors with
            // cards a, none and b, where a is device 0 and b device 1, give indices 0, -1, 1 and
            // cables 0, -1, 2.
            if (lIndex >= 0)
                lCable = n < static_cast<int32_t>(h.vecCables.size()) ? h.vecCables[static_cast<size_t>(n)] : n;
        }
        poHandle->m_vecHubCardIndex.push_back(lIndex);
        poHandle->m_vecHubCable.push_back(lCable);
    }
    return AddHandle(poHandle);
}

void CSimCore::Close(drv_handle hDevice)
{
    // Declared outside the locked block so that the abort, and the release of the last reference,
    // happen with m_oMutex free; a thread whose wait the abort ends needs that lock to record its
    // error.
    std::shared_ptr<CSimHandle> po;
    {
        std::lock_guard<std::mutex> oLock(m_oMutex);
        if (!hDevice)
            return;
        auto it = m_mapHandles.find(reinterpret_cast<uintptr_t>(hDevice));
        if (it == m_mapHandles.end()) {
            FailInvalidHandle(hDevice, 0);
            return;
        }
        po = it->second;
        m_mapHandles.erase(it);
    }
    // A wait of this handle in another thread ends now; the engine goes with the
    // last call that still holds the handle.
    if (po->Transfer())
        po->Transfer()->Abort();
}

// ---------------------------------------------------------------------------

uint32_t CSimCore::GetNull(int32_t lRegister, int64_t& rllValue)
{
    // An injected fault is looked up first and so hides what the register would answer, even a
    // write-only error. SetNull uses the same map, so reads and writes fail alike.
    auto itFault = m_mapDriverFaults.find(lRegister);
    if (itFault != m_mapDriverFaults.end())
        return Fail(nullptr, itFault->second.first, lRegister, 0,
                    itFault->second.second.empty() ? Fmt("injected error on register %d", lRegister) : itFault->second.second);
    switch (lRegister) {
    case REG_DRIVER_VERSION:
        rllValue = m_lDriverVersion;
        return 0;
    case REG_DRIVER_TYPE:
        rllValue = m_lDriverType;
        return 0;
    case REG_DRIVER_LOG_LEVEL:
        rllValue = m_oLog.Level();
        return 0;
    case REG_ENUM_INIT:
    case REG_DRIVER_LOG_RELOAD:
    case REG_WAKE_ON_LAN:
        return Fail(nullptr, DRV_ERR_ACCESS_MODE, lRegister, 0, Fmt("register %d is write-only", lRegister));
    default:
        break;
    }
    if (IsNullHandleCardRegister(lRegister)) {
        const std::shared_ptr<CSimCard>& po = Thread().poFailedCard;
        if (!po)
            return Fail(nullptr, DRV_ERR_INVALID_HANDLE, lRegister, 0,
                        Fmt("register %d needs a card handle (the null handle answers for a card only right after its open failed)",
                            lRegister));
        if (po->Get(lRegister, rllValue))
            return 0;
        return UnknownRegister(nullptr, lRegister, po->Describe());
    }
    return Fail(nullptr, DRV_ERR_UNKNOWN_REGISTER, lRegister, 0, Fmt("register %d is no driver register", lRegister));
}

uint32_t CSimCore::SetNull(int32_t lRegister, int64_t llValue)
{
    auto itFault = m_mapDriverFaults.find(lRegister);
    if (itFault != m_mapDriverFaults.end())
        return Fail(nullptr, itFault->second.first, lRegister, llValue,
                    itFault->second.second.empty() ? Fmt("injected error on register %d", lRegister) : itFault->second.second);
    switch (lRegister) {
    case REG_ENUM_INIT:
        if (llValue != 0)
            return Fail(nullptr, DRV_ERR_INVALID_VALUE, lRegister, llValue, "REG_ENUM_INIT takes 0");
        // Reads the mapping and the demo cards again and renumbers the devices. Handles already
        // open are not touched.
        RebuildDevices();
        return 0;
    case REG_DRIVER_LOG_RELOAD:
        if (llValue != 0)
            return Fail(nullptr, DRV_ERR_INVALID_VALUE, lRegister, llValue, "REG_DRIVER_LOG_RELOAD takes 0");
        LoadLogSettings(false);
        return 0;
    case REG_DRIVER_LOG_LEVEL:
        if (llValue < 0 || llValue > INT32_MAX)
            return Fail(nullptr, DRV_ERR_INVALID_VALUE, lRegister, llValue, "log level must not be negative");
        m_oLog.SetLevel(static_cast<int32_t>(llValue));
        return 0;
    case REG_WAKE_ON_LAN:
        // The upper bound is the largest 48-bit number; 0 is no address.
        if (llValue <= 0 || llValue > 0xFFFFFFFFFFFFll)
            return Fail(nullptr, DRV_ERR_INVALID_VALUE, lRegister, llValue, "wake-on-LAN needs a 48-bit MAC address");
        m_oRemote.WakeOnLan(llValue);
        return 0;
    case REG_DRIVER_VERSION:
    case REG_DRIVER_TYPE:
        return Fail(nullptr, DRV_ERR_ACCESS_MODE, lRegister, llValue, Fmt("register %d is read-only", lRegister));
    default:
        if (IsNullHandleCardRegister(lRegister))
            return Fail(nullptr, DRV_ERR_ACCESS_MODE, lRegister, llValue, Fmt("register %d is read-only", lRegister));
        return Fail(nullptr, DRV_ERR_UNKNOWN_REGISTER, lRegister, llValue, Fmt("register %d is no driver register", lRegister));
    }
}

// Asks in a fixed order: injected fault, restriction, sensors, registers kept per handle, ranges
// of the selected path, then the card's own register table. The first that knows the register
// answers, so a later source cannot override an earlier one.
uint32_t CSimCore::GetCard(CSimHandle& rHandle, int32_t lRegister, int64_t& rllValue)
{
    const CSimCard& c = *rHandle.Card();
    if (const SIMFAULT* f = c.Fault(lRegister))
        return Fail(&rHandle, f->dwCode, lRegister, 0, f->sText.empty() ? Fmt("injected error on register %d", lRegister) : f->sText);
    if (rHandle.IsRestricted() && lRegister != REG_CARD_TYPE && lRegister != REG_SERIAL_NUMBER &&
        lRegister != REG_MAPPING_STATE)
        return Fail(&rHandle, DRV_ERR_NOT_SUPPORTED, lRegister, 0,
                    "only type and serial number can be read from this mapped device");
    if (CSimSensors* poSensors = rHandle.Sensors()) {
        uint32_t dwError = 0;
        std::string sText;
        if (poSensors->Read(lRegister, rllValue, dwError, sText))
            return dwError ? Fail(&rHandle, dwError, lRegister, 0, sText) : 0;
    }
    const int32_t lPaths = c.AnalogPaths();
    switch (lRegister) {
    case REG_MAPPING_STATE:
        rllValue = rHandle.MappingState();
        return 0;
    case REG_DRIVER_VERSION:
        rllValue = m_lDriverVersion;
        return 0;
    case REG_CARD_LED:
        rllValue = rHandle.m_lCardLed;
        return 0;
    case REG_KERNEL_HANDLE: {
        std::string sText;
        const uint32_t dwErr = SimKernelHandleParam(*rHandle.Card(), rHandle.m_poKernelLink, *this, rllValue, sText);
        return dwErr ? Fail(&rHandle, dwErr, lRegister, 0, sText) : 0;
    }
    case REG_BOX_LED:
        if (!c.Has(REG_BOX_TYPE))
            break;
        rllValue = rHandle.m_lBoxLed;
        return 0;
    case REG_ANALOG_PATHS:
    case REG_ANALOG_PATH_SELECT:
    case REG_PATH_RANGES:
    case REG_PATH_FEATURES:
        if (lPaths == 0)
            break;
        {
            // The selected path belongs to the handle, so two handles on one card can look at
            // different paths.
            const SIMPATH& p = c.Path(rHandle.m_lPath);
            rllValue = lRegister == REG_ANALOG_PATHS         ? lPaths
                       : lRegister == REG_ANALOG_PATH_SELECT ? rHandle.m_lPath
                       : lRegister == REG_PATH_RANGES        ? static_cast<int64_t>(p.vecRanges.size())
                                                             : p.lFeatures;
        }
        return 0;
    case REG_FW_VARIANT_COUNT:
    case REG_FW_VARIANT_INDEX:
    case REG_FW_VARIANT_INFO:
        if (!c.IsNewerSeries())
            break;
        // The count is the highest index plus one, not the number of variants: with 0, 1 and 4 it
        // is 5, and the information of 2 and 3 fails below.
        if (lRegister == REG_FW_VARIANT_COUNT)
            rllValue = c.Variants().empty() ? 0 : c.Variants().rbegin()->first + 1;
        else if (lRegister == REG_FW_VARIANT_INDEX)
            rllValue = rHandle.m_lVariant;
        else if (c.Variants().count(rHandle.m_lVariant))
            rllValue = c.VariantInfo(rHandle.m_lVariant);
        else
            return Fail(&rHandle, DRV_ERR_INVALID_VALUE, lRegister, rHandle.m_lVariant,
                        Fmt("the driver knows no firmware variant %d for this card", rHandle.m_lVariant));
        return 0;
    default:
        break;
    }
    // Four blocks of 100 registers follow one another here. REG_RANGE_MIN0 + 203 gives k = 3 and
    // lWhich = 2, the lower offset limit of range 3.
    if (lRegister >= REG_RANGE_MIN0 && lRegister < REG_OFFSET_MAX0 + 100 && lPaths > 0) {
        const SIMPATH& p = c.Path(rHandle.m_lPath);
        size_t k = static_cast<size_t>((lRegister - REG_RANGE_MIN0) % 100);
        int32_t lWhich = (lRegister - REG_RANGE_MIN0) / 100;   // 0 range min, 1 range max, 2 offset min, 3 offset max
        const auto& vec = lWhich < 2 ? p.vecRanges : p.vecOffsets;
        if (k >= vec.size())
            return Fail(&rHandle, DRV_ERR_UNKNOWN_REGISTER, lRegister, 0,
                        Fmt("register %d not available: path %d has %zu ranges", lRegister, rHandle.m_lPath, vec.size()));
        rllValue = (lWhich % 2 == 0) ? vec[k].first : vec[k].second;
        return 0;
    }
    if (c.Get(lRegister, rllValue))
        return 0;
    return UnknownRegister(&rHandle, lRegister, c.Describe());
}

// Writes settings of the handle, not of the card, which is const here: the selected path, the
// firmware variant and the two LEDs. Other registers end in an error, read-only if known and
// unknown if not.
uint32_t CSimCore::SetCard(CSimHandle& rHandle, int32_t lRegister, int64_t llValue)
{
    const CSimCard& c = *rHandle.Card();
    if (const SIMFAULT* f = c.Fault(lRegister))
        return Fail(&rHandle, f->dwCode, lRegister, llValue,
                    f->sText.empty() ? Fmt("injected error on register %d", lRegister) : f->sText);
    if (rHandle.IsRestricted())
        return Fail(&rHandle, DRV_ERR_NOT_SUPPORTED, lRegister, llValue,
                    "only type and serial number can be read from this mapped device");
    switch (lRegister) {
    case REG_ANALOG_PATH_SELECT:
        if (c.AnalogPaths() == 0)
            break;
        if (llValue < 0 || llValue >= c.AnalogPaths())
            return Fail(&rHandle, DRV_ERR_INVALID_VALUE, lRegister, llValue,
                        Fmt("analog path %lld not available, the card has %d", static_cast<long long>(llValue), c.AnalogPaths()));
        rHandle.m_lPath = static_cast<int32_t>(llValue);
        return 0;
    case REG_FW_VARIANT_INDEX:
        if (!c.IsNewerSeries())
            break;
        // Indices without a variant are accepted; the failure comes when the variant's information
        // or text is read.
        if (llValue < 0 || llValue > 255)
            return Fail(&rHandle, DRV_ERR_INVALID_VALUE, lRegister, llValue, "firmware variant index must be 0 to 255");
        rHandle.m_lVariant = static_cast<int32_t>(llValue);
        return 0;
    case REG_CARD_LED:
    case REG_BOX_LED:
        if (lRegister == REG_BOX_LED && !c.Has(REG_BOX_TYPE))
            break;
        if (llValue != 0 && llValue != 1)
            return Fail(&rHandle, DRV_ERR_INVALID_VALUE, lRegister, llValue, "LED takes 1 (blink) or 0 (off)");
        (lRegister == REG_CARD_LED ? rHandle.m_lCardLed : rHandle.m_lBoxLed) = static_cast<int32_t>(llValue);
        return 0;
    default:
        break;
    }
    // Registers that GetCard answers from outside the card's own table have to be named here, or a
    // write reports them as unknown instead of read-only.
    if (c.Has(lRegister) || (rHandle.Sensors() && rHandle.Sensors()->Has(lRegister)) ||
        lRegister == REG_MAPPING_STATE || lRegister == REG_DRIVER_VERSION ||
        (lRegister >= REG_RANGE_MIN0 && lRegister < REG_OFFSET_MAX0 + 100 && c.AnalogPaths() > 0) ||
        lRegister == REG_PATH_RANGES || lRegister == REG_PATH_FEATURES || lRegister == REG_ANALOG_PATHS ||
        lRegister == REG_FW_VARIANT_COUNT || lRegister == REG_FW_VARIANT_INFO)
        return Fail(&rHandle, DRV_ERR_ACCESS_MODE, lRegister, llValue, Fmt("register %d is read-only", lRegister));
    return Fail(&rHandle, DRV_ERR_UNKNOWN_REGISTER, lRegister, llValue,
                Fmt("register %d not available on %s", lRegister, c.Describe().c_str()));
}

// Answers from the tables OpenHub stored in the handle. Connector n is the block's first register
// plus n; numbers at or past the hub's connector count are unknown, though the block reserves 100.
uint32_t CSimCore::GetHub(CSimHandle& rHandle, int32_t lRegister, int64_t& rllValue)
{
    const int32_t lCount = static_cast<int32_t>(rHandle.m_vecHubCardIndex.size());
    if (lRegister == REG_SYNC_CONNECTOR_COUNT) {
        rllValue = lCount;
        return 0;
    }
    if (lRegister == REG_DRIVER_VERSION) {
        rllValue = m_lDriverVersion;
        return 0;
    }
    for (int32_t lBase : {REG_SYNC_CARD_INDEX0, REG_SYNC_CABLE0}) {
        if (lRegister >= lBase && lRegister < lBase + 100) {
            int32_t n = lRegister - lBase;
            if (n >= lCount)
                return Fail(&rHandle, DRV_ERR_UNKNOWN_REGISTER, lRegister, 0,
                            Fmt("connector %d not on this hub (it has %d)", n, lCount));
            rllValue = lBase == REG_SYNC_CARD_INDEX0 ? rHandle.m_vecHubCardIndex[static_cast<size_t>(n)]
                                                     : rHandle.m_vecHubCable[static_cast<size_t>(n)];
            return 0;
        }
    }
    return Fail(&rHandle, DRV_ERR_UNKNOWN_REGISTER, lRegister, 0,
                Fmt("register %d not available on a synchronisation hub", lRegister));
}

// ---------------------------------------------------------------------------

uint32_t CSimCore::SetParam(drv_handle hDevice, int32_t lRegister, int64_t llValue)
{
    // po keeps the handle alive after the lock is dropped, even if another thread closes it. The
    // engine is called without m_oMutex because it can wait, and Close and other calls must get
    // through meanwhile.
    std::shared_ptr<CSimHandle> po;
    {
        std::lock_guard<std::mutex> oLock(m_oMutex);
        if (!hDevice)
            return SetNull(lRegister, llValue);
        po = FindHandle(hDevice);
        if (!po)
            return FailInvalidHandle(hDevice, lRegister);
    }
    if (CSimTransfer* poTransfer = po->Transfer()) {
        uint32_t dwError = 0;
        std::string sText;
        // The engine is asked first and a true answer means the register is its own, with or
        // without an error; the rest go on to the card under a new lock.
        if (poTransfer->SetParam(lRegister, llValue, &dwError, sText))
            return EngineResult(po, dwError, lRegister, llValue, sText);
    }
    std::lock_guard<std::mutex> oLock(m_oMutex);
    if (po->Kind() == SIMHANDLE_HUB)
        return Fail(po.get(), DRV_ERR_UNKNOWN_REGISTER, lRegister, llValue,
                    Fmt("register %d cannot be written on a synchronisation hub", lRegister));
    return SetCard(*po, lRegister, llValue);
}

// Serves the 32-bit and the 64-bit read alike, with b64 telling them apart. The steps are those of
// SetParam, with the null handle going past the engine to GetNull.
uint32_t CSimCore::GetParam(drv_handle hDevice, int32_t lRegister, int64_t* pllValue, bool b64)
{
    std::shared_ptr<CSimHandle> po;
    {
        std::lock_guard<std::mutex> oLock(m_oMutex);
        if (hDevice) {
            po = FindHandle(hDevice);
            if (!po)
                return FailInvalidHandle(hDevice, lRegister);
        }
        if (!pllValue)
            return Fail(po.get(), DRV_ERR_INVALID_ARGUMENT, lRegister, 0, "no value pointer given");
    }
    // Collected in a local, so that the caller's variable is left alone when the read fails.
    int64_t ll = 0;
    bool bEngine = false;
    if (po && po->Transfer()) {
        uint32_t dwEngine = 0;
        std::string sText;
        if (po->Transfer()->GetParam(lRegister, &ll, &dwEngine, sText)) {
            if (dwEngine)
                return EngineResult(po, dwEngine, lRegister, 0, sText);
            bEngine = true;
        }
    }
    std::lock_guard<std::mutex> oLock(m_oMutex);
    if (!bEngine) {
        uint32_t dwError = !po                            ? GetNull(lRegister, ll)
                           : po->Kind() == SIMHANDLE_HUB ? GetHub(*po, lRegister, ll)
                                                         : GetCard(*po, lRegister, ll);
        if (dwError)
            return dwError;
    }
    // The available byte count of a buffer of 2 GiB or more reads as much as 32 bits hold.
    if (!b64 && bEngine && lRegister == REG_DATA_AVAIL_BYTES && ll > INT32_MAX)
        ll = INT32_MAX;
    // The span covers both signed and unsigned 32-bit readings: 4294967295 passes, 4294967296
    // fails. A 48-bit MAC address, for one, can need the 64-bit call.
    if (!b64 && (ll < INT32_MIN || ll > static_cast<int64_t>(UINT32_MAX)))
        return Fail(po.get(), DRV_ERR_ACCESS_MODE, lRegister, 0,
                    Fmt("register %d holds a 64-bit value, read it with zelm_dwGetParam_i64", lRegister));
    *pllValue = ll;
    return 0;
}

uint32_t CSimCore::SetParamPtr(drv_handle hDevice, int32_t lRegister, void* pvValue, uint64_t qwLen)
{
    std::lock_guard<std::mutex> oLock(m_oMutex);
    (void)pvValue;
    std::shared_ptr<CSimHandle> po;
    // A null handle is allowed and leaves po empty, which sends the error to the calling thread.
    if (hDevice && !(po = FindHandle(hDevice)))
        return FailInvalidHandle(hDevice, lRegister);
    // No register takes a buffer yet.
    return Fail(po.get(), DRV_ERR_UNKNOWN_REGISTER, lRegister, static_cast<int64_t>(qwLen),
                Fmt("register %d takes no buffer", lRegister));
}

uint32_t CSimCore::GetParamPtr(drv_handle hDevice, int32_t lRegister, void* pvValue, uint64_t qwLen)
{
    std::lock_guard<std::mutex> oLock(m_oMutex);
    std::shared_ptr<CSimHandle> po;
    if (hDevice && !(po = FindHandle(hDevice)))
        return FailInvalidHandle(hDevice, lRegister);
    if (!po || po->Kind() != SIMHANDLE_CARD || lRegister != REG_FW_VARIANT_TEXT || !po->Card()->IsNewerSeries())
        return Fail(po.get(), DRV_ERR_UNKNOWN_REGISTER, lRegister, 0,
                    Fmt("register %d has no buffer to read on this handle", lRegister));
    const CSimCard& c = *po->Card();
    if (const SIMFAULT* f = c.Fault(lRegister))
        return Fail(po.get(), f->dwCode, lRegister, 0, f->sText.empty() ? Fmt("injected error on register %d", lRegister) : f->sText);
    if (po->IsRestricted())
        return Fail(po.get(), DRV_ERR_NOT_SUPPORTED, lRegister, 0,
                    "only type and serial number can be read from this mapped device");
    if (!pvValue || qwLen == 0)
        return Fail(po.get(), DRV_ERR_INVALID_ARGUMENT, lRegister, 0, "no text buffer given");
    auto it = c.Variants().find(po->m_lVariant);
    if (it == c.Variants().end())
        return Fail(po.get(), DRV_ERR_INVALID_VALUE, lRegister, po->m_lVariant,
                    Fmt("the driver knows no firmware variant %d for this card", po->m_lVariant));
    // Cuts the text to leave room for the terminator: ten characters into a buffer of 8 give seven
    // and the zero. qwLen is at least 1 here, so the subtraction cannot wrap.
    size_t n = std::min<uint64_t>(it->second.size(), qwLen - 1);
    memcpy(pvValue, it->second.data(), n);
    static_cast<char*>(pvValue)[n] = '\0';
    return 0;
}

// Looks up a card handle that may use the transfer engine (under the lock).
static const char* const s_pszRestricted = "only type and serial number can be read from this mapped device";

// Defines the data buffer of a card's engine; without a handle it does something else, writing a
// log text. The checks run under the lock, the engine call after it, and its result is recorded
// through EngineResult.
uint32_t CSimCore::DefTransfer(drv_handle hDevice, uint32_t dwBufType, uint32_t dwDirection, uint32_t dwNotifySize,
                               void* pvBuffer, uint64_t qwBrdOffs, uint64_t qwLen)
{
    std::shared_ptr<CSimHandle> po;
    {
        std::lock_guard<std::mutex> oLock(m_oMutex);
        if (!hDevice) {
            if (dwBufType != BUFTYPE_LOGTEXT)
                return Fail(nullptr, DRV_ERR_INVALID_HANDLE, 0, dwBufType,
                            Fmt("buffer type %u needs a card handle", dwBufType));
            if (!pvBuffer)
                return Fail(nullptr, DRV_ERR_INVALID_ARGUMENT, 0, dwBufType, "no log text given");
            const char* psz = static_cast<const char*>(pvBuffer);
            // At most 4096 characters are taken, so a text without terminator has an end.
            m_oLog.Write(SIMLOG_ERRORS, std::string(psz, strnlen(psz, 4096)));
            return 0;
        }
        po = FindHandle(hDevice);
        if (!po)
            return FailInvalidHandle(hDevice, 0);
        if (dwBufType != BUFTYPE_DATA)
            return Fail(po.get(), DRV_ERR_INVALID_ARGUMENT, 0, dwBufType,
                        Fmt("buffer type %u cannot be defined on a card", dwBufType));
        if (!po->Transfer())
            return Fail(po.get(), DRV_ERR_NOT_SUPPORTED, 0, dwBufType,
                        po->IsRestricted() ? s_pszRestricted : "a synchronisation hub has no data buffer");
    }
    std::string sText;
    uint32_t dwError = po->Transfer()->DefTransfer(dwDirection, dwNotifySize, pvBuffer, qwBrdOffs, qwLen, sText);
    return EngineResult(po, dwError, 0, static_cast<int64_t>(qwLen), sText);
}

// Checks the handle and the type but changes nothing. The engine is tested for presence and not
// called, so the whole method can hold the lock.
uint32_t CSimCore::InvalidateBuf(drv_handle hDevice, uint32_t dwBufType)
{
    std::lock_guard<std::mutex> oLock(m_oMutex);
    std::shared_ptr<CSimHandle> po = FindHandle(hDevice);
    if (!po)
        return FailInvalidHandle(hDevice, 0);
    if (dwBufType != BUFTYPE_DATA)
        return Fail(po.get(), DRV_ERR_INVALID_ARGUMENT, 0, dwBufType, Fmt("buffer type %u is not defined", dwBufType));
    if (!po->Transfer())
        return Fail(po.get(), DRV_ERR_NOT_SUPPORTED, 0, dwBufType,
                    po->IsRestricted() ? s_pszRestricted : "a synchronisation hub has no data buffer");
    // The program never calls it; the buffer definition simply stays until the next one.
    return 0;
}

// Reads back what Fail stored: the handle's own error, or the calling thread's for a null handle.
// An error of a failed open or of an invalid handle is therefore found through the null handle.
uint32_t CSimCore::GetErrorInfo(drv_handle hDevice, uint32_t* pdwRegister, int32_t* plValue, char* pszText)
{
    std::lock_guard<std::mutex> oLock(m_oMutex);
    if (!hDevice)
        return Thread().oError.Report(pdwRegister, plValue, pszText);
    std::shared_ptr<CSimHandle> po = FindHandle(hDevice);
    if (!po) {
        // Nothing to report for a handle that is not open; the caller's state stays.
        CSimError oError;
        oError.Set(DRV_ERR_INVALID_HANDLE, 0, 0,
                   Fmt("handle %llu is not open", static_cast<unsigned long long>(HandleNumber(hDevice))));
        return oError.Report(pdwRegister, plValue, pszText);
    }
    return po->m_oError.Report(pdwRegister, plValue, pszText);
}

// Passes the arguments to the engine unexamined. This happens outside the lock, so a progress
// callback can call the library without deadlocking on m_oMutex.
uint32_t CSimCore::Calibration(drv_handle hDevice, uint64_t qwFixed, uint32_t dwFixed, int64_t llMinusOne,
                               int64_t llZero, ZELM_PROGRESS_CALLBACK pfnCallback)
{
    std::shared_ptr<CSimHandle> po;
    {
        std::lock_guard<std::mutex> oLock(m_oMutex);
        po = FindHandle(hDevice);
        if (!po)
            return FailInvalidHandle(hDevice, 0);
        if (!po->Transfer())
            return Fail(po.get(), DRV_ERR_NOT_SUPPORTED, 0, 0,
                        po->IsRestricted() ? s_pszRestricted : "a synchronisation hub cannot be calibrated");
    }
    std::string sText;
    uint32_t dwError = po->Transfer()->Calibration(qwFixed, dwFixed, llMinusOne, llZero, pfnCallback, sText);
    return EngineResult(po, dwError, 0, 0, sText);
}

uint32_t CSimCore::GetContBuf(drv_handle hDevice, uint32_t dwBufType, void** ppvBuffer, uint64_t* pqwLen)
{
    std::shared_ptr<CSimHandle> po;
    {
        std::lock_guard<std::mutex> oLock(m_oMutex);
        po = FindHandle(hDevice);
        if (!po)
            return FailInvalidHandle(hDevice, 0);
        if (dwBufType != BUFTYPE_DATA)
            return Fail(po.get(), DRV_ERR_INVALID_ARGUMENT, 0, dwBufType, Fmt("buffer type %u has no continuous buffer", dwBufType));
        // Null result pointers are refused before the engine is called, which gets them as they
        // are.
        if (!ppvBuffer || !pqwLen)
            return Fail(po.get(), DRV_ERR_INVALID_ARGUMENT, 0, dwBufType, "no result pointers given");
        if (!po->Transfer())
            return Fail(po.get(), DRV_ERR_NOT_SUPPORTED, 0, dwBufType,
                        po->IsRestricted() ? s_pszRestricted : "a synchronisation hub has no continuous buffer");
    }
    std::string sText;
    uint32_t dwError = po->Transfer()->GetContBuf(ppvBuffer, pqwLen, sText);
    return EngineResult(po, dwError, 0, 0, sText);
}

uint32_t CSimCore::Discovery(char** ppszList, uint32_t dwCount, uint32_t dwStringLen, uint32_t dwTimeoutMs)
{
    (void)dwTimeoutMs;
    uint32_t dwDelayMs = 0;
    {
        // Just the delay is read under this lock; it comes from m_oRemote, while the caller's
        // timeout has no effect.
        std::lock_guard<std::mutex> oLock(m_oMutex);
        dwDelayMs = m_oRemote.DelayMs();
    }
    // The devices take their time to answer; other calls go on meanwhile.
    if (dwDelayMs)
        std::this_thread::sleep_for(std::chrono::milliseconds(dwDelayMs));
    std::lock_guard<std::mutex> oLock(m_oMutex);
    if (dwCount && (!ppszList || dwStringLen == 0))
        return Fail(nullptr, DRV_ERR_INVALID_ARGUMENT, 0, dwCount, "no result buffers given");
    // The whole list is checked before Discover runs, so a null entry does not leave a half-filled
    // result.
    for (uint32_t i = 0; i < dwCount; ++i)
        if (!ppszList[i])
            return Fail(nullptr, DRV_ERR_INVALID_ARGUMENT, 0, i, Fmt("result buffer %u is null", i));
    std::string sError;
    if (uint32_t dwError = m_oRemote.Discover(ppszList, dwCount, dwStringLen, sError))
        return Fail(nullptr, dwError, 0, 0, sError);
    return 0;
}

// Makes the same buffer checks as Discovery but holds the lock throughout, and past the checks it
// reports success whatever the devices answer.
uint32_t CSimCore::SendIDNRequest(char** ppszList, uint32_t dwCount, uint32_t dwStringLen)
{
    std::lock_guard<std::mutex> oLock(m_oMutex);
    if (dwCount && (!ppszList || dwStringLen == 0))
        return Fail(nullptr, DRV_ERR_INVALID_ARGUMENT, 0, dwCount, "no answer buffers given");
    for (uint32_t i = 0; i < dwCount; ++i)
        if (!ppszList[i])
            return Fail(nullptr, DRV_ERR_INVALID_ARGUMENT, 0, i, Fmt("answer buffer %u is null", i));
    m_oRemote.Identify(ppszList, dwCount, dwStringLen);
    return 0;
}

uint32_t CSimCore::ReadConfig(drv_handle hDevice, uint32_t dwArea, void* pvBuffer, uint32_t dwLen, uint64_t qwReserved)
{
    (void)qwReserved;
    std::shared_ptr<CSimCard> poCard;
    std::shared_ptr<CSimHandle> po;
    if (uint32_t dw = FirmwareCard(hDevice, dwArea, po, poCard))
        return dw;
    std::string sText;
    // sText is filled by the inner call and reaches EngineResult by reference, so the message is
    // complete when it is read. The firmware object does its own locking, m_oMutex being free
    // here.
    return EngineResult(po, poCard->Firmware().ReadConfig(*poCard, dwArea, pvBuffer, dwLen, sText), 0, dwArea, sText);
}

uint32_t CSimCore::WriteConfig(drv_handle hDevice, uint32_t dwArea, const char* pcData, uint32_t dwLen,
                               ZELM_PROGRESS_CALLBACK pfnCallback)
{
    std::shared_ptr<CSimCard> poCard;
    std::shared_ptr<CSimHandle> po;
    if (uint32_t dw = FirmwareCard(hDevice, dwArea, po, poCard))
        return dw;
    // Outside the lock: the progress callback runs while the image is written.
    std::string sText;
    return EngineResult(po, poCard->Firmware().WriteConfig(*poCard, dwArea, pcData, dwLen, pfnCallback, sText), 0,
                        dwArea, sText);
}

// Admits card handles of the newer series that are neither restricted nor demo cards, and hands
// out handle and card as shared pointers so that both outlive a Close during the firmware work. An
// error it returns is already recorded.
uint32_t CSimCore::FirmwareCard(drv_handle hDevice, uint32_t dwArea, std::shared_ptr<CSimHandle>& rpoHandle,
                                std::shared_ptr<CSimCard>& rpoCard)
{
    std::lock_guard<std::mutex> oLock(m_oMutex);
    rpoHandle = FindHandle(hDevice);
    if (!rpoHandle)
        return FailInvalidHandle(hDevice, 0);
    // The kind is tested because a hub handle also holds a card, its carrier, whose firmware would
    // otherwise be reached through the hub.
    if (rpoHandle->Kind() != SIMHANDLE_CARD || rpoHandle->IsRestricted() || !rpoHandle->Card()->IsNewerSeries() ||
        rpoHandle->Card()->IsDemo())
        return Fail(rpoHandle.get(), DRV_ERR_NOT_SUPPORTED, 0, dwArea,
                    Fmt("configuration area or firmware component %u is not available on this device", dwArea));
    rpoCard = rpoHandle->Card();
    // Created here, under the lock, when the card's keys had none.
    rpoCard->Firmware();
    return 0;
}

// Sends one line to two sinks: the trace, set up from the environment at construction, and the log
// at call level. m_oMutex is not taken, so it makes no difference whether the caller holds it.
void CSimCore::Record(const std::string& sLine)
{
    m_oTrace.Line(sLine);
    m_oLog.Write(SIMLOG_CALLS, sLine);
}
