#include "network/simremote.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "driverdefs/drvdefs.h"
#include "cards/simcard.h"
#include "report/simdiagnostics.h"
#include "inventory/siminventory.h"
#include "inventory/simvalue.h"

namespace {

bool StartsWith(const std::string& s, const char* pszPrefix)
{
    // A string shorter than the prefix compares unequal, so no length check is needed first.
    return s.compare(0, strlen(pszPrefix), pszPrefix) == 0;
}

void BadValue(CSimDiagnostics& rDiag, const SIMSECTION& rSection, const SIMENTRY& e, const char* pszExpected)
{
    rDiag.Report(rSection.sOrigin, e.lLine,
                 "bad value '" + e.sValue + "' for key '" + e.sKey + "' (expected " + pszExpected + ")");
}

// "02:5a:00:01:4e:21" -> 48-bit number.
bool ParseMac(const std::string& s, int64_t& rllMac)
{
    unsigned a[6];
    char cEnd;
    // The trailing %c catches leftover text: it would make seven conversions instead of six, and
    // the string is refused. The result is written only on success.
    if (sscanf(s.c_str(), "%2x:%2x:%2x:%2x:%2x:%2x%c", &a[0], &a[1], &a[2], &a[3], &a[4], &a[5], &cEnd) != 6)
        return false;
    int64_t ll = 0;
    // The first byte ends up highest: 02:5a:01:00:50:15 becomes 0x025a01005015.
    for (unsigned u : a)
        ll = (ll << 8) | u;
    rllMac = ll;
    return true;
}

// Copies s into a buffer of nLen bytes: cut to nLen - 1 and terminated, or
// with bFill the whole buffer filled ("." after the text) and no terminator.
void PutString(char* pszBuffer, uint32_t nLen, const std::string& s, bool bFill)
{
    // With a length of 0 the nLen - 1 below would wrap round to a huge count.
    if (!nLen)
        return;
    // "abc" in a buffer of 5 bytes becomes "abc.." here, while the terminated form below cuts
    // "abc" to "ab" in a buffer of 3.
    if (bFill) {
        memset(pszBuffer, '.', nLen);
        memcpy(pszBuffer, s.data(), std::min<size_t>(s.size(), nLen));
        return;
    }
    size_t n = std::min<size_t>(s.size(), nLen - 1);
    memcpy(pszBuffer, s.data(), n);
    pszBuffer[n] = '\0';
}

std::string VisaOf(const std::string& sAddress, size_t nInstance)
{
    return "TCPIP[0]::" + sAddress + "::inst" + std::to_string(nInstance) + "::INSTR";
}

} // namespace

SIMHOST* CSimRemote::HostByName(const std::string& sName)
{
    const auto it = m_mapHostByName.find(sName);
    return it == m_mapHostByName.end() ? nullptr : &m_vecHosts[it->second];
}

const SIMHOST* CSimRemote::HostByAddress(const std::string& sAddress) const
{
    const auto it = m_mapHostByAddress.find(sAddress);
    return it == m_mapHostByAddress.end() ? nullptr : &m_vecHosts[it->second];
}

