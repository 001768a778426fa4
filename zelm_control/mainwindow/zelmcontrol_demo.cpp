// Demo-card actions of the main dialog: add and edit a demo card, delete one
// or the selected ones (a demo LAN box or group gives its members), and show
// the cards again after a change.
#include "mainwindow/zelmcontrol.h"

#include "devices/devicetree.h"
#include "setupdialogs/adddemo.h"
#include "setupdialogs/demosetup.h"
#include "setupfile/setupfile.h"
#include "program/messagebox.h"

#include <QMessageBox>
#include <QPushButton>
#include <algorithm>

namespace {

// The names of the existing synchronisation groups: the demo cards that carry
// a hub, in list order.
QStringList DemoGroupNames(const CardList& listLocal)
{
    QStringList list;
    for (const CARDINFO* pstCard : listLocal) {
        if (pstCard->lDemoCard != 0 && pstCard->HasHubOption())
            list.append(QString::fromLatin1(pstCard->pszDisplayName));
    }
    return list;
}

// Asks "&Delete" or "&Cancel" (the default and the escape button); true for "&Delete".
bool ConfirmDelete(QWidget* poParent, const QString& sTitle, const QString& sText)
{
    QMessageBox oBox(QMessageBox::Question, sTitle, sText, QMessageBox::NoButton, poParent);
    QPushButton* poDelete = oBox.addButton(QStringLiteral("&Delete"), QMessageBox::AcceptRole);
    QPushButton* poCancel = oBox.addButton(QStringLiteral("&Cancel"), QMessageBox::RejectRole);
    oBox.setDefaultButton(poCancel);
    oBox.setEscapeButton(poCancel);
    oBox.exec();
    return oBox.clickedButton() == poDelete;
}

QString WriteProtectionText()
{
    return QStringLiteral(" Please check write protection of %1").arg(QString::fromStdString(SetupFilePath()));
}

} // namespace

void CZelMControl::slAddDemo()
{
    CAddDemo* poDialog = new CAddDemo(m_stDemoSelection, DemoGroupNames(m_listLocalCards), this);
    const int lResult = poDialog->exec();
    if (lResult == 1)
        m_stDemoSelection = poDialog->GetDemoCardSelection();
    delete poDialog;
    if (lResult == 1) {
        emit sigCleanDriver(false);
        emit sigReloadDriver();
        emit sigUpdateInfo();
        emit sigUpdateButtons();
    }
}

void CZelMControl::slEditDemo()
{
    if (!m_pstCurrentCard || m_pstCurrentCard->lDemoCard == 0)
        return;
    const CARDINFO* pstCard = m_pstCurrentCard;
    // The section is the one the driver reports the card for (gaps in the
    // numbering make list positions unreliable).
    const int lNumber = pstCard->lDemoCard;
    const QByteArray sSection = DemoSectionName(lNumber);

    CAddDemo oDialog(DEMOSELECTION{pstCard->lCardType, -1, -1}, DemoGroupNames(m_listLocalCards), this);
    oDialog.SetDemoMemory(pstCard->llMemSize);
    oDialog.SetDemoFeatures(static_cast<uint32_t>(pstCard->lFeatures));
    oDialog.SetDemoExtFeatures(static_cast<uint32_t>(pstCard->lExtFeatures));
    oDialog.SetDemoQuartz2(static_cast<uint32_t>(pstCard->lQuartzHz[1]));
    uint32_t dwGroup = 0xFFFFFFFFu;
    if (!SetupReadInt(sSection.constData(), "DemoSyncGroup", &dwGroup, 0xFFFFFFFFu, false))
        dwGroup = 0xFFFFFFFFu;
    oDialog.SetEditDemoCard(lNumber, static_cast<int32_t>(dwGroup));
    char szModification[16] = {};
    SetupReadString(sSection.constData(), "Modification", szModification, sizeof(szModification), "", false);
    oDialog.SetDemoModification(QString::fromLatin1(szModification));
    if (oDialog.exec() != 1)
        return;

    RefreshAndShowFirstCard();
    m_stDemoSelection = oDialog.GetDemoCardSelection();
}

void CZelMControl::RefreshAndShowFirstCard()
{
    emit sigCleanDriver(false);
    emit sigReloadDriver();
    m_pstCurrentCard = !m_listLocalCards.isEmpty()    ? m_listLocalCards.first()
                       : !m_listRemoteCards.isEmpty() ? m_listRemoteCards.first()
                       : !m_listCachedCards.isEmpty() ? m_listCachedCards.first()
                                                      : nullptr;
    CARDINFO* pstFirst = m_pstCurrentCard;
    emit sigUpdateInfo();
    // The rebuilt tree restores its own current item; the first card is meant.
    m_pstCurrentCard = pstFirst;
    emit sigUpdateButtons();
    if (m_pstCurrentCard && m_pstCurrentCard->poCardItem) {
        m_poCards->setCurrentItem(m_pstCurrentCard->poCardItem);
        m_pstCurrentCard->poCardItem->setSelected(true);
    }
}

