#include "mainwindow/actionstate.h"

#include "devices/cardinfo.h"
#include "devices/devicetree.h"

#include <QStringList>

// ----- actions -----

namespace {

struct ACTIONINFO {
    const char* pszMenuText;
    const char* pszIcon;
    QKeySequence::StandardKey eShortcut;
};

// Stands for "no shortcut" in the table and is also what ActionShortcutHint answers for an invalid
// action.
const QKeySequence::StandardKey NOKEY = QKeySequence::UnknownKey;

// Indexed by ZELMACTION.
const ACTIONINFO g_astActions[ACTION_COUNT] = {
    {"Add demo device", "adddemo.png", NOKEY},                            // ACTION_ADDDEMO
    {"Edit demo device", "editdemo.png", NOKEY},                          // ACTION_EDITDEMO
    {"Delete demo device", "delete_enabled.png", QKeySequence::Delete},   // ACTION_DELETEDEMO
    {"Calibration", "calibration.png", NOKEY},                            // ACTION_CALIBRATION
    {"Firmware Update", "firmware_update.png", NOKEY},                    // ACTION_FWUPDATE
    {"Switch Firmware", "switch_firmware.png", NOKEY},                    // ACTION_FWSWITCH
    {"Memory Test", "chip.png", NOKEY},                                   // ACTION_MEMTEST
    {"Monitor", "monitor.png", NOKEY},                                    // ACTION_MONITOR
    {"Transfer Speed Test", "speedtest.png", NOKEY},                      // ACTION_SPEEDTEST
    {"Identification", "identification.png", NOKEY},                      // ACTION_IDENTIFICATION
    {"Refresh", "", QKeySequence::Refresh},                               // ACTION_REFRESH
    {"Download Manual / Datasheet", "document.png", NOKEY},               // ACTION_DOCUMENT
    {"Tarvio Discovery", "discovery.png", NOKEY},                         // ACTION_DISCOVERY
    {"Update cached card", "updatecachedcard.png", NOKEY},                // ACTION_UPDATECACHED
    {"Delete cached card", "delete_enabled.png", QKeySequence::Delete},   // ACTION_DELETECACHED
    {"Remove remote device", "delete_enabled.png", QKeySequence::Delete}, // ACTION_REMOVEREMOTE
    {"Wake remote device", "", NOKEY},                                    // ACTION_WAKE
    {"Map remote device", "", NOKEY},                                     // ACTION_MAPREMOTE
    {"Open Web Interface", "", NOKEY},                                    // ACTION_WEBINTERFACE
    {"Start Tarvio Monitor", "", NOKEY},                                  // ACTION_TARVIOMONITOR
    {"Start Tarvio Monitor", "", NOKEY},                                  // ACTION_TARVIOMONITOR_OLDFW
    {"Expand", "", NOKEY},                                                // ACTION_EXPAND
    {"Collapse", "", NOKEY},                                              // ACTION_COLLAPSE
    {"Start Travix6", "travix6.png", NOKEY},                              // ACTION_TRAVIX6
    {"Start Remote Server", "", NOKEY},                                   // ACTION_REMOTESERVER
    {"Disable Hexa-Sync", "", NOKEY},                                     // ACTION_HEXASYNC
    {"IP Address", "", NOKEY},                                            // ACTION_COPYIP
    {"VISA String", "", NOKEY},                                           // ACTION_COPYVISA
    {"", "", NOKEY},                                                      // ACTION_DELETEDEVICE
    {"", "", NOKEY},                                                      // ACTION_ADDTARVIOMANUALLY
    {"", "", NOKEY},                                                      // ACTION_DELETEDEMOCARDS
    {"", "", NOKEY},                                                      // ACTION_DELETEDEMODEVICE
};

// Guards each table access. ACTION_COUNT counts as invalid on purpose: ButtonAction and
// DeleteButtonAction return it to say "no action", and it must not index the table.
bool ValidAction(ZELMACTION eAction)
{
    return eAction >= 0 && eAction < ACTION_COUNT;
}

} // namespace

