// The remembered remote cards of the main dialog: loaded from the setup file,
// shown in italics below their hosts, reopened as remote cards or forgotten.
#include "mainwindow/zelmcontrol.h"

#include <QApplication>
#include <QFont>
#include <QSignalBlocker>
#include <QTreeWidget>

#include "binding/cardtypename.h"
#include "devices/carddetails.h"
#include "devices/devicetree.h"
#include "remote/remotecache.h"
#include "remote/remotepass.h"
#include "remote/visaresource.h"

namespace {

// The cached-card nodes below every selected node, in selection order.
QList<QTreeWidgetItem*> SelectedCachedCardItems(QTreeWidget* poTree)
{
    QList<QTreeWidgetItem*> listItems;
    for (QTreeWidgetItem* poSelected : poTree->selectedItems()) {
        for (QTreeWidgetItem* poItem : CollectCachedCardItems(poSelected)) {
            if (!listItems.contains(poItem))
                listItems.append(poItem);
        }
    }
    return listItems;
}

CARDINFO* CachedRecordOfItem(const CardList& listCached, const QTreeWidgetItem* poItem)
{
    for (CARDINFO* pstCard : listCached) {
        if (pstCard->poCardItem == poItem)
            return pstCard;
    }
    return nullptr;
}

} // namespace

void CZelMControl::slLoadCachedCards()
{
    // A reload replaces what was read before.
    ReleaseList(m_listCachedCards);
    for (const REMOTECACHEENTRY& stEntry : ReadRemoteCardCache())
        m_listCachedCards.append(NewCachedRecord(stEntry));
}

void CZelMControl::slClearCachedCards()
{
    ReleaseList(m_listCachedCards);
}

void CZelMControl::slUpdateCardInfoCachedCards()
{
    QTreeWidgetItem* poRemote = nullptr;
    for (int i = 0; i < m_poCards->topLevelItemCount() && !poRemote; ++i) {
        if (m_poCards->topLevelItem(i)->text(0) == QLatin1String("Remote"))
            poRemote = m_poCards->topLevelItem(i);
    }
    if (poRemote) {
        const QSignalBlocker oBlock(m_poCards);
        for (CARDINFO* pstCard : qAsConst(m_listCachedCards)) {
            const QString sTitle = QStringLiteral("Cached ") + GetCardTypeName(pstCard->lCardType, -1);
            const QString sSerial = CDeviceTree::SerialNumberText(pstCard->lSerialNumber);
            const QString sKey = QString::fromLatin1(pstCard->pszDeviceName);
            QTreeWidgetItem* poHost = nullptr;
            for (int i = 0; i < poRemote->childCount() && !poHost; ++i) {
                const QVariant oKey = poRemote->child(i)->data(0, ROLE_HOSTKEY);
                if (oKey.isValid() && oKey.toString() == sKey)
                    poHost = poRemote->child(i);
            }
            if (!poHost) {
                poRemote->setHidden(false);
                poHost = new QTreeWidgetItem(ITEMTYPE_HOST);
                poHost->setText(0, sKey);
                poHost->setData(0, ROLE_HOSTKEY, sKey);
                poRemote->addChild(poHost);
                poHost->setExpanded(true);
            }
            if (pstCard->lBoxType != 0) {
                poHost->setText(0, CCardDetails::BoxModelText(pstCard->lBoxType, false));
                poHost->setText(1, CDeviceTree::SerialNumberText(pstCard->lBoxSerial));
            }
            QTreeWidgetItem* poNode = new QTreeWidgetItem(ITEMTYPE_CACHEDCARD);
            poNode->setText(0, sTitle);
            poNode->setText(1, sSerial);
            poNode->setData(0, ROLE_CARDINFO, QVariant::fromValue<void*>(pstCard));
            for (int c = 0; c < m_poCards->columnCount(); ++c) {
                QFont oFont = poNode->font(c);
                oFont.setItalic(true);
                poNode->setFont(c, oFont);
            }
            poHost->addChild(poNode);
            pstCard->poCardItem = poNode;
        }
    }
    MarkDisabledHubs();
}

void CZelMControl::DropCachedOpenAsRemote()
{
    CardList listDrop = CRemotePass::TakeOpenAsRemote(m_listCachedCards, m_listRemoteCards);
    ReleaseList(listDrop);
}

void CZelMControl::slUpdateCachedCards()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QStringList listsVISA;
    for (QTreeWidgetItem* poItem : SelectedCachedCardItems(m_poCards)) {
        const CARDINFO* pstCard = CachedRecordOfItem(m_listCachedCards, poItem);
        if (!pstCard)
            continue;
        if (m_pstCurrentCard == pstCard)
            m_pstCurrentCard = nullptr;
        listsVISA.append(CachedCardVisaResource(pstCard->pszDeviceName, pstCard->lInstance));
    }
    slReloadDriverForDiscovery(listsVISA);
    // The reopened cards are remote records now; one that gave no record (its
    // device is gone) stays remembered, in its place.
    DropCachedOpenAsRemote();

    emit sigUpdateInfo();
    emit sigUpdateButtons();
    QApplication::restoreOverrideCursor();
}

void CZelMControl::slDeleteCachedCards()
{
    CardList listDelete;
    for (QTreeWidgetItem* poItem : SelectedCachedCardItems(m_poCards)) {
        CARDINFO* pstCard = CachedRecordOfItem(m_listCachedCards, poItem);
        if (pstCard && !listDelete.contains(pstCard)) {
            m_listCachedCards.removeOne(pstCard);
            listDelete.append(pstCard);
        }
    }
    ReleaseList(listDelete);
    RewriteRemoteCardCache(m_listRemoteCards, m_listCachedCards);
    emit sigUpdateInfo();
    emit sigUpdateButtons();
}
