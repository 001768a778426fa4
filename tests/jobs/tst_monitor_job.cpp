// The sensor monitor: value texts, which sensors a card shows, and the job on
// cards of the stand-in driver in this process (tree, saved text, a failing
// read in a loop, a quick cancel, the groups' expanded state across dialogs).
#include <QtTest>
#include <QtWidgets>

#include "binding/drvlib.h"
#include "jobs/monitor.h"
#include "program/globals.h"

namespace {

// The series sits in the type from bit 16 upwards, so 0x072210 is a card of series 7.
CARDINFO Card(int lIndex, int32_t lType)
{
    CARDINFO stCard;
    stCard.pszDeviceName = QByteArray("/dev/zelm") + QByteArray::number(lIndex);
    stCard.pszDisplayName = "card " + QByteArray::number(lIndex);
    stCard.lCardType = lType;
    return stCard;
}

// "Group: name = value; ..." of the visible groups; "Error: code" for the error row.
QString TreeState(QTreeWidget* poTree)
{
    // A top-level item without children is taken for the error row, whose code stands in column 1;
    // a group's values stand in column 1 of its children.
    QStringList list;
    for (int i = 0; i < poTree->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* poTop = poTree->topLevelItem(i);
        if (poTop->isHidden())
            continue;
        QStringList listRows;
        for (int j = 0; j < poTop->childCount(); ++j)
            listRows << poTop->child(j)->text(0) + " = " + poTop->child(j)->text(1);
        list << poTop->text(0) + ": " + (poTop->childCount() ? listRows.join("; ") : poTop->text(1));
    }
    return list.join(" | ");
}

// Each sensor reads "register name/unit/group", so "500027 Frontend Temperature/3/1" has unit 3
// and group 1. The list's order is kept, so a comparison checks that too.
QString Describe(const QVector<SENSORDESC>& vec)
{
    QStringList list;
    for (const SENSORDESC& st : vec)
        list << QString("%1 %2/%3/%4").arg(st.lRegister).arg(st.sName).arg(st.lUnit).arg(st.lGroup);
    return list.join(", ");
}

// The cast comes before the shift because bits such as 61 do not fit an int. Bits({1, 2}) is 6.
uint64_t Bits(std::initializer_list<int> list)
{
    uint64_t qw = 0;
    for (int l : list)
        qw |= uint64_t(1) << l;
    return qw;
}

} // namespace

// The driver is loaded once for all slots. The jobs update their dialogs while a slot waits in a
// QTRY macro, which runs the event loop; the expanded state of the groups is static and therefore
// carries over from one slot to the next.
class TstMonitorJob : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase() { DrvLib_vUnload(); }
    void format_data();
    void format();
    void sensorList_data();
    void sensorList();
    void standInCoversTheTable();
    void singleUpdateAndSavedText();
    void failingReadInALoop();
    void noSensorsOnOlderCards();
    void collapsedGroupSurvives();
};

void TstMonitorJob::initTestCase()
{
    qputenv("ZELM_SIM_CONFIG", ZELM_TEST_SOURCE_DIR "/tests/fixtures/jobs/monitor.conf");
    QCOMPARE(DrvLib_dwLoad(), uint32_t(DRV_LOAD_OK));
}

// Units 0 to 2 are given in thousandths and switch to the full unit once the magnitude reaches
// 1000; units 3 and 4 stay whole numbers. The number is padded on the left to six characters, and
// longer ones are not cut.
void TstMonitorJob::format_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("unit");
    QTest::addColumn<QString>("text");
    QTest::newRow("999 mV") << 999 << 0 << "999.00 mV";
    QTest::newRow("1000 mV") << 1000 << 0 << "  1.00 V";
    QTest::newRow("-1500 mA") << -1500 << 1 << " -1.50 A";
    QTest::newRow("-999 mA") << -999 << 1 << "-999.00 mA";
    QTest::newRow("28300 mW") << 28300 << 2 << " 28.30 W";
    QTest::newRow("temperature") << 45 << 3 << "    45 \u00B0C";
    QTest::newRow("fan") << 3120 << 4 << "  3120 RPM";
    // The magnitude 2147483648 does not fit in 32 bits, so taking the absolute value as an int32_t
    // would overflow. Divided by 1000 and rounded, the value becomes -2147483.65.
    QTest::newRow("lowest 32-bit value") << int(INT32_MIN) << 0 << "-2147483.65 V";
    QTest::newRow("highest 32-bit value") << int(INT32_MAX) << 4 << "2147483647 RPM";
    QTest::newRow("unknown unit") << 5 << 7 << "";
}

