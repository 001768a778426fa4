// Demo cards through the whole program: added with the editor in the main
// dialog, presented by the stand-in driver after the reload, and deleted
// again, as the device tree then shows them.
#include <QCheckBox>
#include <QComboBox>
#include <QTimer>
#include <QTreeWidgetItemIterator>
#include <QtTest>

#include <functional>
#include <memory>

#include "demohome.h"
#include "devices/devicetree.h"
#include "mainwindow/zelmcontrol.h"
#include "program/globals.h"
#include "setupdialogs/adddemo.h"
#include "setupdialogs/demosetup.h"
#include "stderrcapture.h"
#include "tables/tarviomodels.h"
#include "uianswerer.h"
#include "versioncheckoff.h"

namespace {

// The device tree down to the cards: groups, boxes and cards by their texts.
QString DescribeNode(const QTreeWidgetItem* po)
{
    QStringList list;
    for (int i = 0; i < po->childCount(); ++i) {
        const QTreeWidgetItem* poChild = po->child(i);
        switch (poChild->type()) {
        case ITEMTYPE_CARD: list << poChild->text(1).section(QStringLiteral("  "), 0, 0); break;
        case ITEMTYPE_SYNCGROUP:
        case ITEMTYPE_DEMOBOX:
        case ITEMTYPE_HOST:
            list << poChild->text(0) + QLatin1Char(' ') + poChild->text(1) + QLatin1Char('[') + DescribeNode(poChild)
                        + QLatin1Char(']');
            break;
        default: break;
        }
    }
    return list.join(QStringLiteral(", "));
}

QString DescribeTree(const QTreeWidget* poTree)
{
    QStringList list;
    for (int i = 0; i < poTree->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* po = poTree->topLevelItem(i);
        if (!po->isHidden() && po->childCount() > 0)
            list << po->text(0) + QStringLiteral(": ") + DescribeNode(po);
    }
    return list.join(QStringLiteral("; "));
}

} // namespace

class TestDemoRoundTrip : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void addReloadDelete();
    void editBehindAGap();
    void deleteOnARealSyncGroup_data();
    void deleteOnARealSyncGroup();

private:
    // Runs fnOpen, which opens the editor modally, and plays the user in it with fnInDialog.
    void InEditor(const std::function<void()>& fnOpen, const std::function<void(CAddDemo&)>& fnInDialog);
    const CARDINFO* RecordOfNumber(int lNumber) const;
    void MakeCurrent(QTreeWidgetItem* poItem);

    std::unique_ptr<CDemoHome> m_poHome;
    std::unique_ptr<CUiAnswerer> m_poUi;
    std::unique_ptr<CZelMControl> m_poDialog;
};

void TestDemoRoundTrip::init()
{
    m_poHome.reset(new CDemoHome);
    QVERIFY(m_poHome->Install(CDemoHome::NumberedCards(0)));
    qunsetenv("ZELM_SIM_CONFIG");   // a computer without local cards
    m_poUi.reset(new CUiAnswerer);
    ResetCommandLineGlobals();
    bool bStartError = false;
    m_poDialog.reset(new CZelMControl(&bStartError, 0));
    QVERIFY(!bStartError);
    m_poUi->Take();   // "no card found"
}

void TestDemoRoundTrip::cleanup()
{
    m_poDialog.reset();
    m_poUi.reset();
    m_poHome.reset();
}

void TestDemoRoundTrip::InEditor(const std::function<void()>& fnOpen, const std::function<void(CAddDemo&)>& fnInDialog)
{
    bool bPlayed = false;
    QTimer oTimer;
    connect(&oTimer, &QTimer::timeout, this, [&]() {
        CAddDemo* po = qobject_cast<CAddDemo*>(QApplication::activeModalWidget());
        if (!po || !po->isVisible() || bPlayed)
            return;
        bPlayed = true;
        fnInDialog(*po);
    });
    oTimer.start(10);
    fnOpen();
    QVERIFY(bPlayed);
}

const CARDINFO* TestDemoRoundTrip::RecordOfNumber(int lNumber) const
{
    for (const CARDINFO* pst : qAsConst(m_poDialog->LocalCards())) {
        if (pst->lDemoCard == lNumber)
            return pst;
    }
    return nullptr;
}

void TestDemoRoundTrip::MakeCurrent(QTreeWidgetItem* poItem)
{
    QVERIFY(poItem);
    m_poDialog->m_poCards->clearSelection();
    m_poDialog->m_poCards->setCurrentItem(poItem);
    poItem->setSelected(true);
    QCOMPARE(m_poDialog->CurrentItem(), poItem);
}