// Empty both for an invalid action and for the valid ones whose row has no text, such as
// ACTION_DELETEDEVICE, so an empty result does not prove the action invalid.
QString ActionMenuText(ZELMACTION eAction)
{
    return ValidAction(eAction) ? QString::fromLatin1(g_astActions[eAction].pszMenuText) : QString();
}

// Builds a Qt resource path: "speedtest.png" becomes ":/resources/images/speedtest.png". A row
// with an empty icon name gives an empty string and not the bare folder, so the caller can test
// for "no icon".
QString ActionIcon(ZELMACTION eAction)
{
    if (!ValidAction(eAction) || !*g_astActions[eAction].pszIcon)
        return QString();
    return QStringLiteral(":/resources/images/") + QString::fromLatin1(g_astActions[eAction].pszIcon);
}

// Several actions share QKeySequence::Delete, so the key alone does not tell which of them is
// meant.
QKeySequence::StandardKey ActionShortcutHint(ZELMACTION eAction)
{
    return ValidAction(eAction) ? g_astActions[eAction].eShortcut : NOKEY;
}

// ----- facts -----

namespace {

// The node's own address key: ROLE_HOSTKEY when it holds a value, else the column-0 text.
QString HostKeyOf(QTreeWidgetItem* poNode, bool bFallBackToText)
{
    if (!poNode)
        return QString();
    const QString sKey = poNode->data(0, ROLE_HOSTKEY).toString();
    // With bFallBackToText false an empty key is returned as it is, so the caller gets no address
    // instead of a display text.
    if (!sKey.isEmpty() || !bFallBackToText)
        return sKey;
    return poNode->text(0);
}

// Nearest host or demo-box node at or above the item.
QTreeWidgetItem* BoxNodeOf(QTreeWidgetItem* poItem)
{
    for (QTreeWidgetItem* po = poItem; po; po = po->parent()) {
        if (po->type() == ITEMTYPE_HOST || po->type() == ITEMTYPE_DEMOBOX)
            return po;
    }
    return nullptr;
}

// The first child of the type whose record has a LAN-box type; with bLastAsFallback
// the last record examined when none has one.
const CARDINFO* BoxRecordAmong(QTreeWidgetItem* poHost, int lType, const RecordResolver& fnRecordOf,
                               bool bLastAsFallback)
{
    // A missing host or an empty resolver is a normal case and gives no record; callers can pass
    // the result of an ancestor search unchecked.
    if (!poHost || !fnRecordOf)
        return nullptr;
    const CARDINFO* pstLast = nullptr;
    for (int i = 0; i < poHost->childCount(); ++i) {
        QTreeWidgetItem* poChild = poHost->child(i);
        if (poChild->type() != lType)
            continue;
        const CARDINFO* pstRecord = fnRecordOf(poChild);
        if (!pstRecord)
            continue;
        // The first record with a LAN-box type ends the search. With three children whose lBoxType
        // is 0, 0 and 2 the third is returned; with 0 and 0 the second is returned if
        // bLastAsFallback is set, else null. Children without a record are passed over and never
        // become the fallback.
        if (pstRecord->lBoxType != 0)
            return pstRecord;
        pstLast = pstRecord;
    }
    return bLastAsFallback ? pstLast : nullptr;
}

} // namespace

