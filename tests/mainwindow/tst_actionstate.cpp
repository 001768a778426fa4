// What the main window offers for the current tree item: the button table with
// the Delete text, the context menu's entries, and the Delete key's selection.
#include <QtTest>

#include <QTreeWidgetItem>
#include <map>
#include <memory>

#include "mainwindow/actionstate.h"
#include "devices/cardinfo.h"
#include "devices/devicetree.h"

namespace {

// Packs the series above bit 16 and the family into bits 8 to 15, with a fixed low byte of 1.
// CardType(7, 0x12) gives 0x71201.
int32_t CardType(int lSeries, int lFamily)
{
    return (lSeries << 16) | (lFamily << 8) | 0x01;
}

// A hand-made device tree with one node of every kind that matters:
//
// Local: L0 Lu6 analog in, L1 in use, L2 demo Ny3, L3 power cycle, L4 old analog
//        out without output calibration, L5 analog out with it, L6 old demo;
//        G0 demo group (D1, D2), G1 group of a real card (R1)
// Remote: DB demo box (card DBc); H1 LAN box (box rows B > B2, card N1, cached C1);
//         H2 remote server (N2, N3 restricted); H3 cached only (C2)
class CFixture
{
public:
    // Builds both roots from scratch. The order of the calls is the order of the child rows, and
    // it also sets the serial numbers, which Card counts up from 1000: L0 gets 1000, L1 gets 1001.
    CFixture()
    {
        poLocal = Node(nullptr, ITEMTYPE_LOCAL, "Local");
        L0 = Card(poLocal, "L0", CardType(7, 0x12), [](CARDINFO& c) {
            c.lFncType = 1;
            c.stAnalogPath[0].lPathFeatures = 0x1000;
            c.lFeatures = 0x10000;
        });
        // A plain row below L0 without a record of its own. Resolver has to climb one level to
        // find L0, which is what the "detail row" cases test.
        poDetail = Node(L0->poCardItem, QTreeWidgetItem::Type, "Serial Number");
        L1 = Card(poLocal, "L1", CardType(8, 0x20), [](CARDINFO& c) { c.bInUse = true; });
        L2 = Card(poLocal, "L2", CardType(9, 0x30), [](CARDINFO& c) { c.lDemoCard = 1; });
        L3 = Card(poLocal, "L3", CardType(7, 0x12), [](CARDINFO& c) { c.bPowerCycleNeeded = true; });
        L4 = Card(poLocal, "L4", CardType(3, 0x40), [](CARDINFO& c) {
            c.lFncType = 2;
            // The high half contains 0x800, the bit that gives L5 its Calibration button, while
            // the low half, 0x300, does not. L4 must therefore stay without Calibration; a test on
            // the whole 64-bit value shifted down would get this wrong.
            c.llOnboardCalibDate = (0xC00LL << 32) | 0x300;   // output bits only count in the low half
        });
        L5 = Card(poLocal, "L5", CardType(3, 0x40), [](CARDINFO& c) {
            c.lFncType = 2;
            c.llOnboardCalibDate = 0x800;
        });
        L6 = Card(poLocal, "L6", CardType(4, 0x41), [](CARDINFO& c) { c.lDemoCard = 2; });
        poG0 = Node(poLocal, ITEMTYPE_SYNCGROUP, "Sync Group0");
        // A sync group keeps a plain number in the role where card nodes keep a record pointer. It
        // must not be read as a pointer, so code has to look at the node type or ask the resolver,
        // which finds no record for a group.
        poG0->setData(0, ROLE_CARDINFO, 4711);
        D1 = Card(poG0, "D1", CardType(9, 0x30), [](CARDINFO& c) { c.lDemoCard = 3; c.lFeatures = 0x20; });
        D2 = Card(poG0, "D2", CardType(9, 0x30), [](CARDINFO& c) { c.lDemoCard = 4; });
        poG1 = Node(poLocal, ITEMTYPE_SYNCGROUP, "Sync Group1");
        R1 = Card(poG1, "R1", CardType(7, 0x12), [](CARDINFO&) {});

        poRemote = Node(nullptr, ITEMTYPE_REMOTE, "Remote");
        poDemoBox = Node(poRemote, ITEMTYPE_DEMOBOX, "Demo TV2.123-04");
        DBc = Card(poDemoBox, "DBc", CardType(9, 0x30), [](CARDINFO& c) {
            c.lDemoCard = 5;
            c.lFeatures = 0x8000;
        });
        poH1 = Node(poRemote, ITEMTYPE_HOST, "TV2.123-04");
        poH1->setData(0, ROLE_HOSTKEY, QStringLiteral("192.0.2.5"));
        poB = Node(poH1, ITEMTYPE_BOXINFO, "Box Serial Number");
        poB2 = Node(poB, ITEMTYPE_BOXINFO, "Production Date");
        N1 = Card(poH1, "N1", CardType(9, 0x30), [](CARDINFO& c) {
            c.bRemote = true;
            c.pszIP = "192.0.2.5";
            c.lBoxType = 0x02120304;
            // Version 14 gets a working Start Tarvio Monitor entry, while C2 below with version 12
            // gets the one marked as old firmware. The two values enclose the limit.
            c.lBoxFwVersion = 14;
            c.lFncType = 1;
            c.stAnalogPath[0].lPathFeatures = 0x2000;
        });
        // A cached card differs from N1 in its node type and in leaving bRemote unset. It sets no
        // box type or firmware version either, though N1 under the same host has both.
        C1 = Card(poH1, "C1", CardType(9, 0x30), [](CARDINFO& c) { c.pszIP = "192.0.2.5"; }, ITEMTYPE_CACHEDCARD);
        poH2 = Node(poRemote, ITEMTYPE_HOST, "192.0.2.9");
        poH2->setData(0, ROLE_HOSTKEY, QStringLiteral("192.0.2.9"));
        N2 = Card(poH2, "N2", CardType(5, 0x50), [](CARDINFO& c) {
            c.bRemote = true;
            c.pszIP = "192.0.2.9";
            c.lFncType = 1;
        });
        N3 = Card(poH2, "N3", CardType(7, 0x12), [](CARDINFO& c) {
            c.bRemote = true;
            c.pszIP = "192.0.2.9";
            c.bAccessRestricted = true;
        });
        poH3 = Node(poRemote, ITEMTYPE_HOST, "192.0.2.77");   // no host key: the text stands in
        C2 = Card(poH3, "C2", CardType(9, 0x30), [](CARDINFO& c) {
            c.pszIP = "192.0.2.77";
            c.lBoxType = 0x02120304;
            c.lBoxFwVersion = 12;
        }, ITEMTYPE_CACHEDCARD);
    }

