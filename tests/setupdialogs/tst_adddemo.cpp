// The demo-card editor: what the card tab offers for a type, the interlocks
// of its boxes, the sections it writes (against golden setup files), the
// demo LAN boxes of the Tarvio tab, and what it refuses.
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QScrollBar>
#include <QWheelEvent>
#include <QtTest>

#include "tables/cardtables.h"
#include "binding/cardtypename.h"
#include "demohome.h"
#include "program/globals.h"
#include "setupdialogs/adddemo.h"
#include "setupdialogs/demosetup.h"
#include "setupfile/setupfile.h"
#include "stderrcapture.h"
#include "tables/tarviomodels.h"
#include "uianswerer.h"

namespace {

// Drives the demo-card editor through its own widgets and compares what it shows and what it
// writes. Describe turns the card tab into "key=value" texts, from which a test checks those it
// cares about. After a click on the button that saves, the setup file is compared with a golden
// fixture or read key by key, and the message boxes collected by the UI answerer are compared too.
// Each test gets a fresh home directory and setup file from init, so card numbers start from a
// known state.
QString Hex(uint32_t dw)
{
    return QStringLiteral("0x") + QString::number(dw, 16);
}

QString Items(const QComboBox* po)
{
    QStringList list;
    for (int i = 0; i < po->count(); ++i)
        list << po->itemText(i);
    return list.join(QLatin1Char('|'));
}

// Collects either the checked or the enabled state of the boxes as one feature mask. The two are
// independent, so a box that is checked but disabled appears in the first mask alone.
uint32_t Mask(const QVector<CAddDemo::FEATUREBOX>& oBoxes, bool bChecked)
{
    uint32_t dw = 0;
    for (const CAddDemo::FEATUREBOX& st : oBoxes) {
        if (bChecked ? st.poBox->isChecked() : st.poBox->isEnabled())
            dw |= st.dwBit;
    }
    return dw;
}

// What the card tab shows, as "key=value" texts.
QStringList Describe(const CAddDemo& d)
{
    // The values are the texts the user sees, so the expected rows can be written by reading the
    // dialog. VerifyFields looks for whole entries, so a changed key or format here must be
    // followed in the data rows.
    return QStringList{
        QStringLiteral("series=") + d.m_poSeries->currentText(),
        QStringLiteral("families=") + Items(d.m_poFamily),
        QStringLiteral("family=") + d.m_poFamily->currentText(),
        QStringLiteral("types=%1").arg(d.m_poType->count()),
        QStringLiteral("type=") + d.m_poType->currentText(),
        QStringLiteral("memory=") + Items(d.m_poMemory),
        QStringLiteral("mem=") + d.m_poMemory->currentText(),
        QStringLiteral("enabled=") + Hex(Mask(d.m_oStdBoxes, false)),
        QStringLiteral("checked=") + Hex(Mask(d.m_oStdBoxes, true)),
        QStringLiteral("extenabled=") + Hex(Mask(d.m_oExtBoxes, false)),
        QStringLiteral("extchecked=") + Hex(Mask(d.m_oExtBoxes, true)),
        QStringLiteral("replacement=") + d.poLabelReplacement->text(),
        QStringLiteral("hub5=") + d.m_poHexasync5->text(),
        QStringLiteral("hub16=") + d.m_poHexasync16->text(),
        QStringLiteral("dds20=") + d.m_poCheckBoxDDS20->text(),
        QStringLiteral("hwmods=") + Items(d.poComboBoxHWModification),
        QStringLiteral("quartz=%1").arg(d.poGroupBoxQuartz2->isEnabled() ? "on" : "off"),
        QStringLiteral("hwgroup=%1").arg(d.poGroupBoxHWModification->isEnabled() ? "on" : "off"),
        QStringLiteral("add=%1").arg(d.m_poAdd->isEnabled() ? "on" : "off"),
        QStringLiteral("groups=") + Items(d.poComboBoxDemoSyncGroup),
        QStringLiteral("group=%1").arg(d.poComboBoxDemoSyncGroup->currentIndex()),
        QStringLiteral("groupchoice=%1").arg(d.poGroupBoxDemoSyncGroup->isEnabled() ? "on" : "off"),
    };
}

// Only the listed fields are checked, and each must match a whole entry: "mem=" matches an empty
// memory choice and not "mem=2 GB". A failure returns from this helper, and the test itself goes
// on.
void VerifyFields(const QStringList& listActual, const QStringList& listExpected)
{
    for (const QString& s : listExpected)
        QVERIFY2(listActual.contains(s), qPrintable(s + QStringLiteral(" not in ") + listActual.join(QLatin1Char(' '))));
}

// Picks the box model on the Tarvio tab the way the user does: series, family, type.
void ChooseTarvio(CAddDemo& d, uint32_t dwModel)
{
    // Selects the first entry whose data matches. setCurrentIndex alone does not send activated,
    // which Qt keeps for choices by the user, so the signal is sent by hand. Without a match the
    // chooser stays as it was and the caller's check fails.
    auto Pick = [](QComboBox* po, const std::function<bool(uint32_t)>& fnMatches) {
        for (int i = 0; i < po->count(); ++i) {
            if (fnMatches(po->itemData(i).toUInt())) {
                po->setCurrentIndex(i);
                emit po->activated(i);
                return true;
            }
        }
        return false;
    };
    // Series, family and type must be picked in this order, since each lookup goes through the
    // entries that the choice before it left in the next chooser.
    QVERIFY(Pick(d.poComboTarvioSeries, [&](uint32_t dw) { return TarvioSeries(dw) == TarvioSeries(dwModel); }));
    QVERIFY(Pick(d.poComboTarvioFamily, [&](uint32_t dw) { return TarvioFamilyByte(dw) == TarvioFamilyByte(dwModel); }));
    QVERIFY(Pick(d.poComboTarvioType, [&](uint32_t dw) { return dw == dwModel; }));
    QCOMPARE(d.CurrentTarvioModel(), dwModel);
}

// The key's value; 0xDEAD when the section or key is missing.
uint32_t ReadKey(int lNumber, const char* pszKey)
{
    // The marker keeps a missing key apart from a stored 0, which is a real value for keys such as
    // Quartz2.
    uint32_t dw = 0;
    return SetupReadInt(DemoSectionName(lNumber).constData(), pszKey, &dw, 0, false) ? dw : 0xDEADu;
}

// The names stand in group order: group 0 is "Demo 01", group 1 "Demo 03", group 2 "Demo 06". The
// dialog puts the single-card entry in front, so group n is entry n + 1 of its chooser.
const QStringList kThreeGroups{QStringLiteral("Demo 01"), QStringLiteral("Demo 03"), QStringLiteral("Demo 06")};

} // namespace

