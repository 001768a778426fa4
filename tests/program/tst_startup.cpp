// Start-up outcomes of the whole program, run as processes against the stand-in
// driver: the boxes a user sees, the exit status, the window title and what a
// start and a quit leave in the driver setup file and the settings.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

const char* const kSetupHeader =
    "zelm driver setup file - no manual modifications allowed!\n"
    "(c) Korvanex GmbH\n";

// One card, so that no "No card found" warning comes up.
const char* const kOneCard = "[card alpha]\ntype = 0x093012\nserial = 31001\n";

const char* const kMismatchText =
    "The installed hardware driver version is too old to run this version of the veljaro. Please update the "
    "driver to the latest version.\n\nThe veljaro needs at least driver build 8986 to run properly.";

struct ProbeResult {
    int lExitCode = -1;
    QStringList listBoxes;      // "icon|title|text"
    QString sWindowTitle;       // empty: the window was never shown
    QString sMappingDuringRun;
    QString sStdErr;
};

QString Unescape(const QString& sText)
{
    QString sOut;
    for (int i = 0; i < sText.size(); ++i) {
        if (sText.at(i) == QLatin1Char('\\') && i + 1 < sText.size()) {
            ++i;
            sOut += sText.at(i) == QLatin1Char('n') ? QLatin1Char('\n') : sText.at(i);
        } else {
            sOut += sText.at(i);
        }
    }
    return sOut;
}

QString SetupPath(const QString& sHome)
{
    return sHome + QStringLiteral("/.zelm_drv/zelm_drv.conf");
}

void WriteFile(const QString& sPath, const QByteArray& sContent)
{
    QDir().mkpath(QFileInfo(sPath).path());
    QFile oFile(sPath);
    QVERIFY(oFile.open(QIODevice::WriteOnly | QIODevice::Truncate));
    oFile.write(sContent);
}

QByteArray ReadFile(const QString& sPath)
{
    QFile oFile(sPath);
    return oFile.open(QIODevice::ReadOnly) ? oFile.readAll() : QByteArray();
}

// The environment of the program (with the probe hook) in HOME sHome, with
// sInventory as the stand-in's lab. sLibraryDir replaces the library search
// path when given; sQuit is the probe's ZELM_PROBE_QUIT.
QProcessEnvironment ProbeEnvironment(const QString& sHome, const QByteArray& sInventory,
                                     const QString& sLibraryDir = QString(), const QString& sQuit = QString())
{
    QProcessEnvironment oEnv = QProcessEnvironment::systemEnvironment();
    oEnv.insert(QStringLiteral("HOME"), sHome);
    oEnv.insert(QStringLiteral("XDG_CONFIG_HOME"), sHome + QStringLiteral("/.config"));
    oEnv.insert(QStringLiteral("ZELM_SIM_STATE_DIR"), sHome + QStringLiteral("/simstate"));
    oEnv.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    if (!sLibraryDir.isEmpty())
        oEnv.insert(QStringLiteral("LD_LIBRARY_PATH"), sLibraryDir);
    if (!sQuit.isEmpty())
        oEnv.insert(QStringLiteral("ZELM_PROBE_QUIT"), sQuit);
    const QString sInventoryPath = sHome + QStringLiteral("/lab.conf");
    WriteFile(sInventoryPath, sInventory);
    oEnv.insert(QStringLiteral("ZELM_SIM_CONFIG"), sInventoryPath);
    return oEnv;
}

const char* const kProbePath = ZELM_TEST_BINARY_DIR "/tests/maindialog_probe";

// Fills the boxes, the window title and the mapping from the probe's lines.
void ReadProbeLines(const QByteArray& sOutput, ProbeResult& rstResult)
{
    for (const QString& sLine : QString::fromUtf8(sOutput).split(QLatin1Char('\n'))) {
        const QStringList listFields = sLine.split(QLatin1Char('\t'));
        if (listFields.value(0) == QLatin1String("BOX") && listFields.size() == 4)
            rstResult.listBoxes << listFields.at(1) + QLatin1Char('|') + listFields.at(2) + QLatin1Char('|')
                                       + Unescape(listFields.at(3));
        else if (listFields.value(0) == QLatin1String("WINDOW"))
            rstResult.sWindowTitle = Unescape(listFields.value(1));
        else if (listFields.value(0) == QLatin1String("MAPPING"))
            rstResult.sMappingDuringRun = listFields.value(1);
    }
}

