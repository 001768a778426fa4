#include "kernel/ispupdate.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <unistd.h>
#include <vector>

#include "tables/cardtables.h"
#include "driverdefs/featurebits.h"
#include "kernel/eeprombootplx.h"
#include "firmwarefile/firmwarefile.h"
#include "firmwarefile/firmwaretables.h"
#include "kernel/jtagfwprogram.h"
#include "kernel/kernelhandle.h"
#include "system/ostools.h"

using namespace zelmvjlinux;

uint32_t g_dwIspSettleMs = 1000;

namespace {

// Card register of the JTAG port: the configuration signature after a bridge reset.
const uint32_t CARD_JTAG_PORT = 512;

// The bridge offsets that are saved around the reset: 0 to 44 and 240 to 260.
std::vector<uint32_t> SavedBridgeOffsets()
{
    // The result is 12 offsets from the first range and 6 from the second. Construct saves and
    // restores by position in this list, so both passes use the same order.
    std::vector<uint32_t> vec;
    for (uint32_t dw = 0; dw <= 44; dw += 4)
        vec.push_back(dw);
    for (uint32_t dw = 240; dw <= 260; dw += 4)
        vec.push_back(dw);
    return vec;
}

// Kind of the component a device type stands for (modules: ISPKIND_MODULE_A).
int32_t KindOfDevice(uint32_t dwType, bool* pbKnown)
{
    *pbKnown = true;
    // Type 50 is known but belongs to no component: it must not trip the unknown-device error, yet
    // gets no version line. Every module type returns module A here, and Construct turns a later
    // one into B.
    switch (dwType) {
    case 20: return ISPKIND_CONTROL;
    case 60: return ISPKIND_CTRLPROG;
    case 30: return ISPKIND_CLOCK;
    case 31:
    case 32: return ISPKIND_EXTRA;
    case 10: case 11: case 12: case 70: case 71: case 80: case 81: case 90: return ISPKIND_MODULE_A;
    case 50: return ISPKIND_NONE;
    default: *pbKnown = false; return ISPKIND_NONE;
    }
}

struct COMPONENTTEXT {
    const char* pszName;    // progress and messages
    const char* pszLabel;   // status text
    int32_t lKind;          // device that runs the logic
    int32_t lProgramKind;   // device that receives the program
};
// The rows are indexed with the COMP_ values and must stay in that order. Only the control logic
// has two different kinds, because its program goes into a separate device from the one that runs
// it.
const COMPONENTTEXT g_astComponentText[] = {
    {"Control", "Control:   ", ISPKIND_CONTROL, ISPKIND_CTRLPROG},
    {"Clock", "Clock:     ", ISPKIND_CLOCK, ISPKIND_CLOCK},
    {"Module A", "Module A:  ", ISPKIND_MODULE_A, ISPKIND_MODULE_A},
    {"Module B", "Module B:  ", ISPKIND_MODULE_B, ISPKIND_MODULE_B},
    {"Extra Module", "Mod Extra: ", ISPKIND_EXTRA, ISPKIND_EXTRA},
};

// Takes one field out of a version word: for 0x01050200, shift 24 gives type 1, shift 16 version 5
// and shift 8 custom code 2.
uint32_t Byte(uint32_t dw, int lShift) { return (dw >> lShift) & 0xffu; }

std::string Format(const char* pszFormat, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* pszFormat, ...)
{
    va_list ap, ap2;
    va_start(ap, pszFormat);
    // The first vsnprintf only measures the text and uses up ap, so the second pass needs its own
    // copy. The buffer is one larger than n for the terminator.
    va_copy(ap2, ap);
    const int n = vsnprintf(nullptr, 0, pszFormat, ap);
    va_end(ap);
    std::string s;
    if (n > 0) {
        std::vector<char> vec(static_cast<size_t>(n) + 1);
        vsnprintf(vec.data(), vec.size(), pszFormat, ap2);
        s.assign(vec.data(), static_cast<size_t>(n));
    }
    va_end(ap2);
    return s;
}

std::string FirmwareErrorText(uint32_t dwCode)
{
    char sz[64];
    return GetFirmwareErrorText(sz, sizeof(sz), dwCode);
}

// Tests for a readable file by opening it. An empty path, which FirmwareFileName returns when it
// has no name to give, counts as not found.
bool FileOpens(const std::string& sPath)
{
    if (sPath.empty())
        return false;
    const int fd = open(sPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    close(fd);
    return true;
}

// Deleter for the loaded images, so that each return out of Update frees those loaded so far.
struct IMAGEFREE {
    void operator()(FWIMAGE* p) const { FreeFirmwareImage(p); }
};

} // namespace

// ---------------------------------------------------------------------------

CISPUpdate::CISPUpdate(CKernelHandleBase* poKernel, int32_t lConfig, int32_t* plSignature)
    : m_poKernel(poKernel), m_lConfig(lConfig)
{
    Construct();
    // Set after a failed construction too: if the card register was not reached, the caller gets
    // ISP_SIGNATURE_INVALID.
    if (plSignature)
        *plSignature = m_lSignature;
}

CISPUpdate::~CISPUpdate()
{
    // The chain is owned here, and the pointer is still null if Construct stopped before creating
    // it.
    IspFreeChain(m_pstChain);
}

std::string CISPUpdate::KernelMessage() const
{
    // Without a handle there is no errno to ask for, so ENODEV stands in and the text still names
    // a cause.
    const int32_t lErrno = m_poKernel ? m_poKernel->RequestErrno() : ENODEV;
    return "Kernel driver not accessible: " + std::string(strerror(lErrno));
}

// More than a query: on a failure it replaces the message and makes the updater unusable. It
// dereferences m_poKernel, so Construct has to rule out null first.
bool CISPUpdate::KernelFailed()
{
    if (!m_poKernel->RequestFailed())
        return false;
    Fail(KernelMessage());
    return true;
}

// Meant for errors that end the updater's use. Update writes m_sMessage directly for a missing
// setting or file, which leaves the updater usable for another try.
void CISPUpdate::Fail(const std::string& sMessage)
{
    m_sMessage = sMessage;
    m_bUsable = false;
}

void CISPUpdate::Construct()
{
    if (!m_poKernel) {
        Fail(KernelMessage());
        return;
    }
    // Nothing is written back that was not read: a failed read would put zeros
    // into the bridge.
    const std::vector<uint32_t> vecOffsets = SavedBridgeOffsets();
    std::vector<uint32_t> vecSaved;
    for (uint32_t dwOffset : vecOffsets) {
        vecSaved.push_back(m_poKernel->KernelReadSingle(KCMD_READ_BRIDGE, dwOffset));
        if (KernelFailed())
            return;
    }
    const uint32_t dwControl = m_poKernel->KernelReadSingle(KCMD_READ_BRIDGE, PLX_REG_CONTROL);
    if (KernelFailed())
        return;
    // Reset and reload the bridge. Every value written was read, so the
    // restore runs whole even when one write fails.
    m_poKernel->KernelWriteSingle(KCMD_WRITE_BRIDGE, PLX_REG_CONTROL, dwControl | PLX_CONTROL_RESET);
    m_poKernel->KernelWriteSingle(KCMD_WRITE_BRIDGE, PLX_REG_CONTROL, dwControl);
    m_poKernel->KernelWriteSingle(KCMD_WRITE_BRIDGE, PLX_REG_CONTROL, dwControl | PLX_CONTROL_RELOAD);
    SleepMs(10);
    m_poKernel->KernelWriteSingle(KCMD_WRITE_BRIDGE, PLX_REG_CONTROL, dwControl);
    for (size_t i = 0; i < vecOffsets.size(); ++i)
        m_poKernel->KernelWriteSingle(KCMD_WRITE_BRIDGE, vecOffsets[i], vecSaved[i]);
    if (KernelFailed())
        return;

    const uint32_t dwPort = m_poKernel->KernelReadSingle(KCMD_READ_CARD, CARD_JTAG_PORT);
    if (KernelFailed())
        return;
    int32_t lChainType;
    // Bits 6 to 11 choose the chain: a port value of 0x40 gives 1, hence chain type 3 and
    // signature 64, while 0x80 gives 2 and is refused.
    switch ((dwPort >> 6) & 0x3f) {
    case 0: lChainType = 2; m_lSignature = ISP_SIGNATURE_CHAIN2; break;
    case 1: lChainType = 3; m_lSignature = ISP_SIGNATURE_CHAIN3; break;
    default:
        m_lSignature = ISP_SIGNATURE_INVALID;
        Fail("Invalid Config Signature found.");
        return;
    }

    m_pstChain = IspCreateChain(lChainType, m_lConfig, m_poKernel);
    uint32_t adwTypes[ISP_MAX_DEVICES] = {}, dwFound = 0;
    const bool bScanned = IspScanChain(m_pstChain, adwTypes, ISP_MAX_DEVICES, &dwFound);
    // Checked before the scan result, so a driver error is reported as such and not as a gap in
    // the chain.
    if (KernelFailed())
        return;
    if (!bScanned || dwFound == 0) {
        Fail("ISP chain isn't continuous. Check empty module slots for connections.");
        return;
    }
    bool bAllKnown = true;
    // Goes through the devices in scan order, which decides which module is A and which is B.
    // Types 20, 60, 30, 10, 12 give control, its program device, clock, module A and module B. An
    // unknown type does not stop the loop; it is skipped here and rejected after it.
    for (uint32_t i = 0; i < dwFound; ++i) {
        bool bKnown = false;
        int32_t lKind = KindOfDevice(adwTypes[i], &bKnown);
        bAllKnown = bAllKnown && bKnown;
        if (!bKnown)
            continue;
        switch (lKind) {
        case ISPKIND_CONTROL: m_astComp[COMP_CONTROL].bPresent = true; break;
        case ISPKIND_CTRLPROG: m_bHasCtrlProg = true; break;
        case ISPKIND_CLOCK: m_astComp[COMP_CLOCK].bPresent = true; break;
        case ISPKIND_EXTRA: m_astComp[COMP_EXTRA].bPresent = true; break;
        case ISPKIND_MODULE_A:
            if (m_astComp[COMP_MODULE_A].bPresent) {
                lKind = ISPKIND_MODULE_B;
                m_astComp[COMP_MODULE_B].bPresent = true;
            } else {
                m_astComp[COMP_MODULE_A].bPresent = true;
            }
            break;
        default: break;
        }
        // Adds the device under the kind possibly changed to module B above, the kind by which
        // later reads and programming address it.
        IspAddDevice(m_pstChain, static_cast<int32_t>(adwTypes[i]), lKind);
    }
    if (!bAllKnown) {
        Fail("unknown device type found in ISP chain, please update the program");
        return;
    }

    // The versions are collected here first and copied to m_astComp only when the checks below
    // have passed. An absent control leaves ISP_VERSION_NONE and so ends in the same error as an
    // empty one.
    uint32_t adwRead[COMP_COUNT];
    for (int i = 0; i < COMP_COUNT; ++i)
        adwRead[i] = m_astComp[i].bPresent ? IspReadUserCode(m_pstChain, g_astComponentText[i].lKind) : ISP_VERSION_NONE;
    if (KernelFailed())
        return;
    // An unusable updater keeps the start values of every version.
    if (adwRead[COMP_CONTROL] == ISP_VERSION_NONE) {
        Fail("The firmware of the card seems to be empty");
        return;
    }
    for (int i = 0; i < COMP_COUNT; ++i)
        m_astComp[i].dwCurrent = adwRead[i];
    m_bUsable = true;
}

// ---------------------------------------------------------------------------

void CISPUpdate::SetFirmwarePath(const char* pszFolder)
{
    // Kept apart from the text so that Update can tell a folder that was not set from one that
    // was.
    m_bFolderSet = pszFolder != nullptr;
    m_sFolder = pszFolder ? pszFolder : "";
}

void CISPUpdate::SetCardType(int32_t lCardType, uint32_t dwFeatures)
{
    m_lCardType = lCardType;
    m_dwFeatures = dwFeatures;
}

void CISPUpdate::SetInstalledType(int32_t lType) { m_lInstalledType = lType; }

void CISPUpdate::SetModuleType(int32_t lFncType) { m_lFncType = lFncType; }

// Compares bits 8 to 23 of the two types, then their model groups; a difference in the low byte
// alone shows only through the group. An installed type still at -1 differs from any card type
// that does not have all of those bits set, so SetInstalledType belongs before the status and the
// update.
bool CISPUpdate::IsNewType() const
{
    if (((m_lInstalledType ^ m_lCardType) & 0x00ffff00) != 0)
        return true;
    return OlderModelGroup(m_lInstalledType) != OlderModelGroup(m_lCardType);
}

bool CISPUpdate::IsFamilySupported() const
{
    return OlderModuleComponentId(m_lCardType) != 0;
}

bool CISPUpdate::DetermineComponents()
{
    const int32_t lSeries = CardTypeSeries(m_lCardType);
    const bool bKa9 = lSeries == 5 || lSeries == 6;
    const int32_t lModule = OlderModuleComponentId(m_lCardType);
    if (!IsFamilySupported()) {
        m_sMessage = "fatal internal error: family not supported yet";
        return false;
    }
    m_astComp[COMP_CONTROL].lNumber = bKa9 ? FWID_KA9_CONTROL : FWID_KA7_CONTROL;
    m_astComp[COMP_CLOCK].lNumber = FWID_KA7_CLOCK;
    m_astComp[COMP_MODULE_A].lNumber = lModule;
    m_astComp[COMP_MODULE_B].lNumber = lModule;
    int32_t lExtra = 0;
    if (m_dwFeatures & FEAT_HEXASYNC_SMALL)
        lExtra = bKa9 ? FWID_KA9_EXT_SMALL : FWID_KA7_EXT_SMALL;
    else if (m_dwFeatures & FEAT_HEXASYNC_LARGE)
        lExtra = bKa9 ? FWID_KA9_EXT_LARGE : FWID_KA7_EXT_LARGE;
    m_astComp[COMP_EXTRA].lNumber = lExtra;
    return true;
}

std::string CISPUpdate::FirmwareFileName(int32_t lComponent, uint32_t dwVersion) const
{
    const FWCOMPONENTROW* pstRow = FindFirmwareComponentRow(lComponent);
    if (!pstRow)
        return std::string();
    const char* pszKind = "";
    // Only this control component has files that differ by function type, so its name needs the
    // suffix. A function type outside the listed ones gives an empty path.
    if (lComponent == FWID_KA7_CONTROL) {
        if (m_lFncType == 1)
            pszKind = "_ad";
        else if (m_lFncType == 2 || m_lFncType == 4 || m_lFncType == 8 || m_lFncType == 16)
            pszKind = "_dadio";
        else
            return std::string();
    }
    // Version word 0x01050200 ends the name in "_type01_ver05_cc02.kfw".
    return m_sFolder + "/" + pstRow->pszBaseName + pszKind +
           Format("_type%02d_ver%02d_cc%02d.kfw", Byte(dwVersion, 24), Byte(dwVersion, 16), Byte(dwVersion, 8));
}

uint32_t CISPUpdate::FindNewestVersion(int32_t lComponent, uint32_t dwVersion) const
{
    bool bFound = false;
    return SearchNewest(lComponent, dwVersion, &bFound);
}

uint32_t CISPUpdate::SearchNewest(int32_t lComponent, uint32_t dwVersion, bool* pbFound) const
{
    *pbFound = false;
    // Counts down from 99, the largest two-digit version, so the first file that opens is the
    // newest. Type and custom code stay as in dwVersion: from 0x01050200 the search tries
    // 0x01630200 first and accepts a version 7 file as 0x01070200.
    for (uint32_t v = 99; v >= 1; --v) {
        const uint32_t dwCandidate = (dwVersion & ~0x00ff0000u) | (v << 16);
        if (FileOpens(FirmwareFileName(lComponent, dwCandidate))) {
            *pbFound = true;
            // An older file counts as found but does not lower the version: with only version 3 in
            // the folder, 0x01050200 is returned unchanged and no downgrade is offered.
            return v < Byte(dwVersion, 16) ? dwVersion : dwCandidate;
        }
    }
    return dwVersion;
}

bool CISPUpdate::GetVersionStatus(std::string* psText, bool bSearchNewest)
{
    std::string s = "Firmware version Status:\n";
    bool bNeeded = false;
    if (bSearchNewest)
        m_bFilesFound = false;
    // Without a search the dwNew words are those of the last one. Before the first search they are
    // ISP_VERSION_NONE, so a component with a real version shows as needing an update.
    if (m_bUsable && (!bSearchNewest || DetermineComponents())) {
        const bool bNewType = IsNewType();
        const int32_t lSeries = CardTypeSeries(m_lCardType);
        for (int i = 0; i < COMP_COUNT; ++i) {
            COMPONENT& c = m_astComp[i];
            if (!c.bPresent)
                continue;
            if (bSearchNewest) {
                bool bFound = false;
                c.dwNew = SearchNewest(c.lNumber, c.dwCurrent, &bFound);
                m_bFilesFound = m_bFilesFound || bFound;
            }
            if (i == COMP_EXTRA && c.dwNew == 0 && (lSeries == 3 || lSeries == 4))
                c.dwNew = c.dwCurrent;
            const bool bModule = i == COMP_MODULE_A || i == COMP_MODULE_B;
            const char* pszState = "Up to date";
            if (c.dwCurrent != c.dwNew)
                pszState = "Update needed";
            else if (bModule && bNewType)
                pszState = "New Type -> Update";
            // A module is rewritten on a model change even if its version number is the same.
            bNeeded = bNeeded || c.dwCurrent != c.dwNew || (bModule && bNewType);
            s += g_astComponentText[i].pszLabel;
            s += Format("\t[current %d.%02d-%02d]   [new %d.%02d-%02d]  [%s]\n", Byte(c.dwCurrent, 24),
                        Byte(c.dwCurrent, 16), Byte(c.dwCurrent, 8), Byte(c.dwNew, 24), Byte(c.dwNew, 16),
                        Byte(c.dwNew, 8), pszState);
        }
    }
    if (psText)
        *psText = s;
    return bNeeded;
}

bool CISPUpdate::GetVersionStatus(char* pszText, size_t nSize, bool bSearchNewest)
{
    std::string s;
    // The answer comes from the full text version, so a small or null buffer does not affect it.
    const bool bNeeded = GetVersionStatus(&s, bSearchNewest);
    if (pszText && nSize > 0)
        snprintf(pszText, nSize, "%s", s.c_str());
    return bNeeded;
}

void CISPUpdate::SetProgressText(ISPPROGRESS* pstProgress, const char* pszName)
{
    if (!pstProgress)
        return;
    // The text is released with free, so the field must hold null or malloc'd memory, which strdup
    // provides. A null name just clears it.
    free(pstProgress->pszText);
    pstProgress->pszText = pszName ? strdup(Format("Writing %s ...", pszName).c_str()) : nullptr;
}

// Wraps Update so that the progress text is cleared whichever way Update returns. The local flag
// lets pbPowerCycle be null, which Update itself does not allow.
bool CISPUpdate::UpdateAll(bool* pbPowerCycle, ISPPROGRESS* pstProgress, ISP_PROGRESS_CALLBACK pfnCallback, bool bForce)
{
    bool bPowerCycle = false;
    const bool bOk = Update(&bPowerCycle, pstProgress, pfnCallback, bForce);
    SetProgressText(pstProgress, nullptr);
    if (pbPowerCycle)
        *pbPowerCycle = bPowerCycle;
    return bOk;
}

bool CISPUpdate::Update(bool* pbPowerCycle, ISPPROGRESS* pstProgress, ISP_PROGRESS_CALLBACK pfnCallback, bool bForce)
{
    if (!m_bUsable)
        return false;
    if (m_lCardType == -1) {
        m_sMessage = "fatal internal error: CardType not set";
        return false;
    }
    if (!m_bFolderSet) {
        m_sMessage = "fatal internal error: FirmwarePath not set";
        return false;
    }
    if (!DetermineComponents())
        return false;
    if (KernelFailed())
        return false;

    // Load every needed file first: nothing is programmed unless all of them load.
    const bool bNewType = IsNewType();
    std::unique_ptr<FWIMAGE, IMAGEFREE> apoImage[COMP_COUNT];
    bool abNeeded[COMP_COUNT] = {};
    for (int i = 0; i < COMP_COUNT; ++i) {
        const COMPONENT& c = m_astComp[i];
        const bool bModule = i == COMP_MODULE_A || i == COMP_MODULE_B;
        // Forcing applies to components that are present. The new versions come from an earlier
        // GetVersionStatus with a search; without one, dwNew is still ISP_VERSION_NONE and the
        // path asks for version 255.
        abNeeded[i] = c.bPresent && (c.dwCurrent != c.dwNew || bForce || (bModule && bNewType));
        if (!abNeeded[i])
            continue;
        const std::string sPath = FirmwareFileName(c.lNumber, c.dwNew);
        FWIMAGE* pstImage = nullptr;
        const uint32_t dwErr = LoadFirmwareImage(&pstImage, sPath.c_str());
        if (dwErr != FWERR_OK) {
            m_sMessage = Format("Loading of firmware %s\nproduced error %d (%s)", sPath.c_str(), dwErr,
                                FirmwareErrorText(dwErr).c_str());
            return false;
        }
        apoImage[i].reset(pstImage);
    }

    // From here on an error is collected instead of returned, so one failed device does not keep
    // the others from being programmed.
    std::vector<std::string> vecFailures;
    for (int i = 0; i < COMP_COUNT; ++i) {
        if (!abNeeded[i])
            continue;
        COMPONENT& c = m_astComp[i];
        const COMPONENTTEXT& t = g_astComponentText[i];
        SetProgressText(pstProgress, t.pszName);
        JTAGFWPROGRAM stProgram;
        MakeJtagProgram(apoImage[i].get(), &stProgram);
        // For the control this addresses the separate program device; for the other components it
        // is the device that runs the logic.
        const uint8_t byErr = IspProgramDevice(m_pstChain, t.lProgramKind, &stProgram.stProgram, false, pstProgress,
                                               pfnCallback);
        if (byErr != JTAG_OK) {
            vecFailures.push_back(Format("Programming of Firmware for %s\nproduced error %d (%s)", t.pszName, byErr,
                                         FirmwareErrorText(byErr).c_str()));
            continue;
        }
        SleepMs(g_dwIspSettleMs);
        const uint32_t dwReloaded = IspReadUserCode(m_pstChain, t.lProgramKind);
        // Stored before the comparison, so the getters report what the device really holds if the
        // versions differ.
        c.dwCurrent = dwReloaded;
        if (dwReloaded != c.dwNew) {
            // The component stays failed with the version it reads back.
            vecFailures.push_back(Format("Firmware %s: Reloaded firmware version does not match the expected one:\n"
                                         "[Programmed: %d.%02d]   [Reloaded: %d.%02d]",
                                         t.pszName, Byte(c.dwNew, 24), Byte(c.dwNew, 16), Byte(dwReloaded, 24),
                                         Byte(dwReloaded, 16)));
            continue;
        }
        // The clock and the extra module do not take part in the power-cycle check.
        if (i == COMP_CONTROL || i == COMP_MODULE_A || i == COMP_MODULE_B) {
            if (i == COMP_CONTROL)
                SleepMs(g_dwIspSettleMs);
            // The running logic still the old one: only a power cycle loads the new.
            if (IspReadUserCode(m_pstChain, t.lKind) != dwReloaded)
                *pbPowerCycle = true;
        }
        c.dwCurrent = c.dwNew;
    }

    // Asks the handle directly instead of calling KernelFailed, so the driver error joins the
    // other failures and does not replace them or make the updater unusable.
    if (m_poKernel->RequestFailed())
        vecFailures.push_back(KernelMessage());
    if (vecFailures.empty()) {
        m_sMessage = "no error";
        return true;
    }
    m_sMessage.clear();
    for (const std::string& s : vecFailures)
        m_sMessage += (m_sMessage.empty() ? "" : "\n") + s;
    return false;
}
