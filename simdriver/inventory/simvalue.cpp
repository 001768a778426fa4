/*
 * Converts the text of inventory values into numbers, masks, sizes, rates, versions, ranges, flags
 * and lists. The numeric parsers rest on ParseInt, mostly through ParseIntIn, which adds the
 * bounds. A parser that returns false leaves its output argument untouched, so a caller can preset
 * a default. Blanks around a value are ignored, but the whole remaining text must fit the form;
 * trailing characters are refused.
 */
#include "inventory/simvalue.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>

std::string CSimValue::Trim(const std::string& s)
{
    size_t b = 0, e = s.size();
    // The cast matters: isspace is undefined for negative values, which a plain char above 127 may
    // have.
    while (b < e && isspace(static_cast<unsigned char>(s[b])))
        ++b;
    while (e > b && isspace(static_cast<unsigned char>(s[e - 1])))
        --e;
    return s.substr(b, e - b);
}

std::string CSimValue::Lower(const std::string& s)
{
    std::string r = s;
    for (char& c : r)
        c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return r;
}

// Accepts an optional sign, then decimal digits or a 0x prefix with hex digits. The magnitude is
// built unsigned and the sign applied at the end, so overflow can be tested without signed
// arithmetic.
bool CSimValue::ParseInt(const std::string& sText, int64_t& rllValue)
{
    std::string s = Trim(sText);
    if (s.empty())
        return false;
    bool bNeg = false;
    size_t i = 0;
    if (s[0] == '-' || s[0] == '+') {
        bNeg = s[0] == '-';
        i = 1;
    }
    int lBase = 10;
    if (s.size() > i + 1 && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
        lBase = 16;
        i += 2;
    }
    // Refuses a sign or a 0x prefix with no digits after it.
    if (i >= s.size())
        return false;
    uint64_t qw = 0;
    for (; i < s.size(); ++i) {
        int d;
        char c = s[i];
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (lBase == 16 && isxdigit(static_cast<unsigned char>(c)))
            d = 10 + (tolower(static_cast<unsigned char>(c)) - 'a');
        else
            return false;
        // Tests before multiplying, as the product would wrap unnoticed. In decimal with qw at
        // 1844674407370955161, a next digit of 5 just reaches UINT64_MAX and passes, while 6 is
        // refused.
        if (qw > (UINT64_MAX - static_cast<uint64_t>(d)) / static_cast<uint64_t>(lBase))
            return false;
        qw = qw * static_cast<uint64_t>(lBase) + static_cast<uint64_t>(d);
    }
    // Hex words up to 64 bits are taken as bit patterns; decimals must fit int64.
    if (bNeg) {
        // The negative side reaches one further than the positive, so INT64_MIN is allowed;
        // subtracting from 0 in unsigned arithmetic avoids negating a value int64 cannot hold.
        if (qw > static_cast<uint64_t>(INT64_MAX) + 1)
            return false;
        rllValue = static_cast<int64_t>(0 - qw);
    } else {
        if (lBase == 10 && qw > static_cast<uint64_t>(INT64_MAX))
            return false;
        // A hex word with the top bit set comes out negative: 0xFFFFFFFFFFFFFFFF gives -1.
        rllValue = static_cast<int64_t>(qw);
    }
    return true;
}

// Both bounds are inclusive. The check sees the signed value, so a 64-bit hex pattern that became
// negative fails a minimum of 0.
bool CSimValue::ParseIntIn(const std::string& s, int64_t llMin, int64_t llMax, int64_t& rllValue)
{
    int64_t ll;
    if (!ParseInt(s, ll) || ll < llMin || ll > llMax)
        return false;
    rllValue = ll;
    return true;
}

// Joins numbers separated by '|' with a bitwise or: "0x1|0x4|8" gives 13. An empty part, as in
// "1|", refuses the whole text.
bool CSimValue::ParseMask(const std::string& sText, int64_t& rllValue)
{
    uint64_t qw = 0;
    size_t b = 0;
    for (;;) {
        size_t p = sText.find('|', b);
        int64_t ll;
        if (!ParseIntIn(sText.substr(b, p == std::string::npos ? std::string::npos : p - b), INT32_MIN, UINT32_MAX, ll))
            return false;
        // Going through uint32_t keeps a negative part within 32 bits: -1 sets bits 0 to 31 and
        // none above.
        qw |= static_cast<uint32_t>(ll);
        if (p == std::string::npos)
            break;
        b = p + 1;
    }
    rllValue = static_cast<int64_t>(qw);
    return true;
}