// Runs the program (with the probe hook) in HOME sHome to its end.
ProbeResult RunProgram(const QString& sHome, const QStringList& listArgs, const QByteArray& sInventory,
                       const QString& sLibraryDir = QString(), const QString& sQuit = QString())
{
    ProbeResult stResult;
    QProcess oProcess;
    oProcess.setProcessEnvironment(ProbeEnvironment(sHome, sInventory, sLibraryDir, sQuit));
    oProcess.setWorkingDirectory(sHome);
    oProcess.start(QString::fromLatin1(kProbePath), listArgs);
    if (!oProcess.waitForFinished(60000)) {
        oProcess.kill();
        oProcess.waitForFinished();
        stResult.sStdErr = QStringLiteral("timed out");
        return stResult;
    }
    stResult.lExitCode = oProcess.exitStatus() == QProcess::NormalExit ? oProcess.exitCode() : -1;
    stResult.sStdErr = QString::fromUtf8(oProcess.readAllStandardError());
    ReadProbeLines(oProcess.readAllStandardOutput(), stResult);
    return stResult;
}

// Reads rProcess's standard output into rsOutput until it holds sLine at the
// start of a line, the process ends or the guard of a minute expires.
bool ReadUntilLine(QProcess& rProcess, QByteArray& rsOutput, const QByteArray& sLine)
{
    QDeadlineTimer oGuard(60000);
    auto Found = [&] { return rsOutput.startsWith(sLine) || rsOutput.contains('\n' + sLine); };
    while (!Found() && rProcess.state() == QProcess::Running && !oGuard.hasExpired()) {
        rProcess.waitForReadyRead(1000);
        rsOutput += rProcess.readAllStandardOutput();
    }
    rsOutput += rProcess.readAllStandardOutput();
    return Found();
}

// Starts the program (with the probe hook) in HOME sHome and waits until its
// window is up (the probe's mapping line); *psOutput receives what it wrote.
bool StartUntilWindow(QProcess& rProcess, const QString& sHome, const QString& sQuit, QByteArray* psOutput)
{
    rProcess.setProcessEnvironment(ProbeEnvironment(sHome, kOneCard, QString(), sQuit));
    rProcess.setWorkingDirectory(sHome);
    rProcess.start(QString::fromLatin1(kProbePath), QStringList());
    return rProcess.waitForStarted(60000) && ReadUntilLine(rProcess, *psOutput, "MAPPING\t");
}

// Waits for the end of a process started above; false when it did not end.
bool WaitForEnd(QProcess& rProcess)
{
    if (rProcess.waitForFinished(60000))
        return true;
    rProcess.kill();
    rProcess.waitForFinished();
    return false;
}

// The line of "Device Mapping" in the setup file of sHome ("<none>" without one).
QByteArray MappingLine(const QString& sHome)
{
    for (const QByteArray& sLine : ReadFile(SetupPath(sHome)).split('\n')) {
        if (sLine.startsWith("Device Mapping"))
            return sLine;
    }
    return "<none>";
}

// Whether the running process llPid ignores lSignal (from its status in /proc).
bool SignalIgnored(qint64 llPid, int lSignal)
{
    QFile oStatus(QStringLiteral("/proc/%1/status").arg(llPid));
    if (!oStatus.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray& sLine : oStatus.readAll().split('\n')) {
        if (sLine.startsWith("SigIgn:"))
            return (sLine.mid(7).trimmed().toULongLong(nullptr, 16) >> (lSignal - 1)) & 1u;
    }
    return false;
}


// A process whose quit signals start as chosen, whatever the test itself
// inherited (a background shell ignores SIGINT, nohup ignores SIGHUP).
class CSignalledProcess : public QProcess {
public:
    int m_lIgnored = 0;   // this signal starts ignored, the other quit signals at their default

protected:
    void setupChildProcess() override
    {
        sigset_t stSet;
        sigemptyset(&stSet);
        for (int lSignal : {SIGTERM, SIGINT, SIGHUP}) {
            signal(lSignal, lSignal == m_lIgnored ? SIG_IGN : SIG_DFL);
            sigaddset(&stSet, lSignal);
        }
        sigprocmask(SIG_UNBLOCK, &stSet, nullptr);
    }
};

QString ArchitectureWord()
{
    const QString sArch = QSysInfo::buildCpuArchitecture();
    return sArch == QLatin1String("arm64") ? QStringLiteral("AARCH64") : sArch.toUpper();
}

// The folder of the test-only variant of the stand-in that lacks one entry point.
QString NoInvalidateLibraryDir()
{
#ifdef ZELM_NOINVALIDATE_DIR
    return QStringLiteral(ZELM_NOINVALIDATE_DIR);
#else
    return QString();
#endif
}

} // namespace

