/*
 * Fills a tree widget with card nodes under a Local and a Remote root and finds the way back from
 * a node to its card record. A rebuild clears every record's node pointer, empties the tree,
 * places each local and then each remote record with its detail rows, and finally moves hub
 * members into synchronisation groups. That order matters, because grouping finds its members
 * through the node pointers written during placement. Nodes refer to records by raw pointer, so a
 * lookup accepts a pointer only while one of the three card lists still holds it. Expansion and
 * hiding are kept by the view, so nodes are attached to the tree before either is set.
 */
#include "devicetree.h"

#include <QApplication>
#include <QBrush>
#include <QSignalBlocker>
#include <QStyle>
#include <QTreeWidget>

#include "cardtypename.h"

namespace {

// Gives null when the role is unset or holds something other than a void*, such as the int stored
// on a synchronisation group.
void* RecordPointer(QTreeWidgetItem* poItem)
{
    return poItem->data(0, ROLE_CARDINFO).value<void*>();
}

// Both conditions are needed: a demo card without the 0x8000 bit is placed under the Local root
// like an ordinary local card, while one with it goes below a box node under Remote.
bool IsDemoBoxMember(const CARDINFO& stCard)
{
    return stCard.lDemoCard != 0 && (stCard.lFeatures & 0x8000) != 0;
}

QIcon WarningIcon()
{
    return QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning);
}

// Expands the node itself too, not just the path to it. The node must already be in the tree,
// since setExpanded has no effect on a detached item.
void ExpandWithAncestors(QTreeWidgetItem* poItem)
{
    for (QTreeWidgetItem* p = poItem; p; p = p->parent())
        p->setExpanded(true);
}

// Expansion states of a subtree, in pre-order, to be put back after a move
// (taking a node out of the tree forgets them).
void SaveExpansion(QTreeWidgetItem* poItem, QVector<bool>& listStates)
{
    // One entry is stored per node, parent before children. A node with children A and B, where A
    // has a child A1, gives the order node, A, A1, B, which RestoreExpansion walks in the same
    // way.
    listStates.append(poItem->isExpanded());
    for (int i = 0; i < poItem->childCount(); ++i)
        SaveExpansion(poItem->child(i), listStates);
}

// rlPos is shared by the whole recursion and must start at 0. The subtree must have the same shape
// as when it was saved, otherwise states land on the wrong nodes. Only expanded states are
// applied, because a node put back into the tree starts out collapsed.
void RestoreExpansion(QTreeWidgetItem* poItem, const QVector<bool>& listStates, int& rlPos)
{
    if (rlPos < listStates.size() && listStates[rlPos])
        poItem->setExpanded(true);
    ++rlPos;
    for (int i = 0; i < poItem->childCount(); ++i)
        RestoreExpansion(poItem->child(i), listStates, rlPos);
}

// Finds the warning rows by the start of their label, so this text has to stay in step with the
// code that produces the rows. The root of the search is not tested itself, but it is expanded as
// an ancestor of any hit.
void ExpandGoldenWarnings(QTreeWidgetItem* poItem)
{
    for (int i = 0; i < poItem->childCount(); ++i) {
        QTreeWidgetItem* poChild = poItem->child(i);
        if (poChild->text(0).startsWith("Main Control currently used"))
            ExpandWithAncestors(poChild);
        ExpandGoldenWarnings(poChild);
    }
}

} // namespace

QTreeWidgetItem* FindAncestorOfType(QTreeWidgetItem* poItem, int lType)
{
    for (QTreeWidgetItem* p = poItem; p; p = p->parent()) {
        if (p->type() == lType)
            return p;
    }
    return nullptr;
}

QTreeWidgetItem* FindDescendantOfType(QTreeWidgetItem* poItem, int lType, int n)
{
    if (!poItem)
        return nullptr;
    if (poItem->type() == lType)
        return poItem;
    // Each child is searched with the count as it stands; a hit below a child
    // counts it down by one.
    for (int i = 0; i < poItem->childCount(); ++i) {
        QTreeWidgetItem* poFound = FindDescendantOfType(poItem->child(i), lType, n);
        if (poFound) {
            if (n == 0)
                return poFound;
            --n;
        }
    }
    return nullptr;
}

