#include "cards/simcard.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "tables/cardtables.h"
#include "driverdefs/drvdefs.h"
#include "report/simdiagnostics.h"
#include "cards/simfirmware.h"
#include "inventory/siminventory.h"
#include "inventory/simsetupview.h"
#include "inventory/simvalue.h"

namespace {

// Defaults of one series.
struct SERIESDEFAULTS {
    int32_t lSeries;
    const char* pszName;
    bool bPcie;
    // In bytes. Used only when DefaultMemorySizeMB gives no positive size for the type.
    uint64_t qwMemory;
    // The rates and lBitsAI count only for types that FindCardParams does not know.
    int64_t llRateAI, llRateAO, llRateDigital;
    int32_t lBitsAI;
    int32_t lQuartz1;
    int32_t lYear;
    int32_t alPcie[5];        // generation, lanes, payload, max read request, read completion boundary
    // Connector counts that HubSize returns; 0 where the series has no hub of that size.
    int32_t lHubSmall, lHubLarge;
    // How many of the five trigger feature registers get a non-zero value. Digital cards of series
    // 7 and 8 use 1 instead.
    int32_t lTrigInputs;
};

// Found by lSeries, so the row order is free. Rows with bPcie false carry zeros in alPcie, which
// ApplyDefaults then does not read.
const SERIESDEFAULTS g_aSeries[] = {
    {3, "Ka7", false, 64ull << 20, 20000000, 20000000, 40000000, 12, 40000000, 2009, {0, 0, 0, 0, 0}, 5, 16, 1},
    {4, "Ka7", true, 128ull << 20, 20000000, 20000000, 40000000, 12, 40000000, 2011, {1, 1, 128, 512, 64}, 5, 16, 1},
    {5, "Ka9", false, 256ull << 20, 60000000, 125000000, 125000000, 14, 125000000, 2013, {0, 0, 0, 0, 0}, 4, 8, 1},
    {6, "Ka9", true, 256ull << 20, 60000000, 125000000, 125000000, 14, 125000000, 2014, {1, 1, 128, 512, 64}, 4, 8, 1},
    {7, "Lu6", true, 1ull << 30, 500000000, 625000000, 720000000, 14, 100000000, 2017, {2, 8, 256, 512, 64}, 8, 8, 2},
    {8, "Lu9", true, 1ull << 30, 250000000, 625000000, 720000000, 16, 100000000, 2018, {2, 4, 256, 512, 64}, 0, 0, 2},
    {9, "Ny3", true, 512ull << 20, 80000000, 40000000, 125000000, 16, 100000000, 2020, {2, 4, 256, 512, 64}, 6, 16, 4},
    {10, "Ro4", true, 4ull << 30, 5000000000ll, 1250000000, 1000000000, 12, 250000000, 2022, {3, 16, 512, 512, 64}, 0, 8, 5},
};
const SERIESDEFAULTS g_oOtherSeries = {0, "unknown", false, 64ull << 20, 20000000, 20000000, 20000000, 12, 40000000,
                                       2010, {0, 0, 0, 0, 0}, 5, 16, 1};

const SERIESDEFAULTS& SeriesDefaults(int32_t lSeries)
{
    for (const SERIESDEFAULTS& s : g_aSeries)
        if (s.lSeries == lSeries)
            return s;
    // The fallback means that callers get a valid reference for any number. Both tables are
    // static, so the reference stays valid.
    return g_oOtherSeries;
}

// Function type by the model number: first digit 6 analog out, 7 digital
// (family 0x72/0x73 in, 0x75 out, others in/out), everything else analog in.
int32_t FncTypeOfType(int32_t lType)
{
    // The model number is the low 16 bits as hex digits. For 0x72210 it is 2210, so lDigit is 2
    // and lFamily 0x22, which gives analog in.
    int32_t lDigit = (lType >> 12) & 0xF;
    int32_t lFamily = (lType >> 8) & 0xFF;
    if (lDigit == 6)
        return SIMFNC_AO;
    if (lDigit == 7) {
        if (lFamily == 0x72 || lFamily == 0x73)
            return SIMFNC_DI;
        if (lFamily == 0x75)
            return SIMFNC_DO;
        return SIMFNC_DIO;
    }
    return SIMFNC_AI;
}

// Number of multi-purpose lines by series and options.
int32_t MultiPurposeCount(int32_t lSeries, uint32_t dwFeatures)
{
    switch (lSeries) {
    case 5:
    case 6:
        return 2;
    case 7:
        return 3 + ((dwFeatures & FEAT_DIGITAL_SMB) ? 8 : 0);
    case 8:
        return 3;
    case 9:
        return 4 + ((dwFeatures & (FEAT_DIGITAL_OPTIONS)) ? 16 : 0);
    case 10:
        return 4;
    default:
        return 0;
    }
}

// Week in the upper half, year in the low 16 bits: week 23 of 2021 gives 0x001707E5. The year must
// fit in 16 bits or it would run into the week.
int64_t WeekYear(int32_t lWeek, int32_t lYear) { return (static_cast<int64_t>(lWeek) << 16) | lYear; }

// Value kinds of the register keys.
enum EKIND { K_INT, K_SIZE, K_RATE, K_DATE, K_VER16, K_PCB8, K_FW, K_LIST };

// Ties a text key to its register and to the parser ApplyValueKeys uses for the value.
struct REGKEY {
    const char* pszKey;
    int32_t lRegister;
    EKIND eKind;
    int32_t lCount;   // K_LIST: registers from lRegister on
};

// The row with the null key ends the search and must stay last. Two keys may reach the same
// register, such as "pci" and "pci_bus"; the entry that comes later in the section then wins.
const REGKEY g_aRegKeys[] = {
    {"serial", REG_SERIAL_NUMBER, K_INT, 1},
    {"memory", REG_MEM_SIZE, K_SIZE, 1},
    {"max_rate", REG_MAX_SAMPLING_RATE, K_RATE, 1},
    {"channels", REG_CHANNELS_PER_MODULE, K_INT, 1},
    {"bits", REG_BITS_PER_SAMPLE, K_INT, 1},
    {"quartz1", REG_QUARTZ1_HZ, K_RATE, 1},
    {"quartz2", REG_QUARTZ2_HZ, K_RATE, 1},
    {"ext_features", REG_EXT_FEATURES, K_INT, 1},
    {"custom_mod", REG_CUSTOM_MODIFICATION, K_INT, 1},
    {"production_date", REG_PRODUCTION_DATE, K_DATE, 1},
    {"calibration_date", REG_CALIBRATION_DATE, K_DATE, 1},
    {"onboard_calib", REG_ONBOARD_CALIB_DATE, K_INT, 1},
    {"base_version", REG_BASE_VERSION, K_VER16, 1},
    {"module_version", REG_MODULE_A_VERSION, K_VER16, 1},
    {"module_b_version", REG_MODULE_B_VERSION, K_VER16, 1},
    {"ext_module_version", REG_EXT_MODULE_VERSION, K_VER16, 1},
    {"opt_module_version", REG_OPT_MODULE_VERSION, K_VER16, 1},
    {"base_pcb", REG_BASE_PCB, K_PCB8, 1},
    {"module_pcb", REG_MODULE_A_PCB, K_PCB8, 1},
    {"module_b_pcb", REG_MODULE_B_PCB, K_PCB8, 1},
    {"ext_module_pcb", REG_EXT_MODULE_PCB, K_PCB8, 1},
    {"opt_module_pcb", REG_OPT_MODULE_PCB, K_PCB8, 1},
    {"fw_main", REG_FW_MAIN_CONTROL, K_FW, 1},
    {"fw_golden", REG_FW_MAIN_CONTROL_GOLDEN, K_FW, 1},
    {"fw_clock", REG_FW_CLOCK, K_FW, 1},
    {"fw_config", REG_FW_CONFIG, K_FW, 1},
    {"fw_module_a", REG_FW_MODULE_A, K_FW, 1},
    {"fw_module_b", REG_FW_MODULE_B, K_FW, 1},
    {"fw_module_a_active", REG_FW_MODULE_A_ACTIVE, K_INT, 1},
    {"fw_module_b_active", REG_FW_MODULE_B_ACTIVE, K_INT, 1},
    {"fw_extension", REG_FW_EXTENSION, K_FW, 1},
    {"fw_extension_active", REG_FW_EXTENSION_ACTIVE, K_INT, 1},
    {"fw_power", REG_FW_POWER, K_FW, 1},
    {"fw_power_active", REG_FW_POWER_ACTIVE, K_INT, 1},
    {"pci", REG_PCI_INFO0, K_LIST, 4},
    {"pci_bus", REG_PCI_INFO0, K_INT, 1},
    {"pci_device", REG_PCI_INFO0 + 1, K_INT, 1},
    {"pcie", REG_PCIE_INFO0, K_LIST, 5},
    {"pxi_slot", REG_PXI_SLOT, K_INT, 1},
    {"ext_clock", REG_EXT_CLOCK_FEATURES0, K_LIST, 2},
    {"ext_trig", REG_EXT_TRIG_FEATURES0, K_LIST, 5},
    {"timestamp", REG_TIMESTAMP_FEATURES, K_INT, 1},
    {"multipurpose", REG_MULTI_PURPOSE_FEATURES0, K_LIST, 20},
    {"ao_features", REG_AO_OUTPUT_FEATURES, K_INT, 1},
    {"di_features", REG_DI_INPUT_FEATURES, K_INT, 1},
    {"kernel_version", REG_KERNEL_VERSION, K_INT, 1},
    {nullptr, 0, K_INT, 0},
};

// Gives the "expected" part of a BadValue message. For K_LIST, ApplyValueKeys puts in a text with
// the allowed count instead.
const char* KindHint(EKIND e)
{
    switch (e) {
    case K_SIZE:
        return "a size such as 512M or 4G";
    case K_RATE:
        return "a rate such as 80M or 1.25G";
    case K_DATE:
        return "week/year such as 23/2021";
    case K_VER16:
    case K_PCB8:
    case K_FW:
        return "a version such as 1.5";
    case K_LIST:
        return "a comma list of integers";
    default:
        return "an integer";
    }
}

// Only reports. The caller decides what happens to the value, and in this code the old one is then
// kept.
void BadValue(CSimDiagnostics& rDiag, const SIMSECTION& rSection, const SIMENTRY& e, const std::string& sExpected)
{
    rDiag.Report(rSection.sOrigin, e.lLine,
                 "bad value '" + e.sValue + "' for key '" + e.sKey + "' (expected " + sExpected + ")");
}

bool StartsWith(const std::string& s, const char* pszPrefix)
{
    // compare cuts the count to the length of s, so a key shorter than the prefix is unequal and
    // does not throw.
    return s.compare(0, strlen(pszPrefix), pszPrefix) == 0;
}

// "path1.ranges" -> 1 and "ranges"; false when the form does not fit.
bool SplitIndexedKey(const std::string& sKey, const char* pszPrefix, int32_t lMax, int32_t& rlIndex, std::string& rsRest)
{
    size_t n = strlen(pszPrefix);
    if (!StartsWith(sKey, pszPrefix))
        return false;
    size_t p = sKey.find('.', n);
    // The number runs from the prefix to the first dot, or to the end when there is no dot:
    // "variant12" gives "12".
    std::string sNum = sKey.substr(n, p == std::string::npos ? std::string::npos : p - n);
    int64_t ll;
    // The digit test comes before the parser so that signs, blanks and prefixes are refused
    // whatever ParseIntIn accepts. "path" without a number fails on the empty string.
    if (sNum.empty() || sNum.find_first_not_of("0123456789") != std::string::npos ||
        !CSimValue::ParseIntIn(sNum, 0, lMax, ll))
        return false;
    // The outputs are written only here, so they are untouched when the result is false.
    rlIndex = static_cast<int32_t>(ll);
    // "path1" and "path1." both give an empty rest.
    rsRest = p == std::string::npos ? std::string() : sKey.substr(p + 1);
    return true;
}

} // namespace

