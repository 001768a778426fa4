#include "kernelmodel/simkernelcard.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include "driverdefs/controlwordbits.h"
#include "driverdefs/drvdefs.h"
#include "tables/jtagdevicetable.h"
#include "driverdefs/kernelrequests.h"
#include "cards/simcard.h"
#include "cards/simstatestore.h"
#include "report/simcallrecorder.h"
#include "report/simtrace.h"
#include "inventory/simvalue.h"

using namespace zelmvjlinux;

namespace {

const uint32_t BRIDGE_CONTROL = 108;
const uint32_t BRIDGE_RESET = 1u << 30;
const uint32_t BRIDGE_RELOAD = 1u << 29;
const uint32_t CFG_VPD_ADDRESS = 76;
const uint32_t CFG_VPD_DATA = 80;
const uint32_t CARD_JTAG_PORT = 512;
const uint32_t CARD_JTAG_COUNT = 516;
// Top bit of the word at CFG_VPD_ADDRESS; the 15 bits below it carry the EEPROM address and the
// low half is kept apart.
const uint32_t VPD_FLAG = 0x80000000u;

// EEPROM bytes of the version of each component (type byte six places later);
// byte 114 / 120 hold the configuration's version and type.
struct EEPROMVERSION {
    uint32_t dwByte;
    int32_t lRegister;
};
// Used in both directions: BuildDefaults writes these bytes from the registers and
// FirmwareRegisters reads them back. With the type bytes the table covers bytes 112 to 123.
const EEPROMVERSION g_astEepromVersions[] = {
    {112, REG_FW_MAIN_CONTROL}, {113, REG_FW_CLOCK},    {114, REG_FW_CONFIG},
    {115, REG_FW_MODULE_A},     {116, REG_FW_MODULE_B}, {117, REG_FW_EXTENSION},
};

// Its own inverse, so the VPD read and write paths share it: 0x11223344 becomes 0x33441122 and
// back.
uint32_t SwapHalves(uint32_t dw) { return (dw << 16) | (dw >> 16); }

// Mirrors the lowest dwBits bits and drops those above; 0001 with dwBits 4 gives 1000. dwBits must
// not exceed 32.
uint32_t Reverse(uint32_t dw, uint32_t dwBits)
{
    uint32_t r = 0;
    for (uint32_t i = 0; i < dwBits; ++i)
        if ((dw >> i) & 1u)
            r |= 1u << (dwBits - 1 - i);
    return r;
}

// Devices of these types take their user code from a module register; BuildDefaults gives the
// first one in the chain module A and later ones module B.
bool IsModuleType(int32_t t) { return t == 10 || t == 11 || t == 12 || t == 70 || t == 71 || t == 80 || t == 81 || t == 90; }

// The user code of a component from its firmware register (type in bits 16-23, version in 0-7).
uint32_t UserCodeOf(const CSimCard& rCard, int32_t lRegister)
{
    // Example: register value 0x00030012 (type 3, version 0x12) gives 0x03120000. A card without
    // the register is treated as type 1, version 1, which gives 0x01010000.
    int64_t ll = 0;
    if (!rCard.Get(lRegister, ll))
        ll = 0x00010001;
    return ((static_cast<uint32_t>(ll) >> 16 & 0xffu) << 24) | ((static_cast<uint32_t>(ll) & 0xffu) << 16);
}

std::vector<int32_t> DefaultChain(const CSimCard& rCard)
{
    std::vector<int32_t> vec = {20, 60};
    const bool bKa7 = rCard.Series() == 3 || rCard.Series() == 4;
    if (rCard.Has(REG_FW_CLOCK))
        vec.push_back(30);
    vec.push_back(bKa7 ? 10 : 70);
    if (rCard.Has(REG_FW_MODULE_B))
        vec.push_back(bKa7 ? 10 : 70);
    if (rCard.Has(REG_FW_EXTENSION))
        vec.push_back((rCard.Features() & FEAT_HEXASYNC_LARGE) ? 32 : 31);
    return vec;
}

// XOR of all bytes, each shifted right by one, starting from 0x5a. Byte 127 is left out because it
// holds the result. The shift drops the lowest bit, so a change of that bit alone does not alter
// the sum.
uint8_t EepromChecksum(const std::vector<uint8_t>& rvec)
{
    uint8_t by = 0x5a;
    for (size_t i = 0; i < rvec.size(); ++i)
        if (i != 127)
            by ^= static_cast<uint8_t>(rvec[i] >> 1);
    return by;
}

// Negative values down to INT32_MIN are accepted and wrap, so "-1" gives 0xffffffff. On failure
// rdw keeps its value.
bool ParseUnsigned(const std::string& s, uint32_t& rdw)
{
    int64_t ll;
    if (!CSimValue::ParseIntIn(s, INT32_MIN, UINT32_MAX, ll))
        return false;
    rdw = static_cast<uint32_t>(ll);
    return true;
}

} // namespace

