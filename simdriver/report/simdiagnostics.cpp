/*
 * Turns a complaint into one message text, prints it only if the object was built to print, and
 * keeps it either way.
 */
#include "report/simdiagnostics.h"

#include <cstdio>

CSimDiagnostics::CSimDiagnostics(bool bPrint) : m_bPrint(bPrint) {}

void CSimDiagnostics::Report(const std::string& sOrigin, int lLine, const std::string& sText)
{
    std::string sMessage = sOrigin;
    if (lLine > 0)
        sMessage += ":" + std::to_string(lLine);
    sMessage += ": " + sText;
    if (m_bPrint)
        fprintf(stderr, "zelm-sim: %s\n", sMessage.c_str());
    m_vecMessages.push_back(sMessage);
}
