// Deleting a demo card: the sections behind it move down with every key, the
// group of a hub it carried is dissolved, and a write that fails part-way
// loses no card.
#include <QtTest>

#include <map>

#include "demohome.h"
#include "setupdialogs/adddemo.h"
#include "setupdialogs/demosetup.h"
#include "setupfile/setupfile.h"

namespace {

// Each card of the file as its section's text without the header, in number
// order (the cards of the fixtures all differ).
QList<QByteArray> Cards(const QByteArray& baFile)
{
    QList<QByteArray> list;
    const QList<QByteArray> listParts = baFile.split('[');
    for (const QByteArray& ba : listParts) {
        if (ba.startsWith("Demo Card # "))
            list.append(ba.mid(ba.indexOf('\n') + 1).trimmed());
    }
    return list;
}

} // namespace

class TestDeleteDemo : public QObject {
    Q_OBJECT

private slots:
    void init() { m_poHome.reset(new CDemoHome); }
    void cleanup()
    {
        SetupFailWriteForTest(0);
        m_poHome.reset();
    }

    void deleteAndRenumber_data();
    void deleteAndRenumber();
    void failingWriteLosesNoCard_data();
    void failingWriteLosesNoCard();
    void renameRefusesTakenName();

private:
    std::unique_ptr<CDemoHome> m_poHome;
};

void TestDeleteDemo::deleteAndRenumber_data()
{
    QTest::addColumn<QString>("sBefore");
    QTest::addColumn<int>("lNumber");
    QTest::addColumn<bool>("bResult");
    QTest::addColumn<QString>("sAfter");   // empty: unchanged

    // 03 is a one-card demo box (keeps "TarvioType"), 04 holds a key of another tool.
    QTest::newRow("02 of 01-04: 03 and 04 move down") << "four.conf" << 2 << true << "four_del02.conf";
    QTest::newRow("the highest: nothing moves") << "four.conf" << 4 << true << "four_del04.conf";
    QTest::newRow("missing section") << "four.conf" << 5 << false << QString();
    QTest::newRow("number 0") << "four.conf" << 0 << false << QString();
    // Hubs on 01, 03, 06 are groups 0, 1, 2.
    QTest::newRow("hub of group 1: its member single, group 2 down")
        << "groups.conf" << 3 << true << "groups_del03.conf";
    QTest::newRow("member without hub: groups stay") << "groups.conf" << 2 << true << "groups_del02.conf";
    QTest::newRow("behind a gap nothing moves") << "gap.conf" << 1 << true << "gap_del01.conf";
}

void TestDeleteDemo::deleteAndRenumber()
{
    QFETCH(QString, sBefore);
    QFETCH(int, lNumber);
    QFETCH(bool, bResult);
    QFETCH(QString, sAfter);

    const QByteArray baBefore = CDemoHome::Fixture(sBefore);
    QVERIFY(m_poHome->Install(baBefore));
    QCOMPARE(DeleteDemoCard(lNumber), bResult);
    QCOMPARE(QString::fromLatin1(CDemoHome::Content()),
             QString::fromLatin1(sAfter.isEmpty() ? baBefore : CDemoHome::Fixture(sAfter)));
}

void TestDeleteDemo::failingWriteLosesNoCard_data()
{
    QTest::addColumn<QString>("sBefore");
    QTest::addColumn<int>("lNumber");
    QTest::addColumn<int>("lWrites");   // writes of the whole deletion

    QTest::newRow("01 of four") << "four.conf" << 1 << 4;
    QTest::newRow("hub of group 0") << "groups.conf" << 1 << 12;
}

void TestDeleteDemo::failingWriteLosesNoCard()
{
    QFETCH(QString, sBefore);
    QFETCH(int, lNumber);
    QFETCH(int, lWrites);

    const QByteArray baBefore = CDemoHome::Fixture(sBefore);
    QList<QByteArray> listOthers = Cards(baBefore);
    listOthers.removeAt(lNumber - 1);
    for (int lFailing = 1; lFailing <= lWrites; ++lFailing) {
        QVERIFY(m_poHome->Install(baBefore));
        SetupFailWriteForTest(lFailing);
        QVERIFY2(!DeleteDemoCard(lNumber), qPrintable(QString::number(lFailing)));
        SetupFailWriteForTest(0);
        // Every other card is still there once, with all its keys (only its
        // group may have been fixed up); nothing is half-written.
        const QList<QByteArray> listAfter = Cards(CDemoHome::Content());
        QVERIFY(listAfter.size() == listOthers.size() || listAfter.size() == listOthers.size() + 1);
        auto Count = [](const QList<QByteArray>& list, const QByteArray& baCard) {
            const QByteArray baKeys = baCard.left(baCard.indexOf("DemoSyncGroup"));
            int lFound = 0;
            for (const QByteArray& ba : list)
                lFound += ba.startsWith(baKeys) && ba.count('\n') == baCard.count('\n');
            return lFound;
        };
        for (const QByteArray& baCard : listOthers)
            QVERIFY2(Count(listAfter, baCard) >= Count(listOthers, baCard),
                     qPrintable(QStringLiteral("write %1 lost: ").arg(lFailing) + baCard));
    }
    // One write more than the deletion needs: it succeeds.
    QVERIFY(m_poHome->Install(baBefore));
    SetupFailWriteForTest(lWrites + 1);
    QVERIFY(DeleteDemoCard(lNumber));
    QCOMPARE(Cards(CDemoHome::Content()).size(), listOthers.size());
}

void TestDeleteDemo::renameRefusesTakenName()
{
    const QByteArray baBefore = CDemoHome::Fixture("four.conf");
    QVERIFY(m_poHome->Install(baBefore));
    QVERIFY(!SetupRenameSection("Demo Card # 03", "Demo Card # 02"));
    QVERIFY(!SetupRenameSection("Demo Card # 07", "Demo Card # 08"));
    QCOMPARE(CDemoHome::Content(), baBefore);
}

QTEST_GUILESS_MAIN(TestDeleteDemo)
#include "tst_deletedemo.moc"
