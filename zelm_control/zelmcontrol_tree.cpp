// The main dialog's handlers of the device tree: rebuild, current item,
// expansion, and the tab change.
#include "zelmcontrol.h"

#include <QProgressDialog>

#include "devicetree.h"
#include "globals.h"

void CZelMControl::slUpdateCardInfo()
{
    // The nodes are about to be deleted.
    m_poCurrentItem = nullptr;

    const int n = m_listLocalCards.size() + m_listRemoteCards.size();
    QProgressDialog oProgress(QStringLiteral("Updating card info..."), QString(), 0, n, this);
    oProgress.setWindowModality(Qt::WindowModal);
    oProgress.setWindowTitle(QStringLiteral("Updating"));
    oProgress.setCancelButton(nullptr);
    oProgress.setMinimumDuration(g_bAutoMode ? 1000000 : 1000);

    CDeviceTree oTree(m_poCards, m_listLocalCards, m_listRemoteCards, m_listCachedCards);
    QTreeWidgetItem* poCurrent = oTree.Rebuild(
        [&oProgress](int lValue) { oProgress.setValue(lValue); },
        [this](const CARDINFO& stCarrier) {
            ShowBox(this, QMessageBox::Warning, QStringLiteral("Synchronisation failed"),
                    CDeviceTree::SyncFailedText(stCarrier));
        });

    // The tree's signals were blocked: take over its current item here.
    if (poCurrent) {
        slCardSelectionChanged(poCurrent);
    } else {
        m_pstCurrentCard = nullptr;
        emit sigUpdateButtons();
    }
}

void CZelMControl::slItemExpanded(QTreeWidgetItem* poTreeItem)
{
    QTreeWidgetItem* poCard = FindAncestorOfType(poTreeItem, ITEMTYPE_CARD);
    if (poCard)
        m_poCards->setCurrentItem(poCard);
}

void CZelMControl::slCardSelectionChanged(QTreeWidgetItem* poTreeItem)
{
    m_poCurrentItem = poTreeItem;
    if (!poTreeItem)
        return;
    // The record comes from the node itself and counts only while it is listed.
    m_pstCurrentCard = CDeviceTree(m_poCards, m_listLocalCards, m_listRemoteCards, m_listCachedCards)
                           .RecordOfItem(poTreeItem);
    emit sigUpdateButtons();
}

void CZelMControl::slExpandSelectedNode()
{
    if (m_poCurrentItem)
        SetExpandedRecursive(m_poCurrentItem, true);
}

void CZelMControl::slCollapseSelectedNode()
{
    if (m_poCurrentItem)
        SetExpandedRecursive(m_poCurrentItem, false);
}

void CZelMControl::slTabChanged(int lIdx)
{
    QWidget* poPage = m_poTab->widget(lIdx);
    if (poPage == m_poPrevTab)
        return;
    if (m_poPrevTab == m_poTabSupport && !ApplyRegistrySettings()) {
        m_poTab->setCurrentWidget(m_poTabSupport);
        return;
    }
    if (poPage == m_poTabSupport)
        LoadSupportSettings();
    m_poPrevTab = poPage;
}
