// Device tree built from hand-made record lists.
#include <QtTest>

#include <QTreeWidget>
#include <memory>

#include "devices/devicetree.h"

namespace {

// Turns an item type into a fixed word for the expected outlines. A type not listed here comes out
// as its number, so an unexpected node shows up in a failed comparison instead of vanishing.
QString TypeName(int lType)
{
    switch (lType) {
    case ITEMTYPE_LOCAL: return "LOCAL";
    case ITEMTYPE_REMOTE: return "REMOTE";
    case ITEMTYPE_HOST: return "HOST";
    case ITEMTYPE_CARD: return "CARD";
    case ITEMTYPE_CACHEDCARD: return "CACHED";
    case ITEMTYPE_BOXINFO: return "BOX";
    case ITEMTYPE_SYNCGROUP: return "GROUP";
    case ITEMTYPE_DEMOBOX: return "DEMOBOX";
    default: return QString::number(lType);
    }
}

// Every node except the card details, indented by depth; "+" expanded, "h" hidden.
void Outline(QTreeWidgetItem* poItem, int lDepth, QStringList& listOut)
{
    // Detail rows carry Qt's default item type. Returning before the recursion drops everything
    // below them too, so the outline does not depend on how many details a card shows.
    if (poItem->type() == QTreeWidgetItem::Type)
        return;
    // The marks are glued to the type word: an expanded and hidden root reads "LOCAL+h Local | ".
    // The text after the bar is column 1 and may be empty.
    listOut << QString(lDepth * 2, ' ') + TypeName(poItem->type()) + (poItem->isExpanded() ? "+" : "")
                   + (poItem->isHidden() ? "h" : "") + " " + poItem->text(0) + " | " + poItem->text(1);
    for (int i = 0; i < poItem->childCount(); ++i)
        Outline(poItem->child(i), lDepth + 1, listOut);
}

// Flattens the whole tree into one list in display order, so that a single QCOMPARE checks types,
// nesting, texts and expansion together and names the first line that differs.
QStringList Outline(QTreeWidget* poTree)
{
    QStringList listOut;
    for (int i = 0; i < poTree->topLevelItemCount(); ++i)
        Outline(poTree->topLevelItem(i), 0, listOut);
    return listOut;
}

const int32_t TYPE_LU6 = 0x72210;
const int32_t TYPE_KA9 = 0x52210;

// Owns the records of a test.
struct LAB {
    // The card lists hold plain pointers. Owning each record through its own heap allocation keeps
    // those pointers valid while this vector grows, and destroying the LAB frees all the records
    // at once.
    std::vector<std::unique_ptr<CARDINFO>> listOwned;
    CardList listLocal, listRemote, listCached;

    // Creates a record, owned by listOwned, and appends it to the given list. The place in the
    // list matters: Carrier() refers to local cards by their index.
    CARDINFO* Make(CardList& rlist, int32_t lType, int32_t lSerial, const char* pszDevice)
    {
        listOwned.emplace_back(new CARDINFO);
        CARDINFO* p = listOwned.back().get();
        p->lCardType = lType;
        p->lSerialNumber = lSerial;
        p->pszDeviceName = pszDevice;
        p->lModules = 1;
        rlist.append(p);
        return p;
    }
    CARDINFO* Local(int32_t lType, int32_t lSerial)
    {
        // The size is read before Make() appends, so the number in the device name equals the
        // index of the new card: the first is /dev/zelm0, and the card at index 7 is /dev/zelm7.
        return Make(listLocal, lType, lSerial, QByteArray("/dev/zelm" + QByteArray::number(listLocal.size())));
    }
    CARDINFO* Remote(int32_t lType, int32_t lSerial, const char* pszIP, int lInst)
    {
        const QByteArray oVisa = QByteArray("TCPIP::") + pszIP + "::inst" + QByteArray::number(lInst) + "::INSTR";
        CARDINFO* p = Make(listRemote, lType, lSerial, oVisa);
        p->bRemote = true;
        p->pszIP = pszIP;
        p->pszVISA = oVisa;
        p->lInstance = lInst;
        return p;
    }
    // Makes p a hub carrier. The list holds indexes into listLocal in connector order, with -1 for
    // a connector without a card, and must not be longer than MAX_HUB_CONNECTORS. The feature bit
    // is ORed in, so a caller that assigns lFeatures has to do so before this call.
    void Carrier(CARDINFO* p, std::initializer_list<int> listIdx)
    {
        p->lFeatures |= 0x20;
        p->bHubCarrier = true;
        p->lHubCardCount = 4;
        // Index 0 is a real card, so unused slots need -1. With {2, 3, 7} the first three slots
        // become 2, 3 and 7, and the others stay at -1.
        for (int n = 0; n < MAX_HUB_CONNECTORS; ++n)
            p->lHubCardIndex[n] = -1;
        int n = 0;
        for (int lIdx : listIdx) {
            p->lHubCardIndex[n] = lIdx;
            p->lHubConnector[n] = n;
            ++n;
        }
    }
};

// Looks at direct children only and compares column 0 exactly. The first match wins when several
// rows share a text; without a match the result is null. The parent itself must not be null.
QTreeWidgetItem* Child(QTreeWidgetItem* poParent, const QString& sText0)
{
    for (int i = 0; i < poParent->childCount(); ++i) {
        if (poParent->child(i)->text(0) == sText0)
            return poParent->child(i);
    }
    return nullptr;
}

} // namespace