void TstMonitorJob::format()
{
    QFETCH(int, value);
    QFETCH(int, unit);
    QFETCH(QString, text);
    QCOMPARE(FormatSensorValue(value, unit), text);
}

void TstMonitorJob::sensorList_data()
{
    QTest::addColumn<quint64>("maskA");
    QTest::addColumn<quint64>("maskB");
    QTest::addColumn<int>("series");
    QTest::addColumn<int>("boxFw");   // -1: not in a LAN box
    QTest::addColumn<int>("boxType");
    QTest::addColumn<QString>("sensors");

    // Bits 1 and 2 of mask A stand for registers 500026 and 500027; the next rows keep this mask
    // and vary the series to show which names depend on it.
    const quint64 qwTemps = Bits({1, 2});
    // clang-format off
    QTest::newRow("Lu6 module temperatures") << qwTemps << quint64(0) << 7 << -1 << 0
        << "500026 ADC / DAC Temperature/3/1, 500027 Frontend Temperature/3/1";
    QTest::newRow("Lu9 like Lu6")            << qwTemps << quint64(0) << 8 << -1 << 0
        << "500026 ADC / DAC Temperature/3/1, 500027 Frontend Temperature/3/1";
    QTest::newRow("Ny3 names its modules")   << qwTemps << quint64(0) << 9 << -1 << 0
        << "500026 ModA Temperature/3/1, 500027 ModB Temperature/3/1";
    QTest::newRow("Ro4 power and clock")     << quint64(Bits({3, 61})) << quint64(0) << 10 << -1 << 0
        << "500090 Power Temperature/3/1, 500114 Clock Temperature/3/1";
    // Of these five bits just bit 1 yields a sensor on series 7, although bits 3 and 61 do so on
    // series 10 in the row above.
    QTest::newRow("series rows need their series") << quint64(Bits({1, 3, 32, 48, 61})) << quint64(0) << 7 << -1 << 0
        << "500026 ADC / DAC Temperature/3/1";
    // The register cannot be computed from the bit: counting on from bit 0 at 500025 would give
    // 500056 here.
    QTest::newRow("A 31 reads 500037")       << quint64(Bits({31})) << quint64(0) << 7 << -1 << 0 << "500037 ModB1/0/1";
    // The complement sets bits 17 to 63 of mask B; neither these nor the three bits of mask A may
    // produce a sensor.
    QTest::newRow("unused bits")             << quint64(Bits({6, 62, 63})) << ~quint64(0x1FFFF) << 9 << -1 << 0 << "";
    QTest::newRow("table order, not bit order") << quint64(Bits({12, 24, 25, 59, 60, 0})) << quint64(0) << 7 << -1 << 0
        << "500025 Base FPGA Temperature/3/0, 500008 Core/0/0, 500106 Core (remote)/0/0, 500105 Core/1/0, "
           "500021 Comp+/0/0, 500020 Comp-/0/0";
    // Mask B maps to two runs of registers: bit 10 is 500078 + 10, but bit 11 starts again at
    // 500107, which puts bit 16 at 500112.
    QTest::newRow("B runs")                  << quint64(0) << quint64(Bits({0, 10, 11, 16})) << 9 << -1 << 0
        << "500078 Mod0/0/1, 500088 Mod10/0/1, 500107 Mod11/0/1, 500112 Mod16/0/1";
    // Box sensors come from firmware and box type, not from the masks: none at 30, the temperature
    // at 40, and a fan as well at 70. The last row has a second fan because its type has 6 in the
    // top byte; the lower digits 1234 make no difference.
    QTest::newRow("box firmware 30")         << quint64(0) << quint64(0) << 9 << 30 << 0x06000000 << "";
    QTest::newRow("box firmware 40")         << quint64(0) << quint64(0) << 9 << 40 << 0x06000000
        << "400015 Temperature/3/2";
    QTest::newRow("box firmware 70")         << quint64(0) << quint64(Bits({0})) << 9 << 70 << 0x05000000
        << "500078 Mod0/0/1, 400015 Temperature/3/2, 400013 Fan0/4/2";
    QTest::newRow("box firmware 70, type 6") << quint64(Bits({57})) << quint64(0) << 9 << 70 << 0x06001234
        << "500092 Base Fan0/4/0, 400015 Temperature/3/2, 400013 Fan0/4/2, 400014 Fan1/4/2";
    // clang-format on
}

