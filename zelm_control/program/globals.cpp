/*
 * Turns the command line into a set of global settings that the rest of the program reads, such as
 * the job actions of the main window. ParseCommandLine writes only what an option asks for, so
 * ResetCommandLineGlobals has to run before a second parse or earlier values would remain. A
 * setting added here needs its default in both places. Choosing an automatic test is what switches
 * on automatic mode.
 */
#include "program/globals.h"

#include <cctype>
#include <cstdlib>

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

bool ParseCommandLine(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        const char* pszArg = argv[i];
        if (!pszArg)
            continue;
        // The leading sign is optional, so "-tm", "/tm" and "tm" mean the same. The value has to
        // be in the same argument: "-n 123" reads 0 for n and then ignores "123".
        int p = (pszArg[0] == '-' || pszArg[0] == '/') ? 1 : 0;
        const char cLetter = Lower(pszArg[p]);
        if (cLetter == '\0')
            continue;
        const char* pszValue = pszArg + p + 1;
        if (*pszValue == ':')
            ++pszValue;
        // These letters accept a second colon: "-l::5" gives 5, whereas "-n::5" leaves ":5", which
        // atoi() reads as 0.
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
            g_lLoopCount = std::atoi(pszValue);
            break;
        case 'n':
            g_lSelectSerialNumber = std::atoi(pszValue);
            break;
        case 's':
            g_lSizeMinKB = std::atoi(pszValue);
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
        // Seconds become milliseconds: 3 gives 3000. The unsigned product avoids signed overflow,
        // so 5000000 wraps to 705032704.
        case 'w':
            // atoi() first, so that large values wrap like the 32-bit product they are.
            g_lExitWaitMs = static_cast<int32_t>(static_cast<uint32_t>(std::atoi(pszValue)) * 1000u);
            break;
        case 'y':
            if (Lower(pszValue[0]) == 'i')
                g_bStartMinimized = true;
            break;
        default:
            break;
        }
    }
    // A test without a loop count, or with a count of 0, runs once.
    if (g_lAutoTest != 0) {
        g_bAutoMode = true;
        if (g_lLoopCount == 0)
            g_lLoopCount = 1;
    }
    return true;
}