void TestDemoRoundTrip::addReloadDelete()
{
    CZelMControl& z = *m_poDialog;
    auto AddHubCard = [&]() {
        InEditor([&]() { z.slAddDemo(); }, [](CAddDemo& d) {
            d.m_poHexasync5->click();
            d.m_poAdd->click();
        });
    };
    AddHubCard();
    AddHubCard();
    // A member of the first card's group.
    InEditor([&]() { z.slAddDemo(); }, [](CAddDemo& d) {
        QCOMPARE(d.poComboBoxDemoSyncGroup->count(), 3);
        d.poComboBoxDemoSyncGroup->setCurrentIndex(1);
        d.m_poAdd->click();
    });
    // A box of three cards that carries its hub on the first.
    InEditor([&]() { z.slAddDemo(); }, [](CAddDemo& d) {
        d.poTabWidgetCardTarvio->setCurrentIndex(1);
        for (QComboBox* po : {d.poComboTarvioFamily, d.poComboTarvioType}) {
            for (int i = 0; i < po->count(); ++i) {
                const uint32_t dw = po->itemData(i).toUInt();
                if ((po == d.poComboTarvioFamily && TarvioFamilyByte(dw) == 0x12)
                    || (po == d.poComboTarvioType && dw == 0x02120506u)) {
                    emit po->activated(i);
                    break;
                }
            }
        }
        QCOMPARE(d.CurrentTarvioModel(), 0x02120506u);
        d.poTarvioButtonBox->button(QDialogButtonBox::Ok)->click();
    });
    QCOMPARE(m_poUi->Take(), QStringList());
    QCOMPARE(z.LocalCards().size(), 6);
    QCOMPARE(z.DemoSelection().lCardType, DEFAULT_DEMO_CARD_TYPE);
    QCOMPARE(DescribeTree(z.m_poCards),
             QStringLiteral("Local: Sync Group0 sync0[sn 10001, sn 10003], Sync Group1 sync1[sn 10002]; "
                            "Remote: Demo TV2.125-06 sn 20004[sn 10004, sn 10005, sn 10006]"));
    // The members of the box share one node and the box's serial number.
    for (int n = 4; n <= 6; ++n)
        QCOMPARE(RecordOfNumber(n)->lBoxSerial, 20004);

    // The Delete key on one card of the box asks to remove the box; Yes says
    // that nothing was removed, and nothing is.
    const QString sTree = DescribeTree(z.m_poCards);
    MakeCurrent(RecordOfNumber(5)->poCardItem);
    m_poUi->listReplies << CUiReply(QMessageBox::Yes);
    QTest::keyClick(&z, Qt::Key_Delete);
    QCOMPARE(m_poUi->Take(&CSeenUi::IconTitleText),
             QStringList({"question|Remove Tarvio|Do you really want to remove this Tarvio from the list?",
                          "information|Remove Tarvio|Nothing was removed: a demo Tarvio is deleted through its box "
                          "node."}));
    QCOMPARE(DescribeTree(z.m_poCards), sTree);

    // The first hub card goes: its group is dissolved, the group behind moves down.
    MakeCurrent(RecordOfNumber(1)->poCardItem);
    QVERIFY(z.m_poButtonDelete->isEnabled());
    m_poUi->listReplies << CUiReply(QStringLiteral("&Delete"));
    z.m_poButtonDelete->click();
    QCOMPARE(m_poUi->Take(), QStringList{"Delete Demo Devices: Really delete demo device?"});
    QCOMPARE(z.LocalCards().size(), 5);
    QCOMPARE(DescribeTree(z.m_poCards),
             QStringLiteral("Local: sn 10002, Sync Group0 sync0[sn 10001]; "
                            "Remote: Demo TV2.125-06 sn 20003[sn 10003, sn 10004, sn 10005]"));
    QCOMPARE(z.CurrentCard(), z.LocalCards().first());

    // The box node as a whole, after one question; the editor's delete of a
    // single card asks its own question.
    QTreeWidgetItem* poBox = RecordOfNumber(3)->poCardItem->parent();
    QCOMPARE(poBox->type(), int(ITEMTYPE_DEMOBOX));
    MakeCurrent(poBox);
    QCOMPARE(z.m_poButtonDelete->text(), QStringLiteral("Delete Demo Devices"));
    m_poUi->listReplies << CUiReply(QStringLiteral("&Delete"));
    z.slDeleteDevice();
    QCOMPARE(m_poUi->Take(), QStringList{"Delete Demo Devices: Really delete demo device?"});
    QCOMPARE(DescribeTree(z.m_poCards), QStringLiteral("Local: sn 10002, Sync Group0 sync0[sn 10001]"));

    MakeCurrent(RecordOfNumber(2)->poCardItem);
    m_poUi->listReplies << CUiReply(QStringLiteral("&Cancel"));
    z.slDeleteDemo();
    QCOMPARE(m_poUi->Take(), QStringList{"Delete Demo Device: Please confirm delete of demo card"});
    QCOMPARE(z.LocalCards().size(), 2);
    m_poUi->listReplies << CUiReply(QStringLiteral("&Delete"));
    z.slDeleteDemo();
    QCOMPARE(DescribeTree(z.m_poCards), QStringLiteral("Local: Sync Group0 sync0[sn 10001]"));
    QVERIFY(!DemoSectionExists(2));
}

