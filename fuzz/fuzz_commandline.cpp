// Fuzz target: the command line. The input is split at zero bytes into
// arguments; ParseCommandLine fills the globals, which must agree with a
// model of the grammar written here, and are then used as the program uses
// them (memory-test size and passes, exit wait), all under UBSan.
#include <cctype>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzzcommon.h"
#include "jobs/memtestplan.h"
#include "program/globals.h"

namespace {

// The values one command line should leave in the globals. Zero or false is what an option that
// never appears must yield, and bSizeGiven tells "-s0" apart from no size at all.
struct MODEL {
    bool bAuto = false;
    int32_t lSerial = 0, lLoops = 0, lTest = 0, lSizeKB = 0, lVersion = 0, lWaitMs = 0;
    bool bRead = false, bWrite = false, bMin = false, bSizeGiven = false;
};

// atoi's grammar (blanks, sign, digits up to the first other character),
// saturated at the ends of the 32-bit range.
int32_t Number(const char* psz)
{
    // The range from tab to carriage return, plus the space, is what isspace accepts in the C
    // locale.
    while (*psz == ' ' || (*psz >= '\t' && *psz <= '\r'))
        ++psz;
    bool bNeg = false;
    // Only one sign is taken, so "--5" stops at the second one and gives 0.
    if (*psz == '+' || *psz == '-')
        bNeg = *psz++ == '-';
    int64_t ll = 0;
    // Holding the sum at 2^32 keeps the next multiplication by ten far inside 64 bits, however
    // many digits follow.
    for (; *psz >= '0' && *psz <= '9'; ++psz) {
        ll = ll * 10 + (*psz - '0');
        if (ll > int64_t(1) << 32)
            ll = int64_t(1) << 32;   // far enough past either end
    }
    ll = bNeg ? -ll : ll;
    return ll > INT32_MAX ? INT32_MAX : ll < INT32_MIN ? INT32_MIN : static_cast<int32_t>(ll);
}

MODEL Model(const std::vector<std::string>& vecArgs)
{
    MODEL m;
    for (const std::string& sArg : vecArgs) {
        const char* p = sArg.c_str();
        // The prefix is optional and taken once: "l5" reads like "-l5", while "--l5" has '-' as
        // its letter and is ignored.
        if (*p == '-' || *p == '/')
            ++p;
        const char c = static_cast<char>(tolower(static_cast<unsigned char>(*p)));
        // An empty argument or a lone "-" ends here; going on would step past the terminator.
        if (c == '\0')
            continue;
        ++p;
        if (*p == ':')
            ++p;
        // These three letters allow a second colon: "-l::5" gives 5, but "-n::5" leaves ":5" for
        // Number, which gives 0.
        if ((c == 'l' || c == 'w' || c == 'y') && *p == ':')
            ++p;
        const char v0 = static_cast<char>(tolower(static_cast<unsigned char>(p[0])));
        switch (c) {
        case 'd':
            // Flags add up over several arguments ("-dr -dw" sets both), whereas for numbers the
            // last argument wins.
            m.bRead |= v0 == 'r';
            m.bWrite |= v0 == 'w';
            break;
        case 'l':
            m.lLoops = Number(p);
            break;
        case 'n':
            m.lSerial = Number(p);
            break;
        case 's':
            m.lSizeKB = Number(p);
            m.bSizeGiven = true;
            break;
        case 't':
            if (v0 == 'm') {
                m.lTest = 1;
            } else if (v0 == 's') {
                // With v0 an 's', p[1] is at worst the terminator. An unknown letter, as in
                // "-tsx", keeps the test chosen earlier.
                const char v1 = static_cast<char>(tolower(static_cast<unsigned char>(p[1])));
                m.lTest = v1 == 'p' ? 2 : v1 == 'f' ? 3 : v1 == 'h' ? 4 : m.lTest;
            }
            break;
        case 'v':
            m.lVersion = ZELM_VERSION_WORD;
            break;
        case 'w': {
            // Multiplied in 64 bits, then clamped: 2147484 seconds would be 2147484000 ms, just
            // above INT32_MAX.
            const int64_t llMs = int64_t(Number(p)) * 1000;
            m.lWaitMs = llMs > INT32_MAX ? INT32_MAX : llMs < INT32_MIN ? INT32_MIN : static_cast<int32_t>(llMs);
            break;
        }
        case 'y':
            m.bMin |= v0 == 'i';
            break;
        default:
            break;
        }
    }
    // Done after all arguments, so "-l5 -tm" and "-tm -l5" agree. Only a count of 0 becomes 1; a
    // negative one stays.
    if (m.lTest) {
        m.bAuto = true;
        if (m.lLoops == 0)
            m.lLoops = 1;
    }
    return m;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    if (nSize < 8)
        return 0;
    // The first eight bytes: the card's memory size as the driver reports it.
    int64_t llMemSize = 0;
    // Big-endian, shifted as unsigned to avoid signed overflow. A first byte of 0x80 or more makes
    // the size negative, which is also tried.
    for (int i = 0; i < 8; ++i)
        llMemSize = static_cast<int64_t>(static_cast<uint64_t>(llMemSize) << 8 | pData[i]);
    // Starts with one empty argument so that back() is valid; two zero bytes in a row give another
    // empty one.
    std::vector<std::string> vecArgs(1);
    for (size_t i = 8; i < nSize && vecArgs.size() < 24; ++i) {
        if (pData[i] == 0)
            vecArgs.emplace_back();
        else
            vecArgs.back() += static_cast<char>(pData[i]);
    }
    std::vector<char*> vecArgv{const_cast<char*>("zelm_control")};
    // Pointers are taken only once vecArgs has stopped growing, since growth could move the
    // strings.
    for (std::string& s : vecArgs)
        vecArgv.push_back(&s[0]);
    vecArgv.push_back(nullptr);

    // The globals outlive this call, so values from the previous input must be gone before
    // parsing.
    ResetCommandLineGlobals();
    CHECK(ParseCommandLine(static_cast<int>(vecArgv.size()) - 1, vecArgv.data()), "ParseCommandLine failed");
    const MODEL m = Model(std::vector<std::string>(vecArgs.begin(), vecArgs.end()));
    CHECK(g_bAutoMode == m.bAuto && g_lAutoTest == m.lTest && g_lLoopCount == m.lLoops, "automatic mode");
    CHECK(g_lSelectSerialNumber == m.lSerial, "serial number");
    CHECK(g_lSizeMinKB == m.lSizeKB && g_lSizeMaxKB == m.lSizeKB && g_bSizeGiven == m.bSizeGiven, "size");
    CHECK(g_bSpeedRead == m.bRead && g_bSpeedWrite == m.bWrite && g_bStartMinimized == m.bMin, "flags");
    CHECK(g_lReturnVersion == m.lVersion, "version");
    CHECK(g_lExitWaitMs == m.lWaitMs, "exit wait");

    // The values as the program uses them.
    bool bLimited = false;
    const uint64_t qwBytes = MemTestBytes(llMemSize, g_bAutoMode, g_lSizeMinKB, &bLimited);
    CHECK(qwBytes % MEMTEST_BLOCK_BYTES == 0, "memory test in whole blocks");
    // Zero bytes is always accepted, and it is the only accepted result for a card size of zero or
    // less.
    CHECK(qwBytes == 0 || (llMemSize > 0 && qwBytes <= static_cast<uint64_t>(llMemSize)),
          "memory test past the card's memory");
    const int64_t llHeaderMB = bLimited ? static_cast<int64_t>(qwBytes >> 20)
                               : (g_bAutoMode && g_lSizeMinKB != 0) ? g_lSizeMinKB >> 10
                                                                     : llMemSize >> 20;
    (void)llHeaderMB;
    const bool bLoop = g_lLoopCount > 1;
    int32_t lLoops = g_lLoopCount;
    int lPasses = 1;
    // The pass is counted before bLoop is looked at, so one call happens even without looping. A
    // count of 3 ends with lPasses at 3; 64 caps huge counts.
    while (!MemTestCountPass(lLoops) && bLoop && lPasses < 64)
        ++lPasses;
    CHECK(bLoop || lPasses == 1, "one pass without loop mode");
    CHECK(lPasses == (bLoop ? (g_lLoopCount < 64 ? g_lLoopCount : 64) : 1), "pass count");
    if (g_lExitWaitMs > 0) {
        const unsigned dwSeconds = static_cast<unsigned>(g_lExitWaitMs / 1000);
        int32_t lRemaining = g_lExitWaitMs;
        lRemaining -= 300;   // the countdown of the automatic exit
        CHECK(dwSeconds <= INT32_MAX / 1000 && lRemaining < g_lExitWaitMs, "exit countdown");
    }
    return 0;
}
