// The main dialog's tree handlers over hand-made device lists.
#include <QtTest>

#include <QTreeWidgetItemIterator>

#include "devices/devicetree.h"
#include "uianswerer.h"
#include "versioncheckoff.h"
#include "mainwindow/zelmcontrol.h"

namespace {

CARDINFO* NewCard(int32_t lType, int32_t lSerial, int lIndex)
{
    CARDINFO* p = new CARDINFO;
    p->lCardType = lType;
    p->lSerialNumber = lSerial;
    p->lModules = 1;
    p->pszDeviceName = "/dev/zelm" + QByteArray::number(lIndex);
    return p;
}

void Replace(CZelMControl& rDlg, const QVector<int32_t>& listSerials)
{
    CardList list;
    for (int i = 0; i < listSerials.size(); ++i)
        list << NewCard(0x72210, listSerials[i], i);
    rDlg.AdoptLocalCards(list);
}

CARDINFO* BySerial(CZelMControl& rDlg, int32_t lSerial)
{
    for (CARDINFO* p : rDlg.LocalCards()) {
        if (p->lSerialNumber == lSerial)
            return p;
    }
    return nullptr;
}

} // namespace

class TestTreeDialog : public QObject {
    Q_OBJECT

private slots:
    void currentRecordFollowsTree();
    void syncFailureBox();
};

void TestTreeDialog::currentRecordFollowsTree()
{
    CUiAnswerer oAnswerer;
    bool bStartError = false;
    CZelMControl oDlg(&bStartError, 0);
    SkipWithoutDriver(oAnswerer);
    QVERIFY2(!bStartError, qPrintable(oAnswerer.Seen(&CSeenUi::TitleTextFlagged).join('\n')));

    Replace(oDlg, {1, 2, 3});
    emit oDlg.sigUpdateInfo();
    QCOMPARE(oDlg.CurrentCard(), oDlg.LocalCards()[0]);
    QCOMPARE(oDlg.CurrentItem(), oDlg.m_poCards->currentItem());

    // A detail row makes its card current; expanding a section selects the card.
    CARDINFO* pstSecond = oDlg.LocalCards()[1];
    oDlg.m_poCards->setCurrentItem(pstSecond->poCardItem->child(2));
    QCOMPARE(oDlg.CurrentCard(), pstSecond);
    // The view opens the closed card to show the row: the row stays current.
    QCOMPARE(oDlg.m_poCards->currentItem(), pstSecond->poCardItem->child(2));
    QCOMPARE(oDlg.CurrentItem(), oDlg.m_poCards->currentItem());
    CARDINFO* pstThird = oDlg.LocalCards()[2];
    const QList<QTreeWidgetItem*> listFw =
        oDlg.m_poCards->findItems("Firmware versions", Qt::MatchExactly | Qt::MatchRecursive);
    QCOMPARE(listFw.size(), 3);
    listFw[2]->setExpanded(true);
    QCOMPARE(oDlg.CurrentCard(), pstThird);
    oDlg.m_poCards->setCurrentItem(pstSecond->poCardItem);

    // Outside any card there is no current record.
    oDlg.m_poCards->setCurrentItem(oDlg.m_poCards->topLevelItem(0));
    QVERIFY(!oDlg.CurrentCard());
    oDlg.m_poCards->setCurrentItem(pstSecond->poCardItem);

    // F5: every record is new; the card with the same texts is current again.
    Replace(oDlg, {1, 2, 3});
    emit oDlg.sigUpdateInfo();
    QCOMPARE(oDlg.CurrentCard(), BySerial(oDlg, 2));
    QCOMPARE(oDlg.CurrentItem(), BySerial(oDlg, 2)->poCardItem);
    // A row every card shows in the same words keeps its card the job's card.
    QTreeWidgetItem* poQuarz = nullptr;
    for (int i = 0; i < BySerial(oDlg, 2)->poCardItem->childCount() && !poQuarz; ++i) {
        if (BySerial(oDlg, 2)->poCardItem->child(i)->text(0) == QLatin1String("Quarz 2"))
            poQuarz = BySerial(oDlg, 2)->poCardItem->child(i);
    }
    QVERIFY(poQuarz);
    oDlg.m_poCards->setCurrentItem(poQuarz);
    Replace(oDlg, {1, 2, 3});
    emit oDlg.sigUpdateInfo();
    QCOMPARE(oDlg.CurrentCard(), BySerial(oDlg, 2));
    QCOMPARE(oDlg.CurrentItem()->text(0), QStringLiteral("Quarz 2"));

    // The card is gone: the first card is current, never the freed record.
    Replace(oDlg, {1, 3});
    emit oDlg.sigUpdateInfo();
    QCOMPARE(oDlg.CurrentCard(), oDlg.LocalCards()[0]);

    // Expand and collapse of the selected node take the whole subtree.
    oDlg.slExpandSelectedNode();
    QVERIFY(oDlg.CurrentItem()->isExpanded());
    oDlg.slCollapseSelectedNode();
    QVERIFY(!oDlg.CurrentItem()->isExpanded());

    // Nothing left.
    Replace(oDlg, {});
    emit oDlg.sigUpdateInfo();
    QVERIFY(!oDlg.CurrentCard());
    QVERIFY(!oDlg.CurrentItem());

    // The tab change remembers the page; the same page again changes nothing.
    oDlg.m_poTab->setCurrentWidget(oDlg.m_poTabSupport);
    QCOMPARE(oDlg.PrevTab(), static_cast<QWidget*>(oDlg.m_poTabSupport));
    oDlg.slTabChanged(oDlg.m_poTab->indexOf(oDlg.m_poTabSupport));
    QCOMPARE(oDlg.PrevTab(), static_cast<QWidget*>(oDlg.m_poTabSupport));
    oDlg.m_poTab->setCurrentWidget(oDlg.m_poTabCard);
    QCOMPARE(oDlg.PrevTab(), static_cast<QWidget*>(oDlg.m_poTabCard));
}

void TestTreeDialog::syncFailureBox()
{
    CUiAnswerer oAnswerer;
    bool bStartError = false;
    CZelMControl oDlg(&bStartError, 0);
    SkipWithoutDriver(oAnswerer);
    QVERIFY(!bStartError);
    Replace(oDlg, {1, 2});
    CARDINFO* pstCarrier = oDlg.LocalCards()[0];
    pstCarrier->lFeatures = 0x20;
    pstCarrier->bHubCarrier = true;
    pstCarrier->lSyncError = 5;
    CopyCardText(pstCarrier->szSyncErrorText, "hub <b>gone</b>");
    oAnswerer.listSeen.clear();
    emit oDlg.sigUpdateInfo();
    QCOMPARE(oAnswerer.Seen(&CSeenUi::TitleTextFlagged),
             QStringList{"Synchronisation failed: hub <b>gone</b>\n\nCards are still usable separately."});
    QCOMPARE(oDlg.CurrentCard(), pstCarrier);
}

QTEST_MAIN(TestTreeDialog)
#include "tst_treedialog.moc"
