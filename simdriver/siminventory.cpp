/*
 * Reads INI-like text into sections of key and value entries. LoadFile() passes the whole file to
 * LoadText(), which goes through it line by line and adds to the sections already held, so several
 * files can be loaded into one object. A malformed line is reported to the diagnostics object and
 * skipped without failing the load. Kinds and keys are stored in lower case and lookups compare
 * exactly, so callers must ask in lower case.
 */
#include "siminventory.h"

#include <cstdint>
#include <fstream>
#include <sstream>

#include "simdiagnostics.h"
#include "simvalue.h"

// The pointer leads into vecEntries and lasts only until those entries change.
const SIMENTRY* SIMSECTION::Find(const std::string& sKey) const
{
    for (const SIMENTRY& e : vecEntries)
        if (e.sKey == sKey)
            return &e;
    return nullptr;
}

std::map<std::string, std::string> SIMSECTION::RawMap() const
{
    std::map<std::string, std::string> map;
    for (const SIMENTRY& e : vecEntries)
        map[e.sKey] = e.sValue;
    return map;
}

bool CSimInventory::IsKnownKind(const std::string& sKind)
{
    static const char* const s_apszKinds[] = {"driver", "card", "hub", "lanbox", "server",
                                              "discovery", "faults", "demo", nullptr};
    for (const char* const* pp = s_apszKinds; *pp; ++pp)
        if (sKind == *pp)
            return true;
    return false;
}

bool CSimInventory::LoadFile(const std::string& sPath, CSimDiagnostics& rDiag, const char* pszImplicitKind)
{
    std::ifstream oFile(sPath, std::ios::in | std::ios::binary);
    if (!oFile) {
        rDiag.Report(sPath, 0, "cannot read the inventory file");
        return false;
    }
    std::stringstream ss;
    // An empty file sets failbit on ss here, yet str() still gives an empty text, so it loads
    // without a complaint.
    ss << oFile.rdbuf();
    LoadText(ss.str(), sPath, rDiag, pszImplicitKind);
    return true;
}

static std::string Unquote(const std::string& s)
{
    // Both quotes are needed; a lone " is one character and stays as it is.
    if (s.size() < 2 || s.front() != '"' || s.back() != '"')
        return s;
    std::string r;
    for (size_t i = 1; i + 1 < s.size(); ++i) {
        if (s[i] == '\\' && i + 2 < s.size() && (s[i + 1] == '"' || s[i + 1] == '\\'))
            ++i;
        r += s[i];
    }
    return r;
}

void CSimInventory::LoadText(const std::string& sText, const std::string& sOrigin, CSimDiagnostics& rDiag,
                             const char* pszImplicitKind)
{
    std::istringstream in(sText);
    std::string sLine;
    int lLine = 0;
    // Index of the section being filled (the vector may grow, so no pointer).
    size_t nCurrent = SIZE_MAX;
    bool bSkipping = false;   // inside a section of an unknown kind
    // Entries before the first header land in this section; its kind is not checked against the
    // known ones.
    if (pszImplicitKind) {
        m_vecSections.push_back(SIMSECTION());
        m_vecSections.back().sKind = pszImplicitKind;
        m_vecSections.back().sOrigin = sOrigin;
        nCurrent = m_vecSections.size() - 1;
    }
    while (std::getline(in, sLine)) {
        ++lLine;
        std::string s = CSimValue::Trim(sLine);
        if (s.empty() || s[0] == '#' || s[0] == ';')
            continue;
        if (s[0] == '[') {
            if (s.back() != ']') {
                rDiag.Report(sOrigin, lLine, "section header without closing ']': " + s);
                nCurrent = SIZE_MAX;
                // Entries below a refused header are then passed over silently, as the header
                // itself was reported.
                bSkipping = true;
                continue;
            }
            std::string sHead = CSimValue::Trim(s.substr(1, s.size() - 2));
            size_t p = sHead.find_first_of(" \t");
            SIMSECTION oSection;
            oSection.sKind = CSimValue::Lower(sHead.substr(0, p));
            oSection.sName = p == std::string::npos ? std::string() : CSimValue::Trim(sHead.substr(p));
            oSection.sOrigin = sOrigin;
            oSection.lLine = lLine;
            if (!IsKnownKind(oSection.sKind)) {
                rDiag.Report(sOrigin, lLine, "unknown section kind [" + oSection.sKind + "], section skipped");
                nCurrent = SIZE_MAX;
                bSkipping = true;
                continue;
            }
            m_vecSections.push_back(oSection);
            nCurrent = m_vecSections.size() - 1;
            bSkipping = false;
            continue;
        }
        // The first '=' splits, so a value may contain more of them; a '#' after a value is part
        // of it too.
        size_t p = s.find('=');
        if (p == std::string::npos || p == 0) {
            rDiag.Report(sOrigin, lLine, "expected 'key = value': " + s);
            continue;
        }
        if (nCurrent == SIZE_MAX) {
            if (!bSkipping)
                rDiag.Report(sOrigin, lLine, "entry outside any section: " + s);
            continue;
        }
        SIMENTRY e;
        e.sKey = CSimValue::Lower(CSimValue::Trim(s.substr(0, p)));
        e.sValue = Unquote(CSimValue::Trim(s.substr(p + 1)));
        e.lLine = lLine;
        bool bReplaced = false;
        SIMSECTION& rSection = m_vecSections[nCurrent];
        // Keys stay unique within a section, so at most one entry matches; the later one takes its
        // place, line number included.
        for (SIMENTRY& old : rSection.vecEntries) {
            if (old.sKey == e.sKey) {
                rDiag.Report(sOrigin, lLine, "key '" + e.sKey + "' given twice in one section, the later value counts");
                old = e;
                bReplaced = true;
            }
        }
        if (!bReplaced)
            rSection.vecEntries.push_back(e);
    }
}

// The pointers lead into m_vecSections, so a later load may leave them dangling.
std::vector<const SIMSECTION*> CSimInventory::SectionsOfKind(const std::string& sKind) const
{
    std::vector<const SIMSECTION*> vec;
    for (const SIMSECTION& s : m_vecSections)
        if (s.sKind == sKind)
            vec.push_back(&s);
    return vec;
}