// A bad value leaves the default in place and parsing goes on. Messages are collected only when
// pvecErrors is given, so the keys can be parsed again later without repeating them.
SIMKERNELCONFIG SimKernelConfig(const CSimCard& rCard, std::vector<std::string>* pvecErrors)
{
    SIMKERNELCONFIG c;
    // Bits 6 to 11 of the signature select the register layout used by WriteCard and WriteEnabled:
    // 0x00 gives mode 0, 0x40 gives mode 1.
    c.dwSignature = (rCard.Series() == 5 || rCard.Series() == 6) ? 0x40 : 0x00;
    c.vecChain = DefaultChain(rCard);
    auto Bad = [&](const std::string& k, const std::string& v, const char* pszExpected) {
        if (pvecErrors)
            pvecErrors->push_back("bad value '" + v + "' for key '" + k + "' (expected " + pszExpected + ")");
    };
    for (const auto& kv : rCard.RawConfig()) {
        const std::string& k = kv.first;
        const std::string v = CSimValue::Trim(kv.second);
        if (!IsSimKernelKey(k))
            continue;
        // Skips the seven characters of "kernel."; substr throws for a shorter key, so
        // IsSimKernelKey must not let one through.
        const std::string sName = k.substr(7);
        int64_t ll;
        uint32_t dw;
        if (sName == "chain") {
            std::vector<int32_t> vec;
            // "none" sets bOk to false just to skip the item loop; the test after the loop lets it
            // pass with an empty chain.
            bool bOk = CSimValue::Lower(v) != "none";
            for (const std::string& s : bOk ? CSimValue::SplitList(v) : std::vector<std::string>()) {
                if (!CSimValue::ParseIntIn(s, 0, 1000, ll) || !FindJtagDevice(static_cast<int32_t>(ll)) || vec.size() >= 10)
                    bOk = false;
                else
                    vec.push_back(static_cast<int32_t>(ll));
            }
            // One unknown type or an eleventh item rejects the whole list, and the default chain
            // stays.
            if (CSimValue::Lower(v) != "none" && (!bOk || vec.empty())) {
                Bad(k, v, "up to 10 device types of the JTAG device table, or none");
                continue;
            }
            c.vecChain = vec;
        } else if (sName == "handle") {
            if (CSimValue::Lower(v) == "error")
                c.bHandleError = true;
            else if (CSimValue::ParseInt(v, ll))
                c.bHandleValue = true, c.llHandleValue = ll;
            else
                Bad(k, v, "error or an integer");
        } else if (sName == "signature") {
            if (ParseUnsigned(v, dw))
                c.dwSignature = dw;
            else
                Bad(k, v, "an integer");
        } else if (sName == "broken_after") {
            if (CSimValue::ParseIntIn(v, 0, 10, ll))
                c.lBrokenAfter = static_cast<int32_t>(ll);
            else
                Bad(k, v, "a device position 0-10");
        } else if (sName == "stuck_bit") {
            int64_t p, w, b;
            std::vector<std::string> vec;
            std::stringstream ss(v);
            for (std::string s; std::getline(ss, s, ':');)
                vec.push_back(CSimValue::Trim(s));
            // "2:0:5" means device position 2, word 0, bit 5. All parts are parsed into locals
            // first, so a bad text changes no setting.
            if (vec.size() == 3 && CSimValue::ParseIntIn(vec[0], 0, 9, p) &&
                CSimValue::ParseIntIn(vec[1], 0, SIMISP_MAX_WORDS - 1, w) && CSimValue::ParseIntIn(vec[2], 0, 31, b)) {
                c.lStuckDevice = static_cast<int32_t>(p);
                c.dwStuckWord = static_cast<uint32_t>(w);
                c.dwStuckBit = static_cast<uint32_t>(b);
            } else {
                Bad(k, v, "position:word:bit");
            }
        } else if (sName.compare(0, 7, "idcode.") == 0 || sName.compare(0, 9, "usercode.") == 0) {
            // The first letter tells the two keys apart; 7 and 9 are the lengths of "idcode." and
            // "usercode.". A position beyond the end of the chain is accepted here and has no
            // effect in BuildDefaults.
            const bool bId = sName[0] == 'i';
            if (!CSimValue::ParseIntIn(sName.substr(bId ? 7 : 9), 0, 9, ll))
                Bad(k, v, "a key kernel.idcode.P or kernel.usercode.P with P 0-9");
            else if (!ParseUnsigned(v, dw))
                Bad(k, v, "an integer");
            else
                (bId ? c.mapIdCode : c.mapUserCode)[static_cast<int32_t>(ll)] = dw;
        } else if (sName == "vpd") {
            const std::string s = CSimValue::Lower(v);
            if (s == "never")
                c.eVpd = SIMVPD_NEVER;
            else if (s == "ignore_writes")
                c.eVpd = SIMVPD_IGNORE_WRITES;
            else if (s != "normal")
                Bad(k, v, "never, ignore_writes or normal");
        } else if (sName == "fail_after") {
            if (CSimValue::ParseIntIn(v, 0, INT64_MAX, ll))
                c.llFailAfter = ll;
            else
                Bad(k, v, "a request count");
        } else if (pvecErrors) {
            pvecErrors->push_back("unknown key '" + k + "' (see README.md)");
        }
    }
    return c;
}

