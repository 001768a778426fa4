// The main window's actions: button states, the Delete button, the device
// tree's context menu, the keys, and the links and external programs.
#include "mainwindow/zelmcontrol.h"

#include "mainwindow/actionstate.h"
#include "setupdialogs/devicemapping.h"
#include "devices/devicetree.h"
#include "program/globals.h"
#include "program/links.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFileInfo>
#include <QIcon>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QSettings>
#include <QStyle>

namespace {

// QSettings in slExecUpdate is opened under these two names, so changing either one makes it write
// to a different store.
const char* const kOrganisation = "Korvanex GmbH";
const char* const kApplication = "ZelmControl";

} // namespace

RecordResolver CZelMControl::TreeRecordResolver()
{
    return [this](QTreeWidgetItem* poItem) -> const CARDINFO* {
        return CDeviceTree(m_poCards, m_listLocalCards, m_listRemoteCards, m_listCachedCards).RecordOfItem(poItem);
    };
}

// --------------------------------------------------------------------------
// buttons

void CZelMControl::slUpdateButtons()
{
    const RecordResolver fnRecordOf = TreeRecordResolver();
    const ITEMFACTS stFacts = GatherItemFacts(m_poCurrentItem, ListedCurrentCard(), fnRecordOf);
    const BUTTONSTATES stStates = ComputeButtonStates(stFacts);

    QPushButton* const apoButtons[BUTTON_COUNT] = {
        m_poButtonEditDemo, m_poButtonCalibration, m_poButtonFWUpgrade, poPushButtonFWSwitch,
        m_poButtonMonitor,  m_poButtonMemTest,     m_poButtonCardID,    m_poButtonSpeedTest,
        m_poButtonUpdateCached, m_poButtonDelete,  m_poButtonAddDemo,   m_poButtonDiscovery,
        m_poButtonAddTarvioManually};
    for (int i = 0; i < BUTTON_COUNT; ++i) {
        if (stStates.aeState[i] != BUTTON_UNCHANGED)
            apoButtons[i]->setEnabled(stStates.aeState[i] == BUTTON_ENABLED);
    }
    if (!stStates.sDeleteText.isEmpty())
        m_poButtonDelete->setText(stStates.sDeleteText);
}

// The Delete button: what it deletes follows the current item.
void CZelMControl::slDeleteDevice()
{
    const ITEMFACTS stFacts = GatherItemFacts(m_poCurrentItem, ListedCurrentCard(), RecordResolver());
    switch (DeleteButtonAction(stFacts)) {
    case ACTION_DELETECACHED: slDeleteCachedCards(); break;
    case ACTION_REMOVEREMOTE: slRemoveTarvio(); break;
    case ACTION_DELETEDEMODEVICE: slDeleteDemoDevice(); break;
    default: break;
    }
}

void CZelMControl::slSetDeviceMapping(bool bState)
{
    // The page is addressed by its fixed position, so a tab inserted before it would get this
    // title instead. The title changes even when there is no mapping object to inform.
    m_poTab->setTabText(1, bState ? QStringLiteral("Device Mapping (active)") : QStringLiteral("Device Mapping"));
    if (m_poDeviceMapping)
        m_poDeviceMapping->SetMappingEnabled(bState);
}

// --------------------------------------------------------------------------
// keys and context menu