// Collects what the button and menu rules need to know. Two nodes matter: lItemType describes the
// current item and drives the context menu, while lButtonType describes the card's own node, if
// there is one, and drives the buttons. The facts keep pointers to the records, not copies, so
// they must not outlive them. bTravixPathSet and bHexasyncDisabled are read by the context menu
// but not set here; the caller has to fill them in.
ITEMFACTS GatherItemFacts(QTreeWidgetItem* poCurrentItem, const CARDINFO* pstCurrentCard,
                          const RecordResolver& fnRecordOf)
{
    ITEMFACTS stFacts;
    stFacts.pstCard = pstCurrentCard;
    stFacts.lItemType = poCurrentItem ? poCurrentItem->type() : 0;

    // The current card's node takes precedence over the current item, so the buttons follow the
    // card even when another node is selected. poCardItem must point to a live tree item, as its
    // type is read right below.
    QTreeWidgetItem* poButtonNode = poCurrentItem;
    if (pstCurrentCard && pstCurrentCard->poCardItem)
        poButtonNode = pstCurrentCard->poCardItem;
    // With neither an item nor a card node the buttons behave as if the local node were selected.
    stFacts.lButtonType = poButtonNode ? poButtonNode->type() : static_cast<int>(ITEMTYPE_LOCAL);

    // A remote card counts as in a box only when its host node has an ITEMTYPE_BOXINFO node below
    // it; for local cards the flag is not set here.
    if (pstCurrentCard && pstCurrentCard->bRemote && pstCurrentCard->poCardItem) {
        QTreeWidgetItem* poHost = FindAncestorOfType(pstCurrentCard->poCardItem, ITEMTYPE_HOST);
        stFacts.bInBox = poHost && FindDescendantOfType(poHost, ITEMTYPE_BOXINFO, 0);
    }
    stFacts.bCachedCardsExist = !CollectCachedCardItems(poButtonNode).isEmpty();
    stFacts.bInHost = FindAncestorOfType(poCurrentItem, ITEMTYPE_HOST) != nullptr;
    stFacts.bCardBelowItem = FindDescendantOfType(poCurrentItem, ITEMTYPE_CARD, 0) != nullptr;
    stFacts.bHasChildren = poCurrentItem && poCurrentItem->childCount() > 0;

    // One card found below the group stands for all of it: the group counts as demo when that
    // card's record has a nonzero lDemoCard. A group without a card or a record is not a demo
    // group.
    if (poButtonNode && poButtonNode->type() == ITEMTYPE_SYNCGROUP && fnRecordOf) {
        QTreeWidgetItem* poFirst = FindDescendantOfType(poButtonNode, ITEMTYPE_CARD, 0);
        const CARDINFO* pstFirst = poFirst ? fnRecordOf(poFirst) : nullptr;
        stFacts.bDemoGroup = pstFirst && pstFirst->lDemoCard != 0;
    }

    // Address and box record depend on the current item, not on the button node, because only the
    // context menu uses them.
    switch (stFacts.lItemType) {
    case ITEMTYPE_HOST:
        stFacts.sAddress = HostKeyOf(poCurrentItem, true);
        // Present cards are asked first and cached cards only when none of them has a box type.
        // Without the fallback a host holding only records with lBoxType 0 gets no box record, and
        // its menu then has no web interface or monitor entry.
        stFacts.pstBoxRecord = BoxRecordAmong(poCurrentItem, ITEMTYPE_CARD, fnRecordOf, false);
        if (!stFacts.pstBoxRecord)
            stFacts.pstBoxRecord = BoxRecordAmong(poCurrentItem, ITEMTYPE_CACHEDCARD, fnRecordOf, false);
        break;
    case ITEMTYPE_CARD:
        if (pstCurrentCard) {
            stFacts.sAddress = QString::fromLatin1(pstCurrentCard->pszIP);
            // Here the last record examined is accepted as fallback, so a remote card can have a
            // box record even when lBoxType is 0 for every card of its host.
            if (pstCurrentCard->bRemote)
                stFacts.pstBoxRecord = BoxRecordAmong(FindAncestorOfType(poCurrentItem, ITEMTYPE_HOST),
                                                      ITEMTYPE_CARD, fnRecordOf, true);
        }
        break;
    case ITEMTYPE_CACHEDCARD:
        if (pstCurrentCard)
            stFacts.sAddress = QString::fromLatin1(pstCurrentCard->pszIP);
        break;
    case ITEMTYPE_BOXINFO: {
        // The box node may be missing; HostKeyOf and BoxRecordAmong both accept null and then
        // leave the address empty and the record null.
        QTreeWidgetItem* poHost = BoxNodeOf(poCurrentItem);
        stFacts.sAddress = HostKeyOf(poHost, false);
        stFacts.pstBoxRecord = BoxRecordAmong(poHost, ITEMTYPE_CARD, fnRecordOf, false);
        break;
    }
    default:
        break;
    }
    return stFacts;
}

// ----- buttons -----

