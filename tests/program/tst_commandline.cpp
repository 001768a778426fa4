// Command-line grammar and the version query of the program.
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include "program/globals.h"

namespace {

// Every command-line global in one line, so that a failure shows all of them.
QString State()
{
    // Each arg() fills the lowest marker left, so the order of the calls decides which value goes
    // where. The inserted values are plain numbers and can't introduce new markers.
    return QStringLiteral("auto=%1 test=%2 loops=%3 sn=%4 kb=%5/%6 rd=%7 wr=%8 wait=%9 min=%10 ver=%11 sz=%12")
        .arg(int(g_bAutoMode))
        .arg(g_lAutoTest)
        .arg(g_lLoopCount)
        .arg(g_lSelectSerialNumber)
        .arg(g_lSizeMinKB)
        .arg(g_lSizeMaxKB)
        .arg(int(g_bSpeedRead))
        .arg(int(g_bSpeedWrite))
        .arg(g_lExitWaitMs)
        .arg(int(g_bStartMinimized))
        .arg(g_lReturnVersion)
        .arg(int(g_bSizeGiven));
}

// The initial state with "key=value" overrides.
QString Expect(const QString& sOverrides)
{
    // Has to list the same keys in the same order as State(), because the two texts are compared
    // as a whole.
    QStringList listParts = QStringLiteral("auto=0 test=0 loops=0 sn=0 kb=0/0 rd=0 wr=0 wait=0 min=0 ver=0 sz=0")
                                .split(QLatin1Char(' '));
    for (const QString& sOverride : sOverrides.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        // The equals sign belongs to the search text, so a key can't match a longer one that
        // begins alike. Expect("loops=5") replaces "loops=0" and leaves the rest; an unknown key
        // would change nothing.
        const QString sKey = sOverride.section(QLatin1Char('='), 0, 0) + QLatin1Char('=');
        for (QString& sPart : listParts) {
            if (sPart.startsWith(sKey))
                sPart = sOverride;
        }
    }
    return listParts.join(QLatin1Char(' '));
}

// The folder is fixed at compile time, so the program is found whatever the current folder is.
QString ProgramPath()
{
    return QStringLiteral(ZELM_TEST_BINARY_DIR "/bin/zelm_control");
}

} // namespace

class TestCommandLine : public QObject {
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
    void versionQuery_data();
    void versionQuery();
};

void TestCommandLine::parse_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("expected");

    // A test option switches on auto mode and sets one loop, unless a loop count other than 0 was
    // given.
    const QString sMemTest = Expect("auto=1 test=1 loops=1");
    QTest::newRow("no arguments") << QStringList() << Expect("");
    QTest::newRow("-tm") << QStringList{"-tm"} << sMemTest;
    QTest::newRow("/TM") << QStringList{"/TM"} << sMemTest;
    QTest::newRow("tm without prefix") << QStringList{"tm"} << sMemTest;
    QTest::newRow("-t:m") << QStringList{"-t:m"} << sMemTest;
    QTest::newRow("-T:M") << QStringList{"-T:M"} << sMemTest;
    QTest::newRow("-tsp") << QStringList{"-tsp"} << Expect("auto=1 test=2 loops=1");
    QTest::newRow("-tSF") << QStringList{"-tSF"} << Expect("auto=1 test=3 loops=1");
    QTest::newRow("-tsh") << QStringList{"-tsh"} << Expect("auto=1 test=4 loops=1");
    QTest::newRow("-ts alone") << QStringList{"-ts"} << Expect("");
    QTest::newRow("-tx") << QStringList{"-tx"} << Expect("");
    QTest::newRow("-t::m skips one colon only") << QStringList{"-t::m"} << Expect("");
    QTest::newRow("later t wins") << QStringList{"-tm", "-tsp"} << Expect("auto=1 test=2 loops=1");
    QTest::newRow("-l5") << QStringList{"-l5"} << Expect("loops=5");
    QTest::newRow("-l:5") << QStringList{"-l:5"} << Expect("loops=5");
    QTest::newRow("-l::5") << QStringList{"-l::5"} << Expect("loops=5");
    QTest::newRow("later l wins") << QStringList{"-l3", "-l7"} << Expect("loops=7");
    QTest::newRow("-n:5") << QStringList{"-n:5"} << Expect("sn=5");
    // After one colon ":5" is left, which has no leading digit and reads as 0. The l, w and y
    // options skip several colons.
    QTest::newRow("-n::5 skips one colon only") << QStringList{"-n::5"} << Expect("sn=0");
    QTest::newRow("atoi blanks sign tail") << QStringList{"-n  +42abc"} << Expect("sn=42");
    QTest::newRow("atoi no digits") << QStringList{"-lx"} << Expect("loops=0");
    // Given in seconds and kept in milliseconds.
    QTest::newRow("-w2") << QStringList{"-w2"} << Expect("wait=2000");
    QTest::newRow("-w-1") << QStringList{"-w-1"} << Expect("wait=-1000");
    QTest::newRow("-w::3") << QStringList{"-w::3"} << Expect("wait=3000");
    // A single size sets both the lower and the upper bound.
    QTest::newRow("-s:1024") << QStringList{"-s:1024"} << Expect("kb=1024/1024 sz=1");
    // The sz flag is what separates an explicit 0 from no size at all, as both leave kb at 0/0.
    QTest::newRow("-s:0 is given") << QStringList{"-s:0"} << Expect("sz=1");
    QTest::newRow("-dr -dw") << QStringList{"-dr", "-dw"} << Expect("rd=1 wr=1");
    QTest::newRow("-drw reads only") << QStringList{"-drw"} << Expect("rd=1");
    QTest::newRow("-dW") << QStringList{"-dW"} << Expect("wr=1");
    QTest::newRow("-yi without t") << QStringList{"-yi"} << Expect("min=1");
    QTest::newRow("-y::i") << QStringList{"-y::i"} << Expect("min=1");
    QTest::newRow("-yx") << QStringList{"-yx"} << Expect("");
    QTest::newRow("-v with t") << QStringList{"-tm", "-v"} << Expect("auto=1 test=1 loops=1 ver=36462457");
    // A loop count of 0 counts as not given and becomes 1, while the -3 in the next row is kept.
    QTest::newRow("-l0 -tm") << QStringList{"-l0", "-tm"} << sMemTest;
    QTest::newRow("negative loops stay") << QStringList{"-l-3", "-tm"} << Expect("auto=1 test=1 loops=-3");
    // Numbers outside the 32-bit range are clamped, never wrapped into another meaning.
    QTest::newRow("-w past 2^31 ms stays long") << QStringList{"-w2147484"} << Expect("wait=2147483647");
    // 4294968 * 1000 = 4294968000, which is 704 more than 2^32. Wrapped to 32 bits, the long wait
    // would shrink to 704 ms.
    QTest::newRow("-w past 2^32 ms stays long") << QStringList{"-w4294968"} << Expect("wait=2147483647");
    QTest::newRow("-w with 20 digits") << QStringList{"-w99999999999999999999"} << Expect("wait=2147483647");
    QTest::newRow("-w negative, 20 digits") << QStringList{"-w-99999999999999999999"} << Expect("wait=-2147483648");
    QTest::newRow("-l lowest int") << QStringList{"-l-2147483648"} << Expect("loops=-2147483648");
    QTest::newRow("-l past int") << QStringList{"-l2147483648"} << Expect("loops=2147483647");
    // Cut to 32 bits this would be 1 and select a different serial number.
    QTest::newRow("-n 2^32 + 1") << QStringList{"-n4294967297"} << Expect("sn=2147483647");
    QTest::newRow("-s below int") << QStringList{"-s-99999999999"} << Expect("kb=-2147483648/-2147483648 sz=1");
    // Unknown letters, an empty argument and a lone prefix are passed over, and parsing still
    // succeeds.
    QTest::newRow("meaningless letters") << QStringList{"-x", "--help", "", "-", "/", "-q9"} << Expect("");
}