// Units are powers of 1024 in either case, with an optional b or ib: "2 GiB" becomes unit g and
// number 2, shifted by 30 to 2147483648. A hex number cannot carry a unit.
bool CSimValue::ParseSize(const std::string& sText, uint64_t& rqwBytes)
{
    std::string s = Trim(sText);
    std::string u;
    // A hex number keeps its letters; otherwise trailing letters are the unit.
    if (!(s.size() > 1 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X'))) {
        size_t p = s.size();
        while (p > 0 && isalpha(static_cast<unsigned char>(s[p - 1])))
            --p;
        u = Lower(s.substr(p));
        s = Trim(s.substr(0, p));
    }
    if (u.size() > 1 && (u.substr(1) == "b" || u.substr(1) == "ib"))
        u = u.substr(0, 1);
    int lShift;
    if (u.empty() || u == "b")
        lShift = 0;
    else if (u == "k")
        lShift = 10;
    else if (u == "m")
        lShift = 20;
    else if (u == "g")
        lShift = 30;
    else if (u == "t")
        lShift = 40;
    else
        return false;
    int64_t ll;
    if (!ParseInt(s, ll) || ll < 0)
        return false;
    uint64_t qw = static_cast<uint64_t>(ll);
    // Refuses a size whose shift would lose high bits: with t the largest number is 16777215.
    if (lShift && qw > (UINT64_MAX >> lShift))
        return false;
    rqwBytes = qw << lShift;
    return true;
}

bool CSimValue::ParseRate(const std::string& sText, int64_t& rllValue)
{
    std::string s = Trim(sText);
    if (s.empty())
        return false;
    int64_t ll;
    // Whole numbers are tried first and stay exact, without passing through a double. What follows
    // needs a suffix, so "1.5" alone is refused while "1.5M" gives 1500000.
    if (ParseInt(s, ll)) {
        if (ll < 0)
            return false;
        rllValue = ll;
        return true;
    }
    double dFactor = 1;
    char c = s.back();
    if (c == 'k' || c == 'K')
        dFactor = 1e3;
    else if (c == 'M')
        dFactor = 1e6;
    else if (c == 'G')
        dFactor = 1e9;
    else
        return false;
    s.pop_back();
    // Requiring a digit first keeps out what strtod would accept by itself: signs, leading blanks,
    // inf and nan.
    if (s.empty() || !(isdigit(static_cast<unsigned char>(s[0]))))
        return false;
    char* pEnd = nullptr;
    errno = 0;
    double d = strtod(s.c_str(), &pEnd);
    if (errno || !pEnd || *pEnd != '\0')
        return false;
    d *= dFactor;
    // The limit lies below INT64_MAX, so llround gets a value it can represent.
    if (!(d >= 0) || d > 9.0e18)
        return false;
    rllValue = static_cast<int64_t>(llround(d));
    return true;
}

// Packs the week into the bits from 16 up and the year into the low 16: "12/2020" gives 12 * 65536
// + 2020 = 788452. Text without a slash is taken as the already packed number.
bool CSimValue::ParseWeekYear(const std::string& sText, int64_t& rllValue)
{
    std::string s = Trim(sText);
    size_t p = s.find('/');
    if (p == std::string::npos)
        return ParseIntIn(s, INT32_MIN, UINT32_MAX, rllValue);
    int64_t llWeek, llYear;
    if (!ParseIntIn(s.substr(0, p), 0, 53, llWeek) || !ParseIntIn(s.substr(p + 1), 0, 65535, llYear))
        return false;
    rllValue = static_cast<int64_t>((static_cast<uint64_t>(llWeek) << 16) | static_cast<uint64_t>(llYear));
    return true;
}

// Puts the major number above lShift bits of minor: "3.5" with a shift of 8 gives 3 * 256 + 5 =
// 773. The minor is a whole number, not a fraction, so "3.10" means ten and "3.05" equals "3.5".
// Without a dot the text is the packed value, and just that form may be hex.
bool CSimValue::ParseDotted(const std::string& sText, int lShift, uint32_t dwMaxMajor, int64_t& rllValue)
{
    std::string s = Trim(sText);
    size_t p = s.find('.');
    if (p == std::string::npos)
        return ParseIntIn(s, INT32_MIN, UINT32_MAX, rllValue);
    int64_t llMajor, llMinor;
    if (s.find('x') != std::string::npos || s.find('X') != std::string::npos)
        return false;
    if (!ParseIntIn(s.substr(0, p), 0, dwMaxMajor, llMajor) ||
        !ParseIntIn(s.substr(p + 1), 0, (int64_t(1) << lShift) - 1, llMinor))
        return false;
    rllValue = (llMajor << lShift) | llMinor;
    return true;
}

bool CSimValue::ParseBool(const std::string& sText, bool& rbValue)
{
    std::string s = Lower(Trim(sText));
    if (s == "1" || s == "yes" || s == "on" || s == "true") {
        rbValue = true;
        return true;
    }
    if (s == "0" || s == "no" || s == "off" || s == "false") {
        rbValue = false;
        return true;
    }
    return false;
}

// A single number means a symmetric range, so "500" gives -500 to 500 and a negative one is
// refused. With ".." both ends are given, and equal ends are allowed.
bool CSimValue::ParseRange(const std::string& sText, int32_t& rlMin, int32_t& rlMax)
{
    std::string s = Trim(sText);
    size_t p = s.find("..");
    int64_t llMin, llMax;
    if (p == std::string::npos) {
        if (!ParseIntIn(s, 0, INT32_MAX, llMax))
            return false;
        llMin = -llMax;
    } else if (!ParseIntIn(s.substr(0, p), INT32_MIN, INT32_MAX, llMin) ||
               !ParseIntIn(s.substr(p + 2), INT32_MIN, INT32_MAX, llMax) || llMin > llMax) {
        return false;
    }
    rlMin = static_cast<int32_t>(llMin);
    rlMax = static_cast<int32_t>(llMax);
    return true;
}

// Empty items are kept so that positions hold: "a,,b" gives three items and "a," two. Blank text
// gives an empty list, not one empty item.
std::vector<std::string> CSimValue::SplitList(const std::string& sText)
{
    std::vector<std::string> vec;
    std::string s = Trim(sText);
    if (s.empty())
        return vec;
    size_t b = 0;
    for (;;) {
        size_t p = s.find(',', b);
        vec.push_back(Trim(s.substr(b, p == std::string::npos ? std::string::npos : p - b)));
        if (p == std::string::npos)
            break;
        b = p + 1;
    }
    return vec;
}