void SetExpandedRecursive(QTreeWidgetItem* poItem, bool bExpand)
{
    if (!poItem)
        return;
    for (int i = 0; i < poItem->childCount(); ++i)
        SetExpandedRecursive(poItem->child(i), bExpand);
    poItem->setExpanded(bExpand);
}

QList<QTreeWidgetItem*> CollectCachedCardItems(QTreeWidgetItem* poItem)
{
    QList<QTreeWidgetItem*> listItems;
    if (!poItem)
        return listItems;
    // Looks at direct children only: cached cards are expected exactly one level below a host,
    // hence two levels below the Remote root.
    auto fnChildren = [&listItems](QTreeWidgetItem* poParent) {
        for (int i = 0; i < poParent->childCount(); ++i) {
            if (poParent->child(i)->type() == ITEMTYPE_CACHEDCARD)
                listItems.append(poParent->child(i));
        }
    };
    switch (poItem->type()) {
    case ITEMTYPE_REMOTE:
        for (int i = 0; i < poItem->childCount(); ++i)
            fnChildren(poItem->child(i));
        break;
    case ITEMTYPE_HOST:
        fnChildren(poItem);
        break;
    case ITEMTYPE_CACHEDCARD:
        listItems.append(poItem);
        break;
    default:
        break;
    }
    return listItems;
}

CDeviceTree::CDeviceTree(QTreeWidget* poTree, CardList& listLocal, CardList& listRemote, CardList& listCached)
    : m_poTree(poTree), m_listLocal(listLocal), m_listRemote(listRemote), m_listCached(listCached)
{
}

QString CDeviceTree::SerialNumberText(int32_t lSerialNumber)
{
    // Pads with zeros to five digits and never cuts: 123 becomes "sn 00123", 1234567 becomes "sn
    // 1234567".
    return QString("sn %1").arg(lSerialNumber, 5, 10, QChar('0'));
}

QString CDeviceTree::CardTitle(const CARDINFO& stCard)
{
    // The first match wins, so a remote demo card is titled "Demo" and a mapped remote card
    // "Mapped". A plain local card gets no prefix.
    QString sPrefix;
    if (stCard.lDemoCard != 0)
        sPrefix = "Demo ";
    else if (stCard.lMappingState == 1)
        sPrefix = "Mapped ";
    else if (stCard.bRemote)
        sPrefix = "Remote ";
    return QString("%1%2").arg(sPrefix, GetCardTypeName(stCard.lCardType, -1));
}

QString CDeviceTree::SerialText(const CARDINFO& stCard)
{
    // In these three states the serial column stays empty, and the display name built from it in
    // PlaceCard ends after the title and a space.
    if (stCard.bOpenError || stCard.bPowerCycleNeeded || stCard.bNetworkTimeout)
        return QString();
    return SerialNumberText(stCard.lSerialNumber) + "  " + QString::fromLatin1(stCard.pszDeviceName);
}

QString CDeviceTree::SyncFailedText(const CARDINFO& stCarrier)
{
    // The length is bounded by the size of the field, so a text that fills it without a
    // terminating zero is not read past its end.
    const QString sError = QString::fromLatin1(stCarrier.szSyncErrorText,
                                               static_cast<int>(qstrnlen(stCarrier.szSyncErrorText, CARDINFO_TEXT_LEN)));
    return sError + "\n\nCards are still usable separately.";
}

