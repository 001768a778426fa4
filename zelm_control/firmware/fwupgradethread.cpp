#include "firmware/fwupgradethread.h"

#include <cstring>

#include "kernel/bitvector.h"
#include "kernel/eeprombootplx.h"
#include "kernel/ispupdate.h"
#include "kernel/kernelhandle.h"
#include "system/ostools.h"

using namespace zelmvjlinux;

uint32_t g_dwEEPromPauseMs = 1000;

namespace {

const uint32_t EEPROM_BYTES = ISP_EEPROM_BITS / 8;
const uint32_t EEPROM_BUFFER_BYTES = 1024;
const uint32_t CONFIG_TYPE_BYTE = 120;

// Where each component's version word lives: in the EEPROM, bits 16-23 in
// one byte and bits 24-31 six bytes later; in the device record, the same
// two bytes in bits 0-7 and 16-23.
struct ISPVERSIONPLACE {
    bool (CISPUpdate::*pfnHas)() const;
    uint32_t (CISPUpdate::*pfnVersion)() const;
    uint32_t dwVersionByte;
    uint32_t dwTypeByte;
    int32_t CARDINFO::*plRecordField;
};
const ISPVERSIONPLACE g_astPlaces[] = {
    {&CISPUpdate::HasControl, &CISPUpdate::GetControlVersion, 112, 118, &CARDINFO::lFwMainControl},
    {&CISPUpdate::HasClock, &CISPUpdate::GetClockVersion, 113, 119, &CARDINFO::lFwClock},
    {&CISPUpdate::HasModuleA, &CISPUpdate::GetModuleAVersion, 115, 121, &CARDINFO::lFwModuleA},
    {&CISPUpdate::HasModuleB, &CISPUpdate::GetModuleBVersion, 116, 122, &CARDINFO::lFwModuleB},
    {&CISPUpdate::HasExtra, &CISPUpdate::GetExtraVersion, 117, 123, &CARDINFO::lFwExtension},
};

uint8_t VersionByte(uint32_t dwVersion) { return static_cast<uint8_t>((dwVersion >> 16) & 0xffu); }
uint8_t TypeByte(uint32_t dwVersion) { return static_cast<uint8_t>(dwVersion >> 24); }

// Switches the EEPROM write enable of the bridge by the card's configuration
// signature; false when the signature has none or the request failed.
bool SetWriteEnable(CKernelHandleBase* poKernel, int32_t lSignature, bool bOn)
{
    switch (lSignature) {
    case ISP_SIGNATURE_CHAIN2: return WriteControlWord64(poKernel, bOn) == 0;
    case ISP_SIGNATURE_CHAIN3: return WriteControlWord32(poKernel, bOn) == 0;
    default: return false;
    }
}

} // namespace

void SetIspVersionBytes(const CISPUpdate& rUpdate, uint8_t* pbyImage)
{
    for (const ISPVERSIONPLACE& p : g_astPlaces) {
        if (!(rUpdate.*p.pfnHas)())
            continue;
        const uint32_t dwVersion = (rUpdate.*p.pfnVersion)();
        pbyImage[p.dwVersionByte] = VersionByte(dwVersion);
        pbyImage[p.dwTypeByte] = TypeByte(dwVersion);
    }
    if (pbyImage[CONFIG_TYPE_BYTE] == 0)
        pbyImage[CONFIG_TYPE_BYTE] = 1;
}

bool IspVersionBytesDiffer(const CISPUpdate& rUpdate, const uint8_t* pbyImage)
{
    for (const ISPVERSIONPLACE& p : g_astPlaces) {
        if (!(rUpdate.*p.pfnHas)())
            continue;
        const uint32_t dwVersion = (rUpdate.*p.pfnVersion)();
        if (pbyImage[p.dwVersionByte] != VersionByte(dwVersion) || pbyImage[p.dwTypeByte] != TypeByte(dwVersion))
            return true;
    }
    return pbyImage[CONFIG_TYPE_BYTE] == 0;
}

bool IspRecordVersionsDiffer(const CISPUpdate& rUpdate, const CARDINFO& rCard)
{
    for (const ISPVERSIONPLACE& p : g_astPlaces) {
        if (!(rUpdate.*p.pfnHas)())
            continue;
        const uint32_t dwVersion = (rUpdate.*p.pfnVersion)();
        const uint32_t dwExpected = VersionByte(dwVersion) | (uint32_t(TypeByte(dwVersion)) << 16);
        if (static_cast<uint32_t>(rCard.*p.plRecordField) != dwExpected)
            return true;
    }
    return false;
}

// ---------------------------------------------------------------------------

