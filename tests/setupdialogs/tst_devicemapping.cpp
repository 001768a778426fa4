// The device mapping on its own tables: the stored local mapping checked
// against the cards found, drag and drop in the local table, the remote table
// from the remote-card cache, and what is stored at the end.
#include <QtTest>

#include <QDrag>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <memory>

#include "demohome.h"
#include "program/globals.h"
#include "setupdialogs/devicemapping.h"
#include "setupdialogs/dlgselectdevice.h"
#include "uianswerer.h"

namespace {

// Used both for the installed setup file and for the expected content in validateLocal() and
// storeBeforeValidationKeepsTables(), so those byte comparisons always start from the same header.
const char* const kHeader = "zelm driver setup file - no manual modifications allowed!\n(c) Korvanex GmbH\n";

// Two cached cards of one box, the second with the interface number 1.
const char* const kCache =
    "\n[Remote Card # 01]\nNIC = 0\nIP = 10.0.0.10\nInst = 0\nType = 476193\nSN = 71901\n"
    "\n[Remote Card # 02]\nNIC = 1\nIP = 10.0.0.10\nInst = 1\nType = 476193\nSN = 71902\n";

// Builds a complete setup file: header, "Global" section with the mapping switch, then the given
// sections. Each section text starts with a newline of its own, which leaves a blank line before
// its heading; an empty text ends the file after the switch.
QByteArray SetupText(bool bMapping, const QByteArray& baSections)
{
    // The QByteArray around kHeader turns the first + into a concatenation; two plain character
    // pointers cannot be added.
    return QByteArray(kHeader) + "\n[Global]\nDevice Mapping = " + (bMapping ? "1" : "0") + "\n" + baSections;
}

// Reads the expected setup file from the folder named by ZELM_TEST_FIXTURES, which has to be set
// before the program starts.
QByteArray Golden(const char* pszName)
{
    QFile f(qEnvironmentVariable("ZELM_TEST_FIXTURES") + QLatin1Char('/') + QLatin1String(pszName));
    // Qt Test's check macros leave with a plain return and cannot stand in a function that returns
    // a value, so an unreadable fixture ends the whole run here.
    if (!f.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", pszName);
    return f.readAll();
}

// "row=data" for every row of the table.
QString Rows(const QTableWidget& rTable)
{
    QStringList list;
    for (int r = 0; r < rTable.rowCount(); ++r) {
        // item() gives null for a cell without an item; such a cell is listed as "<empty>", so a
        // comparison fails with a readable text. The vertical header must have an item for each
        // row, because its text is the left side of the pair.
        const QTableWidgetItem* poItem = rTable.item(r, 0);
        list << rTable.verticalHeaderItem(r)->text() + QLatin1Char('=')
                    + (poItem ? poItem->data(Qt::UserRole).toString() : QStringLiteral("<empty>"));
    }
    return list.join(QLatin1Char(' '));
}

// Every cell shows the card its data names.
bool TextsFollowData(const QTableWidget& rTable)
{
    for (int r = 0; r < rTable.rowCount(); ++r) {
        const QTableWidgetItem* poItem = rTable.item(r, 0);
        // The text may go on after the name, so only its beginning is compared. That is a prefix
        // test: the callers compare the exact names with Rows() first.
        if (!poItem || !poItem->text().startsWith(poItem->data(Qt::UserRole).toString()))
            return false;
    }
    return true;
}

// The tab's widgets with the mapping object over them.
struct CMappingTab {
    // Declared first because the widgets below take its address as their parent. It is also
    // destroyed last and then deletes these children, after the mapping object that works on them
    // has gone.
    QWidget oWindow;
    QTableWidget* poLocal = new QTableWidget(&oWindow);
    QTableWidget* poRemote = new QTableWidget(&oWindow);
    QPushButton* poAdd = new QPushButton(QStringLiteral("Add"), &oWindow);
    QPushButton* poRemove = new QPushButton(QStringLiteral("Remove"), &oWindow);
    std::unique_ptr<CDeviceMapping> poMapping;

    // Cards found: lCards local cards of one type, serial numbers 1000 + index.
    explicit CMappingTab(int lCards, bool bValidate = true)
    {
        auto* poLayout = new QVBoxLayout(&oWindow);
        // The casts give the list one element type; with tables and buttons mixed, the compiler
        // could not deduce it.
        for (QWidget* po : {static_cast<QWidget*>(poLocal), static_cast<QWidget*>(poRemote),
                            static_cast<QWidget*>(poAdd), static_cast<QWidget*>(poRemove)})
            poLayout->addWidget(po);
        // As the main form sets them up.
        poLocal->setDragEnabled(true);
        // The local table is drag source and drop target at once, which exchanging two of its
        // cells needs.
        poLocal->setDragDropMode(QAbstractItemView::DragDrop);
        poLocal->setSelectionMode(QAbstractItemView::SingleSelection);
        poLocal->setEditTriggers(QAbstractItemView::NoEditTriggers);
        poRemote->setDragDropMode(QAbstractItemView::NoDragDrop);
        // Several remote rows can be selected together, while the local table allows one cell at a
        // time.
        poRemote->setSelectionMode(QAbstractItemView::ExtendedSelection);
        poRemote->setEditTriggers(QAbstractItemView::NoEditTriggers);
        // The object gets its tables and buttons before the first card is reported. The setup file
        // has to be installed before this struct is constructed, since validation compares the
        // cards with what is stored.
        poMapping.reset(new CDeviceMapping(poLocal, poRemote, poAdd, poRemove));
        for (int i = 0; i < lCards; ++i)
            poMapping->AddLocalDevice(i, 0x074421, 1000 + i);
        // Comes after the last AddLocalDevice() call, since the result depends on how many cards
        // were found. With bValidate false the tables stay as they are before any stored mapping
        // was read.
        if (bValidate)
            bValidated = poMapping->ValidateLocalMapping();
    }
    // The initializer runs before the constructor's body, so the result assigned there is kept;
    // without validation the value stays false.
    bool bValidated = false;
};

} // namespace

class TstDeviceMapping : public QObject {
    Q_OBJECT

