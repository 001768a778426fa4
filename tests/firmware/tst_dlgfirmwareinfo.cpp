// The firmware-information dialog: its rows for a record, the versions a
// filled checker offers, the Update Firmware path with its package, the
// changelog button and the manual folder choice.
#include <QtTest>
#include <QtWidgets>

#include <memory>

#include "devices/cardinfo.h"
#include "firmware/dlgfirmwareinfo.h"
#include "tarwriter.h"
#include "uianswerer.h"
#include "versioncheckoff.h"
#include "versioncheck/zelm_checkfornewversion.h"

namespace {

// Component name, such as "Ny3Mod30", to the fields that Entry() fills for it.
typedef QMap<QString, QMap<QString, QString>> FIRMWAREMAP;

// "label current new|..." of every row (the hidden column included).
QString Rows(const DlgFirmwareInfo& rDlg)
{
    QStringList list;
    // Each cell needs an item, since text() is read without a null check. An empty cell still adds
    // its separator, so a row without a current version reads "Hexa-Sync  1.3" with two spaces.
    const QTableWidget* po = rDlg.poTableWidget;
    for (int r = 0; r < po->rowCount(); ++r) {
        QStringList listCells;
        for (int c = 0; c < po->columnCount(); ++c)
            listCells << po->item(r, c)->text();
        list << listCells.join(' ');
    }
    return list.join('|');
}

// Versions are packed: 0x0001001A shows as 1.26, the low part 0x1A being 26. The defaults describe
// a card with one module, no known module B version, no hub carrier and no extension version.
CARDINFO Record(int32_t lType, int32_t lControl, int32_t lModules = 1, int32_t lModuleB = 0, bool bHub = false,
                int32_t lExtension = 0)
{
    CARDINFO st;
    st.lCardType = lType;
    st.lFwMainControl = lControl;
    st.lModules = lModules;
    st.lFwModuleB = lModuleB;
    st.bHubCarrier = bHub;
    st.lFwExtension = lExtension;
    return st;
}

// Only the number after the "1." is stored: 27 is shown as "1.27", and 7 as "1.7", while a current
// version of 5 is padded to "1.05".
QMap<QString, QString> Entry(int lVersion, const QString& sUrl = QString())
{
    QMap<QString, QString> map;
    map["version"] = QString::number(lVersion);
    map["url_linux"] = sUrl;
    map["changelog"] = "https://www.korvanex.example/changes/" + QString::number(lVersion);
    map["name"] = "component";
    return map;
}

} // namespace

// Each test builds its own record, checker and dialog, so no check result carries over. Shared are
// only the answerer, which collects the message boxes as "title: text", and the folder for the
// packages.
class TestDlgFirmwareInfo : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    // Drops the messages left by the test before, so that each Take() in a test compares only what
    // that test caused.
    void init() { m_poUi->Take(); }
    void rowsBeforeACheck_data();
    void rowsBeforeACheck();
    void versionsOfAFilledChecker_data();
    void versionsOfAFilledChecker();
    void updateNeedsCurrentSoftware_data();
    void updateNeedsCurrentSoftware();
    void updateUnpacksThePackage();
    void refusedPackageKeepsTheDialogOpen();
    void selectionShowsChangelog();
    void manualFolderChoice();

private:
    std::unique_ptr<CUiAnswerer> m_poUi;
    QTemporaryDir m_oDir;
};

void TestDlgFirmwareInfo::initTestCase()
{
    // QtTest runs initTestCase() before the first init(), which already uses the answerer.
    m_poUi.reset(new CUiAnswerer);
    QVERIFY(m_oDir.isValid());
}

void TestDlgFirmwareInfo::rowsBeforeACheck_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("modules");
    QTest::addColumn<int>("moduleB");
    QTest::addColumn<bool>("hub");
    QTest::addColumn<QString>("rows");

    // A module B version of 1.19 is given here, yet with a single module no Module row may appear.
    QTest::newRow("control only") << 0x072210 << 1 << 0x00010013 << false << "BaseCtrl 1.26 up-to-date";
    QTest::newRow("hub carrier with two modules")
        << 0x093021 << 2 << 0x00010005 << true << "BaseCtrl 1.26 up-to-date|Module 1.05 up-to-date|Hexa-Sync 1.04 up-to-date";
    // Zero stands for an unknown module B version: the second module then gets no row at all, not
    // a row with an empty version.
    QTest::newRow("two modules, module B unknown") << 0x093021 << 2 << 0 << false << "BaseCtrl 1.26 up-to-date";
}

