#include "devices/devicetree.h"

#include <QApplication>
#include <QBrush>
#include <QHash>
#include <QSignalBlocker>
#include <QStyle>
#include <QTreeWidget>
#include <algorithm>

#include "binding/cardtypename.h"
#include "devices/treetextitem.h"

namespace {

void* RecordPointer(QTreeWidgetItem* poItem)
{
    return poItem->data(0, ROLE_CARDINFO).value<void*>();
}

// Taken from the style once per build (riIcon starts out null).
const QIcon& WarningIcon(QIcon& riIcon)
{
    if (riIcon.isNull())
        riIcon = QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning);
    return riIcon;
}

QTreeWidgetItem* NewItem(const QString& sText0, const QString& sText1, int lType)
{
    return new CTreeTextItem(sText0, sText1, lType);
}

void ExpandWithAncestors(QTreeWidgetItem* poItem, ExpandList& rlistExpand)
{
    for (QTreeWidgetItem* p = poItem; p; p = p->parent())
        rlistExpand.append(p);
}

void ExpandGoldenWarnings(QTreeWidgetItem* poItem, ExpandList& rlistExpand)
{
    for (int i = 0; i < poItem->childCount(); ++i) {
        QTreeWidgetItem* poChild = poItem->child(i);
        if (poChild->text(0).startsWith(QLatin1String("Main Control currently used")))
            ExpandWithAncestors(poChild, rlistExpand);
        ExpandGoldenWarnings(poChild, rlistExpand);
    }
}

// Both column texts of each node on a path, from its first node down.
typedef QVector<QPair<QString, QString>> TextPath;

// From the node's card down to the node; from its top-level node down when it
// belongs to no card (a root, a host, a group).
TextPath PathOfItem(const QTreeWidgetItem* poItem, bool& rbFromCard)
{
    rbFromCard = false;
    TextPath listPath;
    for (const QTreeWidgetItem* p = poItem; p; p = p->parent()) {
        listPath.append(qMakePair(p->text(0), p->text(1)));
        if (p->type() == ITEMTYPE_CARD) {
            rbFromCard = true;
            break;
        }
    }
    std::reverse(listPath.begin(), listPath.end());
    return listPath;
}

// The visible node reached from poItem by following rlistPath from lLevel on
// through children with the same texts (equal siblings tried in order), or null.
QTreeWidgetItem* FollowPath(QTreeWidgetItem* poItem, const TextPath& rlistPath, int lLevel = 0)
{
    if (poItem->text(0) != rlistPath[lLevel].first || poItem->text(1) != rlistPath[lLevel].second)
        return nullptr;
    if (lLevel + 1 == rlistPath.size())
        return poItem->isHidden() ? nullptr : poItem;
    for (int i = 0; i < poItem->childCount(); ++i) {
        if (QTreeWidgetItem* poHit = FollowPath(poItem->child(i), rlistPath, lLevel + 1))
            return poHit;
    }
    return nullptr;
}

// The expansions that rows shown by rlistItems (one per row, standing below
// poParent already) ask for: an error value opens poParent, a warning icon
// every node above it.
void AppendRowExpansions(QTreeWidgetItem* poParent, const DetailRows& listRows,
                         const QList<QTreeWidgetItem*>& rlistItems, ExpandList& rlistExpand)
{
    for (int i = 0; i < listRows.size(); ++i) {
        if (listRows[i].bErrorValue)
            rlistExpand.append(poParent);
        if (listRows[i].bWarningIcon)
            ExpandWithAncestors(rlistItems[i]->parent(), rlistExpand);
    }
}

