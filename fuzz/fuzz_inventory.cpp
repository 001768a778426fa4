// Fuzz target: the stand-in's inventory reader. The input is an inventory
// text and, after a line "%%", a driver setup file with demo sections. The
// reader's sections, keys and values must keep their documented shape, and
// every card section and demo section must turn into a card without a crash
// or a sanitizer report.
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "fuzzcommon.h"
#include "setupfile/setupfile.h"
#include "cards/simcard.h"
#include "report/simdiagnostics.h"
#include "inventory/siminventory.h"
#include "inventory/simsetupview.h"
#include "inventory/simvalue.h"

namespace {

bool IsTrimmed(const std::string& s)
{
    return s.empty() || (!isspace(static_cast<unsigned char>(s.front())) && !isspace(static_cast<unsigned char>(s.back())));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    MakeScratchHome();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    const std::string sInput(reinterpret_cast<const char*>(pData), nSize);
    const size_t dwSplit = sInput.find("\n%%\n");
    const std::string sInventory = sInput.substr(0, dwSplit);
    const std::string sSetup = dwSplit == std::string::npos ? std::string() : sInput.substr(dwSplit + 4);

    CSimDiagnostics oDiag(false);
    CSimInventory oInventory;
    oInventory.LoadText(sInventory, "fuzz.conf", oDiag);
    for (const std::string& sMessage : oDiag.Messages())
        CHECK(sMessage.compare(0, 10, "fuzz.conf:") == 0, "a complaint without its origin");

    int32_t lIndex = 0;
    for (const SIMSECTION& rSection : oInventory.Sections()) {
        CHECK(CSimInventory::IsKnownKind(rSection.sKind), "a section of an unknown kind was kept");
        CHECK(rSection.sKind == CSimValue::Lower(rSection.sKind) && IsTrimmed(rSection.sName), "section name");
        std::set<std::string> setKeys;
        for (const SIMENTRY& e : rSection.vecEntries) {
            CHECK(!e.sKey.empty() && e.sKey == CSimValue::Lower(e.sKey) && IsTrimmed(e.sKey), "key shape");
            CHECK(setKeys.insert(e.sKey).second, "a key twice in one section");
            CHECK(e.sValue.find('\n') == std::string::npos, "a value across lines");
        }
        if (rSection.sKind == "card" && lIndex < 64) {
            std::shared_ptr<CSimCard> po = CSimCard::FromSection(rSection, lIndex++, oDiag);
            CHECK(po != nullptr, "a card section gave no card");
        }
    }

    // Demo cards come from the setup file, read with the program's own code.
    const std::string sPath = SetupFilePath();
    const int h = open(sPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    CHECK(h >= 0, "cannot write the setup file");
    CHECK(write(h, sSetup.data(), sSetup.size()) == static_cast<ssize_t>(sSetup.size()), "short write");
    close(h);
    for (const SIMDEMOSECTION& rDemo : CSimSetupView::ReadDemoCards()) {
        CHECK(rDemo.lNumber >= 1 && rDemo.lNumber <= CSimSetupView::s_lMaxDemoNumber, "demo number");
        std::shared_ptr<CSimCard> po = CSimCard::FromDemo(rDemo, oDiag);
        CHECK(po != nullptr, "a demo section gave no card");
    }
    CSimSetupView::ReadMapping();
    CSimSetupView::ReadDebug();
    return 0;
}