void TestCommandLine::parse()
{
    QFETCH(QStringList, args);
    QFETCH(QString, expected);

    // Owns the bytes that listArgv points into. It is filled completely first, because a later
    // append could move or detach the data and leave stale pointers behind.
    QList<QByteArray> listStorage{QByteArrayLiteral("zelm_control")};
    for (const QString& sArg : args)
        listStorage.append(sArg.toLatin1());
    QVector<char*> listArgv;
    for (QByteArray& sArg : listStorage)
        listArgv.append(sArg.data());
    // The array ends with a null pointer as in main(), and the count passed below leaves it out.
    listArgv.append(nullptr);

    // The globals outlive a row, so without the reset the options of the previous row would show
    // up in State().
    ResetCommandLineGlobals();
    QVERIFY(ParseCommandLine(listArgv.size() - 1, listArgv.data()));
    QCOMPARE(State(), expected);
}

void TestCommandLine::versionQuery_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("display");
    QTest::newRow("-v") << QStringList{"-v"} << true;
    // The version query wins over the test options: the exit code is the same as for -v alone.
    QTest::newRow("with t options") << QStringList{"-tm", "-l2", "/V"} << true;
    QTest::newRow("without a display") << QStringList{"-v"} << false;
}

// The program answers with its version word (the shell sees its low byte) and
// touches nothing: no setup file, no settings.
void TestCommandLine::versionQuery()
{
    QFETCH(QStringList, args);
    QFETCH(bool, display);

    QTemporaryDir oHome;
    QVERIFY(oHome.isValid());
    QProcessEnvironment oEnv = QProcessEnvironment::systemEnvironment();
    oEnv.insert(QStringLiteral("HOME"), oHome.path());
    // QSettings prefers XDG_CONFIG_HOME over HOME, so an inherited value would send settings
    // outside the folder checked at the end.
    oEnv.insert(QStringLiteral("XDG_CONFIG_HOME"), oHome.path() + QStringLiteral("/.config"));
    if (!display) {
        // Also removed, because a platform such as "offscreen" inherited from the test run would
        // let a GUI start without a display.
        oEnv.remove(QStringLiteral("QT_QPA_PLATFORM"));
        oEnv.remove(QStringLiteral("DISPLAY"));
        oEnv.remove(QStringLiteral("WAYLAND_DISPLAY"));
    }

    QProcess oProcess;
    oProcess.setProcessEnvironment(oEnv);
    oProcess.setWorkingDirectory(oHome.path());
    oProcess.start(ProgramPath(), args);
    QVERIFY2(oProcess.waitForFinished(30000), qPrintable(oProcess.errorString()));
    // Checked before the exit code, which means nothing after a crash.
    QCOMPARE(oProcess.exitStatus(), QProcess::NormalExit);
    // 121 is the low byte, 0x79, of the version word 36462457 expected by parse().
    QCOMPARE(oProcess.exitCode(), 121);
    // Hidden entries are included because settings and setup files live under names that begin
    // with a dot.
    QCOMPARE(QDir(oHome.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
}

// Runs on QCoreApplication, so the test itself needs no display.
QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