// ---------------------------------------------------------------------------

int32_t CSimCard::HubSize(int32_t lSeries, uint32_t dwFeatures)
{
    const SERIESDEFAULTS& s = SeriesDefaults(lSeries);
    if (dwFeatures & FEAT_HEXASYNC_SMALL)
        return s.lHubSmall;
    if (dwFeatures & FEAT_HEXASYNC_LARGE)
        return s.lHubLarge;
    return 0;
}

int32_t CSimCard::Serial() const
{
    // A register that is not in the map reads as 0 here, so use Get to tell a missing register
    // from a zero.
    auto it = m_mapRegs.find(REG_SERIAL_NUMBER);
    return it == m_mapRegs.end() ? 0 : static_cast<int32_t>(it->second);
}

// ApplyDefaults reads the mask through this method, so REG_FEATURES must be stored before it runs.
uint32_t CSimCard::Features() const
{
    auto it = m_mapRegs.find(REG_FEATURES);
    return it == m_mapRegs.end() ? 0 : static_cast<uint32_t>(it->second);
}

uint64_t CSimCard::MemSize() const
{
    auto it = m_mapRegs.find(REG_MEM_SIZE);
    return it == m_mapRegs.end() ? 0 : static_cast<uint64_t>(it->second);
}

// Leaves rllValue alone when the register is missing. UpdateActiveWord and VariantInfo rely on
// this and preset their variables to 0.
bool CSimCard::Get(int32_t lRegister, int64_t& rllValue) const
{
    auto it = m_mapRegs.find(lRegister);
    if (it == m_mapRegs.end())
        return false;
    rllValue = it->second;
    return true;
}