// True when poItem shows exactly what a new node for the row would show: the
// type, both texts, and no role but those the row sets, with their values.
bool ItemShowsRow(const QTreeWidgetItem* poItem, const DETAILROW& stRow, int lItemType)
{
    static const Qt::ItemFlags s_lDefaultFlags = QTreeWidgetItem().flags();
    if (poItem->type() != lItemType || poItem->flags() != s_lDefaultFlags
        || poItem->childIndicatorPolicy() != QTreeWidgetItem::DontShowIndicatorWhenChildless)
        return false;
    const CTreeTextItem* poText = dynamic_cast<const CTreeTextItem*>(poItem);
    if (!poText)
        return false;
    quint8 lRoles = 0;
    if (!stRow.sToolTip.isEmpty())
        lRoles |= CTreeTextItem::ROLEBIT_TOOLTIP0 | CTreeTextItem::ROLEBIT_TOOLTIP1;
    if (stRow.bErrorValue)
        lRoles |= CTreeTextItem::ROLEBIT_FOREGROUND1;
    if (stRow.bWarningIcon)
        lRoles |= CTreeTextItem::ROLEBIT_ICON0;
    if (poText->RolesSet() != lRoles)
        return false;
    const QString& sText0 = poText->Text(0);
    const QString& sText1 = poText->Text(1);
    if (sText0 != stRow.sLabel || sText0.isNull() != stRow.sLabel.isNull() || sText1 != stRow.sValue
        || sText1.isNull() != stRow.sValue.isNull())
        return false;
    if (!stRow.sToolTip.isEmpty() && (poItem->toolTip(0) != stRow.sToolTip || poItem->toolTip(1) != stRow.sToolTip))
        return false;
    if (stRow.bErrorValue && poItem->foreground(1) != QBrush(Qt::red, Qt::SolidPattern))
        return false;
    if (stRow.bWarningIcon && poItem->icon(0).isNull())
        return false;
    return true;
}

// The nodes below poOld, one per row in row order, when they are exactly the
// nodes the rows would give (the same shape, nothing more); else empty.
QList<QTreeWidgetItem*> ItemsShowingRows(QTreeWidgetItem* poOld, const DetailRows& listRows, int lItemType)
{
    const int lRows = listRows.size();
    QList<QTreeWidgetItem*> listItems;
    listItems.reserve(lRows);
    // Children matched so far below each row; the last slot counts poOld's.
    QVector<int> vecMatched(lRows + 1, 0);
    for (int i = 0; i < lRows; ++i) {
        const DETAILROW& stRow = listRows[i];
        const bool bNested = stRow.lParent >= 0 && stRow.lParent < i;
        QTreeWidgetItem* poParent = bNested ? listItems[stRow.lParent] : poOld;
        const int lAt = vecMatched[bNested ? stRow.lParent : lRows]++;
        if (lAt >= poParent->childCount() || !ItemShowsRow(poParent->child(lAt), stRow, lItemType))
            return QList<QTreeWidgetItem*>();
        listItems.append(poParent->child(lAt));
    }
    if (poOld->childCount() != vecMatched[lRows])
        return QList<QTreeWidgetItem*>();
    for (int i = 0; i < lRows; ++i) {
        if (listItems[i]->childCount() != vecMatched[i])
            return QList<QTreeWidgetItem*>();
    }
    return listItems;
}