namespace {

// The record's fields reduced to yes/no answers, shared by the button rules and the card menu so
// that both judge a card by the same terms.
struct CARDFACTS {
    bool bDemo, bInUse, bRestricted, bFailed, bRemote, bInBox, bDemoBox, bNewSeries, bUsable, bCalibratable;
};

CARDFACTS CardFacts(const CARDINFO& stCard, bool bInBox)
{
    CARDFACTS st;
    st.bDemo = stCard.lDemoCard != 0;
    st.bInUse = stCard.bInUse;
    st.bRestricted = stCard.bAccessRestricted;
    st.bFailed = stCard.bOpenError || stCard.bPowerCycleNeeded || stCard.bNetworkTimeout;
    st.bRemote = stCard.bRemote;
    st.bInBox = st.bRemote && bInBox;
    st.bDemoBox = stCard.IsDemoBoxMember();
    const int lSeries = stCard.Series();
    st.bNewSeries = IsNewerSeries(lSeries);
    st.bUsable = !st.bDemo && !st.bInUse && !st.bRestricted && !st.bFailed;
    const bool bAnalogIn = stCard.lFncType == 1 && (stCard.stAnalogPath[0].lPathFeatures & 0x7000);
    const bool bAnalogOut =
        stCard.lFncType == 2 && (static_cast<uint32_t>(stCard.llOnboardCalibDate & 0xFFFFFFFF) & 0xC00u);
    st.bCalibratable = bAnalogIn || bAnalogOut;
    return st;
}

// Writes a definite state and so replaces BUTTON_UNCHANGED. The button is used as an index without
// a check, so it must be below BUTTON_COUNT.
void Set(BUTTONSTATES& st, ACTIONBUTTON eButton, bool bEnabled)
{
    st.aeState[eButton] = bEnabled ? BUTTON_ENABLED : BUTTON_DISABLED;
}

// The buttons that depend on the selected node. Delete is missing because its text changes along
// with its state; add demo, discovery and add manually are missing because the selection does not
// affect them.
const ACTIONBUTTON g_aeCardButtons[] = {BUTTON_EDITDEMO, BUTTON_CALIBRATION, BUTTON_FWUPGRADE, BUTTON_FWSWITCH,
                                        BUTTON_MONITOR,  BUTTON_MEMTEST,     BUTTON_CARDID,    BUTTON_SPEEDTEST,
                                        BUTTON_UPDATECACHED};

// Gives a branch a known starting point, after which it switches single buttons on. Later calls
// win, so this must come before the individual Set calls.
void SetAllCardButtons(BUTTONSTATES& st, bool bEnabled)
{
    for (ACTIONBUTTON eButton : g_aeCardButtons)
        Set(st, eButton, bEnabled);
}

} // namespace

// The names are listed in the order of ACTIONBUTTON, so a new button needs its name at the same
// position. Out-of-range values give an empty string.
QString ButtonName(ACTIONBUTTON eButton)
{
    static const char* const s_apszNames[BUTTON_COUNT] = {
        "EditDemo", "Calibration", "FWUpgrade", "FWSwitch", "Monitor", "MemTest", "CardID",
        "SpeedTest", "UpdateCached", "Delete", "AddDemo", "Discovery", "AddTarvioManually"};
    return (eButton >= 0 && eButton < BUTTON_COUNT) ? QString::fromLatin1(s_apszNames[eButton]) : QString();
}