// Qt Test runs the private slots in the order declared here. A slot ending in _data is not a test
// of its own: it fills the table for the slot of the same name, which then runs once per row.
class TestDeviceTree : public QObject {
    Q_OBJECT

private slots:
    void grouping();
    void emptyAndRemoteOnly();
    void emptyHubGroup();
    void currentSurvivesRebuild();
    void sharedRowStaysOnItsCard_data();
    void sharedRowStaysOnItsCard();
    void selectionNeverStale();
    void searchHelpers_data();
    void searchHelpers();
    void collectCached();
};

// A mixed set of records: plain local cards, a hub group with a golden-image
// member, a failed hub, a demo LAN box, a LAN box with several cards and a
// remote server.
void TestDeviceTree::grouping()
{
    // The order of the Local() calls is part of the test. The trailing numbers are the list
    // indexes that the Carrier() calls and the expected /dev/zelm names rely on, so a card
    // inserted in between shifts them all.
    LAB oLab;
    oLab.Local(TYPE_LU6, 11);                                  // 0
    CARDINFO* pstCarrier = oLab.Local(TYPE_KA9, 12);           // 1
    oLab.Local(TYPE_LU6, 13);                                  // 2
    CARDINFO* pstGolden = oLab.Local(TYPE_LU6, 14);            // 3
    // Apart from the serial number this is the only difference from the card at index 2, which is
    // checked further down to have no icon.
    pstGolden->lFwMainControlActive = 0x20010000;
    CARDINFO* pstFailed = oLab.Local(TYPE_KA9, 15);            // 4
    // Index 7 does not exist yet. That is fine because Carrier() only stores numbers; they have to
    // point at real cards by the time of Rebuild().
    oLab.Carrier(pstCarrier, {2, 3, 7});
    // This hub names card 0 as its member but gets a sync error below. Card 0 must therefore stay
    // directly under Local, and no second group may appear.
    oLab.Carrier(pstFailed, {0});
    pstFailed->lSyncError = 7;
    CopyCardText(pstFailed->szSyncErrorText, "hub open failed");
    // Demo cards are in the local list, yet the outline expects them below Remote, in one DEMOBOX
    // node because both share the box address and serial number.
    for (int lDemo = 1; lDemo <= 2; ++lDemo) {                 // 5, 6
        CARDINFO* p = oLab.Local(TYPE_LU6, 20 + lDemo);
        p->lDemoCard = lDemo;
        p->lFeatures = 0x8000;
        p->pszIP = "DemoTarvio0";
        p->lBoxType = 0x02120304;
        p->lBoxSerial = 77;
        if (lDemo == 1)
            oLab.Carrier(p, {5, 6});                           // the box's own hub: no group
    }
    CARDINFO* pstInUse = oLab.Local(TYPE_LU6, 16);             // 7
    pstInUse->bInUse = true;
    CopyCardText(pstInUse->szErrorText, "used by other application");
    CARDINFO* pstPower = oLab.Local(TYPE_LU6, 17);             // 8
    pstPower->bPowerCycleNeeded = true;

    // Both records describe the same box but differ in firmware version, 5 and 6. The expected
    // host rows show 5, the value of the first record.
    for (int lInst = 0; lInst < 2; ++lInst) {
        CARDINFO* p = oLab.Remote(TYPE_LU6, 30 + lInst, "10.0.0.10", lInst);
        p->lBoxType = 0x02120304;
        p->lBoxSerial = 88;
        p->lBoxFwVersion = 5 + lInst;
    }
    oLab.listRemote[1]->lMappingState = 1;
    oLab.Remote(TYPE_KA9, 40, "10.0.0.2", 0);
    CARDINFO* pstTimeout = oLab.Remote(TYPE_LU6, 32, "10.0.0.10", 2);
    pstTimeout->bNetworkTimeout = true;

    QTreeWidget oTree;
    oTree.setColumnCount(2);
    // Counts what listeners on the tree would see. Rebuild() has to choose the current node and
    // expand nodes without emitting either signal, so the connections must exist before it runs.
    int lCurrentSignals = 0, lExpandSignals = 0;
    QObject::connect(&oTree, &QTreeWidget::currentItemChanged, [&lCurrentSignals]() { ++lCurrentSignals; });
    QObject::connect(&oTree, &QTreeWidget::itemExpanded, [&lExpandSignals]() { ++lExpandSignals; });
    CDeviceTree oBuilder(&oTree, oLab.listLocal, oLab.listRemote, oLab.listCached);
    QStringList listFailed;
    QList<int> listProgress;
    QTreeWidgetItem* poCurrent = oBuilder.Rebuild(
        [&listProgress](int lValue) { listProgress << lValue; },
        [&listFailed](const CARDINFO& c) { listFailed << CDeviceTree::SyncFailedText(c); });

    const QStringList listBox{
        "BOX HW Version | 0", "BOX FW Version | 5", "BOX Production Date | Week 0 of 0",
        "BOX Installed Tarvio Features | 00000000", "BOX Custom | 0"};
    // Gives the box rows at a depth with their firmware version filled in. fnBox(2, 0) indents by
    // four blanks and turns "FW Version | 5" into "FW Version | 0"; the other rows do not contain
    // that text and stay as they are.
    auto fnBox = [&listBox](int lDepth, int lFw) {
        QStringList l;
        for (QString s : listBox)
            l << QString(lDepth * 2, ' ') + s.replace("FW Version | 5", QString("FW Version | %1").arg(lFw));
        return l;
    };
    // Hub members leave the flat list and follow in a group after the remaining local cards, while
    // the carrier itself stays outside. Of the cards, just the golden-image one, the one in use
    // and the timed-out one are expanded, so their details are in view at once.
    const QStringList listExpected = QStringList{
        "LOCAL+ Local | ",
        "  CARD Lu6.2210-x8 | sn 00011  /dev/zelm0",
        "  CARD Ka9.2210 | sn 00012  /dev/zelm1",
        "  CARD Ka9.2210 | sn 00015  /dev/zelm4",
        "  CARD Lu6.2210-x8 | ",
        "  GROUP+ Sync Group0 | sync0",
        "    CARD Lu6.2210-x8 | sn 00013  /dev/zelm2",
        "    CARD+ Lu6.2210-x8 | sn 00014  /dev/zelm3",
        "    CARD+ Lu6.2210-x8 | sn 00016  /dev/zelm7",
        "REMOTE+ Remote | ",
        "  DEMOBOX+ Demo TV2.123-04 | sn 00077"}
        + fnBox(2, 0) + QStringList{
        "    CARD Demo Lu6.2210-x8 | sn 00021",
        "    CARD Demo Lu6.2210-x8 | sn 00022",
        "  HOST+ TV2.123-04 | sn 00088"}
        + fnBox(2, 5) + QStringList{
        "    CARD Remote Lu6.2210-x8 | sn 00030",
        "    CARD Mapped Lu6.2210-x8 | sn 00031",
        "    CARD+ Remote Lu6.2210-x8 | sn 00032",
        "  HOST+ 10.0.0.2 | ",
        "    CARD Remote Ka9.2210 | sn 00040"};
    QCOMPARE(Outline(&oTree), listExpected);

    QCOMPARE(listFailed, QStringList{"hub open failed\n\nCards are still usable separately."});
    QCOMPARE(lCurrentSignals, 0);
    QCOMPARE(lExpandSignals, 0);
    // Nine local and four remote records make n = 13. The progress callback is then expected 14
    // times, with 13 as its last value.
    const int n = oLab.listLocal.size() + oLab.listRemote.size();
    QCOMPARE(listProgress.size(), n + 1);
    QCOMPARE(listProgress.last(), n);

    // Every record knows its node, the node its record.
    for (const CardList* plist : {&oLab.listLocal, &oLab.listRemote}) {
        for (CARDINFO* p : *plist) {
            QVERIFY(p->poCardItem);
            // The node stores its record as a void pointer in ROLE_CARDINFO. It has to be read
            // back as exactly that type, since QVariant does not convert a void pointer to other
            // pointer types.
            QCOMPARE(p->poCardItem->data(0, ROLE_CARDINFO).value<void*>(), static_cast<void*>(p));
            QCOMPARE(oBuilder.RecordOfItem(p->poCardItem), p);
        }
    }
    QCOMPARE(poCurrent, oLab.listLocal[0]->poCardItem);
    QCOMPARE(oLab.listLocal[0]->pszDisplayName, QByteArray("Lu6.2210-x8 sn 00011  /dev/zelm0"));
    // A card that needs a power cycle or timed out has a display name that ends in a blank,
    // without serial number. For the timed-out card this differs from its tree row, which still
    // shows sn 00032.
    QCOMPARE(pstPower->pszDisplayName, QByteArray("Lu6.2210-x8 "));
    QCOMPARE(pstTimeout->pszDisplayName, QByteArray("Remote Lu6.2210-x8 "));
    // The host node is keyed by the address, although its visible text is the box model.
    QCOMPARE(oLab.listRemote[0]->poCardItem->parent()->data(0, ROLE_HOSTKEY).toString(), QString("10.0.0.10"));
    // ROLE_CARDINFO has two meanings: on a group node it is the serial number of the carrier, here
    // 12, on a card node the record pointer. Read as an integer, a card node gives 0, so the two
    // can be told apart.
    QCOMPARE(Child(oBuilder.LocalRoot(), "Sync Group0")->data(0, ROLE_CARDINFO).toInt(), 12);
    QCOMPARE(oLab.listLocal[0]->poCardItem->data(0, ROLE_CARDINFO).toInt(), 0);

    // The golden image stays visible after the move into the group.
    QTreeWidgetItem* poGoldenNode = pstGolden->poCardItem;
    QVERIFY(!poGoldenNode->icon(0).isNull());
    QTreeWidgetItem* poFw = Child(poGoldenNode, "Firmware versions");
    // The view keeps the expanded state, not the item, so a node taken out and put elsewhere loses
    // it. Expansion has to be applied after the card is in its group.
    QVERIFY(poFw && poFw->isExpanded());
    QTreeWidgetItem* poUsed = Child(poFw, "Main Control currently used");
    QVERIFY(poUsed && !poUsed->icon(0).isNull());
    QVERIFY(oLab.listLocal[2]->poCardItem->icon(0).isNull());

    // The error value of the card in use is red.
    QTreeWidgetItem* poError = pstInUse->poCardItem->child(0);
    QCOMPARE(poError->text(0), QString("Error"));
    QCOMPARE(poError->foreground(1).color(), QColor(Qt::red));
    // A card in use shows just two rows, the error being the first.
    QCOMPARE(pstInUse->poCardItem->childCount(), 2);

    // A second rebuild gives the same tree (box rows still once per host).
    oBuilder.Rebuild();
    QCOMPARE(Outline(&oTree), listExpected);
}