void CSimRemote::AddHost(const SIMSECTION& rSection, bool bServer, CSimDiagnostics& rDiag)
{
    SIMHOST h;
    h.bServer = bServer;
    h.sName = rSection.sName.empty() ? (bServer ? "server" : "lanbox") + std::to_string(m_vecHosts.size())
                                     : rSection.sName;
    const int32_t lIndex = static_cast<int32_t>(m_vecHosts.size());
    if (!bServer) {
        h.lModel = 0x03024004;
        h.lSerial = 20501 + lIndex;
        h.lDate = (20 << 16) | 2022;
        h.lHwVersion = 3;
        h.lFwVersion = 14;
        h.lFeatures = BOXFEAT_BOOT_AT_POWER_ON | BOXFEAT_EMBEDDED_SERVER;
        // A locally administered address, never someone's real one.
        h.llMac = 0x025A01000000ll | h.lSerial;
    }
    for (const SIMENTRY& e : rSection.vecEntries) {
        int64_t ll = 0;
        bool b = false;
        const std::string& k = e.sKey;
        const std::string& v = e.sValue;
        if (k == "address") {
            if (v.empty() || v.find("::") != std::string::npos || v.find_first_of(" \t") != std::string::npos)
                BadValue(rDiag, rSection, e, "an address such as 192.168.1.20");
            else
                h.sAddress = v;
        } else if (bServer) {
            rDiag.Report(rSection.sOrigin, e.lLine, "unknown key '" + k + "' in [server] (see README.md)");
        } else if (k == "instances") {
            if (!CSimValue::ParseIntIn(v, 0, 255, ll))
                BadValue(rDiag, rSection, e, "0 to 255");
        } else if (k == "model" || k == "serial" || k == "hw_version" || k == "fw_version" || k == "custom") {
            if (!CSimValue::ParseIntIn(v, INT32_MIN, UINT32_MAX, ll)) {
                BadValue(rDiag, rSection, e, "an integer");
                continue;
            }
            int32_t* pl = k == "model" ? &h.lModel : k == "serial" ? &h.lSerial : k == "hw_version" ? &h.lHwVersion
                          : k == "fw_version" ? &h.lFwVersion : &h.lCustom;
            *pl = static_cast<int32_t>(ll);
        } else if (k == "features") {
            if (CSimValue::ParseMask(v, ll))
                h.lFeatures = static_cast<int32_t>(ll);
            else
                BadValue(rDiag, rSection, e, "a feature mask");
        } else if (k == "production_date") {
            if (CSimValue::ParseWeekYear(v, ll))
                h.lDate = static_cast<int32_t>(ll);
            else
                BadValue(rDiag, rSection, e, "week/year such as 20/2022");
        } else if (k == "mac") {
            if (!ParseMac(v, ll))
                BadValue(rDiag, rSection, e, "a MAC address such as 02:5a:01:00:50:15");
            else
                h.llMac = ll;
        } else if (k == "power") {
            if (v == "on" || v == "off")
                h.bPowerOn = v == "on";
            else
                BadValue(rDiag, rSection, e, "on or off");
        } else if (k == "access") {
            if (v == "open" || v == "restricted")
                h.bRestricted = v == "restricted";
            else
                BadValue(rDiag, rSection, e, "open or restricted");
        } else if (k == "timeout") {
            if (CSimValue::ParseBool(v, b))
                h.bTimeout = b;
            else
                BadValue(rDiag, rSection, e, "yes or no");
        } else if (StartsWith(k, "sensor.")) {
            int64_t llReg = 0;
            if (!CSimValue::ParseIntIn(k.substr(7), 400010, 400099, llReg))
                rDiag.Report(rSection.sOrigin, e.lLine, "bad key '" + k + "' (expected sensor.<register 400010-400099>)");
            else if (!CSimValue::ParseInt(v, ll))
                BadValue(rDiag, rSection, e, "an integer");
            else
                h.mapExtra[static_cast<int32_t>(llReg)] = ll;
        } else {
            rDiag.Report(rSection.sOrigin, e.lLine, "unknown key '" + k + "' in [lanbox] (see README.md)");
        }
    }
    if (h.sAddress.empty())
        rDiag.Report(rSection.sOrigin, rSection.lLine, "[" + rSection.sKind + "] '" + h.sName + "' has no address");
    else if (HostByAddress(h.sAddress))
        rDiag.Report(rSection.sOrigin, rSection.lLine, "address " + h.sAddress + " is used twice");
    if (HostByName(h.sName))
        rDiag.Report(rSection.sOrigin, rSection.lLine, "host name '" + h.sName + "' is used twice");
    m_mapHostByName.emplace(h.sName, m_vecHosts.size());
    m_mapHostByAddress.emplace(h.sAddress, m_vecHosts.size());
    m_vecHosts.push_back(h);
}

void CSimRemote::SetDiscovery(const SIMSECTION& rSection, CSimDiagnostics& rDiag)
{
    for (const SIMENTRY& e : rSection.vecEntries) {
        int64_t ll = 0;
        bool b = false;
        if (e.sKey == "delay_ms") {
            if (CSimValue::ParseIntIn(e.sValue, 0, 60000, ll))
                m_dwDelayMs = static_cast<uint32_t>(ll);
            else
                BadValue(rDiag, rSection, e, "0 to 60000");
        } else if (e.sKey == "error") {
            std::string sCode = e.sValue;
            size_t p = e.sValue.find_first_of(" \t");
            // "5 cable pulled" splits into code 5 and the text "cable pulled"; a code alone leaves
            // the text as it was.
            if (p != std::string::npos) {
                sCode = e.sValue.substr(0, p);
                m_sFailText = CSimValue::Trim(e.sValue.substr(p));
            }
            // Zero is refused because Discover takes a code of 0 as no failure.
            if (CSimValue::ParseIntIn(sCode, 1, UINT32_MAX, ll))
                m_dwFailCode = static_cast<uint32_t>(ll);
            else
                BadValue(rDiag, rSection, e, "an error code and an optional text");
        } else if (e.sKey == "unterminated" || e.sKey == "repeat_first") {
            if (!CSimValue::ParseBool(e.sValue, b))
                BadValue(rDiag, rSection, e, "yes or no");
            else
                (e.sKey == "unterminated" ? m_bUnterminated : m_bRepeatFirst) = b;
        } else if (StartsWith(e.sKey, "foreign.") && e.sKey.size() > 8) {
            // The length check demands an address after the eight characters of "foreign."; the
            // value is the complete identification answer.
            m_vecForeign.emplace_back(e.sKey.substr(8), e.sValue);
        } else {
            rDiag.Report(rSection.sOrigin, e.lLine, "unknown key '" + e.sKey + "' in [discovery] (see README.md)");
        }
    }
}

