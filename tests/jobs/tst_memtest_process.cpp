// The automatic memory test as a script runs it: the program started with -tm
// against the stand-in driver, judged by its exit status (and what it says
// about a size it cannot test).
#include <QtTest>

class TstMemTestProcess : public QObject {
    Q_OBJECT

private slots:
    void exitStatus_data();
    void exitStatus();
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

void TstMemTestProcess::exitStatus()
{
    QFETCH(QString, fixture);
    QFETCH(QString, cardKeys);
    QFETCH(QStringList, args);
    QFETCH(int, status);
    QFETCH(int, maxSeconds);

    const QString sProgram = ZELM_TEST_BINARY_DIR "/bin/zelm_control";
    QVERIFY2(QFileInfo(sProgram).isExecutable(), qPrintable(sProgram));

    QFile oFixture(ZELM_TEST_SOURCE_DIR "/tests/fixtures/jobs/" + fixture);
    QVERIFY(oFixture.open(QIODevice::ReadOnly | QIODevice::Text));
    QTemporaryDir oDir;
    QVERIFY(oDir.isValid());
    QFile oLab(oDir.filePath("lab.conf"));
    QVERIFY(oLab.open(QIODevice::WriteOnly | QIODevice::Text));
    oLab.write(oFixture.readAll() + cardKeys.toUtf8() + "\n");
    oLab.close();

    // A fresh home per run: its own driver setup file and card state.
    QProcessEnvironment oEnv = QProcessEnvironment::systemEnvironment();
    oEnv.insert("ZELM_SIM_CONFIG", oLab.fileName());
    oEnv.insert("HOME", oDir.path());
    oEnv.insert("XDG_CONFIG_HOME", oDir.filePath(".config"));
    oEnv.insert("ZELM_SIM_STATE_DIR", oDir.filePath("simstate"));
    oEnv.insert("QT_QPA_PLATFORM", "offscreen");
    oEnv.insert("LD_LIBRARY_PATH", ZELM_SIMDRIVER_DIR);

    QProcess oProcess;
    oProcess.setProcessEnvironment(oEnv);
    oProcess.setWorkingDirectory(oDir.path());
    oProcess.setProcessChannelMode(QProcess::MergedChannels);
    oProcess.start(sProgram, QStringList{"-tm", "-l1"} + args);
    QVERIFY(oProcess.waitForStarted());
    const bool bEnded = oProcess.waitForFinished(maxSeconds * 1000);
    if (!bEnded) {
        oProcess.kill();
        oProcess.waitForFinished();
    }
    const QByteArray baOutput = oProcess.readAll();
    QVERIFY2(bEnded, qPrintable(QString("no exit within %1 s\n%2").arg(maxSeconds).arg(QString(baOutput))));
    QCOMPARE(oProcess.exitStatus(), QProcess::NormalExit);
    QVERIFY2(oProcess.exitCode() == status,
             qPrintable(QString("exit status %1, expected %2\n%3").arg(oProcess.exitCode()).arg(status)
                            .arg(QString(baOutput))));
    // A size option past the fixtures' 8 MiB card, or below 0, is named on stderr.
    for (const QString& sArg : args) {
        if (sArg.startsWith("-s") && sArg.mid(2).toLongLong() * 1024 > (8 << 20))
            QVERIFY2(baOutput.contains("exceeds the card's memory"), baOutput.constData());
        if (sArg.startsWith("-s:-"))
            QVERIFY2(baOutput.contains("\nzelm_control: Memory Test: A test size of " + sArg.mid(3).toLatin1() +
                                       " KByte cannot be tested\n"),
                     baOutput.constData());
    }
}

QTEST_GUILESS_MAIN(TstMemTestProcess)
#include "tst_memtest_process.moc"
