// The automatic speed tests as a script runs them: a copy of the program
// started with -tsp, -tsf or -tsh against the stand-in driver, judged by its
// exit status and by the report it wrote (printed by the probe at the end).
#include <QtTest>

#include <cmath>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// lExitCode stays -1 when the program could not be started, crashed or was killed; a normal exit
// gives 0 to 255, so -1 cannot be mistaken for one.
struct RUN {
    int lExitCode = -1;
    QString sLog;      // the job log's plain text
    QString sOutput;   // everything else the program wrote
};

// Gives the run a home of its own in sHome, waits at most lMaxSeconds and splits the output at the
// probe's marker. Each test passes a fresh temporary folder, so no run sees the settings or driver
// state of another.
RUN RunProgram(const QString& sHome, const QByteArray& baInventory, const QByteArray& baSetup,
               const QStringList& listArgs, int lMaxSeconds)
{
    RUN stRun;
    QFile oLab(sHome + "/lab.conf");
    if (!oLab.open(QIODevice::WriteOnly | QIODevice::Text))
        return stRun;
    oLab.write(baInventory);
    // Closing flushes the text; the child must find the whole file when it starts.
    oLab.close();
    if (!baSetup.isEmpty()) {
        QDir().mkpath(sHome + "/.zelm_drv");
        QFile oSetup(sHome + "/.zelm_drv/zelm_drv.conf");
        if (!oSetup.open(QIODevice::WriteOnly | QIODevice::Text))
            return stRun;
        oSetup.write("zelm driver setup file - no manual modifications allowed!\n(c) Korvanex GmbH\n\n" + baSetup);
        oSetup.close();
    }
    // The copied environment keeps PATH and the like. The inserts replace values of the same name,
    // so HOME, the settings folder and the driver state end up inside sHome and not in the user's
    // own folders.
    QProcessEnvironment oEnv = QProcessEnvironment::systemEnvironment();
    oEnv.insert("ZELM_SIM_CONFIG", oLab.fileName());
    oEnv.insert("HOME", sHome);
    oEnv.insert("XDG_CONFIG_HOME", sHome + "/.config");
    oEnv.insert("ZELM_SIM_STATE_DIR", sHome + "/simstate");
    oEnv.insert("QT_QPA_PLATFORM", "offscreen");
    oEnv.insert("LD_LIBRARY_PATH", ZELM_SIMDRIVER_DIR);
    QProcess oProcess;
    oProcess.setProcessEnvironment(oEnv);
    oProcess.setWorkingDirectory(sHome);
    oProcess.start(ZELM_TEST_BINARY_DIR "/tests/speedtest_probe", listArgs);
    if (!oProcess.waitForStarted())
        return stRun;
    // After kill() the second wait collects the process. It then counts as crashed, so lExitCode
    // stays -1 and the line below tells a timeout from a crash.
    if (!oProcess.waitForFinished(lMaxSeconds * 1000)) {
        oProcess.kill();
        oProcess.waitForFinished();
        stRun.sOutput = "no exit within the bound\n";
    }
    // For "a\nLOG\nb" the marker is at 2, so sOutput gets "a\n" and sLog, from 2 + 4 on, gets "b".
    // Without the marker lLog is -1; left(-1) returns the whole text and sLog stays empty.
    const QString sOut = QString::fromUtf8(oProcess.readAllStandardOutput());
    const int lLog = sOut.indexOf("LOG\n");
    stRun.sLog = lLog >= 0 ? sOut.mid(lLog + 4) : QString();
    stRun.sOutput += sOut.left(lLog) + QString::fromUtf8(oProcess.readAllStandardError());
    if (oProcess.exitStatus() == QProcess::NormalExit)
        stRun.lExitCode = oProcess.exitCode();
    return stRun;
}

// A fixture that cannot be opened gives an empty array, so the run goes on with an empty
// configuration and the test fails at its checks.
QByteArray Fixture(const QString& sName)
{
    QFile oFile(ZELM_TEST_SOURCE_DIR "/tests/fixtures/jobs/" + sName);
    return oFile.open(QIODevice::ReadOnly | QIODevice::Text) ? oFile.readAll() : QByteArray();
}