BUTTONSTATES ComputeButtonStates(const ITEMFACTS& stFacts)
{
    BUTTONSTATES st;
    for (BUTTONSTATE& e : st.aeState)
        e = BUTTON_UNCHANGED;

    switch (stFacts.lButtonType) {
    case ITEMTYPE_CARD: {
        if (!stFacts.pstCard) {
            // A card node without a known record: nothing can work on it.
            SetAllCardButtons(st, false);
            Set(st, BUTTON_DELETE, false);
            st.sDeleteText = QStringLiteral("Delete Demo Device");
            break;
        }
        const CARDFACTS c = CardFacts(*stFacts.pstCard, stFacts.bInBox);
        Set(st, BUTTON_EDITDEMO, c.bDemo && !c.bInUse && !c.bDemoBox);
        Set(st, BUTTON_CALIBRATION, c.bUsable && c.bCalibratable);
        Set(st, BUTTON_FWUPGRADE, c.bUsable && (!c.bRemote || c.bInBox));
        // Variants exist on the newer series only.
        Set(st, BUTTON_FWSWITCH,
            !c.bInUse && !c.bRestricted && !c.bFailed && c.bNewSeries && (!c.bRemote || c.bInBox));
        Set(st, BUTTON_MONITOR, c.bUsable && (c.bNewSeries || c.bInBox));
        Set(st, BUTTON_MEMTEST, c.bUsable);
        Set(st, BUTTON_CARDID, c.bUsable && (c.bNewSeries || c.bInBox));
        Set(st, BUTTON_SPEEDTEST, !c.bInUse && !c.bRestricted && !c.bFailed);
        Set(st, BUTTON_UPDATECACHED, false);
        if (c.bRemote) {
            st.sDeleteText = QStringLiteral("Remove Device");
            Set(st, BUTTON_DELETE, true);
        } else {
            st.sDeleteText = QStringLiteral("Delete Demo Device");
            Set(st, BUTTON_DELETE, c.bDemo && !c.bInUse && !c.bDemoBox);
        }
        break;
    }
    case ITEMTYPE_CACHEDCARD:
        SetAllCardButtons(st, false);
        Set(st, BUTTON_SPEEDTEST, true);
        Set(st, BUTTON_UPDATECACHED, true);
        st.sDeleteText = QStringLiteral("Delete cached card");
        Set(st, BUTTON_DELETE, true);
        break;
    case ITEMTYPE_BOXINFO:
        SetAllCardButtons(st, false);
        Set(st, BUTTON_CARDID, true);
        Set(st, BUTTON_SPEEDTEST, true);
        break;
    case ITEMTYPE_LOCAL:
    case ITEMTYPE_REMOTE:
    case ITEMTYPE_HOST:
    case ITEMTYPE_SYNCGROUP:
    case ITEMTYPE_DEMOBOX:
        SetAllCardButtons(st, false);
        Set(st, BUTTON_CARDID, stFacts.bInHost && !stFacts.bCachedCardsExist);
        Set(st, BUTTON_SPEEDTEST, true);
        Set(st, BUTTON_UPDATECACHED, stFacts.bCachedCardsExist);
        if (stFacts.lButtonType == ITEMTYPE_DEMOBOX
            || (stFacts.lButtonType == ITEMTYPE_SYNCGROUP && stFacts.bDemoGroup)) {
            st.sDeleteText = QStringLiteral("Delete Demo Devices");
            Set(st, BUTTON_DELETE, true);
        } else if (stFacts.lButtonType == ITEMTYPE_REMOTE) {
            st.sDeleteText = QStringLiteral("Delete cached card");
            Set(st, BUTTON_DELETE, stFacts.bCachedCardsExist);
        } else if (stFacts.lButtonType == ITEMTYPE_HOST) {
            if (stFacts.bCardBelowItem) {
                st.sDeleteText = QStringLiteral("Remove Device");
                Set(st, BUTTON_DELETE, true);
            } else {
                st.sDeleteText = QStringLiteral("Delete cached card");
                Set(st, BUTTON_DELETE, stFacts.bCachedCardsExist);
            }
        } else {
            st.sDeleteText = QStringLiteral("Delete Demo Device");
            Set(st, BUTTON_DELETE, false);
        }
        break;
    default:
        break;
    }
    // Where the Delete button would delete nothing (a LAN-box row, say) it is
    // off, whatever the item before left it at.
    if (DeleteButtonAction(stFacts) == ACTION_COUNT)
        Set(st, BUTTON_DELETE, false);
    return st;
}

// Names the action behind the delete button for the same facts that gave it its text in
// ComputeButtonStates; a change to one needs the matching change in the other. It does not check
// whether the button is enabled: a sync group of real cards also yields ACTION_DELETEDEMODEVICE.
// ACTION_COUNT means there is nothing to delete.
ZELMACTION DeleteButtonAction(const ITEMFACTS& stFacts)
{
    switch (stFacts.lButtonType) {
    case ITEMTYPE_REMOTE:
    case ITEMTYPE_CACHEDCARD:
        return ACTION_DELETECACHED;
    case ITEMTYPE_HOST:
        return stFacts.bCardBelowItem ? ACTION_REMOVEREMOTE : ACTION_DELETECACHED;
    case ITEMTYPE_CARD:
        // A card node without a record is treated like a local card.
        return stFacts.pstCard && stFacts.pstCard->bRemote ? ACTION_REMOVEREMOTE : ACTION_DELETEDEMODEVICE;
    case ITEMTYPE_SYNCGROUP:
    case ITEMTYPE_DEMOBOX:
        return ACTION_DELETEDEMODEVICE;
    default:
        return ACTION_COUNT;
    }
}