    std::unique_ptr<CDemoHome> m_poHome;
    std::unique_ptr<CUiAnswerer> m_poUi;

private slots:
    // Qt Test calls this once before everything else, and init() and cleanup() around each test
    // function and each data row, so no row sees the setup file or the messages of another.
    void initTestCase();
    void init();
    void cleanup();

    void validateLocal_data();
    void validateLocal();
    void storeWritesWhatTheTablesShow_data();
    void storeWritesWhatTheTablesShow();
    void storeBeforeValidationKeepsTables();
    void remoteRowTheFileRefuses_data();
    void remoteRowTheFileRefuses();
    void dragExchangesCells_data();
    void dragExchangesCells();
    void dropOutsideCellsChangesNothing();
    void remoteAddAndRemove();
    void canonicalNames_data();
    void canonicalNames();
};

void TstDeviceMapping::initTestCase()
{
    // The minimal platform has no window system, so the drag tests see no mouse events but those
    // DragCell() sends. A failure here skips the other tests.
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("minimal"));
}

void TstDeviceMapping::init()
{
    m_poHome.reset(new CDemoHome);
    m_poUi.reset(new CUiAnswerer);
}

void TstDeviceMapping::cleanup()
{
    // A failed check returns from the test at once, so the global switch that
    // storeWritesWhatTheTablesShow() sets is put back here and not at that test's end.
    g_bAutoMode = false;
    m_poUi.reset();
    m_poHome.reset();
}