void TestDlgFirmwareInfo::rowsBeforeACheck()
{
    QFETCH(int, type);
    QFETCH(int, modules);
    QFETCH(int, moduleB);
    QFETCH(bool, hub);
    QFETCH(QString, rows);

    // The extension version 1.04 is passed for every data row, but a Hexa-Sync row is expected
    // only where the hub flag is set.
    const CARDINFO stCard = Record(type, 0x0001001A, modules, moduleB, hub, 0x00010004);
    ZELM_CheckForNewVersion oChecker;
    DlgFirmwareInfo oDlg(&stCard, &oChecker);
    QCOMPARE(oDlg.windowTitle(), QString("Firmware information"));
    QCOMPARE(Rows(oDlg), rows);
    // Without a check result there is nothing to offer: the column of new versions is hidden,
    // though its cells already hold "up-to-date", and the update button is disabled. The manual
    // folder choice stays available.
    QVERIFY(oDlg.poTableWidget->isColumnHidden(2));
    QVERIFY(!oDlg.poTableWidget->isColumnHidden(1));
    QVERIFY(!oDlg.poButtonUpdateFirmware->isEnabled());
    QVERIFY(oDlg.poButtonChangelog->isHidden());
    QVERIFY(oDlg.poButtonSelectFwFolder->isEnabled());
    FWINFOROW stRow;
    QVERIFY(oDlg.FindRowByTableRow(0, &stRow));
    QCOMPARE(stRow.lCurrentVersion, 26);
    // The data rows give at most three table rows, 0 to 2, so row 3 must be reported as not found.
    QVERIFY(!oDlg.FindRowByTableRow(3, &stRow));
}

void TestDlgFirmwareInfo::versionsOfAFilledChecker_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QStringList>("components");   // "name=version"
    QTest::addColumn<QString>("rows");
    QTest::addColumn<bool>("update");

    QTest::newRow("equal version") << 0x072210 << QStringList{"Lu622xxCtrl=26"} << "BaseCtrl 1.26 up-to-date" << false;
    // The record has type 0x082210, but the entry that must match carries the Lu6 name. 27 is
    // larger than the card's 26, so it is offered.
    QTest::newRow("larger version, series 8 under Lu6 names")
        << 0x082210 << QStringList{"Lu622xxCtrl=27"} << "BaseCtrl 1.26 1.27" << true;
    // 20 is below the card's 26: an older version is never offered as an update.
    QTest::newRow("smaller version") << 0x093021 << QStringList{"Ny330xxCtrl=20"}
                                     << "BaseCtrl 1.26 up-to-date|Module 1.05 up-to-date|Hexa-Sync 1.04 up-to-date"
                                     << false;
    QTest::newRow("a newer module alone")
        << 0x093021 << QStringList{"Ny330xxCtrl=26", "Ny3Mod30=7", "Ny3ExtHX=4"}
        << "BaseCtrl 1.26 up-to-date|Module 1.05 1.7|Hexa-Sync 1.04 up-to-date" << true;
    // This record is no hub carrier and gets no extension row by itself. The entry alone adds the
    // row, so its current version is empty.
    QTest::newRow("a document entry adds its row")
        << 0x0A4010 << QStringList{"Ro4ExtHX=3"} << "BaseCtrl 1.26 up-to-date|Hexa-Sync  1.3" << true;
    // Both entries are newer than 26, but only the name without a prefix belongs to this card:
    // 1.40 must win over the 50 of the Lu6 entry.
    QTest::newRow("another series: names without a prefix")
        << 0x033010 << QStringList{"30xxCtrl=40", "Lu630xxCtrl=50"} << "BaseCtrl 1.26 1.40" << true;
}

void TestDlgFirmwareInfo::versionsOfAFilledChecker()
{
    QFETCH(int, type);
    QFETCH(QStringList, components);
    QFETCH(QString, rows);
    QFETCH(bool, update);

    FIRMWAREMAP map;
    // "Ny3Mod30=7" becomes the key "Ny3Mod30" with version 7 and a loopback address of its own.
    // Nothing is fetched in this test, as the button is never clicked.
    for (const QString& s : components)
        map[s.section('=', 0, 0)] = Entry(s.section('=', 1).toInt(), "https://127.0.0.1:1/" + s.section('=', 0, 0));
    ZELM_CheckForNewVersion oChecker;
    // The two flags say that the program and the driver are up to date, in this order;
    // updateNeedsCurrentSoftware() covers the other combinations.
    oChecker.SetCheckResultForTest(map, true, true);
    const bool bHub = type == 0x093021;
    const CARDINFO stCard = Record(type, 0x0001001A, bHub ? 2 : 1, 0x00010005, bHub, 0x00010004);
    DlgFirmwareInfo oDlg(&stCard, &oChecker);
    QCOMPARE(Rows(oDlg), rows);
    QCOMPARE(oDlg.poButtonUpdateFirmware->isEnabled(), update);
    if (update) {
        // The new version's cell is bold.
        bool bBold = false;
        // The last cell with a version decides the result. That is enough because each data row
        // with an update offers exactly one new version.
        for (int r = 0; r < oDlg.poTableWidget->rowCount(); ++r)
            if (oDlg.poTableWidget->item(r, 2)->text() != "up-to-date")
                bBold = oDlg.poTableWidget->item(r, 2)->font().bold();
        QVERIFY(bBold);
    }
}