CFwUpgradeThread::CFwUpgradeThread(CISPUpdate* poISPUpdate, CKernelHandleBase* poKernel)
    : CJobThread(nullptr), m_poISPUpdate(poISPUpdate), m_poKernel(poKernel)
{
}

void CFwUpgradeThread::IspProgressCallback(ISPPROGRESS* pstProgress, double dProgress)
{
    if (pstProgress && pstProgress->pvContext)
        static_cast<CFwUpgradeThread*>(pstProgress->pvContext)->ReportIspProgress(pstProgress->pszText, dProgress);
}

int32_t CFwUpgradeThread::ReportIspProgress(const char* pszText, double dProgress)
{
    // A phase that ended early could leave the next one's progress above its
    // last value: a new text starts a phase as well.
    if (pszText && (dProgress < m_dLastProgress || m_sPhaseText != pszText)) {
        m_sPhaseText = pszText;
        SendJobInfo(0, false, pszText, static_cast<uint32_t>(std::strlen(pszText) + 1), false, dProgress);
    }
    m_dLastProgress = dProgress;
    ReportProgress(nullptr, dProgress);
    return 0;
}

bool CFwUpgradeThread::RewriteEEProm(uint8_t* pbyImage)
{
    CEEPromBootPLX oEEProm(m_poKernel, ISP_EEPROM_BITS, ISP_EEPROM_CHECKSUM);
    SetIspVersionBytes(*m_poISPUpdate, pbyImage);
    oEEProm.UpdateChecksum(pbyImage);
    SleepMs(g_dwEEPromPauseMs);

    // A request that failed while the logic was programmed has been reported
    // with the updater's message; the EEPROM gets requests of its own.
    m_poKernel->ClearRequestFailure();
    const int32_t lSignature = m_poISPUpdate->GetConfigSignature();
    bool bOk = SetWriteEnable(m_poKernel, lSignature, true);
    bOk = bOk && oEEProm.WriteEEProm(reinterpret_cast<const uint32_t*>(pbyImage));
    // Off again whatever happened; a request that failed above must not make
    // the switch-off look failed.
    m_poKernel->ClearRequestFailure();
    const bool bOff = SetWriteEnable(m_poKernel, lSignature, false);
    if (!bOk || !bOff)
        return false;

    // The whole image, not only its first part, must read back as written.
    alignas(uint32_t) uint8_t abyBack[EEPROM_BUFFER_BYTES] = {};
    if (!oEEProm.ReadEEProm(reinterpret_cast<uint32_t*>(abyBack)))
        return false;
    return std::memcmp(abyBack, pbyImage, EEPROM_BYTES) == 0;
}

uint32_t CFwUpgradeThread::DoJob()
{
    if (!m_poISPUpdate || !m_poKernel)
        return JOBRESULT_FAILED;
    alignas(uint32_t) uint8_t abyImage[EEPROM_BUFFER_BYTES] = {};
    bool bReadOk = false;
    {
        CEEPromBootPLX oEEProm(m_poKernel, ISP_EEPROM_BITS, ISP_EEPROM_CHECKSUM);
        bReadOk = oEEProm.ReadEEProm(reinterpret_cast<uint32_t*>(abyImage));
    }

    bool bPowerCycle = false;
    ISPPROGRESS stProgress = {this, nullptr};
    const bool bUpdated = m_poISPUpdate->UpdateAll(&bPowerCycle, &stProgress, IspProgressCallback, false);

    uint32_t dwResult = 0;
    // After a failed update the EEPROM is only touched when it no longer
    // tells what the chain holds.
    if (bUpdated || IspVersionBytesDiffer(*m_poISPUpdate, abyImage)) {
        static const char s_szWriting[] = "Writing EEProm ...";
        SendJobInfo(0, false, s_szWriting, sizeof(s_szWriting), false, m_dLastProgress);
        if (!bReadOk || !RewriteEEProm(abyImage)) {
            static const char s_szFailed[] = "EEProm update failure!";
            SendJobInfo(JOBRESULT_FAILED, true, s_szFailed, sizeof(s_szFailed), false, m_dLastProgress);
            dwResult = JOBRESULT_FAILED;
        } else if (bPowerCycle) {
            static const char s_szColdStart[] = ISP_COLD_START_TEXT;
            SendJobInfo(0, false, s_szColdStart, sizeof(s_szColdStart), false, m_dLastProgress);
        }
    }
    if (!bUpdated) {
        const char* pszMessage = m_poISPUpdate->GetMessage();
        SendJobInfo(JOBRESULT_FAILED, true, pszMessage, static_cast<uint32_t>(std::strlen(pszMessage) + 1), false,
                    m_dLastProgress);
        dwResult = JOBRESULT_FAILED;
    }
    return dwResult;
}
