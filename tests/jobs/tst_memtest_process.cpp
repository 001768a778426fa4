// The automatic memory test as a script runs it: the program started with -tm
// against the stand-in driver, judged by its exit status (and what it says
// about a size it cannot test).
#include <QtTest>

class TstMemTestProcess : public QObject {
    Q_OBJECT

private slots:
    void exitStatus_data();
    void exitStatus();
    void cardAtStart_data();
    void cardAtStart();
    void cardNamedByOption_data();
    void cardNamedByOption();
};

void TstMemTestProcess::exitStatus_data()
{
    QTest::addColumn<QString>("fixture");      // inventory in tests/fixtures/jobs
    QTest::addColumn<QString>("cardKeys");     // added to the fixture's card section
    QTest::addColumn<QStringList>("args");     // after -tm -l1
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("maxSeconds");

    for (const char* pszMethod : {"block", "fifo"}) {
        const QString sFixture = QString("%1.conf").arg(pszMethod);
        auto Row = [&](const char* pszCase) {
            return &QTest::newRow(qPrintable(QString("%1, %2").arg(pszMethod, pszCase)));
        };
        *Row("no errors") << sFixture << "" << QStringList() << 1 << 30;
        *Row("one flipped bit") << sFixture << "xfer.flipbit = 0x123456:5" << QStringList() << 255 << 30;
        *Row("300 bad words") << sFixture << "xfer.badwords = 0x200000:300" << QStringList() << 128 << 30;
        *Row("one flipped bit in each of two loops") << sFixture << "xfer.flipbit = 0x7FFFFC:31"
                                                      << QStringList{"-l2"} << 254 << 30;
        *Row("transfer stalls") << sFixture << "xfer.stall = 3M" << QStringList() << 2 << 10;
        *Row("transfer command fails") << sFixture << "xfer.cmdfail = 0x30000" << QStringList() << 2 << 30;
        // Sizes past the card's 8 MiB: at most the card's memory is tested,
        // and a card is never reported broken for it.
        *Row("size one KiB past the memory") << sFixture << "" << QStringList{"-s8193"} << 1 << 30;
        *Row("largest size") << sFixture << "" << QStringList{"-s2147483647"} << 1 << 30;
        *Row("memory of 3 bytes") << sFixture << "memory = 3" << QStringList() << 2 << 30;
        *Row("memory a block and a page") << sFixture << "memory = 1052672" << QStringList() << 1 << 30;
        *Row("bad word in the memory's last block") << sFixture << "xfer.badwords = 0x7FFFF0:1"
                                                    << QStringList{"-s9000"} << 255 << 30;
    }
    QTest::newRow("fifo, undrained ring ends a looping run")
        << "fifo.conf" << "xfer.stall = 7M\nxfer.stall.dir = write" << QStringList{"-l3"} << 2 << 10;
    QTest::newRow("size option tests whole blocks")
        << "block.conf" << "xfer.badwords = 0x1F0000:1" << QStringList{"-s1500"} << 255 << 30;
    QTest::newRow("size option leaves later blocks out")
        << "block.conf" << "xfer.badwords = 0x300000:1" << QStringList{"-s1500"} << 1 << 30;
    QTest::newRow("lowest loop count is one pass")
        << "block.conf" << "" << QStringList{"-l-2147483648"} << 1 << 30;
    QTest::newRow("negative size") << "block.conf" << "" << QStringList{"-s:-5"} << 2 << 30;
    QTest::newRow("no card") << "nocard.conf" << "" << QStringList() << 4 << 30;
}