CSimFirmware& CSimCard::Firmware()
{
    // Created on first use and then shared by later calls, so all firmware keys of a section reach
    // the same object.
    if (!m_poFirmware)
        m_poFirmware = std::make_shared<CSimFirmware>();
    return *m_poFirmware;
}

const SIMFAULT* CSimCard::Fault(int32_t lRegister) const
{
    // The result points into the map, so a later "error." key for the same register changes what
    // the caller sees.
    auto it = m_mapFaults.find(lRegister);
    return it == m_mapFaults.end() ? nullptr : &it->second;
}

int64_t CSimCard::VariantInfo(int32_t lCode) const
{
    int64_t llMain = 0;
    Get(REG_FW_MAIN_CONTROL, llMain);
    // Same layout as the standard image in UpdateActiveWord: 1 from bit 28, the low 12 bits of the
    // main version from bit 16, the code from bit 8. Version 0x0001001A with code 1 gives
    // 0x101A0100; the major number is dropped by the mask.
    return (int64_t(1) << 28) | ((llMain & 0xFFF) << 16) | ((lCode & 0xFF) << 8);
}

std::string CSimCard::Describe() const
{
    char sz[64];
    // Only the model digits of the type are printed, so 0x72210 appears as 2210. snprintf cuts a
    // longer text to the buffer.
    snprintf(sz, sizeof(sz), "%s.%04x sn %05d", SeriesDefaults(Series()).pszName, m_lType & 0xFFFF, Serial());
    return sz;
}

// ---------------------------------------------------------------------------

void CSimCard::InitFromType()
{
    const int32_t lSeries = Series();
    const SERIESDEFAULTS& s = SeriesDefaults(lSeries);
    TYPEDEFAULTS& d = m_oTypeDefaults;
    if (const CARDPARAMS* p = FindCardParams(m_lType)) {
        m_lFncType = p->lFncType;
        m_lModules = p->lModules > 0 ? p->lModules : 1;
        d.lChannels = p->lChannelsPerModule;
        d.lBits = p->lBitsPerSample;
        d.llRate = p->llMaxSamplingRate;
    } else {
        m_lFncType = FncTypeOfType(m_lType);
        m_lModules = m_lFncType == SIMFNC_AI && lSeries != 10 ? 2 : 1;
        bool bAnalog = m_lFncType == SIMFNC_AI || m_lFncType == SIMFNC_AO;
        d.lChannels = bAnalog ? (lSeries == 10 ? 2 : 4) : 16;
        d.lBits = m_lFncType == SIMFNC_AI ? s.lBitsAI : bAnalog ? 16 : 1;
        d.llRate = m_lFncType == SIMFNC_AI ? s.llRateAI : m_lFncType == SIMFNC_AO ? s.llRateAO : s.llRateDigital;
    }
    int32_t lMB = DefaultMemorySizeMB(m_lType);
    d.qwMemory = lMB > 0 ? static_cast<uint64_t>(lMB) << 20 : s.qwMemory;
    const CARDMODEL* pModel = FindCardModel(m_lType);
    if (!pModel || !GetFamilyPresets(pModel->lFamilyKey, &d.dwFeatures, &d.dwExtFeatures)) {
        const bool bNewer = ::IsNewerSeries(lSeries);
        const uint32_t dwBase = FEAT_MULTIPLE_RECORDING | FEAT_GATED_SAMPLING;
        d.dwFeatures = m_lFncType == SIMFNC_AI   ? dwBase | FEAT_TIMESTAMP | (bNewer ? FEAT_ABA_MODE : 0)
                       : m_lFncType == SIMFNC_AO ? dwBase | (bNewer ? FEAT_SEQUENCE_MODE : 0)
                                                 : dwBase | FEAT_TIMESTAMP;
        d.dwExtFeatures = 0;
    }
}