void CZelMControl::slDeleteDemo()
{
    if (m_poCurrentItem
        && (m_poCurrentItem->type() == ITEMTYPE_DEMOBOX || m_poCurrentItem->type() == ITEMTYPE_SYNCGROUP)) {
        for (int i = 0; i < m_poCurrentItem->childCount(); ++i)
            m_poCurrentItem->child(i)->setSelected(true);
        slDeleteDemoCards();
        return;
    }
    if (!m_pstCurrentCard || m_pstCurrentCard->lDemoCard == 0)
        return;
    if (!ConfirmDelete(this, QStringLiteral("Delete Demo Device"), QStringLiteral("Please confirm delete of demo card")))
        return;
    const DEMODELETE eResult = DeleteDemoCardSteps(m_pstCurrentCard->lDemoCard);
    if (eResult == DEMODELETE_FAILED) {
        ShowBox(this, QMessageBox::Warning, QStringLiteral("Delete Demo Card"),
                QStringLiteral("Delete of card failed. Please check write protection"));
        return;
    }
    if (eResult == DEMODELETE_STOPPED)
        ShowBox(this, QMessageBox::Warning, QStringLiteral("Delete Demo Card"),
                QStringLiteral("The demo card was deleted, but renumbering the following demo cards stopped.")
                    + WriteProtectionText());
    RefreshAndShowFirstCard();
}

void CZelMControl::slDeleteDemoDevice()
{
    const QList<QTreeWidgetItem*> listSelected = m_poCards->selectedItems();
    if (listSelected.size() == 1
        && (listSelected.first()->type() == ITEMTYPE_DEMOBOX || listSelected.first()->type() == ITEMTYPE_SYNCGROUP)) {
        QTreeWidgetItem* poNode = listSelected.first();
        for (int i = 0; i < poNode->childCount(); ++i)
            poNode->child(i)->setSelected(true);
    }
    slDeleteDemoCards();
}

void CZelMControl::slDeleteDemoCards()
{
    const QList<QTreeWidgetItem*> listSelected = m_poCards->selectedItems();
    if (listSelected.isEmpty())
        return;
    if (!ConfirmDelete(this, QStringLiteral("Delete Demo Devices"), QStringLiteral("Really delete demo device?")))
        return;

    // Highest number first: each deletion renumbers the sections behind it.
    const CDeviceTree oTree(m_poCards, m_listLocalCards, m_listRemoteCards, m_listCachedCards);
    QVector<int32_t> listNumbers;
    for (QTreeWidgetItem* poItem : listSelected) {
        const CARDINFO* pstCard = oTree.RecordOfItem(poItem);
        if (pstCard && pstCard->lDemoCard != 0 && !listNumbers.contains(pstCard->lDemoCard))
            listNumbers.append(pstCard->lDemoCard);
    }
    if (listNumbers.isEmpty()) {
        // A sync group of real cards, say: the user said Delete, and must not
        // take the cards that stay for removed ones.
        ShowBox(this, QMessageBox::Information, QStringLiteral("Delete Demo Devices"),
                QStringLiteral("Nothing was removed: only demo cards can be deleted, and the selection holds none."));
        return;
    }
    std::sort(listNumbers.begin(), listNumbers.end(), std::greater<int32_t>());
    QStringList listFailed;
    bool bStopped = false;
    for (int32_t lNumber : qAsConst(listNumbers)) {
        const DEMODELETE eResult = DeleteDemoCardSteps(lNumber);
        if (eResult == DEMODELETE_FAILED)
            listFailed.append(QString::number(lNumber));
        bStopped = bStopped || eResult == DEMODELETE_STOPPED;
    }
    if (!listFailed.isEmpty() || bStopped) {
        QString sText;
        if (!listFailed.isEmpty())
            sText = QStringLiteral("Delete of demo card %1 failed.").arg(listFailed.join(QStringLiteral(", ")));
        if (bStopped)
            sText += QStringLiteral("%1Renumbering the following demo cards stopped.")
                         .arg(sText.isEmpty() ? QString() : QStringLiteral(" "));
        ShowBox(this, QMessageBox::Warning, QStringLiteral("Delete Demo Devices"), sText + WriteProtectionText());
    }
    RefreshAndShowFirstCard();
}