class TestStartup : public QObject {
    Q_OBJECT

private slots:
    void outcome_data();
    void outcome();
    void sideEffectsOfStartAndQuit();
    void automaticSpeedTestEndsWithError();
    void mappingRestoredAfterFailedStart();
    void quitSignalRestoresMapping_data();
    void quitSignalRestoresMapping();
    void mappingSwitchOfTwoInstances_data();
    void mappingSwitchOfTwoInstances();
    void setupFileAtTheSizeBound();
    void automaticRunSaysWhySetupFails_data();
    void automaticRunSaysWhySetupFails();
    void disabledHubsReenabledOnce();
    void automaticRunEnd_data();
    void automaticRunEnd();
};

void TestStartup::outcome_data()
{
    QTest::addColumn<QString>("library");      // "", "none" or "noinvalidate"
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("inventory");
    QTest::addColumn<QString>("setup");        // "", "folder" (unreadable) or "oversize"
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("boxes");
    QTest::addColumn<bool>("window");
    QTest::addColumn<QString>("stderrText");   // an automatic run reports there instead of in a box

    const QStringList listNoLibrary{
        QStringLiteral("critical|Driver Library Error|\"libzelm_linux.so\" could not be loaded")};
    const QStringList listNoEntry{QStringLiteral(
        "critical|Driver Library Error|\"libzelm_linux.so\" initialization error.\nPlease check "
        "https://www.korvanex.example for an updated version of the driver.")};
    const QStringList listMismatch{QStringLiteral("warning|Veljaro - driver version mismatch|")
                                   + QLatin1String(kMismatchText)};
    const QByteArray sCard(kOneCard);

    const QString sNone;
    QTest::newRow("library missing") << "none" << QStringList() << sCard << "" << 0 << listNoLibrary << false
                                     << sNone;
    QTest::newRow("library missing, automatic")
        << "none" << QStringList{"-tm"} << sCard << "" << 2 << QStringList() << false
        << QStringLiteral("Driver Library Error: \"libzelm_linux.so\" could not be loaded\n");
    QTest::newRow("entry point missing")
        << "noinvalidate" << QStringList() << sCard << "" << 0 << listNoEntry << false << sNone;
    QTest::newRow("build 8985") << "" << QStringList() << QByteArray("[driver]\nversion = 2.44.8985\n" + sCard)
                                << "" << 0 << listMismatch << false << sNone;
    QTest::newRow("build 8985, automatic")
        << "" << QStringList{"-tm"} << QByteArray("[driver]\nversion = 2.44.8985\n" + sCard) << "" << 2
        << QStringList() << false << QStringLiteral("Veljaro - driver version mismatch: ") + QLatin1String(kMismatchText);
    QTest::newRow("build 8986") << "" << QStringList() << QByteArray("[driver]\nversion = 2.44.8986\n" + sCard)
                                << "" << 0 << QStringList() << true << sNone;
    QTest::newRow("version word 0") << "" << QStringList() << QByteArray("[driver]\nversion = 0\n" + sCard) << ""
                                    << 0 << QStringList() << true << sNone;
    QTest::newRow("setup file unreadable")
        << "" << QStringList() << sCard << "folder" << 0
        << QStringList{QStringLiteral("warning|Setup|Read of current setup failed")} << true << sNone;
    QTest::newRow("setup file above 16 MiB")
        << "" << QStringList() << sCard << "oversize" << 0
        << QStringList{QStringLiteral("warning|Setup|Read of current setup failed")} << true << sNone;
}

