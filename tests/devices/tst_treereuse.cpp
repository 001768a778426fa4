// A rebuild that moves unchanged row nodes over from the tree before it shows
// exactly what a rebuild into an empty tree shows.
#include <QtTest>

#include <QTreeWidget>
#include <cstring>
#include <memory>
#include <vector>

#include "devices/devicetree.h"

namespace {

// Every node with all it shows: type, texts, tool tips, brushes, icon, font,
// expansion and hidden state, indented by depth.
void Dump(QTreeWidgetItem* poItem, int lDepth, QStringList& listOut)
{
    QString sLine = QString(lDepth * 2, ' ') + QString::number(poItem->type());
    for (int c = 0; c < 2; ++c) {
        sLine += " | " + poItem->text(c) + " tip=" + poItem->toolTip(c)
                 + " fg=" + (poItem->data(c, Qt::ForegroundRole).isValid() ? poItem->foreground(c).color().name() : "-")
                 + " bg=" + (poItem->data(c, Qt::BackgroundRole).isValid() ? "set" : "-")
                 + " font=" + (poItem->data(c, Qt::FontRole).isValid() ? poItem->font(c).toString() : "-")
                 + " icon=" + (poItem->icon(c).isNull() ? "0" : "1");
    }
    sLine += QString(" flags=%1").arg(int(poItem->flags())) + (poItem->isExpanded() ? " +" : "")
             + (poItem->isHidden() ? " h" : "");
    listOut << sLine;
    for (int i = 0; i < poItem->childCount(); ++i)
        Dump(poItem->child(i), lDepth + 1, listOut);
}

QStringList Dump(QTreeWidget* poTree)
{
    QStringList listOut;
    for (int i = 0; i < poTree->topLevelItemCount(); ++i)
        Dump(poTree->topLevelItem(i), 0, listOut);
    return listOut;
}

// Records as an enumeration gives them: new ones on every refresh.
struct LAB {
    std::vector<std::unique_ptr<CARDINFO>> listOwned;
    CardList listLocal, listRemote, listCached;

    CARDINFO* Local(int32_t lType, int32_t lSerial)
    {
        listOwned.emplace_back(new CARDINFO);
        CARDINFO* p = listOwned.back().get();
        p->lCardType = lType;
        p->lSerialNumber = lSerial;
        p->pszDeviceName = QByteArray("/dev/zelm") + QByteArray::number(int(listLocal.size()));
        p->lModules = 1;
        listLocal.append(p);
        return p;
    }
};

// Two cards of one type and serial (the same texts on the card node), one with
// an error row, and a card of another type; lVariant changes the second card.
std::unique_ptr<LAB> MakeLab(int lVariant)
{
    std::unique_ptr<LAB> poLab(new LAB);
    poLab->Local(0x72210, 7);
    CARDINFO* pstSecond = poLab->Local(0x72210, 7);
    if (lVariant == 1) {
        pstSecond->bOpenError = true;
        strcpy(pstSecond->szErrorText, "device busy");
    } else if (lVariant == 2) {
        pstSecond->lModules = 2;
    }
    poLab->Local(0x52210, 9);
    return poLab;
}

QStringList FreshDump(LAB& rLab)
{
    QTreeWidget oTree;
    CDeviceTree(&oTree, rLab.listLocal, rLab.listRemote, rLab.listCached).Rebuild();
    return Dump(&oTree);
}

} // namespace

class TestTreeReuse : public QObject {
    Q_OBJECT

private slots:
    void sameAsFreshTree_data();
    void sameAsFreshTree();
};

void TestTreeReuse::sameAsFreshTree_data()
{
    QTest::addColumn<int>("lBefore");
    QTest::addColumn<int>("lAfter");
    QTest::addColumn<int>("lTouch");   // 0 none, 1 font, 2 brush, 3 flags, 4 text
    QTest::newRow("unchanged") << 0 << 0 << 0;
    QTest::newRow("error row comes") << 0 << 1 << 0;
    QTest::newRow("error row goes") << 1 << 0 << 0;
    QTest::newRow("rows change") << 0 << 2 << 0;
    QTest::newRow("row given a font") << 0 << 0 << 1;
    QTest::newRow("row given a brush") << 1 << 1 << 2;
    QTest::newRow("row given flags") << 0 << 0 << 3;
    QTest::newRow("row given a text") << 0 << 0 << 4;
}

// The tree before the refresh also had rows opened by hand and rows given a
// font, a brush and other texts after they were built: none of it may stay.
void TestTreeReuse::sameAsFreshTree()
{
    QFETCH(int, lBefore);
    QFETCH(int, lAfter);
    QFETCH(int, lTouch);
    QTreeWidget oTree;
    oTree.setColumnCount(2);
    std::unique_ptr<LAB> poBefore = MakeLab(lBefore);
    CDeviceTree(&oTree, poBefore->listLocal, poBefore->listRemote, poBefore->listCached).Rebuild();
    for (CARDINFO* p : poBefore->listLocal)
        SetExpandedRecursive(p->poCardItem, true);
    if (lTouch) {
        for (CARDINFO* p : poBefore->listLocal) {
            QTreeWidgetItem* poCard = p->poCardItem;
            QTreeWidgetItem* poRow = poCard->child(poCard->childCount() - 1);
            if (lTouch == 1) {
                QFont oFont = poRow->font(1);
                oFont.setBold(true);
                poRow->setFont(1, oFont);
            } else if (lTouch == 2) {
                poRow->setBackground(0, QBrush(Qt::yellow));
            } else if (lTouch == 3) {
                poRow->setFlags(poRow->flags() & ~Qt::ItemIsSelectable);
            } else {
                poRow->setText(1, "edited");
            }
        }
    }

    std::unique_ptr<LAB> poAfter = MakeLab(lAfter);
    CDeviceTree oBuilder(&oTree, poAfter->listLocal, poAfter->listRemote, poAfter->listCached);
    oBuilder.Rebuild();
    const QStringList listDump = Dump(&oTree);
    QCOMPARE(listDump, FreshDump(*MakeLab(lAfter)));
    QVERIFY(listDump.size() > 10);
    for (CARDINFO* p : poAfter->listLocal) {
        QVERIFY(p->poCardItem);
        QCOMPARE(p->poCardItem->treeWidget(), &oTree);
        QCOMPARE(oBuilder.RecordOfItem(p->poCardItem->child(0)), p);
    }
    // A second refresh on top of the first keeps it.
    std::unique_ptr<LAB> poAgain = MakeLab(lAfter);
    CDeviceTree(&oTree, poAgain->listLocal, poAgain->listRemote, poAgain->listCached).Rebuild();
    QCOMPARE(Dump(&oTree), listDump);
}

QTEST_MAIN(TestTreeReuse)
#include "tst_treereuse.moc"
