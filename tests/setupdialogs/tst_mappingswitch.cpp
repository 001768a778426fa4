// The device-mapping switch between instances, two of them in this process
// (each with its record open on its own, as two processes have it): who puts
// which value back, when the user changed the switch in one of them.
#include <QtTest>

#include "demohome.h"
#include "setupdialogs/mappingswitch.h"

namespace {

QByteArray SetupText(const char* pszSwitch)
{
    return QByteArray("zelm driver setup file - no manual modifications allowed!\n(c) Korvanex GmbH\n\n[Global]\n"
                      "Device Mapping = ")
           + pszSwitch + "\n";
}

} // namespace

class TstMappingSwitch : public QObject {
    Q_OBJECT

private slots:
    void userChangeInOneInstance_data();
    void userChangeInOneInstance();
};

void TstMappingSwitch::userChangeInOneInstance_data()
{
    QTest::addColumn<bool>("changedInFirst");   // else in the second
    QTest::addColumn<bool>("firstEndsFirst");
    QTest::newRow("changed in the first, which ends first") << true << true;
    QTest::newRow("changed in the first, which ends last") << true << false;
    QTest::newRow("changed in the second, which ends first") << false << false;
    QTest::newRow("changed in the second, which ends last") << false << true;
}

// The user switches the mapping off in one of two instances: that is the
// value put back, whichever ends last; the instance that kept the switch as it
// found it does not put its own value back over it.
void TstMappingSwitch::userChangeInOneInstance()
{
    QFETCH(bool, changedInFirst);
    QFETCH(bool, firstEndsFirst);
    CDemoHome oHome;
    QVERIFY(oHome.Install(SetupText("1")));

    CMappingSwitch oFirst;
    CMappingSwitch oSecond;
    QVERIFY(oFirst.SwitchOff());
    QVERIFY(oSecond.SwitchOff());
    QCOMPARE(CDemoHome::Content(), SetupText("0"));

    const bool bFirstLeaves = !changedInFirst;
    const bool bSecondLeaves = changedInFirst;
    if (firstEndsFirst) {
        oFirst.PutBack(bFirstLeaves);
        QCOMPARE(CDemoHome::Content(), SetupText("0"));
        oSecond.PutBack(bSecondLeaves);
    } else {
        oSecond.PutBack(bSecondLeaves);
        QCOMPARE(CDemoHome::Content(), SetupText("0"));
        oFirst.PutBack(bFirstLeaves);
    }
    QCOMPARE(CDemoHome::Content(), SetupText("0"));
}

QTEST_GUILESS_MAIN(TstMappingSwitch)
#include "tst_mappingswitch.moc"