// ---------------------------------------------------------------------------

CSimKernelCard::CSimKernelCard(const CSimCard& rCard, const SIMKERNELCONFIG& rConfig) : m_oConfig(rConfig)
{
    char sz[64];
    // LoadEeprom builds the same name on its own, so a change of the format has to be made in both
    // places.
    snprintf(sz, sizeof(sz), "card-%x-%d.kdrv", static_cast<unsigned>(rCard.Type()), rCard.Serial());
    m_sStateFile = CSimStateStore::Folder() + sz;
    // Defaults come before Load, because Load only fills devices that are already in the chain
    // with the same type.
    BuildDefaults(rCard);
    if (!Load())
        return;
    // A new load of the driver after a run is a power cycle: the control
    // logic starts from what its configuration device holds.
    const SIMTAPDEVICE* pstConfigDevice = nullptr;
    // Type 60 is the configuration device and type 20 the control logic. If a run rewrote only the
    // former, the latter shows the new content from the next load on. With several devices of type
    // 60 the last one counts.
    for (const SIMTAPDEVICE& d : m_oChain.vecDevices)
        if (d.lType == 60)
            pstConfigDevice = &d;
    if (pstConfigDevice)
        for (SIMTAPDEVICE& d : m_oChain.vecDevices)
            if (d.lType == 20)
                d.vecContent = pstConfigDevice->vecContent;
}

CSimKernelCard::~CSimKernelCard()
{
    Save();
}

std::string CSimKernelCard::StateFile() const
{
    return m_sStateFile;
}