class TestAddDemo : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void cardTab_data();
    void cardTab();
    void interlocksAndGroupChoice();
    void editPresetsShowTheSection();
    void sections_data();
    void sections();
    void quartz_data();
    void quartz();
    void boxOfEachTable_data();
    void boxOfEachTable();
    void refused_data();
    void refused();
    void failedWriteChangesNothing_data();
    void failedWriteChangesNothing();
    void storedGroupOutsideTheChoice_data();
    void storedGroupOutsideTheChoice();
    void undoNamesWhatItCannotRestore_data();
    void undoNamesWhatItCannotRestore();
    void wheelOverThePage_data();
    void wheelOverThePage();

private:
    std::unique_ptr<CDemoHome> m_poHome;
    std::unique_ptr<CUiAnswerer> m_poUi;
};

// The home comes first, because its constructor sets HOME and the setup file is installed beneath
// it. NumberedCards(0) writes the header lines without any card, so the first card added gets
// number 1.
void TestAddDemo::init()
{
    m_poHome.reset(new CDemoHome);
    m_poUi.reset(new CUiAnswerer);
    QVERIFY(m_poHome->Install(CDemoHome::NumberedCards(0)));
}

void TestAddDemo::cleanup()
{
    // failedWriteChangesNothing may stop with a failure still armed; without this reset it would
    // hit the writes of the next test.
    SetupFailWriteForTest(0);
    m_poUi.reset();
    m_poHome.reset();
}

// A preset memory of -1 means none. A row lists the fields that matter for its type and leaves the
// others unchecked.
void TestAddDemo::cardTab_data()
{
    QTest::addColumn<int>("lType");
    QTest::addColumn<int>("lPresetMB");
    QTest::addColumn<QStringList>("listFields");

    // The enabled mask 0xd00eb contains 0x60, the two hub bits, while the preset 0x8b leaves them
    // off: hubs are offered but not switched on.
    QTest::newRow("Ny3 digitizer")
        << 0x093012 << -1
        << QStringList{"series=Ny3", "families=30xx|31xx", "family=30xx", "types=5",
                       "type=Ny3.3012-x4: 4 channels, 125 MS/s, 16 bit", "memory=512 MB|1 GB|2 GB", "mem=512 MB",
                       "enabled=0xd00eb", "checked=0x8b", "extenabled=0xf", "extchecked=0x3", "replacement=",
                       "hub5=Hexa-Sync 6 Cards", "hub16=Hexa-Sync 16 Cards", "dds20=DDS (16 tones)",
                       "hwmods=Default", "quartz=off", "hwgroup=on", "add=on"};
    QTest::newRow("Lu6 with successor, hardware variants")
        << 0x072201 << -1
        << QStringList{"series=Lu6", "families=22xx|44xx|65xx|68xx|75xx", "family=22xx", "types=5",
                       "memory=2 GB|4 GB|8 GB|16 GB", "mem=2 GB", "checked=0x8b", "extchecked=0x0",
                       "replacement=This card type has been replaced by " + GetCardTypeName(0x072210, -1)
                           + " and is not available for new designs.",
                       "hub5=Hexa-Sync 8 Cards", "hwmods=Default|LowNoise|HiV", "add=on"};
    QTest::newRow("discontinued Lu6")
        << 0x074401 << -1 << QStringList{"family=44xx", "replacement=This card is not available for new designs."};
    // Without a hub in this series, the bits 0x60 are missing from the enabled mask 0x1008b, and
    // both hub boxes say so in their texts.
    QTest::newRow("Lu9: no hub")
        << 0x082211 << -1
        << QStringList{"series=Lu9", "enabled=0x1008b", "hub5=Hexa-Sync not available",
                       "hub16=Hexa-Sync not available", "hwmods=Default|LowNoise|DiffIn"};
    // The default memory is the fourth of six entries, 1 GB, and not the first as in the rows
    // above.
    QTest::newRow("Ka9: fourth memory entry, every preset box on, quartz")
        << 0x052011 << -1
        << QStringList{"series=Ka9", "families=20xx|40xx|60xx", "types=2",
                       "memory=128 MB|256 MB|512 MB|1 GB|2 GB|4 GB", "mem=1 GB", "checked=0x8b", "extenabled=0x0",
                       "hub5=Hexa-Sync 4 Cards", "hub16=Hexa-Sync 8 Cards", "quartz=on", "hwgroup=off",
                       "hwmods=Default"};
    QTest::newRow("Ka9 with a preset memory") << 0x052011 << 2048 << QStringList{"mem=2 GB"};
    // 64 MB is not in the list, so the preset falls back to the default of 1 GB instead of leaving
    // the chooser empty.
    QTest::newRow("Ka9 preset memory it does not offer") << 0x052011 << 64 << QStringList{"mem=1 GB"};
    // The type is known but not listed among the five, so the type chooser shows nothing. Memory
    // and features still come from the type's own record, and the card can be added.
    QTest::newRow("hidden type: options of its own record")
        << 0x072299 << -1 << QStringList{"series=Lu6", "family=22xx", "types=5", "type=", "memory=2 GB|4 GB|8 GB|16 GB",
                                         "mem=2 GB", "add=on"};
    QTest::newRow("type in no table: nothing to write")
        << 0x0B1234 << -1
        << QStringList{"series=Unknown", "families=", "types=0", "memory=", "enabled=0x0", "extenabled=0x0",
                       "add=off"};
    // Unlike the hidden type above, this one has no record: series and family can still be told,
    // but there is no memory to choose and adding is off.
    QTest::newRow("known series, unknown type")
        << 0x093099 << -1 << QStringList{"series=Ny3", "family=30xx", "type=", "memory=", "add=off"};
}

