// The demo-card sections "Demo Card # NN" (NN 01 to 99) of the driver setup
// file as the demo-card editor and the deletion write them, and the rules of
// their synchronisation groups: group g is the hub of the g-th demo card by
// number that carries one (a FEAT_HEXASYNC bit); "DemoSyncGroup" names the
// group a card is cabled to, -1 none.
#ifndef ZELM_DEMOSETUP_H
#define ZELM_DEMOSETUP_H

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>
#include <cstdint>
#include <functional>

#define DEMO_MAX_NUMBER 99

QByteArray DemoSectionName(int lNumber);
bool DemoSectionExists(int lNumber);
// The first number without a section; DEMO_MAX_NUMBER + 1 when all exist.
int FirstFreeDemoNumber();
// Number of existing sections below lNumber whose card carries a hub: the
// group a hub on card lNumber stands for.
int DemoHubRank(int lNumber);
// Number of groups: the existing sections whose card carries a hub.
int DemoGroupCount();

// A group number the editor offers when lGroups groups exist: -1 (no group)
// or 0 to lGroups - 1.
bool IsOfferedDemoGroup(int32_t lGroup, int lGroups);
// The stored "DemoSyncGroup" lStored of card lNumber as a group number: any
// value the editor does not offer is taken as -1, with one line on the error
// output that names the section and the value.
int32_t CheckedDemoGroup(int lNumber, int32_t lStored, int lGroups);

// The keys of one demo card, in the order they are written.
struct DEMOCARDSECTION {
    uint32_t dwType = 0;
    uint32_t dwMemoryMB = 0;
    uint32_t dwFeatures = 0;
    uint32_t dwExtFeatures = 0;
    uint32_t dwQuartz2Hz = 0;
    QByteArray sModification;
    int32_t lSyncGroup = -1;
    bool bWriteFWCustomCode = true;
    uint32_t dwFWCustomCode = 0;
    bool bWriteTarvioType = false;
    uint32_t dwTarvioType = 0;
};

// Writes demo sections and remembers what it changed, so that a failed
// change can be taken back as a whole (Undo): sections it created are
// deleted, values it overwrote are written back.
class CDemoSetupWriter {
public:
    // Creates section n when missing; false when that fails.
    bool EnsureSection(int lNumber);
    bool WriteInt(int lNumber, const char* pszKey, uint32_t dwValue);
    bool WriteString(int lNumber, const char* pszKey, const QByteArray& sValue);
    // The whole card, its section created when missing.
    bool WriteCard(int lNumber, const DEMOCARDSECTION& stCard);
    // A new group at lRank: every card of group lRank or higher moves one up
    // (card lExclude is left alone).
    bool InsertGroup(int lRank, int lExclude);
    // Group g of the lGroups groups there were loses its hub: its cards become
    // single cards, higher groups move one down (card lExclude is left alone).
    bool DissolveGroup(int lGroup, int lGroups, int lExclude);
    // Takes every change back, the latest first. Returns what could not be
    // put back as it was ("Demo Card # NN/key", "section Demo Card # NN" for a
    // created one), in the order of the changes; a value the setup file does
    // not take (a control character written by another tool) is among them.
    QStringList Undo();

private:
    struct CHANGE {
        int lNumber;
        QByteArray sKey;          // empty: the section was created
        QByteArray sOldValue;
    };
    // Writes through fnWrite and remembers the value it replaced; a refused
    // write leaves the file as it was and is not remembered.
    bool WriteRemembered(int lNumber, const char* pszKey, const std::function<bool(const char*)>& fnWrite);
    // Every card but lExclude that is in one of the lGroups groups gets
    // fnNewGroup(its group); a stored group outside them counts as none.
    bool Regroup(int lExclude, int lGroups, const std::function<int32_t(int32_t)>& fnNewGroup);
    QVector<CHANGE> m_oChanges;
};

// Group fix-up of one card for DissolveGroup: -1 for the dissolved group,
// one down above it, unchanged below (single cards stay -1).
int32_t GroupAfterDissolve(int32_t lGroup, int32_t lDissolved);

// Result of a deletion: done, refused before anything changed, or stopped
// after the section was deleted (groups or numbering incomplete).
enum DEMODELETE { DEMODELETE_DONE, DEMODELETE_FAILED, DEMODELETE_STOPPED };
DEMODELETE DeleteDemoCardSteps(int32_t lDemoNumber);

#endif