// Fills registers, EEPROM and chain without looking at the state file. The EEPROM takes its
// versions from the card's firmware registers, and so do the devices' user codes.
void CSimKernelCard::BuildDefaults(const CSimCard& rCard)
{
    // The offset is worked into each value so that registers can be told apart: offset 4 holds
    // 0x5a000404. The two ranges filled here are the ones a bridge reset sets to 0.
    for (uint32_t dwOff = 0; dwOff <= 44; dwOff += 4)
        m_mapBridge[dwOff] = 0x5a000000u | (dwOff << 8) | dwOff;
    for (uint32_t dwOff = 240; dwOff <= 260; dwOff += 4)
        m_mapBridge[dwOff] = 0x3c000000u | (dwOff << 8) | (dwOff & 0xffu);
    // Has to follow the loop above, which also fills offset 12.
    m_mapBridge[12] = 0x00374008u;
    // Neither the reset bit (30) nor the reload bit (29) is set in this value, so the first write
    // that sets reload counts as a new one.
    m_mapBridge[BRIDGE_CONTROL] = 0x100f767eu;
    m_mapPciCfg[CFG_VPD_ADDRESS] = 0x00004c03u;

    // EEPROM: a bridge configuration, then the firmware versions and the checksum.
    m_vecEeprom.assign(SIMKDRV_EEPROM_BYTES, 0);
    // Filler that wraps at 256: byte 40 is 283 - 256 = 27.
    for (uint32_t i = 0; i < 112; ++i)
        m_vecEeprom[i] = static_cast<uint8_t>(i * 7 + 3);
    for (const EEPROMVERSION& e : g_astEepromVersions) {
        int64_t ll = 0;
        if (rCard.Get(e.lRegister, ll)) {
            m_vecEeprom[e.dwByte] = static_cast<uint8_t>(ll & 0xff);
            m_vecEeprom[e.dwByte + 6] = static_cast<uint8_t>((ll >> 16) & 0xff);
        }
    }
    // Comes last because the sum covers the bytes filled above.
    m_vecEeprom[127] = EepromChecksum(m_vecEeprom);

    bool bModuleA = true;
    for (size_t p = 0; p < m_oConfig.vecChain.size(); ++p) {
        SIMTAPDEVICE d;
        SimTapDeviceOfType(m_oConfig.vecChain[p], d);
        const int32_t t = d.lType;
        int32_t lReg = 0;
        if (t == 20 || t == 60)
            lReg = REG_FW_MAIN_CONTROL;
        else if (t == 30)
            lReg = REG_FW_CLOCK;
        else if (t == 31 || t == 32)
            lReg = REG_FW_EXTENSION;
        else if (IsModuleType(t)) {
            lReg = bModuleA ? REG_FW_MODULE_A : REG_FW_MODULE_B;
            bModuleA = false;
        }
        // A type without a firmware register keeps lReg at 0 and gets no user code from the card.
        if (lReg)
            d.vecContent.push_back(UserCodeOf(rCard, lReg));
        const int32_t lPos = static_cast<int32_t>(p);
        // Replaces the whole content by one word, whatever the card's registers gave. Content from
        // a state file still wins, as Load runs later; ID code and stuck bit are not in that file
        // and always follow the configuration.
        if (m_oConfig.mapUserCode.count(lPos))
            d.vecContent.assign(1, m_oConfig.mapUserCode.at(lPos));
        if (m_oConfig.mapIdCode.count(lPos))
            d.dwIdCode = m_oConfig.mapIdCode.at(lPos);
        if (m_oConfig.lStuckDevice == lPos) {
            d.llStuckWord = m_oConfig.dwStuckWord;
            d.dwStuckBit = m_oConfig.dwStuckBit;
        }
        m_oChain.vecDevices.push_back(d);
    }
    m_oChain.lBrokenAfter = m_oConfig.lBrokenAfter;
}

// Works without a model, so the library can set the card's firmware registers before the first
// handle exists. The first eeprom line decides; if it is missing or of the wrong length the result
// is false and rvecEeprom stays as it was.
bool CSimKernelCard::LoadEeprom(const CSimCard& rCard, std::vector<uint8_t>& rvecEeprom)
{
    char sz[64];
    snprintf(sz, sizeof(sz), "card-%x-%d.kdrv", static_cast<unsigned>(rCard.Type()), rCard.Serial());
    std::ifstream oIn(CSimStateStore::Folder() + sz);
    for (std::string sLine; std::getline(oIn, sLine);) {
        if (sLine.compare(0, 9, "eeprom = ") != 0)
            continue;
        const std::string sHex = sLine.substr(9);
        if (sHex.size() != 2 * SIMKDRV_EEPROM_BYTES)
            return false;
        rvecEeprom.assign(SIMKDRV_EEPROM_BYTES, 0);
        for (size_t i = 0; i < SIMKDRV_EEPROM_BYTES; ++i)
            rvecEeprom[i] = static_cast<uint8_t>(strtoul(sHex.substr(2 * i, 2).c_str(), nullptr, 16));
        return true;
    }
    return false;
}

// Inverse of the version loop in BuildDefaults: byte 112 = 0x12 and byte 118 = 0x03 give
// 0x00030012. pbyEeprom must reach at least to byte 123. Registers the card lacks are not added.
std::map<int32_t, int64_t> CSimKernelCard::FirmwareRegisters(const uint8_t* pbyEeprom, const CSimCard& rCard)
{
    std::map<int32_t, int64_t> map;
    for (const EEPROMVERSION& e : g_astEepromVersions)
        if (rCard.Has(e.lRegister))
            map[e.lRegister] = pbyEeprom[e.dwByte] | (static_cast<int64_t>(pbyEeprom[e.dwByte + 6]) << 16);
    return map;
}

