// The device tree: node types, data roles, node search helpers and the
// builder that fills the tree widget from the device lists.
#ifndef ZELM_DEVICETREE_H
#define ZELM_DEVICETREE_H

#include <QHash>
#include <QIcon>
#include <QList>
#include <QString>
#include <QTreeWidgetItem>
#include <QVector>
#include <functional>

#include "devices/carddetails.h"
#include "devices/cardinfo.h"

class QTreeWidget;

// Node types (the QTreeWidgetItem type given at construction).
enum {
    ITEMTYPE_LOCAL = QTreeWidgetItem::UserType + 1,  // 1001 root of the local cards
    ITEMTYPE_REMOTE = QTreeWidgetItem::UserType + 2, // 1002 root of the network devices
    ITEMTYPE_HOST = QTreeWidgetItem::UserType + 3,   // 1003 remote server or LAN box
    ITEMTYPE_CARD = QTreeWidgetItem::UserType + 4,   // 1004 open or enumerated card
    ITEMTYPE_CACHEDCARD = QTreeWidgetItem::UserType + 6, // 1006 remembered card, not open
    ITEMTYPE_BOXINFO = QTreeWidgetItem::UserType + 7,    // 1007 LAN-box data row
    ITEMTYPE_SYNCGROUP = QTreeWidgetItem::UserType + 8,  // 1008 synchronisation group
    ITEMTYPE_DEMOBOX = QTreeWidgetItem::UserType + 9     // 1009 simulated LAN box
};

// Data roles, both in column 0.
enum {
    ROLE_HOSTKEY = Qt::UserRole,      // QString: host or demo-box key
    ROLE_CARDINFO = Qt::UserRole + 1  // void*: CARDINFO of a card node; int: hub carrier serial of a group
};

// The item itself when it has the type, else its nearest ancestor of it, else null.
QTreeWidgetItem* FindAncestorOfType(QTreeWidgetItem* poItem, int lType);
// The item itself when it has the type; else the (n+1)-th hit of a depth-first
// search of its children; null when there is none.
QTreeWidgetItem* FindDescendantOfType(QTreeWidgetItem* poItem, int lType, int n);
// Opens or closes the whole subtree, children first.
void SetExpandedRecursive(QTreeWidgetItem* poItem, bool bExpand);
// The cached-card nodes a node stands for (Remote root, host node, cached card).
QList<QTreeWidgetItem*> CollectCachedCardItems(QTreeWidgetItem* poItem);

// Nodes to be expanded once they stand in the tree: a node outside a tree
// keeps no expansion of its own.
typedef QVector<QTreeWidgetItem*> ExpandList;

class CDeviceTree
{
public:
    typedef std::function<void(int lValue)> ProgressFn;
    typedef std::function<void(const CARDINFO& stCarrier)> SyncFailedFn;
    // Card nodes by their two texts.
    typedef QHash<QPair<QString, QString>, QVector<QTreeWidgetItem*>> CardsByTexts;

    // The lists stay owned by the caller; the builder writes each record's
    // poCardItem and pszDisplayName.
    CDeviceTree(QTreeWidget* poTree, CardList& listLocal, CardList& listRemote, CardList& listCached);

    // Rebuilds the whole tree from the local and remote lists. The tree's
    // signals are blocked meanwhile; the item that was current before is made
    // current again: the node at the same path of texts below a card with the
    // same texts (below the same top-level node outside a card), else the
    // first node with its two texts, else the first card node. Returns the new
    // current item (null for an empty tree).
    // pfnProgress gets 0 .. n (n = number of records); pfnSyncFailed is called
    // for every local hub carrier whose synchronisation failed, once the new
    // nodes stand in the tree (before the current item is chosen).
    QTreeWidgetItem* Rebuild(const ProgressFn& pfnProgress = ProgressFn(),
                             const SyncFailedFn& pfnSyncFailed = SyncFailedFn());

    // The record a node belongs to: the node's card or cached-card ancestor
    // carries it in ROLE_CARDINFO; it counts only while it is in one of the
    // three lists. Null otherwise.
    CARDINFO* RecordOfItem(QTreeWidgetItem* poItem) const;

    // The two roots (null before the first rebuild).
    QTreeWidgetItem* LocalRoot() const;
    QTreeWidgetItem* RemoteRoot() const;

    // Column texts of a card node.
    static QString CardTitle(const CARDINFO& stCard);
    static QString SerialText(const CARDINFO& stCard);
    static QString SerialNumberText(int32_t lSerialNumber);

    // Appends the rows below poParent as items of the given type; returns the
    // created items in row order.
    static QList<QTreeWidgetItem*> AddRows(QTreeWidgetItem* poParent, const DetailRows& listRows, int lItemType,
                                           int lInsertAt = -1);

    // Text of the message box shown for a failed synchronisation.
    static QString SyncFailedText(const CARDINFO& stCarrier);

private:
    // The nodes are built outside the tree and go in as a whole at the end;
    // the expansions they ask for are collected on the way.
    struct BUILD {
        QTreeWidgetItem* poLocal = nullptr;
        QTreeWidgetItem* poRemote = nullptr;
        bool bLocalUsed = false;
        bool bRemoteUsed = false;
        ExpandList listExpand;
        QIcon oWarningIcon;   // null until a row needs it
    };

    // AddRows with the expansions collected in rlistExpand; riWarningIcon
    // keeps the warning icon once it was needed.
    static QList<QTreeWidgetItem*> BuildRows(QTreeWidgetItem* poParent, const DetailRows& listRows, int lItemType,
                                             int lInsertAt, ExpandList& rlistExpand, QIcon& riWarningIcon);
    // Moves the row nodes of an old card with poNode's texts below poNode when
    // they show exactly listRows (and collects the expansions they ask for);
    // false when no old card has such rows.
    static bool MoveRowsOfOldCard(CardsByTexts& rmapOldCards, QTreeWidgetItem* poNode, const DetailRows& listRows,
                                  ExpandList& rlistExpand);
    QTreeWidgetItem* TopLevel(int lType) const;
    QTreeWidgetItem* PlaceCard(CARDINFO* pstCard, BUILD& rstBuild);
    void BuildSyncGroups(BUILD& rstBuild, const SyncFailedFn& pfnSyncFailed);

    QTreeWidget* m_poTree;
    CardList& m_listLocal;
    CardList& m_listRemote;
    CardList& m_listCached;
};

#endif
