// The device selector and the manual LAN-box address dialog.
#include <QtTest>

#include <QClipboard>
#include <QPushButton>

#include "setupdialogs/dlgselectdevice.h"
#include "setupdialogs/dlgtarviomanualip.h"

namespace {

// QFETCH is a macro, and the comma in the template's arguments would split them in two; the short
// name avoids that.
typedef QMap<QString, QVariant> DeviceMap;

// A QMap keeps its keys sorted, so the list rows 0, 1 and 2 are a, b and c.
DeviceMap ThreeDevices()
{
    return DeviceMap{{"a / card", 1}, {"b / card", 2}, {"c / card", 3}};
}

// In viewport coordinates, and meaningful once the dialog is shown and laid out.
QPoint RowCenter(QListWidget* poList, int lRow)
{
    return poList->visualItemRect(poList->item(lRow)).center();
}

QStringList ComboTexts(const QComboBox* poCombo)
{
    QStringList list;
    for (int i = 0; i < poCombo->count(); ++i)
        list << poCombo->itemText(i);
    return list;
}

} // namespace

class TstSelectors : public QObject {
    Q_OBJECT

private slots:
    void selectorKeepsPicked_data();
    void selectorKeepsPicked();
    void selectorDoubleClick();
    void addressTyped_data();
    void addressTyped();
    void addressPastedOrSet();
    void modelLists();
    void numberOfCards();
    void normalizedAddress_data();
    void normalizedAddress();
};

// The last column is what the caller's map holds after the dialog: the picked entries after an
// accept, the unchanged map after a reject, whichever way it was closed.
void TstSelectors::selectorKeepsPicked_data()
{
    QTest::addColumn<DeviceMap>("devices");
    QTest::addColumn<QString>("how");
    QTest::addColumn<QStringList>("picked");
    QTest::addColumn<int>("result");
    QTest::addColumn<QStringList>("left");
    const QStringList listAll = ThreeDevices().keys();
    QTest::newRow("ok with two") << ThreeDevices() << "ok" << QStringList{"a / card", "c / card"} << 1
                                 << QStringList{"a / card", "c / card"};
    // Accepting with nothing selected leaves an empty map, which differs from a cancel, where all
    // three stay.
    QTest::newRow("ok with none") << ThreeDevices() << "ok" << QStringList() << 1 << QStringList();
    QTest::newRow("empty map") << DeviceMap() << "ok" << QStringList() << 1 << QStringList();
    QTest::newRow("cancel") << ThreeDevices() << "cancel" << QStringList{"a / card"} << 0 << listAll;
    QTest::newRow("escape") << ThreeDevices() << "escape" << QStringList{"a / card"} << 0 << listAll;
    QTest::newRow("close") << ThreeDevices() << "close" << QStringList{"a / card"} << 0 << listAll;
}

void TstSelectors::selectorKeepsPicked()
{
    QFETCH(DeviceMap, devices);
    QFETCH(QString, how);
    QFETCH(QStringList, picked);
    QFETCH(int, result);
    QFETCH(QStringList, left);
    // The dialog works on the map through the pointer. QFETCH made a local copy, so the row's own
    // data stays as it was.
    CDlgSelectDevice oDialog(&devices);
    QCOMPARE(oDialog.windowTitle(), QStringLiteral("Select Device"));
    QCOMPARE(oDialog.poListWidgetDevices->count(), devices.size());
    // Queued before exec() and run by its event loop, when the dialog is up; called directly, the
    // clicks would come before the dialog runs.
    QTimer::singleShot(0, &oDialog, [&]() {
        for (const QString& s : picked)
            oDialog.poListWidgetDevices->findItems(s, Qt::MatchExactly).first()->setSelected(true);
        if (how == "ok")
            oDialog.poButtonBox->button(QDialogButtonBox::Ok)->click();
        else if (how == "cancel")
            oDialog.poButtonBox->button(QDialogButtonBox::Cancel)->click();
        else if (how == "escape")
            QTest::keyClick(&oDialog, Qt::Key_Escape);
        else
            oDialog.close();
    });
    // 1 is Qt's code for accepted, 0 for rejected. The map is looked at only after exec() has
    // returned.
    QCOMPARE(oDialog.exec(), result);
    QCOMPARE(devices.keys(), left);
}

