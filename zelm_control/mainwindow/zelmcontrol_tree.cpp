// The main dialog's handlers of the device tree: rebuild, current item,
// expansion, and the tab change.
#include "mainwindow/zelmcontrol.h"

#include <QElapsedTimer>
#include <QProgressDialog>
#include <memory>

#include "devices/devicetree.h"
#include "program/globals.h"
#include "program/messagebox.h"

void CZelMControl::slUpdateCardInfo()
{
    // The nodes are about to be deleted.
    m_poCurrentItem = nullptr;

    // The busy indicator is only built once the rebuild has run for the time
    // before which a progress dialog never shows, so a fast rebuild costs
    // nothing; it then shows when the whole is expected to last a second
    // (never in automatic mode).
    const int n = m_listLocalCards.size() + m_listRemoteCards.size();
    const qint64 llShowAfterMs = g_bAutoMode ? 1000000 : 1000;
    const qint64 llBuildAfterMs = 50;
    QElapsedTimer oElapsed;
    oElapsed.start();
    std::unique_ptr<QProgressDialog> poProgress;
    auto fnProgress = [&](int lValue) {
        if (!poProgress) {
            const qint64 llNow = oElapsed.elapsed();
            if (llNow < llBuildAfterMs)
                return;
            poProgress.reset(new QProgressDialog(QStringLiteral("Updating card info..."), QString(), 0, n, this));
            poProgress->setWindowModality(Qt::WindowModal);
            poProgress->setWindowTitle(QStringLiteral("Updating"));
            poProgress->setCancelButton(nullptr);
            poProgress->setMinimumDuration(static_cast<int>(qMax<qint64>(0, llShowAfterMs - llNow)));
            poProgress->setValue(0);
        }
        poProgress->setValue(lValue);
    };

    CDeviceTree oTree(m_poCards, m_listLocalCards, m_listRemoteCards, m_listCachedCards);
    QTreeWidgetItem* poCurrent = oTree.Rebuild(
        fnProgress,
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
    // The view opens the ancestors of an item that is being made current: that
    // item stays current. (Making another one current from inside that change
    // would also leave the view working on a layout that is gone.)
    const QTreeWidgetItem* poCurrent = m_poCards->currentItem();
    for (const QTreeWidgetItem* p = poCurrent ? poCurrent->parent() : nullptr; p; p = p->parent()) {
        if (p == poTreeItem)
            return;
    }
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
