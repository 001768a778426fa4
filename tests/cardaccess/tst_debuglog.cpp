// The low-level debug log "zelmdrv_debug.txt".
#include <QtTest>

#include <thread>

#include "system/debuglog.h"

// Checks the debug log mostly through the file it leaves on disk: init gives each test, and each
// row of prefix, a fresh temporary working directory, and LogLines reads back what DebugLog wrote
// there. The log has a relative name, so the tests need DebugLog to follow that change of
// directory. The prefix test stays in memory and hands FormatDebugLogLine its own time, because
// the real clock cannot be set. Qt Test runs slots in order of declaration, which the clock test
// depends on.
class TestDebugLog : public QObject {
    Q_OBJECT

private:
    QScopedPointer<QTemporaryDir> m_poDir;

    static QList<QByteArray> LogLines()
    {
        QFile oFile("zelmdrv_debug.txt");
        if (!oFile.open(QIODevice::ReadOnly))
            return {};
        QList<QByteArray> oLines = oFile.readAll().split('\n');
        // The newline of the last line leaves an empty element after the split; without it the
        // size is the number of lines.
        if (!oLines.isEmpty() && oLines.last().isEmpty())
            oLines.removeLast();
        return oLines;
    }

private slots:
    void init()
    {
        m_poDir.reset(new QTemporaryDir);
        QVERIFY(m_poDir->isValid());
        QVERIFY(QDir::setCurrent(m_poDir->path()));
    }

    // Runs first: the first written message of the process starts the clock.
    void firstMessageAtZero()
    {
        {
            std::lock_guard<std::mutex> oLock(g_oDebugLogMutex);
            DebugLog("first %d\n", 1);
        }
        const QList<QByteArray> oLines = LogLines();
        QCOMPARE(oLines.size(), 1);
        // The third decimal is left open, so a first message stamped 0 to 9 ms passes.
        QVERIFY2(oLines[0].startsWith("00000.00") && oLines[0].endsWith(" s: first 1"), oLines[0].constData());
    }

    void prefix_data()
    {
        QTest::addColumn<qulonglong>("qwMs");
        QTest::addColumn<QByteArray>("abLine");
        QTest::newRow("start") << 0ull << QByteArray("00000.000 s: m\n");
        QTest::newRow("83.5 s") << 83500ull << QByteArray("00083.500 s: m\n");
        QTest::newRow("1 ms") << 1ull << QByteArray("00000.001 s: m\n");
        // 123456789 ms is 123456 s and 789 ms: five digits are a minimum width, not a limit.
        QTest::newRow("over 5 digits") << 123456789ull << QByteArray("123456.789 s: m\n");
    }

    void prefix()
    {
        QFETCH(qulonglong, qwMs);
        QFETCH(QByteArray, abLine);
        char szLine[64];
        const size_t dwLen = FormatDebugLogLine(szLine, sizeof(szLine), qwMs, "m\n");
        // The returned length counts the newline but no terminator, 15 bytes for the row "start".
        QCOMPARE(QByteArray(szLine, static_cast<int>(dwLen)), abLine);
    }

    // Lines of two threads never mix, even when a writer skips the mutex
    // (another process sharing the file cannot take it either).
    void twoThreadsWholeLines()
    {
        const int lLines = 2000;
        auto fnWriter = [lLines](int lThread, bool bLock) {
            for (int i = 0; i < lLines; ++i) {
                const QByteArray abFill(1 + (i * 37 + lThread * 11) % 1400, 'a' + lThread);
                if (bLock) {
                    std::lock_guard<std::mutex> oLock(g_oDebugLogMutex);
                    DebugLog("T%d %d %s\n", lThread, i, abFill.constData());
                } else {
                    DebugLog("T%d %d %s\n", lThread, i, abFill.constData());
                }
            }
        };
        std::thread oFirst(fnWriter, 1, true);
        std::thread oSecond(fnWriter, 2, false);
        oFirst.join();
        oSecond.join();

        const QRegularExpression oLine("^\\d{5}\\.\\d{3} s: T([12]) (\\d+) ([a-z]+)$");
        // Next line number for each thread, indexed by 1 and 2. The threads may interleave freely,
        // but each one's own lines must arrive complete and in order.
        int alNext[3] = {0, 0, 0};
        const QList<QByteArray> oLines = LogLines();
        QCOMPARE(oLines.size(), 2 * lLines);
        for (const QByteArray& abLine : oLines) {
            const QRegularExpressionMatch oMatch = oLine.match(QString::fromLatin1(abLine));
            QVERIFY2(oMatch.hasMatch(), abLine.left(80).constData());
            const int lThread = oMatch.captured(1).toInt();
            const int i = oMatch.captured(2).toInt();
            QCOMPARE(i, alNext[lThread]++);
            QCOMPARE(oMatch.captured(3), QString(1 + (i * 37 + lThread * 11) % 1400, QChar('a' + lThread)));
        }
    }

    // A message longer than the buffer is cut but still ends its line.
    void longMessageCut()
    {
        const QByteArray abLong(3000, 'x');
        DebugLog("%s\n", abLong.constData());
        DebugLog("next\n");
        const QList<QByteArray> oLines = LogLines();
        QCOMPARE(oLines.size(), 2);
        // Skipping the 4 characters of " s: " leaves the message alone: 1534 of the 3000 letters
        // remain.
        QCOMPARE(oLines[0].mid(oLines[0].indexOf(" s: ") + 4), QByteArray(1534, 'x'));
        QVERIFY(oLines[1].endsWith(" s: next"));
    }

    void unwritableIsDropped()
    {
        QVERIFY(QDir().mkdir("zelmdrv_debug.txt")); // cannot be opened as a file
        DebugLog("dropped %s\n", "silently");
        QVERIFY(QFileInfo("zelmdrv_debug.txt").isDir());
    }
};

QTEST_GUILESS_MAIN(TestDebugLog)
#include "tst_debuglog.moc"