// Each row gives the mapping switch, the stored sections, the number of cards found, the table
// expected and the result of the validation. A stored mapping that does not fit gives the table in
// which every name maps to itself.
void TstDeviceMapping::validateLocal_data()
{
    QTest::addColumn<bool>("mapping");
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<int>("cards");
    QTest::addColumn<QString>("rows");
    QTest::addColumn<bool>("result");

    // Two names exchanged: the smallest mapping that differs from the default table.
    const QByteArray baSwap = "\n[DevMap Local]\nzelm0 = zelm1\nzelm1 = zelm0\n";
    QTest::newRow("first start") << true << QByteArray() << 2 << "zelm0=zelm0 zelm1=zelm1" << true;
    QTest::newRow("swap") << true << baSwap << 2 << "zelm0=zelm1 zelm1=zelm0" << true;
    // The stored names still fit the cards, so the swap is kept and the additional card is
    // appended under its own name.
    QTest::newRow("third card") << true << baSwap << 3 << "zelm0=zelm1 zelm1=zelm0 zelm2=zelm2" << true;
    // With one card left, the stored zelm1 names nothing. The table is reset, and the result is
    // false because the mapping is in use.
    QTest::newRow("removed card, mapping on") << true << baSwap << 1 << "zelm0=zelm0" << false;
    // The same mismatch with the mapping switched off: the table is reset as well, but the result
    // is true and there is no error text.
    QTest::newRow("removed card, mapping off") << false << baSwap << 1 << "zelm0=zelm0" << true;
    // The rows stand in text order, not in number order: zelm10 comes between zelm1 and zelm2.
    QTest::newRow("eleven cards")
        << true << QByteArray() << 11
        << "zelm0=zelm0 zelm1=zelm1 zelm10=zelm10 zelm2=zelm2 zelm3=zelm3 zelm4=zelm4 zelm5=zelm5 "
           "zelm6=zelm6 zelm7=zelm7 zelm8=zelm8 zelm9=zelm9"
        << true;
    // Here zelm0 and zelm10 are exchanged. The stored keys stand in the same text order, so zelm10
    // directly after zelm1 is no gap that would end the reading early.
    QTest::newRow("eleven cards, stored") << true
        << QByteArray("\n[DevMap Local]\nzelm0 = zelm10\nzelm1 = zelm1\nzelm10 = zelm0\nzelm2 = zelm2\n"
                      "zelm3 = zelm3\nzelm4 = zelm4\nzelm5 = zelm5\nzelm6 = zelm6\nzelm7 = zelm7\n"
                      "zelm8 = zelm8\nzelm9 = zelm9\n")
        << 11
        << "zelm0=zelm10 zelm1=zelm1 zelm10=zelm0 zelm2=zelm2 zelm3=zelm3 zelm4=zelm4 zelm5=zelm5 "
           "zelm6=zelm6 zelm7=zelm7 zelm8=zelm8 zelm9=zelm9"
        << true;
    // zelm1 is used twice and zelm0 not at all, so one card would have two names and another none.
    QTest::newRow("repeated name") << true << QByteArray("\n[DevMap Local]\nzelm0 = zelm1\nzelm1 = zelm1\n") << 2
                                   << "zelm0=zelm0 zelm1=zelm1" << false;
    // Only zelm0 is stored, and it names zelm2. That card exists, but the values have to be the
    // stored keys in another order, here just zelm0, so the table is reset.
    QTest::newRow("name outside the mapped ones")
        << true << QByteArray("\n[DevMap Local]\nzelm0 = zelm2\n") << 3 << "zelm0=zelm0 zelm1=zelm1 zelm2=zelm2"
        << false;
    // Keys are read up to the first missing one: zelm2 after the gap is not looked at.
    QTest::newRow("gap") << true << QByteArray("\n[DevMap Local]\nzelm0 = zelm0\nzelm2 = zelm1\n") << 2
                         << "zelm0=zelm0 zelm1=zelm1" << true;
    QTest::newRow("value that is no card") << false << QByteArray("\n[DevMap Local]\nzelm0 = /dev/zelm0\n") << 1
                                           << "zelm0=zelm0" << true;
}