// Rows are created in list order, and lParent is an index into the rows created so far, so a
// parent row has to come before its children. poParent should already be in the tree, or the
// expansions requested here are lost.
QList<QTreeWidgetItem*> CDeviceTree::AddRows(QTreeWidgetItem* poParent, const DetailRows& listRows, int lItemType,
                                             int lInsertAt)
{
    QList<QTreeWidgetItem*> listItems;
    int lInsert = lInsertAt;
    for (const DETAILROW& stRow : listRows) {
        QTreeWidgetItem* poRowParent = poParent;
        // A negative index, or one that points at a row not yet created, puts the row directly
        // below poParent.
        if (stRow.lParent >= 0 && stRow.lParent < listItems.size())
            poRowParent = listItems[stRow.lParent];
        QTreeWidgetItem* poItem = new QTreeWidgetItem(QStringList() << stRow.sLabel << stRow.sValue, lItemType);
        // Only direct children of poParent use up an insert position. With lInsertAt 0 and rows A,
        // B (child of A) and C, A goes to position 0, B below A and C to position 1, ahead of the
        // children that were there before.
        if (poRowParent == poParent && lInsert >= 0)
            poParent->insertChild(lInsert++, poItem);
        else
            poRowParent->addChild(poItem);
        if (!stRow.sToolTip.isEmpty()) {
            poItem->setToolTip(0, stRow.sToolTip);
            poItem->setToolTip(1, stRow.sToolTip);
        }
        if (stRow.bErrorValue) {
            poItem->setForeground(1, QBrush(Qt::red, Qt::SolidPattern));
            poParent->setExpanded(true);
        }
        if (stRow.bWarningIcon) {
            poItem->setIcon(0, WarningIcon());
            // Starts at the parent: the warning row becomes visible, but its own children stay
            // folded.
            for (QTreeWidgetItem* p = poItem->parent(); p; p = p->parent())
                p->setExpanded(true);
        }
        listItems.append(poItem);
    }
    return listItems;
}

// The roots are looked up on each call rather than remembered, because a rebuild deletes them and
// creates new ones.
QTreeWidgetItem* CDeviceTree::TopLevel(int lType) const
{
    for (int i = 0; i < m_poTree->topLevelItemCount(); ++i) {
        if (m_poTree->topLevelItem(i)->type() == lType)
            return m_poTree->topLevelItem(i);
    }
    return nullptr;
}

QTreeWidgetItem* CDeviceTree::LocalRoot() const
{
    return TopLevel(ITEMTYPE_LOCAL);
}

QTreeWidgetItem* CDeviceTree::RemoteRoot() const
{
    return TopLevel(ITEMTYPE_REMOTE);
}

CARDINFO* CDeviceTree::RecordOfItem(QTreeWidgetItem* poItem) const
{
    QTreeWidgetItem* poCard = nullptr;
    for (QTreeWidgetItem* p = poItem; p; p = p->parent()) {
        if (p->type() == ITEMTYPE_CARD || p->type() == ITEMTYPE_CACHEDCARD) {
            poCard = p;
            break;
        }
    }
    if (!poCard)
        return nullptr;
    // The pointer is only compared, never followed, until it is found in a list.
    void* pvRecord = RecordPointer(poCard);
    // Also keeps null entries in the lists from matching a node that has no pointer.
    if (!pvRecord)
        return nullptr;
    CARDINFO* pstFound = nullptr;
    for (const CardList* plist : {&m_listLocal, &m_listRemote, &m_listCached}) {
        for (CARDINFO* pstCard : *plist) {
            if (pstCard == pvRecord)
                pstFound = pstCard;
        }
    }
    return pstFound;
}