void TestStartup::outcome()
{
    QFETCH(QString, library);
    QFETCH(QStringList, args);
    QFETCH(QByteArray, inventory);
    QFETCH(QString, setup);
    QFETCH(int, exitCode);
    QFETCH(QStringList, boxes);
    QFETCH(bool, window);
    QFETCH(QString, stderrText);

    QTemporaryDir oHome;
    QVERIFY(oHome.isValid());
    QString sLibraryDir;
    if (library == QLatin1String("none")) {
        sLibraryDir = oHome.path() + QStringLiteral("/nolib");
        QVERIFY(QDir().mkpath(sLibraryDir));
    } else if (library == QLatin1String("noinvalidate")) {
        sLibraryDir = NoInvalidateLibraryDir();
        if (sLibraryDir.isEmpty())
            QSKIP("the stand-in variant without zelm_dwInvalidateBuf is not built");
    }
    const QString sSetupPath = SetupPath(oHome.path());
    // A folder in place of the file: it can be neither read nor created.
    if (setup == QLatin1String("folder"))
        QVERIFY(QDir().mkpath(sSetupPath));
    // Sparse, so it costs no disk; it is refused for its size alone.
    const QByteArray sOversizeHead("zelm driver setup file - no manual modifications allowed!\n[Debug]\nLogLevel = 1\n");
    const qint64 llOversize = (qint64(16) << 20) + 1;
    if (setup == QLatin1String("oversize")) {
        WriteFile(sSetupPath, sOversizeHead);
        QVERIFY(QFile::resize(sSetupPath, llOversize));
    }

    const ProbeResult stResult = RunProgram(oHome.path(), args, inventory, sLibraryDir);
    QVERIFY2(stResult.lExitCode >= 0, qPrintable(stResult.sStdErr));
    QCOMPARE(stResult.listBoxes, boxes);
    QCOMPARE(stResult.lExitCode, exitCode);
    QCOMPARE(!stResult.sWindowTitle.isEmpty(), window);
    if (!stderrText.isEmpty())
        QVERIFY2(stResult.sStdErr.contains(stderrText), qPrintable(stResult.sStdErr));
    if (setup == QLatin1String("oversize")) {
        // Said once, and the file is left as it was.
        const QString sLine = QStringLiteral("zelm_control: the setup file %1/.zelm_drv//zelm_drv.conf is larger "
                                             "than 16 MiB and is not read\n")
                                  .arg(oHome.path());
        QVERIFY2(stResult.sStdErr.count(sLine) == 1, qPrintable(stResult.sStdErr));
        QFile oSetup(sSetupPath);
        QCOMPARE(oSetup.size(), llOversize);
        QVERIFY(oSetup.open(QIODevice::ReadOnly));
        QCOMPARE(oSetup.read(sOversizeHead.size() + 1), sOversizeHead + '\0');
    }
    if (library.isEmpty() && setup.isEmpty() && window) {
        const QString sLib = inventory.contains("version = 0\n") ? QString() : QStringLiteral(" (Lib V2.44)");
        QCOMPARE(stResult.sWindowTitle, QStringLiteral("Korvanex Veljaro V2.44 %1%2 (Loglevel 1) [%3]")
                                            .arg(ArchitectureWord(), sLib, QSysInfo::machineHostName()));
    }
}

// An automatic card speed test needs a direction: without -d the run is
// refused with exit code 2 and says why, instead of measuring nothing.
void TestStartup::automaticSpeedTestEndsWithError()
{
    QTemporaryDir oHome;
    QVERIFY(oHome.isValid());
    const ProbeResult stResult = RunProgram(oHome.path(), QStringList{"-tsp"}, kOneCard, QString());
    QCOMPARE(stResult.lExitCode, 2);
    QVERIFY2(stResult.sStdErr.contains("no transfer direction given"), qPrintable(stResult.sStdErr));
}

// A start switches the device mapping off for the driver and creates the log
// level; the quit puts the mapping back and stores the window geometry.
void TestStartup::sideEffectsOfStartAndQuit()
{
    QTemporaryDir oHome;
    QVERIFY(oHome.isValid());
    WriteFile(SetupPath(oHome.path()), QByteArray(kSetupHeader) + "[Global]\nDevice Mapping = 1\n");

    const ProbeResult stResult = RunProgram(oHome.path(), QStringList(), kOneCard, QString(), QStringLiteral("button"));
    QCOMPARE(stResult.lExitCode, 0);
    QCOMPARE(stResult.listBoxes, QStringList());
    QCOMPARE(stResult.sMappingDuringRun, QStringLiteral("0"));

    const QByteArray sSetup = ReadFile(SetupPath(oHome.path()));
    QVERIFY2(sSetup.contains("[Global]\nDevice Mapping = 1\n"), sSetup.constData());
    QVERIFY2(sSetup.contains("\n[Debug]\nLogLevel = 1\n"), sSetup.constData());
    QVERIFY2(!sSetup.contains("HexasyncDisabled"), sSetup.constData());
    const QByteArray sSettings = ReadFile(oHome.path() + QStringLiteral("/.config/Korvanex GmbH/ZelmControl.conf"));
    QVERIFY2(sSettings.contains("Geometry="), sSettings.constData());
}

// A start that ends early must not leave the user's mapping switched off.
void TestStartup::mappingRestoredAfterFailedStart()
{
    QTemporaryDir oHome;
    QVERIFY(oHome.isValid());
    WriteFile(SetupPath(oHome.path()), QByteArray(kSetupHeader) + "[Global]\nDevice Mapping = 1\n");
    const QString sNoLibrary = oHome.path() + QStringLiteral("/nolib");
    QVERIFY(QDir().mkpath(sNoLibrary));

    const ProbeResult stResult = RunProgram(oHome.path(), QStringList{"-tm"}, kOneCard, sNoLibrary);
    QCOMPARE(stResult.lExitCode, 2);
    const QByteArray sSetup = ReadFile(SetupPath(oHome.path()));
    QVERIFY2(sSetup.contains("[Global]\nDevice Mapping = 1\n"), sSetup.constData());
}