void TestDeviceTree::emptyAndRemoteOnly()
{
    LAB oLab;
    QTreeWidget oTree;
    CDeviceTree oBuilder(&oTree, oLab.listLocal, oLab.listRemote, oLab.listCached);
    // Without any card there is nothing to make current, so the result is null. Both roots still
    // exist and are merely hidden, which keeps LocalRoot() and RemoteRoot() usable.
    QVERIFY(!oBuilder.Rebuild());
    QCOMPARE(Outline(&oTree), (QStringList{"LOCAL+h Local | ", "REMOTE+h Remote | "}));
    QVERIFY(!oTree.currentItem());

    // The records are added after the builder was constructed. The next Rebuild() has to see them,
    // so the builder must work on the caller's lists and not on a copy taken earlier.
    oLab.Remote(TYPE_LU6, 1, "10.0.0.3", 0);
    oLab.Remote(TYPE_LU6, 2, "10.0.0.3", 1);
    QTreeWidgetItem* poCurrent = oBuilder.Rebuild();
    QVERIFY(oBuilder.LocalRoot()->isHidden());
    QVERIFY(!oBuilder.RemoteRoot()->isHidden());
    // With no local card, the first remote one becomes current.
    QCOMPARE(poCurrent, oLab.listRemote[0]->poCardItem);
    QCOMPARE(oBuilder.RecordOfItem(poCurrent), oLab.listRemote[0]);
}

