#include "sensors/simsensors.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "inventory/simvalue.h"
#include "tables/cardtables.h"

namespace {

// The unit only selects the drift amplitude in Drifted(); it is not part of an answer.
enum ESENSORUNIT { U_MV, U_MA, U_MW, U_DEGC, U_RPM };

// One table row; cMask and lBit name the mask bit that must be set before Has() accepts lRegister.
struct SENSORREG {
    int32_t lRegister;
    char cMask;       // 'A' or 'B'
    int32_t lBit;
    ESENSORUNIT eUnit;
    int32_t lValue;   // typical reading
};

// Every sensor register and the mask bit that announces it.
const SENSORREG s_astSensors[] = {
    {500025, 'A', 0, U_DEGC, 52},   {500026, 'A', 1, U_DEGC, 47},   {500027, 'A', 2, U_DEGC, 41},
    {500090, 'A', 3, U_DEGC, 45},   {500000, 'A', 4, U_MV, 12040},  {500001, 'A', 5, U_MV, 11980},
    {500003, 'A', 7, U_MV, 12010},  {500004, 'A', 8, U_MA, 2350},   {500005, 'A', 9, U_MW, 28300},
    {500006, 'A', 10, U_MV, 3310},  {500007, 'A', 11, U_MV, 2495},  {500008, 'A', 12, U_MV, 1000},
    {500009, 'A', 13, U_MV, 1200},  {500010, 'A', 14, U_MV, 1000},  {500011, 'A', 15, U_MV, 1350},
    {500012, 'A', 16, U_MV, 675},   {500013, 'A', 17, U_MV, 5020},  {500014, 'A', 18, U_MV, -5010},
    {500015, 'A', 19, U_MV, 5000},  {500016, 'A', 20, U_MV, 1800},  {500017, 'A', 21, U_MV, 1790},
    {500018, 'A', 22, U_MV, 5500},  {500019, 'A', 23, U_MV, -5480}, {500020, 'A', 24, U_MV, -3300},
    {500021, 'A', 25, U_MV, 3300},  {500031, 'A', 26, U_MV, 1805},  {500032, 'A', 27, U_MV, 1798},
    {500033, 'A', 28, U_MV, 3290},  {500034, 'A', 29, U_MV, 2500},  {500035, 'A', 30, U_MV, 3305},
    {500037, 'A', 31, U_MV, 2497},  {500046, 'A', 32, U_DEGC, 49},  {500047, 'A', 33, U_DEGC, 50},
    {500048, 'A', 34, U_DEGC, 48},  {500049, 'A', 35, U_DEGC, 51},  {500050, 'A', 36, U_DEGC, 47},
    {500051, 'A', 37, U_DEGC, 49},  {500052, 'A', 38, U_DEGC, 46},  {500053, 'A', 39, U_DEGC, 48},
    {500062, 'A', 40, U_MA, 182},   {500063, 'A', 41, U_MA, -176},  {500064, 'A', 42, U_MA, 181},
    {500065, 'A', 43, U_MA, -178},  {500066, 'A', 44, U_MA, 179},   {500067, 'A', 45, U_MA, -175},
    {500068, 'A', 46, U_MA, 180},   {500069, 'A', 47, U_MA, -177},  {500074, 'A', 48, U_DEGC, 44},
    {500075, 'A', 49, U_DEGC, 43},  {500094, 'A', 50, U_MV, 600},   {500095, 'A', 51, U_MV, 601},
    {500097, 'A', 52, U_MV, 2500},  {500098, 'A', 53, U_MV, 2498},  {500096, 'A', 54, U_MV, 1800},
    {500100, 'A', 55, U_DEGC, 38},  {500103, 'A', 56, U_DEGC, 44},  {500092, 'A', 57, U_RPM, 3120},
    {500093, 'A', 58, U_RPM, 3080}, {500105, 'A', 59, U_MA, 7850},  {500106, 'A', 60, U_MV, 998},
    {500114, 'A', 61, U_DEGC, 42},
    {500078, 'B', 0, U_MV, 1800},   {500079, 'B', 1, U_MV, 2500},   {500080, 'B', 2, U_MV, 3300},
    {500081, 'B', 3, U_MV, 5000},   {500082, 'B', 4, U_MV, -5000},  {500083, 'B', 5, U_MV, 1200},
    {500084, 'B', 6, U_MV, 1000},   {500085, 'B', 7, U_MV, 1500},   {500086, 'B', 8, U_MV, 3300},
    {500087, 'B', 9, U_MV, 2500},   {500088, 'B', 10, U_MV, 1800},  {500107, 'B', 11, U_MV, 900},
    {500108, 'B', 12, U_MV, 1100},  {500109, 'B', 13, U_MV, 12000}, {500110, 'B', 14, U_MV, -12000},
    {500111, 'B', 15, U_MV, 3300},  {500112, 'B', 16, U_MV, 1800},
};

const SENSORREG* FindSensor(int32_t lRegister)
{
    for (const SENSORREG& r : s_astSensors)
        if (r.lRegister == lRegister)
            return &r;
    return nullptr;
}

// Bit numbers must lie in 0 to 63; the 64-bit one is needed because a plain int shift could not
// reach bits such as 57.
uint64_t Bits(std::initializer_list<int> listBits)
{
    uint64_t qw = 0;
    for (int l : listBits)
        qw |= uint64_t(1) << l;
    return qw;
}

// Both ends are included: BitRun(0, 16) sets 17 bits and gives 0x1FFFF.
uint64_t BitRun(int lFirst, int lLast)
{
    uint64_t qw = 0;
    for (int l = lFirst; l <= lLast; ++l)
        qw |= uint64_t(1) << l;
    return qw;
}

// "0x1F | 0x8000000000000000 | 5": up to 64 bits.
bool ParseMask64(const std::string& s, uint64_t& rqw)
{
    // Collected apart, so that rqw keeps its old value when a part is refused.
    uint64_t qw = 0;
    size_t p = 0;
    do {
        const size_t e = s.find('|', p);
        const std::string sPart = CSimValue::Trim(s.substr(p, e == std::string::npos ? std::string::npos : e - p));
        // strtoull would accept a minus sign and wrap the number, so it is refused here; an empty
        // part, as in "1 |", is refused too.
        if (sPart.empty() || sPart[0] == '-')
            return false;
        char* pszEnd = nullptr;
        errno = 0;
        // Base 0 takes hex after 0x and octal after a leading 0, so "010" is 8; errno catches
        // numbers beyond 64 bits.
        const unsigned long long ull = strtoull(sPart.c_str(), &pszEnd, 0);
        if (errno || !pszEnd || *pszEnd)
            return false;
        qw |= ull;
        p = e == std::string::npos ? std::string::npos : e + 1;
    } while (p != std::string::npos);
    rqw = qw;
    return true;
}

// Slow drift: a triangle of 20 reads around the typical value.
int64_t Drifted(const SENSORREG& r, uint64_t qwRead)
{
    // A cycle of 20 steps: step 0 gives -5, step 10 gives 5 and step 19 gives -4, after which it
    // starts again.
    const int64_t llStep = static_cast<int64_t>(qwRead % 20);
    const int64_t llTri = (llStep < 10 ? llStep : 20 - llStep) - 5;   // -5 .. 5
    // Taken without its sign, so a negative reading drifts as far as a positive one of the same
    // size.
    const int64_t llAbs = r.lValue < 0 ? -int64_t(r.lValue) : r.lValue;
    int64_t llAmp = 1;
    switch (r.eUnit) {
    case U_DEGC: llAmp = 2; break;
    case U_RPM: llAmp = 40; break;
    // Half a percent, at least 1: 12040 gives 60, so its readings run from 11980 to 12100.
    case U_MV: llAmp = llAbs / 200 > 1 ? llAbs / 200 : 1; break;
    // Two percent, at least 1: 2350 gives 47.
    default: llAmp = llAbs / 50 > 1 ? llAbs / 50 : 1; break;
    }
    // Multiplied before dividing, since llTri / 5 alone would be 0 except at the two peaks. 12040
    // at step 3 becomes 12040 + (-2 * 60) / 5 = 12016.
    return r.lValue + llTri * llAmp / 5;
}

} // namespace

