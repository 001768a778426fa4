// LAN-box actions of the main dialog against the stand-in's boxes: a box added
// by its address, removed again, woken, its web page and monitor program, and
// remote cards mapped to device names across a restart.
#include <QtTest>

#include <QDesktopServices>
#include <QPushButton>
#include <QTreeWidgetItemIterator>
#include <memory>

#include "devices/devicetree.h"
#include "mainwindow/zelmcontrol.h"
#include "remote/remotecache.h"
#include "setupdialogs/dlgtarviomanualip.h"
#include "setupfile/setupfile.h"
#include "uianswerer.h"
#include "versioncheckoff.h"

namespace {

// Longest wait in milliseconds for a discovery, the monitor script or the quit. The waits end as
// soon as their condition holds, so only a failing run takes this long.
const int kGuardMs = 30000;

// ZELM_TEST_FIXTURES must name the fixture folder. Unset, the path becomes "/lanbox.conf" and
// ReadFile returns an empty array.
QString Fixture(const QString& sName)
{
    return qEnvironmentVariable("ZELM_TEST_FIXTURES") + QLatin1Char('/') + sName;
}

// A file that cannot be opened reads as empty. The monitor test relies on this while it polls for
// a file its script has yet to write.
QByteArray ReadFile(const QString& sPath)
{
    QFile f(sPath);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString SetupPath()
{
    return QString::fromStdString(SetupFilePath());
}

// The folder is made first because QFile::open creates no directories. The file is closed on
// return, so the text is on disk before a dialog starts.
void InstallSetup(const QByteArray& baText)
{
    QDir().mkpath(QFileInfo(SetupPath()).path());
    QFile f(SetupPath());
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(baText);
}

QString TracePath()
{
    return QDir::current().absoluteFilePath("lanbox_trace.txt");
}

// "address#instance" of each record, in list order.
QStringList Records(const CardList& list)
{
    QStringList listOut;
    for (const CARDINFO* p : list)
        listOut << QString("%1#%2").arg(QString(p->pszIP)).arg(p->lInstance);
    return listOut;
}

// The cache sections as "address#instance".
QStringList CacheEntries()
{
    // Taken from ReadRemoteCardCache and not from the dialog's lists, so a test can tell what is
    // stored from what is shown.
    QStringList list;
    for (const REMOTECACHEENTRY& st : ReadRemoteCardCache())
        list << QString("%1#%2").arg(QString(st.sAddress)).arg(st.dwInstance);
    return list;
}

bool IsListed(const CZelMControl& rDlg, const CARDINFO* pstCard)
{
    for (const CardList* plist : {&rDlg.LocalCards(), &rDlg.RemoteCards(), &rDlg.CachedCards()}) {
        for (const CARDINFO* p : *plist) {
            if (p == pstCard)
                return true;
        }
    }
    return false;
}

void MakeCurrent(CZelMControl& rDlg, QTreeWidgetItem* poItem)
{
    // Qt keeps the current item and the selection apart. Clearing first and selecting explicitly
    // leaves poItem as both, with no other row selected.
    rDlg.m_poCards->clearSelection();
    rDlg.m_poCards->setCurrentItem(poItem);
    poItem->setSelected(true);
}

// Walks the whole tree and returns the first host row with this key, or null, which the removal
// test takes as proof that the host is gone.
QTreeWidgetItem* HostNode(CZelMControl& rDlg, const QString& sKey)
{
    for (QTreeWidgetItemIterator it(rDlg.m_poCards); *it; ++it) {
        if ((*it)->type() == ITEMTYPE_HOST && (*it)->data(0, ROLE_HOSTKEY).toString() == sKey)
            return *it;
    }
    return nullptr;
}

// Quit as the Quit button does, inside the application's loop that it ends.
void Quit(CZelMControl& rDlg)
{
    // Queued so that the slot runs once exec() is under way; called directly, it would have no
    // running loop to end.
    QTimer::singleShot(0, &rDlg, &CZelMControl::slOnQuitClicked);
    QTimer oGuard;
    // If the quit does not end the loop, the guard leaves it with 99, and the comparison with 0
    // fails instead of the test hanging.
    QObject::connect(&oGuard, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    oGuard.start(kGuardMs);
    QCOMPARE(QCoreApplication::exec(), 0);
}

// Records what the desktop is asked to open.
class CUrlRecorder : public QObject {
    Q_OBJECT
public:
    QList<QUrl> listUrls;
public slots:
    // setUrlHandler finds this by its name, "open", so it must stay a slot with a single QUrl
    // parameter.
    void open(const QUrl& oUrl) { listUrls << oUrl; }
};

// A macro because QSKIP returns from the function it stands in; inside a helper it would leave
// only the helper. Use it after Start, which fills the list it looks at.
#define SkipWithoutDriverAtStart()                                  \
    do {                                                            \
        if (DriverMissingAtStart())                                 \
            QSKIP("the driver library cannot be loaded");           \
    } while (0)

} // namespace

// Each test holds its dialog in a local variable, so the dialog is gone before cleanup drops the
// answerer that replies to its boxes.
class TstLanBox : public QObject {
    Q_OBJECT

    std::unique_ptr<CZelMControl> Start(const QByteArray& baSetup, bool bKeepSetup = false);
    // True when the last start could not load the stand-in driver.
    bool DriverMissingAtStart() const
    {
        // The entries read "title: text", so the anchor matches the title of a box and not a
        // mention of it in some other text.
        return !m_listStartSeen.filter(QRegularExpression("^Driver Library Error")).isEmpty();
    }
    // Runs "Add Tarvio manually" with the model TV2.123-16 (four cards) at the typed address.
    void AddManually(CZelMControl& rDlg, const QString& sTyped);

    // Replies to the boxes from listReplies and records what was shown. Take hands the record over
    // and empties it, while Seen only looks.
    std::unique_ptr<CUiAnswerer> m_poUi;
    QStringList m_listStartSeen;   // what the last start showed
    QTemporaryDir m_oBin;

private slots:
    void init();
    void cleanup();

    void addByAddressTwice();
    void oneRecordPerCard_data();
    void oneRecordPerCard();
    void removeBox();
    void removeWithoutBoxChangesNothing();
    void wakeOffBox();
    void webInterfaceAndMonitor();
    void mappedRemoteCardSurvivesRestart();
    void stoppedStartKeepsStoredTables();
};

// Runs before every test function and data row. The old trace is deleted so that a call found in
// it cannot stem from an earlier test.
void TstLanBox::init()
{
    m_poUi.reset(new CUiAnswerer);
    QFile::remove(TracePath());
    qputenv("ZELM_SIM_TRACE", TracePath().toLocal8Bit());
    qputenv("ZELM_SIM_CONFIG", Fixture("lanbox.conf").toLocal8Bit());
}

// Runs after a failed test too, so a write failure armed by stoppedStartKeepsStoredTables cannot
// reach the next test.
void TstLanBox::cleanup()
{
    m_poUi.reset();
    SetupFailWriteForTest(0);
}

std::unique_ptr<CZelMControl> TstLanBox::Start(const QByteArray& baSetup, bool bKeepSetup)
{
    // With bKeepSetup the text is ignored and the program starts on the file as it stands, as
    // after a restart.
    if (!bKeepSetup)
        InstallSetup(baSetup);
    bool bStartError = false;
    std::unique_ptr<CZelMControl> poDlg(new CZelMControl(&bStartError, 0));
    // Takes the boxes of the start away, so what m_poUi holds afterwards comes from the test's own
    // actions.
    m_listStartSeen = m_poUi->Take();
    return poDlg;
}

// The click on the button returns only when the modal dialog has closed, so a timer started
// beforehand has to fill it in from within the dialog's own event loop.
void TstLanBox::AddManually(CZelMControl& rDlg, const QString& sTyped)
{
    bool bAnswered = false;
    QTimer oAnswer;
    QObject::connect(&oAnswer, &QTimer::timeout, [&]() {
        auto* poDialog = qobject_cast<CDlgTarvioManualIP*>(QApplication::activeModalWidget());
        // Ticks that come before the dialog is visible, or while another modal widget is active,
        // are passed over.
        if (bAnswered || !poDialog || !poDialog->isVisible())
            return;
        // Set before the fields are filled, so a further tick cannot answer the dialog a second
        // time.
        bAnswered = true;
        poDialog->poComboBoxTarvioSeries->setCurrentText("TV2");
        poDialog->poComboBoxTarvioFamilyAndSpeed->setCurrentText("123");
        poDialog->poComboBoxTarvioChannels->setCurrentText("16");
        QTest::keyClicks(poDialog->poLineEditIP, sTyped);
        poDialog->poButtonBox->button(QDialogButtonBox::Ok)->click();
    });
    oAnswer.start(10);
    rDlg.m_poButtonAddTarvioManually->click();
    // Still false here means that the click returned without the dialog ever having been answered.
    QVERIFY(bAnswered);
    // A wait cursor set during the search must have been taken back by now.
    QVERIFY(!QApplication::overrideCursor());
}

void TstLanBox::addByAddressTwice()
{
    auto poDlg = Start(ReadFile(Fixture("lanbox_cache.conf")));
    SkipWithoutDriverAtStart();
    QVERIFY(poDlg->m_poButtonAddTarvioManually->isEnabled());
    AddManually(*poDlg, "10.1.2.3");
    QCOMPARE(Records(poDlg->RemoteCards()), QStringList({"10.1.2.3#0", "10.1.2.3#1", "10.1.2.3#2", "10.1.2.3#3"}));
    QCOMPARE(poDlg->RemoteCards().at(3)->lSerialNumber, 93004);
    QCOMPARE(CacheEntries(),
             QStringList({"10.1.2.3#0", "10.1.2.3#1", "10.1.2.3#2", "10.1.2.3#3", "10.0.0.10#0", "10.0.0.30#0"}));

    // The same box again, typed with a leading zero: nothing is opened twice or cached twice.
    AddManually(*poDlg, "10.1.2.03");
    QCOMPARE(Records(poDlg->RemoteCards()), QStringList({"10.1.2.3#0", "10.1.2.3#1", "10.1.2.3#2", "10.1.2.3#3"}));
    QCOMPARE(CacheEntries().size(), 6);
    QVERIFY(HostNode(*poDlg, "10.1.2.3"));
    QVERIFY(m_poUi->Seen().isEmpty());
}

void TstLanBox::oneRecordPerCard_data()
{
    QTest::addColumn<QString>("action");   // "add": the box 10.0.0.10 by address; "reopen": Update cached card
    QTest::addColumn<bool>("all");         // reopen on the Remote root, else on the first cached card
    QTest::addColumn<QStringList>("remote");
    QTest::addColumn<QStringList>("cached");
    QTest::newRow("box of a cached card added by address")
        << "add" << false << QStringList("10.0.0.10#0") << QStringList("10.0.0.30#0");
    QTest::newRow("one of two entries of a card reopened")
        << "reopen" << false << QStringList("10.0.0.10#0") << QStringList("10.0.0.30#0");
    // From the root all three entries are tried, yet only two cards may become remote because the
    // third entry names one that is open by then.
    QTest::newRow("both entries of a card reopened")
        << "reopen" << true << QStringList({"10.0.0.10#0", "10.0.0.30#0"}) << QStringList();
}

// A card is one record at a time: one that becomes remote leaves the cached
// list, and a card open already is not opened again.
void TstLanBox::oneRecordPerCard()
{
    QFETCH(QString, action);
    QFETCH(bool, all);
    QFETCH(QStringList, remote);
    QFETCH(QStringList, cached);
    QByteArray baSetup = ReadFile(Fixture("lanbox_cache.conf"));
    // An older cache could name a card twice.
    if (action == "reopen")
        baSetup += "\n[Remote Card # 03]\nNIC = 0\nIP = 10.0.0.10\nInst = 0\nType = 602130\nSN = 93101\n";
    auto poDlg = Start(baSetup);
    SkipWithoutDriverAtStart();
    if (action == "add") {
        AddManually(*poDlg, "10.0.0.10");
    } else {
        QCOMPARE(Records(poDlg->CachedCards()), QStringList({"10.0.0.10#0", "10.0.0.30#0", "10.0.0.10#0"}));
        QTreeWidgetItem* poCached = poDlg->CachedCards().first()->poCardItem;
        MakeCurrent(*poDlg, all ? poCached->parent()->parent() : poCached);
        poDlg->m_poButtonUpdateCached->click();
    }
    QCOMPARE(Records(poDlg->RemoteCards()), remote);
    QCOMPARE(Records(poDlg->CachedCards()), cached);
    // The tree shows each card once.
    QStringList listRows;
    for (QTreeWidgetItemIterator it(poDlg->m_poCards); *it; ++it) {
        if ((*it)->type() == ITEMTYPE_CARD || (*it)->type() == ITEMTYPE_CACHEDCARD)
            listRows << (*it)->text(1);
    }
    listRows.sort();
    QCOMPARE(listRows, QStringList({"sn 91930", "sn 93101"}));
    QVERIFY(!poDlg->CurrentCard() || IsListed(*poDlg, poDlg->CurrentCard()));
}

void TstLanBox::removeBox()
{
    auto poDlg = Start(ReadFile(Fixture("lanbox_cache.conf")));
    SkipWithoutDriverAtStart();
    AddManually(*poDlg, "10.1.2.3");
    const QByteArray baBefore = ReadFile(SetupPath());

    // No keeps everything.
    MakeCurrent(*poDlg, poDlg->RemoteCards().at(1)->poCardItem);
    QCOMPARE(poDlg->m_poButtonDelete->text(), QStringLiteral("Remove Device"));
    QVERIFY(poDlg->m_poButtonDelete->isEnabled());
    m_poUi->listReplies << CUiReply(QMessageBox::No);
    poDlg->m_poButtonDelete->click();
    QCOMPARE(m_poUi->Take(), QStringList("Remove Tarvio: Do you really want to remove this Tarvio from the list?"));
    QCOMPARE(poDlg->RemoteCards().size(), 4);
    QCOMPARE(ReadFile(SetupPath()), baBefore);

    // Yes from the box's data row removes all four cards, and only them.
    QTreeWidgetItem* poBoxRow = FindDescendantOfType(HostNode(*poDlg, "10.1.2.3"), ITEMTYPE_BOXINFO, 0);
    QVERIFY(poBoxRow);
    MakeCurrent(*poDlg, poBoxRow);
    QVERIFY(!poDlg->CurrentCard());
    m_poUi->listReplies << CUiReply(QMessageBox::Yes);
    poDlg->slRemoveTarvio();
    QVERIFY(poDlg->RemoteCards().isEmpty());
    QCOMPARE(Records(poDlg->CachedCards()), QStringList({"10.0.0.10#0", "10.0.0.30#0"}));
    QCOMPARE(CacheEntries(), QStringList({"10.0.0.10#0", "10.0.0.30#0"}));
    QVERIFY(!HostNode(*poDlg, "10.1.2.3"));
    QVERIFY(!poDlg->CurrentCard() || IsListed(*poDlg, poDlg->CurrentCard()));

    // The same with a card of the box current.
    AddManually(*poDlg, "10.1.2.3");
    MakeCurrent(*poDlg, poDlg->RemoteCards().at(2)->poCardItem);
    m_poUi->listReplies << CUiReply(QMessageBox::Yes);
    poDlg->m_poButtonDelete->click();
    QVERIFY(poDlg->RemoteCards().isEmpty());
    QCOMPARE(CacheEntries(), QStringList({"10.0.0.10#0", "10.0.0.30#0"}));
    QVERIFY(!poDlg->CurrentCard() || IsListed(*poDlg, poDlg->CurrentCard()));
}

// A host of cached cards only, or no host at all: the records and the file stay.
void TstLanBox::removeWithoutBoxChangesNothing()
{
    auto poDlg = Start(ReadFile(Fixture("lanbox_cache.conf")));
    SkipWithoutDriverAtStart();
    const QByteArray baBefore = ReadFile(SetupPath());
    for (QTreeWidgetItem* poItem : {HostNode(*poDlg, "10.0.0.10"), poDlg->m_poCards->topLevelItem(0)}) {
        QVERIFY(poItem);
        MakeCurrent(*poDlg, poItem);
        m_poUi->listReplies << CUiReply(QMessageBox::Yes);
        poDlg->slRemoveTarvio();
        QCOMPARE(m_poUi->Take().size(), 1);
        QCOMPARE(poDlg->CachedCards().size(), 2);
        QCOMPARE(ReadFile(SetupPath()), baBefore);
    }
}

void TstLanBox::wakeOffBox()
{
    auto poDlg = Start(ReadFile(Fixture("lanbox_cache.conf")));
    SkipWithoutDriverAtStart();
    CARDINFO* pstOff = poDlg->CachedCards().at(1);
    QCOMPARE(QString(pstOff->pszIP), QStringLiteral("10.0.0.30"));
    MakeCurrent(*poDlg, pstOff->poCardItem);
    QCOMPARE(poDlg->CurrentCard(), pstOff);
    poDlg->slWakeOnLAN();
    QVERIFY(m_poUi->Seen().isEmpty());
    const QByteArray baTrace = ReadFile(TracePath());
    QVERIFY2(baTrace.contains("zelm_dwSetParam_i64 h=0 reg=400007 val=" + QByteArray::number(0x025A01005030LL)),
             baTrace.right(400).constData());

    // The box answers the next discovery.
    poDlg->slDiscovery();
    QTRY_VERIFY_WITH_TIMEOUT(!poDlg->IsDiscoveryRunning(), kGuardMs);
    QVERIFY(Records(poDlg->RemoteCards()).contains("10.0.0.30#0"));
}

void TstLanBox::webInterfaceAndMonitor()
{
    auto poDlg = Start(ReadFile(Fixture("lanbox_cache.conf")));
    SkipWithoutDriverAtStart();

    CUrlRecorder oRecorder;
    // Set before the first call so that no real browser opens, and removed again below because the
    // recorder is local to this test.
    QDesktopServices::setUrlHandler("http", &oRecorder, "open");
    poDlg->slOpenTarvioWebInterface("10.0.0.10");
    // An address with a path and a query is refused as a whole, not cut down to its valid part:
    // one URL is recorded and one box appears.
    poDlg->slOpenTarvioWebInterface("10.0.0.10/../x?y");
    QDesktopServices::unsetUrlHandler("http");
    QCOMPARE(oRecorder.listUrls, QList<QUrl>({QUrl("http://10.0.0.10")}));
    QCOMPARE(m_poUi->Take(),
             QStringList("Open Web Interface: \"10.0.0.10/../x?y\" is not a valid address of a Tarvio."));

    // A monitor that writes down its arguments.
    const QString sRecord = m_oBin.filePath("monitor_args.txt");
    // The dialog looks for the program by this name on PATH, so the script must bear it.
    const QString sScript = m_oBin.filePath("TarvioMonitor");
    {
        QFile f(sScript);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Each argument goes on its own line in brackets, which would reveal a split or extra one.
        // The text is written to a ".tmp" file and then renamed, so the poll below never sees half
        // of it.
        f.write("#!/bin/sh\nfor a in \"$@\"; do echo \"[$a]\"; done > \"" + sRecord.toLocal8Bit() + ".tmp\"\nmv \""
                + sRecord.toLocal8Bit() + ".tmp\" \"" + sRecord.toLocal8Bit() + "\"\n");
        // Closed before it is run, since Linux refuses to execute a file that is still open for
        // writing.
        f.close();
        QVERIFY(f.setPermissions(f.permissions() | QFileDevice::ExeOwner));
    }
    const QByteArray baPath = qgetenv("PATH");
    // The folder goes in front and the old path stays, as the script itself needs mv.
    qputenv("PATH", m_oBin.path().toLocal8Bit() + ":" + baPath);
    poDlg->slOpenTarvioMonitor("10.0.0.10");
    poDlg->slOpenTarvioMonitor("-e;reboot");
    // The monitor is a separate process and may finish later, hence the poll. One line also shows
    // that the refused address did not start it with its own argument.
    QTRY_COMPARE_WITH_TIMEOUT(ReadFile(sRecord), QByteArray("[10.0.0.10]\n"), kGuardMs);
    QCOMPARE(m_poUi->Take(),
             QStringList("Start Tarvio Monitor: \"-e;reboot\" is not a valid address of a Tarvio."));

    // Without the program on the search path.
    qputenv("PATH", "/nonexistent");
    poDlg->slOpenTarvioMonitor("10.0.0.10");
    // Restored at once, because the environment belongs to the whole process and later tests share
    // it.
    qputenv("PATH", baPath);
    poDlg->slOpenTarvioMonitorDummy();
    QCOMPARE(m_poUi->Take(&CSeenUi::IconTitleText),
             QStringList({"critical|Error|Could not start Tarvio Monitor",
                          "critical|Tarvio firmware too old|The Tarvio Monitor requires at least Tarvio firmware V13."}));
}

void TstLanBox::mappedRemoteCardSurvivesRestart()
{
    const QString sVISA = QStringLiteral("TCPIP[0]::10.0.0.10::inst0::INSTR");
    {
        auto poDlg = Start(ReadFile(Fixture("lanbox_cache.conf")));
        SkipWithoutDriverAtStart();
        MakeCurrent(*poDlg, poDlg->CachedCards().at(0)->poCardItem);
        poDlg->slDevMappingRemoteCard();
        poDlg->slDevMappingRemoteCard();
        QCOMPARE(m_poUi->Take(&CSeenUi::IconTitleText),
                 QStringList({"information|Device Mapping|Device is added to the remote mapping list",
                              "warning|Device Mapping|Device already mapped"}));
        // An open card of the same box is named by the same string.
        poDlg->slDiscovery();
        QTRY_VERIFY_WITH_TIMEOUT(!poDlg->IsDiscoveryRunning(), kGuardMs);
        m_poUi->Take();
        MakeCurrent(*poDlg, poDlg->RemoteCards().at(0)->poCardItem);
        QCOMPARE(QString(poDlg->CurrentCard()->pszIP), QStringLiteral("10.0.0.10"));
        poDlg->slDevMappingRemoteCard();
        QCOMPARE(m_poUi->Take(), QStringList("Device Mapping: Device already mapped"));
        QCOMPARE(poDlg->poTableWidgetMapDevRemote->rowCount(), 1);
        Quit(*poDlg);
        QVERIFY(m_poUi->Seen().isEmpty());
    }
    QVERIFY(ReadFile(SetupPath()).contains("\n[DevMap Remote]\nremote0 = " + sVISA.toLatin1() + "\n"));

    auto poDlg = Start(QByteArray(), true);
    QTableWidget* poRemote = poDlg->poTableWidgetMapDevRemote;
    QCOMPARE(poRemote->rowCount(), 1);
    QCOMPARE(poRemote->verticalHeaderItem(0)->text(), QStringLiteral("zelm0"));
    QCOMPARE(poRemote->item(0, 0)->data(Qt::UserRole).toString(), sVISA);
    QVERIFY(poRemote->item(0, 0)->text().endsWith(" SN 93101"));
    QVERIFY(m_poUi->Seen().isEmpty());
}

// A start that ends at the setup check has no tables to store.
void TstLanBox::stoppedStartKeepsStoredTables()
{
    QByteArray baSetup = ReadFile(Fixture("lanbox_cache.conf"));
    // QByteArray::replace does nothing when the text is absent, so the fixture must contain these
    // exact lines for both start-up writes to take place.
    baSetup.replace("Device Mapping = 0", "Device Mapping = 1");
    baSetup.replace("\n[Debug]\nLogLevel = 1\n", "");
    // The local names are swapped on purpose: a default table, which maps zelm0 to zelm0, would
    // differ from this one if it were stored over it.
    baSetup += "\n[DevMap Local]\nzelm0 = zelm1\nzelm1 = zelm0\n\n[DevMap Remote]\nremote0 = TCPIP[0]::10.0.0.10::inst0::INSTR\n";
    InstallSetup(baSetup);
    // The first write switches the mapping off for the driver, the second would create "Debug".
    SetupFailWriteForTest(2);
    auto poDlg = Start(QByteArray(), true);
    // Writing must work again before the quit, which has to put "Device Mapping = 1" back.
    SetupFailWriteForTest(0);
    QCOMPARE(m_listStartSeen, QStringList("Setup: Read of current setup failed"));
    Quit(*poDlg);
    poDlg.reset();
    // Compared byte for byte after the dialog is gone: the mapping is back at 1, both tables are
    // intact and no "Debug" section was added.
    QCOMPARE(ReadFile(SetupPath()), baSetup);
}

// The dialog is made of widgets, so the test needs the QApplication that this macro creates.
QTEST_MAIN(TstLanBox)
#include "tst_lanbox.moc"