// The card behind a gap is edited in its own section, not in the one its
// place in the list would name.
void TestDemoRoundTrip::editBehindAGap()
{
    m_poDialog.reset();
    QVERIFY(m_poHome->Install(CDemoHome::Fixture("gap.conf")));
    bool bStartError = false;
    m_poDialog.reset(new CZelMControl(&bStartError, 0));
    CZelMControl& z = *m_poDialog;
    QCOMPARE(z.LocalCards().size(), 3);
    MakeCurrent(RecordOfNumber(4)->poCardItem);
    QVERIFY(z.m_poButtonEditDemo->isEnabled());
    InEditor([&]() { z.m_poButtonEditDemo->click(); }, [](CAddDemo& d) {
        QCOMPARE(d.DemoNumber(), 4);
        QCOMPARE(d.m_poMemory->currentText(), QStringLiteral("512 MB"));
        d.m_poMemory->setCurrentIndex(d.m_poMemory->findText("2 GB"));
        d.m_poAdd->click();
    });
    QCOMPARE(m_poUi->Take(), QStringList());
    QVERIFY(!DemoSectionExists(3));
    uint32_t dw = 0;
    QVERIFY(SetupReadInt("Demo Card # 04", "Memory", &dw, 0, false));
    QCOMPARE(dw, 2048u);
    QCOMPARE(RecordOfNumber(4)->llMemSize, int64_t(2048) << 20);
    QCOMPARE(z.CurrentCard(), z.LocalCards().first());
}

void TestDemoRoundTrip::deleteOnARealSyncGroup_data()
{
    QTest::addColumn<bool>("bKey");        // the Delete key, else the context menu's "Delete demo device"
    QTest::addColumn<QString>("sAnswer");
    QTest::addColumn<bool>("bAuto");
    QTest::addColumn<QStringList>("listSeen");
    QTest::addColumn<QByteArray>("baStderr");

    const QString sQuestion = QStringLiteral("question|Delete Demo Devices|Really delete demo device?");
    const QString sNothing = QStringLiteral("Nothing was removed: only demo cards can be deleted, and the selection "
                                            "holds none.");
    QTest::newRow("menu, Delete") << false << "&Delete" << false
                                  << QStringList{sQuestion, "information|Delete Demo Devices|" + sNothing}
                                  << QByteArray();
    QTest::newRow("key, Delete") << true << "&Delete" << false
                                 << QStringList{sQuestion, "information|Delete Demo Devices|" + sNothing}
                                 << QByteArray();
    QTest::newRow("menu, Cancel") << false << "&Cancel" << false << QStringList{sQuestion} << QByteArray();
    QTest::newRow("automatic mode: the answer on stderr")
        << true << "&Delete" << true << QStringList{sQuestion}
        << "zelm_control: Delete Demo Devices: " + sNothing.toLatin1() + "\n";
}

// The sync group of real cards offers the deletion of demo devices; after the
// question the user learns that nothing was removed, and nothing is.
void TestDemoRoundTrip::deleteOnARealSyncGroup()
{
    QFETCH(bool, bKey);
    QFETCH(QString, sAnswer);
    QFETCH(bool, bAuto);
    QFETCH(QStringList, listSeen);
    QFETCH(QByteArray, baStderr);

    m_poDialog.reset();
    QVERIFY(m_poHome->Install(CDemoHome::NumberedCards(1)));
    qputenv("ZELM_SIM_CONFIG", ZELM_TEST_SOURCE_DIR "/tests/fixtures/demo/realgroup_lab.conf");
    bool bStartError = false;
    m_poDialog.reset(new CZelMControl(&bStartError, 0));
    QVERIFY(!bStartError);
    CZelMControl& z = *m_poDialog;
    QCOMPARE(m_poUi->Take(), QStringList());
    const QString sTree = DescribeTree(z.m_poCards);
    QCOMPARE(sTree, QStringLiteral("Local: sn 10001, Sync Group0 sync0[sn 71234, sn 71302]"));
    const QByteArray baSetup = CDemoHome::Content();

    QTreeWidgetItem* poGroup = RecordOfNumber(1)->poCardItem->parent()->child(1);
    QCOMPARE(poGroup->type(), int(ITEMTYPE_SYNCGROUP));
    MakeCurrent(poGroup);
    m_poUi->listReplies << CUiReply(sAnswer);
    g_bAutoMode = bAuto;
    CStderrCapture oStderr;
    if (bKey)
        QTest::keyClick(&z, Qt::Key_Delete);
    else
        z.slDeleteDemo();
    QByteArray baOwnLines;
    for (const QByteArray& baLine : oStderr.Stop().split('\n')) {
        if (baLine.startsWith("zelm_control: "))
            baOwnLines += baLine + '\n';
    }
    g_bAutoMode = false;
    QCOMPARE(m_poUi->Take(&CSeenUi::IconTitleText), listSeen);
    QCOMPARE(baOwnLines, baStderr);
    QCOMPARE(CDemoHome::Content(), baSetup);
    QCOMPARE(DescribeTree(z.m_poCards), sTree);
}

QTEST_MAIN(TestDemoRoundTrip)
#include "tst_demoroundtrip.moc"