namespace {

struct RUNRESULT {
    bool bEnded = false;
    int lStatus = -1;
    QByteArray baOutput;
    QByteArray baTrace;   // the stand-in's call trace
};

// Runs the program with -tm and listArgs against the lab text in a fresh home,
// whose driver setup file holds baSetup when that is given.
RUNRESULT RunMemTest(const QByteArray& baLab, const QByteArray& baSetup, const QStringList& listArgs, int lMaxSeconds)
{
    RUNRESULT stResult;
    const QString sProgram = ZELM_TEST_BINARY_DIR "/bin/zelm_control";
    if (!QFileInfo(sProgram).isExecutable()) {
        stResult.baOutput = "not built: " + sProgram.toLocal8Bit();
        return stResult;
    }
    QTemporaryDir oDir;
    QFile oLab(oDir.filePath("lab.conf"));
    if (!oDir.isValid() || !oLab.open(QIODevice::WriteOnly | QIODevice::Text)) {
        stResult.baOutput = "no lab file";
        return stResult;
    }
    oLab.write(baLab);
    oLab.close();
    if (!baSetup.isEmpty()) {
        QDir().mkpath(oDir.filePath(".zelm_drv"));
        QFile oSetup(oDir.filePath(".zelm_drv/zelm_drv.conf"));
        if (oSetup.open(QIODevice::WriteOnly))
            oSetup.write(baSetup);
    }

    // A fresh home per run: its own driver setup file and card state.
    QProcessEnvironment oEnv = QProcessEnvironment::systemEnvironment();
    oEnv.insert("ZELM_SIM_CONFIG", oLab.fileName());
    oEnv.insert("HOME", oDir.path());
    oEnv.insert("XDG_CONFIG_HOME", oDir.filePath(".config"));
    oEnv.insert("ZELM_SIM_STATE_DIR", oDir.filePath("simstate"));
    oEnv.insert("QT_QPA_PLATFORM", "offscreen");
    oEnv.insert("LD_LIBRARY_PATH", ZELM_SIMDRIVER_DIR);
    oEnv.insert("ZELM_SIM_TRACE", oDir.filePath("trace.txt"));

    QProcess oProcess;
    oProcess.setProcessEnvironment(oEnv);
    oProcess.setWorkingDirectory(oDir.path());
    oProcess.setProcessChannelMode(QProcess::MergedChannels);
    oProcess.start(sProgram, QStringList("-tm") + listArgs);
    if (!oProcess.waitForStarted()) {
        stResult.baOutput = "not started";
        return stResult;
    }
    stResult.bEnded = oProcess.waitForFinished(lMaxSeconds * 1000);
    if (!stResult.bEnded) {
        oProcess.kill();
        oProcess.waitForFinished();
    }
    stResult.baOutput = oProcess.readAll();
    if (stResult.bEnded && oProcess.exitStatus() == QProcess::NormalExit)
        stResult.lStatus = oProcess.exitCode();
    QFile oTrace(oDir.filePath("trace.txt"));
    if (oTrace.open(QIODevice::ReadOnly))
        stResult.baTrace = oTrace.readAll();
    return stResult;
}

QByteArray ReadFixture(const QString& sName)
{
    QFile oFixture(ZELM_TEST_SOURCE_DIR "/tests/fixtures/jobs/" + sName);
    return oFixture.open(QIODevice::ReadOnly | QIODevice::Text) ? oFixture.readAll() : QByteArray();
}

} // namespace

void TstMemTestProcess::exitStatus()
{
    QFETCH(QString, fixture);
    QFETCH(QString, cardKeys);
    QFETCH(QStringList, args);
    QFETCH(int, status);
    QFETCH(int, maxSeconds);

    const QByteArray baLab = ReadFixture(fixture);
    QVERIFY(!baLab.isEmpty());
    const RUNRESULT st = RunMemTest(baLab + cardKeys.toUtf8() + "\n", QByteArray(), QStringList("-l1") + args,
                                    maxSeconds);
    QVERIFY2(st.bEnded, qPrintable(QString("no exit within %1 s\n%2").arg(maxSeconds).arg(QString(st.baOutput))));
    QVERIFY2(st.lStatus == status, qPrintable(QString("exit status %1, expected %2\n%3").arg(st.lStatus).arg(status)
                                                  .arg(QString(st.baOutput))));
    // A size option past the fixtures' 8 MiB card, or below 0, is named on stderr.
    for (const QString& sArg : args) {
        if (sArg.startsWith("-s") && sArg.mid(2).toLongLong() * 1024 > (8 << 20))
            QVERIFY2(st.baOutput.contains("exceeds the card's memory"), st.baOutput.constData());
        if (sArg.startsWith("-s:-"))
            QVERIFY2(st.baOutput.contains("\nzelm_control: Memory Test: A test size of " + sArg.mid(3).toLatin1() +
                                          " KByte cannot be tested\n"),
                     st.baOutput.constData());
    }
}

void TstMemTestProcess::cardAtStart_data()
{
    QTest::addColumn<QString>("cachedSerial");   // "SN" of the cached card of the box that is off
    QTest::addColumn<QStringList>("args");       // after -tm -l2
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("boxOpens");           // opens of the cached card: the start's, and the test's

    // Without -n no card is named: a cached card whose serial is not known is not the one.
    QTest::newRow("no -n, cached card of unknown serial") << "0" << QStringList() << 1 << 1;
    QTest::newRow("-n names the cached card of the box that is off")
        << "91930" << QStringList("-n91930") << 2 << 2;
}

// The card an automatic run tests: a local card with its serial number, and a
// box that is off whose card the remote-card cache remembers.
void TstMemTestProcess::cardAtStart()
{
    QFETCH(QString, cachedSerial);
    QFETCH(QStringList, args);
    QFETCH(int, status);
    QFETCH(int, boxOpens);

    const QByteArray baLab = ReadFixture("block.conf") + "serial = 31001\n\n[lanbox off]\naddress = 10.0.0.30\n"
                             "power = off\n\n[card off_0]\nlanbox = off\ntype = 0x093021\nserial = 91930\n";
    const QByteArray baSetup = "zelm driver setup file - no manual modifications allowed!\n(c) Korvanex GmbH\n\n"
                               "[Debug]\nLogLevel = 1\n\n[Remote Card # 01]\nNIC = 0\nIP = 10.0.0.30\nInst = 0\n"
                               "Type = 602145\nSN = " + cachedSerial.toLatin1() + "\n";
    const RUNRESULT st = RunMemTest(baLab, baSetup, QStringList("-l2") + args, 60);
    QVERIFY2(st.bEnded, st.baOutput.constData());
    QVERIFY2(st.lStatus == status, qPrintable(QString("exit status %1, expected %2\n%3").arg(st.lStatus).arg(status)
                                                  .arg(QString(st.baOutput))));
    QCOMPARE(st.baTrace.count("zelm_hOpen name=\"TCPIP[]::10.0.0.30::inst0\""), boxOpens);
}