void TstMonitorJob::sensorList()
{
    QFETCH(quint64, maskA);
    QFETCH(quint64, maskB);
    QFETCH(int, series);
    QFETCH(int, boxFw);
    QFETCH(int, boxType);
    QFETCH(QString, sensors);

    // From a card record, as the worker builds it.
    CARDINFO stBox;
    // stBox has to outlive stCard, which just points to it. A firmware of -1 is copied too, but
    // then bRemote is false and the pointer null, so bInBox is false.
    stBox.lBoxFwVersion = boxFw;
    stBox.lBoxType = boxType;
    CARDINFO stCard = Card(0, series << 16);
    stCard.bRemote = boxFw >= 0;
    stCard.pstBoxInfo = boxFw >= 0 ? &stBox : nullptr;
    SENSORCARD st;
    st.qwMaskA = maskA;
    st.qwMaskB = maskB;
    st.lSeries = stCard.Series();
    st.bInBox = stCard.bRemote && stCard.pstBoxInfo;
    st.lBoxFwVersion = stBox.lBoxFwVersion;
    st.lBoxType = stBox.lBoxType;
    QCOMPARE(Describe(BuildSensorList(st)), sensors);
}

// The stand-in's cards of the series 7-10 answer every sensor they announce,
// and together they announce every row of the table; values drift slowly.
void TstMonitorJob::standInCoversTheTable()
{
    // With every mask bit set, the series alone decides which rows appear, so the union over
    // series 7 to 10 collects the rows of all four.
    SENSORCARD stAll;
    stAll.qwMaskA = ~uint64_t(0);
    stAll.qwMaskB = ~uint64_t(0);
    QSet<QString> setTable, setShown;
    for (int lSeries = 7; lSeries <= 10; ++lSeries) {
        stAll.lSeries = lSeries;
        for (const SENSORDESC& st : BuildSensorList(stAll))
            setTable << QString::number(st.lRegister) + " " + st.sName;
    }
    for (int lDevice = 3; lDevice <= 6; ++lDevice) {
        drv_handle h = DrvLib_hOpen(("/dev/zelm" + QByteArray::number(lDevice)).constData());
        QVERIFY(h);
        SENSORCARD st;
        int32_t lType = 0;
        int64_t llA = 0, llB = 0;
        QCOMPARE(DrvLib_dwGetParam_i32(h, REG_CARD_TYPE, &lType), 0u);
        QCOMPARE(DrvLib_dwGetParam_i64(h, REG_SENSOR_MASK_A, &llA), 0u);
        QCOMPARE(DrvLib_dwGetParam_i64(h, REG_SENSOR_MASK_B, &llB), 0u);
        // The driver call delivers the masks as signed 64-bit values; the cast keeps the bit
        // pattern, including bit 63.
        st.qwMaskA = static_cast<uint64_t>(llA);
        st.qwMaskB = static_cast<uint64_t>(llB);
        st.lSeries = CARDTYPE_SERIES(lType);
        for (const SENSORDESC& stSensor : BuildSensorList(st)) {
            setShown << QString::number(stSensor.lRegister) + " " + stSensor.sName;
            int32_t lFirst = 0, lValue = 0;
            QCOMPARE(DrvLib_dwGetParam_i32(h, stSensor.lRegister, &lFirst), 0u);
            // An unknown unit formats to an empty text and fails here, while a known one has at
            // least the six characters of the padded number.
            QVERIFY2(FormatSensorValue(lFirst, stSensor.lUnit).size() >= 6, qPrintable(stSensor.sName));
            bool bMoved = false;
            // Twelve further reads must differ from the first at least once, yet stay within 40 or
            // a twentieth of it, whichever is larger: 602 for a first value of 12040, 40 for one
            // of 45.
            for (int i = 0; i < 12; ++i) {
                QCOMPARE(DrvLib_dwGetParam_i32(h, stSensor.lRegister, &lValue), 0u);
                bMoved = bMoved || lValue != lFirst;
                QVERIFY2(qAbs(lValue - lFirst) <= qMax(40, qAbs(lFirst) / 20), qPrintable(stSensor.sName));
            }
            QVERIFY2(bMoved, qPrintable(stSensor.sName));
        }
        DrvLib_vClose(h);
    }
    // The difference is compared instead of the sizes, so a failure can print the rows that no
    // card announced.
    QCOMPARE(setTable - setShown, QSet<QString>());
}