    // Deleting a root deletes its whole subtree, so the two roots are enough. The records belong
    // to m_listRecords and are released after this body, when no node refers to them any more.
    ~CFixture()
    {
        delete poLocal;
        delete poRemote;
    }

    // Resolves a node to its record as the window does (walking up to the card).
    RecordResolver Resolver() const
    {
        // The function holds a pointer to the fixture and must not be used after it is gone. A
        // null item skips the loop and gives null; so does a node such as Local or H1, which has
        // no record on the way up.
        return [this](QTreeWidgetItem* poItem) -> const CARDINFO* {
            for (QTreeWidgetItem* po = poItem; po; po = po->parent()) {
                auto it = m_mapRecords.find(po);
                if (it != m_mapRecords.end())
                    return it->second;
            }
            return nullptr;
        };
    }

    // Structure nodes are found by the names in the table, cards by the text in their first
    // column. An unknown name gives null, which Facts then handles just as if nothing were
    // current, so a data row has to spell its name exactly.
    QTreeWidgetItem* Item(const QString& sName) const
    {
        const std::map<QString, QTreeWidgetItem*> mapNodes = {
            {"Local", poLocal}, {"Remote", poRemote}, {"G0", poG0},     {"G1", poG1}, {"DemoBox", poDemoBox},
            {"H1", poH1},       {"H2", poH2},         {"H3", poH3},     {"B", poB},   {"B2", poB2},
            {"Detail", poDetail}};
        auto it = mapNodes.find(sName);
        if (it != mapNodes.end())
            return it->second;
        for (const auto& oPair : m_mapRecords) {
            if (oPair.first->text(0) == sName)
                return oPair.first;
        }
        return nullptr;
    }

