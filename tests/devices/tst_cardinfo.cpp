// The search of a record list by serial number, as an automatic run's -n
// names its card.
#include <QtTest>

#include <vector>

#include "devices/cardinfo.h"

class TestCardInfo : public QObject {
    Q_OBJECT

private slots:
    void findCardBySerial_data();
    void findCardBySerial();
};

void TestCardInfo::findCardBySerial_data()
{
    QTest::addColumn<QVector<int>>("serials");   // the list's records, in order
    QTest::addColumn<int>("serial");
    QTest::addColumn<int>("index");   // -1: no record
    QTest::newRow("names the second record") << QVector<int>{31001, 71455, 60311} << 71455 << 1;
    QTest::newRow("the first of two with the serial") << QVector<int>{31001, 71455, 71455} << 71455 << 1;
    QTest::newRow("missing") << QVector<int>{31001, 71455} << 99999 << -1;
    QTest::newRow("serial 0 never matches") << QVector<int>{0, 31001} << 0 << -1;
    QTest::newRow("an empty list") << QVector<int>{} << 31001 << -1;
}

void TestCardInfo::findCardBySerial()
{
    QFETCH(QVector<int>, serials);
    QFETCH(int, serial);
    QFETCH(int, index);
    std::vector<CARDINFO> vecRecords(serials.size());
    CardList list;
    for (int i = 0; i < serials.size(); ++i) {
        vecRecords[i].lSerialNumber = serials[i];
        list << &vecRecords[i];
    }
    const CARDINFO* pstExpected = index < 0 ? nullptr : list.at(index);
    QCOMPARE(static_cast<const CARDINFO*>(FindCardBySerial(list, serial)), pstExpected);
}

QTEST_MAIN(TestCardInfo)
#include "tst_cardinfo.moc"