// A double click accepts with the clicked entry and those selected before.
void TstSelectors::selectorDoubleClick()
{
    DeviceMap mapDevices = ThreeDevices();
    CDlgSelectDevice oDialog(&mapDevices);
    QListWidget* poList = oDialog.poListWidgetDevices;
    QTimer::singleShot(0, &oDialog, [&]() {
        poList->item(0)->setSelected(true);
        QWidget* poViewport = poList->viewport();
        // Control adds the third row to the selection; a plain click would drop the first. The
        // click also makes this row the pressed one, and Qt's item view reports a double click
        // only for the row pressed last.
        QTest::mouseClick(poViewport, Qt::LeftButton, Qt::ControlModifier, RowCenter(poList, 2));
        QMouseEvent oDouble(QEvent::MouseButtonDblClick, RowCenter(poList, 2), poViewport->mapToGlobal(RowCenter(poList, 2)),
                            Qt::LeftButton, Qt::LeftButton, Qt::ControlModifier);
        QApplication::sendEvent(poViewport, &oDouble);
    });
    QCOMPARE(oDialog.exec(), 1);
    QCOMPARE(mapDevices.keys(), QStringList({"a / card", "c / card"}));
}

// The texts are typed key by key: a key that does not fit is dropped and the following ones are
// still taken. The last column tells whether OK is enabled at the end.
void TstSelectors::addressTyped_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("ok");
    QTest::newRow("complete") << "192.168.1.20" << "192.168.1.20" << true;
    QTest::newRow("incomplete") << "192.168.1." << "192.168.1." << false;
    // The 6 would make the group 256: refused, the rest goes on.
    QTest::newRow("group above 255") << "256.1.1.1" << "25.1.1.1" << true;
    QTest::newRow("fourth digit") << "1.2.3.1234" << "1.2.3.123" << true;
    // The fourth dot is refused, so the 5 after it lands in the last group and 4 becomes 45.
    QTest::newRow("fifth group") << "1.2.3.4.5" << "1.2.3.45" << true;
    // Typing keeps the leading zero as it is; NormalizedIPv4() is what removes it.
    QTest::newRow("leading zero in two digits") << "10.0.0.07" << "10.0.0.07" << true;
    QTest::newRow("letters") << "10.a0.0.1" << "10.0.0.1" << true;
    QTest::newRow("empty") << "" << "" << false;
}

void TstSelectors::addressTyped()
{
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(bool, ok);
    CDlgTarvioManualIP oDialog;
    QPushButton* poOk = oDialog.poButtonBox->button(QDialogButtonBox::Ok);
    // An empty field is no address, so OK starts disabled.
    QVERIFY(!poOk->isEnabled());
    QTest::keyClicks(oDialog.poLineEditIP, typed);
    QCOMPARE(oDialog.GetIPAddress(), shown);
    QCOMPARE(poOk->isEnabled(), ok);
}

void TstSelectors::addressPastedOrSet()
{
    CDlgTarvioManualIP oDialog;
    QPushButton* poOk = oDialog.poButtonBox->button(QDialogButtonBox::Ok);
    // Blanks around a pasted address are dropped.
    QApplication::clipboard()->setText(QStringLiteral("  10.0.0.5\n"));
    // A paste replaces no key filter by hand: the text has to pass the dialog's own handling and
    // enable OK like typed input.
    oDialog.poLineEditIP->paste();
    QCOMPARE(oDialog.GetIPAddress(), QStringLiteral("10.0.0.5"));
    QVERIFY(poOk->isEnabled());
    // A text the program sets is not rated again.
    oDialog.poLineEditIP->setText(QStringLiteral("10.0.0."));
    QVERIFY(poOk->isEnabled());
    // Removing the last dot is an edit by the user, so the text is rated again, and 10.0.0 is
    // incomplete.
    QTest::keyClick(oDialog.poLineEditIP, Qt::Key_Backspace);
    QVERIFY(!poOk->isEnabled());
}

