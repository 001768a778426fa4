// The calibration job on cards of the stand-in driver, in this process: the
// instruction by path features, the final line and bar per driver result,
// register 50010 written only after a success, driver texts shown as plain
// text, and a cancel while the driver runs.
#include <QtTest>
#include <QtWidgets>

#include "binding/drvlib.h"
#include "jobs/calibration.h"
#include "program/globals.h"

namespace {

// The name is relative, so removing the file, handing it to the driver and reading it back all
// mean the same file only while the working directory stays the same.
const char* const s_pszTrace = "calibration_trace.txt";

// The index ends up in the device name: 2 gives "/dev/zelm2" and "card 2". The result rows use
// cards 0 to 2 and the cancel test uses card 3, so each scenario has a device of its own.
CARDINFO Card(int lIndex)
{
    CARDINFO stCard;
    stCard.pszDeviceName = QByteArray("/dev/zelm") + QByteArray::number(lIndex);
    stCard.pszDisplayName = "card " + QByteArray::number(lIndex);
    stCard.lFncType = 1;
    stCard.stAnalogPath[0].lPathFeatures = 0x3000;
    return stCard;
}

QString LogOf(QDialog* poJob)
{
    return poJob->findChild<QTextEdit*>("m_poLog")->toPlainText();
}

// The trace lines of the card's handle after lFrom bytes, reduced to entry
// point and register.
QStringList TraceCalls(qint64 lFrom)
{
    QFile oFile(s_pszTrace);
    // A trace that cannot be opened yields an entry that no expected list contains, so the
    // comparison fails instead of passing as "no calls".
    if (!oFile.open(QIODevice::ReadOnly))
        return {"no trace"};
    // All tests append to one trace. Skipping the bytes that were there before the click leaves
    // just the calls of the current run.
    oFile.seek(lFrom);
    QStringList list;
    for (const QByteArray& oLine : oFile.readAll().split('\n')) {
        // The order of the calls is kept. A parameter write is cut from "reg=" to the next space,
        // so "h=1 reg=50010 ..." becomes "set reg=50010", while writes with handle 0 are dropped.
        if (oLine.contains("zelm_dwCalibration"))
            list << "calibration";
        else if (oLine.contains("zelm_dwSetParam_i32 h=") && !oLine.contains(" h=0 "))
            list << "set " + QString::fromLatin1(oLine.mid(oLine.indexOf("reg=")).split(' ').first());
    }
    return list;
}

// Take this before the job starts and pass it to TraceCalls() as the offset. A trace that does not
// exist yet counts as 0 bytes.
qint64 TraceSize()
{
    return QFileInfo(s_pszTrace).size();
}

} // namespace

class TstCalibrationJob : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase() { DrvLib_vUnload(); }
    void instruction_data();
    void instruction();
    void results_data();
    void results();
    void cancelWhileRunning();
};

void TstCalibrationJob::initTestCase()
{
    QFile::remove(s_pszTrace);
    // Both variables are set before the driver is loaded, so they are in place whenever the
    // library reads them.
    qputenv("ZELM_SIM_TRACE", s_pszTrace);
    qputenv("ZELM_SIM_CONFIG", ZELM_TEST_SOURCE_DIR "/tests/fixtures/jobs/calibration.conf");
    // QCOMPARE wants the same type on both sides, hence the cast.
    QCOMPARE(DrvLib_dwLoad(), uint32_t(DRV_LOAD_OK));
}

void TstCalibrationJob::instruction_data()
{
    QTest::addColumn<int>("features");
    QTest::addColumn<QString>("text");
    const QString sDisconnect = "Please disconnect all signals from the inputs and press the start button to start "
                                "the automatic offset calibration";
    // 0x7000 contains both 0x4000 and 0x3000, so this row fixes the order in which the features
    // are tested.
    QTest::newRow("0x4000 wins over 0x3000") << 0x7000 << sDisconnect;
    QTest::newRow("0x4000") << 0x4000 << sDisconnect;
    // The two low bits of 0x3003 must not matter: masked with 0x3000 it is still 0x3000.
    QTest::newRow("0x3000") << 0x3003 << "Please press the start button to start the automatic offset and gain calibration";
    QTest::newRow("0x1000") << 0x1000 << "Please press the start button to start the automatic offset calibration";
    // 0x2000 is just one of the two bits in 0x3000. A test for "some bit of 0x3000 set" would pick
    // the wrong text here.
    QTest::newRow("0x2000 alone") << 0x2000 << "Press start to start the function";
    QTest::newRow("none") << 0 << "Press start to start the function";
}

