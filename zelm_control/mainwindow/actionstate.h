// What the main window offers for the current device: the enabled state of the
// action buttons, the Delete button's text and the entries of the device
// tree's context menu. Pure functions of the facts about the current tree item
// and record (ITEMFACTS), so that the window only applies the result.
#ifndef ZELM_ACTIONSTATE_H
#define ZELM_ACTIONSTATE_H

#include <QKeySequence>
#include <QList>
#include <QString>
#include <QVector>
#include <cstdint>
#include <functional>

struct CARDINFO;
class QTreeWidgetItem;

// Every action the buttons, the context menu and the keys reach.
enum ZELMACTION {
    ACTION_ADDDEMO,
    ACTION_EDITDEMO,
    ACTION_DELETEDEMO,
    ACTION_CALIBRATION,
    ACTION_FWUPDATE,
    ACTION_FWSWITCH,
    ACTION_MEMTEST,
    ACTION_MONITOR,
    ACTION_SPEEDTEST,
    ACTION_IDENTIFICATION,
    ACTION_REFRESH,
    ACTION_DOCUMENT,
    ACTION_DISCOVERY,
    ACTION_UPDATECACHED,
    ACTION_DELETECACHED,
    ACTION_REMOVEREMOTE,
    ACTION_WAKE,
    ACTION_MAPREMOTE,
    ACTION_WEBINTERFACE,
    ACTION_TARVIOMONITOR,
    ACTION_TARVIOMONITOR_OLDFW,   // box firmware too old: explains instead
    ACTION_EXPAND,
    ACTION_COLLAPSE,
    ACTION_TRAVIX6,
    ACTION_REMOTESERVER,
    ACTION_HEXASYNC,
    ACTION_COPYIP,
    ACTION_COPYVISA,
    ACTION_DELETEDEVICE,          // the Delete button
    ACTION_ADDTARVIOMANUALLY,
    ACTION_DELETEDEMOCARDS,       // the Delete key on roots, groups and demo boxes
    ACTION_DELETEDEMODEVICE,
    ACTION_COUNT
};

// Context-menu text of an action ("Add demo device", ...), its icon resource
// (empty: none; the Refresh entry takes the style's reload icon) and the key
// the menu shows as its shortcut hint (QKeySequence::UnknownKey: none).
QString ActionMenuText(ZELMACTION eAction);
QString ActionIcon(ZELMACTION eAction);
QKeySequence::StandardKey ActionShortcutHint(ZELMACTION eAction);

// Facts about the current tree item and record that decide the offers.
struct ITEMFACTS {
    int lItemType = 0;                   // type of the current tree item, 0 without one
    int lButtonType = 0;                 // type the buttons follow: the record's node, else the item, else Local root
    const CARDINFO* pstCard = nullptr;   // current record
    bool bInBox = false;                 // remote card whose host node carries LAN-box rows
    bool bCachedCardsExist = false;      // cached-card nodes at or below the node the buttons follow
    bool bInHost = false;                // the current item is a host node or lies below one
    bool bCardBelowItem = false;         // a card node lies at or below the current item
    bool bDemoGroup = false;             // synchronisation group whose first card is a demo card
    bool bHasChildren = false;           // the current item has children
    bool bHexasyncDisabled = false;      // the group's carrier is among the disabled hubs
    bool bTravixPathSet = false;         // the measurement application's path is set
    QString sAddress;                    // host address for the web interface and monitor entries
    const CARDINFO* pstBoxRecord = nullptr;  // record that decides the monitor entry
};

// Resolves a card or cached-card node to its record (null when none).
typedef std::function<const CARDINFO*(QTreeWidgetItem*)> RecordResolver;

// Collects the facts from the tree. bHexasyncDisabled and bTravixPathSet are
// left to the caller.
ITEMFACTS GatherItemFacts(QTreeWidgetItem* poCurrentItem, const CARDINFO* pstCurrentCard,
                          const RecordResolver& fnRecordOf);

// ----- buttons -----

enum ACTIONBUTTON {
    BUTTON_EDITDEMO,
    BUTTON_CALIBRATION,
    BUTTON_FWUPGRADE,
    BUTTON_FWSWITCH,
    BUTTON_MONITOR,
    BUTTON_MEMTEST,
    BUTTON_CARDID,
    BUTTON_SPEEDTEST,
    BUTTON_UPDATECACHED,
    BUTTON_DELETE,
    BUTTON_ADDDEMO,            // the table leaves the last three as they are
    BUTTON_DISCOVERY,
    BUTTON_ADDTARVIOMANUALLY,
    BUTTON_COUNT
};

enum BUTTONSTATE : int8_t { BUTTON_UNCHANGED, BUTTON_DISABLED, BUTTON_ENABLED };

struct BUTTONSTATES {
    BUTTONSTATE aeState[BUTTON_COUNT];
    QString sDeleteText;       // empty: the text stays
};

QString ButtonName(ACTIONBUTTON eButton);      // "EditDemo", "Calibration", ... (for listings)

// The button table for the current item. The Delete button is disabled
// wherever DeleteButtonAction finds nothing to run.
BUTTONSTATES ComputeButtonStates(const ITEMFACTS& stFacts);
// What the Delete button runs for the current item: ACTION_DELETECACHED,
// ACTION_REMOVEREMOTE, ACTION_DELETEDEMODEVICE, or ACTION_COUNT for nothing.
ZELMACTION DeleteButtonAction(const ITEMFACTS& stFacts);

// ----- context menu -----

enum MENUENTRYKIND { MENU_ACTION, MENU_SEPARATOR, MENU_COPYSUBMENU };

struct MENUENTRY {
    MENUENTRYKIND eKind = MENU_ACTION;
    ZELMACTION eAction = ACTION_COUNT;
    QString sAddress;          // argument of the web interface and monitor entries
    bool bCheckable = false;
    bool bChecked = false;
};

QVector<MENUENTRY> ComputeContextMenu(const ITEMFACTS& stFacts);

// The menu as the user sees it: texts joined by "|", separators as "---",
// repeated, leading and trailing separators left out like QMenu does, the copy
// submenu as "Copy to clipboard[IP Address|VISA String]", a mapped address in
// "()", a ticked entry with "[x]".
QString DescribeMenu(const QVector<MENUENTRY>& oEntries);

// ----- Delete key -----

// The nodes the Delete key selects below the Local root or a synchronisation
// group: demo-card nodes in order, a group contributing its members, up to the
// first card that is not a demo card.
QList<QTreeWidgetItem*> DemoNodesForDelete(QTreeWidgetItem* poItem, const RecordResolver& fnRecordOf);

#endif
