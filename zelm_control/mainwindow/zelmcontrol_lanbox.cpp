// Actions of the main dialog on a LAN box or remote host: removing it from the
// known devices, its web interface and monitor program, wake-on-LAN, adding a
// box by its address, and mapping a remote card to a device name.
#include "mainwindow/zelmcontrol.h"

#include <QApplication>
#include <QMessageBox>
#include <QTreeWidget>

#include "devices/cardreader.h"
#include "devices/devicetree.h"
#include "binding/drvlib.h"
#include "program/links.h"
#include "program/messagebox.h"
#include "remote/remotecache.h"
#include "remote/remotepass.h"
#include "remote/visaresource.h"
#include "setupdialogs/devicemapping.h"
#include "setupdialogs/dlgtarviomanualip.h"

namespace {

void WriteWakeOnLan(CZelMControl* poDialog, int64_t llMac)
{
    if (DrvLib_dwSetParam_i64(nullptr, REG_WAKE_ON_LAN, llMac) == DRV_ERR_OK)
        return;
    QByteArray sError;
    CCardReader::FetchDriverError(sError);
    ShowBox(poDialog, QMessageBox::Warning, QStringLiteral("Wake on LAN"), QString::fromLatin1(sError));
}

// The bad-address warning of the web and monitor entries.
void WarnBadAddress(CZelMControl* poDialog, const QString& sTitle, const QString& sAddress)
{
    ShowBox(poDialog, QMessageBox::Warning, sTitle,
            QStringLiteral("\"%1\" is not a valid address of a Tarvio.").arg(sAddress));
}

} // namespace

void CZelMControl::slDevMappingRemoteCard()
{
    const CARDINFO* pstCard = ListedCurrentCard();
    if (!pstCard || !m_poDeviceMapping)
        return;
    // The mapping names remote cards in the form the cache gives them.
    const QString sVISA = CDeviceMapping::CanonicalVISA(QString::fromLatin1(pstCard->pszVISA));
    if (sVISA.isEmpty()) {
        ShowBox(this, QMessageBox::Warning, QStringLiteral("Device Mapping"),
                QStringLiteral("The device has no valid resource string and cannot be mapped"));
        return;
    }
    if (m_poDeviceMapping->AddRemoteDevice(sVISA, pstCard->lCardType, pstCard->lSerialNumber))
        ShowBox(this, QMessageBox::Information, QStringLiteral("Device Mapping"),
                QStringLiteral("Device is added to the remote mapping list"));
    else
        ShowBox(this, QMessageBox::Warning, QStringLiteral("Device Mapping"), QStringLiteral("Device already mapped"));
}

