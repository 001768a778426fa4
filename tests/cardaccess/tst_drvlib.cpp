// Loading the driver library: the three load results against real libraries
// (each in a child process with its own library search path), the log-level
// environment switch, and an unload without a load.
#include <QtTest>

#include <cstdlib>
#include <cstring>

#include "binding/drvlib.h"

// Checks how DrvLib_dwLoad and DrvLib_vUnload behave for good, incomplete and absent libraries.
// Because the dynamic loader takes its search path from the environment at process start,
// loadResults starts this same program again with "--load", and main answers with the load result
// as exit code. The other tests load inside the test process, so the full library must be
// reachable there as well.
class TstDrvLib : public QObject {
    Q_OBJECT

private slots:
    void loadResults_data();
    void loadResults();
    void logLevelEnvironment_data();
    void logLevelEnvironment();
    void unloadWithoutLoad();
};

void TstDrvLib::loadResults_data()
{
    QTest::addColumn<QString>("sLibraryPath");
    QTest::addColumn<int>("lExpected");
    QTest::newRow("stand-in") << QString(ZELM_SIMDRIVER_DIR) << int(DRV_LOAD_OK);
    QTest::newRow("stand-in without zelm_dwInvalidateBuf") << QString(ZELM_NOINVALIDATE_DIR) << int(DRV_LOAD_MISSING_ENTRY);
    // "EMPTY" is a marker: loadResults replaces it with a temporary directory that exists while
    // the row runs.
    QTest::newRow("no library on the search path") << QString("EMPTY") << int(DRV_LOAD_NO_LIBRARY);
}

void TstDrvLib::loadResults()
{
    QFETCH(QString, sLibraryPath);
    QFETCH(int, lExpected);
    QTemporaryDir oEmpty;
    QVERIFY(oEmpty.isValid());
    if (sLibraryPath == "EMPTY")
        sLibraryPath = oEmpty.path();

    QProcess oChild;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Replaces an inherited value, so no directory from the parent's setting can supply the
    // library instead.
    env.insert("LD_LIBRARY_PATH", sLibraryPath);
    oChild.setProcessEnvironment(env);
    oChild.start(QCoreApplication::applicationFilePath(), {"--load"});
    QVERIFY(oChild.waitForFinished(30000));
    // Checked before the exit code, which means nothing after a crash.
    QCOMPARE(oChild.exitStatus(), QProcess::NormalExit);
    QCOMPARE(oChild.exitCode(), lExpected);
}

void TstDrvLib::logLevelEnvironment_data()
{
    QTest::addColumn<bool>("bDisable");
    QTest::addColumn<QByteArray>("baBefore");   // "-" = unset
    QTest::addColumn<QByteArray>("baAfter");
    QTest::newRow("disabled, unset") << true << QByteArray("-") << QByteArray("0");
    QTest::newRow("disabled, replaces 5") << true << QByteArray("5") << QByteArray("0");
    QTest::newRow("enabled, keeps 5") << false << QByteArray("5") << QByteArray("5");
    QTest::newRow("enabled, stays unset") << false << QByteArray("-") << QByteArray("-");
}

void TstDrvLib::logLevelEnvironment()
{
    QFETCH(bool, bDisable);
    QFETCH(QByteArray, baBefore);
    QFETCH(QByteArray, baAfter);
    // The "-" marker keeps an unset variable apart from one set to an empty text.
    if (baBefore == "-")
        unsetenv("ZELM_LOG_LEVEL");
    else
        setenv("ZELM_LOG_LEVEL", baBefore.constData(), 1);
    // Set before the load, since the load is what applies it to the environment.
    g_bDisableVJLogging = bDisable;
    QCOMPARE(DrvLib_dwLoad(), uint32_t(DRV_LOAD_OK));
    const char* psz = getenv("ZELM_LOG_LEVEL");
    QCOMPARE(psz ? QByteArray(psz) : QByteArray("-"), baAfter);
    DrvLib_vUnload();
    g_bDisableVJLogging = true;
}

void TstDrvLib::unloadWithoutLoad()
{
    // Two unloads with nothing loaded must leave no trace: the load after them still succeeds, and
    // one unload is enough to undo it.
    DrvLib_vUnload();
    DrvLib_vUnload();
    QVERIFY(!DrvLib_bIsLoaded());
    QCOMPARE(DrvLib_dwLoad(), uint32_t(DRV_LOAD_OK));
    QVERIFY(DrvLib_bIsLoaded());
    DrvLib_vUnload();
    QVERIFY(!DrvLib_bIsLoaded());
}

int main(int argc, char** argv)
{
    // Child of loadResults: the load result is the exit code.
    if (argc == 2 && strcmp(argv[1], "--load") == 0)
        return static_cast<int>(DrvLib_dwLoad());
    // Needed before the tests run: loadResults asks it for the program's own path.
    QCoreApplication app(argc, argv);
    TstDrvLib oTest;
    return QTest::qExec(&oTest, argc, argv);
}

#include "tst_drvlib.moc"