void TestDeviceTree::emptyHubGroup()
{
    LAB oLab;
    CARDINFO* pstCarrier = oLab.Local(TYPE_KA9, 5);
    // Connector 0 is empty and connector 1 names index 0, the carrier itself. Neither gives a
    // group member, yet the group node is still expected, and the carrier stays directly under
    // Local.
    oLab.Carrier(pstCarrier, {-1, 0});
    QTreeWidget oTree;
    CDeviceTree(&oTree, oLab.listLocal, oLab.listRemote, oLab.listCached).Rebuild();
    QCOMPARE(Outline(&oTree), (QStringList{"LOCAL+ Local | ", "  CARD Ka9.2210 | sn 00005  /dev/zelm0",
                                           "  GROUP+ Sync Group0 | sync0", "REMOTE+h Remote | "}));
}

// F5 frees every record and builds new ones: the current card is found again
// by its texts, or the first card is current when it is gone.
void TestDeviceTree::currentSurvivesRebuild()
{
    QTreeWidget oTree;
    // Equal serial numbers and types in each LAB give equal node texts, which is what lets a node
    // be found again among new records.
    auto fnFill = [](LAB& rLab, bool bWithSecond) {
        rLab.Local(TYPE_LU6, 1);
        if (bWithSecond)
            rLab.Local(TYPE_KA9, 2);
        rLab.Remote(TYPE_LU6, 3, "10.0.0.4", 0);
    };
    std::unique_ptr<LAB> poLab(new LAB);
    fnFill(*poLab, true);
    // The builder is a temporary and gone after this statement; the nodes it made belong to oTree
    // and stay.
    CDeviceTree(&oTree, poLab->listLocal, poLab->listRemote, poLab->listCached).Rebuild();
    oTree.setCurrentItem(poLab->listLocal[1]->poCardItem);
    // A detail row of the remote card: restored as well.
    QTreeWidgetItem* poRow = Child(poLab->listRemote[0]->poCardItem, "handle name");
    QVERIFY(poRow);

    // Frees the old records while the tree still has nodes pointing at them. The next Rebuild()
    // may therefore identify the old current node by its texts only and must not follow its record
    // pointer.
    poLab.reset(new LAB);
    fnFill(*poLab, true);
    CDeviceTree oBuilder(&oTree, poLab->listLocal, poLab->listRemote, poLab->listCached);
    QTreeWidgetItem* poCurrent = oBuilder.Rebuild();
    QCOMPARE(poCurrent, poLab->listLocal[1]->poCardItem);
    QCOMPARE(oBuilder.RecordOfItem(poCurrent), poLab->listLocal[1]);

    oTree.setCurrentItem(Child(poLab->listRemote[0]->poCardItem, "handle name"));
    poCurrent = oBuilder.Rebuild();
    QCOMPARE(poCurrent->text(0), QString("handle name"));
    QCOMPARE(oBuilder.RecordOfItem(poCurrent), poLab->listRemote[0]);

    oTree.setCurrentItem(poLab->listLocal[1]->poCardItem);
    poLab.reset(new LAB);
    fnFill(*poLab, false);
    // The reset above also destroyed the lists that oBuilder was given, so a new builder is needed
    // here. The second card is no longer there, and the first one takes over.
    poCurrent = CDeviceTree(&oTree, poLab->listLocal, poLab->listRemote, poLab->listCached).Rebuild();
    QCOMPARE(poCurrent, poLab->listLocal[0]->poCardItem);
}