void CSimSensors::DefaultMasks(int32_t lSeries, uint64_t& rqwMaskA, uint64_t& rqwMaskB)
{
    rqwMaskA = rqwMaskB = 0;
    switch (lSeries) {
    case 7:
        rqwMaskA = Bits({0, 1, 2, 4, 5, 57}) | BitRun(10, 31);
        break;
    case 8:
        rqwMaskA = Bits({0, 1, 2, 7, 8, 9, 54}) | BitRun(10, 16) | Bits({26, 27});
        break;
    case 9:
        rqwMaskA = Bits({0, 1, 2, 4, 5, 55, 56}) | BitRun(10, 14) | BitRun(28, 53);
        rqwMaskB = BitRun(0, 16);
        break;
    case 10:
        rqwMaskA = Bits({0, 1, 2, 3, 4, 5, 7, 8, 9, 54}) | BitRun(10, 14) | BitRun(50, 53) | BitRun(55, 61);
        break;
    default:
        break;
    }
}

std::unique_ptr<CSimSensors> CSimSensors::ForCard(int32_t lSeries, const std::map<std::string, std::string>& rmapConfig)
{
    if (!IsNewerSeries(lSeries))
        return nullptr;
    std::unique_ptr<CSimSensors> po(new CSimSensors());
    DefaultMasks(lSeries, po->m_qwMaskA, po->m_qwMaskB);
    for (const auto& it : rmapConfig) {
        const std::string sKey = CSimValue::Lower(CSimValue::Trim(it.first));
        if (sKey.compare(0, 7, "sensor.") != 0)
            continue;
        const std::string sName = sKey.substr(7);
        const std::string& sValue = it.second;
        bool bOk = true;
        int64_t ll = 0;
        if (sName == "mask_a" || sName == "mask_b") {
            bOk = ParseMask64(sValue, sName == "mask_a" ? po->m_qwMaskA : po->m_qwMaskB);
        } else if (sName == "fail") {
            const size_t p = sValue.find(':');
            int64_t llRead = 0;
            bOk = p != std::string::npos && CSimValue::ParseIntIn(sValue.substr(0, p), 1, INT32_MAX, ll) &&
                  CSimValue::ParseIntIn(sValue.substr(p + 1), 1, INT64_MAX, llRead);
            po->m_lFailRegister = static_cast<int32_t>(ll);
            po->m_qwFailRead = static_cast<uint64_t>(llRead);
        } else if (CSimValue::ParseIntIn(sName, 1, INT32_MAX, ll) && FindSensor(static_cast<int32_t>(ll))) {
            int64_t llValue = 0;
            bOk = CSimValue::ParseIntIn(sValue, INT32_MIN, INT32_MAX, llValue);
            po->m_mapFixed[static_cast<int32_t>(ll)] = llValue;
        } else {
            bOk = false;
        }
        if (!bOk && po->m_sConfigError.empty())
            po->m_sConfigError = "inventory key " + sKey + ": \"" + sValue.substr(0, 40) + "\" is not valid";
    }
    return po;
}

