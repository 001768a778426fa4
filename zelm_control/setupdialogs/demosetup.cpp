#include "setupdialogs/demosetup.h"

#include "driverdefs/featurebits.h"
#include "setupfile/setupfile.h"
#include "program/messagebox.h"


#include <functional>
#include <set>
#include <string>
#include <vector>

QByteArray DemoSectionName(int lNumber)
{
    // Padding to two digits is part of the name: card 7 is "Demo Card # 07", and card 12 stays
    // "12".
    return QByteArrayLiteral("Demo Card # ") + QByteArray::number(lNumber).rightJustified(2, '0');
}

bool DemoSectionExists(int lNumber)
{
    return SetupSectionExists(DemoSectionName(lNumber).constData(), false);
}

namespace {

// The numbers 1 to 99 that have a section, read in one pass.
std::set<int> ExistingDemoNumbers()
{
    std::set<int> setNumbers;
    std::vector<std::string> vecNames;
    if (!SetupSectionNames(&vecNames))
        return setNumbers;
    // Names are compared whole with the generated ones, so a section called "Demo Card # 7" is not
    // counted. A failed listing gives the same empty set as a file without demo cards.
    const std::set<std::string> setNames(vecNames.begin(), vecNames.end());
    for (int n = 1; n <= DEMO_MAX_NUMBER; ++n) {
        if (setNames.count(DemoSectionName(n).toStdString()))
            setNumbers.insert(n);
    }
    return setNumbers;
}

uint32_t ReadKey(int lNumber, const char* pszKey, uint32_t dwDefault)
{
    uint32_t dw = dwDefault;
    // The default is set again on failure, so the result does not depend on what a failed read
    // leaves in dw.
    if (!SetupReadInt(DemoSectionName(lNumber).constData(), pszKey, &dw, dwDefault, false))
        dw = dwDefault;
    return dw;
}

} // namespace

// Gaps are filled first: with 1, 2 and 4 present the result is 3. When every number is taken it
// returns DEMO_MAX_NUMBER + 1, which callers must check for.
int FirstFreeDemoNumber()
{
    const std::set<int> setNumbers = ExistingDemoNumbers();
    for (int n = 1; n <= DEMO_MAX_NUMBER; ++n) {
        if (!setNumbers.count(n))
            return n;
    }
    return DEMO_MAX_NUMBER + 1;
}

int DemoHubRank(int lNumber)
{
    int lRank = 0;
    for (int n : ExistingDemoNumbers()) {
        if (n < lNumber && (ReadKey(n, "Features", 0) & FEAT_HEXASYNC))
            ++lRank;
    }
    return lRank;
}

int DemoGroupCount()
{
    return DemoHubRank(DEMO_MAX_NUMBER + 1);
}

bool IsOfferedDemoGroup(int32_t lGroup, int lGroups)
{
    return lGroup >= -1 && lGroup < lGroups;
}

int32_t CheckedDemoGroup(int lNumber, int32_t lStored, int lGroups)
{
    if (IsOfferedDemoGroup(lStored, lGroups))
        return lStored;
    const QByteArray sOffered = lGroups > 0 ? "is neither -1 nor a group from 0 to " + QByteArray::number(lGroups - 1)
                                            : QByteArray("is not -1 and no group exists");
    WriteErrorLine("setup section \"%s\": \"DemoSyncGroup\" = %d %s, taken as -1 (no group)",
                   DemoSectionName(lNumber).constData(), lStored, sOffered.constData());
    return -1;
}

// Dissolving group 1 turns 0, 1, 2 into 0, -1, 1.
int32_t GroupAfterDissolve(int32_t lGroup, int32_t lDissolved)
{
    if (lGroup == lDissolved)
        return -1;
    return lGroup > lDissolved ? lGroup - 1 : lGroup;
}

// ----- writer -----

bool CDemoSetupWriter::EnsureSection(int lNumber)
{
    if (DemoSectionExists(lNumber))
        return true;
    if (!SetupSectionExists(DemoSectionName(lNumber).constData(), true))
        return false;
    // An empty key marks a section created here, which Undo() deletes as a whole.
    m_oChanges.append(CHANGE{lNumber, QByteArray(), QByteArray()});
    return true;
}

bool CDemoSetupWriter::WriteRemembered(int lNumber, const char* pszKey,
                                       const std::function<bool(const char*)>& fnWrite)
{
    const QByteArray sSection = DemoSectionName(lNumber);
    char szOld[SETUP_MAX_LINE + 1] = {};
    // A key that was missing cannot be removed again; it keeps the new value.
    const bool bHadKey = SetupReadString(sSection.constData(), pszKey, szOld, sizeof(szOld), "", false);
    if (!fnWrite(sSection.constData()))
        return false;
    if (bHadKey)
        m_oChanges.append(CHANGE{lNumber, QByteArray(pszKey), QByteArray(szOld)});
    return true;
}

bool CDemoSetupWriter::WriteInt(int lNumber, const char* pszKey, uint32_t dwValue)
{
    return WriteRemembered(lNumber, pszKey, [&](const char* pszSection) {
        return SetupWriteInt(pszSection, pszKey, dwValue, true);
    });
}

