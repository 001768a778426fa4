// Persistent card state: a folder (ZELM_SIM_STATE_DIR, else "$HOME/.zelm_sim/")
// with one file per card, "card-<type in hex>-<serial>.state", of
// "key = value" lines in the inventory's card keys. The library applies a
// card's file over its inventory entry when it is loaded, so what was written
// into a card (firmware versions, ...) shows after the next load, as after a
// power cycle of real hardware.
#ifndef ZELM_SIM_SIMSTATESTORE_H
#define ZELM_SIM_SIMSTATESTORE_H

#include <string>
#include <utility>
#include <vector>

class CSimCard;
class CSimDiagnostics;

class CSimStateStore {
public:
    // The folder, ending with "/".
    static std::string Folder();
    static std::string CardFile(const CSimCard& rCard);
    // Applies the card's state file when there is one.
    static void Load(CSimCard& rCard, CSimDiagnostics& rDiag);
    // Sets keys in the card's state file (the others stay), written to a
    // temporary file and renamed over the old one, so that a reader sees the
    // old or the new state whole. False with the reason on failure.
    static bool Update(const CSimCard& rCard, const std::vector<std::pair<std::string, std::string>>& vecKeys,
                       std::string& rsError);
};

#endif