void TestDlgFirmwareInfo::updateNeedsCurrentSoftware_data()
{
    QTest::addColumn<bool>("control");
    QTest::addColumn<bool>("driver");
    QTest::addColumn<QString>("missing");

    QTest::newRow("program out of date") << false << true << "Veljaro\n";
    QTest::newRow("driver out of date") << true << false << "Driver\n";
    QTest::newRow("no check") << false << false << "Veljaro\nDriver\n";
}

// Outdated software does not disable the button. The check comes with the click, which lists what
// is missing, one name per line, and leaves the dialog open without a firmware path.
void TestDlgFirmwareInfo::updateNeedsCurrentSoftware()
{
    QFETCH(bool, control);
    QFETCH(bool, driver);
    QFETCH(QString, missing);

    ZELM_CheckForNewVersion oChecker;
    oChecker.SetCheckResultForTest({{"Lu622xxCtrl", Entry(30, "https://127.0.0.1:1/p.tar")}}, control, driver);
    const CARDINFO stCard = Record(0x072210, 0x0001001A);
    DlgFirmwareInfo oDlg(&stCard, &oChecker);
    QVERIFY(oDlg.poButtonUpdateFirmware->isEnabled());
    QTest::mouseClick(oDlg.poButtonUpdateFirmware, Qt::LeftButton);
    QCOMPARE(m_poUi->Take(),
             QStringList("Update needed: The following software is out of date. Please update before installing new "
                         "firmware versions:\n\n" + missing));
    QCOMPARE(oDlg.result(), 0);
    QVERIFY(oDlg.GetFirmwarePath().isEmpty());
}