void CZelMControl::keyPressEvent(QKeyEvent* poEvent)
{
    const int lKey = poEvent->key();
    if (lKey == Qt::Key_C && poEvent->modifiers() == Qt::ControlModifier) {
        if (m_poTab->currentWidget() == m_poTabCard && m_poCurrentItem) {
            QApplication::clipboard()->setText(m_poCurrentItem->text(0) + QLatin1Char('\t')
                                               + m_poCurrentItem->text(1));
            poEvent->accept();
        }
    } else if (lKey == Qt::Key_Delete && m_poCurrentItem) {
        const RecordResolver fnRecordOf = TreeRecordResolver();
        QTreeWidgetItem* poItem = m_poCurrentItem;
        auto SelectAll = [](const QList<QTreeWidgetItem*>& list) {
            for (QTreeWidgetItem* po : list)
                po->setSelected(true);
        };
        auto Children = [](QTreeWidgetItem* po, int lLevels) {
            QList<QTreeWidgetItem*> list;
            for (int i = 0; i < po->childCount(); ++i) {
                if (lLevels == 1) {
                    list.append(po->child(i));
                } else {
                    for (int j = 0; j < po->child(i)->childCount(); ++j)
                        list.append(po->child(i)->child(j));
                }
            }
            return list;
        };
        // The action the key runs, and the nodes it selects first.
        ZELMACTION eAction = ACTION_COUNT;
        QList<QTreeWidgetItem*> listSelect;
        switch (poItem->type()) {
        case ITEMTYPE_LOCAL:
        case ITEMTYPE_SYNCGROUP:
            eAction = ACTION_DELETEDEMOCARDS;
            listSelect = DemoNodesForDelete(poItem, fnRecordOf);
            break;
        case ITEMTYPE_REMOTE:
            eAction = ACTION_DELETECACHED;
            listSelect = Children(poItem, 2);
            break;
        case ITEMTYPE_HOST:
            listSelect = Children(poItem, 1);
            eAction = (poItem->childCount() > 0
                       && poItem->child(poItem->childCount() - 1)->type() == ITEMTYPE_CACHEDCARD)
                          ? ACTION_DELETECACHED
                          : ACTION_REMOVEREMOTE;
            break;
        case ITEMTYPE_CARD: {
            const CARDINFO* pstRecord = fnRecordOf(poItem);
            if (pstRecord && pstRecord->lDemoCard != 0 && !pstRecord->IsTarvioMember())
                eAction = ACTION_DELETEDEMO;
            else if (pstRecord && pstRecord->IsTarvioMember())
                eAction = ACTION_REMOVEREMOTE;
            break;
        }
        case ITEMTYPE_CACHEDCARD:
            eAction = ACTION_DELETECACHED;
            break;
        case ITEMTYPE_DEMOBOX:
            eAction = ACTION_DELETEDEMODEVICE;
            break;
        default:
            break;
        }
        if (eAction != ACTION_COUNT) {
            SelectAll(listSelect);
            switch (eAction) {
            case ACTION_DELETEDEMOCARDS: slDeleteDemoCards(); break;
            case ACTION_DELETECACHED: slDeleteCachedCards(); break;
            case ACTION_REMOVEREMOTE: slRemoveTarvio(); break;
            case ACTION_DELETEDEMO: slDeleteDemo(); break;
            case ACTION_DELETEDEMODEVICE: slDeleteDemoDevice(); break;
            default: break;
            }
            poEvent->accept();
        }
    } else if (lKey == Qt::Key_F5) {
        if (!g_bRefreshBusy) {
            g_bRefreshBusy = true;
            QApplication::setOverrideCursor(Qt::WaitCursor);
            emit sigCleanDriver(true);
            // The dropped remote cards come back from the cache.
            emit sigLoadCachedCards();
            emit sigReloadDriver();
            emit sigUpdateInfo();
            emit sigUpdateButtons();
            poEvent->accept();
            QApplication::restoreOverrideCursor();
            g_bRefreshBusy = false;
        }
    }
    QDialog::keyPressEvent(poEvent);
}

void CZelMControl::contextMenuEvent(QContextMenuEvent* poEvent)
{
    if (m_poTab->currentWidget() != m_poTabCard || !m_poCurrentItem)
        return;
    // The menu belongs to the device tree, not to the buttons beside it.
    const QPoint oInTree = m_poCards->viewport()->mapFromGlobal(poEvent->globalPos());
    if (!m_poCards->viewport()->rect().contains(oInTree))
        return;

    const RecordResolver fnRecordOf = TreeRecordResolver();
    ITEMFACTS stFacts = GatherItemFacts(m_poCurrentItem, ListedCurrentCard(), fnRecordOf);
    stFacts.bTravixPathSet = !m_sTravixPath.isEmpty();
    if (m_poCurrentItem->type() == ITEMTYPE_SYNCGROUP)
        stFacts.bHexasyncDisabled = m_oDisabledHexasync.contains(m_poCurrentItem->data(0, ROLE_CARDINFO).toInt());
    const QVector<MENUENTRY> oEntries = ComputeContextMenu(stFacts);
    if (oEntries.isEmpty())
        return;

    QMenu oMenu(this);
    for (const MENUENTRY& stEntry : oEntries) {
        if (stEntry.eKind == MENU_SEPARATOR) {
            oMenu.addSeparator();
            continue;
        }
        if (stEntry.eKind == MENU_COPYSUBMENU) {
            QMenu* poCopy = oMenu.addMenu(QStringLiteral("Copy to clipboard"));
            poCopy->addAction(ActionMenuText(ACTION_COPYIP), this, SLOT(slCopyIPAddress()));
            poCopy->addAction(ActionMenuText(ACTION_COPYVISA), this, SLOT(slCopyVISAString()));
            continue;
        }
        const ZELMACTION eAction = stEntry.eAction;
        QIcon oIcon;
        if (eAction == ACTION_REFRESH)
            oIcon = style()->standardIcon(QStyle::SP_BrowserReload);
        else if (!ActionIcon(eAction).isEmpty())
            oIcon = QIcon(ActionIcon(eAction));
        QAction* poAction = oMenu.addAction(oIcon, ActionMenuText(eAction));
        if (ActionShortcutHint(eAction) != QKeySequence::UnknownKey)
            poAction->setShortcut(QKeySequence(ActionShortcutHint(eAction)));
        if (stEntry.bCheckable) {
            poAction->setCheckable(true);
            poAction->setChecked(stEntry.bChecked);
            connect(poAction, SIGNAL(toggled(bool)), this, SLOT(slDisableHexasync(bool)));
            continue;
        }
        const QString sAddress = stEntry.sAddress;
        connect(poAction, &QAction::triggered, this, [this, eAction, sAddress]() {
            switch (eAction) {
            case ACTION_ADDDEMO: slAddDemo(); break;
            case ACTION_EDITDEMO: slEditDemo(); break;
            case ACTION_DELETEDEMO: slDeleteDemo(); break;
            case ACTION_CALIBRATION: slCalibrate(); break;
            case ACTION_FWUPDATE: slFirmwareUpdate(); break;
            case ACTION_FWSWITCH: slFirmwareSwitch(); break;
            case ACTION_MEMTEST: slMemTest(); break;
            case ACTION_MONITOR: slMonitor(); break;
            case ACTION_SPEEDTEST: slSpeedTest(); break;
            case ACTION_IDENTIFICATION: slCardID(); break;
            case ACTION_REFRESH:
                if (g_bRefreshBusy)
                    break;
                emit sigCleanDriver(false);
                emit sigReloadDriver();
                emit sigUpdateInfo();
                emit sigUpdateButtons();
                break;
            case ACTION_DOCUMENT: slOpenDocumentTab(); break;
            case ACTION_DISCOVERY: slDiscovery(); break;
            case ACTION_UPDATECACHED: slUpdateCachedCards(); break;
            case ACTION_DELETECACHED: slDeleteCachedCards(); break;
            case ACTION_REMOVEREMOTE: slRemoveTarvio(); break;
            case ACTION_WAKE: slWakeOnLAN(); break;
            case ACTION_MAPREMOTE: slDevMappingRemoteCard(); break;
            case ACTION_WEBINTERFACE: slOpenTarvioWebInterface(sAddress); break;
            case ACTION_TARVIOMONITOR: slOpenTarvioMonitor(sAddress); break;
            case ACTION_TARVIOMONITOR_OLDFW: slOpenTarvioMonitorDummy(); break;
            case ACTION_EXPAND: slExpandSelectedNode(); break;
            case ACTION_COLLAPSE: slCollapseSelectedNode(); break;
            case ACTION_TRAVIX6: slStartTravix6(); break;
            case ACTION_REMOTESERVER: slStartRemoteServer(); break;
            default: break;
            }
        });
    }
    oMenu.exec(poEvent->globalPos());
}