// False means only that the file could not be opened. Lines that do not fit are skipped, and what
// they would have set keeps its default.
bool CSimKernelCard::Load()
{
    std::ifstream oIn(m_sStateFile);
    if (!oIn)
        return false;
    for (std::string sLine; std::getline(oIn, sLine);) {
        if (sLine.compare(0, 9, "eeprom = ") == 0) {
            const std::string sHex = sLine.substr(9);
            if (sHex.size() == 2 * SIMKDRV_EEPROM_BYTES)
                for (size_t i = 0; i < SIMKDRV_EEPROM_BYTES; ++i)
                    m_vecEeprom[i] = static_cast<uint8_t>(strtoul(sHex.substr(2 * i, 2).c_str(), nullptr, 16));
        } else if (sLine.compare(0, 7, "device.") == 0) {
            // device.P = <type> [erased | <content words in hex>]
            std::istringstream ss(sLine.substr(7));
            size_t nPos = 0;
            std::string sEq;
            int32_t lType = 0;
            // The file may stem from a run with another chain setting, so a line counts only if
            // position and type both match. The position is checked before it is used as an index.
            if (!(ss >> nPos >> sEq >> lType) || sEq != "=" || nPos >= m_oChain.vecDevices.size() ||
                m_oChain.vecDevices[nPos].lType != lType)
                continue;
            // "erased" adds no word, so the device ends up with empty content instead of its
            // default user code.
            std::vector<uint32_t> vec;
            for (std::string sWord; ss >> sWord;)
                if (sWord != "erased")
                    vec.push_back(static_cast<uint32_t>(strtoul(sWord.c_str(), nullptr, 16)));
            m_oChain.vecDevices[nPos].vecContent = vec;
        }
    }
    return true;
}

// Called when a handle's link goes and again when the model itself goes. It takes the mutex, so it
// must not be called from within Request.
void CSimKernelCard::Save()
{
    std::lock_guard<std::mutex> oLock(m_oMutex);
    // Without a change no file is written, so a run that only reads leaves the state folder alone.
    if (!m_bEepromChanged && !m_oChain.Changed())
        return;
    const std::string sFolder = CSimStateStore::Folder();
    mkdir(sFolder.c_str(), 0700);
    // Written beside the real file and renamed over it, so a failure while writing leaves the
    // former state file in place.
    const std::string sTemp = m_sStateFile + ".tmp";
    {
        // The inner block closes the stream, and so flushes it, before the rename.
        std::ofstream oOut(sTemp, std::ios::trunc);
        oOut << "eeprom = ";
        char sz[4];
        for (uint8_t by : m_vecEeprom) {
            snprintf(sz, sizeof(sz), "%02x", by);
            oOut << sz;
        }
        oOut << "\n";
        for (size_t p = 0; p < m_oChain.vecDevices.size(); ++p) {
            const SIMTAPDEVICE& d = m_oChain.vecDevices[p];
            oOut << "device." << p << " = " << d.lType;
            if (d.vecContent.empty())
                oOut << " erased";
            for (uint32_t dw : d.vecContent)
                oOut << " " << CSimTrace::Hex(dw);
            oOut << "\n";
        }
        // Leaves the change flags set, so the next Save tries again.
        if (!oOut)
            return;
    }
    if (rename(sTemp.c_str(), m_sStateFile.c_str()) == 0) {
        m_bEepromChanged = false;
        m_oChain.ClearChanged();
    }
}

// ---------------------------------------------------------------------------

bool CSimKernelCard::WriteEnabled() const
{
    const uint32_t dwMode = (m_oConfig.dwSignature >> 6) & 0x3f;
    auto Card = [this](uint32_t dwOff) {
        auto it = m_mapCard.find(dwOff);
        return it == m_mapCard.end() ? 0u : it->second;
    };
    if (dwMode == 0) {
        // Builds the one 64-bit control word that enables writing: the reversed head in the lowest
        // bits, then a 1, then the reversed tail, all moved up so that the last used bit is bit
        // 63. Both register halves must match it exactly; the 1 between head and tail alone is not
        // enough.
        const uint64_t qwBits = Reverse(CONTROLWORD_HEAD, CONTROLWORD_HEAD_BITS) | (uint64_t(1) << CONTROLWORD_HEAD_BITS) |
                                (uint64_t(Reverse(CONTROLWORD_TAIL, CONTROLWORD_TAIL_BITS)) << (CONTROLWORD_HEAD_BITS + 1));
        const uint64_t qwWord = qwBits << (64 - CONTROLWORD_USED_BITS);
        return Card(CONTROLWORD_REG_LOW) == static_cast<uint32_t>(qwWord) &&
               Card(CONTROLWORD_REG_HIGH) == static_cast<uint32_t>(qwWord >> 32);
    }
    // Here a single bit decides, and the rest of the register does not matter.
    if (dwMode == 1)
        return (Card(CONTROLWORD_REG_32) >> CONTROLWORD_32_ENABLE_BIT) & 1u;
    return false;
}