void CSimRemote::ApplyBoxRegisters(const SIMHOST& h, CSimCard& c) const
{
    if (h.bServer)
        return;
    c.SetRegister(REG_FEATURES, static_cast<int64_t>(c.Features() | FEAT_TARVIO_MEMBER));
    c.SetRegister(REG_BOX_TYPE, h.lModel);
    c.SetRegister(REG_BOX_SERIAL, h.lSerial);
    c.SetRegister(REG_BOX_DATE, h.lDate);
    c.SetRegister(REG_BOX_HW_VERSION, h.lHwVersion);
    c.SetRegister(REG_BOX_FW_VERSION, h.lFwVersion);
    c.SetRegister(REG_BOX_FEATURES, h.lFeatures);
    c.SetRegister(REG_BOX_CUSTOM, h.lCustom);
    c.SetRegister(REG_BOX_MAC, h.llMac);
    for (const auto& it : h.mapExtra)
        c.SetRegister(it.first, it.second);
}

void CSimRemote::AddCard(const std::shared_ptr<CSimCard>& poCard, const SIMSECTION& rSection, CSimDiagnostics& rDiag)
{
    SIMHOST* h = HostByName(poCard->Host());
    const SIMENTRY* e = rSection.Find("lanbox");
    const bool bServerKey = !e;
    if (!h || h->bServer != bServerKey) {
        rDiag.Report(rSection.sOrigin, rSection.lLine,
                     "card '" + poCard->Id() + "': no " + (bServerKey ? "[server " : "[lanbox ") + poCard->Host() +
                         "] section comes before it, card left out");
        return;
    }
    ApplyBoxRegisters(*h, *poCard);
    h->vecCards.push_back(poCard);
    const size_t nHost = static_cast<size_t>(h - m_vecHosts.data());
    const auto itCard = m_mapCardById.emplace(poCard->Id(), CARDPLACE{nHost, poCard});
    if (!itCard.second && nHost < itCard.first->second.nHost)
        itCard.first->second = CARDPLACE{nHost, poCard};
}

SIMREMOTEOPEN CSimRemote::Open(const std::string& sName) const
{
    SIMREMOTEOPEN r;
    // TCPIP, an optional [n] or [], then ::address::instN and an optional ::INSTR.
    size_t p = 5;
    // The string must already be known to start with "TCPIP"; with fewer than five characters the
    // compare below would throw.
    if (p < sName.size() && sName[p] == '[') {
        size_t q = sName.find(']', p);
        // q - p is 1 for "[]" and 2 for "[0]", so at most one digit passes; its value plays no
        // part in finding the card.
        if (q == std::string::npos || q - p > 2 || (q - p == 2 && !isdigit(static_cast<unsigned char>(sName[p + 1])))) {
            r.dwError = DRV_ERR_NO_DEVICE;
            r.sText = "bad interface part in '" + sName + "'";
            return r;
        }
        p = q + 1;
    }
    std::vector<std::string> vecParts;
    while (sName.compare(p, 2, "::") == 0) {
        size_t q = sName.find("::", p + 2);
        vecParts.push_back(sName.substr(p + 2, q == std::string::npos ? std::string::npos : q - p - 2));
        p = q == std::string::npos ? sName.size() : q;
    }
    int64_t ll = -1;
    // The count is tested before vecParts[1] is touched. "inst" and "INSTR" are case-sensitive,
    // and the instance must be 0 to 255.
    const bool bForm = p == sName.size() && (vecParts.size() == 2 || (vecParts.size() == 3 && vecParts[2] == "INSTR")) &&
                       StartsWith(vecParts[1], "inst") && CSimValue::ParseIntIn(vecParts[1].substr(4), 0, 255, ll);
    if (!bForm) {
        r.dwError = DRV_ERR_NO_DEVICE;
        r.sText = "'" + sName + "' is no resource string of a remote card";
        return r;
    }
    const SIMHOST* h = HostByAddress(vecParts[0]);
    // An unknown address, a box without power and a configured timeout look alike to the caller,
    // as they would on a network.
    if (!h || !h->bPowerOn || h->bTimeout) {
        r.dwError = DRV_ERR_NET_TIMEOUT;
        r.sText = "network timeout: no answer from " + vecParts[0];
        return r;
    }
    if (static_cast<size_t>(ll) >= h->vecCards.size()) {
        r.dwError = DRV_ERR_NO_DEVICE;
        r.sText = "no card at instance " + std::to_string(ll) + " of " + vecParts[0];
        return r;
    }
    r.poCard = h->vecCards[static_cast<size_t>(ll)];
    // The card is returned together with the error, so callers must test dwError and not just
    // poCard.
    if (h->bRestricted) {
        r.dwError = DRV_ERR_ACCESS_RESTRICTED;
        r.sText = "access to " + vecParts[0] + " is restricted in its web interface";
    }
    return r;
}