void TstCalibrationJob::instruction()
{
    QFETCH(int, features);
    QFETCH(QString, text);
    CARDINFO stCard = Card(0);
    stCard.stAnalogPath[0].lPathFeatures = features;
    stCard.stAnalogPath[1].lPathFeatures = 0x4000;   // only the first path counts
    CCalibration oJob(&stCard);
    QCOMPARE(oJob.findChild<QLabel*>("m_poText")->text(), text);
    QCOMPARE(oJob.windowTitle(), QString("Calibration card 0"));
    QVERIFY(!oJob.findChild<QPushButton*>("m_poButtonLoop")->isEnabled());
    QVERIFY(!oJob.IsRunning());   // it waits for Start
}

void TstCalibrationJob::results_data()
{
    QTest::addColumn<int>("device");
    QTest::addColumn<QString>("log");
    QTest::addColumn<int>("bar");
    QTest::addColumn<QStringList>("calls");

    // The tags in "<b>bold</b> & step" have to survive in the plain text; inserted as HTML they
    // would vanish from it. The register write must come after the calibration call.
    QTest::newRow("success")
        << 0
        << "Starting Calibration ...\nCalibration started\nOffset calibration of all input ranges\n"
           "Gain calibration of all input ranges\n<b>bold</b> & step\nStoring calibration values\n"
           "Calibration done\nCalibration finished successfully."
        << 100 << QStringList{"calibration", "set reg=50010"};
    // Both failure rows expect the bar back at 0 and no register write after the calibration call.
    QTest::newRow("signals connected")
        << 1
        << "Starting Calibration ...\nCalibration started\nOffset calibration of all input ranges\n"
           "Calibration could not finish. Please check whether all signals have been disconnected!"
        << 0 << QStringList{"calibration"};
    QTest::newRow("other driver code")
        << 2
        << "Starting Calibration ...\nCalibration started\nOffset calibration of all input ranges\n"
           "Calibration could not finish. Error code 7"
        << 0 << QStringList{"calibration"};
}

void TstCalibrationJob::results()
{
    QFETCH(int, device);
    QFETCH(QString, log);
    QFETCH(int, bar);
    QFETCH(QStringList, calls);

    CARDINFO stCard = Card(device);
    CCalibration oJob(&stCard);
    // The log font changes while the job runs, as the cancel test shows, so the idle family is
    // noted first and must be back at the end.
    const QString sFamily = oJob.findChild<QTextEdit*>("m_poLog")->font().family();
    const qint64 lTrace = TraceSize();
    QTest::mouseClick(oJob.findChild<QPushButton*>("m_poButtonStart"), Qt::LeftButton);
    QVERIFY(oJob.IsRunning());
    // This wait processes events, which the dialog needs to receive the worker's reports. A plain
    // sleep in this thread would hold them up.
    QTRY_VERIFY_WITH_TIMEOUT(!oJob.IsRunning(), 20000);
    QCOMPARE(LogOf(&oJob), log);
    QCOMPARE(oJob.findChild<QProgressBar*>("m_poProgress")->value(), bar);
    QCOMPARE(oJob.findChild<QTextEdit*>("m_poLog")->font().family(), sFamily);
    QCOMPARE(TraceCalls(lTrace), calls);
    QVERIFY(oJob.GetJobStarted());
}

void TstCalibrationJob::cancelWhileRunning()
{
    CARDINFO stCard = Card(3);
    CCalibration oJob(&stCard);
    QTextEdit* poLog = oJob.findChild<QTextEdit*>("m_poLog");
    const QString sFamily = poLog->font().family();
    const qint64 lTrace = TraceSize();
    QTest::mouseClick(oJob.findChild<QPushButton*>("m_poButtonStart"), Qt::LeftButton);
    QCOMPARE(poLog->font().family(), QString("Courier"));
    // Log and bar must both have moved before the click, so that the cancel meets a calibration in
    // progress and the bar's return to 0 is a real change.
    QTRY_VERIFY_WITH_TIMEOUT(LogOf(&oJob).contains("Offset calibration"), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(oJob.findChild<QProgressBar*>("m_poProgress")->value() > 0, 20000);
    QTest::mouseClick(oJob.findChild<QPushButton*>("m_poButtonCancel"), Qt::LeftButton);
    // No events are processed between the click and this check, so the cancel itself has to end
    // the job before it returns.
    QVERIFY(!oJob.IsRunning());
    // How many driver steps were logged before the cancel depends on timing, so just the end of
    // the log is compared.
    QVERIFY2(LogOf(&oJob).endsWith("Calibration cancelled."), qPrintable(LogOf(&oJob)));
    QCOMPARE(oJob.findChild<QProgressBar*>("m_poProgress")->value(), 0);
    QCOMPARE(poLog->font().family(), sFamily);
    QCOMPARE(TraceCalls(lTrace), QStringList{"calibration"});
    QVERIFY(oJob.findChild<QPushButton*>("m_poButtonStart")->isEnabled());
}

QTEST_MAIN(TstCalibrationJob)
#include "tst_calibration_job.moc"