void TstDeviceMapping::validateLocal()
{
    QFETCH(bool, mapping);
    QFETCH(QByteArray, stored);
    QFETCH(int, cards);
    QFETCH(QString, rows);
    QFETCH(bool, result);
    // Has to come before the tab is built, because the CMappingTab constructor already validates
    // against this file.
    QVERIFY(m_poHome->Install(SetupText(mapping, stored)));
    CMappingTab oTab(cards);
    QCOMPARE(oTab.bValidated, result);
    QCOMPARE(Rows(*oTab.poLocal), rows);
    QVERIFY(TextsFollowData(*oTab.poLocal));
    // The error text goes with the result: empty after true, the reset message after false, also
    // when the reset was silent because the mapping is off.
    QCOMPARE(oTab.poMapping->GetMappingError(),
             result ? QString() : QStringLiteral("Local device mapping mismatch -> mapping table has been reset"));
    QCOMPARE(oTab.poLocal->columnCount(), 1);
    QVERIFY(oTab.poLocal->horizontalHeader()->isHidden());
    // Nothing is written before the end.
    QCOMPARE(CDemoHome::Content(), SetupText(mapping, stored));
}

// Each row gives the stored remote entries, automatic mode or not, the answer to the question, the
// messages expected, the remote rows left and the file that storing has to produce.
void TstDeviceMapping::storeWritesWhatTheTablesShow_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<bool>("automatic");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QStringList>("seen");
    QTest::addColumn<QString>("remoteRows");
    QTest::addColumn<QString>("golden");

    const QString sQuestion = QStringLiteral(
        "Remote Device Mapping: One or more mapped remote devices seems not valid anymore. Should these devices be "
        "removed from the remote device mapping list ?");
    // A string in another form than the cache's names no cached card either.
    const QByteArray baRemote = "\n[DevMap Remote]\nremote0 = TCPIP[1]::10.0.0.10::inst1::INSTR\n"
                                "remote1 = TCPIP::10.0.0.10::inst0::INSTR\n";
    QTest::newRow("no remote rows") << QByteArray() << false << int(QMessageBox::NoButton) << QStringList() << ""
                                    << "store_noremote.conf";
    // Of the two stored entries, remote0 matches the second cached card, while remote1 lacks the
    // interface number. After Yes only the matching one is left, and it takes zelm2, the first
    // name after the two local cards.
    QTest::newRow("placeholder, yes") << baRemote << false << int(QMessageBox::Yes) << QStringList(sQuestion)
                                      << "zelm2=TCPIP[1]::10.0.0.10::inst1::INSTR" << "store_yes.conf";
    // After No both entries stay. Their order in the table is not the stored one: remote1 stands
    // first as zelm2, remote0 follows as zelm3.
    QTest::newRow("placeholder, no") << baRemote << false << int(QMessageBox::No) << QStringList(sQuestion)
                                     << "zelm2=TCPIP::10.0.0.10::inst0::INSTR zelm3=TCPIP[1]::10.0.0.10::inst1::INSTR"
                                     << "store_no.conf";
    // Nobody is there to answer: the rows stay.
    QTest::newRow("placeholder, automatic")
        << baRemote << true << int(QMessageBox::Yes) << QStringList()
        << "zelm2=TCPIP::10.0.0.10::inst0::INSTR zelm3=TCPIP[1]::10.0.0.10::inst1::INSTR" << "store_no.conf";
}