void TestAddDemo::cardTab()
{
    QFETCH(int, lType);
    QFETCH(int, lPresetMB);
    QFETCH(QStringList, listFields);
    CAddDemo oDialog(DEMOSELECTION{lType, lPresetMB, -1}, QStringList());
    VerifyFields(Describe(oDialog), listFields);
    QCOMPARE(oDialog.windowTitle(), QStringLiteral("Add a Korvanex demo card"));
    QCOMPARE(oDialog.m_poAdd->text(), QStringLiteral("&Add Card"));
    // The eight known series get a ninth entry, "Unknown", only when the type belongs to none of
    // them.
    QCOMPARE(oDialog.m_poSeries->count(), lType == 0x0B1234 ? 9 : 8);
    // The dialog is not shown here, so isVisible would be false for any widget; isVisibleTo asks
    // whether this one would appear along with the dialog.
    QVERIFY(!oDialog.m_poGPXLINK->isVisibleTo(&oDialog));
}

// Some steps use click() and others setChecked() or a setter, because the interlocks have to hold
// for the user's clicks and for changes by code alike.
void TestAddDemo::interlocksAndGroupChoice()
{
    // The selection names group 1, which is entry 2 behind the single-card entry.
    CAddDemo d(DEMOSELECTION{0x074421, -1, 1}, QStringList{"Demo A", "Demo B"});
    VerifyFields(Describe(d), {"groups=Single card, not connected to a hexa-sync|Demo A|Demo B", "group=2",
                               "groupchoice=on"});

    // ABA needs the timestamp; no timestamp, no ABA (also for changes by code).
    d.m_poTimestamp->setChecked(false);
    QVERIFY(!d.m_poABA->isChecked());
    d.m_poABA->setChecked(true);
    QVERIFY(d.m_poTimestamp->isChecked());

    // One hub at a time; a hub makes a new group of its own.
    d.m_poHexasync5->click();
    VerifyFields(Describe(d), {"groups=Single card, not connected to a hexa-sync|Demo A|Demo B|New sync group",
                               "group=3", "groupchoice=off"});
    // Switching from one hub to the other must leave one "New sync group" entry, not add a second.
    d.m_poHexasync16->click();
    QVERIFY(!d.m_poHexasync5->isChecked());
    VerifyFields(Describe(d), {"groups=Single card, not connected to a hexa-sync|Demo A|Demo B|New sync group"});
    // With the hub gone the choice returns to the single card and not to "Demo B", which was
    // selected at the start.
    d.m_poHexasync16->click();
    VerifyFields(Describe(d), {"groups=Single card, not connected to a hexa-sync|Demo A|Demo B", "group=0",
                               "groupchoice=on"});
    // A series without hubs keeps the choice in step with the hub boxes.
    d.m_poHexasync16->click();
    // The signal alone is enough to make the dialog change over to the series; the hub box is then
    // switched off by the dialog and not by a click.
    emit d.m_poSeries->activated(d.m_poSeries->findText("Lu9"));
    QVERIFY(!d.m_poHexasync16->isChecked());
    VerifyFields(Describe(d), {"groups=Single card, not connected to a hexa-sync|Demo A|Demo B", "groupchoice=on"});
    // 0x20 is the bit of the small hub. Setting it by code must bring back the new group just as a
    // click does.
    d.SetDemoFeatures(0x20);
    VerifyFields(Describe(d), {"groups=Single card, not connected to a hexa-sync|Demo A|Demo B|New sync group",
                               "groupchoice=off"});

    // Digital I/O SMB and FX2 exclude each other (Ny3 offers both).
    CAddDemo n(DEMOSELECTION{0x093012, -1, -1}, QStringList());
    // Each click follows the other, so the later choice has to win and the earlier box goes off.
    n.m_poDigitalSMB->click();
    n.m_poDigitalFX2->click();
    QVERIFY(!n.m_poDigitalSMB->isChecked());
    QVERIFY(n.m_poDigitalFX2->isChecked());
    VerifyFields(Describe(n), {"groupchoice=off"});   // no group to join

    // The system-hub master needs the slave (Ka9).
    CAddDemo k(DEMOSELECTION{0x052011, -1, -1}, QStringList());
    // The dependency works both ways: switching the master on pulls the slave along, and taking
    // the slave away drops the master.
    k.m_poSYXMaster->click();
    QVERIFY(k.m_poSYXSlave->isChecked());
    k.m_poSYXSlave->click();
    QVERIFY(!k.m_poSYXMaster->isChecked());
    // A new series resets memory and presets; what it does not offer is off
    // (the system hub), what it offers keeps its state (the large hub).
    k.m_poHexasync16->click();
    k.m_poSYXSlave->setChecked(true);
    k.m_poRemoteServer->setChecked(true);
    const int lLu6 = k.m_poSeries->findText("Lu6");
    emit k.m_poSeries->activated(lLu6);
    QCOMPARE(k.CurrentCardType(), 0x074421);
    // 0x100cb is the preset 0x8b plus 0x40 for the large hub and 0x10000 for the remote server,
    // the two boxes that were on before and are offered here too.
    VerifyFields(Describe(k), {"mem=2 GB", "checked=0x100cb", "extchecked=0x1", "groupchoice=off"});
}