void CSimCard::ApplyDefaults(int32_t lIndex)
{
    const int32_t lSeries = Series();
    const SERIESDEFAULTS& s = SeriesDefaults(lSeries);
    const bool bNewer = ::IsNewerSeries(lSeries);
    const uint32_t dwFeatures = Features();
    const int32_t f = m_lFncType;
    const bool bAnalog = f == SIMFNC_AI || f == SIMFNC_AO;
    auto& r = m_mapRegs;
    // Values derived from the card's index are computed in 64 bits, so that
    // any number of cards gives a value in range.
    const int64_t llIndex = lIndex;

    r[REG_CARD_TYPE] = m_lType;
    r[REG_FNC_TYPE] = f;
    r[REG_DEMO_CARD] = m_lDemoNumber;
    if (!r.count(REG_SERIAL_NUMBER))
        r[REG_SERIAL_NUMBER] = IsDemo() ? s_lDemoSerialBase + m_lDemoNumber : std::min<int64_t>(int64_t(lSeries) * 10000 + 101 + llIndex, INT32_MAX);
    r[REG_MEM_SIZE] = static_cast<int64_t>(m_oTypeDefaults.qwMemory);
    r[REG_MAX_SAMPLING_RATE] = m_oTypeDefaults.llRate;
    r[REG_MODULES] = m_lModules;
    r[REG_CHANNELS_PER_MODULE] = m_oTypeDefaults.lChannels;
    r[REG_QUARTZ1_HZ] = s.lQuartz1;
    r[REG_QUARTZ2_HZ] = 0;
    r[REG_EXT_FEATURES] = m_oTypeDefaults.dwExtFeatures;
    const int32_t lWeek = static_cast<int32_t>(5 + (llIndex * 7 + int64_t(m_lDemoNumber) * 3) % 45);
    r[REG_PRODUCTION_DATE] = WeekYear(lWeek, s.lYear);
    r[REG_BASE_VERSION] = bNewer ? 0x00020003 : 0x00010005;
    r[REG_MODULE_A_VERSION] = 0x00010004;
    if (m_lModules > 1)
        r[REG_MODULE_B_VERSION] = 0x00010004;

    // Clock, trigger, timestamp and multi-purpose capabilities.
    const bool bNewerDigital = (lSeries == 7 || lSeries == 8) && !bAnalog;
    r[REG_EXT_CLOCK_FEATURES0] = 0x255;
    r[REG_EXT_CLOCK_FEATURES0 + 1] = bNewerDigital ? 0x15 : 0;
    int32_t lTrig = bNewerDigital ? 1 : s.lTrigInputs;
    for (int32_t t = 0; t < 5; ++t)
        r[REG_EXT_TRIG_FEATURES0 + t] = t >= lTrig ? 0 : t == 0 ? 0x315 : t == 1 ? 0x215 : 0x211;
    r[REG_TIMESTAMP_FEATURES] = (dwFeatures & FEAT_TIMESTAMP) ? 0x30003 : 0;
    static const int32_t s_alLineExtra[4] = {0x100, 0x1200, 0x8400, 0x12000};
    int32_t lLines = MultiPurposeCount(lSeries, dwFeatures);
    for (int32_t i = 0; i < lLines; ++i)
        r[REG_MULTI_PURPOSE_FEATURES0 + i] = i < 4 ? (0x3F | s_alLineExtra[i]) : 0x0F;

    // Firmware of every component.
    if (bNewer) {
        r[REG_FW_MAIN_CONTROL] = 0x0001001A;
        r[REG_FW_MAIN_CONTROL_GOLDEN] = 0x0002000A;
        r[REG_FW_POWER] = 0x00010007;
        r[REG_FW_POWER_ACTIVE] = 0x10070000;
        r[REG_FW_MODULE_A] = 0x00010011;
        r[REG_FW_MODULE_A_ACTIVE] = 0x10110000;
        if (m_lModules > 1) {
            r[REG_FW_MODULE_B] = 0x00010011;
            if (lSeries == 9)
                r[REG_FW_MODULE_B_ACTIVE] = 0x10110000;
        }
        r[REG_CUSTOM_MODIFICATION] = 0;
        r[REG_BASE_PCB] = 0x0103;
        r[REG_MODULE_A_PCB] = 0x0102;
        if (lSeries == 9 && m_lModules > 1)
            r[REG_MODULE_B_PCB] = 0x0102;
        m_mapVariants[0] = "Standard firmware";
        m_mapVariants[1] = "DDS firmware";
    } else {
        r[REG_FW_MAIN_CONTROL] = 0x00010012;
        if (lSeries == 3 || lSeries == 4)
            r[REG_FW_CLOCK] = 0x00010009;
        r[REG_FW_CONFIG] = 0x0001000B;
        r[REG_FW_MODULE_A] = 0x0001000C;
        if (m_lModules > 1)
            r[REG_FW_MODULE_B] = 0x0001000C;
    }
    // Extension module (hub) and option module.
    if (dwFeatures & (FEAT_HEXASYNC | FEAT_DIGITAL_OPTIONS)) {
        r[REG_EXT_MODULE_VERSION] = 0x00010001;
        if (bNewer)
            r[REG_EXT_MODULE_PCB] = 0x0101;
    }
    if (dwFeatures & (FEAT_HEXASYNC)) {
        r[REG_FW_EXTENSION] = bNewer ? 0x00010004 : 0x00010002;
        if (bNewer)
            r[REG_FW_EXTENSION_ACTIVE] = 0x10040000;
        m_oHub.lConnectors = HubSize(lSeries, dwFeatures);
    }
    if (lSeries == 9 && (dwFeatures & (FEAT_DIGITAL_OPTIONS))) {
        r[REG_OPT_MODULE_VERSION] = 0x00010000;
        r[REG_OPT_MODULE_PCB] = 0x0100;
    }

    // Location: demo cards sit on no bus.
    for (int32_t i = 0; i < 4; ++i)
        r[REG_PCI_INFO0 + i] = 0;
    if (!IsDemo()) {
        r[REG_PCI_INFO0] = 3 + lIndex;
        r[REG_PCI_INFO0 + 3] = lIndex;
    }
    if (s.bPcie)
        for (int32_t i = 0; i < 5; ++i)
            r[REG_PCIE_INFO0 + i] = IsDemo() ? 0 : s.alPcie[i];
    if (lSeries == 8)
        r[REG_PXI_SLOT] = IsDemo() ? 0 : 2 + lIndex;
    r[REG_KERNEL_VERSION] = 0;

    // Per function type.
    if (f == SIMFNC_AI || f == SIMFNC_AO) {
        r[REG_BITS_PER_SAMPLE] = m_oTypeDefaults.lBits;
        r[REG_CALIBRATION_DATE] = WeekYear(lWeek + 1, s.lYear);
    }
    if (f == SIMFNC_AI) {
        // One day apart per card, up to the last 32-bit time.
        r[REG_ONBOARD_CALIB_DATE] = IsDemo() ? 0 : std::min<int64_t>(1718000000 + llIndex * 86400, INT32_MAX);
        SIMPATH p0;
        if (bNewer) {
            p0.lFeatures = 0x1 | 0x2 | 0x40 | 0x80 | 0x100 | 0x10 | 0x1000 | 0x2000;
            for (int32_t mv : {200, 500, 1000, 2000, 5000, 10000}) {
                p0.vecRanges.push_back({-mv, mv});
                p0.vecOffsets.push_back({-mv, mv});
            }
        } else {
            p0.lFeatures = 0x2 | 0x8 | 0x40;
            for (int32_t mv : {50, 100, 200, 500, 1000, 2000, 5000, 10000}) {
                p0.vecRanges.push_back({-mv, mv});
                p0.vecOffsets.push_back({-100, 100});
            }
        }
        m_vecPaths.assign(1, p0);
    }
    if (f == SIMFNC_AO)
        r[REG_AO_OUTPUT_FEATURES] = bNewer ? 0xD7A : 0x57A;
    if (f == SIMFNC_DI) {
        r[REG_DI_INPUT_FEATURES] = 0x0B;
        r[REG_DI_THRESHOLD_MIN] = -2000;
        r[REG_DI_THRESHOLD_MAX] = 5000;
    }
}