// The package of the first newer component is fetched and unpacked into a
// folder that lives as long as the dialog; members that stripping the first
// folder level alone would put at an absolute path change nothing there.
void TestDlgFirmwareInfo::updateUnpacksThePackage()
{
    const QString sOutside = m_oDir.filePath("outside");
    const QFile::Permissions eOwner = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadUser |
                                      QFile::WriteUser | QFile::ExeUser;
    QVERIFY(QDir().mkdir(sOutside) && QFile::setPermissions(sOutside, eOwner));
    CTarWriter oTar;
    oTar.Add("Ny3FW/Ny3Mod30_type1_ver007_cc00.kfw", CTarWriter::File, QByteArray(600, 'M'));
    oTar.Add("Ny3FW/" + QFile::encodeName(sOutside) + "/", CTarWriter::Folder, QByteArray(), QByteArray(), 0777);
    oTar.Add("Ny3FW/" + QFile::encodeName(sOutside) + "/Ny3Mod30_type1_ver008_cc00.kfw", CTarWriter::File,
             QByteArray(600, 'X'));
    const QString sPackage = m_oDir.filePath("module.tar");
    QVERIFY(oTar.Save(sPackage));

    ZELM_CheckForNewVersion oChecker;
    oChecker.SetCheckResultForTest({{"Ny330xxCtrl", Entry(26, "https://127.0.0.1:1/ctrl.tar")},
                                    {"Ny3Mod30", Entry(7, "https://127.0.0.1:1/module.tar")}},
                                   true, true);
    oChecker.SetPackageForTest("https://127.0.0.1:1/module.tar", sPackage);
    const CARDINFO stCard = Record(0x093021, 0x0001001A, 2, 0x00010005);
    QString sFolder;
    {
        DlgFirmwareInfo oDlg(&stCard, &oChecker);
        QTest::mouseClick(oDlg.poButtonUpdateFirmware, Qt::LeftButton);
        QCOMPARE(m_poUi->Take(), QStringList());
        QCOMPARE(oDlg.result(), int(QDialog::Accepted));
        QVERIFY(!oDlg.IsSelectFwFolder());
        sFolder = oDlg.GetFirmwarePath();
        QCOMPARE(QDir(sFolder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList("Ny3Mod30_type1_ver007_cc00.kfw"));
    }
    QVERIFY(!QFileInfo::exists(sFolder));
    QCOMPARE(QDir(sOutside).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    QCOMPARE(QFileInfo(sOutside).permissions(), eOwner);
}

// Two clicks in the same dialog fail in different ways: first the download, then the unpacking.
// Neither may accept the dialog or leave a firmware path behind.
void TestDlgFirmwareInfo::refusedPackageKeepsTheDialogOpen()
{
    CTarWriter oTar;
    // A link member has a target and no data. Its name is that of a proper firmware file, so only
    // the kind of the member can be the reason for the refusal.
    oTar.Add("FW/Lu622xxCtrl_type1_ver030_cc00.kfw", CTarWriter::SymLink, QByteArray(), "/etc/passwd");
    const QString sPackage = m_oDir.filePath("link.tar");
    QVERIFY(oTar.Save(sPackage));
    ZELM_CheckForNewVersion oChecker;
    oChecker.SetCheckResultForTest({{"Lu622xxCtrl", Entry(30, "https://127.0.0.1:1/link.tar")}}, true, true);
    const CARDINFO stCard = Record(0x072210, 0x0001001A);
    DlgFirmwareInfo oDlg(&stCard, &oChecker);
    // A download that fails (nothing listens on that port) is the download's
    // own message; the dialog adds nothing and stays open.
    QTest::mouseClick(oDlg.poButtonUpdateFirmware, Qt::LeftButton);
    QCOMPARE(m_poUi->Take(), QStringList("Error occurred: Download failed."));
    QCOMPARE(oDlg.result(), 0);
    // Set after the dialog was built: the second click asks the checker again and now gets the
    // package.
    oChecker.SetPackageForTest("https://127.0.0.1:1/link.tar", sPackage);
    QTest::mouseClick(oDlg.poButtonUpdateFirmware, Qt::LeftButton);
    const QStringList listSeen = m_poUi->Take();
    QCOMPARE(listSeen.size(), 1);
    // Only the start is compared, as the message goes on after these words.
    QVERIFY2(listSeen.first().startsWith("Firmware package: The firmware package cannot be used: the package holds a link"),
             qPrintable(listSeen.first()));
    QCOMPARE(oDlg.result(), 0);
    QVERIFY(oDlg.GetFirmwarePath().isEmpty());
}

void TestDlgFirmwareInfo::selectionShowsChangelog()
{
    const CARDINFO stCard = Record(0x093021, 0x0001001A, 2, 0x00010005, true, 0x00010004);
    ZELM_CheckForNewVersion oChecker;
    DlgFirmwareInfo oDlg(&stCard, &oChecker);
    // The window must be on screen: isVisible() is false for children of a window not shown, and
    // the click needs cells that are laid out. The other tests get by with isHidden().
    oDlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&oDlg));
    QTableWidget* poTable = oDlg.poTableWidget;
    // visualItemRect() gives viewport coordinates, so the click goes to the viewport and not to
    // the table itself.
    QTest::mouseClick(poTable->viewport(), Qt::LeftButton, Qt::NoModifier,
                      poTable->visualItemRect(poTable->item(1, 0)).center());
    QVERIFY(oDlg.poButtonChangelog->isVisible());
    QCOMPARE(poTable->selectedItems().size(), 2);   // the visible cells of the row, the hidden one besides
    QCOMPARE(poTable->selectedItems().first()->row(), 1);
    // A click on the dialog's background clears the selection.
    QTest::mouseClick(&oDlg, Qt::LeftButton, Qt::NoModifier, QPoint(2, oDlg.height() - 2));
    QVERIFY(poTable->selectedItems().isEmpty());
    QVERIFY(oDlg.poButtonChangelog->isHidden());
}

void TestDlgFirmwareInfo::manualFolderChoice()
{
    // The dialog also works without a checker, as the manual choice needs no versions.
    const CARDINFO stCard = Record(0x072210, 0x0001001A);
    DlgFirmwareInfo oDlg(&stCard, nullptr);
    QTest::mouseClick(oDlg.poButtonSelectFwFolder, Qt::LeftButton);
    QCOMPARE(oDlg.result(), int(QDialog::Accepted));
    // The dialog only records the wish for a folder. The path stays empty, and whoever opened the
    // dialog has to ask for the folder.
    QVERIFY(oDlg.IsSelectFwFolder());
    QVERIFY(oDlg.GetFirmwarePath().isEmpty());
}

QTEST_MAIN(TestDlgFirmwareInfo)
#include "tst_dlgfirmwareinfo.moc"
