// Discovery, remote and cached cards, identification, copy and hub disabling in
// the main dialog, against small fixture labs of the stand-in driver.
#include <QtTest>

#include <QAbstractEventDispatcher>
#include <QClipboard>
#include <QProgressDialog>
#include <QTreeWidgetItemIterator>
#include <memory>

#include "devices/carddetails.h"
#include "devices/devicetree.h"
#include "binding/drvlib.h"
#include "program/links.h"
#include "mainwindow/zelmcontrol.h"
#include "remote/remotecache.h"
#include "setupfile/setupfile.h"
#include "uianswerer.h"
#include "versioncheckoff.h"

namespace {

const int kDiscoveryGuardMs = 30000;

QString Fixture(const QString& sName)
{
    return qEnvironmentVariable("ZELM_TEST_FIXTURES") + QLatin1Char('/') + sName;
}

QByteArray ReadFile(const QString& sPath)
{
    QFile f(sPath);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString TracePath()
{
    return QDir::current().absoluteFilePath("trace.txt");
}

// The LED writes of the trace so far: "201500=1", "400009=0", ...
QStringList LedWrites()
{
    QStringList list;
    const QRegularExpression oLine("zelm_dwSetParam_i32 h=\\d+ reg=(201500|400009) val=(\\d+)");
    for (const QByteArray& sLine : ReadFile(TracePath()).split('\n')) {
        const QRegularExpressionMatch m = oLine.match(QString::fromLatin1(sLine));
        if (m.hasMatch())
            list << m.captured(1) + "=" + m.captured(2);
    }
    return list;
}

QStringList Records(const CardList& list)
{
    QStringList listOut;
    for (const CARDINFO* p : list)
        listOut << QString("%1#%2 %3%4").arg(QString(p->pszIP)).arg(p->lInstance).arg(p->lSerialNumber)
                       .arg(p->bNetworkTimeout ? " timeout" : "");
    return listOut;
}

QTreeWidgetItem* HostNode(CZelMControl& rDlg, const QString& sKey)
{
    for (QTreeWidgetItemIterator it(rDlg.m_poCards); *it; ++it) {
        if ((*it)->type() == ITEMTYPE_HOST && (*it)->data(0, ROLE_HOSTKEY).toString() == sKey)
            return *it;
    }
    return nullptr;
}

CARDINFO* RemoteRecord(CZelMControl& rDlg, const char* pszIP, int lInstance)
{
    for (CARDINFO* p : rDlg.RemoteCards()) {
        if (p->pszIP == pszIP && p->lInstance == lInstance)
            return p;
    }
    return nullptr;
}

// Quit as the Quit button does, inside the application's loop that it ends
// (outside one, the end request would end every later message box at once).
void Quit(CZelMControl& rDlg)
{
    QTimer::singleShot(0, &rDlg, &CZelMControl::slOnQuitClicked);
    QTimer oGuard;
    QObject::connect(&oGuard, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    oGuard.start(kDiscoveryGuardMs);
    QCOMPARE(QCoreApplication::exec(), 0);
}

// What of a discovery's progress display outlives its end: the window, its ticks.
QStringList DiscoveryLeftovers(CZelMControl& rDlg)
{
    QStringList list;
    if (rDlg.DiscoveryProgress() && rDlg.DiscoveryProgress()->isVisible())
        list << "progress window";
    if (!QAbstractEventDispatcher::instance()->registeredTimers(&rDlg).isEmpty())
        list << "ticks";
    return list;
}

void MakeCurrent(CZelMControl& rDlg, QTreeWidgetItem* poItem)
{
    rDlg.m_poCards->clearSelection();
    rDlg.m_poCards->setCurrentItem(poItem);
    poItem->setSelected(true);
}

} // namespace

class TstRemoteDialog : public QObject {
    Q_OBJECT

private:
    // A new main dialog on this lab and setup file (the library loads afresh).
    std::unique_ptr<CZelMControl> Start(const char* pszLab, const QByteArray& baSetup = QByteArray());
    void Discover(CZelMControl& rDlg);

    std::unique_ptr<CUiAnswerer> m_poUi;

private slots:
    void init();
    void cleanup();

    void discoveryOnLab();
    void discoveryEndsItsProgress_data();
    void discoveryEndsItsProgress();
    void nothingFound_data();
    void nothingFound();
    void timeoutKeepsCachedData();
    void quitDuringLongDiscovery();
    void cachedCards();
    void identification();
    void copies();
    void hexasync();
};

void TstRemoteDialog::init()
{
    m_poUi.reset(new CUiAnswerer);
    QFile::remove(TracePath());
    qputenv("ZELM_SIM_TRACE", TracePath().toLocal8Bit());
}

void TstRemoteDialog::cleanup()
{
    m_poUi.reset();
}

std::unique_ptr<CZelMControl> TstRemoteDialog::Start(const char* pszLab, const QByteArray& baSetup)
{
    qputenv("ZELM_SIM_CONFIG", Fixture(pszLab).toLocal8Bit());
    const QString sSetup = QString::fromStdString(SetupFilePath());
    QDir().mkpath(QFileInfo(sSetup).path());
    QFile::remove(sSetup);
    if (!baSetup.isEmpty()) {
        QFile f(sSetup);
        if (f.open(QIODevice::WriteOnly))
            f.write(baSetup);
    }
    bool bStartError = false;
    std::unique_ptr<CZelMControl> poDlg(new CZelMControl(&bStartError, 0));
    m_poUi->listSeen.clear();
    return poDlg;
}

void TstRemoteDialog::Discover(CZelMControl& rDlg)
{
    rDlg.slDiscovery();
    QTRY_VERIFY_WITH_TIMEOUT(!rDlg.IsDiscoveryRunning(), kDiscoveryGuardMs);
}

void TstRemoteDialog::discoveryOnLab()
{
    auto poDlg = Start("lab.conf");
    SkipWithoutDriver(*m_poUi);
    poDlg->slDiscovery();
    QVERIFY(poDlg->IsDiscoveryRunning());
    QVERIFY(!poDlg->m_poTab->isEnabled());
    QVERIFY(!poDlg->m_poButtonDiscovery->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(!poDlg->IsDiscoveryRunning(), kDiscoveryGuardMs);
    QVERIFY(poDlg->m_poTab->isEnabled());
    QVERIFY(poDlg->m_poButtonDiscovery->isEnabled());
    QVERIFY(!poDlg->Discovery().Buffers());

    // The box and the server, sorted by address text (10.0.0.10 before 10.0.0.2);
    // the box that is off, the empty box and the other maker's device give no record.
    QCOMPARE(Records(poDlg->RemoteCards()),
             QStringList({"10.0.0.10#0 71901", "10.0.0.10#1 71902", "10.0.0.2#0 71350", "10.0.0.2#1 71351"}));
    const CARDINFO* pstBox0 = RemoteRecord(*poDlg, "10.0.0.10", 0);
    const CARDINFO* pstBox1 = RemoteRecord(*poDlg, "10.0.0.10", 1);
    QCOMPARE(pstBox0->pstBoxInfo, pstBox1);
    QCOMPARE(pstBox1->pstBoxInfo, pstBox1);
    QCOMPARE(pstBox0->lBoxSerial, 20517);
    QCOMPARE(pstBox0->llBoxMac, int64_t(0x025A01005015));
    QVERIFY(!RemoteRecord(*poDlg, "10.0.0.2", 0)->pstBoxInfo);
    QCOMPARE(RemoteRecord(*poDlg, "10.0.0.2", 0)->lBoxType, 0);
    for (const CARDINFO* p : poDlg->RemoteCards())
        QVERIFY(!p->hDrv);

    // The hub of the box's first card: both cards on it, named by their instance.
    QVERIFY(pstBox0->bHubCarrier);
    QCOMPARE(pstBox0->lSyncError, 0);
    QCOMPARE(pstBox0->lHubCardCount, 8);
    QCOMPARE(pstBox0->lHubCardIndex[0], 0);
    QCOMPARE(pstBox0->lHubCardIndex[1], 1);
    QCOMPARE(pstBox0->lHubCardIndex[2], -1);

    // One warning, for the box without a card, as rich text.
    QCOMPARE(m_poUi->listSeen.size(), 1);
    const CSeenUi stSeen = m_poUi->listSeen.first();
    QCOMPARE(stSeen.eIcon, QMessageBox::Warning);
    QCOMPARE(stSeen.sTitle, QString("Non-working Tarvio or remote card found"));
    QCOMPARE(stSeen.sText, QString("Discovery detected a Tarvio or remote server at the following IP(s):"
                                   "<div style=\"margin-left: 20px;\">10.0.0.40</div>"
                                   "<br/><div style=\"margin-left: 0px;\">but no cards where found at that IP.</div>"));
    QVERIFY(!stSeen.bPlainText);

    // The tree: the box node shows the model, the server its address.
    QTreeWidgetItem* poBox = HostNode(*poDlg, "10.0.0.10");
    QVERIFY(poBox);
    QCOMPARE(poBox->text(0), CCardDetails::BoxModelText(0x03024004, false));
    QCOMPARE(poBox->text(1), QString("sn 20517"));
    QVERIFY(HostNode(*poDlg, "10.0.0.2"));

    // The cache holds what was found; the log level is 0 after the discovery.
    QCOMPARE(ReadRemoteCardCache().size(), 4);
    QCOMPARE(ReadRemoteCardCache().first().llBoxMac, int64_t(0x025A01005015));
    int32_t lLevel = -1;
    QCOMPARE(DrvLib_dwGetParam_i32(nullptr, REG_DRIVER_LOG_LEVEL, &lLevel), 0u);
    QCOMPARE(lLevel, 0);
}

void TstRemoteDialog::discoveryEndsItsProgress_data()
{
    QTest::addColumn<QString>("lab");
    QTest::addColumn<QStringList>("boxes");   // titles, in the order shown
    QTest::newRow("found") << "lanbox.conf" << QStringList();
    QTest::newRow("found, its card times out") << "timeout.conf" << QStringList("Driver Open");
    QTest::newRow("box without cards found") << "lab.conf" << QStringList("Non-working Tarvio or remote card found");
    QTest::newRow("nothing found") << "nothing.conf" << QStringList("No Tarvio or remote card found");
}

// Every box after a discovery is the active modal window (the answerer sees
// nothing else), the progress window is gone and no tick can bring it back.
void TstRemoteDialog::discoveryEndsItsProgress()
{
    QFETCH(QString, lab);
    QFETCH(QStringList, boxes);
    auto poDlg = Start(lab.toLatin1().constData());
    SkipWithoutDriver(*m_poUi);
    QStringList listAtBoxes;
    m_poUi->fnSeen = [&](const CSeenUi& stSeen) {
        listAtBoxes << stSeen.sTitle + ": " + DiscoveryLeftovers(*poDlg).join(", ");
    };
    Discover(*poDlg);
    m_poUi->fnSeen = nullptr;
    QStringList listExpected;
    for (const QString& sTitle : boxes)
        listExpected << sTitle + ": ";
    QCOMPARE(listAtBoxes, listExpected);
    QCOMPARE(DiscoveryLeftovers(*poDlg), QStringList());
}

void TstRemoteDialog::nothingFound_data()
{
    QTest::addColumn<QString>("lab");
    QTest::newRow("empty network") << "nothing.conf";
    QTest::newRow("discovery fails") << "failing.conf";
    QTest::newRow("other makers only") << "foreign.conf";
}

void TstRemoteDialog::nothingFound()
{
    QFETCH(QString, lab);
    auto poDlg = Start(lab.toLatin1().constData(), ReadFile(Fixture("cache_start.conf")));
    SkipWithoutDriver(*m_poUi);
    QCOMPARE(poDlg->CachedCards().size(), 4);
    Discover(*poDlg);
    QVERIFY(poDlg->RemoteCards().isEmpty());
    QVERIFY(poDlg->CachedCards().isEmpty());
    std::vector<std::string> vecNames;
    QVERIFY(SetupSectionNames(&vecNames));
    for (const std::string& s : vecNames)
        QVERIFY2(s.compare(0, 13, "Remote Card #") != 0, s.c_str());
    const QString sUrl = MakerSiteAddress() + "/en/digitizertarvio-lan-led-green-discovery-not-working";
    QCOMPARE(m_poUi->Seen(&CSeenUi::IconTitleText),
             QStringList("information|No Tarvio or remote card found|"
                         "Discovery could not detect any Tarvioes or remote cards.<br/>Please check if the Tarvio is "
                         "running and showing a green LAN LED, or that the Remote Server has been started.<br/><br/>"
                         "If you still cannot detect your device please check<br/><a href=\""
                         + sUrl + "\">" + sUrl + "</a><br/>for further information."));
}

void TstRemoteDialog::timeoutKeepsCachedData()
{
    auto poDlg = Start("timeout.conf", ReadFile(Fixture("cache_start.conf")));
    SkipWithoutDriver(*m_poUi);
    Discover(*poDlg);
    QCOMPARE(Records(poDlg->RemoteCards()), QStringList("10.0.0.10#0 71901 timeout"));
    const CARDINFO* p = poDlg->RemoteCards().first();
    QCOMPARE(p->lCardType, 476193);
    QVERIFY(qstrlen(p->szErrorText) > 0);
    QCOMPARE(m_poUi->Seen().size(), 1);
    QVERIFY(m_poUi->Seen().first().startsWith(
        "Driver Open: Open of card with handle TCPIP[0]::10.0.0.10::inst0::INSTR failed with error:\n"));
    QVERIFY(m_poUi->Seen().first().endsWith(
        "\n\nNetwork timeout. Please check if Tarvio or Remote Server has been started, and the LAN LED on "
        "Tarvioes is green"));
    // The rewritten cache still knows the card and its box (the MAC wakes it).
    const QVector<REMOTECACHEENTRY> listCache = ReadRemoteCardCache();
    QCOMPARE(listCache.size(), 1);
    QCOMPARE(listCache[0].lSerialNumber, 71901);
    QCOMPARE(listCache[0].llBoxMac, int64_t(0x025A01005015));
    QCOMPARE(listCache[0].lBoxType, 0x03024004);
}

// The progress stays up past its five ticks; a second discovery does not
// start; the quit waits for the driver call before the library goes.
void TstRemoteDialog::quitDuringLongDiscovery()
{
    auto poDlg = Start("slow.conf");
    SkipWithoutDriver(*m_poUi);
    // Five ticks well inside the discovery's two seconds.
    poDlg->SetDiscoveryTickMs(100);
    poDlg->slDiscovery();
    const char* const* ppszBuffers = poDlg->Discovery().Buffers();
    QVERIFY(ppszBuffers);
    QTRY_COMPARE_WITH_TIMEOUT(poDlg->DiscoveryProgress()->value(), 5, kDiscoveryGuardMs);
    // The fifth tick ends the count: none is pending, and the timer is gone.
    QCOMPARE(poDlg->DiscoveryTicks(), 0);
    QVERIFY(QAbstractEventDispatcher::instance()->registeredTimers(poDlg.get()).isEmpty());
    if (!poDlg->IsDiscoveryRunning())
        QSKIP("the machine was too busy to see the fifth tick before the discovery ended");
    QVERIFY(poDlg->DiscoveryProgress()->isVisible());
    poDlg->slDiscovery();
    QCOMPARE(poDlg->Discovery().Buffers(), ppszBuffers);
    QCOMPARE(poDlg->DiscoveryProgress()->value(), 5);
    Quit(*poDlg);
    QVERIFY(poDlg->Discovery().Watcher()->future().isFinished());
    QCOMPARE(DiscoveryLeftovers(*poDlg), QStringList());
    poDlg.reset();
}

void TstRemoteDialog::cachedCards()
{
    auto poDlg = Start("lab.conf", ReadFile(Fixture("cache_start.conf")));
    SkipWithoutDriver(*m_poUi);
    QCOMPARE(poDlg->CachedCards().size(), 4);

    // Italic rows below their hosts, the box model as the host's title.
    QTreeWidgetItem* poBox = HostNode(*poDlg, "10.0.0.10");
    QVERIFY(poBox);
    QVERIFY(!poBox->parent()->isHidden());
    QCOMPARE(poBox->text(0), CCardDetails::BoxModelText(0x03024004, false));
    QCOMPARE(poBox->childCount(), 3);
    QCOMPARE(poBox->child(0)->type(), int(ITEMTYPE_CACHEDCARD));
    QCOMPARE(poBox->child(0)->text(1), QString("sn 71901"));
    QVERIFY(poBox->child(0)->text(0).startsWith("Cached "));
    QVERIFY(poBox->child(0)->font(0).italic());
    QVERIFY(poBox->child(0)->font(1).italic());
    QCOMPARE(poDlg->CachedCards()[0]->poCardItem, poBox->child(0));
    QTreeWidgetItem* poOff = HostNode(*poDlg, "10.0.0.30");
    QVERIFY(poOff);

    // Update cached card on the Remote root: the box that is off times out and keeps its cached
    // type and serial number; the card its box no longer has gives no record and stays
    // remembered; the file stays as it is.
    MakeCurrent(*poDlg, poBox->parent());
    QVERIFY(poDlg->m_poButtonUpdateCached->isEnabled());
    poDlg->m_poButtonUpdateCached->click();
    QCOMPARE(Records(poDlg->RemoteCards()),
             QStringList({"10.0.0.10#0 71901", "10.0.0.10#1 71902", "10.0.0.30#0 91930 timeout"}));
    QCOMPARE(RemoteRecord(*poDlg, "10.0.0.30", 0)->lCardType, 602145);
    QCOMPARE(Records(poDlg->CachedCards()), QStringList("10.0.0.10#5 71909"));
    QVERIFY(poDlg->CachedCards()[0]->poCardItem);
    QCOMPARE(ReadFile(QString::fromStdString(SetupFilePath())).count("[Remote Card # "), 4);

    // F5 drops the remote cards; they come back as cached ones.
    QTest::keyClick(poDlg.get(), Qt::Key_F5);
    QVERIFY(poDlg->RemoteCards().isEmpty());
    QCOMPARE(poDlg->CachedCards().size(), 4);

    // The Delete button on the current cached card forgets it; no current card is left.
    poBox = HostNode(*poDlg, "10.0.0.10");
    MakeCurrent(*poDlg, poBox->child(0));
    QCOMPARE(poDlg->CurrentCard(), poDlg->CachedCards()[0]);
    QVERIFY(poDlg->m_poButtonDelete->isEnabled());
    QCOMPARE(poDlg->m_poButtonDelete->text(), QString("Delete cached card"));
    poDlg->m_poButtonDelete->click();
    QCOMPARE(Records(poDlg->CachedCards()),
             QStringList({"10.0.0.30#0 91930", "10.0.0.10#1 71902", "10.0.0.10#5 71909"}));
    QVERIFY(!poDlg->CurrentCard() || poDlg->CachedCards().contains(poDlg->CurrentCard()));
    QCOMPARE(Records(poDlg->CachedCards()).size(), ReadRemoteCardCache().size());
    QCOMPARE(ReadRemoteCardCache()[1].dwInstance, 1u);
}

void TstRemoteDialog::identification()
{
    auto poDlg = Start("lab.conf");
    SkipWithoutDriver(*m_poUi);
    Discover(*poDlg);
    QStringList listAtBox;
    m_poUi->fnSeen = [&listAtBox](const CSeenUi&) { listAtBox = LedWrites(); };

    struct {
        const char* pszIP;
        int lInstance;   // -1: the host node is current
        const char* pszSeen;
        QStringList listLed;
    } astRows[] = {
        {"10.0.0.10", 1, "Tarvio ID: The Tarvio LAN LED is blinking.%1", {"400009=1", "400009=0"}},
        {"10.0.0.10", -1, "Tarvio ID: The Tarvio LAN LED is blinking.%1", {"400009=1", "400009=0"}},
        {"10.0.0.2", 0, "Card ID: The card identification LED for %1 is blinking.", {"201500=1", "201500=0"}},
        {"10.0.0.2", 1, "Card ID: identification LED does not answer%1", {"201500=1", "201500=0"}},
    };
    for (const auto& stRow : astRows) {
        QFile::resize(TracePath(), 0);
        m_poUi->listSeen.clear();
        CARDINFO* pstCard = RemoteRecord(*poDlg, stRow.pszIP, qMax(0, stRow.lInstance));
        MakeCurrent(*poDlg, stRow.lInstance < 0 ? HostNode(*poDlg, stRow.pszIP) : pstCard->poCardItem);
        poDlg->slCardID();
        const QString sName = QString(stRow.pszSeen).contains(" for %1") ? QString(pstCard->pszDisplayName) : "";
        const QString sSeen = QString(stRow.pszSeen).arg(sName);
        QCOMPARE(m_poUi->Seen(), QStringList(sSeen));
        // The LED blinks while the box is open and is off afterwards, also after a failed start.
        QCOMPARE(listAtBox, stRow.listLed.mid(0, 1));
        QCOMPARE(LedWrites(), stRow.listLed);
    }
}

void TstRemoteDialog::copies()
{
    auto poDlg = Start("lab.conf");
    SkipWithoutDriver(*m_poUi);
    Discover(*poDlg);
    QClipboard* poClipboard = QApplication::clipboard();
    const struct {
        QTreeWidgetItem* poItem;
        const char* pszIP;
        const char* pszVISA;
    } astRows[] = {
        {HostNode(*poDlg, "10.0.0.2"), "10.0.0.2", "TCPIP::10.0.0.2::INSTR"},
        {HostNode(*poDlg, "10.0.0.10"), "10.0.0.10", "TCPIP::10.0.0.10::INSTR"},   // the title shows the model
        {RemoteRecord(*poDlg, "10.0.0.2", 0)->poCardItem, "untouched", "untouched"},
    };
    for (const auto& stRow : astRows) {
        MakeCurrent(*poDlg, stRow.poItem);
        poClipboard->setText("untouched");
        poDlg->slCopyIPAddress();
        QCOMPARE(poClipboard->text(), QString(stRow.pszIP));
        poClipboard->setText("untouched");
        poDlg->slCopyVISAString();
        QCOMPARE(poClipboard->text(), QString(stRow.pszVISA));
    }
}

void TstRemoteDialog::hexasync()
{
    auto poDlg = Start("hubs.conf");
    SkipWithoutDriver(*m_poUi);
    QList<QTreeWidgetItem*> listGroups;
    auto FindGroups = [&]() {
        listGroups.clear();
        for (QTreeWidgetItemIterator it(poDlg->m_poCards); *it; ++it) {
            if ((*it)->type() == ITEMTYPE_SYNCGROUP)
                listGroups << *it;
        }
    };
    FindGroups();
    QCOMPARE(listGroups.size(), 2);
    const int lSerial0 = listGroups[0]->data(0, ROLE_CARDINFO).toInt();
    const int lSerial1 = listGroups[1]->data(0, ROLE_CARDINFO).toInt();
    QCOMPARE(lSerial0, 71001);

    // Twice disabled: one mark, one entry; a card node changes nothing.
    MakeCurrent(*poDlg, listGroups[0]);
    poDlg->slDisableHexasync(true);
    poDlg->slDisableHexasync(true);
    QCOMPARE(listGroups[0]->text(0), QString("Sync Group0 (Disabled)"));
    QCOMPARE(listGroups[0]->foreground(0).color(), QColor(Qt::red));
    MakeCurrent(*poDlg, listGroups[1]);
    poDlg->slDisableHexasync(true);
    MakeCurrent(*poDlg, poDlg->LocalCards()[0]->poCardItem);
    poDlg->slDisableHexasync(true);
    QCOMPARE(poDlg->DisabledHexasync(), QVector<int32_t>({lSerial0, lSerial1}));

    // A rebuilt tree marks them again.
    emit poDlg->sigUpdateInfo();
    FindGroups();
    QCOMPARE(listGroups[1]->text(0), QString("Sync Group1 (Disabled)"));

    auto Section = [] {
        QStringList list;
        for (const char* pszKey : {"SN0", "SN1", "SN2"}) {
            uint32_t dw = 0;
            if (SetupReadInt("HexasyncDisabled", pszKey, &dw, 0, false) && dw)
                list << QString("%1=%2").arg(pszKey).arg(dw);
        }
        return list;
    };
    Quit(*poDlg);
    QCOMPARE(Section(), QStringList({QString("SN0=%1").arg(lSerial0), QString("SN1=%1").arg(lSerial1)}));

    // Enabled again: mark and entry go; the next quit leaves no stale key.
    MakeCurrent(*poDlg, listGroups[0]);
    poDlg->slDisableHexasync(false);
    QCOMPARE(listGroups[0]->text(0), QString("Sync Group0"));
    QCOMPARE(listGroups[0]->foreground(0).color(), QColor(Qt::black));
    Quit(*poDlg);
    QCOMPARE(Section(), QStringList(QString("SN0=%1").arg(lSerial1)));

    // The next start enables them all and says so.
    poDlg.reset();
    m_poUi->listSeen.clear();
    bool bStartError = false;
    poDlg.reset(new CZelMControl(&bStartError, 0));
    QVERIFY(!SetupSectionExists("HexasyncDisabled", false));
    QVERIFY(m_poUi->Seen().last().startsWith("All Hexa-Syncs enabled: All deactivated hexa-syncs were reactivated."));
}

QTEST_MAIN(TstRemoteDialog)
#include "tst_remotedialog.moc"
