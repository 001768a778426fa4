/*
 * Keeps what was written into a simulated card in a small text file, so that it is there again
 * when the library next loads. Load reads that file back through the inventory parser and applies
 * its card sections to the card; Update merges new keys into it. Both find the file through
 * CardFile, so type and serial number decide which cards share one.
 */
#include "cards/simstatestore.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

#include "cards/simcard.h"
#include "report/simdiagnostics.h"
#include "inventory/siminventory.h"

std::string CSimStateStore::Folder()
{
    const char* pszDir = getenv("ZELM_SIM_STATE_DIR");
    std::string s;
    if (pszDir && *pszDir) {
        s = pszDir;
    } else {
        const char* pszHome = getenv("HOME");
        s = std::string(pszHome && *pszHome ? pszHome : "/root") + "/.zelm_sim";
    }
    if (s.back() != '/')
        s += '/';
    return s;
}

std::string CSimStateStore::CardFile(const CSimCard& rCard)
{
    char sz[64];
    snprintf(sz, sizeof(sz), "card-%x-%d.state", static_cast<unsigned>(rCard.Type()), rCard.Serial());
    return Folder() + sz;
}

void CSimStateStore::Load(CSimCard& rCard, CSimDiagnostics& rDiag)
{
    std::string sPath = CardFile(rCard);
    struct stat st;
    // No state file is the normal case of a card nothing was written to, so it is no error and the
    // card keeps its inventory keys.
    if (stat(sPath.c_str(), &st) != 0)
        return;
    CSimInventory oState;
    if (!oState.LoadFile(sPath, rDiag, "card"))
        return;
    for (const SIMSECTION& s : oState.Sections())
        if (s.sKind == "card")
            rCard.ApplyKeys(s, rDiag);
}

namespace {

// Creates the folder and its missing parents.
bool MakeFolder(const std::string& sFolder)
{
    // mkdir makes one level at a time: for "/a/b/" this tries "/a", "/a/b" and "/a/b/". Starting
    // at 1 skips the root, and EEXIST passes folders already there.
    for (size_t p = 1; p <= sFolder.size(); ++p) {
        if (p != sFolder.size() && sFolder[p] != '/')
            continue;
        const std::string s = sFolder.substr(0, p);
        if (mkdir(s.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    return true;
}

// Returns the trimmed key, so "  x = 1" gives "x"; comment lines and lines without "=" give an
// empty string, match no named key and so survive Update.
std::string KeyOfLine(const std::string& sLine)
{
    const size_t p = sLine.find('=');
    if (p == std::string::npos || sLine.empty() || sLine[0] == '#' || sLine[0] == ';')
        return std::string();
    std::string s = sLine.substr(0, p);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.pop_back();
    size_t b = s.find_first_not_of(" \t");
    return b == std::string::npos ? std::string() : s.substr(b);
}

} // namespace

bool CSimStateStore::Update(const CSimCard& rCard, const std::vector<std::pair<std::string, std::string>>& vecKeys,
                            std::string& rsError)
{
    // One writer at a time in this process; the rename keeps readers safe.
    static std::mutex s_oMutex;
    std::lock_guard<std::mutex> oLock(s_oMutex);
    const std::string sPath = CardFile(rCard);
    if (!MakeFolder(Folder())) {
        rsError = "cannot create the state folder " + Folder();
        return false;
    }
    std::vector<std::string> vecLines;
    {
        std::ifstream oIn(sPath);
        std::string sLine;
        while (std::getline(oIn, sLine)) {
            bool bReplaced = false;
            for (const auto& k : vecKeys)
                bReplaced = bReplaced || KeyOfLine(sLine) == k.first;
            if (!bReplaced)
                vecLines.push_back(sLine);
        }
    }
    for (const auto& k : vecKeys)
        vecLines.push_back(k.first + " = " + k.second);
    const std::string sTemp = sPath + ".tmp" + std::to_string(getpid());
    FILE* pFile = fopen(sTemp.c_str(), "w");
    bool bOk = pFile != nullptr;
    for (size_t i = 0; bOk && i < vecLines.size(); ++i)
        bOk = fprintf(pFile, "%s\n", vecLines[i].c_str()) > 0;
    if (pFile) {
        // The flush and sync stand before bOk so that they run even after a failed print; the data
        // must be on disk before the rename makes it the state.
        bOk = fflush(pFile) == 0 && fsync(fileno(pFile)) == 0 && bOk;
        bOk = fclose(pFile) == 0 && bOk;
    }
    if (!bOk || rename(sTemp.c_str(), sPath.c_str()) != 0) {
        unlink(sTemp.c_str());
        rsError = "cannot write the card state " + sPath + ": " + strerror(errno ? errno : EIO);
        return false;
    }
    return true;
}