void CZelMControl::slRemoveTarvio()
{
    if (QMessageBox::question(this, QStringLiteral("Remove Tarvio"),
                              QStringLiteral("Do you really want to remove this Tarvio from the list?"),
                              QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
        != QMessageBox::Yes)
        return;

    QByteArray sAddress;
    bool bDemoBox = false;
    if (ListedCurrentCard()) {
        sAddress = m_pstCurrentCard->pszIP;
        bDemoBox = !m_pstCurrentCard->bRemote && m_pstCurrentCard->lDemoCard != 0;
    } else {
        // Any row of the box leads to its host node and from there to its first card.
        QTreeWidgetItem* poHost = FindAncestorOfType(m_poCurrentItem, ITEMTYPE_HOST);
        if (!poHost) {
            poHost = FindAncestorOfType(m_poCurrentItem, ITEMTYPE_DEMOBOX);
            bDemoBox = poHost != nullptr;
        }
        QTreeWidgetItem* poCardItem = poHost ? FindDescendantOfType(poHost, ITEMTYPE_CARD, 0) : nullptr;
        if (!poCardItem)
            return;
        for (const CARDINFO* pstCard : qAsConst(m_listRemoteCards)) {
            if (pstCard->poCardItem == poCardItem)
                sAddress = pstCard->pszIP;
        }
    }
    // A demo box or a stray row: no remote record has the address, nothing changes.
    bool bKnown = false;
    for (const CARDINFO* pstCard : qAsConst(m_listRemoteCards))
        bKnown = bKnown || (!sAddress.isEmpty() && pstCard->pszIP == sAddress);
    if (!bKnown) {
        // The user said Yes: a demo box that stays must not pass for a removed one.
        if (bDemoBox)
            ShowBox(this, QMessageBox::Information, QStringLiteral("Remove Tarvio"),
                    QStringLiteral("Nothing was removed: a demo Tarvio is deleted through its box node."));
        return;
    }

    CardList listRemove;
    for (CardList* plist : {&m_listRemoteCards, &m_listCachedCards}) {
        CardList listKeep;
        for (CARDINFO* pstCard : qAsConst(*plist))
            (pstCard->pszIP == sAddress ? listRemove : listKeep).append(pstCard);
        *plist = listKeep;
    }
    RewriteRemoteCardCache(m_listRemoteCards, m_listCachedCards);
    // Freed before the rebuild: the current record and the old nodes let go of them.
    ReleaseList(listRemove);
    emit sigUpdateInfo();
    emit sigUpdateButtons();
}

void CZelMControl::slOpenTarvioWebInterface(const QString& rsIP)
{
    const QUrl oUrl = BoxWebUrl(rsIP);
    if (!oUrl.isValid()) {
        WarnBadAddress(this, QStringLiteral("Open Web Interface"), rsIP);
        return;
    }
    // The desktop's answer is not reported.
    OpenUrlOnDesktop(oUrl);
}

void CZelMControl::slOpenTarvioMonitor(const QString& rsIP)
{
    if (!IsValidHostAddress(rsIP)) {
        WarnBadAddress(this, QStringLiteral("Start Tarvio Monitor"), rsIP);
        return;
    }
    if (!LaunchProgram(QStringLiteral("TarvioMonitor"), QStringList(rsIP)))
        ShowBox(this, QMessageBox::Critical, QStringLiteral("Error"), QStringLiteral("Could not start Tarvio Monitor"));
}

void CZelMControl::slOpenTarvioMonitorDummy()
{
    ShowBox(this, QMessageBox::Critical, QStringLiteral("Tarvio firmware too old"),
            QStringLiteral("The Tarvio Monitor requires at least Tarvio firmware V13."));
}

void CZelMControl::slWakeOnLAN()
{
    if (ListedCurrentCard()) {
        WriteWakeOnLan(this, m_pstCurrentCard->llBoxMac);
        return;
    }
    QList<QTreeWidgetItem*> listItems;
    for (QTreeWidgetItem* poSelected : m_poCards->selectedItems())
        listItems += CollectCachedCardItems(poSelected);
    for (const QTreeWidgetItem* poItem : qAsConst(listItems)) {
        for (const CARDINFO* pstCard : qAsConst(m_listCachedCards)) {
            if (pstCard->poCardItem == poItem) {
                WriteWakeOnLan(this, pstCard->llBoxMac);
                return;
            }
        }
    }
}

void CZelMControl::slAddTarvioManually()
{
    QString sAddress;
    int lCards = 0;
    {
        CDlgTarvioManualIP oDialog(this);
        if (oDialog.exec() != QDialog::Accepted)
            return;
        sAddress = NormalizedIPv4(oDialog.GetIPAddress());
        lCards = oDialog.GetNumberOfCards();
    }
    if (sAddress.isEmpty() || !IsIPv4Address(sAddress.toLatin1())) {
        ShowBox(this, QMessageBox::Warning, QStringLiteral("Add Tarvio manually"),
                QStringLiteral("The address is not a valid IPv4 address."));
        return;
    }
    if (lCards <= 0)
        return;

    QApplication::setOverrideCursor(Qt::BusyCursor);
    // The pass opens no card of this box that is open already.
    slReloadDriverForDiscovery(BoxVisaResources(sAddress, lCards));
    // A remembered card of the box is listed as the remote record it is now.
    DropCachedOpenAsRemote();
    RewriteRemoteCardCache(m_listRemoteCards, m_listCachedCards);
    QApplication::restoreOverrideCursor();
    emit sigUpdateInfo();
    emit sigUpdateButtons();
}
