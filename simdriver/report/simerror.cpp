/*
 * Formats error texts and holds one error until Report() hands it out and resets the state.
 */
#include "report/simerror.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

std::string Fmt(const char* pszFormat, ...)
{
    char sz[512];
    va_list args;
    va_start(args, pszFormat);
    vsnprintf(sz, sizeof(sz), pszFormat, args);
    va_end(args);
    return sz;
}

void CSimError::Set(uint32_t dwCode, int32_t lRegister, int64_t llValue, const std::string& sText)
{
    m_dwCode = dwCode;
    m_lRegister = lRegister;
    // Only the low 32 bits of a wider value are kept.
    m_lValue = static_cast<int32_t>(llValue);
    m_sText = sText.substr(0, s_nMaxText);
    // A text is one line: line breaks and other control characters become blanks.
    for (char& c : m_sText)
        if (static_cast<unsigned char>(c) < 0x20)
            c = ' ';
}

void CSimError::Clear()
{
    m_dwCode = 0;
    m_lRegister = 0;
    m_lValue = 0;
    m_sText.clear();
}

uint32_t CSimError::Report(uint32_t* pdwRegister, int32_t* plValue, char* pszText)
{
    // Saved first, because Clear() resets it before the return.
    uint32_t dwCode = m_dwCode;
    if (pdwRegister)
        *pdwRegister = static_cast<uint32_t>(m_lRegister);
    if (plValue)
        *plValue = m_lValue;
    if (pszText) {
        // Set() cut the text to s_nMaxText, so the caller's buffer must hold s_nMaxText + 1
        // characters; the terminator is added separately.
        memcpy(pszText, m_sText.c_str(), m_sText.size());
        pszText[m_sText.size()] = '\0';
    }
    Clear();
    return dwCode;
}