// The second path of a card with two: a buffered 50 Ohm path.
static SIMPATH SecondPath()
{
    SIMPATH p;
    // Without bit 0x10, so the offsets are fixed at -100 to 100 as on path 0 of the older cards.
    p.lFeatures = 0x10000 | 0x1000 | 0x40 | 0x8 | 0x2;
    for (int32_t mv : {40, 100, 200, 500, 1000, 2500}) {
        p.vecRanges.push_back({-mv, mv});
        p.vecOffsets.push_back({-100, 100});
    }
    return p;
}

void CSimCard::UpdateActiveWord()
{
    if (!IsNewerSeries() || m_bActiveGiven)
        return;
    int64_t llMain = 0, llGolden = 0;
    Get(REG_FW_MAIN_CONTROL, llMain);
    Get(REG_FW_MAIN_CONTROL_GOLDEN, llGolden);
    int64_t llWord;
    if (m_sImage == "golden")
        llWord = (int64_t(2) << 28) | ((llGolden & 0xFFF) << 16);
    else if (m_sImage == "prototype")
        llWord = ((llMain & 0xFFF) << 16) | (m_lPrototypeRev & 0xFF);
    else
        llWord = (int64_t(1) << 28) | ((llMain & 0xFFF) << 16);
    llWord |= static_cast<int64_t>(m_lCustomCode & 0xFF) << 8;
    m_mapRegs[REG_FW_MAIN_CONTROL_ACTIVE] = llWord;
}

// ---------------------------------------------------------------------------

namespace {
// Keys of a card section that belong to the transfer engine or the sensors.
bool IsTransferKey(const std::string& k)
{
    // Such keys are only spared the unknown key report here; their values are not looked at in
    // ApplyValueKeys.
    return k == "contbuf" || k.compare(0, 5, "xfer.") == 0 || k.compare(0, 6, "calib.") == 0 ||
           k.compare(0, 7, "sensor.") == 0;
}
} // namespace

bool IsSimKernelKey(const std::string& sKey)
{
    // Lies outside the unnamed namespace, so other source files can link to it.
    return sKey.compare(0, 7, "kernel.") == 0;
}