// Creates the node for one record, creating its host node on first need, and links both ways: the
// node carries the record pointer and the record its node. The roots must already be in the tree;
// each is unhidden here once it receives a card.
QTreeWidgetItem* CDeviceTree::PlaceCard(CARDINFO* pstCard, QTreeWidgetItem* poLocal, QTreeWidgetItem* poRemote)
{
    const QString sTitle = CardTitle(*pstCard);
    const QString sSerial = SerialText(*pstCard);
    pstCard->pszDisplayName = (sTitle + " " + sSerial).toLatin1();

    QTreeWidgetItem* poNode = nullptr;
    if (pstCard->bRemote || IsDemoBoxMember(*pstCard)) {
        poRemote->setHidden(false);
        const QString sKey = QString::fromLatin1(pstCard->pszIP);
        QTreeWidgetItem* poHost = nullptr;
        for (int i = 0; i < poRemote->childCount() && !poHost; ++i) {
            QTreeWidgetItem* poChild = poRemote->child(i);
            // Hosts are matched by the stored key, not by their text, because the text is replaced
            // below by the box model once a card with a box type arrives.
            const QVariant oKey = poChild->data(0, ROLE_HOSTKEY);
            if (oKey.isValid() && oKey.toString() == sKey)
                poHost = poChild;
        }
        if (!poHost) {
            const int lType = pstCard->bRemote ? ITEMTYPE_HOST : ITEMTYPE_DEMOBOX;
            poHost = new QTreeWidgetItem(QStringList() << sKey << QString(), lType);
            poHost->setData(0, ROLE_HOSTKEY, sKey);
            poRemote->addChild(poHost);
            // Has to follow addChild, since a detached node cannot be expanded.
            poHost->setExpanded(true);
        }
        if (pstCard->lBoxType != 0) {
            poHost->setText(0, CCardDetails::BoxModelText(pstCard->lBoxType, pstCard->lDemoCard != 0));
            poHost->setText(1, SerialNumberText(pstCard->lBoxSerial));
            // The box rows stand once at the top of the host node.
            const bool bHasBoxRows = poHost->childCount() > 0 && poHost->child(0)->type() == ITEMTYPE_BOXINFO;
            // Inserted at position 0 because cards without a box type may already stand below this
            // host. Cards are appended, so the box rows stay on top and testing the first child is
            // enough to avoid adding them twice.
            if (!bHasBoxRows)
                AddRows(poHost, CCardDetails::BoxRows(*pstCard), ITEMTYPE_BOXINFO, 0);
        }
        // Below a host the second column shows the bare serial number, even for a card in an error
        // state, whereas a local card shows the full serial text or nothing.
        poNode = new QTreeWidgetItem(QStringList() << sTitle << SerialNumberText(pstCard->lSerialNumber),
                                     ITEMTYPE_CARD);
        poHost->addChild(poNode);
    } else {
        poLocal->setHidden(false);
        poNode = new QTreeWidgetItem(QStringList() << sTitle << sSerial, ITEMTYPE_CARD);
        poLocal->addChild(poNode);
    }
    poNode->setData(0, ROLE_CARDINFO, QVariant::fromValue<void*>(pstCard));
    pstCard->poCardItem = poNode;
    return poNode;
}

// Runs after all local cards are placed, because it moves existing nodes instead of creating them.
// k counts only the groups really made: if the first of two carriers failed to synchronise, the
// second still becomes "Sync Group0".
void CDeviceTree::BuildSyncGroups(QTreeWidgetItem* poLocal, const SyncFailedFn& pfnSyncFailed)
{
    int k = 0;
    for (CARDINFO* pstCarrier : m_listLocal) {
        if (!pstCarrier || !pstCarrier->bHubCarrier || IsDemoBoxMember(*pstCarrier))
            continue;
        if (pstCarrier->lSyncError != 0) {
            if (pfnSyncFailed)
                pfnSyncFailed(*pstCarrier);
            continue;
        }
        QTreeWidgetItem* poGroup =
            new QTreeWidgetItem(QStringList() << QString("Sync Group%1").arg(k) << QString("sync%1").arg(k),
                                ITEMTYPE_SYNCGROUP);
        // An int under the role that holds a pointer on card nodes. RecordOfItem reads the role
        // from card and cached-card nodes only, so the two uses do not meet.
        poGroup->setData(0, ROLE_CARDINFO, static_cast<int>(pstCarrier->lSerialNumber));
        poLocal->addChild(poGroup);

        // The indices refer to positions in the local list. -1 ends the list early, while any
        // other index outside the list, or one of a null entry, is skipped and the search goes on.
        for (int n = 0; n < pstCarrier->lHubCardCount && n < MAX_HUB_CONNECTORS; ++n) {
            const int32_t lIdx = pstCarrier->lHubCardIndex[n];
            if (lIdx == -1)
                break;
            if (lIdx < 0 || lIdx >= m_listLocal.size() || !m_listLocal[lIdx])
                continue;  // not a local card: nothing to move
            const CARDINFO* pstMember = m_listLocal[lIdx];
            QTreeWidgetItem* poNode = pstMember->poCardItem;
            // The parent test keeps a card named by two carriers in the first group and leaves
            // demo-box members below their box.
            if (!poNode || poNode->parent() != poLocal)
                continue;  // placed elsewhere or already taken by a group
            QVector<bool> listStates;
            SaveExpansion(poNode, listStates);
            // removeChild does not delete the node, and addChild accepts only a node without a
            // parent, so the removal must come first.
            poLocal->removeChild(poNode);
            poGroup->addChild(poNode);
            int lPos = 0;
            RestoreExpansion(poNode, listStates, lPos);
            // Opens the path to the warning rows again at the new place, including the group node
            // above the card.
            if (CCardDetails::GoldenImageRuns(*pstMember))
                ExpandGoldenWarnings(poNode);
        }
        poGroup->setExpanded(true);
        ++k;
    }
}

