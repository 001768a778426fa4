// The remembered remote cards in the driver setup file: one section
// "Remote Card # NN" (NN = 01, 02, ...) per card with the keys "NIC", "IP",
// "Inst", "Type", "SN" and, when known, "MAC", "TarvioType", "TarvioSN",
// "TarvioFW". Sections whose address, instance or interface number is not
// valid are skipped with a line on stderr; nothing else is touched.
#ifndef ZELM_REMOTECACHE_H
#define ZELM_REMOTECACHE_H

#include <QByteArray>
#include <QVector>
#include <cstdint>

#include "devices/cardinfo.h"

// Sections read back: 01 to 50.
#define REMOTE_CACHE_MAX 50

// One cached card as the section stores it.
struct REMOTECACHEENTRY {
    uint32_t dwInterface = 0;
    QByteArray sAddress;
    uint32_t dwInstance = 0;
    int32_t lCardType = 0;
    int32_t lSerialNumber = 0;
    int64_t llBoxMac = 0;
    int32_t lBoxType = 0;
    int32_t lBoxSerial = 0;
    int32_t lBoxFwVersion = 0;
};

// "Remote Card # 07" for lIndex 6.
QByteArray RemoteCacheSectionName(int32_t lIndex);

// The valid entries of the sections 01 to 50 in number order; gaps are skipped.
QVector<REMOTECACHEENTRY> ReadRemoteCardCache();

// The cache entry of a remote or cached record; false when its resource string is not valid.
bool CacheEntryOfRecord(const CARDINFO& stCard, REMOTECACHEENTRY* pstEntry);

// A cached record: address in pszDeviceName and pszIP, the resource string
// "TCPIP[<nic>]::<address>::inst<n>::INSTR" in pszVISA, and the cached data.
CARDINFO* NewCachedRecord(const REMOTECACHEENTRY& stEntry);

// Writes one record into section lIndex + 1 (created when missing); the
// section is not emptied first.
void WriteRemoteCardCache(int32_t lIndex, const CARDINFO* pstCard);

// The one rewrite of the cache: every "Remote Card # ..." section goes, whatever
// its number; then the remote records and after them the cached records are
// written as 01, 02, ..., each (address, instance) once, a remote record before
// a cached one, at most 50 (the rest is dropped with a line on stderr). A
// remote record whose open failed without telling type and serial number (power
// cycle, time-out, other errors) keeps the stored type, serial number, MAC and
// box keys of its entry.
void RewriteRemoteCardCache(const CardList& listRemote, const CardList& listCached);

// Type and serial number of the first stored entry of this address and
// instance (sections 01 to 50); false when there is none.
bool FindCachedTypeAndSerial(const QByteArray& sAddress, uint32_t dwInstance, int32_t* plCardType,
                             int32_t* plSerialNumber);

#endif
