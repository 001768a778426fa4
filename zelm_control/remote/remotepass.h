// The remote pass: turns resource strings into remote records. It opens the
// card behind each string, reads it (through the card reader of devices/),
// records why an open failed, links the cards of one LAN box to the box's
// data, sorts the records, reads the hubs of remote carriers and closes the
// handles again. No widgets:
// progress and the warning of a failed open go to the caller's callbacks.
#ifndef ZELM_REMOTEPASS_H
#define ZELM_REMOTEPASS_H

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

#include "devices/cardinfo.h"

class CRemotePass
{
public:
    typedef std::function<void(int lValue)> ProgressFn;
    typedef std::function<void(const QString& sText)> OpenFailedFn;

    // Appends one remote record per string to rlistRemote (none for a string
    // whose device does not exist, that is no valid resource string - a line
    // on the error output says so - or whose card has a record there
    // already), then sorts rlistRemote with LessRemoteCard and points the
    // cards of every LAN box of this pass at the box's data. A card that
    // opened keeps its handle in hDrv until CloseHandles. rlLibVersion is
    // refreshed by every card read.
    // pfnProgress gets i before the i-th string is opened; pfnOpenFailed gets
    // the warning's text for a card whose open failed with an error other
    // than no device, in use or access restricted, once its record is in
    // the list.
    static void OpenCards(CardList& rlistRemote, const QStringList& listsVISA, int32_t& rlLibVersion,
                          const ProgressFn& pfnProgress = ProgressFn(),
                          const OpenFailedFn& pfnOpenFailed = OpenFailedFn());
    // Reads the hub "sync<c>" of the c-th carrier of the list whose handle is
    // open (the hubs are numbered in list order) and closes the hubs again.
    static void ReadHubs(const CardList& listRemote);
    // Closes the handles the records still hold.
    static void CloseHandles(const CardList& listRemote);

    // Sort order of the remote records: address text, then instance.
    static bool LessRemoteCard(const CARDINFO* a, const CARDINFO* b);
    // True when a record of listRemote is open for this address and instance.
    static bool IsOpenAsRemote(const CardList& listRemote, const QByteArray& sAddress, int32_t lInstance);
    // Takes the cached records of rlistCached that are remote records of
    // listRemote now out of it and hands them to the caller, who frees them.
    static CardList TakeOpenAsRemote(CardList& rlistCached, const CardList& listRemote);

private:
    // Fills the record of the card whose open failed with dwError (not "no
    // device"); returns the advice of its warning, or null when it has none.
    static const char* ReadFailedOpen(CARDINFO* pstCard, uint32_t dwError, const QByteArray& sError,
                                      uint32_t dwInstance);
};

#endif
