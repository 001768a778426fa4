// Demo LAN boxes as the enumeration finds them: one node per box, whether its
// hub names the members or not, and a member held by another program.
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include "devices/devicetree.h"
#include "mainwindow/zelmcontrol.h"
#include "program/globals.h"
#include "setupfile/setupfile.h"
#include "stderrcapture.h"
#include "uianswerer.h"
#include "versioncheckoff.h"

class TestDemoBoxes : public QObject {
    Q_OBJECT

private slots:
    void boxesAndMemberInUse();
    void unusableSectionsStillListed();
};

void TestDemoBoxes::boxesAndMemberInUse()
{
    QTemporaryDir oHome;
    qputenv("HOME", oHome.path().toLocal8Bit());
    qputenv("ZELM_SIM_STATE_DIR", (oHome.path() + "/simstate").toLocal8Bit());
    const QString sInventory = oHome.path() + "/inventory.conf";
    QFile oInventory(sInventory);
    QVERIFY(oInventory.open(QIODevice::WriteOnly));
    oInventory.write("[driver]\nversion = 2.44.10812\n[demo 02]\nopen_error = 11\n");
    oInventory.close();
    qputenv("ZELM_SIM_CONFIG", sInventory.toLocal8Bit());

    // 01-03: a box of three with its hub and model on 01, 02 held by another
    // program; 04: a box of one; 05, 06: a box whose group has no hub and
    // whose cards name no model. Type 602130 = 0x093012.
    QVERIFY(QDir().mkpath(oHome.path() + "/.zelm_drv"));
    QFile oSetup(QString::fromStdString(SetupFilePath()));
    QVERIFY(oSetup.open(QIODevice::WriteOnly));
    oSetup.write("zelm driver setup file - no manual modifications allowed!\n(c) Korvanex GmbH\n"
                 "[Demo Card # 01]\nType = 602130\nFeatures = 32800\nDemoSyncGroup = 0\nTarvioType = 34735366\n"
                 "[Demo Card # 02]\nType = 602130\nFeatures = 32768\nDemoSyncGroup = 0\n"
                 "[Demo Card # 03]\nType = 602130\nFeatures = 32768\nDemoSyncGroup = 0\n"
                 "[Demo Card # 04]\nType = 602130\nFeatures = 32768\nDemoSyncGroup = 4294967295\n"
                 "TarvioType = 34734852\n"
                 "[Demo Card # 05]\nType = 602130\nFeatures = 32768\nDemoSyncGroup = 1\n"
                 "[Demo Card # 06]\nType = 602130\nFeatures = 32768\nDemoSyncGroup = 1\n");
    oSetup.close();

    CUiAnswerer oUi;
    ResetCommandLineGlobals();
    bool bStartError = false;
    CZelMControl oDialog(&bStartError, 0);
    QVERIFY(!bStartError);
    QCOMPARE(oUi.Take(), QStringList());   // in use is no open failure to report

    const CardList& list = oDialog.LocalCards();
    QCOMPARE(list.size(), 6);
    const CARDINFO* pstInUse = list.at(1);
    QVERIFY(pstInUse->bInUse);
    QVERIFY(!pstInUse->bOpenError);
    QCOMPARE(QByteArray(pstInUse->szErrorText), QByteArray("used by other application"));
    QCOMPARE(pstInUse->lCardType, 0x093012);
    QCOMPARE(pstInUse->lSerialNumber, 10002);
    QCOMPARE(pstInUse->lDemoCard, 2);
    QCOMPARE(pstInUse->lFeatures & 0x8000, 0x8000);
    QCOMPARE(pstInUse->lBoxType, 0x02120506);
    QCOMPARE(pstInUse->lBoxFwVersion, 124);

    const int32_t alSerial[] = {20001, 20001, 20001, 20004, 20005, 20005};
    for (int i = 0; i < 6; ++i)
        QCOMPARE(list.at(i)->lBoxSerial, alSerial[i]);
    QCOMPARE(list.at(1)->pszIP, list.at(0)->pszIP);
    QCOMPARE(list.at(5)->pszIP, list.at(4)->pszIP);
    QVERIFY(list.at(3)->pszIP != list.at(0)->pszIP && list.at(3)->pszIP != list.at(4)->pszIP);

    // One node per box, the member in use below its box.
    QTreeWidgetItem* poRemote = oDialog.m_poCards->topLevelItem(1);
    QCOMPARE(poRemote->type(), int(ITEMTYPE_REMOTE));
    QStringList listBoxes;
    for (int i = 0; i < poRemote->childCount(); ++i) {
        QTreeWidgetItem* poBox = poRemote->child(i);
        int lCards = 0;
        for (int k = 0; k < poBox->childCount(); ++k)
            lCards += poBox->child(k)->type() == ITEMTYPE_CARD;
        listBoxes << QStringLiteral("%1 %2: %3").arg(poBox->text(0), poBox->text(1)).arg(lCards);
    }
    QCOMPARE(listBoxes, (QStringList{"Demo TV2.125-06 sn 20001: 3", "Demo TV2.123-04 sn 20004: 1",
                                     QString::fromLatin1(list.at(4)->pszIP) + " : 2"}));
}

// Sections the driver cannot make sense of still give a card, and it says why.
void TestDemoBoxes::unusableSectionsStillListed()
{
    QTemporaryDir oHome;
    qputenv("HOME", oHome.path().toLocal8Bit());
    qunsetenv("ZELM_SIM_CONFIG");
    QVERIFY(QDir().mkpath(oHome.path() + "/.zelm_drv"));
    QFile oSetup(QString::fromStdString(SetupFilePath()));
    QVERIFY(oSetup.open(QIODevice::WriteOnly));
    // 0x0B1234 is in no card table; 0x093012 = 602130; 0x7F000001 is no box model.
    oSetup.write("zelm driver setup file - no manual modifications allowed!\n(c) Korvanex GmbH\n"
                 "[Demo Card # 01]\nType = 725556\nMemory = 512\n"
                 "[Demo Card # 02]\nType = 602130\nMemory = 0\n"
                 "[Demo Card # 03]\nType = 602130\nFeatures = 32768\nDemoSyncGroup = 4294967295\n"
                 "TarvioType = 2130706433\n");
    oSetup.close();

    // The driver's complaints go to the error output.
    CStderrCapture oCapture;
    std::unique_ptr<CZelMControl> poDialog;
    {
        CUiAnswerer oUi;
        ResetCommandLineGlobals();
        bool bStartError = false;
        poDialog.reset(new CZelMControl(&bStartError, 0));
    }
    const QByteArray baErr = oCapture.Stop();

    const CardList& list = poDialog->LocalCards();
    QCOMPARE(list.size(), 3);
    QCOMPARE(list.at(0)->lCardType, 0x0B1234);
    QVERIFY(list.at(0)->llMemSize > 0);
    QCOMPARE(list.at(1)->llMemSize, int64_t(512) << 20);   // the type's standard memory
    QCOMPARE(list.at(2)->lBoxType, 0x7F000001);
    for (const char* psz : {"Demo Card # 01: Type 725556 is in no card table",
                            "Demo Card # 02: Memory 0; the card gets the standard memory of its type",
                            "Demo Card # 03: TarvioType 0x7f000001 is no known LAN-box model"})
        QVERIFY2(baErr.contains(psz), baErr.constData());
}

QTEST_MAIN(TestDemoBoxes)
#include "tst_demoboxes.moc"
