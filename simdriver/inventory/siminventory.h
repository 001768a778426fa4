// The inventory of the simulated lab (the file named by ZELM_SIM_CONFIG, and
// the per-card state files): "[kind name]" section headers and "key = value"
// lines, "#" or ";" comment lines. The file format is described in README.md.
#ifndef ZELM_SIM_SIMINVENTORY_H
#define ZELM_SIM_SIMINVENTORY_H

#include <map>
#include <string>
#include <vector>

class CSimDiagnostics;

// The largest inventory or state file that is read (anything larger is no
// inventory of ours).
#define SIM_MAX_INVENTORY_BYTES (size_t(4) << 20)

struct SIMENTRY {
    std::string sKey;     // lower case
    std::string sValue;   // trimmed; surrounding double quotes removed
    int lLine = 0;
};

struct SIMSECTION {
    std::string sKind;    // lower case: "driver", "card", "hub", ...
    std::string sName;    // text after the kind, may be empty
    std::string sOrigin;  // file the section came from
    int lLine = 0;
    std::vector<SIMENTRY> vecEntries;   // in file order, each key once (a repeated key replaces the earlier)

    const SIMENTRY* Find(const std::string& sKey) const;
    // The raw key/value pairs, as handed to the transfer engine.
    std::map<std::string, std::string> RawMap() const;
};

class CSimInventory {
public:
    // Reads a file; false (with a diagnostic) when it cannot be read, is no
    // regular file or is larger than SIM_MAX_INVENTORY_BYTES.
    bool LoadFile(const std::string& sPath, CSimDiagnostics& rDiag, const char* pszImplicitKind = nullptr);
    // Reads text. Entries before the first header go into a section of
    // pszImplicitKind, or are reported when it is null.
    void LoadText(const std::string& sText, const std::string& sOrigin, CSimDiagnostics& rDiag,
                  const char* pszImplicitKind = nullptr);

    const std::vector<SIMSECTION>& Sections() const { return m_vecSections; }
    std::vector<const SIMSECTION*> SectionsOfKind(const std::string& sKind) const;

    // Section kinds the format knows (others are reported and skipped).
    static bool IsKnownKind(const std::string& sKind);

private:
    std::vector<SIMSECTION> m_vecSections;
};

#endif