std::shared_ptr<CSimCard> CSimCard::FromSection(const SIMSECTION& rSection, int32_t lIndex, CSimDiagnostics& rDiag)
{
    std::shared_ptr<CSimCard> po(new CSimCard());
    CSimCard& c = *po;
    c.m_sId = rSection.sName.empty() ? "card" + std::to_string(lIndex) : rSection.sName;
    // Keeps the section's keys as text, including the transfer keys that are not applied here.
    c.m_mapRaw = rSection.RawMap();

    // Shape keys first: the defaults follow them.
    int64_t ll;
    // A missing or bad type is reported, but the card is still built with the type it started
    // with.
    const SIMENTRY* e = rSection.Find("type");
    if (!e)
        rDiag.Report(rSection.sOrigin, rSection.lLine, "card '" + c.m_sId + "' has no 'type' key");
    else if (!CSimValue::ParseIntIn(e->sValue, 0, UINT32_MAX, ll))
        BadValue(rDiag, rSection, *e, "a card type code such as 0x72210");
    else
        c.m_lType = static_cast<int32_t>(ll);
    c.InitFromType();
    // Must follow InitFromType, which would overwrite it. Only the function type changes;
    // channels, bits and rate stay as found for the type.
    if ((e = rSection.Find("fnc_type"))) {
        // The function type is a single bit, so combined values such as 3 are refused.
        if (CSimValue::ParseInt(e->sValue, ll) && (ll == 1 || ll == 2 || ll == 4 || ll == 8 || ll == 16))
            c.m_lFncType = static_cast<int32_t>(ll);
        else
            BadValue(rDiag, rSection, *e, "1, 2, 4, 8 or 16");
    }
    uint32_t dwFeatures = c.m_oTypeDefaults.dwFeatures;
    if ((e = rSection.Find("features"))) {
        if (CSimValue::ParseMask(e->sValue, ll))
            dwFeatures = static_cast<uint32_t>(ll);
        else
            BadValue(rDiag, rSection, *e, "a feature mask");
    }
    // Must be in the map before ApplyDefaults, which derives lines, hub and timestamp from it.
    c.m_mapRegs[REG_FEATURES] = dwFeatures;
    if ((e = rSection.Find("modules"))) {
        if (CSimValue::ParseIntIn(e->sValue, 1, 8, ll))
            c.m_lModules = static_cast<int32_t>(ll);
        else
            BadValue(rDiag, rSection, *e, "1 to 8");
    }
    // Read ahead so that ApplyDefaults does not make up a serial. A bad value is passed over here
    // because ApplyValueKeys parses the key again and reports it, which avoids a second message.
    if ((e = rSection.Find("serial"))) {
        if (CSimValue::ParseIntIn(e->sValue, INT32_MIN, UINT32_MAX, ll))
            c.m_mapRegs[REG_SERIAL_NUMBER] = static_cast<int32_t>(ll);
    }
    c.ApplyDefaults(lIndex);
    // Comes after ApplyDefaults, which creates path 0, and before ApplyValueKeys, so that keys
    // such as "path1.ranges" find their path.
    if ((e = rSection.Find("paths"))) {
        if (c.m_lFncType != SIMFNC_AI) {
            rDiag.Report(rSection.sOrigin, e->lLine, "'paths' is only for analog input cards (fnc_type 1)");
        } else if (!CSimValue::ParseIntIn(e->sValue, 1, 4, ll)) {
            BadValue(rDiag, rSection, *e, "1 to 4");
        } else {
            // Keeps path 0 and fills up with copies of the second path: "paths = 3" gives path 0
            // and two of those.
            c.m_vecPaths.resize(1);
            while (c.AnalogPaths() < ll)
                c.m_vecPaths.push_back(SecondPath());
        }
    }
    // The last argument is false because this is no state file, so the shape keys handled above
    // are passed over without a message.
    c.ApplyValueKeys(rSection, rDiag, false);
    return po;
}

std::shared_ptr<CSimCard> CSimCard::FromDemo(const SIMDEMOSECTION& rDemo, CSimDiagnostics& rDiag)
{
    std::shared_ptr<CSimCard> po(new CSimCard());
    CSimCard& c = *po;
    char szId[16];
    snprintf(szId, sizeof(szId), "demo%02d", rDemo.lNumber);
    c.m_sId = szId;
    c.m_lType = static_cast<int32_t>(rDemo.dwType);
    c.InitFromType();
    const std::string sSection = "Demo Card # " + std::string(szId + 4);
    if (!FindCardParams(c.m_lType))
        rDiag.Report(sSection, 0, "Type " + std::to_string(rDemo.dwType) +
                                      " is in no card table; the card gets the defaults of its series");
    if (rDemo.dwMemoryMB == 0)
        rDiag.Report(sSection, 0, "Memory 0; the card gets the standard memory of its type");
    c.m_lDemoNumber = rDemo.lNumber;
    c.m_lDemoSyncGroup = rDemo.lSyncGroup;
    c.m_mapRegs[REG_FEATURES] = rDemo.dwFeatures;
    c.ApplyDefaults(0);
    if (rDemo.dwMemoryMB != 0xFFFFFFFFu && rDemo.dwMemoryMB != 0)
        c.m_mapRegs[REG_MEM_SIZE] = static_cast<int64_t>(static_cast<uint64_t>(rDemo.dwMemoryMB) << 20);
    c.m_mapRegs[REG_EXT_FEATURES] = rDemo.dwExtFeatures;
    c.m_mapRegs[REG_QUARTZ2_HZ] = rDemo.dwQuartz2;
    if (c.IsNewerSeries()) {
        // A demo card runs firmware version 999 with the custom code of its section.
        c.m_mapRegs[REG_FW_MAIN_CONTROL] = 0x000103E7;
        c.m_lCustomCode = static_cast<int32_t>(rDemo.dwFWCustomCode & 0xFF);
        if (rDemo.dwFWCustomCode > 0xFF)
            rDiag.Report("Demo Card # " + std::to_string(rDemo.lNumber), 0,
                         "FWCustomCode " + std::to_string(rDemo.dwFWCustomCode) + " is above 255, only its low byte is used");
    }
    c.UpdateActiveWord();
    return po;
}

void CSimCard::ApplyDemoKeys(const SIMSECTION& rSection, CSimDiagnostics& rDiag)
{
    // Copies the section for its origin, then keeps just the two permitted keys. The others are
    // reported and cannot change a register of the demo card.
    SIMSECTION oKept = rSection;
    oKept.vecEntries.clear();
    for (const SIMENTRY& e : rSection.vecEntries) {
        if (e.sKey == "open_error" || e.sKey == "open_error_text")
            oKept.vecEntries.push_back(e);
        else
            rDiag.Report(rSection.sOrigin, e.lLine, "unknown key '" + e.sKey + "' in [demo] (expected open_error, open_error_text)");
    }
    ApplyValueKeys(oKept, rDiag, false);
}