// Editing shows what the section holds; values the choosers lack fall back.
void TestAddDemo::editPresetsShowTheSection()
{
    CAddDemo d(DEMOSELECTION{0x074421, -1, -1}, QStringList{"Demo A"});
    // The setter takes bytes while the setup file stores MB: 8192 MB shifted by 20 are 8 GB. The
    // cast comes before the shift because the result does not fit into 32 bits.
    d.SetDemoMemory(int64_t(8192) << 20);
    // The top four bits carry the custom modification, 0xC = 12, which belongs in its own chooser.
    // Only the rest, 0x8b, may show up in the feature boxes.
    d.SetDemoFeatures(0xC000008Bu);
    d.SetDemoQuartz2(4100000);
    d.SetEditDemoCard(7, -1);
    d.SetDemoModification(QString());
    VerifyFields(Describe(d), {"mem=8 GB", "checked=0x8b", "group=0"});
    QCOMPARE(d.m_poCustomMod->currentText(), QStringLiteral("12"));
    QCOMPARE(d.poComboBoxHWModification->currentText(), QStringLiteral("Default"));
    QCOMPARE(d.windowTitle(), QStringLiteral("Edit a Korvanex demo card"));
    QCOMPARE(d.m_poAdd->text(), QStringLiteral("Save"));
    QCOMPARE(d.DemoNumber(), 7);

    // A group beyond the choice, a size no entry has, an unknown modification.
    CAddDemo e(DEMOSELECTION{0x074421, -1, -1}, QStringList{"Demo A"});
    // One group is offered, so group 5 does not exist and the chooser falls back to the single
    // card.
    e.SetEditDemoCard(3, 5);
    // 3 MB matches no entry. The memory choice is left empty and saving is blocked, so the stored
    // size is not silently replaced by another one.
    e.SetDemoMemory(int64_t(3) << 20);
    e.SetDemoModification(QStringLiteral("NoSuchMod"));
    VerifyFields(Describe(e), {"group=0", "mem=", "add=off", "hwmods=Default|DiffIn"});
    e.SetDemoModification(QStringLiteral("DiffIn"));
    QCOMPARE(e.poComboBoxHWModification->currentText(), QStringLiteral("DiffIn"));
    // An empty memory choice is reported as -1, the same value that stands for "no preset" when a
    // selection is passed in.
    QCOMPARE(e.GetDemoCardSelection().lMemSizeMB, -1);
}

// Each row names the setup file before, the steps to take and the golden file after. Without a
// file before, the test starts from the bare header lines that init installed.
void TestAddDemo::sections_data()
{
    QTest::addColumn<QString>("sBefore");
    QTest::addColumn<QString>("sScenario");
    QTest::addColumn<QString>("sAfter");

    QTest::newRow("added into the gap") << "gap.conf" << "add" << "gap_add.conf";
    QTest::newRow("Ka9 with custom modification 12 and quartz 0.1 MHz")
        << "" << "ka9 custom 12" << "empty_ka9.conf";
    QTest::newRow("Lu6 with hardware variant and DDS family")
        << "" << "lu6 variant" << "empty_lu6.conf";
    QTest::newRow("member of group 1") << "groups.conf" << "member of 1" << "groups_member.conf";
    QTest::newRow("new hub") << "groups.conf" << "hub" << "groups_hub.conf";
    QTest::newRow("new hub before a later carrier") << "latercarrier.conf" << "hub" << "latercarrier_hub.conf";
    QTest::newRow("edit adds a hub") << "groups.conf" << "edit 05 add hub" << "groups_edit05.conf";
    QTest::newRow("edit takes a hub away") << "groups.conf" << "edit 03 remove hub" << "groups_edit03.conf";
    QTest::newRow("TV2 box of two: hub on the second card") << "groups.conf" << "box 0x02120308" << "groups_tv2.conf";
    QTest::newRow("TV6 box of two: hub on the first card") << "groups.conf" << "box 0x06220104" << "groups_tv6.conf";
    QTest::newRow("box with a series-10 carrier") << "groups.conf" << "box 0x0214010a" << "groups_ro4.conf";
    // Contrast to the boxes above: with one card there is nothing to connect, so neither a hub nor
    // a group may be written.
    QTest::newRow("one-card box: no hub, no group") << "four.conf" << "box 0x02120304" << "four_box1.conf";
}

