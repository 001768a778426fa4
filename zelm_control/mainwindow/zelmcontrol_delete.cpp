// The Delete button of the main dialog: what it deletes follows the current item.
#include "mainwindow/zelmcontrol.h"

#include "devices/devicetree.h"
#include "mainwindow/actionstate.h"

void CZelMControl::slDeleteDevice()
{
    const CARDINFO* pstCard = nullptr;
    // The current record counts only while one of the lists still holds it; otherwise pstCard
    // stays null and the action is chosen without a card.
    for (const CardList* plist : {&m_listLocalCards, &m_listRemoteCards, &m_listCachedCards}) {
        if (m_pstCurrentCard && plist->contains(m_pstCurrentCard))
            pstCard = m_pstCurrentCard;
    }
    // The resolver is left empty, so the facts rest on the current item and pstCard alone.
    const ITEMFACTS stFacts = GatherItemFacts(m_poCurrentItem, pstCard, RecordResolver());
    const ZELMACTION eAction = DeleteButtonAction(stFacts);
    if (!IsActionAvailable(eAction))
        return;
    switch (eAction) {
    case ACTION_DELETECACHED: slDeleteCachedCards(); break;
    case ACTION_REMOVEREMOTE: slRemoveTarvio(); break;
    case ACTION_DELETEDEMODEVICE: slDeleteDemoDevice(); break;
    default: break;
    }
}