// ----- context menu -----

namespace {

// Appends entries in display order and nothing more. It does not merge separators, so two may
// stand next to each other or one may end the list when the entries between them are left out.
class CMenuBuilder
{
public:
    void Add(ZELMACTION eAction, const QString& sAddress = QString())
    {
        MENUENTRY st;
        st.eAction = eAction;
        st.sAddress = sAddress;
        m_oEntries.append(st);
    }
    void AddCheckable(ZELMACTION eAction, bool bChecked)
    {
        MENUENTRY st;
        st.eAction = eAction;
        st.bCheckable = true;
        st.bChecked = bChecked;
        m_oEntries.append(st);
    }
    void Separator()
    {
        MENUENTRY st;
        st.eKind = MENU_SEPARATOR;
        m_oEntries.append(st);
    }
    void CopySubmenu()
    {
        MENUENTRY st;
        st.eKind = MENU_COPYSUBMENU;
        m_oEntries.append(st);
    }
    // Begins with a separator but does not end with one, so a caller that wants its next entries
    // set apart must add its own.
    void CommonBlock()
    {
        Separator();
        Add(ACTION_SPEEDTEST);
        Separator();
        Add(ACTION_DISCOVERY);
    }
    // The monitor entry for the box record (none without one).
    void MonitorEntry(const CARDINFO* pstBoxRecord, const QString& sAddress)
    {
        if (!pstBoxRecord)
            return;
        // Box firmware 12 and below gets the old-firmware action, which carries no address; from
        // 13 on the normal action is added with the address.
        if (pstBoxRecord->lBoxFwVersion < 13)
            Add(ACTION_TARVIOMONITOR_OLDFW);
        else
            Add(ACTION_TARVIOMONITOR, sAddress);
    }
    QVector<MENUENTRY> m_oEntries;
};

void CardMenu(CMenuBuilder& b, const ITEMFACTS& f)
{
    b.Add(ACTION_ADDDEMO);
    if (!f.pstCard) {
        b.CommonBlock();
        return;
    }
    const CARDINFO& stCard = *f.pstCard;
    const CARDFACTS c = CardFacts(stCard, f.bInBox);
    if (c.bDemo && !c.bInUse && !c.bDemoBox) {
        b.Add(ACTION_EDITDEMO);
        b.Add(ACTION_DELETEDEMO);
    }
    b.Separator();
    if (!c.bDemo && !c.bInUse && !c.bFailed && stCard.lFncType == 1
        && (stCard.stAnalogPath[0].lPathFeatures & 0x7000))
        b.Add(ACTION_CALIBRATION);
    if (!c.bInUse && !c.bFailed) {
        if (c.bNewSeries)
            b.Add(ACTION_FWSWITCH);
        if (!c.bDemo) {
            if (!c.bRemote) {
                b.Add(ACTION_FWUPDATE);
                if (stCard.lFeatures & FEAT_REMOTE_SERVER)
                    b.Add(ACTION_REMOTESERVER);
            }
            if (c.bNewSeries || c.bInBox)
                b.Add(ACTION_IDENTIFICATION);
            b.Add(ACTION_MEMTEST);
            if (c.bNewSeries || c.bRemote)
                b.Add(ACTION_MONITOR);
        }
        b.Add(ACTION_SPEEDTEST);
    }
    b.Separator();
    b.Add(ACTION_DOCUMENT);
    if (f.bTravixPathSet) {
        b.Separator();
        b.Add(ACTION_TRAVIX6);
    }
    b.Separator();
    b.Add(ACTION_DISCOVERY);
    if (c.bRemote) {
        if (c.bInBox)
            b.Add(ACTION_WEBINTERFACE, f.sAddress);
        b.MonitorEntry(f.pstBoxRecord, f.sAddress);
        b.Separator();
        b.Add(ACTION_MAPREMOTE);
        b.Separator();
        b.Add(ACTION_REMOVEREMOTE);
    }
}

} // namespace