// --------------------------------------------------------------------------
// links and external programs

void CZelMControl::SetTravixPath(const QString& sPath)
{
    m_sTravixPath = sPath;
}

void CZelMControl::slOpenDocumentTab()
{
    if (!m_pstCurrentCard)
        return;
    OpenUrlOnDesktop(QUrl(GetDownloadUrl(m_pstCurrentCard, 0), QUrl::TolerantMode));
}

void CZelMControl::slStartTravix6()
{
    if (!m_pstCurrentCard || m_sTravixPath.isEmpty())
        return;
    // The list holds a single argument with no space in it: serial number 12345 gives "-sn12345".
    const QStringList listArgs(QStringLiteral("-sn") + QString::number(m_pstCurrentCard->lSerialNumber));
    if (!LaunchProgram(m_sTravixPath, listArgs))
        QMessageBox::critical(this, QStringLiteral("Error"), QStringLiteral("Could not start Travix6"));
}

void CZelMControl::slStartRemoteServer()
{
    // Unlike Travix6 this is started by its bare name and needs no current card.
    if (!LaunchProgram(QStringLiteral("zelm_remote_server"), QStringList()))
        QMessageBox::critical(this, QStringLiteral("Error"), QStringLiteral("Could not start Remote Server"));
}

void CZelMControl::slNewSoftwareVersionsCheck()
{
    // No version is queried; the user is only told where updates can be found.
    QMessageBox::information(
        this, QStringLiteral("Check for updates"),
        QStringLiteral("You can add Korvanex's repository to get easy access to software updates.\n"
                       "See the hardware manual, chapter \"Installation from Korvanex Repository\" for more "
                       "details."));
}

void CZelMControl::slExecUpdate(bool bUpdateNow, const QString& sUpdateInstallerPath)
{
    // Only the file name counts, and case matters: "/tmp/zelmcontrol.run" uses the control keys,
    // while "/tmp/zelmcontrol/setup.run" uses the driver keys.
    const bool bControl = QFileInfo(sUpdateInstallerPath).fileName().contains(QLatin1String("zelmcontrol"));
    const QString sFlagKey = bControl ? QStringLiteral("UpdateControl") : QStringLiteral("UpdateDriver");
    const QString sPathKey = bControl ? QStringLiteral("UpdatePathControl") : QStringLiteral("UpdatePathDriver");
    {
        QSettings oSettings(QString::fromLatin1(kOrganisation), QString::fromLatin1(kApplication));
        oSettings.setValue(sPathKey, sUpdateInstallerPath);
        // The flag is the inverse of bUpdateNow: 1 records an update that was put off, 0 one that
        // is done now. The path is stored in both cases.
        oSettings.setValue(sFlagKey, bUpdateNow ? 0 : 1);
        // Written out at once, so the values are stored before close() can bring the program to
        // its end.
        oSettings.sync();
    }
    if (bUpdateNow)
        close();
}