void TestStartup::quitSignalRestoresMapping_data()
{
    QTest::addColumn<QList<int>>("sent");     // sent in this order once the window is up
    QTest::addColumn<int>("ignored");          // starts ignored, 0 none
    QTest::addColumn<int>("exitCode");

    QTest::newRow("SIGTERM") << QList<int>{SIGTERM} << 0 << 128 + SIGTERM;
    QTest::newRow("SIGINT") << QList<int>{SIGINT} << 0 << 128 + SIGINT;
    QTest::newRow("SIGHUP") << QList<int>{SIGHUP} << 0 << 128 + SIGHUP;
    // Under nohup a hang-up leaves the program running; the terminate ends it.
    QTest::newRow("SIGHUP ignored from the start") << QList<int>{SIGHUP, SIGTERM} << int(SIGHUP) << 128 + SIGTERM;
}

// A quit signal ends the program through its normal way out, which puts the
// user's "Device Mapping" back although the start switched it off.
void TestStartup::quitSignalRestoresMapping()
{
    QFETCH(QList<int>, sent);
    QFETCH(int, ignored);
    QFETCH(int, exitCode);

    QTemporaryDir oHome;
    QVERIFY(oHome.isValid());
    // A mapped remote card the cache does not know: storing the tables asks nobody.
    WriteFile(SetupPath(oHome.path()), QByteArray(kSetupHeader) + "[Global]\nDevice Mapping = 1\n"
                                           "\n[DevMap Remote]\nremote0 = TCPIP[0]::10.9.9.9::inst0::INSTR\n");

    CSignalledProcess oProcess;
    oProcess.m_lIgnored = ignored;
    QByteArray sOutput;
    QVERIFY2(StartUntilWindow(oProcess, oHome.path(), QStringLiteral("none"), &sOutput),
             qPrintable(oProcess.errorString() + QString::fromUtf8(sOutput)));
    // An ignored signal is dropped when sent, before any handler could see it.
    QCOMPARE(SignalIgnored(oProcess.processId(), SIGHUP), ignored == SIGHUP);
    for (int lSignal : sent)
        QCOMPARE(kill(pid_t(oProcess.processId()), lSignal), 0);

    QVERIFY2(WaitForEnd(oProcess), "the program did not end");
    QCOMPARE(oProcess.exitStatus(), QProcess::NormalExit);
    QCOMPARE(oProcess.exitCode(), exitCode);

    ProbeResult stResult;
    ReadProbeLines(sOutput + oProcess.readAllStandardOutput(), stResult);
    QCOMPARE(stResult.sMappingDuringRun, QStringLiteral("0"));
    const QByteArray sSetup = ReadFile(SetupPath(oHome.path()));
    QVERIFY2(sSetup.contains("[Global]\nDevice Mapping = 1\n"), sSetup.constData());
    QVERIFY2(sSetup.contains("\n[DevMap Local]\nzelm0 = zelm0\n"), sSetup.constData());
    QVERIFY2(sSetup.contains("\n[DevMap Remote]\nremote0 = TCPIP[0]::10.9.9.9::inst0::INSTR\n"), sSetup.constData());
}

void TestStartup::mappingSwitchOfTwoInstances_data()
{
    QTest::addColumn<bool>("switchOn");   // the user's switch before the starts
    QTest::addColumn<QString>("order");

    for (bool bOn : {true, false}) {
        for (const char* pszOrder : {"first ends first", "second ends first", "first killed", "first killed alone"})
            QTest::newRow(qPrintable(QStringLiteral("%1, switch %2").arg(QLatin1String(pszOrder)).arg(bOn ? 1 : 0)))
                << bOn << QString::fromLatin1(pszOrder);
    }
}