// Clocks run from bit 0 upwards, and bit i of the result is the chain's output at clock i. TDI
// 0101 with count 4 sends 1, 0, 1, 0. dwCount must not exceed 32.
uint32_t CSimKernelCard::RunClocks(uint32_t dwTdi, uint32_t dwTms, uint32_t dwCount)
{
    uint32_t dwTdo = 0;
    for (uint32_t i = 0; i < dwCount; ++i)
        if (m_oChain.Clock((dwTms >> i) & 1u, (dwTdi >> i) & 1u))
            dwTdo |= 1u << i;
    return dwTdo;
}

uint32_t CSimKernelCard::ReadCard(uint32_t dwOffset)
{
    // The port reads as the signature until a write to a JTAG register turns JTAG mode on; then it
    // returns the output of the last clocks. Reading does not clock the chain, and a bridge reset
    // brings the signature back.
    if (dwOffset == CARD_JTAG_PORT)
        return m_bJtagMode ? m_dwPort : m_oConfig.dwSignature;
    auto it = m_mapCard.find(dwOffset);
    return it == m_mapCard.end() ? 0 : it->second;
}

void CSimKernelCard::WriteCard(uint32_t dwOffset, uint32_t dwData)
{
    const uint32_t dwMode = (m_oConfig.dwSignature >> 6) & 0x3f;
    // For signatures with a mode above 1 both offsets are plain registers. In modes 0 and 1 writes
    // to them are not stored in m_mapCard.
    if ((dwOffset == CARD_JTAG_PORT || dwOffset == CARD_JTAG_COUNT) && dwMode <= 1) {
        m_bJtagMode = true;
        if (dwMode == 0 && dwOffset == CARD_JTAG_PORT) {
            // Mode 0 packs everything into one word: TDI in bits 0-3, TMS in bits 6-9, the count
            // in bits 12-14, capped at 4. 0x4045 runs 4 clocks with TDI 0101 and TMS 0001. The
            // output is returned in bits 8-11.
            const uint32_t dwCount = std::min<uint32_t>((dwData >> 12) & 7u, 4);
            m_dwPort = RunClocks(dwData & 0xfu, (dwData >> 6) & 0xfu, dwCount) << 8;
        } else if (dwMode == 1 && dwOffset == CARD_JTAG_COUNT) {
            // The register holds the number of clocks plus one, so 2 to 9 select 1 to 8 clocks;
            // other values leave the count as it was.
            if (dwData >= 2 && dwData <= 9)
                m_dwNextCount = dwData - 1;
        } else if (dwMode == 1) {
            // Mode 1 has TDI in the low byte and TMS in the next. Writing 4 to the count register
            // and then 0x0205 to the port runs 3 clocks with TDI 1, 0, 1 and TMS 0, 1, 0. The
            // count then returns to 8, so a shorter one holds for a single port write.
            m_dwPort = RunClocks(dwData & 0xffu, (dwData >> 8) & 0xffu, m_dwNextCount);
            m_dwNextCount = 8;
        }
        return;
    }
    m_mapCard[dwOffset] = dwData;
}