    // The facts the window gathers when the named node is current.
    ITEMFACTS Facts(const QString& sName) const
    {
        // An empty name stands for a tree without a current item. Resolver and GatherItemFacts are
        // then called with null.
        QTreeWidgetItem* poItem = sName.isEmpty() ? nullptr : Item(sName);
        const CARDINFO* pstCard = Resolver()(poItem);
        return GatherItemFacts(poItem, pstCard, Resolver());
    }

    QTreeWidgetItem *poLocal, *poRemote, *poG0, *poG1, *poDemoBox, *poH1, *poH2, *poH3, *poB, *poB2, *poDetail;
    // Plain views of the records; m_listRecords owns them.
    CARDINFO *L0, *L1, *L2, *L3, *L4, *L5, *L6, *D1, *D2, *R1, *DBc, *N1, *C1, *N2, *N3, *C2;

private:
    // With a parent, the node belongs to that parent from addChild on. Without one it is a root,
    // which the destructor has to delete.
    static QTreeWidgetItem* Node(QTreeWidgetItem* poParent, int lType, const char* pszText)
    {
        auto* po = new QTreeWidgetItem(lType);
        po->setText(0, QString::fromLatin1(pszText));
        if (poParent)
            poParent->addChild(po);
        return po;
    }

    template <class F>
    CARDINFO* Card(QTreeWidgetItem* poParent, const char* pszName, int32_t lType, F fnSetUp,
                   int lItemType = ITEMTYPE_CARD)
    {
        auto pstCard = std::make_unique<CARDINFO>();
        pstCard->lCardType = lType;
        pstCard->lSerialNumber = 1000 + static_cast<int>(m_listRecords.size());
        fnSetUp(*pstCard);
        QTreeWidgetItem* poNode = Node(poParent, lItemType, pszName);
        // Stored as void*, so a reader has to ask for exactly that type to get the pointer back
        // from the variant.
        poNode->setData(0, ROLE_CARDINFO, QVariant::fromValue(static_cast<void*>(pstCard.get())));
        pstCard->poCardItem = poNode;
        // Must come before the move below, which leaves pstCard null. For the same reason the
        // return value is taken from the end of the list.
        m_mapRecords[poNode] = pstCard.get();
        m_listRecords.push_back(std::move(pstCard));
        return m_listRecords.back().get();
    }

    // Holding each record through a unique_ptr keeps its address fixed when the vector grows. The
    // nodes, the map and the named pointers all depend on that.
    std::vector<std::unique_ptr<CARDINFO>> m_listRecords;
    // Has entries for card nodes only. A node missing here is what makes Resolver go on to the
    // parent.
    std::map<QTreeWidgetItem*, const CARDINFO*> m_mapRecords;
};

// Buttons of the table (not the last three, which it leaves as they are) in state e, by name.
QString Buttons(const BUTTONSTATES& st, BUTTONSTATE e)
{
    QStringList list;
    // Relies on the table's buttons lying next to each other in the enum, from BUTTON_EDITDEMO to
    // BUTTON_DELETE. The names come out in enum order, so the expected strings have to use that
    // order too.
    for (int i = BUTTON_EDITDEMO; i <= BUTTON_DELETE; ++i) {
        if (st.aeState[i] == e)
            list << ButtonName(static_cast<ACTIONBUTTON>(i));
    }
    return list.join(QLatin1Char(' '));
}

} // namespace

class TestActionState : public QObject
{
    Q_OBJECT

private slots:
    void buttonTable_data();
    void buttonTable();
    void contextMenu_data();
    void contextMenu();
    void deleteKeySelection_data();
    void deleteKeySelection();
};