void TestDeviceTree::sharedRowStaysOnItsCard_data()
{
    // The column names and types must match the QFETCH lines of the test. An empty path stands for
    // the card node itself.
    QTest::addColumn<QStringList>("path");     // texts in column 0 from the second card's node down
    QTest::addColumn<bool>("secondStays");     // the second card is still there after the rebuild
    QTest::addColumn<int>("card");             // index of the local card the new current node belongs to

    QTest::newRow("row both cards show") << QStringList{"Quarz 2"} << true << 1;
    QTest::newRow("nested row both cards show") << QStringList{"Physical Location", "Bus No"} << true << 1;
    QTest::newRow("the card itself") << QStringList() << true << 1;
    // Without the path the first node with the same texts is taken.
    QTest::newRow("card gone, same row elsewhere") << QStringList{"Quarz 2"} << false << 0;
}

// A detail row that several cards show in the same words stays on the card it
// belonged to, so that F5 does not hand the next job another card.
void TestDeviceTree::sharedRowStaysOnItsCard()
{
    QFETCH(QStringList, path);
    QFETCH(bool, secondStays);
    QFETCH(int, card);

    // The cards on both sides of the second one have the same type, so a search by row text alone
    // would stop at the first card.
    auto fnFill = [](LAB& rLab, bool bWithSecond) {
        rLab.Local(TYPE_LU6, 1);
        if (bWithSecond)
            rLab.Local(TYPE_KA9, 2);
        rLab.Local(TYPE_LU6, 3);
    };
    QTreeWidget oTree;
    std::unique_ptr<LAB> poLab(new LAB);
    fnFill(*poLab, true);
    CDeviceTree(&oTree, poLab->listLocal, poLab->listRemote, poLab->listCached).Rebuild();
    QTreeWidgetItem* poItem = poLab->listLocal[1]->poCardItem;
    for (const QString& sText : path) {
        poItem = Child(poItem, sText);
        QVERIFY2(poItem, qPrintable(sText));
    }
    // Kept as a string because the rebuild makes new nodes, and poItem must not be used after it.
    const QString sText1 = poItem->text(1);
    // The first card shows the same node in the same words.
    QTreeWidgetItem* poTwin = poLab->listLocal[0]->poCardItem;
    for (const QString& sText : path)
        poTwin = Child(poTwin, sText);
    // Guards the test itself: unless the first card really shows the same row with the same value,
    // staying on the second card would prove nothing. For an empty path the cards have different
    // names, so there is nothing to compare.
    QVERIFY(path.isEmpty() || (poTwin && poTwin->text(1) == sText1));
    oTree.setCurrentItem(poItem);

    poLab.reset(new LAB);
    fnFill(*poLab, secondStays);
    CDeviceTree oBuilder(&oTree, poLab->listLocal, poLab->listRemote, poLab->listCached);
    QTreeWidgetItem* poCurrent = oBuilder.Rebuild();
    QVERIFY(poCurrent);
    QCOMPARE(oBuilder.RecordOfItem(poCurrent), poLab->listLocal[card]);
    QCOMPARE(poCurrent->text(0), path.isEmpty() ? poLab->listLocal[card]->poCardItem->text(0) : path.last());
    if (!path.isEmpty())
        QCOMPARE(poCurrent->text(1), sText1);
}