void TstDeviceMapping::storeWritesWhatTheTablesShow()
{
    QFETCH(QByteArray, stored);
    QFETCH(bool, automatic);
    QFETCH(int, answer);
    QFETCH(QStringList, seen);
    QFETCH(QString, remoteRows);
    QFETCH(QString, golden);
    // The cache and the swapped local mapping are the same in each row; only the remote section
    // differs. The local part of the expected files therefore stays the same too.
    QVERIFY(m_poHome->Install(SetupText(true, QByteArray(kCache) + "\n[DevMap Local]\nzelm0 = zelm1\nzelm1 = zelm0\n"
                                                  + stored)));
    CMappingTab oTab(2);
    QVERIFY(oTab.bValidated);
    const CUiReply stReply(static_cast<QMessageBox::StandardButton>(answer));
    // Two equal replies, because the second storing below may ask again. In automatic mode neither
    // is used.
    m_poUi->listReplies << stReply << stReply;
    g_bAutoMode = automatic;
    oTab.poMapping->slStoreDeviceMapping();
    // Take() also empties the list of messages, so the count after the second storing starts at
    // zero.
    QCOMPARE(m_poUi->Take(), seen);
    QCOMPARE(Rows(*oTab.poRemote), remoteRows);
    QCOMPARE(CDemoHome::Content(), Golden(golden.toLatin1().constData()));

    // Storing again (a quit the Support tab refused first) writes the same.
    oTab.poMapping->slStoreDeviceMapping();
    // Read as (no question expected or answer not No) ? 0 : 1. After Yes the invalid row is gone
    // and nothing is asked, in automatic mode nothing is asked at all, and after No the row is
    // still there and the question comes once more.
    QCOMPARE(m_poUi->Take().size(), seen.isEmpty() || answer != QMessageBox::No ? 0 : 1);
    QCOMPARE(CDemoHome::Content(), Golden(golden.toLatin1().constData()));
}

// Before the tables were built from the stored mapping they hold nothing to store.
void TstDeviceMapping::storeBeforeValidationKeepsTables()
{
    // Both sections hold entries that storing from unfilled tables would lose, so an unchanged
    // file shows that nothing was written.
    const QByteArray baStored = "\n[DevMap Local]\nzelm0 = zelm1\nzelm1 = zelm0\n"
                                "\n[DevMap Remote]\nremote0 = TCPIP[0]::10.0.0.10::inst0::INSTR\n";
    QVERIFY(m_poHome->Install(SetupText(true, baStored)));
    CMappingTab oTab(2, false);
    oTab.poMapping->slStoreDeviceMapping();
    QCOMPARE(CDemoHome::Content(), SetupText(true, baStored));
    // The stored remote entry has no card in a cache here, and still no question may come up.
    QVERIFY(m_poUi->Seen().isEmpty());
}

void TstDeviceMapping::remoteRowTheFileRefuses_data()
{
    QTest::addColumn<QString>("refused");
    QTest::newRow("control character") << QStringLiteral("TCPIP[0]::box\t1::inst0::INSTR");
    QTest::newRow("line too long")
        << QStringLiteral("TCPIP[0]::box-%1::inst0::INSTR").arg(QString(80, QLatin1Char('x')));
}

// A remote row the setup file cannot take is left out without a gap in the
// numbered keys, so that the next start still reads every row after it.
void TstDeviceMapping::remoteRowTheFileRefuses()
{
    QFETCH(QString, refused);
    QVERIFY(m_poHome->Install(SetupText(true, QByteArray(kCache))));
    {
        CMappingTab oTab(2);
        QVERIFY(oTab.poMapping->AddRemoteDevice("TCPIP[0]::10.0.0.10::inst0::INSTR", 476193, 71901));
        QVERIFY(oTab.poMapping->AddRemoteDevice(refused, 0, 0));
        QVERIFY(oTab.poMapping->AddRemoteDevice("TCPIP[1]::10.0.0.10::inst1::INSTR", 476193, 71902));
        // Sorted, the refused row stands between the two others.
        QCOMPARE(oTab.poRemote->item(1, 0)->data(Qt::UserRole).toString(), refused);
        // Without a user the row the cache does not know stays in the table.
        g_bAutoMode = true;
        oTab.poMapping->slStoreDeviceMapping();
    }
    const QByteArray baSetup = CDemoHome::Content();
    QVERIFY2(baSetup.endsWith("\n[DevMap Remote]\nremote0 = TCPIP[0]::10.0.0.10::inst0::INSTR\n"
                              "remote1 = TCPIP[1]::10.0.0.10::inst1::INSTR\n"),
             baSetup.constData());
    CMappingTab oNextStart(2);
    QCOMPARE(Rows(*oNextStart.poRemote),
             QStringLiteral("zelm2=TCPIP[0]::10.0.0.10::inst0::INSTR zelm3=TCPIP[1]::10.0.0.10::inst1::INSTR"));
}