uint32_t CSimKernelCard::ReadPciCfg(uint32_t dwOffset)
{
    if (dwOffset != CFG_VPD_ADDRESS) {
        auto it = m_mapPciCfg.find(dwOffset);
        return it == m_mapPciCfg.end() ? 0 : it->second;
    }
    // A VPD access makes progress only through reads of this register and completes at poll number
    // SIMKDRV_VPD_POLLS. With SIMVPD_NEVER it stays busy and the program runs into its own limit.
    if (m_bVpdBusy && m_oConfig.eVpd != SIMVPD_NEVER && ++m_dwVpdPolls >= SIMKDRV_VPD_POLLS) {
        m_bVpdBusy = false;
        // Whole words only: address 6 works on bytes 4 to 7. Addresses past the end wrap around.
        const uint32_t dwByte = (m_dwVpdAddress & ~3u) % SIMKDRV_EEPROM_BYTES;
        if (!m_bVpdWrite) {
            uint32_t dwWord = 0;
            memcpy(&dwWord, &m_vecEeprom[dwByte], 4);
            m_mapPciCfg[CFG_VPD_DATA] = SwapHalves(dwWord);
        } else if (WriteEnabled() && m_oConfig.eVpd != SIMVPD_IGNORE_WRITES) {
            const uint32_t dwWord = SwapHalves(m_mapPciCfg[CFG_VPD_DATA]);
            memcpy(&m_vecEeprom[dwByte], &dwWord, 4);
            m_bEepromChanged = true;
        }
    }
    // Reads: the flag is set once the word is there; writes: it clears once written.
    const bool bFlag = m_bVpdWrite ? m_bVpdBusy : !m_bVpdBusy;
    return (m_mapPciCfg[CFG_VPD_ADDRESS] & 0xffffu) | (m_dwVpdAddress << 16) | (bFlag ? VPD_FLAG : 0);
}

void CSimKernelCard::WritePciCfg(uint32_t dwOffset, uint32_t dwData)
{
    // Writing this register starts an access and drops one still under way. 0x80104c03 starts a
    // write at EEPROM address 0x10; without the top bit it would be a read. The checksum byte is
    // not recomputed, so a program that changes the EEPROM has to write it too.
    if (dwOffset == CFG_VPD_ADDRESS) {
        m_mapPciCfg[CFG_VPD_ADDRESS] = dwData & 0xffffu;
        m_dwVpdAddress = (dwData >> 16) & 0x7fffu;
        m_bVpdWrite = (dwData & VPD_FLAG) != 0;
        m_bVpdBusy = true;
        m_dwVpdPolls = 0;
        return;
    }
    m_mapPciCfg[dwOffset] = dwData;
}

void CSimKernelCard::WriteBridge(uint32_t dwOffset, uint32_t dwData)
{
    if (dwOffset == BRIDGE_CONTROL) {
        // Fetched before the new value is stored, to see whether the reload bit goes from 0 to 1.
        const uint32_t dwOld = m_mapBridge[BRIDGE_CONTROL];
        // Acts on each write that has the bit set, not just on the change from 0 to 1. The cleared
        // configuration registers stay 0 until they are written again; a reload is only counted.
        if (dwData & BRIDGE_RESET) {
            // A bridge reset clears its configuration and the card's JTAG port.
            ++m_dwResets;
            for (auto& kv : m_mapBridge)
                if (kv.first <= 44 || (kv.first >= 240 && kv.first <= 260))
                    kv.second = 0;
            m_bJtagMode = false;
            m_dwPort = 0;
            m_dwNextCount = 8;
            // Only the TAP states are reset; device contents and the registers in m_mapCard,
            // including the write enable, survive.
            for (SIMTAPDEVICE& d : m_oChain.vecDevices) {
                d.eState = TAP_RESET;
                d.bIdcodeSelected = true;
            }
        }
        if ((dwData & BRIDGE_RELOAD) && !(dwOld & BRIDGE_RELOAD))
            ++m_dwReloads;
    }
    m_mapBridge[dwOffset] = dwData;
}

// Runs one register access for single requests and for list items alike. rdwData is the value to
// write or receives the value read. False means an unknown command, with nothing touched; a wait
// counts as unknown here since the list loop handles it.
bool CSimKernelCard::Command(uint32_t dwCommand, uint32_t dwOffset, uint32_t& rdwData, std::string& rsTrace,
                             const CSimCallRecorder& rRecorder)
{
    const char* pszWhat = nullptr;
    switch (dwCommand) {
    case KCMD_READ_BRIDGE:
        rdwData = m_mapBridge.count(dwOffset) ? m_mapBridge[dwOffset] : 0;
        pszWhat = "read bridge";
        break;
    case KCMD_WRITE_BRIDGE:
        WriteBridge(dwOffset, rdwData);
        pszWhat = "write bridge";
        break;
    case KCMD_READ_CARD:
        rdwData = ReadCard(dwOffset);
        pszWhat = "read card";
        break;
    case KCMD_WRITE_CARD:
        WriteCard(dwOffset, rdwData);
        pszWhat = "write card";
        break;
    case KCMD_READ_PCICFG:
        rdwData = ReadPciCfg(dwOffset);
        pszWhat = "read pcicfg";
        break;
    case KCMD_WRITE_PCICFG:
        WritePciCfg(dwOffset, rdwData);
        pszWhat = "write pcicfg";
        break;
    default:
        return false;
    }
    if (rRecorder.IsRecording()) {
        // The arrow marks values read and the equals sign values written, which relies on read
        // commands having odd numbers.
        rsTrace += std::string(" ") + pszWhat + " " + std::to_string(dwOffset) + (dwCommand % 2 ? " -> " : " = ") +
                   CSimTrace::Hex(rdwData);
        if (dwCommand == KCMD_WRITE_BRIDGE && dwOffset == BRIDGE_CONTROL)
            rsTrace += " resets=" + std::to_string(m_dwResets) + " reloads=" + std::to_string(m_dwReloads);
    }
    return true;
}