void TestDeviceTree::selectionNeverStale()
{
    LAB oLab;
    oLab.Local(TYPE_LU6, 1);
    oLab.Local(TYPE_LU6, 2);
    // Goes into the cached list only. Rebuild() makes no node for such a record, it just resets
    // the node pointer.
    CARDINFO* pstCached = oLab.Make(oLab.listCached, TYPE_LU6, 9, "10.0.0.9");
    QTreeWidget oTree;
    CDeviceTree oBuilder(&oTree, oLab.listLocal, oLab.listRemote, oLab.listCached);

    // A cached record still pointing at a node of an older tree is cleared.
    QTreeWidgetItem oOld(ITEMTYPE_CACHEDCARD);
    pstCached->poCardItem = &oOld;
    oBuilder.Rebuild();
    QVERIFY(!pstCached->poCardItem);

    // A record that left the lists is no longer found from its old node.
    CARDINFO* pstGone = oLab.listLocal[1];
    QTreeWidgetItem* poGoneNode = pstGone->poCardItem;
    // A detail row has no record of its own; RecordOfItem() has to climb to the card node above
    // it.
    QTreeWidgetItem* poGoneRow = poGoneNode->child(0);
    QCOMPARE(oBuilder.RecordOfItem(poGoneRow), pstGone);
    // The record leaves the list but is still owned by oLab, and its nodes still point at it.
    // RecordOfItem() must therefore check that the pointer is in a list before returning it.
    oLab.listLocal.removeAt(1);
    QVERIFY(!oBuilder.RecordOfItem(poGoneNode));
    QVERIFY(!oBuilder.RecordOfItem(poGoneRow));

    // A cached-card node counts once its record is in the cached list.
    QTreeWidgetItem* poCachedNode = new QTreeWidgetItem(ITEMTYPE_CACHEDCARD);
    poCachedNode->setData(0, ROLE_CARDINFO, QVariant::fromValue<void*>(pstCached));
    oBuilder.RemoteRoot()->addChild(poCachedNode);
    QCOMPARE(oBuilder.RecordOfItem(poCachedNode), pstCached);

    // After the rebuild every node leads to a listed record or to none.
    oTree.setCurrentItem(poGoneRow);
    // The current row belonged to the card removed above, so the selection has to end up on the
    // remaining card, on its node or on one of its rows.
    QTreeWidgetItem* poCurrent = oBuilder.Rebuild();
    QCOMPARE(oBuilder.RecordOfItem(poCurrent), oLab.listLocal[0]);
    QTreeWidgetItemIterator it(&oTree);
    for (; *it; ++it) {
        CARDINFO* p = oBuilder.RecordOfItem(*it);
        // Cached records are deliberately not accepted here: pstCached is still listed, so the
        // node added by hand would fail this check if the rebuild had left it in the tree.
        QVERIFY(!p || oLab.listLocal.contains(p));
    }
    QVERIFY(!oBuilder.RecordOfItem(oBuilder.LocalRoot()));
    QVERIFY(!oBuilder.RecordOfItem(nullptr));
}