namespace {

// The position is in viewport coordinates, as SendMouse() expects. The cell must have an item, and
// the window must have been shown so that the rows have their places.
QPoint CellCenter(QTableWidget* poTable, int lRow)
{
    return poTable->visualItemRect(poTable->item(lRow, 0)).center();
}

// Delivers one event and returns after it was handled. eButtons is the state after the event: held
// for press and move, none for the release.
void SendMouse(QWidget* poViewport, QEvent::Type eType, const QPoint& oPos, Qt::MouseButtons eButtons,
               Qt::KeyboardModifiers eModifiers)
{
    // A move changes no button and therefore carries none as its cause, while press and release
    // name the left one.
    QMouseEvent oEvent(eType, oPos, poViewport->mapToGlobal(oPos),
                       eType == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, eButtons, eModifiers);
    QApplication::sendEvent(poViewport, &oEvent);
}

// Presses on the cell of row lFrom, drags to oTo and releases there with the
// modifiers. The drag's own loop runs on the moves and the release sent from
// inside it; bDragged tells whether a drag started at all.
void DragCell(QTableWidget* poTable, int lFrom, const QPoint& oTo, Qt::KeyboardModifiers eRelease, bool* pbDragged)
{
    // Item views handle the mouse on their viewport, not on the outer widget.
    QWidget* poViewport = poTable->viewport();
    const QPoint oFrom = CellCenter(poTable, lFrom);
    *pbDragged = false;
    // The timer goes on firing every 5 ms while the drag's loop runs; this lets the moves and the
    // release be sent once only.
    bool bInDrag = false;
    // Sent once the drag's loop is running (QDrag is the source's child then).
    QTimer oInDrag;
    QObject::connect(&oInDrag, &QTimer::timeout, [&]() {
        if (bInDrag || !poTable->findChild<QDrag*>())
            return;
        // Set before the first event goes out, because handling that event may let the timer fire
        // again.
        bInDrag = true;
        *pbDragged = true;
        // A stop halfway gives the drag one move on its way before it reaches the target.
        const QPoint oMid = (oFrom + oTo) / 2;
        SendMouse(poViewport, QEvent::MouseMove, oMid, Qt::LeftButton, Qt::NoModifier);
        SendMouse(poViewport, QEvent::MouseMove, oTo, Qt::LeftButton, Qt::NoModifier);
        // The modifiers come with the release alone; the moves before it have none, so a key can
        // change the action just at the drop.
        SendMouse(poViewport, QEvent::MouseButtonRelease, oTo, Qt::NoButton, eRelease);
    });
    // Started before the press, because the move that begins the drag returns only when the drag
    // is over.
    oInDrag.start(5);
    SendMouse(poViewport, QEvent::MouseButtonPress, oFrom, Qt::LeftButton, Qt::NoModifier);
    // Two pixels more than Qt's start distance, so the second move surely passes it.
    const QPoint oStep(0, QApplication::startDragDistance() + 2);
    // Qt's item view only notes the dragging state on the first move and starts the drag on a
    // later one. One pixel is enough for the first.
    SendMouse(poViewport, QEvent::MouseMove, oFrom + QPoint(0, 1), Qt::LeftButton, Qt::NoModifier);
    // The drag starts here and returns once the release was handled.
    SendMouse(poViewport, QEvent::MouseMove, oFrom + oStep, Qt::LeftButton, Qt::NoModifier);
    oInDrag.stop();
    // The release the drag passed on again after its end.
    QCoreApplication::processEvents();
}

} // namespace