void TstMemTestProcess::cardNamedByOption_data()
{
    QTest::addColumn<bool>("cached");          // the setup file remembers the card of the box that is off
    QTest::addColumn<QStringList>("args");     // after -tm -l1
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("said");         // the program's last line on stderr, a pattern ("" for none)

    const QString sNoCard("^zelm_control: no card with serial number 99999 was found; nothing is tested$");
    QTest::newRow("-n names no card") << false << QStringList{"-n99999", "-s1024"} << 4 << sNoCard;
    QTest::newRow("-n names no card, cached cards reopened") << true << QStringList{"-n99999", "-s1024"} << 4
                                                             << sNoCard;
    QTest::newRow("-n0 tests the first card") << false << QStringList{"-n0", "-s1024"} << 1 << "";
    QTest::newRow("no -n tests the first card") << true << QStringList{"-s1024"} << 1 << "";
    QTest::newRow("-n names the first card") << false << QStringList{"-n31001"} << 1 << "";
    QTest::newRow("card in use")
        << false << QStringList{"-n60311"} << 2
        << "^zelm_control: Memory Test [^:]+ sn 60311 /dev/zelm1: ERROR: card is already in use by another "
           "application$";
    QTest::newRow("card in use, with a size")
        << false << QStringList{"-n60311", "-s1024"} << 2
        << "^zelm_control: Memory Test [^:]+ sn 60311 /dev/zelm1: ERROR: card is already in use by another "
           "application$";
    QTest::newRow("card whose open fails")
        << false << QStringList{"-n40388"} << 2
        << "^zelm_control: Memory Test [^:]+: ERROR: card did not answer on the PCI Express link$";
    QTest::newRow("cached card of the box that is off")
        << true << QStringList{"-n91930"} << 2
        << "^zelm_control: Memory Test [^:]+: ERROR: network timeout: no answer from 10\\.0\\.0\\.30$";
}

// The card that -n names is the one tested; a card that is not there, or that
// does not open, ends the run before any test with one line on stderr that
// says why, and never with a pass of another card.
void TstMemTestProcess::cardNamedByOption()
{
    QFETCH(bool, cached);
    QFETCH(QStringList, args);
    QFETCH(int, status);
    QFETCH(QString, said);

    const QByteArray baLab = ReadFixture("block.conf") + "serial = 31001\n\n"
                             "[card in_use]\ntype = 0x066010\nserial = 60311\nopen_error = 11\n\n"
                             "[card broken]\ntype = 0x046010\nserial = 40388\nopen_error = 0x10F\n"
                             "open_error_text = card did not answer on the PCI Express link\n\n"
                             "[lanbox off]\naddress = 10.0.0.30\npower = off\n\n"
                             "[card off_0]\nlanbox = off\ntype = 0x093021\nserial = 91930\n";
    const QByteArray baSetup =
        cached ? QByteArray("zelm driver setup file - no manual modifications allowed!\n(c) Korvanex GmbH\n\n"
                            "[Debug]\nLogLevel = 1\n\n[Remote Card # 01]\nNIC = 0\nIP = 10.0.0.30\nInst = 0\n"
                            "Type = 602145\nSN = 91930\n")
               : QByteArray();
    const RUNRESULT st = RunMemTest(baLab, baSetup, QStringList("-l1") + args, 60);
    QVERIFY2(st.bEnded, st.baOutput.constData());
    QVERIFY2(st.lStatus == status, qPrintable(QString("exit status %1, expected %2\n%3").arg(st.lStatus).arg(status)
                                                  .arg(QString(st.baOutput))));
    const QStringList listSaid = QString::fromLocal8Bit(st.baOutput).split('\n').filter(
        QRegularExpression("^zelm_control: (?!Driver Open: )"));
    if (said.isEmpty()) {
        QVERIFY2(listSaid.isEmpty(), st.baOutput.constData());
        return;
    }
    QCOMPARE(listSaid.size(), 1);
    QVERIFY2(QRegularExpression(said).match(listSaid.first()).hasMatch(), qPrintable(listSaid.first()));
    // Nothing was tested: no card's memory saw a data transfer.
    QVERIFY2(!QRegularExpression("zelm_dwDefTransfer_i64 h=[0-9]+ buf=1000 ").match(st.baTrace).hasMatch(),
             st.baTrace.right(2000).constData());
}

QTEST_GUILESS_MAIN(TstMemTestProcess)
#include "tst_memtest_process.moc"