std::shared_ptr<CSimCard> CSimRemote::FindCard(const std::string& sId) const
{
    const auto it = m_mapCardById.find(sId);
    return it == m_mapCardById.end() ? nullptr : it->second.poCard;
}

int32_t CSimRemote::InstanceOf(const CSimCard* poCard) const
{
    for (const SIMHOST& h : m_vecHosts)
        for (size_t n = 0; n < h.vecCards.size(); ++n)
            if (h.vecCards[n].get() == poCard)
                return static_cast<int32_t>(n);
    return -1;
}

std::vector<std::shared_ptr<CSimCard>> CSimRemote::SortedCards() const
{
    std::vector<std::pair<std::pair<std::string, size_t>, std::shared_ptr<CSimCard>>> vec;
    for (const SIMHOST& h : m_vecHosts)
        for (size_t n = 0; n < h.vecCards.size(); ++n)
            vec.push_back({{h.sAddress, n}, h.vecCards[n]});
    std::sort(vec.begin(), vec.end(),
              [](const decltype(vec)::value_type& a, const decltype(vec)::value_type& b) { return a.first < b.first; });
    std::vector<std::shared_ptr<CSimCard>> vecCards;
    for (const auto& it : vec)
        vecCards.push_back(it.second);
    return vecCards;
}

void CSimRemote::WakeOnLan(int64_t llMac)
{
    // Servers are never woken, and a box that is already on stays unchanged.
    for (SIMHOST& h : m_vecHosts)
        if (!h.bServer && h.llMac == llMac)
            h.bPowerOn = true;
}

uint32_t CSimRemote::Discover(char** ppszList, uint32_t dwCount, uint32_t dwStringLen, std::string& rsError)
{
    // Cleared before anything can fail, so that Identify gives empty strings after a failed
    // discovery.
    m_vecFound.clear();
    // Empties each buffer up front, so entries beyond the found devices read as empty strings;
    // each buffer needs at least one byte.
    for (uint32_t i = 0; i < dwCount; ++i)
        ppszList[i][0] = '\0';
    if (m_dwFailCode) {
        rsError = m_sFailText.empty() ? "discovery failed" : m_sFailText;
        return m_dwFailCode;
    }
    for (const SIMHOST& h : m_vecHosts) {
        // Restricted and timed-out hosts are still listed; only opening their cards fails.
        if (!h.bPowerOn || h.sAddress.empty())
            continue;
        // A host without cards still answers once, as instance 0.
        if (h.vecCards.empty()) {
            char sz[64];
            snprintf(sz, sizeof(sz), "Korvanex GmbH,no card,0,%d", h.lFwVersion);
            m_vecFound.push_back({VisaOf(h.sAddress, 0), sz});
        }
        for (size_t n = 0; n < h.vecCards.size(); ++n) {
            const CSimCard& c = *h.vecCards[n];
            char sz[128];
            // The description is cut to eight characters and the serial padded to five digits, so
            // 123 becomes 00123.
            snprintf(sz, sizeof(sz), "Korvanex GmbH,%s,%05d,%d", c.Describe().substr(0, 8).c_str(), c.Serial(),
                     h.lFwVersion);
            m_vecFound.push_back({VisaOf(h.sAddress, n), sz});
        }
    }
    for (const auto& it : m_vecForeign)
        m_vecFound.push_back({VisaOf(it.first, 0), it.second});
    // The repeat is appended before the cut below: with three devices found and room for three, it
    // is the entry that drops out.
    if (m_bRepeatFirst && !m_vecFound.empty())
        m_vecFound.push_back(m_vecFound.front());
    // Cuts the remembered list too, so Identify has no answers for entries the caller never
    // received.
    if (m_vecFound.size() > dwCount)
        m_vecFound.resize(dwCount);
    for (size_t i = 0; i < m_vecFound.size(); ++i)
        PutString(ppszList[i], dwStringLen, m_vecFound[i].sVISA, m_bUnterminated);
    return 0;
}

void CSimRemote::Identify(char** ppszList, uint32_t dwCount, uint32_t dwStringLen) const
{
    // Uses the same index as Discover's list. Answers are terminated even when the resource
    // strings were configured not to be, and surplus buffers become empty strings.
    for (uint32_t i = 0; i < dwCount; ++i)
        PutString(ppszList[i], dwStringLen, i < m_vecFound.size() ? m_vecFound[i].sAnswer : std::string(), false);
}