void TstSelectors::modelLists()
{
    CDlgTarvioManualIP oDialog;
    QCOMPARE(oDialog.windowTitle(), QStringLiteral("Add Tarvio manually"));
    QCOMPARE(ComboTexts(oDialog.poComboBoxTarvioSeries), QStringList({"TV2", "TV6"}));
    // Older models first; the digital boxes of the last table are not offered.
    QCOMPARE(ComboTexts(oDialog.poComboBoxTarvioFamilyAndSpeed),
             QStringList({"111", "151", "123", "125", "133", "141"}));
    QCOMPARE(ComboTexts(oDialog.poComboBoxTarvioChannels), QStringList({"04", "08", "16"}));
    // Choosing another series refills the families, and their first entry refills the channels:
    // 211 offers 02 and 04.
    oDialog.poComboBoxTarvioSeries->setCurrentIndex(1);
    QCOMPARE(ComboTexts(oDialog.poComboBoxTarvioFamilyAndSpeed),
             QStringList({"211", "212", "611", "221", "441", "651"}));
    QCOMPARE(ComboTexts(oDialog.poComboBoxTarvioChannels), QStringList({"02", "04"}));
    // Within the series, the family alone decides the channel list.
    oDialog.poComboBoxTarvioFamilyAndSpeed->setCurrentText(QStringLiteral("441"));
    QCOMPARE(ComboTexts(oDialog.poComboBoxTarvioChannels), QStringList({"04", "12", "16"}));
}

void TstSelectors::numberOfCards()
{
    CDlgTarvioManualIP oDialog;
    // The number of cards follows from channels and family together: 16 channels of a 123 are 4
    // cards with 4 each, 10 channels of a 125 are 5 cards with 2 each.
    const struct {
        const char* pszSeries;
        const char* pszFamily;
        const char* pszChannels;
        int lCards;
    } astRows[] = {
        {"TV2", "123", "16", 4}, {"TV2", "111", "08", 2}, {"TV2", "125", "10", 5},
        {"TV6", "212", "06", 3}, {"TV6", "651", "12", 6},
    };
    for (const auto& st : astRows) {
        // Series, family, channels in this order, because each choice refills the lists after it
        // and would discard a later one made before.
        oDialog.poComboBoxTarvioSeries->setCurrentText(QLatin1String(st.pszSeries));
        oDialog.poComboBoxTarvioFamilyAndSpeed->setCurrentText(QLatin1String(st.pszFamily));
        oDialog.poComboBoxTarvioChannels->setCurrentText(QLatin1String(st.pszChannels));
        // A box that cannot be edited ignores a text not in its list; this check catches such a
        // row before the count is compared.
        QCOMPARE(oDialog.poComboBoxTarvioChannels->currentText(), QLatin1String(st.pszChannels));
        QCOMPARE(oDialog.GetNumberOfCards(), st.lCards);
    }
    // With no channel text there is nothing to count, and the result is 0.
    oDialog.poComboBoxTarvioChannels->clear();
    QCOMPARE(oDialog.GetNumberOfCards(), 0);
}

// A valid address comes back without surrounding blanks and leading zeros, anything else as an
// empty text.
void TstSelectors::normalizedAddress_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("address");
    QTest::newRow("plain") << "192.168.1.20" << "192.168.1.20";
    QTest::newRow("leading zero") << "10.0.0.07" << "10.0.0.7";
    // The groups are read as decimal: 010 becomes 10 and not the octal 8.
    QTest::newRow("zeros") << "010.00.0.0" << "10.0.0.0";
    QTest::newRow("blanks") << " 10.0.0.1\n" << "10.0.0.1";
    QTest::newRow("incomplete") << "10.0.0." << "";
    QTest::newRow("too large") << "10.0.0.256" << "";
    // A plain number conversion would take "+1"; a group may consist of digits only.
    QTest::newRow("sign") << "10.0.0.+1" << "";
    QTest::newRow("five groups") << "1.2.3.4.5" << "";
}

void TstSelectors::normalizedAddress()
{
    QFETCH(QString, text);
    QFETCH(QString, address);
    QCOMPARE(NormalizedIPv4(text), address);
}

// Creates the application object that the widgets need before the tests run.
QTEST_MAIN(TstSelectors)
#include "tst_selectors.moc"