void TestAddDemo::sections()
{
    QFETCH(QString, sBefore);
    QFETCH(QString, sScenario);
    QFETCH(QString, sAfter);
    if (!sBefore.isEmpty())
        QVERIFY(m_poHome->Install(CDemoHome::Fixture(sBefore)));
    // The group names must fit the installed file, and the three names belong to groups.conf. The
    // other rows offer no groups.
    const bool bGroups = sBefore == QLatin1String("groups.conf");
    const QStringList listGroups = bGroups ? kThreeGroups : QStringList();

    std::unique_ptr<CAddDemo> d;
    if (sScenario == "add" || sScenario == "hub" || sScenario == "member of 1") {
        // The third member is the group to join, with -1 for none; the scenario's 1 is the group
        // led by card 03.
        d.reset(new CAddDemo(DEMOSELECTION{0x093012, -1, sScenario == "member of 1" ? 1 : -1}, listGroups));
        if (sScenario == "hub")
            d->m_poHexasync16->click();
        d->m_poAdd->click();
    } else if (sScenario == "ka9 custom 12") {
        d.reset(new CAddDemo(DEMOSELECTION{0x052011, 512, -1}, listGroups));
        d->m_poCustomMod->setCurrentIndex(12);
        // The value of the spin box counts only while its group box is checked, so both are set.
        d->poGroupBoxQuartz2->setChecked(true);
        d->poDoubleSpinBoxQuartz2->setValue(0.1);
        d->m_poAdd->click();
    } else if (sScenario == "lu6 variant") {
        d.reset(new CAddDemo(DEMOSELECTION{0x076811, -1, -1}, listGroups));
        // The dialog starts with a type of the 68xx family and changes to 22xx, so the variant
        // "HiV" can be found only after this signal.
        emit d->m_poFamily->activated(d->m_poFamily->findText("22xx"));
        d->poComboBoxHWModification->setCurrentIndex(d->poComboBoxHWModification->findText("HiV"));
        d->m_poAdd->click();
        // The DDS family writes its custom code.
        QVERIFY(m_poHome->Install(CDemoHome::Content()));
        // The second dialog works on the file the first one wrote and adds another card, so the
        // golden file covers both.
        CAddDemo oDDS(DEMOSELECTION{0x076811, -1, -1}, listGroups);
        oDDS.m_poAdd->click();
    } else if (sScenario.startsWith("edit ")) {
        // The card number stands at a fixed place: "edit 05 add hub" gives "05" and so 5. It must
        // keep two digits in the scenario texts.
        const int lNumber = sScenario.mid(5, 2).toInt();
        d.reset(new CAddDemo(DEMOSELECTION{static_cast<int>(ReadKey(lNumber, "Type")), -1, -1}, listGroups));
        // The key holds MB and the setter wants bytes, hence the shift by 20.
        d->SetDemoMemory(int64_t(ReadKey(lNumber, "Memory")) << 20);
        d->SetDemoFeatures(ReadKey(lNumber, "Features"));
        d->SetDemoExtFeatures(ReadKey(lNumber, "ExtFeatures"));
        // A card without a group is stored as 4294967295; the cast to 32 signed bits turns that
        // into the -1 the dialog works with.
        d->SetEditDemoCard(lNumber, static_cast<int32_t>(ReadKey(lNumber, "DemoSyncGroup")));
        d->SetDemoModification(QString());
        // A click toggles. Card 05 has no hub, so this switches one on; in the other branch the
        // large hub of card 03 is on and goes off.
        if (sScenario.endsWith("add hub"))
            d->m_poHexasync5->click();
        else
            d->m_poHexasync16->click();
        d->m_poAdd->click();
    } else if (sScenario.startsWith("box ")) {
        d.reset(new CAddDemo(DEMOSELECTION{0x093012, -1, -1}, listGroups));
        d->poTabWidgetCardTarvio->setCurrentIndex(1);
        ChooseTarvio(*d, sScenario.mid(4).toUInt(nullptr, 16));
        d->poTarvioButtonBox->button(QDialogButtonBox::Ok)->click();
    } else {
        QFAIL("unknown scenario");
    }
    // The result shows only that the dialog was closed by its button. That nothing was refused
    // follows from the next check, where no message box may have appeared.
    QCOMPARE(d->result(), 1);
    QCOMPARE(m_poUi->Take(), QStringList());
    QCOMPARE(QString::fromLatin1(CDemoHome::Content()), QString::fromLatin1(CDemoHome::Fixture(sAfter)));
}

// The dialog shows MHz and the file holds whole Hz, so 4.1 becomes 4100000. An unchecked quartz is
// written as 0 and not left out.
void TestAddDemo::quartz_data()
{
    QTest::addColumn<bool>("bChecked");
    QTest::addColumn<double>("dMHz");
    QTest::addColumn<uint>("dwHz");
    QTest::newRow("0.1 MHz") << true << 0.1 << 100000u;
    QTest::newRow("4.1 MHz") << true << 4.1 << 4100000u;
    QTest::newRow("500 MHz") << true << 500.0 << 500000000u;
    QTest::newRow("unchecked") << false << 4.1 << 0u;
}

void TestAddDemo::quartz()
{
    QFETCH(bool, bChecked);
    QFETCH(double, dMHz);
    QFETCH(uint, dwHz);
    {
        CAddDemo d(DEMOSELECTION{0x043011, -1, -1}, QStringList());
        d.poGroupBoxQuartz2->setChecked(bChecked);
        d.poDoubleSpinBoxQuartz2->setValue(dMHz);
        d.m_poAdd->click();
    }
    // 0.1 and 4.1 have no exact binary form, so a conversion that cuts off instead of rounding
    // could end 1 Hz too low.
    QCOMPARE(ReadKey(1, "Quartz2"), dwHz);
    // Edited and saved unchanged, the card keeps its quartz.
    CAddDemo e(DEMOSELECTION{0x043011, -1, -1}, QStringList());
    e.SetDemoQuartz2(dwHz);
    e.SetEditDemoCard(1, -1);
    e.m_poAdd->click();
    QCOMPARE(ReadKey(1, "Quartz2"), dwHz);
    // Saving in edit mode must rewrite card 1; a card 2 would mean that it was added as a new one.
    QCOMPARE(ReadKey(2, "Quartz2"), 0xDEADu);
}

void TestAddDemo::boxOfEachTable_data()
{
    QTest::addColumn<uint>("dwModel");
    for (const TARVIOMODEL* pstTable : TarvioModelTable) {
        const TARVIOMODEL* pstLast = pstTable;
        // Looks one entry ahead, so the loop stops on the last real model and not on the end mark.
        // A table therefore needs at least one model before its end mark.
        while (pstLast[1].dwModelCode != TARVIO_TABLE_END)
            ++pstLast;
        QTest::newRow(pstLast->pszName) << uint(pstLast->dwModelCode);
    }
}

// The last model of each table behind seven cards with three hubs (groups 0 to 2).
void TestAddDemo::boxOfEachTable()
{
    QFETCH(uint, dwModel);
    const TARVIOMODEL* pstModel = FindTarvioModel(dwModel);
    QVERIFY(pstModel);
    QVERIFY(m_poHome->Install(CDemoHome::Fixture("groups.conf")));
    CAddDemo d(DEMOSELECTION{0x093012, -1, -1}, kThreeGroups);
    ChooseTarvio(d, dwModel);
    d.poTarvioButtonBox->button(QDialogButtonBox::Ok)->click();
    QCOMPARE(d.result(), 1);

    // groups.conf holds the cards 1 to 7, so the box starts at 8 and its cards must follow without
    // a gap.
    const int lFirst = 8;
    const int lHub = TarvioHubCardIndex(pstModel);
    for (int k = 0; k < pstModel->lCards; ++k) {
        const int n = lFirst + k;
        QCOMPARE(ReadKey(n, "Type"), uint32_t(pstModel->alCardTypes[k]));
        const uint32_t dwFeatures = ReadKey(n, "Features");
        QVERIFY(dwFeatures & 0x8000);
        const uint32_t dwHubBit = CardTypeSeries(pstModel->alCardTypes[k]) == 10 ? 0x40 : 0x20;
        // The mask 0x60 covers both hub bits, so the check also fails when the hub card carries
        // the wrong one of the two or another card carries any. A box with one card gets none.
        QCOMPARE(dwFeatures & 0x60, k == lHub && pstModel->lCards > 1 ? dwHubBit : 0u);
        // The model number is stored with one card of the box, the one TarvioHubCardIndex names;
        // the others must lack the key altogether.
        QCOMPARE(ReadKey(n, "TarvioType"), k == lHub ? dwModel : 0xDEADu);
        // The groups 0 to 2 are taken, so the cards of the box share the next number, 3.
        QCOMPARE(ReadKey(n, "DemoSyncGroup"), 3u);
        QCOMPARE(ReadKey(n, "Quartz2"), 0u);
        QCOMPARE(ReadKey(n, "FWCustomCode"), 0xDEADu);
        QVERIFY(ReadKey(n, "Memory") > 0);
    }
    // The number behind the last card must be free: not one section more than the model has cards.
    QVERIFY(!DemoSectionExists(lFirst + pstModel->lCards));
}

