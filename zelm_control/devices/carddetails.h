// The detail rows shown below a card node of the device tree, computed from
// the card's record alone (no driver call, no widgets).
#ifndef ZELM_CARDDETAILS_H
#define ZELM_CARDDETAILS_H

#include <QString>
#include <QVector>
#include <cstdint>

#include "devices/cardinfo.h"
#include "tables/cardtables.h"   // FAMILY_* bytes that change the details

// One row of the details. Rows are listed in the order they are created; a
// row hangs below the row with the index lParent, or below the card node (or
// host node for LAN-box rows) when lParent is -1.
struct DETAILROW {
    int lParent = -1;
    QString sLabel;            // column 0
    QString sValue;            // column 1
    QString sToolTip;          // both columns, when not empty
    bool bErrorValue = false;  // value drawn with a red brush, card node expanded
    bool bWarningIcon = false; // warning icon in column 0, ancestors expanded
};
// Moved by memory copy when the list grows (three implicitly shared strings).
Q_DECLARE_TYPEINFO(DETAILROW, Q_MOVABLE_TYPE);
typedef QVector<DETAILROW> DetailRows;

class CCardDetails
{
public:
    // The lists resolve the cards cabled to a synchronisation hub.
    CCardDetails(const CardList& listLocal, const CardList& listRemote);

    // Every detail row of one card, in display order.
    DetailRows Rows(const CARDINFO& stCard) const;
    // The same into rlistRows (emptied first): a list used for card after
    // card keeps its storage.
    void Rows(const CARDINFO& stCard, DetailRows& rlistRows) const;

    // The rows describing the LAN box that holds the card (lBoxType non-zero).
    static DetailRows BoxRows(const CARDINFO& stCard);

    // "TV..." model text of a LAN box, with "Demo " in front for a demo box.
    static QString BoxModelText(int32_t lBoxType, bool bDemo);

    // True when the card's main control logic runs its golden image.
    static bool GoldenImageRuns(const CARDINFO& stCard);

    // The text of the "Error" row; empty when the card has none.
    static QString ErrorText(const CARDINFO& stCard);

    // True when only "Error" and "handle name" are shown.
    static bool OnlyBasicRows(const CARDINFO& stCard);

    static QString Hex8(uint32_t dwValue);

    static int SmallHubSize(int lSeries);
    static int LargeHubSize(int lSeries);

private:
    void AddFirmwareRows(DetailRows& listRows, const CARDINFO& stCard) const;
    void AddModuleRows(DetailRows& listRows, const CARDINFO& stCard) const;
    void AddHubRows(DetailRows& listRows, const CARDINFO& stCard) const;
    void AddLocationRows(DetailRows& listRows, const CARDINFO& stCard) const;

    const CardList& m_listLocal;
    const CardList& m_listRemote;
};

#endif
