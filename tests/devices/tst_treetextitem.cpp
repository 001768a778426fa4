// The tree node that keeps its column texts itself behaves like a plain tree
// item to everyone who reads or changes it: the item, the view's model, a search.
#include <QtTest>

#include <QSignalSpy>
#include <QTreeWidget>

#include "devices/treetextitem.h"

class TestTreeTextItem : public QObject {
    Q_OBJECT

private slots:
    void readLikeAPlainItem();
    void changesReachTheView();
};

void TestTreeTextItem::readLikeAPlainItem()
{
    QTreeWidget oTree;
    oTree.setColumnCount(3);
    auto* poItem =
        new CTreeTextItem(QStringLiteral("Quarz 2"), QStringLiteral("not installed"), QTreeWidgetItem::UserType + 4);
    poItem->setToolTip(1, QStringLiteral("tip"));
    poItem->setData(0, Qt::UserRole + 1, 42);
    poItem->setText(2, QStringLiteral("third"));
    oTree.addTopLevelItem(poItem);

    QCOMPARE(poItem->type(), int(QTreeWidgetItem::UserType + 4));
    QCOMPARE(poItem->text(0), QStringLiteral("Quarz 2"));
    QCOMPARE(poItem->data(1, Qt::EditRole).toString(), QStringLiteral("not installed"));
    QCOMPARE(poItem->text(2), QStringLiteral("third"));
    QCOMPARE(poItem->toolTip(1), QStringLiteral("tip"));
    QCOMPARE(poItem->data(0, Qt::UserRole + 1).toInt(), 42);
    // What the view paints and what a search finds.
    const QModelIndex oIndex = oTree.model()->index(0, 1);
    QCOMPARE(oTree.model()->data(oIndex).toString(), QStringLiteral("not installed"));
    QCOMPARE(oTree.findItems(QStringLiteral("Quarz 2"), Qt::MatchExactly | Qt::MatchRecursive, 0),
             QList<QTreeWidgetItem*>{poItem});
    // No text is a null text, as with a plain item.
    const CTreeTextItem oEmpty{QString(), QString()};
    QVERIFY(oEmpty.text(0).isNull());
}

void TestTreeTextItem::changesReachTheView()
{
    QTreeWidget oTree;
    oTree.setColumnCount(2);
    auto* poItem = new CTreeTextItem(QStringLiteral("DemoTarvio0"), QString());
    oTree.addTopLevelItem(poItem);
    QSignalSpy oChanged(oTree.model(), &QAbstractItemModel::dataChanged);

    poItem->setText(1, QStringLiteral("sn 20001"));
    QCOMPARE(oChanged.count(), 1);
    const QModelIndex oCell = oTree.model()->index(0, 1);
    QCOMPARE(oChanged.first().at(0).toModelIndex(), oCell);
    QCOMPARE(oChanged.first().at(1).toModelIndex(), oCell);
    QCOMPARE(oTree.model()->data(oTree.model()->index(0, 1)).toString(), QStringLiteral("sn 20001"));
    poItem->setText(1, QStringLiteral("sn 20001"));   // the same text again: nothing to announce
    QCOMPARE(oChanged.count(), 1);
    poItem->setData(0, Qt::EditRole, QStringLiteral("TV2.1234"));
    QCOMPARE(oChanged.count(), 2);
    QCOMPARE(poItem->text(0), QStringLiteral("TV2.1234"));
}

QTEST_MAIN(TestTreeTextItem)
#include "tst_treetextitem.moc"