void CSimCard::ApplyKeys(const SIMSECTION& rSection, CSimDiagnostics& rDiag)
{
    // True marks a state file: shape keys are then reported instead of skipped, and "features" is
    // applied.
    ApplyValueKeys(rSection, rDiag, true);
}

void CSimCard::ApplyValueKeys(const SIMSECTION& rSection, CSimDiagnostics& rDiag, bool bState)
{
    int64_t ll;
    const int32_t lSeries = Series();
    for (const SIMENTRY& e : rSection.vecEntries) {
        const std::string& k = e.sKey;
        const std::string& v = e.sValue;
        if (k == "type" || k == "fnc_type" || k == "modules" || k == "paths") {
            if (bState)
                rDiag.Report(rSection.sOrigin, e.lLine, "'" + k + "' cannot be changed by a state file");
            continue;
        }
        if (k == "features") {
            if (bState && CSimValue::ParseMask(v, ll))
                m_mapRegs[REG_FEATURES] = ll;
            continue;
        }
        const REGKEY* pKey = nullptr;
        for (const REGKEY* p = g_aRegKeys; p->pszKey; ++p)
            if (k == p->pszKey)
                pKey = p;
        if (pKey) {
            bool bOk = true;
            uint64_t qw;
            switch (pKey->eKind) {
            case K_INT:
                bOk = CSimValue::ParseIntIn(v, INT32_MIN, UINT32_MAX, ll) || CSimValue::ParseMask(v, ll);
                if (bOk && pKey->lRegister == REG_ONBOARD_CALIB_DATE)
                    bOk = CSimValue::ParseIntIn(v, 0, INT64_MAX, ll);
                break;
            case K_SIZE:
                bOk = CSimValue::ParseSize(v, qw) && qw <= static_cast<uint64_t>(INT64_MAX);
                ll = static_cast<int64_t>(qw);
                break;
            case K_RATE:
                bOk = CSimValue::ParseRate(v, ll);
                if (bOk && pKey->lRegister != REG_MAX_SAMPLING_RATE && ll > INT32_MAX)
                    bOk = false;
                break;
            case K_DATE:
                bOk = CSimValue::ParseWeekYear(v, ll);
                break;
            case K_VER16:
                bOk = CSimValue::ParseDotted(v, 16, 0xFFFF, ll);
                break;
            case K_PCB8:
                bOk = CSimValue::ParseDotted(v, 8, 0xFFFFFF, ll);
                break;
            case K_FW:
                // Older layout: major in bits 16-23, minor 0-7; newer: major 16-19, minor 0-11.
                bOk = ::IsNewerSeries(lSeries) ? CSimValue::ParseDotted(v, 16, 15, ll) && (ll & 0xFFFF) <= 0xFFF
                                       : CSimValue::ParseDotted(v, 16, 255, ll) && (ll & 0xFFFF) <= 0xFF;
                if (!bOk)
                    bOk = CSimValue::ParseIntIn(v, INT32_MIN, UINT32_MAX, ll);
                break;
            case K_LIST: {
                std::vector<std::string> vec = CSimValue::SplitList(v);
                if (vec.empty() || vec.size() > static_cast<size_t>(pKey->lCount)) {
                    bOk = false;
                    break;
                }
                std::vector<int64_t> vecValues;
                for (const std::string& s : vec) {
                    if (!CSimValue::ParseIntIn(s, INT32_MIN, UINT32_MAX, ll)) {
                        bOk = false;
                        break;
                    }
                    vecValues.push_back(ll);
                }
                if (bOk)
                    for (size_t i = 0; i < vecValues.size(); ++i)
                        m_mapRegs[pKey->lRegister + static_cast<int32_t>(i)] = vecValues[i];
                break;
            }
            }
            if (!bOk) {
                std::string sHint = KindHint(pKey->eKind);
                if (pKey->eKind == K_LIST)
                    sHint = "a comma list of up to " + std::to_string(pKey->lCount) + " integers";
                BadValue(rDiag, rSection, e, sHint);
            } else if (pKey->eKind != K_LIST) {
                m_mapRegs[pKey->lRegister] = ll;
                if (pKey->lRegister == REG_KERNEL_VERSION)
                    m_bKernelVersionGiven = true;
            }
            continue;
        }
        const bool bNewerOnly = k == "image" || k == "custom_code" || k == "prototype_rev" || k == "fw_main_active" ||
                                k == "variants" || StartsWith(k, "variant");
        if (bNewerOnly && !::IsNewerSeries(lSeries)) {
            rDiag.Report(rSection.sOrigin, e.lLine, "'" + k + "' is only for the series 7 to 10");
            continue;
        }
        if (k == "image") {
            std::string s = CSimValue::Lower(v);
            if (s == "standard" || s == "golden" || s == "prototype")
                m_sImage = s;
            else
                BadValue(rDiag, rSection, e, "standard, golden or prototype");
        } else if (k == "custom_code" || k == "prototype_rev") {
            if (CSimValue::ParseIntIn(v, 0, 255, ll))
                (k == "custom_code" ? m_lCustomCode : m_lPrototypeRev) = static_cast<int32_t>(ll);
            else
                BadValue(rDiag, rSection, e, "0 to 255");
        } else if (k == "fw_main_active") {
            if (CSimValue::ParseIntIn(v, INT32_MIN, UINT32_MAX, ll)) {
                m_mapRegs[REG_FW_MAIN_CONTROL_ACTIVE] = ll;
                m_bActiveGiven = true;
            } else {
                BadValue(rDiag, rSection, e, "an integer");
            }
        } else if (k == "variants") {
            if (CSimValue::Lower(v) == "none")
                m_mapVariants.clear();
            else
                BadValue(rDiag, rSection, e, "none (variants are given one by one as variantN = text)");
        } else if (StartsWith(k, "variant")) {
            int32_t lCode;
            std::string sRest;
            if (SplitIndexedKey(k, "variant", 255, lCode, sRest) && sRest.empty() && v.size() < 100)
                m_mapVariants[lCode] = v;
            else
                rDiag.Report(rSection.sOrigin, e.lLine,
                             "bad key '" + k + "' (expected variantN = text of at most 99 characters, N 0 to 255)");
        } else if (StartsWith(k, "path")) {
            int32_t lPath;
            std::string sRest;
            if (!SplitIndexedKey(k, "path", 3, lPath, sRest) || lPath >= AnalogPaths()) {
                rDiag.Report(rSection.sOrigin, e.lLine,
                             "bad key '" + k + "' (paths are path0 .. path" + std::to_string(AnalogPaths() - 1) +
                                 " on this card; set 'paths' first)");
                continue;
            }
            SIMPATH& p = m_vecPaths[static_cast<size_t>(lPath)];
            if (sRest == "features") {
                if (CSimValue::ParseMask(v, ll))
                    p.lFeatures = static_cast<int32_t>(ll);
                else
                    BadValue(rDiag, rSection, e, "a feature mask");
            } else if (sRest == "ranges" || sRest == "offsets") {
                std::vector<std::pair<int32_t, int32_t>> vec;
                bool bOk = true;
                for (const std::string& s : CSimValue::SplitList(v)) {
                    int32_t lMin, lMax;
                    if (!CSimValue::ParseRange(s, lMin, lMax)) {
                        bOk = false;
                        break;
                    }
                    vec.push_back({lMin, lMax});
                }
                if (!bOk || vec.empty() || vec.size() > 16) {
                    BadValue(rDiag, rSection, e, "a comma list of mV ranges such as 200, 500, -1000..5000");
                } else if (sRest == "ranges") {
                    p.vecRanges = vec;
                    // Offsets follow the ranges unless given.
                    if (!rSection.Find("path" + std::to_string(lPath) + ".offsets"))
                        p.vecOffsets = (p.lFeatures & 0x10) ? vec : std::vector<std::pair<int32_t, int32_t>>(
                                                                        vec.size(), std::make_pair(-100, 100));
                } else {
                    p.vecOffsets = vec;
                }
            } else {
                rDiag.Report(rSection.sOrigin, e.lLine, "bad key '" + k + "' (expected features, ranges or offsets)");
            }
        } else if (k == "di_threshold") {
            int32_t lMin, lMax;
            if (CSimValue::ParseRange(v, lMin, lMax)) {
                m_mapRegs[REG_DI_THRESHOLD_MIN] = lMin;
                m_mapRegs[REG_DI_THRESHOLD_MAX] = lMax;
            } else {
                BadValue(rDiag, rSection, e, "a range such as -2000..5000");
            }
        } else if (k == "open_error") {
            if (CSimValue::ParseIntIn(v, 0, UINT32_MAX, ll))
                m_dwOpenError = static_cast<uint32_t>(ll);
            else
                BadValue(rDiag, rSection, e, "an error code such as 11 or 66");
        } else if (k == "open_error_text") {
            m_sOpenErrorText = v;
        } else if (k == "mapping_state") {
            if (CSimValue::ParseIntIn(v, 0, 2, ll))
                m_lMappingState = static_cast<int32_t>(ll);
            else
                BadValue(rDiag, rSection, e, "0, 1 or 2");
        } else if (k == "lanbox" || k == "server") {
            m_sHost = v;
        } else if (StartsWith(k, "reg.")) {
            int64_t llReg;
            if (!CSimValue::ParseIntIn(k.substr(4), INT32_MIN, INT32_MAX, llReg)) {
                rDiag.Report(rSection.sOrigin, e.lLine, "bad key '" + k + "' (expected reg.<register number>)");
            } else if (CSimValue::Lower(v) == "none") {
                m_mapRegs.erase(static_cast<int32_t>(llReg));
            } else if (CSimValue::ParseInt(v, ll)) {
                m_mapRegs[static_cast<int32_t>(llReg)] = ll;
            } else {
                BadValue(rDiag, rSection, e, "an integer or none");
            }
        } else if (StartsWith(k, "error.")) {
            int64_t llReg;
            std::string sCode = v, sText;
            size_t p = v.find_first_of(" \t");
            if (p != std::string::npos) {
                sCode = v.substr(0, p);
                sText = CSimValue::Trim(v.substr(p));
            }
            if (!CSimValue::ParseIntIn(k.substr(6), INT32_MIN, INT32_MAX, llReg))
                rDiag.Report(rSection.sOrigin, e.lLine, "bad key '" + k + "' (expected error.<register number>)");
            else if (!CSimValue::ParseIntIn(sCode, 1, UINT32_MAX, ll))
                BadValue(rDiag, rSection, e, "an error code, optionally followed by a text");
            else
                m_mapFaults[static_cast<int32_t>(llReg)] = SIMFAULT{static_cast<uint32_t>(ll), sText};
        }
        else if (CSimFirmware::IsKey(k)) {
            std::string sProblem;
            if (!Firmware().ApplyKey(k, v, sProblem))
                BadValue(rDiag, rSection, e, sProblem);
        }
        else if (!IsTransferKey(k) && !IsSimKernelKey(k)) {
            // A misspelt key would otherwise leave the card at its defaults without a word.
            rDiag.Report(rSection.sOrigin, e.lLine, "unknown key '" + k + "' (see README.md)");
        }
        // Transfer keys stay in the raw map for the transfer engine, which checks them itself.
    }
    UpdateActiveWord();
}
