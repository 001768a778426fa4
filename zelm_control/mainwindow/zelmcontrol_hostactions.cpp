// Small actions of the main dialog on a card, a host or a synchronisation
// group: the identification blink, copying a host's address or resource
// string, and disabling a group's hub.
#include "mainwindow/zelmcontrol.h"

#include <QApplication>
#include <QBrush>
#include <QClipboard>
#include <QTreeWidgetItemIterator>

#include "devices/cardreader.h"
#include "devices/devicetree.h"
#include "binding/drvlib.h"
#include "program/messagebox.h"

namespace {

const char* const kDisabledMark = " (Disabled)";

// The text the copy actions take from the current item; empty when there is none.
QString CopyText(QTreeWidgetItem* poItem)
{
    if (!poItem)
        return QString();
    const QVariant oKey = poItem->data(0, ROLE_HOSTKEY);
    if (oKey.isValid())
        return oKey.toString();
    if (poItem->type() == ITEMTYPE_HOST)
        return poItem->text(0);
    return QString();
}

void MarkDisabled(QTreeWidgetItem* poGroup)
{
    if (!poGroup->text(0).endsWith(QLatin1String(kDisabledMark)))
        poGroup->setText(0, poGroup->text(0) + QLatin1String(kDisabledMark));
    poGroup->setForeground(0, QBrush(Qt::red, Qt::SolidPattern));
}

} // namespace

void CZelMControl::BlinkForIdentification(drv_handle hDrv, bool bBox, const QString& sCardName)
{
    const int32_t lRegister = bBox ? REG_BOX_LED : REG_CARD_LED;
    const QString sTitle = bBox ? QStringLiteral("Tarvio ID") : QStringLiteral("Card ID");
    QString sText = bBox ? QStringLiteral("The Tarvio LAN LED is blinking.")
                         : QStringLiteral("The card identification LED for ") + sCardName
                               + QStringLiteral(" is blinking.");
    if (DrvLib_dwSetParam_i32(hDrv, lRegister, 1) != DRV_ERR_OK) {
        QByteArray sError;
        CCardReader::FetchDriverError(sError, hDrv);
        sText = QString::fromLatin1(sError);
    }
    ShowBox(this, QMessageBox::Information, sTitle, sText);
    // Off on every way out, also after a failed start.
    DrvLib_dwSetParam_i32(hDrv, lRegister, 0);
}

void CZelMControl::slCardID()
{
    if (m_pstCurrentCard) {
        const CARDINFO* pstCard = m_pstCurrentCard;
        drv_handle hDrv = DrvLib_hOpen(pstCard->pszDeviceName.constData());
        if (!hDrv)
            return;
        bool bBox = false;
        if (pstCard->bRemote) {
            QTreeWidgetItem* poHost = FindAncestorOfType(pstCard->poCardItem, ITEMTYPE_HOST);
            bBox = poHost && FindDescendantOfType(poHost, ITEMTYPE_BOXINFO, 0);
        }
        BlinkForIdentification(hDrv, bBox, QString::fromLatin1(pstCard->pszDisplayName));
        DrvLib_vClose(hDrv);
        return;
    }

    QTreeWidgetItem* poHost = FindAncestorOfType(m_poCurrentItem, ITEMTYPE_HOST);
    if (!poHost || poHost->childCount() == 0)
        return;
    QTreeWidgetItem* poCardItem = nullptr;
    for (int i = 0; i < poHost->childCount() && !poCardItem; ++i) {
        if (poHost->child(i)->type() == ITEMTYPE_CARD)
            poCardItem = poHost->child(i);
    }
    if (!poCardItem)
        poCardItem = poHost->child(poHost->childCount() - 1);
    for (const CARDINFO* pstCard : qAsConst(m_listRemoteCards)) {
        if (pstCard->poCardItem != poCardItem)
            continue;
        drv_handle hDrv = DrvLib_hOpen(pstCard->pszDeviceName.constData());
        if (hDrv) {
            BlinkForIdentification(hDrv, true, QString());
            DrvLib_vClose(hDrv);
        }
        return;
    }
}

void CZelMControl::slCopyIPAddress()
{
    const QString sText = CopyText(m_poCurrentItem);
    if (!sText.isEmpty())
        QApplication::clipboard()->setText(sText, QClipboard::Clipboard);
}

void CZelMControl::slCopyVISAString()
{
    const QString sText = CopyText(m_poCurrentItem);
    if (!sText.isEmpty())
        QApplication::clipboard()->setText(QStringLiteral("TCPIP::") + sText + QStringLiteral("::INSTR"),
                                           QClipboard::Clipboard);
}

void CZelMControl::slDisableHexasync(bool bState)
{
    if (!m_poCurrentItem)
        return;
    const int32_t lSerial = m_poCurrentItem->data(0, ROLE_CARDINFO).toInt();
    if (lSerial == 0)
        return;
    if (bState) {
        if (m_oDisabledHexasync.contains(lSerial))
            return;
        m_oDisabledHexasync.append(lSerial);
        MarkDisabled(m_poCurrentItem);
    } else {
        const int lAt = m_oDisabledHexasync.indexOf(lSerial);
        if (lAt < 0)
            return;
        m_oDisabledHexasync.remove(lAt);
        QString sText = m_poCurrentItem->text(0);
        sText.remove(QLatin1String(kDisabledMark));
        m_poCurrentItem->setText(0, sText);
        m_poCurrentItem->setForeground(0, QBrush(Qt::black, Qt::SolidPattern));
    }
}

void CZelMControl::MarkDisabledHubs()
{
    if (m_oDisabledHexasync.isEmpty())
        return;
    for (QTreeWidgetItemIterator it(m_poCards); *it; ++it) {
        QTreeWidgetItem* poItem = *it;
        if (poItem->type() == ITEMTYPE_SYNCGROUP && m_oDisabledHexasync.contains(poItem->data(0, ROLE_CARDINFO).toInt()))
            MarkDisabled(poItem);
    }
}
