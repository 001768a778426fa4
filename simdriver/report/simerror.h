// Last-error state of one handle (or, for the null handle, of one thread):
// code, register, value and a short text. It stays until it is reported
// through zelm_dwGetErrorInfo_i32, which clears it; a later error replaces it.
#ifndef ZELM_SIM_SIMERROR_H
#define ZELM_SIM_SIMERROR_H

#include <cstdint>
#include <string>

#include "driverdefs/drvdefs.h"

// printf into a std::string, for error texts (at most 511 characters).
std::string Fmt(const char* pszFormat, ...) __attribute__((format(printf, 1, 2)));

class CSimError {
public:
    // Texts are cut to this many characters (the caller's buffer holds one more).
    static const size_t s_nMaxText = ZELM_ERRORTEXT_LEN - 1;

    void Set(uint32_t dwCode, int32_t lRegister, int64_t llValue, const std::string& sText);
    void Clear();
    uint32_t Code() const { return m_dwCode; }
    const std::string& Text() const { return m_sText; }

    // Copies the state out (each pointer may be null), clears it and returns the code.
    uint32_t Report(uint32_t* pdwRegister, int32_t* plValue, char* pszText);

private:
    uint32_t m_dwCode = 0;
    int32_t m_lRegister = 0;
    int32_t m_lValue = 0;
    std::string m_sText;
};

#endif