// Shift and Control normally turn a drop into a move or a copy. The exchange has to come out the
// same for each, with no source cell emptied by a move.
void TstDeviceMapping::dragExchangesCells_data()
{
    QTest::addColumn<int>("modifiers");
    QTest::newRow("copy") << int(Qt::NoModifier);
    QTest::newRow("shift on the release") << int(Qt::ShiftModifier);
    QTest::newRow("control on the release") << int(Qt::ControlModifier);
}

void TstDeviceMapping::dragExchangesCells()
{
    QFETCH(int, modifiers);
    QVERIFY(m_poHome->Install(SetupText(true, QByteArray())));
    CMappingTab oTab(3);
    oTab.oWindow.resize(500, 400);
    oTab.oWindow.show();
    // The cells have usable positions once the window is shown, and CellCenter() relies on them.
    QVERIFY(QTest::qWaitForWindowExposed(&oTab.oWindow));

    bool bDragged = false;
    DragCell(oTab.poLocal, 0, CellCenter(oTab.poLocal, 2), Qt::KeyboardModifiers(modifiers), &bDragged);
    // Tells a drag that never started from one that changed nothing.
    QVERIFY(bDragged);
    // The card of row 0 went to row 2 and the card of row 2 came back; zelm1 in between is
    // untouched.
    QCOMPARE(Rows(*oTab.poLocal), QStringLiteral("zelm0=zelm2 zelm1=zelm1 zelm2=zelm0"));
    QVERIFY(TextsFollowData(*oTab.poLocal));
    oTab.poMapping->slStoreDeviceMapping();
    QCOMPARE(CDemoHome::Content(), Golden("store_dragged.conf"));
}

void TstDeviceMapping::dropOutsideCellsChangesNothing()
{
    QVERIFY(m_poHome->Install(SetupText(true, QByteArray())));
    CMappingTab oTab(2);
    oTab.oWindow.resize(500, 400);
    oTab.oWindow.show();
    QVERIFY(QTest::qWaitForWindowExposed(&oTab.oWindow));

    // Below the last row of the table.
    const QRect oLast = oTab.poLocal->visualItemRect(oTab.poLocal->item(1, 0));
    const QPoint oBelow(oLast.center().x(), oLast.bottom() + 20);
    // The point must hit no cell but still lie in the viewport, or the drop would not reach the
    // table at all.
    QVERIFY(!oTab.poLocal->itemAt(oBelow));
    QVERIFY(oTab.poLocal->viewport()->rect().contains(oBelow));
    bool bDragged = false;
    DragCell(oTab.poLocal, 0, oBelow, Qt::NoModifier, &bDragged);
    // Needed here above all: without a drag the table would be unchanged as well, and the checks
    // below would prove nothing.
    QVERIFY(bDragged);
    QCOMPARE(Rows(*oTab.poLocal), QStringLiteral("zelm0=zelm0 zelm1=zelm1"));
    QVERIFY(TextsFollowData(*oTab.poLocal));
}