void TstMonitorJob::singleUpdateAndSavedText()
{
    CARDINFO stCard = Card(0, 0x072210);
    CMonitor oJob(&stCard);   // one update at once
    QTreeWidget* poTree = oJob.findChild<QTreeWidget*>("m_poTree");
    QTRY_VERIFY_WITH_TIMEOUT(!oJob.IsRunning(), 20000);
    // The two blanks before 12.04 V are the separator and one of padding, as " 12.04" fills six
    // characters.
    QCOMPARE(TreeState(poTree), QString("Base card: 12V Bus =  12.04 V; Core = 999.00 mV"));
    QCOMPARE(oJob.windowTitle(), QString("Monitor card 0"));
    QCOMPARE(oJob.height(), 550);
    QCOMPARE(oJob.findChild<QProgressBar*>("m_poProgress")->value(), 100);
    // The padding lines the values up just in a font of fixed width.
    QCOMPARE(poTree->topLevelItem(0)->child(0)->font(1).family(), QString("Monospace"));
    QVERIFY(poTree->topLevelItem(0)->isExpanded());

    QFile oGolden(ZELM_TEST_SOURCE_DIR "/tests/fixtures/jobs/monitor_saved.txt");
    // Opened without the Text flag, so the line ends of the saved text are compared as stored.
    QVERIFY(oGolden.open(QIODevice::ReadOnly));
    QCOMPARE(MonitorTreeText("card 0", poTree), QString::fromUtf8(oGolden.readAll()));
}

