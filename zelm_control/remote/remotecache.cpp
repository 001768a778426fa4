#include "remote/remotecache.h"

#include <QHash>
#include <QSet>
#include <cstring>
#include <string>
#include <vector>

#include "remote/visaresource.h"
#include "setupfile/setupfile.h"
#include "program/messagebox.h"

namespace {

// The trailing blank belongs to the prefix: section names are built with it, and the rewrite finds
// the sections to delete by it.
const char* const kSectionPrefix = "Remote Card # ";

void Complain(const QByteArray& sSection, const char* pszWhat)
{
    WriteErrorLine("setup section \"%s\": %s", sSection.constData(), pszWhat);
}

// Works on a local entry and copies it out at the end, so a refused section leaves *pstEntry
// untouched.
bool ReadEntry(int32_t lIndex, REMOTECACHEENTRY* pstEntry)
{
    const QByteArray sSection = RemoteCacheSectionName(lIndex);
    const char* pszSection = sSection.constData();
    if (!SetupSectionExists(pszSection, false))
        return false;
    // dw starts at 0, so a read that leaves it alone yields 0, which is a valid interface and
    // instance number.
    auto ReadInt = [pszSection](const char* pszKey) {
        uint32_t dw = 0;
        SetupReadInt(pszSection, pszKey, &dw, 0, false);
        return dw;
    };
    // The buffer is zeroed and one byte longer than a line, and BoundedText stops at its end even
    // without a terminator.
    auto ReadText = [pszSection](const char* pszKey) {
        char szText[SETUP_MAX_LINE + 1] = {};
        SetupReadString(pszSection, pszKey, szText, sizeof(szText), "", false);
        return BoundedText(szText, sizeof(szText));
    };
    REMOTECACHEENTRY st;
    st.dwInterface = ReadInt("NIC");
    // The value is unsigned, so the upper bound is the only check needed: a negative number stored
    // as 32 bits shows up as a huge one and is refused too.
    if (st.dwInterface > VISA_MAX_INTERFACE) {
        Complain(sSection, "\"NIC\" is no interface number from 0 to 9, entry skipped");
        return false;
    }
    st.sAddress = ReadText("IP");
    if (!IsIPv4Address(st.sAddress)) {
        Complain(sSection, "\"IP\" is no IPv4 address, entry skipped");
        return false;
    }
    st.dwInstance = ReadInt("Inst");
    if (st.dwInstance > VISA_MAX_INSTANCE) {
        Complain(sSection, "\"Inst\" is no instance number from 0 to 255, entry skipped");
        return false;
    }
    st.lCardType = static_cast<int32_t>(ReadInt("Type"));
    st.lSerialNumber = static_cast<int32_t>(ReadInt("SN"));
    const QByteArray sMac = ReadText("MAC");
    // A bad MAC costs only the MAC, not the entry: ParseMacAddress leaves 0 behind, the same value
    // an absent key gives.
    if (!sMac.isEmpty() && !ParseMacAddress(sMac, &st.llBoxMac))
        Complain(sSection, "\"MAC\" is no MAC address, taken as none");
    st.lBoxType = static_cast<int32_t>(ReadInt("TarvioType"));
    st.lBoxSerial = static_cast<int32_t>(ReadInt("TarvioSN"));
    st.lBoxFwVersion = static_cast<int32_t>(ReadInt("TarvioFW"));
    *pstEntry = st;
    return true;
}

void WriteEntry(int32_t lIndex, const REMOTECACHEENTRY& st)
{
    const QByteArray sSection = RemoteCacheSectionName(lIndex);
    const char* pszSection = sSection.constData();
    SetupSectionExists(pszSection, true);
    SetupWriteInt(pszSection, "NIC", st.dwInterface, true);
    SetupWriteString(pszSection, "IP", st.sAddress.constData(), true);
    SetupWriteInt(pszSection, "Inst", st.dwInstance, true);
    SetupWriteInt(pszSection, "Type", static_cast<uint32_t>(st.lCardType), true);
    SetupWriteInt(pszSection, "SN", static_cast<uint32_t>(st.lSerialNumber), true);
    // 0 stands for unknown, so the key is left out and reads back as 0. In a section that already
    // has the key the old value would survive, which is why the rewrite deletes sections before it
    // writes.
    if (st.llBoxMac != 0)
        SetupWriteString(pszSection, "MAC", FormatMacAddress(st.llBoxMac).constData(), true);
    // The box type decides for all three keys: with type 0 the box serial number and firmware
    // version are not stored either.
    if (st.lBoxType != 0) {
        SetupWriteInt(pszSection, "TarvioType", static_cast<uint32_t>(st.lBoxType), true);
        SetupWriteInt(pszSection, "TarvioSN", static_cast<uint32_t>(st.lBoxSerial), true);
        SetupWriteInt(pszSection, "TarvioFW", static_cast<uint32_t>(st.lBoxFwVersion), true);
    }
}

// The card and box data a cache entry shares with a record (both ways).
template <class FROM, class TO>
void CopyCardData(const FROM& from, TO& to)
{
    // Address, instance and interface are left out on purpose of this copy, so the target keeps
    // its identity when the rewrite fills in stored data.
    to.lCardType = from.lCardType;
    to.lSerialNumber = from.lSerialNumber;
    to.llBoxMac = from.llBoxMac;
    to.lBoxType = from.lBoxType;
    to.lBoxSerial = from.lBoxSerial;
    to.lBoxFwVersion = from.lBoxFwVersion;
}

QByteArray EntryKey(const QByteArray& sAddress, uint32_t dwInstance)
{
    return sAddress + '#' + QByteArray::number(dwInstance);
}

// An open that failed this way tells neither type nor serial number nor box data.
bool OpenFailedBlind(const CARDINFO& stCard)
{
    return stCard.bPowerCycleNeeded || stCard.bNetworkTimeout || stCard.bOpenError;
}

} // namespace