bool CSimSensors::Has(int32_t lRegister) const
{
    if (lRegister == REG_SENSOR_MASK_A || lRegister == REG_SENSOR_MASK_B)
        return true;
    const SENSORREG* p = FindSensor(lRegister);
    return p && (((p->cMask == 'A' ? m_qwMaskA : m_qwMaskB) >> p->lBit) & 1);
}

bool CSimSensors::Read(int32_t lRegister, int64_t& rllValue, uint32_t& rdwError, std::string& rsText)
{
    if (!Has(lRegister))
        return false;
    rdwError = 0;
    // Comes before the mask answer, so a bad key makes mask reads fail as well.
    if (!m_sConfigError.empty()) {
        rdwError = SIMSENSOR_ERR_CONFIG;
        rsText = m_sConfigError;
        return true;
    }
    if (lRegister == REG_SENSOR_MASK_A || lRegister == REG_SENSOR_MASK_B) {
        rllValue = static_cast<int64_t>(lRegister == REG_SENSOR_MASK_A ? m_qwMaskA : m_qwMaskB);
        return true;
    }
    // A new map entry starts at 0, so the first read counts as 1. Pinned and failing reads count
    // too, mask reads do not.
    const uint64_t qwRead = ++m_mapReads[lRegister];
    // Equality makes the failure a single event: with "500025:3" the third read fails and the
    // fourth answers normally.
    if (lRegister == m_lFailRegister && qwRead == m_qwFailRead) {
        rdwError = SIMSENSOR_ERR_READ;
        char szText[80];
        snprintf(szText, sizeof(szText), "sensor register %d did not answer", lRegister);
        rsText = szText;
        return true;
    }
    const auto itFixed = m_mapFixed.find(lRegister);
    // Has() passed and the masks were handled above, so FindSensor() cannot return null here.
    // qwRead - 1 puts the first read at step 0: register 500025 starts at 52 - 2 = 50 and reaches
    // 54 on the eleventh read.
    rllValue = itFixed != m_mapFixed.end() ? itFixed->second : Drifted(*FindSensor(lRegister), qwRead - 1);
    return true;
}
