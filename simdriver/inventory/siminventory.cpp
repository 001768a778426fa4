#include "inventory/siminventory.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <utility>

#include "report/simdiagnostics.h"
#include "inventory/simvalue.h"

// The comparison is exact, and LoadText stores keys in lower case, so a key passed with capitals
// finds nothing. The pointer refers into vecEntries and ends with any change that moves the
// entries.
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
    // Kinds are compared in lower case; LoadText lowers the header's kind before asking. The null
    // at the end stops the loop, so new kinds go before it.
    static const char* const s_apszKinds[] = {"driver", "card", "hub", "lanbox", "server",
                                              "discovery", "faults", "demo", nullptr};
    for (const char* const* pp = s_apszKinds; *pp; ++pp)
        if (sKind == *pp)
            return true;
    return false;
}

// Reads a whole regular file of at most SIM_MAX_INVENTORY_BYTES. Opened
// without blocking (a FIFO must not hang the library) and checked on the open
// descriptor, so that a device such as /dev/zero is refused before any read.
static bool ReadInventoryFile(const std::string& sPath, const std::string& sWhat, std::string& rsText,
                              std::string& rsError)
{
    const std::string sTooLarge = sWhat + " is larger than " + std::to_string(SIM_MAX_INVENTORY_BYTES >> 20) + " MiB";
    const int hFile = open(sPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (hFile < 0) {
        rsError = "cannot read " + sWhat + ": " + strerror(errno);
        return false;
    }
    struct stat st = {};
    bool bOk = false;
    // The checks use the open descriptor rather than the path, so the file examined is the one
    // that is read even if the path is replaced meanwhile.
    if (fstat(hFile, &st) != 0) {
        rsError = "cannot read " + sWhat + ": " + strerror(errno);
    } else if (!S_ISREG(st.st_mode)) {
        rsError = sWhat + " is not a regular file";
    } else if (st.st_size > static_cast<off_t>(SIM_MAX_INVENTORY_BYTES)) {
        rsError = sTooLarge;
    } else {
        bOk = true;
        rsText.clear();
        char acBuffer[65536];
        for (;;) {
            const ssize_t lRead = read(hFile, acBuffer, sizeof(acBuffer));
            // A signal arriving before any data was read is no failure; the read is simply
            // repeated.
            if (lRead < 0 && errno == EINTR)
                continue;
            if (lRead < 0) {
                rsError = "cannot read " + sWhat + ": " + strerror(errno);
                bOk = false;
                break;
            }
            if (lRead == 0)
                break;
            // The file may grow while it is read: the limit holds all the same.
            if (rsText.size() + static_cast<size_t>(lRead) > SIM_MAX_INVENTORY_BYTES) {
                // Text read so far stays in rsText on this path, so a caller must look at the
                // return value before using it.
                rsError = sTooLarge;
                bOk = false;
                break;
            }
            rsText.append(acBuffer, static_cast<size_t>(lRead));
        }
    }
    close(hFile);
    return bOk;
}

// The result tells whether the file could be read, not whether its lines were well formed: syntax
// errors go to the diagnostics and still give true. A failed read adds no section, not even the
// implicit one.
bool CSimInventory::LoadFile(const std::string& sPath, CSimDiagnostics& rDiag, const char* pszImplicitKind)
{
    std::string sText, sError;
    // The state store reads its per-card files with the implicit kind "card".
    const bool bCardState = pszImplicitKind && strcmp(pszImplicitKind, "card") == 0;
    const char* pszWhat = bCardState ? "the card-state file" : "the inventory file";
    if (!ReadInventoryFile(sPath, pszWhat, sText, sError)) {
        rDiag.Report(sPath, 0, sError);
        return false;
    }
    LoadText(sText, sPath, rDiag, pszImplicitKind);
    return true;
}

static std::string Unquote(const std::string& s)
{
    if (s.size() < 2 || s.front() != '"' || s.back() != '"')
        return s;
    std::string r;
    for (size_t i = 1; i + 1 < s.size(); ++i) {
        // The bound i + 2 keeps the closing quote from being taken as escaped: in "a\" the
        // backslash is the last inner character and is kept, giving a\.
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
    // Where each key of the section being filled stands in its entries, so that
    // a repeated key is found at once however many keys the section holds.
    std::unordered_map<std::string, size_t> mapKeyIndex;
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
            // A fresh table, not clear(): clear() would zero the buckets a long
            // section left behind again for each short section after it.
            mapKeyIndex = std::unordered_map<std::string, size_t>();
            if (s.back() != ']') {
                rDiag.Report(sOrigin, lLine, "section header without closing ']': " + s);
                nCurrent = SIZE_MAX;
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
        std::vector<SIMENTRY>& rvecEntries = m_vecSections[nCurrent].vecEntries;
        const auto itKey = mapKeyIndex.emplace(e.sKey, rvecEntries.size());
        if (itKey.second) {
            rvecEntries.push_back(std::move(e));
        } else {
            rDiag.Report(sOrigin, lLine, "key '" + e.sKey + "' given twice in one section, the later value counts");
            rvecEntries[itKey.first->second] = std::move(e);
        }
    }
}

// Sections come in load order. The pointers refer into m_vecSections, and sKind has to be lower
// case to match.
std::vector<const SIMSECTION*> CSimInventory::SectionsOfKind(const std::string& sKind) const
{
    std::vector<const SIMSECTION*> vec;
    for (const SIMSECTION& s : m_vecSections)
        if (s.sKind == sKind)
            vec.push_back(&s);
    return vec;
}