// A home with an empty folder "disk" for the automatic hard-disk test.
struct DISKHOME {
    QTemporaryDir oHome;
    QString sDir = oHome.filePath("disk");
    bool Make() const { return oHome.isValid() && QDir().mkpath(sDir); }
    // -tsh with these keys of the "Speedtest" section and the folder.
    RUN Run(const QByteArray& baKeys) const
    {
        return RunProgram(oHome.path(), Fixture("nocard.conf"),
                          "[Speedtest]\n" + baKeys + "HdDir = " + sDir.toLatin1() + "\n", QStringList{"-tsh"}, 60);
    }
    bool FolderEmpty() const
    {
        return QDir(sDir).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden | QDir::System).isEmpty();
    }
};

// The lines of a run's error output that the speed test wrote.
QStringList SpeedTestLines(const RUN& stRun)
{
    return stRun.sOutput.split('\n').filter(QRegularExpression("^zelm_control: speed test: "));
}

// The rate in MiB/s that each pass of a one-size run prints last: the one
// that enters the exit code.
QVector<double> PassRates(const QString& sLog)
{
    static const QRegularExpression s_oRate(
        "(?:- (?:Write|Read): Average/Max/Min: ([0-9.]+)/|   (?:Write|Read) ([0-9.]+) MiB/s)");
    QVector<double> vecRates;
    for (const QString& sPass : sLog.split(QRegularExpression("(?:Block|Notifysize): "))) {
        double dRate = -1;
        QRegularExpressionMatchIterator it = s_oRate.globalMatch(sPass);
        while (it.hasNext()) {
            const QRegularExpressionMatch m = it.next();
            dRate = (m.captured(1).isEmpty() ? m.captured(2) : m.captured(1)).toDouble();
        }
        if (dRate >= 0)
            vecRates << dRate;
    }
    return vecRates;
}

// Makes a folder refuse new files, also to root (which ignores the mode):
// the immutable attribute where the file system has it. Undone on the way out.
class CReadOnlyFolder {
public:
    explicit CReadOnlyFolder(const QString& sDir) : m_baDir(QFile::encodeName(sDir))
    {
        // The mode comes first because an immutable folder refuses chmod; the destructor therefore
        // goes the other way round.
        chmod(m_baDir.constData(), 0555);
        SetImmutable(true);
    }
    ~CReadOnlyFolder()
    {
        SetImmutable(false);
        chmod(m_baDir.constData(), 0755);
    }
    // Tries it out, since neither the chmod nor the attribute reports whether it worked. O_EXCL
    // makes success mean that the file is new, so it is the probe's own file that gets unlinked.
    bool Refuses() const
    {
        const QByteArray baProbe = m_baDir + "/probe";
        const int h = open(baProbe.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        if (h < 0)
            return true;
        close(h);
        unlink(baProbe.constData());
        return false;
    }

private:
    // Reads the flags first and changes one bit, so other attributes of the folder survive. Where
    // the file system lacks the call or the user lacks the right, nothing changes and Refuses()
    // shows the result.
    void SetImmutable(bool bOn)
    {
        const int h = open(m_baDir.constData(), O_RDONLY | O_DIRECTORY);
        int lFlags = 0;
        if (h >= 0 && ioctl(h, FS_IOC_GETFLAGS, &lFlags) == 0) {
            lFlags = bOn ? (lFlags | FS_IMMUTABLE_FL) : (lFlags & ~FS_IMMUTABLE_FL);
            ioctl(h, FS_IOC_SETFLAGS, &lFlags);
        }
        if (h >= 0)
            close(h);
    }
    QByteArray m_baDir;
};

} // namespace