void TestActionState::buttonTable_data()
{
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("enabled");
    QTest::addColumn<QString>("unchanged");
    QTest::addColumn<QString>("deleteText");

    QTest::newRow("Lu6 analog in") << "L0" << "Calibration FWUpgrade FWSwitch Monitor MemTest CardID SpeedTest" << ""
                                   << "Delete Demo Device";
    QTest::newRow("detail row follows its card")
        << "Detail" << "Calibration FWUpgrade FWSwitch Monitor MemTest CardID SpeedTest" << "" << "Delete Demo Device";
    QTest::newRow("in use by another program") << "L1" << "" << "" << "Delete Demo Device";
    QTest::newRow("demo card") << "L2" << "EditDemo FWSwitch SpeedTest Delete" << "" << "Delete Demo Device";
    QTest::newRow("power cycle needed") << "L3" << "" << "" << "Delete Demo Device";
    QTest::newRow("old analog out without output calibration")
        << "L4" << "FWUpgrade MemTest SpeedTest" << "" << "Delete Demo Device";
    QTest::newRow("old analog out with output calibration")
        << "L5" << "Calibration FWUpgrade MemTest SpeedTest" << "" << "Delete Demo Device";
    QTest::newRow("card in a LAN box")
        << "N1" << "Calibration FWUpgrade FWSwitch Monitor MemTest CardID SpeedTest Delete" << "" << "Remove Device";
    QTest::newRow("card behind a remote server") << "N2" << "MemTest SpeedTest Delete" << "" << "Remove Device";
    QTest::newRow("restricted remote card") << "N3" << "Delete" << "" << "Remove Device";
    QTest::newRow("card of a demo box") << "DBc" << "FWSwitch SpeedTest" << "" << "Delete Demo Device";
    QTest::newRow("cached card") << "C1" << "SpeedTest UpdateCached Delete" << "" << "Delete cached card";
    // Nothing to delete on a LAN-box row: the button is off, whatever the item before left it at.
    QTest::newRow("LAN-box row") << "B2" << "CardID SpeedTest" << "" << "";
    QTest::newRow("Local root") << "Local" << "SpeedTest" << "" << "Delete Demo Device";
    QTest::newRow("nothing current") << "" << "SpeedTest" << "" << "Delete Demo Device";
    QTest::newRow("Remote root with cached cards")
        << "Remote" << "SpeedTest UpdateCached Delete" << "" << "Delete cached card";
    QTest::newRow("host with cards and cached cards")
        << "H1" << "SpeedTest UpdateCached Delete" << "" << "Remove Device";
    QTest::newRow("host with cards only") << "H2" << "CardID SpeedTest Delete" << "" << "Remove Device";
    QTest::newRow("host with cached cards only")
        << "H3" << "SpeedTest UpdateCached Delete" << "" << "Delete cached card";
    QTest::newRow("group of demo cards") << "G0" << "SpeedTest Delete" << "" << "Delete Demo Devices";
    QTest::newRow("group of real cards") << "G1" << "SpeedTest" << "" << "Delete Demo Device";
    QTest::newRow("demo box") << "DemoBox" << "SpeedTest Delete" << "" << "Delete Demo Devices";
}

void TestActionState::buttonTable()
{
    QFETCH(QString, current);
    QFETCH(QString, enabled);
    QFETCH(QString, unchanged);
    QFETCH(QString, deleteText);

    CFixture oTree;
    const BUTTONSTATES st = ComputeButtonStates(oTree.Facts(current));
    QCOMPARE(Buttons(st, BUTTON_ENABLED), enabled);
    QCOMPARE(Buttons(st, BUTTON_UNCHANGED), unchanged);
    QCOMPARE(st.sDeleteText, deleteText);
    // Buttons leaves these out, so they are checked here: the table must not decide about buttons
    // that depend on availability alone.
    for (int i = BUTTON_ADDDEMO; i < BUTTON_COUNT; ++i)
        QCOMPARE(st.aeState[i], BUTTON_UNCHANGED);
}