// The second pass fails: the "Error" row, then values again; a cancel ends
// the one-second pause at once.
void TstMonitorJob::failingReadInALoop()
{
    CARDINFO stCard = Card(1, 0x072210);
    CMonitor oJob(&stCard);
    QTreeWidget* poTree = oJob.findChild<QTreeWidget*>("m_poTree");
    QProgressBar* poBar = oJob.findChild<QProgressBar*>("m_poProgress");
    QTRY_VERIFY_WITH_TIMEOUT(!oJob.IsRunning(), 20000);

    QStringList listSeen;
    QTimer oWatch;
    // A state is noted when it differs from the last one, so repeated passes with values add a
    // single entry. Anything that does not start with "Error" counts as values.
    connect(&oWatch, &QTimer::timeout, [&] {
        const QString s = TreeState(poTree).startsWith("Error") ? TreeState(poTree) : QString("values");
        if (listSeen.isEmpty() || listSeen.last() != s)
            listSeen << s;
    });
    // The watch starts before the loop does, so that the values of the first update are the first
    // entry.
    oWatch.start(5);
    QTest::mouseClick(oJob.findChild<QPushButton*>("m_poButtonLoop"), Qt::LeftButton);
    QVERIFY(oJob.IsRunning());
    QCOMPARE(poBar->maximum(), 0);   // busy
    // The row shows the code in decimal, so 0x3C0 is expected as "Error: 960".
    const QStringList listExpected{"values", QString("Error: %1").arg(0x3C0), "values"};
    QTRY_VERIFY2_WITH_TIMEOUT(listSeen == listExpected, qPrintable(listSeen.join(" / ")), 20000);
    QVERIFY(TreeState(poTree).startsWith("Base card: Base FPGA Temperature = "));

    QElapsedTimer oTimer;
    oTimer.start();
    QTest::mouseClick(oJob.findChild<QPushButton*>("m_poButtonCancel"), Qt::LeftButton);
    // The limit lies well below the one-second pause, so a cancel that waited for the pause to end
    // would usually fail. The click is handled before mouseClick() returns, which is why
    // IsRunning() can be checked without another wait.
    QVERIFY2(oTimer.elapsed() < 500, qPrintable(QString::number(oTimer.elapsed())));
    QVERIFY(!oJob.IsRunning());
    QCOMPARE(poBar->maximum(), 100);
    QCOMPARE(poBar->value(), 100);
}

void TstMonitorJob::noSensorsOnOlderCards()
{
    CARDINFO stCard = Card(2, 0x052011);
    CMonitor oJob(&stCard);
    QTRY_VERIFY_WITH_TIMEOUT(!oJob.IsRunning(), 20000);
    // The driver's code ends up in the error row, so the user does not face an empty tree without
    // a reason.
    QCOMPARE(TreeState(oJob.findChild<QTreeWidget*>("m_poTree")), QString("Error: %1").arg(DRV_ERR_UNKNOWN_REGISTER));
}

void TstMonitorJob::collapsedGroupSurvives()
{
    // The window height follows the type in this record: 800 here, against 550 for the series-7
    // record of the same device. The readings come from the device and stay the same.
    CARDINFO stCard = Card(0, 0x0A4021);   // a series-10 record: the taller window
    stCard.pszDeviceName = "/dev/zelm0";
    {
        // The inner scope destroys the first dialog, so the second one can take the collapsed
        // state from nowhere but the static store.
        CMonitor oJob(&stCard);
        QCOMPARE(oJob.height(), 800);
        QTreeWidget* poTree = oJob.findChild<QTreeWidget*>("m_poTree");
        QTRY_VERIFY_WITH_TIMEOUT(!oJob.IsRunning(), 20000);
        poTree->collapseItem(poTree->topLevelItem(0));   // as the user does
        // A second update in the same dialog must not open the group again when it refreshes the
        // values.
        QTest::mouseClick(oJob.findChild<QPushButton*>("m_poButtonStart"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!oJob.IsRunning(), 20000);
        QVERIFY(!poTree->topLevelItem(0)->isExpanded());
    }
    CMonitor oNext(&stCard);
    QTRY_VERIFY_WITH_TIMEOUT(!oNext.IsRunning(), 20000);
    QTreeWidget* poTree = oNext.findChild<QTreeWidget*>("m_poTree");
    QCOMPARE(TreeState(poTree), QString("Base card: 12V Bus =  12.04 V; Core = 999.00 mV"));
    QVERIFY(!poTree->topLevelItem(0)->isExpanded());
    // Collapsing one group must leave the stored state of the other alone.
    QVERIFY(CMonitor::IsGroupExpanded(SENSOR_GROUP_MODULE));
    // The static state outlives both dialogs; it is set back because singleUpdateAndSavedText()
    // expects the base group to be expanded.
    CMonitor::SetGroupExpanded(SENSOR_GROUP_BASE, true);
}

// The dialogs are widgets, so this needs the full application object and not the one without a
// GUI.
QTEST_MAIN(TstMonitorJob)
#include "tst_monitor_job.moc"