class TstSpeedTestProcess : public QObject {
    Q_OBJECT

private slots:
    void measuredRateIsTheExitStatus_data();
    void measuredRateIsTheExitStatus();
    void failures_data();
    void failures();
    void hardDiskLeavesNoFile();
    void hardDiskFailureSaysWhy_data();
    void hardDiskFailureSaysWhy();
    void cardNamedByOption_data();
    void cardNamedByOption();
    void hardDiskWithoutABlock_data();
    void hardDiskWithoutABlock();
};

void TstSpeedTestProcess::measuredRateIsTheExitStatus_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("writeRate");   // the stand-in's pace towards the card
    QTest::addColumn<double>("pacedMiBs");       // the direction that is printed last
    QTest::addColumn<int>("passes");
    QTest::newRow("standard, both directions")
        << QStringList{"-tsp", "-dw", "-dr", "-s:4096"} << QByteArray("300M") << 600e6 / 1048576 << 1;
    QTest::newRow("standard, write") << QStringList{"-tsp", "-dw", "-s:4096"} << QByteArray("300M") << 300e6 / 1048576
                                     << 1;
    QTest::newRow("standard, write below the cap")
        << QStringList{"-tsp", "-dw", "-s:4096"} << QByteArray("100M") << 100e6 / 1048576 << 1;
    QTest::newRow("standard, write, two passes")
        << QStringList{"-tsp", "-dw", "-s:4096", "-l2"} << QByteArray("300M") << 300e6 / 1048576 << 2;
    QTest::newRow("FIFO read") << QStringList{"-tsf", "-dr", "-s:1024"} << QByteArray("300M") << 600e6 / 1048576
                               << 1;
}

// The rate of the last size, averaged over the passes, is printed on the
// standard output; the exit status is its negation, rounded, in the low byte,
// capped at -128 (status 128) from 128 MiB/s on.
void TstSpeedTestProcess::measuredRateIsTheExitStatus()
{
    QFETCH(QStringList, args);
    QFETCH(QByteArray, writeRate);
    QFETCH(double, pacedMiBs);
    QFETCH(int, passes);
    QTemporaryDir oHome;
    QVERIFY(oHome.isValid());
    QByteArray baLab = Fixture("speedtest.conf");
    QVERIFY(baLab.contains("xfer.rate.write = 300M\n"));
    baLab.replace("xfer.rate.write = 300M\n", "xfer.rate.write = " + writeRate + "\n");
    const RUN st = RunProgram(oHome.path(), baLab, QByteArray(), args, 120);
    QVERIFY2(st.lExitCode >= 0, qPrintable(st.sOutput));
    QVERIFY2(st.sLog.contains("finished"), qPrintable(st.sLog + st.sOutput));
    const QVector<double> vecRates = PassRates(st.sLog);
    QVERIFY2(vecRates.size() == passes, qPrintable(st.sLog));
    double dMean = 0;
    for (double d : vecRates)
        dMean += d / passes;

    static const QRegularExpression s_oLine("^zelm_control: speed test rate ([0-9]+\\.[0-9]) MiB/s$");
    const QStringList listLines = st.sOutput.split('\n').filter(s_oLine);
    QVERIFY2(listLines.size() == 1, qPrintable(st.sOutput));
    const double dRate = s_oLine.match(listLines.first()).captured(1).toDouble();
    QVERIFY2(std::fabs(dRate - dMean) <= 0.051 * passes,
             qPrintable(QString("printed %1, passes gave %2\n%3").arg(dRate).arg(dMean).arg(st.sLog)));

    // The printed rate has one decimal; the measured one lies within 0.05 of it.
    QSet<int> setAllowed;
    for (double d : {dRate - 0.05, dRate + 0.05})
        setAllowed << (d >= 127.5 ? 128 : int(-std::lround(d)) & 0xFF);
    QVERIFY2(setAllowed.contains(st.lExitCode),
             qPrintable(QString("exit %1 for %2 MiB/s\n%3").arg(st.lExitCode).arg(dRate).arg(st.sLog)));
    // The stand-in paces the card: the rate is near it (a loaded machine is slower).
    QVERIFY2(dRate > 0.5 * pacedMiBs && dRate < 1.05 * pacedMiBs, qPrintable(st.sLog));
}