void TstDeviceMapping::remoteAddAndRemove()
{
    QVERIFY(m_poHome->Install(SetupText(true, QByteArray(kCache))));
    CMappingTab oTab(3);
    QVERIFY(!oTab.poRemove->isEnabled());

    // The selector offers every cached card; the user picks all of them.
    QStringList listOffered;
    QTimer oPick;
    // Add does not return while its dialog is open, so the picking runs from this timer inside the
    // dialog's own loop.
    QObject::connect(&oPick, &QTimer::timeout, [&]() {
        auto* poDialog = qobject_cast<CDlgSelectDevice*>(QApplication::activeModalWidget());
        // The timer may fire before the dialog is up; that round is skipped and the next one tries
        // again.
        if (!poDialog || !poDialog->isVisible())
            return;
        listOffered.clear();
        for (int i = 0; i < poDialog->poListWidgetDevices->count(); ++i)
            listOffered << poDialog->poListWidgetDevices->item(i)->text();
        poDialog->poListWidgetDevices->selectAll();
        poDialog->poButtonBox->button(QDialogButtonBox::Ok)->click();
    });
    oPick.start(10);
    oTab.poAdd->click();
    QCOMPARE(listOffered.size(), 2);
    QVERIFY(listOffered.at(0).startsWith("TCPIP[0]::10.0.0.10::inst0::INSTR / "));
    QVERIFY(listOffered.at(1).startsWith("TCPIP[1]::10.0.0.10::inst1::INSTR / "));
    QVERIFY(listOffered.at(1).endsWith(" SN 71902"));
    // Three local cards take zelm0 to zelm2, so the remote names begin at zelm3.
    QCOMPARE(Rows(*oTab.poRemote),
             QStringLiteral("zelm3=TCPIP[0]::10.0.0.10::inst0::INSTR zelm4=TCPIP[1]::10.0.0.10::inst1::INSTR"));

    // Once both are in the table nothing more is offered.
    listOffered << "not shown";
    // The list was given a marker text before. That it comes back empty shows that the dialog did
    // open and had no entries, since only the timer's function clears it.
    oTab.poAdd->click();
    QCOMPARE(listOffered, QStringList());
    QCOMPARE(oTab.poRemote->rowCount(), 2);
    oPick.stop();

    // The device is in the table already, so adding it directly is refused and the row count stays
    // at two.
    QVERIFY(!oTab.poMapping->AddRemoteDevice("TCPIP[0]::10.0.0.10::inst0::INSTR", 476193, 71901));
    QCOMPARE(oTab.poRemote->rowCount(), 2);

    oTab.poRemote->item(0, 0)->setSelected(true);
    QVERIFY(oTab.poRemove->isEnabled());
    oTab.poRemove->click();
    // The remaining row moves up and is renamed from zelm4 to zelm3, so the names stay without a
    // gap.
    QCOMPARE(Rows(*oTab.poRemote), QStringLiteral("zelm3=TCPIP[1]::10.0.0.10::inst1::INSTR"));
    // The selection went with the removed row, and the button is off again.
    QVERIFY(!oTab.poRemove->isEnabled());
}

// An empty result stands for a text that is no address of this kind. Otherwise the interface
// number is filled in as 0 where it is absent and the closing ::INSTR is added.
void TstDeviceMapping::canonicalNames_data()
{
    QTest::addColumn<QString>("visa");
    QTest::addColumn<QString>("canonical");
    QTest::newRow("discovery form") << "TCPIP[0]::10.0.0.10::inst1::INSTR" << "TCPIP[0]::10.0.0.10::inst1::INSTR";
    QTest::newRow("by address") << "TCPIP::10.0.0.10::inst1::INSTR" << "TCPIP[0]::10.0.0.10::inst1::INSTR";
    QTest::newRow("empty interface") << "TCPIP[]::10.0.0.10::inst1" << "TCPIP[0]::10.0.0.10::inst1::INSTR";
    QTest::newRow("interface 2") << "TCPIP[2]::10.0.0.10::inst3::INSTR" << "TCPIP[2]::10.0.0.10::inst3::INSTR";
    // A host name in place of the numeric address is not accepted.
    QTest::newRow("no address") << "TCPIP::box::inst1::INSTR" << "";
    QTest::newRow("device node") << "/dev/zelm0" << "";
}

void TstDeviceMapping::canonicalNames()
{
    QFETCH(QString, visa);
    QFETCH(QString, canonical);
    QCOMPARE(CDeviceMapping::CanonicalVISA(visa), canonical);
}

// The class with Q_OBJECT is defined in this source file, so its generated moc code has to be
// included below.
QTEST_MAIN(TstDeviceMapping)
#include "tst_devicemapping.moc"
