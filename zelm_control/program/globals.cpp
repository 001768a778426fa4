#include "program/globals.h"

#include <cctype>
#include <cstdlib>
#include <limits>

bool g_bAutoMode = false;
int32_t g_lSelectSerialNumber = 0;
int32_t g_lLoopCount = 0;
int32_t g_lAutoTest = 0;
bool g_bSpeedWrite = false;
bool g_bSpeedRead = false;
int32_t g_lSizeMinKB = 0;
int32_t g_lSizeMaxKB = 0;
bool g_bSizeGiven = false;
int32_t g_lReturnVersion = 0;
int32_t g_lExitWaitMs = 0;
bool g_bStartMinimized = false;
std::atomic<int32_t> g_lExitCode{0};
int32_t g_lLogLevel = 0;

bool g_bRefreshBusy = false;

void ResetCommandLineGlobals()
{
    g_bAutoMode = false;
    g_lSelectSerialNumber = 0;
    g_lLoopCount = 0;
    g_lAutoTest = 0;
    g_bSpeedWrite = false;
    g_bSpeedRead = false;
    g_lSizeMinKB = 0;
    g_lSizeMaxKB = 0;
    g_bSizeGiven = false;
    g_lReturnVersion = 0;
    g_lExitWaitMs = 0;
    g_bStartMinimized = false;
    g_lExitCode = 0;
}

static char Lower(char c)
{
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

static int32_t ClampToInt32(long long llValue)
{
    if (llValue > std::numeric_limits<int32_t>::max())
        return std::numeric_limits<int32_t>::max();
    if (llValue < std::numeric_limits<int32_t>::min())
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(llValue);
}

// A decimal number as atoi reads it (leading blanks, a sign, digits up to the
// first other character, 0 without digits), clamped to the 32-bit range.
static int32_t ParseNumber(const char* pszValue)
{
    // strtoll saturates at its own range, so any number of digits stays on its side.
    return ClampToInt32(std::strtoll(pszValue, nullptr, 10));
}

bool ParseCommandLine(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        const char* pszArg = argv[i];
        if (!pszArg)
            continue;
        int p = (pszArg[0] == '-' || pszArg[0] == '/') ? 1 : 0;
        const char cLetter = Lower(pszArg[p]);
        if (cLetter == '\0')
            continue;
        const char* pszValue = pszArg + p + 1;
        if (*pszValue == ':')
            ++pszValue;
        if ((cLetter == 'l' || cLetter == 'w' || cLetter == 'y') && *pszValue == ':')
            ++pszValue;

        switch (cLetter) {
        case 'd':
            if (Lower(pszValue[0]) == 'r')
                g_bSpeedRead = true;
            else if (Lower(pszValue[0]) == 'w')
                g_bSpeedWrite = true;
            break;
        case 'l':
            g_lLoopCount = ParseNumber(pszValue);
            break;
        case 'n':
            g_lSelectSerialNumber = ParseNumber(pszValue);
            break;
        case 's':
            g_lSizeMinKB = ParseNumber(pszValue);
            g_lSizeMaxKB = g_lSizeMinKB;
            g_bSizeGiven = true;
            break;
        case 't': {
            const char c0 = Lower(pszValue[0]);
            if (c0 == 'm') {
                g_lAutoTest = 1;
            } else if (c0 == 's') {
                const char c1 = Lower(pszValue[1]);
                if (c1 == 'p')
                    g_lAutoTest = 2;
                else if (c1 == 'f')
                    g_lAutoTest = 3;
                else if (c1 == 'h')
                    g_lAutoTest = 4;
            }
            break;
        }
        case 'v':
            g_lReturnVersion = ZELM_VERSION_WORD;
            break;
        case 'w':
            // Seconds to milliseconds in 64 bits: a huge wait stays a huge wait
            // (about 24 days at most) and a negative one stays negative.
            g_lExitWaitMs = ClampToInt32(static_cast<long long>(ParseNumber(pszValue)) * 1000);
            break;
        case 'y':
            if (Lower(pszValue[0]) == 'i')
                g_bStartMinimized = true;
            break;
        default:
            break;
        }
    }
    if (g_lAutoTest != 0) {
        g_bAutoMode = true;
        if (g_lLoopCount == 0)
            g_lLoopCount = 1;
    }
    return true;
}