void TstSpeedTestProcess::failures_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QString>("cardKeys");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("logEnd");   // what the report ends with ("" when no job ran)

    const QString sStd("speedtest.conf");
    QTest::newRow("no direction") << sStd << "" << QStringList{"-tsp", "-s:4096"} << 2 << "";
    QTest::newRow("no card") << "nocard.conf" << "" << QStringList{"-tsp", "-dw", "-s:4096"} << 4 << "";
    QTest::newRow("no card, FIFO") << "nocard.conf" << "" << QStringList{"-tsf", "-dr", "-s:4"} << 4 << "";
    QTest::newRow("transfer stalls") << sStd << "xfer.stall = 3M" << QStringList{"-tsp", "-dw", "-s:4096"} << 2
                                     << "DMA transfer had timeout";
    // The cell holds two configuration lines, joined by a newline. This code is reported as a text
    // of its own, the one in the next row as a number.
    QTest::newRow("FIFO start fails with 268")
        << sStd << "xfer.cmdfail = 0x1000C\nxfer.cmdfail.code = 268" << QStringList{"-tsf", "-dr", "-s:1024"} << 2
        << "clock section not locked";
    // The report prints the code in decimal: 0x777 is 1911.
    QTest::newRow("FIFO wait fails with another code")
        << sStd << "xfer.cmdfail = 0x20000\nxfer.cmdfail.code = 0x777" << QStringList{"-tsf", "-dr", "-s:64"} << 2
        << "Error code 1911";
}

void TstSpeedTestProcess::failures()
{
    QFETCH(QString, fixture);
    QFETCH(QString, cardKeys);
    QFETCH(QStringList, args);
    QFETCH(int, status);
    QFETCH(QString, logEnd);
    QTemporaryDir oHome;
    QVERIFY(oHome.isValid());
    // The row's keys follow directly on the fixture's text, so a fixture used with them must end
    // with a newline. A transfer that hangs instead of timing out hits the 30 seconds and gives
    // -1.
    const RUN st = RunProgram(oHome.path(), Fixture(fixture) + cardKeys.toUtf8() + "\n", QByteArray(), args, 30);
    QVERIFY2(st.lExitCode == status,
             qPrintable(QString("exit %1, expected %2\n%3%4").arg(st.lExitCode).arg(status).arg(st.sLog, st.sOutput)));
    // No expected ending means that the run was refused before a job began, so the log must not
    // even hold a job's title.
    if (logEnd.isEmpty())
        QVERIFY2(!st.sLog.contains("Speed Test"), qPrintable(st.sLog));
    else
        QVERIFY2(st.sLog.trimmed().endsWith(logEnd), qPrintable(st.sLog));
}

// The hard-disk test with small stored defaults: passes, reports every block
// size with both passes and leaves no test file behind.
void TstSpeedTestProcess::hardDiskLeavesNoFile()
{
    const DISKHOME stHome;
    QVERIFY(stHome.Make());
    const RUN st = stHome.Run("HdTestfilesize = 8\nHdMin = 64\nHdMax = 256\nHdWriteOnly = 0\n");
    QVERIFY2(st.lExitCode == 0, qPrintable(QString("exit %1\n%2%3").arg(st.lExitCode).arg(st.sLog, st.sOutput)));
    QCOMPARE(st.sLog.count("Write - Average"), 3);
    QCOMPARE(st.sLog.count("Read - Average"), 3);
    QVERIFY2(st.sLog.contains("Path: " + stHome.sDir), qPrintable(st.sLog));
    QVERIFY2(st.sLog.contains("Used file size: 8 MB"), qPrintable(st.sLog));
    QVERIFY(stHome.FolderEmpty());
}

