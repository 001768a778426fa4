/*
 * Finds the state file of a card by its type and serial number and applies the saved keys to the
 * card.
 */
#include "simstatestore.h"

#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>

#include "simcard.h"
#include "simdiagnostics.h"
#include "siminventory.h"

std::string CSimStateStore::Folder()
{
    const char* pszDir = getenv("ZELM_SIM_STATE_DIR");
    std::string s;
    // An empty variable counts as unset, here and for HOME.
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
    // Type 0x6530 with serial 123 gives card-6530-123.state.
    snprintf(sz, sizeof(sz), "card-%x-%d.state", static_cast<unsigned>(rCard.Type()), rCard.Serial());
    return Folder() + sz;
}

void CSimStateStore::Load(CSimCard& rCard, CSimDiagnostics& rDiag)
{
    std::string sPath = CardFile(rCard);
    // LoadFile() would report a missing file, so existence is tested first and a card without
    // saved state stays as it is.
    struct stat st;
    if (stat(sPath.c_str(), &st) != 0)
        return;
    CSimInventory oState;
    // The implicit "card" section lets the file hold bare key = value lines.
    if (!oState.LoadFile(sPath, rDiag, "card"))
        return;
    for (const SIMSECTION& s : oState.Sections())
        if (s.sKind == "card")
            rCard.ApplyKeys(s, rDiag);
}