void TestAddDemo::refused_data()
{
    QTest::addColumn<int>("lSections");
    QTest::addColumn<QString>("sFixture");
    QTest::addColumn<uint>("dwBox");   // 0: a card
    QTest::addColumn<QString>("sBox");
    QTest::newRow("99 cards: no card more")
        << 99 << "" << 0u
        << "Add Demo Card: Maximum number of demo cards reached, please delete another demo card first";
    // 98 cards leave number 99 alone, but a box of two would need 99 and 100.
    QTest::newRow("a box of two past 99")
        << 98 << "" << 0x02120308u
        << "Add Demo Tarvio: The 2 cards of this Tarvio need 2 free demo card numbers in a row up to 99, please "
           "delete other demo cards first";
    // The free numbers have to be adjacent, because a box takes a run of card numbers. A single
    // gap is enough for a card but not for this box.
    QTest::newRow("a box of two into a gap of one")
        << 0 << "gap.conf" << 0x02120308u
        << "Add Demo Tarvio: The 2 cards of this Tarvio need 2 free demo card numbers in a row up to 99, please "
           "delete other demo cards first";
}

void TestAddDemo::refused()
{
    QFETCH(int, lSections);
    QFETCH(QString, sFixture);
    QFETCH(uint, dwBox);
    QFETCH(QString, sBox);
    QVERIFY(m_poHome->Install(sFixture.isEmpty() ? CDemoHome::NumberedCards(lSections) : CDemoHome::Fixture(sFixture)));
    const QByteArray baBefore = CDemoHome::Content();
    CAddDemo d(DEMOSELECTION{0x093012, -1, -1}, QStringList());
    if (dwBox) {
        ChooseTarvio(d, dwBox);
        d.poTarvioButtonBox->button(QDialogButtonBox::Ok)->click();
    } else {
        d.m_poAdd->click();
    }
    // A refusal closes the dialog with 1 as well, so the result cannot tell it from success. The
    // message box and the unchanged file do.
    QCOMPARE(d.result(), 1);
    QCOMPARE(m_poUi->Take(), QStringList{sBox});
    QCOMPARE(CDemoHome::Content(), baBefore);
}

// The number of writes is an upper limit for the passes and must lie above what the change really
// needs; the loop ends at the first pass in which nothing failed.
void TestAddDemo::failedWriteChangesNothing_data()
{
    QTest::addColumn<QString>("sScenario");
    QTest::addColumn<int>("lWrites");
    QTest::newRow("new hub card") << "hub" << 30;
    QTest::newRow("edit takes a hub away") << "edit" << 30;
    QTest::newRow("box of five") << "box" << 60;
}

// Whichever write fails, the file ends as it was and the user is told.
void TestAddDemo::failedWriteChangesNothing()
{
    QFETCH(QString, sScenario);
    QFETCH(int, lWrites);
    const QByteArray baBefore = CDemoHome::Fixture("groups.conf");
    bool bCompleted = false;
    // Pass n makes write n fail on a freshly installed file. Once n exceeds the writes of the
    // change, the armed failure is not reached and the change goes through.
    for (int lFailing = 1; lFailing <= lWrites && !bCompleted; ++lFailing) {
        QVERIFY(m_poHome->Install(baBefore));
        CAddDemo d(DEMOSELECTION{sScenario == "edit" ? 0x093012 : 0x074421, -1, -1}, kThreeGroups);
        if (sScenario == "edit") {
            // 0xCB is the preset 0x8B plus 0x40, the large hub. The click further down therefore
            // takes the hub away here, while it adds one in the "hub" scenario.
            d.SetDemoFeatures(0xCB);
            d.SetEditDemoCard(3, 1);
        }
        // Armed after the dialog is built and filled, so counting starts with the writes of
        // saving. It is disarmed again before the checks.
        SetupFailWriteForTest(lFailing);
        if (sScenario == "box") {
            ChooseTarvio(d, 0x0214010A);
            d.poTarvioButtonBox->button(QDialogButtonBox::Ok)->click();
        } else {
            d.m_poHexasync16->click();
            d.m_poAdd->click();
        }
        SetupFailWriteForTest(0);
        QCOMPARE(d.result(), 1);
        const QStringList listBoxes = m_poUi->Take();
        // An unchanged file alone would not do, since a silent failure must not pass either:
        // exactly one box has to appear, and it has to name the setup file.
        if (CDemoHome::Content() == baBefore && listBoxes.size() == 1) {
            QVERIFY2(listBoxes.first().contains(QString::fromStdString(SetupFilePath())), qPrintable(listBoxes.first()));
            continue;
        }
        // No write failed: the change is complete.
        QVERIFY2(listBoxes.isEmpty(), qPrintable(QString::number(lFailing) + listBoxes.join(' ')));
        // Success in pass 3 means that writes 1 and 2 were made to fail before. An earlier success
        // would mean the failures hardly took effect.
        QVERIFY2(lFailing > 2, qPrintable(QString::number(lFailing)));
        bCompleted = true;
    }
    QVERIFY(bCompleted);   // every write of the change was made to fail once
}