void TstSpeedTestProcess::hardDiskFailureSaysWhy_data()
{
    QTest::addColumn<QString>("cause");
    QTest::addColumn<QString>("line");   // the one line on stderr, after the folder
    QTest::newRow("test.bin is a folder") << "folder" << "/test.bin is a folder";
    // Ends at the colon because the system's reason follows, and it differs between a missing
    // write permission and the immutable attribute. The check compares only the start of the line.
    QTest::newRow("read-only folder") << "read-only" << "/test.bin: ";
}

// A test file that cannot be made ends the automatic run with 2 and one line
// on stderr that says why.
void TstSpeedTestProcess::hardDiskFailureSaysWhy()
{
    QFETCH(QString, cause);
    QFETCH(QString, line);
    const DISKHOME stHome;
    QVERIFY(stHome.Make());
    const QString& sDir = stHome.sDir;
    QScopedPointer<CReadOnlyFolder> poReadOnly;
    if (cause == "folder") {
        QVERIFY(QDir().mkpath(sDir + "/test.bin"));
    } else {
        poReadOnly.reset(new CReadOnlyFolder(sDir));
        if (!poReadOnly->Refuses())
            QSKIP("no folder here refuses new files to this user");
    }
    const RUN st = stHome.Run("HdTestfilesize = 4\nHdMin = 64\nHdMax = 64\n");
    poReadOnly.reset();
    QVERIFY2(st.lExitCode == 2, qPrintable(QString("exit %1\n%2%3").arg(st.lExitCode).arg(st.sLog, st.sOutput)));
    const QStringList listSaid = SpeedTestLines(st);
    QCOMPARE(listSaid.size(), 1);
    QVERIFY2(listSaid.first().startsWith("zelm_control: speed test: Could not open file: " + sDir + line),
             qPrintable(listSaid.first()));
    QVERIFY2(st.sLog.trimmed().endsWith(listSaid.first().mid(26)), qPrintable(st.sLog));
}

void TstSpeedTestProcess::cardNamedByOption_data()
{
    QTest::addColumn<bool>("cached");        // the setup file remembers the card of the box that is off
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("status");         // -1: the test ran to its end (its code is the rate's)
    QTest::addColumn<QString>("said");       // the program's one line on stderr, a pattern ("" for none)

    const QString sNoCard("^zelm_control: no card with serial number 99999 was found; nothing is tested$");
    QTest::newRow("-tsp, -n names no card") << false << QStringList{"-tsp", "-dr", "-s64", "-n99999"} << 4 << sNoCard;
    QTest::newRow("-tsf, -n names no card") << false << QStringList{"-tsf", "-dr", "-s64", "-n99999"} << 4 << sNoCard;
    QTest::newRow("-tsh, -n names no card") << false << QStringList{"-tsh", "-n99999"} << 4 << sNoCard;
    QTest::newRow("-tsp, -n names no card, cached cards reopened")
        << true << QStringList{"-tsp", "-dr", "-s64", "-n99999"} << 4 << sNoCard;
    QTest::newRow("-tsp, -n0") << false << QStringList{"-tsp", "-dr", "-s64", "-n0"} << -1 << "";
    QTest::newRow("-tsp, -n names the first card") << false << QStringList{"-tsp", "-dr", "-s64", "-n31001"} << -1
                                                   << "";
    QTest::newRow("-tsh, no -n") << true << QStringList{"-tsh"} << -1 << "";
    QTest::newRow("-tsp, card in use")
        << false << QStringList{"-tsp", "-n60311", "-s64", "-dr"} << 2
        << "^zelm_control: Speed Test [^:]+ sn 60311 /dev/zelm1: ERROR: card is already in use by another "
           "application$";
    QTest::newRow("-tsf, card in use")
        << false << QStringList{"-tsf", "-n60311", "-s64", "-dw"} << 2
        << "^zelm_control: Speed Test [^:]+ sn 60311 /dev/zelm1: ERROR: card is already in use by another "
           "application$";
    QTest::newRow("-tsp, cached card of the box that is off")
        << true << QStringList{"-tsp", "-n91930", "-s64", "-dr"} << 2
        << "^zelm_control: Speed Test [^:]+: ERROR: network timeout: no answer from 10\\.0\\.0\\.30$";
}