// In the expected text "|" separates entries and "---" is a separator line. Square brackets hold a
// submenu's entries or an [x] for a checked entry, round ones the address an entry works on, and
// <old firmware> marks an entry that is held back for that reason.
void TestActionState::contextMenu_data()
{
    QTest::addColumn<QString>("current");
    QTest::addColumn<bool>("travixPath");
    QTest::addColumn<bool>("hexasyncDisabled");
    QTest::addColumn<QString>("menu");

    const QString sCommon = "Transfer Speed Test|---|Tarvio Discovery";
    // Expand and Collapse belong to nodes with child rows. L0 has them because of its "Serial
    // Number" row, whereas the other cards have nothing below them and their menus stop at
    // Refresh.
    const QString sTail = "---|Refresh|---|Expand|Collapse";
    QTest::newRow("card in use") << "L1" << true << false
                                 << "Add demo device|---|Download Manual / Datasheet|---|Start Travix6|---|"
                                    "Tarvio Discovery|---|Refresh";
    QTest::newRow("Lu6 with remote-server feature")
        << "L0" << true << false
        << "Add demo device|---|Calibration|Switch Firmware|Firmware Update|Start Remote Server|Identification|"
           "Memory Test|Monitor|Transfer Speed Test|---|Download Manual / Datasheet|---|Start Travix6|---|"
           "Tarvio Discovery|" + sTail;
    QTest::newRow("demo Ny3, no measurement application")
        << "L2" << false << false
        << "Add demo device|Edit demo device|Delete demo device|---|Switch Firmware|Transfer Speed Test|---|"
           "Download Manual / Datasheet|---|Tarvio Discovery|---|Refresh";
    // L2 and L6 are both demo cards, but of series 9 and 4. Switch Firmware appears for the first
    // and is missing here.
    QTest::newRow("old demo card: no firmware switch")
        << "L6" << false << false
        << "Add demo device|Edit demo device|Delete demo device|---|Transfer Speed Test|---|"
           "Download Manual / Datasheet|---|Tarvio Discovery|---|Refresh";
    // The menu has its own rules and is not a copy of the button table: L5 has an enabled
    // Calibration button but no such entry here. A change to one does not carry over to the other.
    QTest::newRow("old local card: firmware update, no switch")
        << "L5" << false << false
        << "Add demo device|---|Firmware Update|Memory Test|Transfer Speed Test|---|Download Manual / Datasheet|---|"
           "Tarvio Discovery|---|Refresh";
    QTest::newRow("card in a LAN box")
        << "N1" << false << false
        << "Add demo device|---|Calibration|Switch Firmware|Identification|Memory Test|Monitor|"
           "Transfer Speed Test|---|Download Manual / Datasheet|---|Tarvio Discovery|"
           "Open Web Interface(192.0.2.5)|Start Tarvio Monitor(192.0.2.5)|---|Map remote device|---|"
           "Remove remote device|---|Refresh";
    // N2 sets no box type or firmware version, so the monitor entry shows old firmware and there
    // is no web interface entry. Monitor is listed here although the button table leaves it off
    // for the same card.
    QTest::newRow("card behind a remote server")
        << "N2" << false << false
        << "Add demo device|---|Memory Test|Monitor|Transfer Speed Test|---|Download Manual / Datasheet|---|"
           "Tarvio Discovery|Start Tarvio Monitor<old firmware>|---|Map remote device|---|Remove remote device|---|"
           "Refresh";
    QTest::newRow("LAN box with a cached card")
        << "H1" << false << false
        << "Copy to clipboard[IP Address|VISA String]|---|Add demo device|---|" + sCommon
               + "|Open Web Interface(192.0.2.5)|Start Tarvio Monitor(192.0.2.5)|Wake remote device|---|"
                 "Update cached card|Delete cached card|" + sTail;
    QTest::newRow("remote server host")
        << "H2" << false << false
        << "Copy to clipboard[IP Address|VISA String]|---|Add demo device|---|" + sCommon + "|" + sTail;
    QTest::newRow("cached box with old firmware, address from the text")
        << "H3" << false << false
        << "Copy to clipboard[IP Address|VISA String]|---|Add demo device|---|" + sCommon
               + "|Open Web Interface(192.0.2.77)|Start Tarvio Monitor<old firmware>|Wake remote device|---|"
                 "Update cached card|Delete cached card|" + sTail;
    QTest::newRow("cached card")
        << "C1" << false << false
        << "Add demo device|---|" + sCommon
               + "|Open Web Interface(192.0.2.5)|Start Tarvio Monitor(192.0.2.5)|Wake remote device|---|"
                 "Map remote device|---|Update cached card|Delete cached card|---|Refresh";
    QTest::newRow("LAN-box row")
        << "B" << false << false
        << "Add demo device|---|" + sCommon
               + "|Open Web Interface(192.0.2.5)|Start Tarvio Monitor(192.0.2.5)|Identification|---|"
                 "Remove remote device|" + sTail;
    QTest::newRow("Local root") << "Local" << false << false << "Add demo device|---|" + sCommon + "|" + sTail;
    // The one root with Map remote device. It has no Refresh entry, so the common tail cannot be
    // used and the ending is spelled out.
    QTest::newRow("Remote root with cached cards")
        << "Remote" << false << false
        << "Add demo device|---|" + sCommon + "|---|Map remote device|---|Update cached card|Delete cached card|---|"
                                              "Expand|Collapse";
    // The check mark follows the hexasyncDisabled column, not the cards in the group; G1 below
    // shows the same entry without it.
    QTest::newRow("group with disabled hub")
        << "G0" << false << true
        << "Add demo device|Delete demo device|---|" + sCommon + "|---|Disable Hexa-Sync[x]|" + sTail;
    QTest::newRow("group with enabled hub")
        << "G1" << false << false
        << "Add demo device|Delete demo device|---|" + sCommon + "|---|Disable Hexa-Sync|" + sTail;
    QTest::newRow("demo box") << "DemoBox" << false << false
                              << "Add demo device|Delete demo device|---|" + sCommon + "|" + sTail;
    QTest::newRow("detail row") << "Detail" << true << false << "";
}