bool CDemoSetupWriter::WriteString(int lNumber, const char* pszKey, const QByteArray& sValue)
{
    return WriteRemembered(lNumber, pszKey, [&](const char* pszSection) {
        return SetupWriteString(pszSection, pszKey, sValue.constData(), true);
    });
}

bool CDemoSetupWriter::WriteCard(int lNumber, const DEMOCARDSECTION& st)
{
    // The chain stops at the first failed write and leaves the earlier ones in place; they stay in
    // the log until Undo() is called. Group -1 is stored as its unsigned bit pattern, which
    // Regroup() casts back.
    bool bOk = EnsureSection(lNumber) && WriteInt(lNumber, "Type", st.dwType)
               && WriteInt(lNumber, "Memory", st.dwMemoryMB) && WriteInt(lNumber, "Features", st.dwFeatures)
               && WriteInt(lNumber, "ExtFeatures", st.dwExtFeatures) && WriteInt(lNumber, "Quartz2", st.dwQuartz2Hz)
               && WriteString(lNumber, "Modification", st.sModification)
               && WriteInt(lNumber, "DemoSyncGroup", static_cast<uint32_t>(st.lSyncGroup));
    if (bOk && st.bWriteFWCustomCode)
        bOk = WriteInt(lNumber, "FWCustomCode", st.dwFWCustomCode);
    if (bOk && st.bWriteTarvioType)
        bOk = WriteInt(lNumber, "TarvioType", st.dwTarvioType);
    return bOk;
}

// lGroups must be the count that the stored numbers still refer to, and lExclude is the card to
// leave untouched.
bool CDemoSetupWriter::Regroup(int lExclude, int lGroups, const std::function<int32_t(int32_t)>& fnNewGroup)
{
    for (int n : ExistingDemoNumbers()) {
        if (n == lExclude)
            continue;
        uint32_t dw = 0;
        // Skipping matters because the default 0 would otherwise pass for membership of group 0.
        if (!SetupReadInt(DemoSectionName(n).constData(), "DemoSyncGroup", &dw, 0, false))
            continue;
        const int32_t lOld = static_cast<int32_t>(dw);
        // No group stays no group: the card is left as it is.
        if (CheckedDemoGroup(n, lOld, lGroups) == -1)
            continue;
        const int32_t lNew = fnNewGroup(lOld);
        if (lNew != lOld && !WriteInt(n, "DemoSyncGroup", static_cast<uint32_t>(lNew)))
            return false;
    }
    return true;
}

bool CDemoSetupWriter::InsertGroup(int lRank, int lExclude)
{
    // Inserting at rank 1 turns 0, 1, 2 into 0, 2, 3, leaving 1 free for the new hub.
    return Regroup(lExclude, DemoGroupCount(),
                   [lRank](int32_t lGroup) { return lGroup >= lRank ? lGroup + 1 : lGroup; });
}

bool CDemoSetupWriter::DissolveGroup(int lGroup, int lGroups, int lExclude)
{
    return Regroup(lExclude, lGroups, [lGroup](int32_t lOld) { return GroupAfterDissolve(lOld, lGroup); });
}

QStringList CDemoSetupWriter::Undo()
{
    // An entry ends as its earliest change puts it back, which comes last;
    // going back through the changes, each entry moves to the front.
    QStringList listLost;
    for (int i = m_oChanges.size() - 1; i >= 0; --i) {
        const CHANGE& st = m_oChanges[i];
        const QByteArray sSection = DemoSectionName(st.lNumber);
        QString sWhat;
        bool bRestored = false;
        if (st.sKey.isEmpty()) {
            sWhat = QStringLiteral("section ") + QString::fromLatin1(sSection);
            bRestored = SetupDeleteSection(sSection.constData());
        } else {
            sWhat = QString::fromLatin1(sSection + '/' + st.sKey);
            bRestored = SetupWriteString(sSection.constData(), st.sKey.constData(), st.sOldValue.constData(), false);
        }
        listLost.removeAll(sWhat);
        if (!bRestored)
            listLost.prepend(sWhat);
    }
    m_oChanges.clear();
    return listLost;
}

// ----- deletion -----

DEMODELETE DeleteDemoCardSteps(int32_t lDemoNumber)
{
    if (lDemoNumber < 1 || lDemoNumber > DEMO_MAX_NUMBER || !DemoSectionExists(lDemoNumber))
        return DEMODELETE_FAILED;
    const bool bHub = (ReadKey(lDemoNumber, "Features", 0) & FEAT_HEXASYNC) != 0;
    const int lGroup = bHub ? DemoHubRank(lDemoNumber) : -1;
    const int lGroups = bHub ? DemoGroupCount() : 0;

    if (!SetupDeleteSection(DemoSectionName(lDemoNumber).constData()))
        return DEMODELETE_FAILED;
    if (bHub) {
        CDemoSetupWriter oWriter;
        if (!oWriter.DissolveGroup(lGroup, lGroups, lDemoNumber))
            return DEMODELETE_STOPPED;
    }
    // The sections behind move down one number each, with all their keys.
    for (int m = lDemoNumber + 1; m <= DEMO_MAX_NUMBER && DemoSectionExists(m); ++m) {
        if (!SetupRenameSection(DemoSectionName(m).constData(), DemoSectionName(m - 1).constData()))
            return DEMODELETE_STOPPED;
    }
    return DEMODELETE_DONE;
}