// The card that -n names is the one tested; a card that is not there, or that
// does not open, ends the run before any test with one line on stderr that
// says why.
void TstSpeedTestProcess::cardNamedByOption()
{
    QFETCH(bool, cached);
    QFETCH(QStringList, args);
    QFETCH(int, status);
    QFETCH(QString, said);
    QTemporaryDir oHome;
    QVERIFY(oHome.isValid());
    const QString sDir = oHome.filePath("disk");
    QVERIFY(QDir().mkpath(sDir));
    const QByteArray baLab = Fixture("speedtest.conf") + "serial = 31001\n\n"
                             "[card in_use]\ntype = 0x066010\nserial = 60311\nopen_error = 11\n\n"
                             "[lanbox off]\naddress = 10.0.0.30\npower = off\n\n"
                             "[card off_0]\nlanbox = off\ntype = 0x093021\nserial = 91930\n";
    QByteArray baSetup = "[Speedtest]\nHdTestfilesize = 8\nHdMin = 64\nHdMax = 64\nHdDir = " + sDir.toLatin1() + "\n";
    if (cached)
        baSetup += "\n[Remote Card # 01]\nNIC = 0\nIP = 10.0.0.30\nInst = 0\nType = 602145\nSN = 91930\n";
    const RUN st = RunProgram(oHome.path(), baLab, baSetup, args, 60);
    const QString sRun = QString("exit %1\n%2%3").arg(st.lExitCode).arg(st.sLog, st.sOutput);
    const QStringList listSaid =
        st.sOutput.split('\n').filter(QRegularExpression("^zelm_control: (?!Driver Open: |speed test rate )"));
    if (status < 0) {
        QVERIFY2(st.lExitCode >= 0 && st.sLog.trimmed().endsWith("finished"), qPrintable(sRun));
        QVERIFY2(listSaid.isEmpty(), qPrintable(sRun));
        return;
    }
    QVERIFY2(st.lExitCode == status, qPrintable(sRun));
    QCOMPARE(listSaid.size(), 1);
    QVERIFY2(QRegularExpression(said).match(listSaid.first()).hasMatch(), qPrintable(listSaid.first()));
    QVERIFY2(!st.sLog.contains("MiB/s"), qPrintable(st.sLog));
}

void TstSpeedTestProcess::hardDiskWithoutABlock_data()
{
    QTest::addColumn<QByteArray>("minKB");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("line");   // on stderr, "" for none
    QTest::newRow("every block larger than the file")
        << QByteArray("8192") << 2
        << "zelm_control: speed test: Nothing measured: the smallest block size (8192 kiB) is larger than the test "
           "file (4 MB)";
    QTest::newRow("one block size fits") << QByteArray("4096") << 0 << "";
}

// A hard-disk run that had no block to transfer fails and says why; one
// that measured a block size passes (the larger sizes are skipped).
void TstSpeedTestProcess::hardDiskWithoutABlock()
{
    QFETCH(QByteArray, minKB);
    QFETCH(int, status);
    QFETCH(QString, line);
    const DISKHOME stHome;
    QVERIFY(stHome.Make());
    const RUN st = stHome.Run("HdTestfilesize = 4\nHdMin = " + minKB + "\nHdMax = 16384\nHdWriteOnly = 1\n");
    QVERIFY2(st.lExitCode == status,
             qPrintable(QString("exit %1\n%2%3").arg(st.lExitCode).arg(st.sLog, st.sOutput)));
    QCOMPARE(st.sLog.count("Skipped: block larger than the test file"), 2);
    QCOMPARE(SpeedTestLines(st), line.isEmpty() ? QStringList() : QStringList{line});
    QVERIFY(stHome.FolderEmpty());
}

// No GUI application is needed here, as the windows belong to the child process.
QTEST_GUILESS_MAIN(TstSpeedTestProcess)
#include "tst_speedtest_process.moc"