// Chooses the entries by lItemType, the node itself, where the buttons go by lButtonType. The two
// can therefore describe different nodes while a card is current.
QVector<MENUENTRY> ComputeContextMenu(const ITEMFACTS& f)
{
    CMenuBuilder b;
    switch (f.lItemType) {
    case ITEMTYPE_LOCAL:
    case ITEMTYPE_SYNCGROUP:
        b.Add(ACTION_ADDDEMO);
        if (f.lItemType == ITEMTYPE_SYNCGROUP)
            b.Add(ACTION_DELETEDEMO);
        b.CommonBlock();
        if (f.lItemType == ITEMTYPE_SYNCGROUP) {
            b.Separator();
            b.AddCheckable(ACTION_HEXASYNC, f.bHexasyncDisabled);
        }
        b.Separator();
        b.Add(ACTION_REFRESH);
        break;
    case ITEMTYPE_REMOTE:
        b.Add(ACTION_ADDDEMO);
        b.CommonBlock();
        b.Separator();
        b.Add(ACTION_MAPREMOTE);
        b.Separator();
        // When there are cached cards, updating and deleting them take the place of the refresh
        // entry.
        if (f.bCachedCardsExist) {
            b.Add(ACTION_UPDATECACHED);
            b.Add(ACTION_DELETECACHED);
        } else {
            b.Add(ACTION_REFRESH);
        }
        break;
    case ITEMTYPE_HOST:
        b.CopySubmenu();
        b.Separator();
        b.Add(ACTION_ADDDEMO);
        b.CommonBlock();
        if (f.pstBoxRecord) {
            b.Add(ACTION_WEBINTERFACE, f.sAddress);
            b.MonitorEntry(f.pstBoxRecord, f.sAddress);
        }
        // Cached cards take precedence over the box record: with both present the host offers
        // wake, update and delete, but neither identification nor removal.
        if (f.bCachedCardsExist) {
            b.Add(ACTION_WAKE);
            b.Separator();
            b.Add(ACTION_UPDATECACHED);
            b.Add(ACTION_DELETECACHED);
        } else if (f.pstBoxRecord) {
            b.Add(ACTION_IDENTIFICATION);
            b.Separator();
            b.Add(ACTION_REMOVEREMOTE);
        }
        b.Separator();
        b.Add(ACTION_REFRESH);
        break;
    case ITEMTYPE_CARD:
        CardMenu(b, f);
        b.Separator();
        b.Add(ACTION_REFRESH);
        break;
    case ITEMTYPE_CACHEDCARD:
        b.Add(ACTION_ADDDEMO);
        b.CommonBlock();
        b.Add(ACTION_WEBINTERFACE, f.sAddress);
        // GatherItemFacts collects no box record for a cached card, so there is no firmware
        // version to test and the normal monitor action is used directly.
        b.Add(ACTION_TARVIOMONITOR, f.sAddress);
        b.Add(ACTION_WAKE);
        b.Separator();
        b.Add(ACTION_MAPREMOTE);
        b.Separator();
        b.Add(ACTION_UPDATECACHED);
        b.Add(ACTION_DELETECACHED);
        b.Separator();
        b.Add(ACTION_REFRESH);
        break;
    case ITEMTYPE_BOXINFO:
        b.Add(ACTION_ADDDEMO);
        b.CommonBlock();
        b.Add(ACTION_WEBINTERFACE, f.sAddress);
        b.MonitorEntry(f.pstBoxRecord, f.sAddress);
        b.Add(ACTION_IDENTIFICATION);
        b.Separator();
        b.Add(ACTION_REMOVEREMOTE);
        b.Separator();
        b.Add(ACTION_REFRESH);
        break;
    case ITEMTYPE_DEMOBOX:
        b.Add(ACTION_ADDDEMO);
        b.Add(ACTION_DELETEDEMO);
        b.CommonBlock();
        b.Separator();
        b.Add(ACTION_REFRESH);
        break;
    default:
        break;
    }
    // Applies to every node type, including those the switch does not know, whose menu then starts
    // with a separator.
    if (f.bHasChildren) {
        b.Separator();
        b.Add(ACTION_EXPAND);
        b.Add(ACTION_COLLAPSE);
    }
    return b.m_oEntries;
}