// Every start switches the mapping off for its driver; with two instances at
// once the user's switch comes back when the last one ends, whichever it is,
// also when the other was killed (then or before the second start).
void TestStartup::mappingSwitchOfTwoInstances()
{
    QFETCH(bool, switchOn);
    QFETCH(QString, order);

    QTemporaryDir oHome;
    QVERIFY(oHome.isValid());
    const QString sHome = oHome.path();
    const QByteArray sUserLine = switchOn ? "Device Mapping = 1" : "Device Mapping = 0";
    WriteFile(SetupPath(sHome), QByteArray(kSetupHeader) + "[Global]\n" + sUserLine + "\n");

    QProcess oFirst;
    QProcess oSecond;
    QByteArray sFirstOutput;
    QByteArray sSecondOutput;
    QVERIFY2(StartUntilWindow(oFirst, sHome, QStringLiteral("stdin"), &sFirstOutput), sFirstOutput.constData());
    if (order == QLatin1String("first killed alone")) {
        oFirst.kill();
        QVERIFY(WaitForEnd(oFirst));
    }
    QVERIFY2(StartUntilWindow(oSecond, sHome, QStringLiteral("stdin"), &sSecondOutput), sSecondOutput.constData());
    for (const QByteArray* psOutput : {&sFirstOutput, &sSecondOutput}) {
        ProbeResult stSeen;
        ReadProbeLines(*psOutput, stSeen);
        QCOMPARE(stSeen.sMappingDuringRun, QStringLiteral("0"));
    }

    if (order != QLatin1String("first killed alone")) {
        QProcess& rEndsFirst = order == QLatin1String("second ends first") ? oSecond : oFirst;
        if (order == QLatin1String("first killed")) {
            rEndsFirst.kill();
        } else {
            rEndsFirst.write("quit\n");
            rEndsFirst.closeWriteChannel();
        }
        QVERIFY(WaitForEnd(rEndsFirst));
        // The other instance still runs with the mapping off.
        QCOMPARE(MappingLine(sHome), QByteArray("Device Mapping = 0"));
    }
    QProcess& rEndsLast = order == QLatin1String("second ends first") ? oFirst : oSecond;
    rEndsLast.write("quit\n");
    rEndsLast.closeWriteChannel();
    QVERIFY(WaitForEnd(rEndsLast));
    QCOMPARE(rEndsLast.exitStatus(), QProcess::NormalExit);
    QCOMPARE(rEndsLast.exitCode(), 0);
    const QByteArray sSetup = ReadFile(SetupPath(sHome));
    QVERIFY2(sSetup.contains("[Global]\n" + sUserLine + "\n"), sSetup.constData());
}

// A setup file of exactly the bound is read. The start's "Device Mapping = 0"
// would take it past the bound, so it is not written (and the error output
// says so), and the start goes on; the file stays as it was, so that the next
// start reads it all the same.
void TestStartup::setupFileAtTheSizeBound()
{
    QTemporaryDir oHome;
    QVERIFY(oHome.isValid());
    const QString sPath = SetupPath(oHome.path());
    // Sparse up to the bound, in a last section of its own.
    WriteFile(sPath, QByteArray(kSetupHeader) + "[Global]\n\n[Debug]\nLogLevel = 1\n\n[Padding]\n");
    QVERIFY(QFile::resize(sPath, qint64(16) << 20));
    const QByteArray sBefore = ReadFile(sPath);
    const QString sLine = QStringLiteral("zelm_control: the setup file %1/.zelm_drv//zelm_drv.conf would grow past 16 "
                                         "MiB; Global/Device Mapping is not written\n")
                              .arg(oHome.path());

    // A start with the window, quit by its button.
    ProbeResult stResult = RunProgram(oHome.path(), QStringList(), kOneCard, QString(), QStringLiteral("button"));
    QCOMPARE(stResult.lExitCode, 0);
    QCOMPARE(stResult.listBoxes, QStringList());
    QVERIFY(!stResult.sWindowTitle.isEmpty());
    QCOMPARE(stResult.sMappingDuringRun, QStringLiteral("none"));
    QVERIFY2(stResult.sStdErr.count(sLine) == 1, qPrintable(stResult.sStdErr));
    QVERIFY(ReadFile(sPath) == sBefore);

    // The next start, an automatic memory test: the card is found and passes.
    stResult = RunProgram(oHome.path(), QStringList{"-tm"}, kOneCard, QString(), QStringLiteral("none"));
    QVERIFY2(stResult.lExitCode == 1, qPrintable(QString::number(stResult.lExitCode) + stResult.sStdErr));
    QVERIFY2(!stResult.sStdErr.contains(QLatin1String("Read of current setup failed")), qPrintable(stResult.sStdErr));
    QVERIFY2(stResult.sStdErr.count(sLine) == 1, qPrintable(stResult.sStdErr));
    QVERIFY(ReadFile(sPath) == sBefore);
}

