// Value forms of the inventory: integers (decimal or 0x hex), sizes with binary
// suffixes, rates with decimal suffixes, week/year dates, dotted versions,
// comma lists and mV ranges. Each parser returns false for text it cannot read
// and leaves the result alone then.
#ifndef ZELM_SIM_SIMVALUE_H
#define ZELM_SIM_SIMVALUE_H

#include <cstdint>
#include <string>
#include <vector>

class CSimValue {
public:
    // "-12", "0x72210"; the whole text must be the number.
    static bool ParseInt(const std::string& s, int64_t& rllValue);
    // As ParseInt, within [llMin, llMax].
    static bool ParseIntIn(const std::string& s, int64_t llMin, int64_t llMax, int64_t& rllValue);
    // Feature masks: integers joined by "|" ("0x8B | 0x20"), within 32 bits.
    static bool ParseMask(const std::string& s, int64_t& rllValue);
    // Bytes: "4096", "512K", "64M", "4G", "1T" (binary multiples; a trailing "B" or "iB" is allowed).
    static bool ParseSize(const std::string& s, uint64_t& rqwBytes);
    // Per second / Hz: "80000000", "80M", "1.25G", "500k" (decimal multiples).
    static bool ParseRate(const std::string& s, int64_t& rllValue);
    // "23/2021" -> week << 16 | year; a plain integer is taken as the raw word.
    static bool ParseWeekYear(const std::string& s, int64_t& rllValue);
    // "A.B" -> A << lShift | B with A <= dwMaxMajor and B < (1 << lShift); a
    // plain integer (decimal or hex, no point) is taken as the raw word.
    static bool ParseDotted(const std::string& s, int lShift, uint32_t dwMaxMajor, int64_t& rllValue);
    // "1", "0", "yes", "no", "on", "off", "true", "false".
    static bool ParseBool(const std::string& s, bool& rbValue);
    // "200" -> (-200, 200); "-1000..5000" -> (-1000, 5000).
    static bool ParseRange(const std::string& s, int32_t& rlMin, int32_t& rlMax);
    // Splits at commas; every item is trimmed; an empty text gives no items.
    static std::vector<std::string> SplitList(const std::string& s);

    static std::string Trim(const std::string& s);
    static std::string Lower(const std::string& s);
};

#endif