// Gives the menu as one line of text with tidied separators: separator, Refresh, separator,
// separator, Expand, separator becomes "Refresh|---|Expand". The copy submenu has a "|" of its own
// inside its brackets, so the line cannot simply be split at that character.
QString DescribeMenu(const QVector<MENUENTRY>& oEntries)
{
    QStringList oParts;
    bool bPendingSeparator = false;
    for (const MENUENTRY& st : oEntries) {
        if (st.eKind == MENU_SEPARATOR) {
            // A separator is only remembered here and written when another entry follows. That
            // merges neighbours and drops a trailing one; the test for an empty list drops a
            // leading one.
            bPendingSeparator = !oParts.isEmpty();
            continue;
        }
        if (bPendingSeparator)
            oParts << QStringLiteral("---");
        bPendingSeparator = false;
        if (st.eKind == MENU_COPYSUBMENU) {
            oParts << QStringLiteral("Copy to clipboard[IP Address|VISA String]");
            continue;
        }
        QString sText = ActionMenuText(st.eAction);
        // Both monitor actions have the same menu text, so the suffix is what tells them apart in
        // the description.
        if (st.eAction == ACTION_TARVIOMONITOR_OLDFW)
            sText += QStringLiteral("<old firmware>");
        if (!st.sAddress.isEmpty())
            sText += QStringLiteral("(") + st.sAddress + QStringLiteral(")");
        if (st.bCheckable && st.bChecked)
            sText += QStringLiteral("[x]");
        oParts << sText;
    }
    return oParts.join(QLatin1Char('|'));
}

// ----- Delete key -----

namespace {

// Without a resolver or a record the node counts as not demo, which ends the scans below.
bool IsDemoNode(QTreeWidgetItem* poNode, const RecordResolver& fnRecordOf)
{
    const CARDINFO* pstRecord = fnRecordOf ? fnRecordOf(poNode) : nullptr;
    return pstRecord && pstRecord->lDemoCard != 0;
}

void AppendGroupMembers(QList<QTreeWidgetItem*>& rlist, QTreeWidgetItem* poGroup, const RecordResolver& fnRecordOf)
{
    for (int i = 0; i < poGroup->childCount(); ++i) {
        QTreeWidgetItem* poMember = poGroup->child(i);
        if (poMember->type() != ITEMTYPE_CARD)
            continue;
        // The first card that is not demo ends the scan of this group, and members after it are
        // not collected. Children of other types are merely skipped.
        if (!IsDemoNode(poMember, fnRecordOf))
            break;
        rlist.append(poMember);
    }
}

} // namespace

// Lists the demo cards below a sync group or the local node, in tree order. Null and any other
// node type, a single card included, give an empty list. The tree is not changed and still owns
// the items returned.
QList<QTreeWidgetItem*> DemoNodesForDelete(QTreeWidgetItem* poItem, const RecordResolver& fnRecordOf)
{
    QList<QTreeWidgetItem*> list;
    if (!poItem)
        return list;
    if (poItem->type() == ITEMTYPE_SYNCGROUP) {
        AppendGroupMembers(list, poItem, fnRecordOf);
        return list;
    }
    if (poItem->type() != ITEMTYPE_LOCAL)
        return list;
    for (int i = 0; i < poItem->childCount(); ++i) {
        QTreeWidgetItem* poChild = poItem->child(i);
        if (poChild->type() == ITEMTYPE_SYNCGROUP) {
            AppendGroupMembers(list, poChild, fnRecordOf);
        } else if (poChild->type() == ITEMTYPE_CARD) {
            // A card that is not demo directly below the local node ends the whole scan, including
            // sync groups after it. Inside a group such a card ends only that group, and the loop
            // goes on with the next child.
            if (!IsDemoNode(poChild, fnRecordOf))
                break;
            list.append(poChild);
        }
    }
    return list;
}