// The card nodes of a tree taken out of its view, in tree order.
void CollectCardNodes(QTreeWidgetItem* poItem, CDeviceTree::CardsByTexts& rmapCards)
{
    for (int i = 0; i < poItem->childCount(); ++i) {
        QTreeWidgetItem* poChild = poItem->child(i);
        switch (poChild->type()) {
        case ITEMTYPE_CARD:
            rmapCards[qMakePair(poChild->text(0), poChild->text(1))].append(poChild);
            break;
        case ITEMTYPE_SYNCGROUP:
        case ITEMTYPE_HOST:
        case ITEMTYPE_DEMOBOX:
            CollectCardNodes(poChild, rmapCards);
            break;
        default:
            break;
        }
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
    return QString("sn %1").arg(lSerialNumber, 5, 10, QChar('0'));
}

QString CDeviceTree::CardTitle(const CARDINFO& stCard)
{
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
    if (stCard.bOpenError || stCard.bPowerCycleNeeded || stCard.bNetworkTimeout)
        return QString();
    return SerialNumberText(stCard.lSerialNumber) + "  " + QString::fromLatin1(stCard.pszDeviceName);
}

QString CDeviceTree::SyncFailedText(const CARDINFO& stCarrier)
{
    const QString sError = QString::fromLatin1(stCarrier.szSyncErrorText,
                                               static_cast<int>(qstrnlen(stCarrier.szSyncErrorText, CARDINFO_TEXT_LEN)));
    return sError + "\n\nCards are still usable separately.";
}

QList<QTreeWidgetItem*> CDeviceTree::AddRows(QTreeWidgetItem* poParent, const DetailRows& listRows, int lItemType,
                                             int lInsertAt)
{
    ExpandList listExpand;
    QIcon oWarningIcon;
    const QList<QTreeWidgetItem*> listItems =
        BuildRows(poParent, listRows, lItemType, lInsertAt, listExpand, oWarningIcon);
    for (QTreeWidgetItem* poItem : qAsConst(listExpand))
        poItem->setExpanded(true);
    return listItems;
}

QList<QTreeWidgetItem*> CDeviceTree::BuildRows(QTreeWidgetItem* poParent, const DetailRows& listRows, int lItemType,
                                               int lInsertAt, ExpandList& rlistExpand, QIcon& riWarningIcon)
{
    // The rows are put together first and go below poParent in one step: in a
    // tree every single insertion would be announced to the view.
    QList<QTreeWidgetItem*> listItems;
    QList<QTreeWidgetItem*> listDirect;
    listItems.reserve(listRows.size());
    for (const DETAILROW& stRow : listRows) {
        QTreeWidgetItem* poItem = NewItem(stRow.sLabel, stRow.sValue, lItemType);
        if (stRow.lParent >= 0 && stRow.lParent < listItems.size())
            listItems[stRow.lParent]->addChild(poItem);
        else
            listDirect.append(poItem);
        if (!stRow.sToolTip.isEmpty()) {
            poItem->setToolTip(0, stRow.sToolTip);
            poItem->setToolTip(1, stRow.sToolTip);
        }
        if (stRow.bErrorValue)
            poItem->setForeground(1, QBrush(Qt::red, Qt::SolidPattern));
        if (stRow.bWarningIcon)
            poItem->setIcon(0, WarningIcon(riWarningIcon));
        listItems.append(poItem);
    }
    if (lInsertAt >= 0)
        poParent->insertChildren(lInsertAt, listDirect);
    else
        poParent->addChildren(listDirect);
    AppendRowExpansions(poParent, listRows, listItems, rlistExpand);
    return listItems;
}

bool CDeviceTree::MoveRowsOfOldCard(CardsByTexts& rmapOldCards, QTreeWidgetItem* poNode, const DetailRows& listRows,
                                    ExpandList& rlistExpand)
{
    if (listRows.isEmpty())
        return false;
    const auto it = rmapOldCards.find(qMakePair(poNode->text(0), poNode->text(1)));
    if (it == rmapOldCards.end())
        return false;
    QVector<QTreeWidgetItem*>& rvecCandidates = it.value();
    for (int i = 0; i < rvecCandidates.size(); ++i) {
        const QList<QTreeWidgetItem*> listItems = ItemsShowingRows(rvecCandidates[i], listRows, QTreeWidgetItem::Type);
        if (listItems.isEmpty())
            continue;
        poNode->addChildren(rvecCandidates[i]->takeChildren());
        rvecCandidates.remove(i);
        AppendRowExpansions(poNode, listRows, listItems, rlistExpand);
        return true;
    }
    return false;
}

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

QTreeWidgetItem* CDeviceTree::PlaceCard(CARDINFO* pstCard, BUILD& rstBuild)
{
    const QString sTitle = CardTitle(*pstCard);
    const QString sSerial = SerialText(*pstCard);
    pstCard->pszDisplayName = (sTitle + QLatin1Char(' ') + sSerial).toLatin1();

    QTreeWidgetItem* poNode = nullptr;
    if (pstCard->bRemote || pstCard->IsDemoBoxMember()) {
        rstBuild.bRemoteUsed = true;
        QTreeWidgetItem* poRemote = rstBuild.poRemote;
        const QString sKey = QString::fromLatin1(pstCard->pszIP);
        QTreeWidgetItem* poHost = nullptr;
        for (int i = 0; i < poRemote->childCount() && !poHost; ++i) {
            QTreeWidgetItem* poChild = poRemote->child(i);
            const QVariant oKey = poChild->data(0, ROLE_HOSTKEY);
            if (oKey.isValid() && oKey.toString() == sKey)
                poHost = poChild;
        }
        if (!poHost) {
            const int lType = pstCard->bRemote ? ITEMTYPE_HOST : ITEMTYPE_DEMOBOX;
            poHost = NewItem(sKey, QString(), lType);
            poHost->setData(0, ROLE_HOSTKEY, sKey);
            poRemote->addChild(poHost);
            rstBuild.listExpand.append(poHost);
        }
        if (pstCard->lBoxType != 0) {
            poHost->setText(0, CCardDetails::BoxModelText(pstCard->lBoxType, pstCard->lDemoCard != 0));
            poHost->setText(1, SerialNumberText(pstCard->lBoxSerial));
            // The box rows stand once at the top of the host node.
            const bool bHasBoxRows = poHost->childCount() > 0 && poHost->child(0)->type() == ITEMTYPE_BOXINFO;
            if (!bHasBoxRows)
                BuildRows(poHost, CCardDetails::BoxRows(*pstCard), ITEMTYPE_BOXINFO, 0, rstBuild.listExpand,
                          rstBuild.oWarningIcon);
        }
        poNode = NewItem(sTitle, SerialNumberText(pstCard->lSerialNumber), ITEMTYPE_CARD);
        poHost->addChild(poNode);
    } else {
        rstBuild.bLocalUsed = true;
        poNode = NewItem(sTitle, sSerial, ITEMTYPE_CARD);
        rstBuild.poLocal->addChild(poNode);
    }
    poNode->setData(0, ROLE_CARDINFO, QVariant::fromValue<void*>(pstCard));
    pstCard->poCardItem = poNode;
    return poNode;
}

void CDeviceTree::BuildSyncGroups(BUILD& rstBuild, const SyncFailedFn& pfnSyncFailed)
{
    QTreeWidgetItem* poLocal = rstBuild.poLocal;
    int k = 0;
    for (CARDINFO* pstCarrier : m_listLocal) {
        if (!pstCarrier || !pstCarrier->bHubCarrier || pstCarrier->IsDemoBoxMember())
            continue;
        if (pstCarrier->lSyncError != 0) {
            if (pfnSyncFailed)
                pfnSyncFailed(*pstCarrier);
            continue;
        }
        QTreeWidgetItem* poGroup =
            NewItem(QStringLiteral("Sync Group%1").arg(k), QStringLiteral("sync%1").arg(k), ITEMTYPE_SYNCGROUP);
        poGroup->setData(0, ROLE_CARDINFO, static_cast<int>(pstCarrier->lSerialNumber));
        poLocal->addChild(poGroup);

        for (int n = 0; n < pstCarrier->lHubCardCount && n < MAX_HUB_CONNECTORS; ++n) {
            const int32_t lIdx = pstCarrier->lHubCardIndex[n];
            if (lIdx == -1)
                break;
            if (lIdx < 0 || lIdx >= m_listLocal.size() || !m_listLocal[lIdx])
                continue;  // not a local card: nothing to move
            const CARDINFO* pstMember = m_listLocal[lIdx];
            QTreeWidgetItem* poNode = pstMember->poCardItem;
            if (!poNode || poNode->parent() != poLocal)
                continue;  // placed elsewhere or already taken by a group
            // Outside the tree a move keeps the expansions asked for so far.
            poLocal->removeChild(poNode);
            poGroup->addChild(poNode);
            if (CCardDetails::GoldenImageRuns(*pstMember))
                ExpandGoldenWarnings(poNode, rstBuild.listExpand);
        }
        rstBuild.listExpand.append(poGroup);
        ++k;
    }
}

QTreeWidgetItem* CDeviceTree::Rebuild(const ProgressFn& pfnProgress, const SyncFailedFn& pfnSyncFailed)
{
    QString sCurrent0, sCurrent1;
    TextPath listCurrentPath;
    bool bPathFromCard = false;
    bool bRestore = false;
    if (QTreeWidgetItem* poCurrent = m_poTree->currentItem()) {
        sCurrent0 = poCurrent->text(0);
        sCurrent1 = poCurrent->text(1);
        listCurrentPath = PathOfItem(poCurrent, bPathFromCard);
        bRestore = true;
    }

    const QSignalBlocker oBlock(m_poTree);
    // Nodes are about to go: no record may keep pointing at one.
    for (CardList* plist : {&m_listLocal, &m_listRemote, &m_listCached}) {
        for (CARDINFO* pstCard : *plist) {
            if (pstCard)
                pstCard->poCardItem = nullptr;
        }
    }
    // The old nodes leave the view in one step. A card whose rows come out
    // the same gets its old row nodes moved over instead of new ones: the
    // rows of a large lab are most of the tree and rarely change.
    m_poTree->selectionModel()->clear();
    const QList<QTreeWidgetItem*> listOldTop = m_poTree->invisibleRootItem()->takeChildren();
    m_poTree->setSortingEnabled(false);
    CardsByTexts mapOldCards;
    for (QTreeWidgetItem* poOldTop : listOldTop)
        CollectCardNodes(poOldTop, mapOldCards);

    BUILD stBuild;
    stBuild.poLocal = NewItem(QStringLiteral("Local"), QString(), ITEMTYPE_LOCAL);
    stBuild.poRemote = NewItem(QStringLiteral("Remote"), QString(), ITEMTYPE_REMOTE);
    stBuild.listExpand << stBuild.poLocal << stBuild.poRemote;

    const int lLocalCount = m_listLocal.size();
    const int n = lLocalCount + m_listRemote.size();
    const CCardDetails oDetails(m_listLocal, m_listRemote);
    QTreeWidgetItem* poFirst = nullptr;
    DetailRows listRows;
    for (int i = 0; i < n; ++i) {
        if (pfnProgress)
            pfnProgress(i);
        CARDINFO* pstCard = i < lLocalCount ? m_listLocal[i] : m_listRemote[i - lLocalCount];
        if (!pstCard)
            continue;
        QTreeWidgetItem* poNode = PlaceCard(pstCard, stBuild);
        oDetails.Rows(*pstCard, listRows);
        if (!MoveRowsOfOldCard(mapOldCards, poNode, listRows, stBuild.listExpand))
            BuildRows(poNode, listRows, QTreeWidgetItem::Type, -1, stBuild.listExpand, stBuild.oWarningIcon);
        if (CCardDetails::GoldenImageRuns(*pstCard)) {
            poNode->setIcon(0, WarningIcon(stBuild.oWarningIcon));
            ExpandWithAncestors(poNode, stBuild.listExpand);
        }
        if (!poFirst)
            poFirst = poNode;
    }
    if (pfnProgress)
        pfnProgress(n);

    // A failed synchronisation is reported once the tree stands.
    QVector<const CARDINFO*> listSyncFailed;
    BuildSyncGroups(stBuild, [&listSyncFailed](const CARDINFO& stCarrier) { listSyncFailed.append(&stCarrier); });

    m_poTree->addTopLevelItems({stBuild.poLocal, stBuild.poRemote});
    stBuild.poLocal->setHidden(!stBuild.bLocalUsed);
    stBuild.poRemote->setHidden(!stBuild.bRemoteUsed);
    for (QTreeWidgetItem* poItem : qAsConst(stBuild.listExpand))
        poItem->setExpanded(true);

    // What was not moved over goes now, outside the view.
    qDeleteAll(listOldTop);

    if (pfnSyncFailed) {
        for (const CARDINFO* pstCarrier : qAsConst(listSyncFailed))
            pfnSyncFailed(*pstCarrier);
    }

    QTreeWidgetItem* poNewCurrent = poFirst;
    if (bRestore) {
        // The same node of the same card: the path from the card (or the top)
        // down, which keeps a row that several cards show on the card the user
        // chose. Only the new card nodes are looked at, not the whole tree.
        QTreeWidgetItem* poPathHit = nullptr;
        if (bPathFromCard) {
            for (int i = 0; i < n && !poPathHit; ++i) {
                const CARDINFO* pstCard = i < lLocalCount ? m_listLocal[i] : m_listRemote[i - lLocalCount];
                if (pstCard && pstCard->poCardItem)
                    poPathHit = FollowPath(pstCard->poCardItem, listCurrentPath);
            }
        } else {
            for (int i = 0; i < m_poTree->topLevelItemCount() && !poPathHit; ++i)
                poPathHit = FollowPath(m_poTree->topLevelItem(i), listCurrentPath);
        }
        if (poPathHit) {
            poNewCurrent = poPathHit;
        } else {
            // The path is gone: the first node anywhere with the same two texts.
            const QList<QTreeWidgetItem*> listHits =
                m_poTree->findItems(sCurrent0, Qt::MatchExactly | Qt::MatchRecursive, 0);
            for (QTreeWidgetItem* poHit : listHits) {
                if (poHit->text(1) == sCurrent1 && !poHit->isHidden()) {
                    poNewCurrent = poHit;
                    break;
                }
            }
        }
    }
    if (poNewCurrent)
        m_poTree->setCurrentItem(poNewCurrent);
    return m_poTree->currentItem();
}