void TestAddDemo::storedGroupOutsideTheChoice_data()
{
    QTest::addColumn<QByteArray>("baStored");   // card 05's "DemoSyncGroup", three groups existing
    QTest::addColumn<QString>("sScenario");
    QTest::addColumn<QString>("sAfter");        // card 05 as there, when it was not saved with -1
    QTest::newRow("largest number, card edited") << QByteArray("2147483647") << "edit" << "groups.conf";
    // 4294967294 is -2 when read as a signed 32-bit number: next to the valid -1, but still no
    // group.
    QTest::newRow("-2, card edited") << QByteArray("4294967294") << "edit" << "groups.conf";
    QTest::newRow("largest number, hub card added") << QByteArray("2147483647") << "hub" << "groups_hub.conf";
    // The groups run from 0 to 2, so 3 is the first number beyond them, and also the number the
    // new box's group will get.
    QTest::newRow("beyond the groups, box added") << QByteArray("3") << "box" << "groups_tv2.conf";
}

// A stored group the editor does not offer is no group: an edited card shows
// and saves -1; regrouping leaves the card alone. One line says so.
void TestAddDemo::storedGroupOutsideTheChoice()
{
    QFETCH(QByteArray, baStored);
    QFETCH(QString, sScenario);
    QFETCH(QString, sAfter);
    const QByteArray baSingle("DemoSyncGroup = 4294967295\n");
    const QByteArray baBad = "DemoSyncGroup = " + baStored + "\n";
    QByteArray baBefore = CDemoHome::Fixture("groups.conf");
    // The replacement below changes each match, so the text must occur once, or other cards would
    // get the bad group too.
    QCOMPARE(baBefore.count(baSingle), 1);   // card 05 only
    QVERIFY(m_poHome->Install(baBefore.replace(baSingle, baBad)));

    // Capturing starts before the dialog exists, so lines written while it is built or filled are
    // caught as well.
    CStderrCapture oStderr;
    CAddDemo d(DEMOSELECTION{sScenario == "edit" ? static_cast<int>(ReadKey(5, "Type")) : 0x093012, -1, -1},
               kThreeGroups);
    if (sScenario == "edit") {
        d.SetDemoMemory(int64_t(512) << 20);
        d.SetDemoFeatures(ReadKey(5, "Features"));
        d.SetDemoExtFeatures(ReadKey(5, "ExtFeatures"));
        // The bad number goes in as stored, cast to signed; turning it into -1 is the dialog's
        // part and is checked by the "group=0" below.
        d.SetEditDemoCard(5, static_cast<int32_t>(ReadKey(5, "DemoSyncGroup")));
        d.SetDemoModification(QString());
        VerifyFields(Describe(d), {"group=0"});
        d.m_poAdd->click();
    } else if (sScenario == "hub") {
        d.m_poHexasync16->click();
        d.m_poAdd->click();
    } else {
        d.poTabWidgetCardTarvio->setCurrentIndex(1);
        ChooseTarvio(d, 0x02120308);
        d.poTarvioButtonBox->button(QDialogButtonBox::Ok)->click();
    }
    const QByteArray baStderr = oStderr.Stop();
    QCOMPARE(d.result(), 1);
    QCOMPARE(m_poUi->Take(), QStringList());
    QByteArray baAfter = CDemoHome::Fixture(sAfter);
    // An edited card 05 is saved with -1, so the golden file fits as it stands. In the other
    // scenarios the card keeps its bad number, and the same replacement is made in the expected
    // text.
    if (sScenario != "edit")
        baAfter.replace(baSingle, baBad);
    QCOMPARE(QString::fromLatin1(CDemoHome::Content()), QString::fromLatin1(baAfter));
    // The program's own lines (the platform may add others of its own).
    QList<QByteArray> listLines;
    for (const QByteArray& baLine : baStderr.split('\n')) {
        if (baLine.startsWith("zelm_control: "))
            listLines << baLine;
    }
    // The message prints the number as signed, so 4294967294 has to be compared as -2.
    const qint64 llStored = static_cast<int32_t>(baStored.toUInt());
    // The list must hold this one line, so a warning repeated for each reading of the section
    // would fail too.
    QCOMPARE(listLines, QList<QByteArray>{"zelm_control: setup section \"Demo Card # 05\": \"DemoSyncGroup\" = "
                                          + QByteArray::number(llStored)
                                          + " is neither -1 nor a group from 0 to 2, taken as -1 (no group)"});
}

void TestAddDemo::undoNamesWhatItCannotRestore_data()
{
    QTest::addColumn<QByteArrayList>("listStored");   // lines of card 02 as another tool left them
    QTest::addColumn<int>("lFailing");                 // the write of the edit that fails
    QTest::addColumn<bool>("bAuto");
    QTest::addColumn<QString>("sLost");               // what the message names; empty: all restored

    // The setup file takes no value with a control character, so such a value
    // cannot be written back once the edit has replaced it.
    QTest::newRow("Type replaced, Memory fails")
        << QByteArrayList{"Type = 602129\t# lab"} << 2 << false << "Demo Card # 02/Type";
    // Writes that change nothing do not count: Type, Memory, Modification, FWCustomCode.
    QTest::newRow("Type and Modification replaced, FWCustomCode fails, automatic mode")
        << QByteArrayList{"Type = 602129\t# lab", "Modification = Low\x01Noise", "FWCustomCode = 3"} << 4 << true
        << "Demo Card # 02/Type, Demo Card # 02/Modification";
    // A refused write leaves the value as it was: nothing to put back.
    QTest::newRow("the write of Type itself fails") << QByteArrayList{"Type = 602129\t# lab"} << 1 << false
                                                   << QString();
}

