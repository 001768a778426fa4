// Reading device records from the driver: one card's record through its handle
// (or through the null handle right after the card's open failed), and the pass
// over the local and demo cards with their synchronisation hubs. No widgets:
// progress and the warning of a failed open go to the caller's callbacks.
#ifndef ZELM_CARDREADER_H
#define ZELM_CARDREADER_H

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>

#include "devices/cardinfo.h"

class CCardReader
{
public:
    typedef std::function<void(int lValue)> ProgressFn;
    typedef std::function<void(const QString& sText)> OpenFailedFn;

    // What a pass over the local and demo cards knows. The versions come in as
    // known before the pass and go out as the pass leaves them.
    struct LOCALCARDS {
        CardList listCards;                  // out: index n is "/dev/zelm" + n; the caller frees the records
        int32_t lKernelVersionOldgen = -1;   // the kernel driver's version word of the series 3-6 (-1: not read yet)
        int32_t lKernelVersionNewgen = -1;   // ... of the series 7-10
        int32_t lLibVersion = 0;             // the driver library's version word as the last card read gave it
        bool bBoundReached = false;          // out: MAX_LOCAL_DEVICES nodes were tried without the end of the list
    };

    // ---- one card ----
    // The register into the field; a register the driver does not answer leaves the field as it was.
    static void ReadReg(drv_handle hDrv, int32_t lRegister, int32_t& rlField);
    // Card type and serial number: every record that names a card has them read here.
    static void ReadTypeAndSerial(drv_handle hDrv, CARDINFO* pstCard);
    // Fills the record from the registers of the opened card; rlLibVersion is
    // refreshed from the card's handle on the way.
    static void ReadCardInfo(drv_handle hDrv, CARDINFO* pstCard, int32_t& rlLibVersion);
    // Type, serial number and demo flag of the card whose open just failed
    // (null handle); they belong to that card only until the next driver call.
    static void ReadOpenFailureBasics(CARDINFO* pstCard);
    // The LAN-box block of a card in a box (the null handle right after a failed open).
    static void ReadDemoBoxFields(drv_handle hDrv, CARDINFO* pstCard);
    // The driver's last error (code and text) after a failed call with this
    // handle (the null handle: a failed open, a call without a card).
    static uint32_t FetchDriverError(QByteArray& rsText, drv_handle hDrv = nullptr);
    // Text of the "Driver Open" warning for the device whose open failed with sError.
    static QString OpenFailedText(const QByteArray& sDevice, const QByteArray& sError, const char* pszAdvice);
    // The advice of that warning for a failure the log explains.
    static const char* const kLogFileAdvice;

    // ---- the local and demo cards ----
    // Opens "/dev/zelm0", "/dev/zelm1", ... until the driver reports no device
    // (at most MAX_LOCAL_DEVICES nodes) into records, a card that does not open
    // included; then the hub "sync<s>" of the s-th hub carrier in list order,
    // and the keys of the demo LAN boxes. Every handle it opened is closed again
    // before it returns. rstCards comes with an empty list and the versions
    // known so far.
    // pfnProgress gets 0 before the first open and the number of nodes tried
    // after every open; pfnOpenFailed gets the warning's text for a card whose
    // open failed with an error other than in use or power cycle, once the
    // record has read what the failed open still tells and before the next
    // driver call.
    static void ReadLocalCards(LOCALCARDS& rstCards, const ProgressFn& pfnProgress = ProgressFn(),
                               const OpenFailedFn& pfnOpenFailed = OpenFailedFn());
    // True when the driver has a device on the first node past the bound (a
    // list of exactly MAX_LOCAL_DEVICES devices is complete).
    static bool DeviceAfterBound();

private:
    // The record of the node whose open failed with dwError (not "no device").
    static CARDINFO* FailedOpenRecord(const QByteArray& sNode, uint32_t dwError, const QByteArray& sError,
                                      const OpenFailedFn& pfnOpenFailed);
    // The record of the opened card (its kernel version goes to rstCards).
    static CARDINFO* OpenedRecord(drv_handle hDrv, const QByteArray& sNode, LOCALCARDS& rstCards);
    // Reads the hubs of the carriers; returns the number of demo boxes keyed.
    static int ReadHubs(CardList& rlistCards, int lHubCarriers);
    // Demo-box members that no hub named get the key of their box.
    static void KeyDemoBoxesWithoutHub(CardList& rlistCards, int lDemoBoxes);
};

#endif