int CSimKernelCard::Request(int lFd, uint64_t& rqwRequests, unsigned long dwRequest, void* pvArg,
                            CSimCallRecorder& rRecorder)
{
    std::lock_guard<std::mutex> oLock(m_oMutex);
    const bool bTrace = rRecorder.IsRecording();
    std::string sTrace;
    int lErr = 0;
    // Failing requests are counted as well, and a list counts as one request.
    const uint64_t qwNumber = rqwRequests++;
    // Counting starts at 0, so fail_after 0 fails the first request and 3 the fourth. Only that
    // one request fails; later ones work again.
    if (m_oConfig.llFailAfter >= 0 && qwNumber == static_cast<uint64_t>(m_oConfig.llFailAfter)) {
        lErr = EIO;
    } else if (!pvArg) {
        lErr = EFAULT;
    } else if (dwRequest == KIOCTL_READ_SINGLE || dwRequest == KIOCTL_WRITE_SINGLE) {
        KREQ_SINGLE* p = static_cast<KREQ_SINGLE*>(pvArg);
        const bool bRead = dwRequest == KIOCTL_READ_SINGLE;
        const bool bReadCommand = p->dwCommand == KCMD_READ_BRIDGE || p->dwCommand == KCMD_READ_CARD ||
                                  p->dwCommand == KCMD_READ_PCICFG;
        // The direction of the ioctl must agree with the command, and this is checked before
        // Command runs, so a mismatch changes no register.
        if (bRead != bReadCommand || !Command(p->dwCommand, p->dwOffset, p->dwData, sTrace, rRecorder))
            lErr = EINVAL;
    } else if (dwRequest == KIOCTL_READWRITE_LIST) {
        KREQ_LIST* p = static_cast<KREQ_LIST*>(pvArg);
        if (!p->pdwCommands || !p->pdwOffsets || !p->pdwData) {
            lErr = EFAULT;
        } else if (p->dwCount > (1u << 20)) {
            lErr = EINVAL;
        } else {
            // The whole list is checked before its first command runs, so an unknown command
            // anywhere in it leaves the card untouched.
            for (uint32_t i = 0; i < p->dwCount; ++i)
                if (p->pdwCommands[i] < KCMD_READ_BRIDGE || p->pdwCommands[i] > KCMD_WAIT)
                    lErr = EINVAL;
            if (bTrace)
                sTrace += " list " + std::to_string(p->dwCount) + ":";
            for (uint32_t i = 0; i < p->dwCount && lErr == 0; ++i) {
                if (p->pdwCommands[i] == KCMD_WAIT) {
                    // Microseconds, capped at one second, because the model's mutex is held
                    // meanwhile and other handles on the card have to wait.
                    usleep(std::min<uint32_t>(p->pdwData[i], 1000000));
                    if (bTrace)
                        sTrace += " wait " + std::to_string(p->pdwData[i]);
                } else {
                    // The result can be ignored after the check above. Values read go straight
                    // back into the caller's pdwData array.
                    Command(p->pdwCommands[i], p->pdwOffsets[i], p->pdwData[i], sTrace, rRecorder);
                }
            }
        }
    } else {
        lErr = EINVAL;
    }
    // Failed requests are recorded too, with the error text in place of the 0.
    if (bTrace) {
        char sz[96];
        snprintf(sz, sizeof(sz), "kdrv fd=%d req=0x%08lx", lFd, dwRequest);
        rRecorder.Record(sz + sTrace + (lErr ? " -> " + std::string(strerror(lErr)) : std::string(" -> 0")));
    }
    // A positive errno code, not -1: the interposer sets errno from it and returns -1 to the
    // program.
    return lErr;
}