// A failed edit is taken back key by key; a value that cannot be written
// back is named in the one warning (the error output in automatic mode).
void TestAddDemo::undoNamesWhatItCannotRestore()
{
    QFETCH(QByteArrayList, listStored);
    QFETCH(int, lFailing);
    QFETCH(bool, bAuto);
    QFETCH(QString, sLost);

    // Card 02 as it was before, and as it ends: the named keys as the edit
    // wrote them (the fixture's values), every other key as before.
    const QByteArray baFixture = CDemoHome::Fixture("four.conf");
    QByteArray baBefore = baFixture;
    QByteArray baExpected = baFixture;
    auto SetLine = [](QByteArray& baFile, const QByteArray& baKey, const QByteArray& baLine) {
        const int lFrom = baFile.indexOf("\n" + baKey + " = ", baFile.indexOf("[Demo Card # 02]")) + 1;
        baFile.replace(lFrom, baFile.indexOf('\n', lFrom) - lFrom, baLine);
    };
    for (const QByteArray& baLine : listStored) {
        const QByteArray baKey = baLine.left(baLine.indexOf(" = "));
        SetLine(baBefore, baKey, baLine);
        if (!sLost.contains(QString::fromLatin1("/" + baKey)))
            SetLine(baExpected, baKey, baLine);
    }
    QVERIFY(m_poHome->Install(baBefore));

    CAddDemo d(DEMOSELECTION{0x093011, -1, -1}, QStringList());
    d.SetDemoMemory(int64_t(1024) << 20);
    d.SetDemoFeatures(139);
    d.SetDemoExtFeatures(3);
    d.SetEditDemoCard(2, -1);
    d.SetDemoModification(QString());
    d.m_poMemory->setCurrentIndex(d.m_poMemory->findText(QStringLiteral("2 GB")));
    QCOMPARE(d.m_poMemory->currentText(), QStringLiteral("2 GB"));
    g_bAutoMode = bAuto;
    CStderrCapture oStderr;
    SetupFailWriteForTest(lFailing);
    d.m_poAdd->click();
    SetupFailWriteForTest(0);
    QList<QByteArray> listLines;
    for (const QByteArray& baLine : oStderr.Stop().split('\n')) {
        if (baLine.startsWith("zelm_control: "))
            listLines << baLine;
    }
    g_bAutoMode = false;

    const QString sPath = QString::fromStdString(SetupFilePath());
    const QString sText =
        sLost.isEmpty()
            ? QStringLiteral("Writing the demo card to the setup file %1 failed; nothing was changed. Please check "
                             "write protection")
                  .arg(sPath)
            : QStringLiteral("Writing the demo card to the setup file %1 failed, and these values could not be "
                             "restored: %2. Please check write protection")
                  .arg(sPath, sLost);
    QCOMPARE(m_poUi->Take(), bAuto ? QStringList() : QStringList{"Edit Demo Card: " + sText});
    QCOMPARE(listLines, bAuto ? QList<QByteArray>{"zelm_control: Edit Demo Card: " + sText.toLocal8Bit()}
                              : QList<QByteArray>());
    QCOMPARE(d.result(), 1);
    // Memory is 1024 again.
    QCOMPARE(QString::fromLatin1(CDemoHome::Content()), QString::fromLatin1(baExpected));
}

void TestAddDemo::wheelOverThePage_data()
{
    QTest::addColumn<QString>("sWidget");
    QTest::addColumn<bool>("bFocused");
    for (const char* psz :
         {"m_poSeries", "m_poMemory", "m_poCustomMod", "poComboBoxDemoSyncGroup", "poDoubleSpinBoxQuartz2"}) {
        QTest::addRow("%s without the focus: the page scrolls", psz) << psz << false;
        QTest::addRow("%s with the focus: its value changes", psz) << psz << true;
    }
}

// A user who scrolls through the card page with the wheel changes no value
// on the way; a chooser the user has clicked into takes the wheel.
void TestAddDemo::wheelOverThePage()
{
    QFETCH(QString, sWidget);
    QFETCH(bool, bFocused);
    CAddDemo d(DEMOSELECTION{0x052011, 512, -1}, kThreeGroups);
    d.poGroupBoxQuartz2->setChecked(true);
    d.resize(631, 320);   // shorter than the card page
    d.show();
    QVERIFY(QTest::qWaitForWindowActive(&d));
    QScrollBar* poBar = d.poScrollArea->verticalScrollBar();
    QTRY_VERIFY(poBar->maximum() > 0);

    QWidget* po = d.poScrollAreaContents->findChild<QWidget*>(sWidget);
    QVERIFY(po && po->isEnabled());
    (bFocused ? po : static_cast<QWidget*>(d.m_poAdd))->setFocus();
    QTRY_COMPARE(po->hasFocus(), bFocused);
    auto Value = [po]() {
        if (auto* poCombo = qobject_cast<QComboBox*>(po))
            return QVariant(poCombo->currentIndex());
        return QVariant(qobject_cast<QDoubleSpinBox*>(po)->value());
    };
    const QVariant vBefore = Value();
    auto Wheel = [](QWidget* poTo) {
        const QPoint oAt = poTo->rect().center();
        QWheelEvent oWheel(oAt, poTo->mapToGlobal(oAt), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                           Qt::NoScrollPhase, false);
        QApplication::sendEvent(poTo, &oWheel);
    };
    // One step of the wheel over the page itself.
    poBar->setValue(0);
    Wheel(d.poScrollArea->viewport());
    const int lOneStep = poBar->value();
    QVERIFY(lOneStep > 0);
    poBar->setValue(0);

    Wheel(po);
    if (bFocused) {
        QVERIFY2(Value() != vBefore, qPrintable(Value().toString()));
        QCOMPARE(poBar->value(), 0);
    } else {
        QCOMPARE(Value(), vBefore);
        QCOMPARE(poBar->value(), lOneStep);
    }
    // A wheel from the window system does not give the focus on its way
    // (which a sent event cannot show).
    QVERIFY((po->focusPolicy() & Qt::WheelFocus) != Qt::WheelFocus);
}

// The dialogs are widgets and need a full application object, which this main creates.
QTEST_MAIN(TestAddDemo)
#include "tst_adddemo.moc"