void TestStartup::automaticRunSaysWhySetupFails_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    const QString sOpen = QStringLiteral("cannot be opened: ");
    QTest::newRow("a folder") << "folder" << "is a folder";
    QTest::newRow("a named pipe") << "fifo" << "is a named pipe (FIFO), not a regular file";
    QTest::newRow("no permission") << "no permission" << sOpen + QString::fromLocal8Bit(strerror(EACCES));
    QTest::newRow("setup folder is a file") << "folder is a file" << sOpen + QString::fromLocal8Bit(strerror(ENOTDIR));
}

// An automatic run that cannot use the setup file ends with 4 (no card to
// test) and its error output names the file and the reason; a named pipe is
// refused without waiting for a writer.
void TestStartup::automaticRunSaysWhySetupFails()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    if (kind == QLatin1String("no permission") && geteuid() == 0)
        QSKIP("file permissions do not bind root");

    QTemporaryDir oHome;
    QVERIFY(oHome.isValid());
    const QString sPath = SetupPath(oHome.path());
    const QString sFolder = QFileInfo(sPath).path();
    if (kind == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(sPath));
    } else if (kind == QLatin1String("fifo")) {
        QVERIFY(QDir().mkpath(sFolder));
        QCOMPARE(mkfifo(QFile::encodeName(sPath).constData(), 0600), 0);
    } else if (kind == QLatin1String("no permission")) {
        WriteFile(sPath, QByteArray(kSetupHeader) + "[Global]\nDevice Mapping = 0\n");
        QVERIFY(QFile::setPermissions(sPath, QFileDevice::Permissions()));
    } else {
        WriteFile(sFolder, QByteArray("not a folder\n"));
    }

    // The window stays until the run ends it.
    const ProbeResult stResult =
        RunProgram(oHome.path(), QStringList{"-tm"}, kOneCard, QString(), QStringLiteral("none"));
    QVERIFY2(stResult.lExitCode == 4, qPrintable(QString::number(stResult.lExitCode) + stResult.sStdErr));
    const QString sLine = QStringLiteral("zelm_control: Setup: Read of current setup failed: the setup file "
                                         "%1/.zelm_drv//zelm_drv.conf %2\n")
                              .arg(oHome.path(), reason);
    QVERIFY2(stResult.sStdErr.contains(sLine), qPrintable(stResult.sStdErr));
}

// Hubs disabled in one run are enabled again at the next start, which says so once.
void TestStartup::disabledHubsReenabledOnce()
{
    QTemporaryDir oHome;
    QVERIFY(oHome.isValid());
    WriteFile(SetupPath(oHome.path()),
              QByteArray(kSetupHeader) + "[Global]\nDevice Mapping = 0\n[HexasyncDisabled]\nSN0 = 31001\n");

    ProbeResult stResult = RunProgram(oHome.path(), QStringList(), kOneCard);
    QCOMPARE(stResult.lExitCode, 0);
    QCOMPARE(stResult.listBoxes,
             QStringList{QStringLiteral(
                 "information|All Hexa-Syncs enabled|All deactivated hexa-syncs were reactivated. If you still "
                 "want to deactivate the hexa-syncs, you have to disable them again before closing the Korvanex "
                 "Veljaro.")});
    QVERIFY(!ReadFile(SetupPath(oHome.path())).contains("HexasyncDisabled"));

    stResult = RunProgram(oHome.path(), QStringList(), kOneCard);
    QCOMPARE(stResult.lExitCode, 0);
    QCOMPARE(stResult.listBoxes, QStringList());
}