void TestActionState::contextMenu()
{
    QFETCH(QString, current);
    QFETCH(bool, travixPath);
    QFETCH(bool, hexasyncDisabled);
    QFETCH(QString, menu);

    CFixture oTree;
    ITEMFACTS stFacts = oTree.Facts(current);
    // These two facts do not come from the tree, so Facts cannot supply them. They have to be set
    // before the menu is computed.
    stFacts.bTravixPathSet = travixPath;
    stFacts.bHexasyncDisabled = hexasyncDisabled;
    QCOMPARE(DescribeMenu(ComputeContextMenu(stFacts)), menu);
}

void TestActionState::deleteKeySelection_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("selected");
    // Traced through the tree below: Da is taken, then Db inside the group, where Rc ends the
    // group's part and Dd is skipped. The walk goes on with De and ends at Rf, so Dg is left out.
    // A real card thus stops its own level only.
    QTest::newRow("Local root: demo cards up to the first real card") << "Local" << "Da Db De";
    QTest::newRow("group: members up to the first real member") << "Group" << "Db";
}

void TestActionState::deleteKeySelection()
{
    QFETCH(QString, start);
    QFETCH(QString, selected);

    // Local: Da (demo), Group (Db demo, Rc real, Dd demo), De (demo), Rf (real), Dg (demo)
    std::map<QTreeWidgetItem*, CARDINFO> mapRecords;
    // Owns the whole tree, since each later node is added below it.
    std::unique_ptr<QTreeWidgetItem> poLocal(new QTreeWidgetItem(ITEMTYPE_LOCAL));
    QTreeWidgetItem* poGroup = nullptr;
    auto AddCard = [&](QTreeWidgetItem* poParent, const char* pszName, bool bDemo) {
        auto* po = new QTreeWidgetItem(ITEMTYPE_CARD);
        po->setText(0, QString::fromLatin1(pszName));
        poParent->addChild(po);
        // The index operator creates the record on first use, so each card gets an entry,
        // including the real ones with lDemoCard 0.
        mapRecords[po].lDemoCard = bDemo ? 1 : 0;
    };
    AddCard(poLocal.get(), "Da", true);
    // Added between Da and De on purpose: the order of these calls is the order of the walk, and
    // the expected result depends on it.
    poGroup = new QTreeWidgetItem(ITEMTYPE_SYNCGROUP);
    poLocal->addChild(poGroup);
    AddCard(poGroup, "Db", true);
    AddCard(poGroup, "Rc", false);
    AddCard(poGroup, "Dd", true);
    AddCard(poLocal.get(), "De", true);
    AddCard(poLocal.get(), "Rf", false);
    AddCard(poLocal.get(), "Dg", true);
    // Looks at the given node only and does not climb to a parent, unlike the fixture's resolver.
    // The group therefore gives null, which must not be taken for a real card that ends the walk.
    const RecordResolver fnRecordOf = [&](QTreeWidgetItem* po) -> const CARDINFO* {
        auto it = mapRecords.find(po);
        return it == mapRecords.end() ? nullptr : &it->second;
    };

    QStringList listNames;
    for (QTreeWidgetItem* po : DemoNodesForDelete(start == "Local" ? poLocal.get() : poGroup, fnRecordOf))
        listNames << po->text(0);
    // Comparing the joined names checks the order of the nodes as well as the choice.
    QCOMPARE(listNames.join(QLatin1Char(' ')), selected);
}

QTEST_MAIN(TestActionState)
#include "tst_actionstate.moc"