void TestDeviceTree::searchHelpers_data()
{
    // n selects among the direct child subtrees, each giving its first card, and does not count
    // cards. Below R, 0 gives A, 1 gives B1 from within B, and 2 gives C, not B2. With 3 the
    // subtrees run out and the result is null.
    QTest::addColumn<int>("n");
    QTest::addColumn<QString>("sFound");
    QTest::newRow("n=0 first hit") << 0 << "A";
    QTest::newRow("n=1 reaches into the second subtree") << 1 << "B1";
    QTest::newRow("n=2") << 2 << "C";
    QTest::newRow("n=3 runs out") << 3 << "";
}

void TestDeviceTree::searchHelpers()
{
    QFETCH(int, n);
    QFETCH(QString, sFound);
    // R { A(card), B { B1(card), B2(card) }, C(card) }
    QTreeWidget oTree;
    QTreeWidgetItem* poRoot = new QTreeWidgetItem(QStringList{"R"}, ITEMTYPE_LOCAL);
    // The root has to be in a tree widget before the expansion checks, because an item outside a
    // view has no expanded state.
    oTree.addTopLevelItem(poRoot);
    new QTreeWidgetItem(poRoot, QStringList{"A"}, ITEMTYPE_CARD);
    QTreeWidgetItem* poB = new QTreeWidgetItem(poRoot, QStringList{"B"});
    QTreeWidgetItem* poB1 = new QTreeWidgetItem(poB, QStringList{"B1"}, ITEMTYPE_CARD);
    new QTreeWidgetItem(poB, QStringList{"B2"}, ITEMTYPE_CARD);
    new QTreeWidgetItem(poRoot, QStringList{"C"}, ITEMTYPE_CARD);
    QTreeWidgetItem* poDeep = new QTreeWidgetItem(poB1, QStringList{"deep"});

    QTreeWidgetItem* poHit = FindDescendantOfType(poRoot, ITEMTYPE_CARD, n);
    QCOMPARE(poHit ? poHit->text(0) : QString(), sFound);
    // A start item that already has the wanted type is returned itself, whatever n is.
    // FindAncestorOfType() treats its start item the same way.
    QCOMPARE(FindDescendantOfType(poB1, ITEMTYPE_CARD, 5), poB1);
    QVERIFY(!FindDescendantOfType(nullptr, ITEMTYPE_CARD, 0));

    QCOMPARE(FindAncestorOfType(poDeep, ITEMTYPE_CARD), poB1);
    QCOMPARE(FindAncestorOfType(poDeep, ITEMTYPE_LOCAL), poRoot);
    QCOMPARE(FindAncestorOfType(poB1, ITEMTYPE_CARD), poB1);
    QVERIFY(!FindAncestorOfType(poDeep, ITEMTYPE_HOST));
    QVERIFY(!FindAncestorOfType(nullptr, ITEMTYPE_CARD));

    SetExpandedRecursive(poRoot, true);
    QVERIFY(poRoot->isExpanded() && poB->isExpanded() && poB1->isExpanded());
    // Collapsing B must reach B1 below it but leave the parent R open: the recursion only goes
    // down.
    SetExpandedRecursive(poB, false);
    QVERIFY(poRoot->isExpanded() && !poB->isExpanded() && !poB1->isExpanded());
}