void TestStartup::automaticRunEnd_data()
{
    QTest::addColumn<QString>("wait");          // the -w option
    QTest::addColumn<QByteArray>("cardKeys");   // added to the card's section
    QTest::addColumn<QString>("probeJob");      // the probe's ZELM_PROBE_JOB
    QTest::addColumn<QByteArray>("waitFor");    // the probe's line before the signal
    QTest::addColumn<QString>("jobLine");       // the job log's last line when the job was over
    QTest::addColumn<int>("quitSignal");        // sent once that line is there, 0 none
    QTest::addColumn<int>("exitCode");

    const QString sWaitText = QStringLiteral("Program exits automaticly in %1 seconds.");
    const QString sPassed = QStringLiteral("No errors found");
    const QByteArray sOneBadWord = "xfer.badwords = 0x1000:1\n";
    const QString sFailed = QStringLiteral("Please check memory size and module");

    // The exit wait after a passed test ends at once on a quit signal.
    const QList<QPair<int, const char*>> listSignals{{SIGTERM, "SIGTERM"}, {SIGINT, "SIGINT"}, {SIGHUP, "SIGHUP"}};
    for (const auto& stSignal : listSignals) {
        const int lSignal = stSignal.first;
        QTest::newRow(qPrintable(QStringLiteral("exit wait, %1").arg(QLatin1String(stSignal.second))))
            << "-w:100000" << QByteArray() << "" << QByteArray("JOB\t") << sWaitText.arg(100000) << lSignal
            << 128 + lSignal;
    }
    QTest::newRow("longest exit wait, SIGTERM") << "-w:99999999999" << QByteArray() << "" << QByteArray("JOB\t")
                                                << sWaitText.arg(2147483) << int(SIGTERM) << 128 + SIGTERM;

    // With -w-1 the windows stay open after a passed test; whatever closes
    // them, the process ends with the test's result.
    QTest::newRow("stays open, job window closed, then the main window")
        << "-w-1" << QByteArray() << "close,close" << QByteArray("JOB\t") << sPassed << 0 << 1;
    QTest::newRow("stays open, Quit of the job window, then of the main window")
        << "-w-1" << QByteArray() << "button,button" << QByteArray("JOB\t") << sPassed << 0 << 1;
    QTest::newRow("stays open after one bad word, both windows closed")
        << "-w-1" << sOneBadWord << "close,button" << QByteArray("JOB\t") << sFailed << 0 << 255;
    QTest::newRow("stays open, SIGTERM to the job window")
        << "-w-1" << QByteArray() << "none" << QByteArray("JOB\t") << sPassed << int(SIGTERM) << 128 + SIGTERM;
    QTest::newRow("stays open, SIGHUP to the job window after one bad word")
        << "-w-1" << sOneBadWord << "none" << QByteArray("JOB\t") << sFailed << int(SIGHUP) << 128 + SIGHUP;
    QTest::newRow("stays open, SIGINT to the main window after the job window closed")
        << "-w-1" << QByteArray() << "close,none" << QByteArray("IDLE") << sPassed << int(SIGINT) << 128 + SIGINT;
}

// How an automatic memory test ends after its job: the exit code a script
// reads, and the user's "Device Mapping" put back on every way out.
void TestStartup::automaticRunEnd()
{
    QFETCH(QString, wait);
    QFETCH(QByteArray, cardKeys);
    QFETCH(QString, probeJob);
    QFETCH(QByteArray, waitFor);
    QFETCH(QString, jobLine);
    QFETCH(int, quitSignal);
    QFETCH(int, exitCode);

    QTemporaryDir oHome;
    QVERIFY(oHome.isValid());
    WriteFile(SetupPath(oHome.path()), QByteArray(kSetupHeader) + "[Global]\nDevice Mapping = 1\n");

    CSignalledProcess oProcess;
    QProcessEnvironment oEnv = ProbeEnvironment(oHome.path(), QByteArray(kOneCard) + "memory = 8M\n" + cardKeys,
                                                QString(), QStringLiteral("none"));
    oEnv.insert(QStringLiteral("ZELM_PROBE_JOB"), probeJob);
    oProcess.setProcessEnvironment(oEnv);
    oProcess.setWorkingDirectory(oHome.path());
    oProcess.start(QString::fromLatin1(kProbePath), QStringList{"-tm", "-s1024", wait});
    QVERIFY2(oProcess.waitForStarted(60000), qPrintable(oProcess.errorString()));

    QByteArray sOutput;
    const bool bSeen = ReadUntilLine(oProcess, sOutput, waitFor);
    if (bSeen && quitSignal)
        QCOMPARE(kill(pid_t(oProcess.processId()), quitSignal), 0);
    // The waits are far longer than this guard: only an end that follows at once passes.
    const bool bEnded = oProcess.waitForFinished(30000);
    if (!bEnded) {
        oProcess.kill();
        oProcess.waitForFinished();
    }
    sOutput += oProcess.readAllStandardOutput();
    const QByteArray sStdErr = oProcess.readAllStandardError();
    QVERIFY2(bSeen, qPrintable(sOutput + sStdErr));
    QVERIFY2(bEnded, qPrintable("the program did not end\n" + sOutput + sStdErr));
    QVERIFY2(sOutput.contains("JOB\t" + jobLine.toUtf8() + '\n'), sOutput.constData());
    QCOMPARE(oProcess.exitStatus(), QProcess::NormalExit);
    QCOMPARE(oProcess.exitCode(), exitCode);
    const QByteArray sSetup = ReadFile(SetupPath(oHome.path()));
    QVERIFY2(sSetup.contains("[Global]\nDevice Mapping = 1\n"), sSetup.constData());
}

QTEST_GUILESS_MAIN(TestStartup)
#include "tst_startup.moc"