QTreeWidgetItem* CDeviceTree::Rebuild(const ProgressFn& pfnProgress, const SyncFailedFn& pfnSyncFailed)
{
    // The texts are copied because the current item itself is deleted by clear(). If it stood for
    // nothing unique, the first visible node with the same two texts is chosen later.
    QString sCurrent0, sCurrent1;
    bool bRestore = false;
    if (QTreeWidgetItem* poCurrent = m_poTree->currentItem()) {
        sCurrent0 = poCurrent->text(0);
        sCurrent1 = poCurrent->text(1);
        bRestore = true;
    }

    // Holds until the function returns, so listeners on the tree hear neither the clearing nor the
    // choice of the new current item; the caller has to act on the returned item.
    const QSignalBlocker oBlock(m_poTree);
    // Nodes are about to go: no record may keep pointing at one.
    for (CardList* plist : {&m_listLocal, &m_listRemote, &m_listCached}) {
        for (CARDINFO* pstCard : *plist) {
            if (pstCard)
                pstCard->poCardItem = nullptr;
        }
    }
    m_poTree->clear();
    // Keeps the nodes in the order they are added, which the position-based box rows depend on.
    m_poTree->setSortingEnabled(false);

    QTreeWidgetItem* poLocal = new QTreeWidgetItem(QStringList() << "Local" << QString(), ITEMTYPE_LOCAL);
    QTreeWidgetItem* poRemote = new QTreeWidgetItem(QStringList() << "Remote" << QString(), ITEMTYPE_REMOTE);
    m_poTree->addTopLevelItem(poLocal);
    m_poTree->addTopLevelItem(poRemote);
    for (QTreeWidgetItem* poRoot : {poLocal, poRemote}) {
        poRoot->setExpanded(true);
        // A root without any card stays hidden; PlaceCard shows it again with its first card.
        poRoot->setHidden(true);
    }

    const int lLocalCount = m_listLocal.size();
    const int n = lLocalCount + m_listRemote.size();
    const CCardDetails oDetails(m_listLocal, m_listRemote);
    QTreeWidgetItem* poFirst = nullptr;
    for (int i = 0; i < n; ++i) {
        // Null records are counted as well, so the progress runs without gaps: with 2 local and 3
        // remote entries it reports 0 to 4 here and 5 after the loop.
        if (pfnProgress)
            pfnProgress(i);
        CARDINFO* pstCard = i < lLocalCount ? m_listLocal[i] : m_listRemote[i - lLocalCount];
        if (!pstCard)
            continue;
        QTreeWidgetItem* poNode = PlaceCard(pstCard, poLocal, poRemote);
        // The card node already stands in the tree at this point, so rows with errors or warnings
        // can expand it.
        AddRows(poNode, oDetails.Rows(*pstCard), QTreeWidgetItem::Type);
        if (CCardDetails::GoldenImageRuns(*pstCard)) {
            poNode->setIcon(0, WarningIcon());
            ExpandWithAncestors(poNode);
        }
        if (!poFirst)
            poFirst = poNode;
    }
    if (pfnProgress)
        pfnProgress(n);

    BuildSyncGroups(poLocal, pfnSyncFailed);

    QTreeWidgetItem* poNewCurrent = poFirst;
    if (bRestore) {
        const QList<QTreeWidgetItem*> listHits =
            m_poTree->findItems(sCurrent0, Qt::MatchExactly | Qt::MatchRecursive, 0);
        for (QTreeWidgetItem* poHit : listHits) {
            // isHidden covers only the node's own flag. It rules out a root that was current
            // before but has no cards now, in which case the first card is taken.
            if (poHit->text(1) == sCurrent1 && !poHit->isHidden()) {
                poNewCurrent = poHit;
                break;
            }
        }
    }
    if (poNewCurrent)
        m_poTree->setCurrentItem(poNewCurrent);
    return m_poTree->currentItem();
}