QByteArray RemoteCacheSectionName(int32_t lIndex)
{
    // Pads but does not cut: index 0 gives 01, index 99 gives 100.
    return QByteArray(kSectionPrefix) + QByteArray::number(lIndex + 1).rightJustified(2, '0');
}

QVector<REMOTECACHEENTRY> ReadRemoteCardCache()
{
    // One look at the section names spares a file pass per missing number.
    std::vector<std::string> vecNames;
    SetupSectionNames(&vecNames);
    QSet<QByteArray> setNames;
    for (const std::string& sName : vecNames)
        setNames.insert(QByteArray(sName.c_str()));
    QVector<REMOTECACHEENTRY> listEntries;
    // The position in the result is not the section index: with sections 01 and 03 present, the
    // card of 03 lands at position 1.
    for (int32_t i = 0; i < REMOTE_CACHE_MAX; ++i) {
        REMOTECACHEENTRY st;
        if (setNames.contains(RemoteCacheSectionName(i)) && ReadEntry(i, &st))
            listEntries.append(st);
    }
    return listEntries;
}

// Address, instance and interface come from the resource string alone, not from pszIP or
// lInstance; on failure *pstEntry is not written.
bool CacheEntryOfRecord(const CARDINFO& stCard, REMOTECACHEENTRY* pstEntry)
{
    VISARESOURCE stResource;
    if (!ParseVisaResource(stCard.pszVISA, &stResource))
        return false;
    REMOTECACHEENTRY st;
    st.dwInterface = stResource.dwInterface;
    st.sAddress = stResource.sAddress;
    st.dwInstance = stResource.dwInstance;
    CopyCardData(stCard, st);
    *pstEntry = st;
    return true;
}

// The record is created with new and passes to the caller. It has no tree node yet.
CARDINFO* NewCachedRecord(const REMOTECACHEENTRY& st)
{
    CARDINFO* pstCard = new CARDINFO();
    pstCard->pszDeviceName = st.sAddress;
    pstCard->pszIP = st.sAddress;
    pstCard->pszVISA = FormatVisaResource(st.dwInterface, st.sAddress, st.dwInstance);
    pstCard->lInstance = static_cast<int32_t>(st.dwInstance);
    CopyCardData(st, *pstCard);
    return pstCard;
}

void WriteRemoteCardCache(int32_t lIndex, const CARDINFO* pstCard)
{
    REMOTECACHEENTRY st;
    if (pstCard && CacheEntryOfRecord(*pstCard, &st))
        WriteEntry(lIndex, st);
}

void RewriteRemoteCardCache(const CardList& listRemote, const CardList& listCached)
{
    // What is stored now, for the records that could not read their own data.
    QHash<QByteArray, REMOTECACHEENTRY> mapStored;
    for (const REMOTECACHEENTRY& st : ReadRemoteCardCache()) {
        const QByteArray sKey = EntryKey(st.sAddress, st.dwInstance);
        if (!mapStored.contains(sKey))
            mapStored.insert(sKey, st);
    }

    QVector<REMOTECACHEENTRY> listWrite;
    QSet<QByteArray> setWritten;
    auto Add = [&](const CARDINFO* pstCard, bool bRemote) {
        REMOTECACHEENTRY st;
        if (!pstCard || !CacheEntryOfRecord(*pstCard, &st))
            return;
        const QByteArray sKey = EntryKey(st.sAddress, st.dwInstance);
        if (setWritten.contains(sKey))
            return;
        if (bRemote && OpenFailedBlind(*pstCard) && mapStored.contains(sKey)) {
            CopyCardData(mapStored[sKey], st);
        }
        setWritten.insert(sKey);
        listWrite.append(st);
    };
    for (const CARDINFO* pstCard : listRemote)
        Add(pstCard, true);
    for (const CARDINFO* pstCard : listCached)
        Add(pstCard, false);

    std::vector<std::string> vecNames;
    SetupSectionNames(&vecNames);
    for (const std::string& sName : vecNames) {
        if (sName.compare(0, strlen(kSectionPrefix), kSectionPrefix) == 0)
            SetupDeleteSection(sName.c_str());
    }

    if (listWrite.size() > REMOTE_CACHE_MAX) {
        WriteErrorLine("the remote-card cache holds %d cards; %d entries dropped", REMOTE_CACHE_MAX,
                       listWrite.size() - REMOTE_CACHE_MAX);
        listWrite.resize(REMOTE_CACHE_MAX);
    }
    for (int i = 0; i < listWrite.size(); ++i)
        WriteEntry(i, listWrite.at(i));
}

bool FindCachedTypeAndSerial(const QByteArray& sAddress, uint32_t dwInstance, int32_t* plCardType,
                             int32_t* plSerialNumber)
{
    // Reads the setup file anew on each call. Comparing addresses as text is enough because stored
    // addresses have no leading zeros, so each has one spelling.
    for (const REMOTECACHEENTRY& st : ReadRemoteCardCache()) {
        if (st.sAddress == sAddress && st.dwInstance == dwInstance) {
            *plCardType = st.lCardType;
            *plSerialNumber = st.lSerialNumber;
            return true;
        }
    }
    return false;
}