void TestDeviceTree::collectCached()
{
    QTreeWidget oTree;
    QTreeWidgetItem* poRemote = new QTreeWidgetItem(QStringList{"Remote"}, ITEMTYPE_REMOTE);
    oTree.addTopLevelItem(poRemote);
    QTreeWidgetItem* poHost1 = new QTreeWidgetItem(poRemote, QStringList{"h1"}, ITEMTYPE_HOST);
    QTreeWidgetItem* poCard = new QTreeWidgetItem(poHost1, QStringList{"card"}, ITEMTYPE_CARD);
    QTreeWidgetItem* poC1 = new QTreeWidgetItem(poHost1, QStringList{"c1"}, ITEMTYPE_CACHEDCARD);
    QTreeWidgetItem* poHost2 = new QTreeWidgetItem(poRemote, QStringList{"h2"}, ITEMTYPE_HOST);
    QTreeWidgetItem* poC2 = new QTreeWidgetItem(poHost2, QStringList{"c2"}, ITEMTYPE_CACHEDCARD);
    QTreeWidgetItem* poC3 = new QTreeWidgetItem(poHost2, QStringList{"c3"}, ITEMTYPE_CACHEDCARD);

    // The hits come in tree order across several hosts, and the plain card between them is
    // skipped. A start item that is a cached card itself counts as a hit; null gives an empty
    // list.
    QCOMPARE(CollectCachedCardItems(poRemote), (QList<QTreeWidgetItem*>{poC1, poC2, poC3}));
    QCOMPARE(CollectCachedCardItems(poHost2), (QList<QTreeWidgetItem*>{poC2, poC3}));
    QCOMPARE(CollectCachedCardItems(poC1), (QList<QTreeWidgetItem*>{poC1}));
    QVERIFY(CollectCachedCardItems(poCard).isEmpty());
    QVERIFY(CollectCachedCardItems(nullptr).isEmpty());
}

// The tests create widgets, which need the QApplication that this macro sets up in a widgets
// build. The moc include has to follow because the Q_OBJECT class is defined in a source file, not
// in a header.
QTEST_MAIN(TestDeviceTree)
#include "tst_devicetree.moc"
