// The driver setup file: operations against small golden files.
#include <QtTest>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "system/debuglog.h"
#include "setupfile/setupfile.h"
#include "stderrcapture.h"

namespace {

// The largest setup file that is read.
constexpr off_t kSizeBound = off_t(16) << 20;

// Ends the whole run through qFatal when the file is missing or cannot be opened. QVERIFY is no
// option here, because it leaves with a plain return and this function has to return a value.
QByteArray Fixture(const QString& sName)
{
    QFile oFile(QStringLiteral(ZELM_TEST_SOURCE_DIR "/tests/fixtures/setupfile/") + sName);
    if (!oFile.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(sName));
    return oFile.readAll();
}

} // namespace

class TestSetupFile : public QObject {
    Q_OBJECT

private:
    // Replaced by init() before each test function and each data row. Dropping the old object
    // removes its folder with everything in it, so no row sees the files of another.
    QScopedPointer<QTemporaryDir> m_poHome;

    QString ConfDir() const { return m_poHome->path() + "/.zelm_drv"; }
    // The double slash is deliberate: pathFromHome() and the log line checked in inaccessible()
    // expect the path in exactly this spelling. For the file system it is the same as a single
    // slash.
    QString ConfPath() const { return ConfDir() + "//zelm_drv.conf"; }

    // A QVERIFY or QCOMPARE that fails in here returns from this helper only; the calling test is
    // marked as failed but runs on. The file is closed when oFile goes out of scope, so the
    // content is on disk before the first Setup call.
    void Install(const QByteArray& abContent)
    {
        QVERIFY(QDir().mkpath(ConfDir()));
        QFile oFile(ConfPath());
        QVERIFY(oFile.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(oFile.write(abContent), abContent.size());
    }

    // (A named pipe is not opened: that would wait for a writer.)
    QByteArray Content() const
    {
        QFile oFile(ConfPath());
        return QFileInfo(ConfPath()).isFile() && oFile.open(QIODevice::ReadOnly) ? oFile.readAll()
                                                                                  : QByteArray("<no file>");
    }

    // What SetupLastFailure says for the file and the reason.
    QByteArray Failure(const QByteArray& abReason) const
    {
        return "the setup file " + QFile::encodeName(ConfPath()) + " " + abReason;
    }

    static QByteArray ErrnoText(int lErrno) { return QByteArray(strerror(lErrno)); }

private slots:
    void init()
    {
        // The new folder is created before the old one is removed, and the working directory still
        // points to the old one until the end of init().
        m_poHome.reset(new QTemporaryDir);
        QVERIFY(m_poHome->isValid());
        // Must be set again for each row, since pathFromHome() changes or unsets HOME for the
        // whole process.
        qputenv("HOME", m_poHome->path().toLocal8Bit());
        QDir::setCurrent(m_poHome->path()); // the debug log goes here
    }

    // Each row is one call on a freshly installed fixture. The result and the file are separate
    // expectations: a call may return false and still have created a file, as "missing file, write
    // int" shows.
    void operations_data()
    {
        QTest::addColumn<QString>("sFixture");   // empty: no file
        QTest::addColumn<QString>("sOp");
        QTest::addColumn<QByteArray>("abSection");
        QTest::addColumn<QByteArray>("abKey");
        QTest::addColumn<QByteArray>("abValue"); // value to write or default of a read
        QTest::addColumn<bool>("bCreate");
        QTest::addColumn<bool>("bResult");
        QTest::addColumn<QString>("sExpected");  // golden file after the call; empty: unchanged
        QTest::addColumn<QByteArray>("abRead");  // value read (reads only)

        // With the key "x" and " = " in front, 95 characters make a line of 1 + 3 + 95 = 99, the
        // longest that is written. The rows that add one more "v" reach 100 and are refused.
        const QByteArray ab95(95, 'v');
        // clang-format off
        QTest::newRow("insert before next header") << "base.conf" << "writes" << QByteArray("A") << QByteArray("n") << QByteArray("7") << true << true << "base_insert_a.conf" << QByteArray();
        QTest::newRow("append in last section")    << "base.conf" << "writes" << QByteArray("C") << QByteArray("n") << QByteArray("7") << true << true << "base_append_c.conf" << QByteArray();
        QTest::newRow("missing key, no create")    << "base.conf" << "writes" << QByteArray("A") << QByteArray("n") << QByteArray("7") << false << false << "" << QByteArray();
        // bCreate lets a write add a missing key, but not a missing section: the call fails and
        // the file stays as it was. Sections are created through SetupSectionExists.
        QTest::newRow("missing section, create")   << "base.conf" << "writei" << QByteArray("D") << QByteArray("n") << QByteArray("7") << true << false << "" << QByteArray();
        // The text -1 becomes 4294967295 through the cast to uint32_t in operations(); the next
        // row reads that number back from the golden file of this one.
        QTest::newRow("unsigned -1 written")       << "base.conf" << "writei" << QByteArray("B") << QByteArray("y") << QByteArray("-1") << false << true << "base_y_minus1.conf" << QByteArray();
        QTest::newRow("unsigned -1 read back")     << "base_y_minus1.conf" << "readi" << QByteArray("B") << QByteArray("y") << QByteArray("0") << false << true << "" << QByteArray("4294967295");
        QTest::newRow("int -1 as text read")       << "keys.conf" << "readi" << QByteArray("DevMap Local") << QByteArray("neg") << QByteArray("0") << false << true << "" << QByteArray("4294967295");
        // A failed integer read sets the output to 0, neither the default 5 nor the caller's
        // earlier 77. A failed string read differs: it leaves the buffer alone.
        QTest::newRow("int missing, no create")    << "base.conf" << "readi" << QByteArray("B") << QByteArray("k") << QByteArray("5") << false << false << "" << QByteArray("0");
        // With bCreate a read of a missing key writes the default to the file, returns it and
        // counts as a success.
        QTest::newRow("int missing, create")       << "base.conf" << "readi" << QByteArray("B") << QByteArray("k") << QByteArray("-1") << true << true << "base_k_default.conf" << QByteArray("4294967295");
        QTest::newRow("string missing, create")    << "base.conf" << "reads" << QByteArray("A") << QByteArray("s") << QByteArray("dflt") << true << true << "base_read_create.conf" << QByteArray("dflt");
        // The buffer holds 4 bytes, so three characters and the terminator fit. A value that is
        // cut still counts as a successful read.
        QTest::newRow("string cut to buffer")      << "tail.conf" << "reads4" << QByteArray("T") << QByteArray("v") << QByteArray() << false << true << "" << QByteArray("123");
        QTest::newRow("replace shorter, long tail") << "tail.conf" << "writes" << QByteArray("T") << QByteArray("v") << QByteArray("1") << false << true << "tail_short.conf" << QByteArray();
        QTest::newRow("replace longer, long tail") << "tail.conf" << "writei" << QByteArray("T") << QByteArray("v") << QByteArray("1234567890") << false << true << "tail_long.conf" << QByteArray();
        QTest::newRow("delete first section")      << "base.conf" << "delete" << QByteArray("A") << QByteArray() << QByteArray() << false << true << "base_delete_a.conf" << QByteArray();
        QTest::newRow("delete middle section")     << "base.conf" << "delete" << QByteArray("B") << QByteArray() << QByteArray() << false << true << "base_delete_b.conf" << QByteArray();
        QTest::newRow("delete last section")       << "base.conf" << "delete" << QByteArray("C") << QByteArray() << QByteArray() << false << true << "base_delete_c.conf" << QByteArray();
        QTest::newRow("delete missing section")    << "base.conf" << "delete" << QByteArray("D") << QByteArray() << QByteArray() << false << false << "" << QByteArray();
        QTest::newRow("delete values with [")      << "remote.conf" << "delete" << QByteArray("Remote Card # 1") << QByteArray() << QByteArray() << false << true << "remote_delete_1.conf" << QByteArray();
        // Starts from the result of the previous row, where section # 1 is gone and # 10 remains.
        // A match by prefix would wrongly find it.
        QTest::newRow("section exact, not # 10")   << "remote_delete_1.conf" << "exists" << QByteArray("Remote Card # 1") << QByteArray() << QByteArray() << false << false << "" << QByteArray();
        QTest::newRow("section exists")            << "base.conf" << "exists" << QByteArray("B") << QByteArray() << QByteArray() << true << true << "" << QByteArray();
        QTest::newRow("section created")           << "base.conf" << "exists" << QByteArray("D") << QByteArray() << QByteArray() << true << true << "base_new_d.conf" << QByteArray();
        QTest::newRow("section missing")           << "base.conf" << "exists" << QByteArray("D") << QByteArray() << QByteArray() << false << false << "" << QByteArray();
        QTest::newRow("missing file, section")     << "" << "exists" << QByteArray("Debug") << QByteArray() << QByteArray() << true << true << "created.conf" << QByteArray();
        // The file is created with its header although the call fails, because the section Debug
        // does not exist and a write does not add it.
        QTest::newRow("missing file, write int")   << "" << "writei" << QByteArray("Debug") << QByteArray("LogLevel") << QByteArray("1") << true << false << "header.conf" << QByteArray();
        QTest::newRow("empty name = first section") << "base.conf" << "reads" << QByteArray("") << QByteArray("x") << QByteArray() << false << true << "" << QByteArray("1");
        // zelm10 comes before zelm1 in this section, so a key compared only by its beginning would
        // return the wrong value. The next two rows check the same for a section that has zelm10
        // alone.
        QTest::newRow("zelm1 after zelm10")        << "keys.conf" << "reads" << QByteArray("DevMap Local") << QByteArray("zelm1") << QByteArray() << false << true << "" << QByteArray("3");
        QTest::newRow("zelm1 not zelm10")          << "keys.conf" << "reads" << QByteArray("Only10") << QByteArray("zelm1") << QByteArray() << false << false << "" << QByteArray();
        QTest::newRow("zelm1 created by zelm10")   << "keys.conf" << "writei" << QByteArray("Only10") << QByteArray("zelm1") << QByteArray("0") << true << true << "keys_only10_zelm1.conf" << QByteArray();
        // A line is read in pieces of at most 99 characters: "n = " and 95 x make the first piece.
        // The remaining 51 characters count as a separate line, "k = " and 47 y, which the next
        // row reads as a key of its own.
        QTest::newRow("150 chars: first 99")       << "longline.conf" << "reads" << QByteArray("L") << QByteArray("n") << QByteArray() << false << true << "" << QByteArray(95, 'x');
        QTest::newRow("150 chars: last 51")        << "longline.conf" << "reads" << QByteArray("L") << QByteArray("k") << QByteArray() << false << true << "" << QByteArray(47, 'y');
        QTest::newRow("99-char line written")      << "base.conf" << "writes" << QByteArray("A") << QByteArray("x") << ab95 << false << true << "base_x99.conf" << QByteArray();
        QTest::newRow("100-char line refused")     << "base.conf" << "writes" << QByteArray("A") << QByteArray("x") << (ab95 + "v") << true << false << "" << QByteArray();
        // The default would have to be written because the key is missing, so it is held to the
        // same line limit as a value. On refusal the buffer stays untouched too.
        QTest::newRow("100-char default refused")  << "base.conf" << "reads" << QByteArray("A") << QByteArray("s") << (ab95 + "v") << true << false << "" << QByteArray();
        // Written as it is, this value would end its line early and start a section header of its
        // own.
        QTest::newRow("line feed refused")         << "base.conf" << "writes" << QByteArray("A") << QByteArray("x") << QByteArray("1\n[Z]") << true << false << "" << QByteArray();
        QTest::newRow("tab refused")               << "base.conf" << "writes" << QByteArray("A") << QByteArray("x") << QByteArray("1\t2") << true << false << "" << QByteArray();
        QTest::newRow("control char in key")       << "base.conf" << "writes" << QByteArray("A") << QByteArray("a\rb") << QByteArray("1") << true << false << "" << QByteArray();
        // The line would read "x = = v", which looks like the key x with the value "= v". Such a
        // key could not be found again under its own name, and it could be taken for another one.
        QTest::newRow("key ending ' =' refused")   << "base.conf" << "writes" << QByteArray("A") << QByteArray("x =") << QByteArray("v") << true << false << "" << QByteArray();
        QTest::newRow("key ' =' default refused")  << "base.conf" << "reads" << QByteArray("A") << QByteArray("n =") << QByteArray("v") << true << false << "" << QByteArray();
        QTest::newRow("key ' = ' refused")         << "base.conf" << "writei" << QByteArray("A") << QByteArray("x = y") << QByteArray("1") << true << false << "" << QByteArray();
        QTest::newRow("line feed in section")      << "base.conf" << "exists" << QByteArray("E\n[F") << QByteArray() << QByteArray() << true << false << "" << QByteArray();
        // clang-format on
    }

    // Runs one row: install the fixture if there is one, make the call named by sOp, then compare
    // the result, the value read, the file content and the directory listing.
    void operations()
    {
        QFETCH(QString, sFixture);
        QFETCH(QString, sOp);
        QFETCH(QByteArray, abSection);
        QFETCH(QByteArray, abKey);
        QFETCH(QByteArray, abValue);
        QFETCH(bool, bCreate);
        QFETCH(bool, bResult);
        QFETCH(QString, sExpected);
        QFETCH(QByteArray, abRead);

        QByteArray abBefore("<no file>");
        if (!sFixture.isEmpty()) {
            abBefore = Fixture(sFixture);
            Install(abBefore);
        }
        // A null QByteArray still gives a pointer to an empty string here, so rows that leave a
        // column empty never pass a null pointer.
        const char* pszSection = abSection.constData();
        const char* pszKey = abKey.constData();

        bool bGot = false;
        QByteArray abGotRead;
        if (sOp == "exists") {
            bGot = SetupSectionExists(pszSection, bCreate);
        } else if (sOp == "delete") {
            bGot = SetupDeleteSection(pszSection);
        } else if (sOp == "reads" || sOp == "reads4") {
            char szBuffer[256];
            // A known text in the buffer shows whether a failed read wrote to it.
            strcpy(szBuffer, "untouched");
            bGot = SetupReadString(pszSection, pszKey, szBuffer, sOp == "reads4" ? 4 : sizeof(szBuffer),
                                   abValue.constData(), bCreate);
            abGotRead = bGot ? QByteArray(szBuffer) : QByteArray();
            if (!bGot)
                QCOMPARE(QByteArray(szBuffer), QByteArray("untouched"));
        } else if (sOp == "writes") {
            bGot = SetupWriteString(pszSection, pszKey, abValue.constData(), bCreate);
        } else if (sOp == "readi") {
            // 77 is neither 0 nor a default used in the table, so an output that was not set shows
            // up in the comparison.
            uint32_t dwValue = 77;
            // Parsed as a signed 64-bit number because an unsigned parse would reject "-1". The
            // cast then wraps modulo 2^32, so -1 becomes 4294967295.
            bGot = SetupReadInt(pszSection, pszKey, &dwValue, static_cast<uint32_t>(abValue.toLongLong()), bCreate);
            // Taken on failure as well, unlike the string read above, because the 0 stored by a
            // failed read is part of what is checked.
            abGotRead = QByteArray::number(dwValue);
        } else if (sOp == "writei") {
            bGot = SetupWriteInt(pszSection, pszKey, static_cast<uint32_t>(abValue.toLongLong()), bCreate);
        } else {
            QFAIL("unknown operation");
        }

        QCOMPARE(bGot, bResult);
        // A string read that must fail has a null abRead and is still compared, as an empty value.
        // For the other operations null means that there is nothing to compare.
        if (!abRead.isNull() || sOp.startsWith("read"))
            QCOMPARE(abGotRead, abRead);
        // An empty sExpected stands for "unchanged", which for a row without a fixture means that
        // there is still no file.
        QCOMPARE(Content(), sExpected.isEmpty() ? abBefore : Fixture(sExpected));
        // Nothing but the file itself is left in the directory.
        if (QDir(ConfDir()).exists())
            QCOMPARE(QDir(ConfDir()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                     QStringList{"zelm_drv.conf"});
    }

    // A created file lies in a directory only its owner may enter.
    void createdDirectoryMode()
    {
        // Nothing is installed first, so the directory is made by the call under test and not by
        // Install().
        QVERIFY(SetupSectionExists("Debug", true));
        struct stat stDir = {};
        QCOMPARE(stat(QFile::encodeName(ConfDir()).constData(), &stDir), 0);
        // The mask drops the file type bits that st_mode also holds.
        QCOMPARE(stDir.st_mode & 0777, 0700u);
    }

    // The file's mode survives a rewrite (the driver library shares it).
    void rewriteKeepsMode()
    {
        Install(Fixture("base.conf"));
        // Set explicitly so that the expected mode does not depend on the umask under which
        // Install() created the file.
        QVERIFY(chmod(QFile::encodeName(ConfPath()).constData(), 0640) == 0);
        // x is 1 in the fixture, so this write really changes the content.
        QVERIFY(SetupWriteInt("A", "x", 2, false));
        struct stat stFile = {};
        QCOMPARE(stat(QFile::encodeName(ConfPath()).constData(), &stFile), 0);
        QCOMPARE(stFile.st_mode & 0777, 0640u);
    }

    // A writable file in a directory that takes no new files is still written.
    void readOnlyDirectoryWritableFile()
    {
        if (geteuid() == 0)
            QSKIP("file permissions do not bind root");
        Install(Fixture("tail.conf"));
        // The owner may still enter the directory but can create nothing in it, so writing a new
        // file and renaming it over the old one is impossible. The existing file has to be changed
        // in place.
        QVERIFY(chmod(QFile::encodeName(ConfDir()).constData(), 0500) == 0);
        const bool bShorter = SetupWriteString("T", "v", "1", false);
        // The expected content is that of the shorter write alone, so this second write must leave
        // the file byte for byte as it is.
        const bool bSame = SetupWriteInt("U", "u", 1, false);
        // Results and content are collected first and checked only after the mode is restored. A
        // check that failed earlier would leave the test with a directory whose files cannot be
        // removed.
        const QByteArray abContent = Content();
        QVERIFY(chmod(QFile::encodeName(ConfDir()).constData(), 0700) == 0);
        QVERIFY(bShorter && bSame);
        QCOMPARE(abContent, Fixture("tail_short.conf"));
    }

    // Caches and demo cards delete and re-create their sections again and
    // again: the file must not grow by it.
    void deleteAndRecreateIsStable()
    {
        Install(Fixture("base.conf"));
        // C is the last section, so its cycles put it back where it was. B lies in the middle and
        // moves to the end, which is why the expected file is the one without B plus a new B
        // section. The values written, 3 and 2, restore what the sections held before.
        for (const char* pszSection : {"C", "B"}) {
            for (int i = 0; i < 3; ++i) {
                QVERIFY(SetupDeleteSection(pszSection));
                QVERIFY(SetupSectionExists(pszSection, true));
                QVERIFY(SetupWriteInt(pszSection, pszSection[0] == 'C' ? "z" : "y", pszSection[0] == 'C' ? 3 : 2, true));
            }
        }
        QCOMPARE(Content(), QByteArray(Fixture("base_delete_b.conf") + "\n[B]\ny = 2\n"));
    }

    // Also files that do not end like ours: after the first cycle the file stays as it is.
    void recreateCyclesDoNotGrow_data()
    {
        QTest::addColumn<QByteArray>("abContent");
        QTest::newRow("empty file") << QByteArray();
        QTest::newRow("no final line feed") << QByteArray("[A]\nx = 1");
        QTest::newRow("empty lines only") << QByteArray("\n\n");
        QTest::newRow("section last, empty lines before") << QByteArray("[A]\nx = 1\n\n\n\n[S]\nk = v\n");
    }

    void recreateCyclesDoNotGrow()
    {
        QFETCH(QByteArray, abContent);
        Install(abContent);
        QByteArray aabRound[3];
        for (QByteArray& rab : aabRound) {
            // The result is ignored on purpose: in the rows without a section S the first delete
            // has nothing to remove and returns false.
            SetupDeleteSection("S");
            QVERIFY(SetupSectionExists("S", true));
            QVERIFY(SetupWriteString("S", "k", "v", true));
            rab = Content();
        }
        // The first round may still tidy up the ending of a foreign file, so the second may be
        // shorter but not longer. From then on the content must repeat exactly.
        QVERIFY2(aabRound[1].size() <= aabRound[0].size(), aabRound[1].constData());
        QCOMPARE(aabRound[2], aabRound[1]);
        // Exactly this ending is required: an empty line, the header and the single key.
        QVERIFY(aabRound[2].endsWith("\n[S]\nk = v\n"));
    }

    // The driver learns the demo sections from one read instead of one per number.
    void sectionNames_data()
    {
        QTest::addColumn<QByteArray>("abContent");
        QTest::addColumn<QStringList>("listNames");
        QTest::newRow("file order") << Fixture("base.conf") << QStringList{"A", "B", "C"};
        // # 10 is expected before # 1, so the names come in file order and are not sorted.
        QTest::newRow("brackets in values") << Fixture("remote.conf")
                                            << QStringList{"Remote Card # 10", "Remote Card # 1", "Speedtest"};
        // The rest of a line over the limit is a line of its own, also as a header.
        QTest::newRow("rest of a long line") << QByteArray("[A]\nx = " + QByteArray(95, 'v') + "[Cut] tail\n[Open\n")
                                             << QStringList{"A", "Cut", "Open"};
        QTest::newRow("no section") << QByteArray("just text\n") << QStringList();
    }

    // Also checks that the names can be used: each one returned must be found again by
    // SetupSectionExists. That covers headers such as "[Cut] tail", whose name ends at the
    // bracket, and "[Open", which has no closing bracket.
    void sectionNames()
    {
        QFETCH(QByteArray, abContent);
        QFETCH(QStringList, listNames);
        Install(abContent);
        // The old entry must be gone afterwards, so the list is replaced and not appended to. A
        // file without sections is a success with an empty list.
        std::vector<std::string> vecNames{"stale"};
        QVERIFY(SetupSectionNames(&vecNames));
        QStringList listGot;
        for (const std::string& sName : vecNames) {
            listGot << QString::fromStdString(sName);
            QVERIFY2(SetupSectionExists(sName.c_str(), false), sName.c_str());
        }
        QCOMPARE(listGot, listNames);
        // Neither listing the names nor looking them up without bCreate may touch the file.
        QCOMPARE(Content(), abContent);
    }

    void inaccessible_data()
    {
        QTest::addColumn<QString>("sKind");
        QTest::addColumn<QByteArray>("abReason");   // as SetupLastFailure says it
        QTest::newRow("setup directory is a file") << "dir-is-file" << "cannot be opened: " + ErrnoText(ENOTDIR);
        QTest::newRow("setup file is a directory") << "file-is-dir" << QByteArray("is a folder");
        QTest::newRow("setup file is a named pipe")
            << "fifo" << QByteArray("is a named pipe (FIFO), not a regular file");
        QTest::newRow("setup file read-only") << "read-only" << "cannot be opened: " + ErrnoText(EACCES);
        QTest::newRow("setup file above the size bound") << "too-large" << QByteArray("is larger than 16 MiB");
    }

    void inaccessible()
    {
        QFETCH(QString, sKind);
        QFETCH(QByteArray, abReason);
        if (sKind == "dir-is-file") {
            QFile oFile(ConfDir());
            QVERIFY(oFile.open(QIODevice::WriteOnly));
        } else if (sKind == "file-is-dir") {
            QVERIFY(QDir().mkpath(ConfPath()));
        } else if (sKind == "fifo") {
            // Opened without waiting for a writer, and refused.
            QVERIFY(QDir().mkpath(ConfDir()));
            QVERIFY(mkfifo(QFile::encodeName(ConfPath()).constData(), 0600) == 0);
        } else if (sKind == "too-large") {
            // Sparse: the size alone refuses it, at no cost of disk.
            Install(Fixture("base.conf"));
            QVERIFY(truncate(QFile::encodeName(ConfPath()).constData(), kSizeBound + 1) == 0);
        } else {
            if (geteuid() == 0)
                QSKIP("file permissions do not bind root");
            Install(Fixture("base.conf"));
            QVERIFY(chmod(QFile::encodeName(ConfPath()).constData(), 0400) == 0);
        }
        const QByteArray abBefore = Content();

        CStderrCapture oStderr;
        uint32_t dwValue = 77;
        char szBuffer[16] = "untouched";
        QVERIFY(!SetupSectionExists("A", true));
        QVERIFY(!SetupDeleteSection("A"));
        QVERIFY(!SetupReadString("A", "x", szBuffer, sizeof(szBuffer), "d", true));
        QCOMPARE(QByteArray(szBuffer), QByteArray("untouched"));
        QVERIFY(!SetupWriteString("A", "x", "v", true));
        QVERIFY(!SetupReadInt("A", "x", &dwValue, 5, true));
        QCOMPARE(dwValue, 0u);
        QVERIFY(!SetupWriteInt("A", "x", 5, true));
        QCOMPARE(QByteArray::fromStdString(SetupLastFailure()), Failure(abReason));
        std::vector<std::string> vecNames;
        QVERIFY(!SetupSectionNames(&vecNames));
        QCOMPARE(QByteArray::fromStdString(SetupLastFailure()), Failure(abReason));
        // Refused as a whole: one line for the refused file, nothing written.
        const QByteArray abStderr = oStderr.Stop();
        if (sKind == "too-large")
            QCOMPARE(abStderr, "zelm_control: the setup file " + QFile::encodeName(ConfPath())
                                   + " is larger than 16 MiB and is not read\n");
        else
            QCOMPARE(abStderr, QByteArray());
        QCOMPARE(Content(), abBefore);

        QFile oLog("zelmdrv_debug.txt");
        QVERIFY(oLog.open(QIODevice::ReadOnly));
        const QByteArray abLog = oLog.readAll();
        QVERIFY2(abLog.contains("s: Setup file " + QFile::encodeName(m_poHome->path()) + "/.zelm_drv//zelm_drv.conf is not accessible\n"),
                 abLog.constData());

        // A file of exactly the bound is read.
        if (sKind == "too-large") {
            QVERIFY(truncate(QFile::encodeName(ConfPath()).constData(), kSizeBound) == 0);
            QVERIFY(SetupReadString("A", "x", szBuffer, sizeof(szBuffer), "d", false));
            QCOMPARE(QByteArray(szBuffer), QByteArray("1"));
            QCOMPARE(SetupLastFailure(), std::string());
        }
    }

    // A file at the bound: a write that would take it past the bound is
    // refused like any refused write (the file stays as it is) and says so on
    // the error output, once until a write goes through; writes that keep or
    // shrink the size go through.
    void writesAtTheSizeBound_data()
    {
        QTest::addColumn<QString>("sOp");
        QTest::addColumn<QByteArray>("abSection");
        QTest::addColumn<QByteArray>("abKey");     // the new name for a rename
        QTest::addColumn<QByteArray>("abValue");
        QTest::addColumn<QByteArray>("abRefused"); // named in the line; empty: the write goes through
        // clang-format off
        QTest::newRow("longer value")            << "writes" << QByteArray("A") << QByteArray("x") << QByteArray("123") << QByteArray("A/x");
        QTest::newRow("new key")                 << "writei" << QByteArray("B") << QByteArray("n") << QByteArray("0")   << QByteArray("B/n");
        QTest::newRow("new key, empty name")     << "writei" << QByteArray("")  << QByteArray("Device Mapping") << QByteArray("0") << QByteArray("A/Device Mapping");
        QTest::newRow("default made by a read")  << "reads"  << QByteArray("A") << QByteArray("s") << QByteArray("d")   << QByteArray("A/s");
        QTest::newRow("new section")             << "exists" << QByteArray("C") << QByteArray()    << QByteArray()      << QByteArray("[C]");
        QTest::newRow("longer section name")     << "rename" << QByteArray("B") << QByteArray("Bee") << QByteArray()    << QByteArray("[Bee]");
        QTest::newRow("value of the same length") << "writes" << QByteArray("A") << QByteArray("x") << QByteArray("34") << QByteArray();
        QTest::newRow("shorter value")           << "writes" << QByteArray("A") << QByteArray("x") << QByteArray("1")   << QByteArray();
        QTest::newRow("section deleted")         << "delete" << QByteArray("B") << QByteArray()    << QByteArray()      << QByteArray();
        // clang-format on
    }

    void writesAtTheSizeBound()
    {
        QFETCH(QString, sOp);
        QFETCH(QByteArray, abSection);
        QFETCH(QByteArray, abKey);
        QFETCH(QByteArray, abValue);
        QFETCH(QByteArray, abRefused);
        // Sparse: the last section runs to the bound.
        Install("[A]\nx = 12\n\n[B]\ny = 2\n\n[P]\n");
        QVERIFY(truncate(QFile::encodeName(ConfPath()).constData(), kSizeBound) == 0);
        const QByteArray abBefore = Content();

        auto Run = [&]() {
            const char* pszSection = abSection.constData();
            const char* pszKey = abKey.constData();
            char szBuffer[16] = {};
            if (sOp == "writes")
                return SetupWriteString(pszSection, pszKey, abValue.constData(), true);
            if (sOp == "writei")
                return SetupWriteInt(pszSection, pszKey, abValue.toUInt(), true);
            if (sOp == "reads")
                return SetupReadString(pszSection, pszKey, szBuffer, sizeof(szBuffer), abValue.constData(), true);
            if (sOp == "exists")
                return SetupSectionExists(pszSection, true);
            if (sOp == "rename")
                return SetupRenameSection(pszSection, pszKey);
            return SetupDeleteSection(pszSection);
        };
        CStderrCapture oStderr;
        const bool bFirst = Run();
        const QByteArray abFailure = QByteArray::fromStdString(SetupLastFailure());
        const bool bAgain = Run();
        const QByteArray abStderr = oStderr.Stop();

        if (!abRefused.isEmpty()) {
            QVERIFY(!bFirst && !bAgain);
            QCOMPARE(abFailure, Failure("would grow past 16 MiB"));
            QCOMPARE(abStderr, "zelm_control: the setup file " + QFile::encodeName(ConfPath())
                                   + " would grow past 16 MiB; " + abRefused + " is not written\n");
            QVERIFY(Content() == abBefore);
            // Said again once a write went through.
            QVERIFY(SetupWriteString("A", "x", "34", false));
            CStderrCapture oLater;
            QVERIFY(!Run());
            QVERIFY(oLater.Stop().endsWith(abRefused + " is not written\n"));
        } else {
            QVERIFY(bFirst);
            QCOMPARE(abStderr, QByteArray());
            QVERIFY(QFileInfo(ConfPath()).size() <= kSizeBound);
            QVERIFY(Content() != abBefore);
        }
        // Every later operation still reads the file.
        QVERIFY(SetupSectionExists("A", false));
    }

    // Without HOME the path falls back to /root. A long HOME is cut to 255 characters: of "/" and
    // 299 h, the "/" and 254 h remain before the fixed part is added.
    void pathFromHome_data()
    {
        QTest::addColumn<QByteArray>("abHome");  // null: unset
        QTest::addColumn<QByteArray>("abPath");
        QTest::newRow("home") << QByteArray("/home/lab") << QByteArray("/home/lab/.zelm_drv//zelm_drv.conf");
        QTest::newRow("unset") << QByteArray() << QByteArray("/root/.zelm_drv//zelm_drv.conf");
        QTest::newRow("300 chars") << QByteArray("/" + QByteArray(299, 'h'))
                                   << QByteArray("/" + QByteArray(254, 'h') + "/.zelm_drv//zelm_drv.conf");
    }

    // Only the path is computed and nothing is opened, so the folders named in the rows need not
    // exist.
    void pathFromHome()
    {
        QFETCH(QByteArray, abHome);
        QFETCH(QByteArray, abPath);
        // Tests for null and not for empty, because an unset variable and an empty one are
        // different cases.
        if (abHome.isNull())
            qunsetenv("HOME");
        else
            qputenv("HOME", abHome);
        QCOMPARE(QByteArray::fromStdString(SetupFilePath()), abPath);
    }
};

// Runs the tests with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestSetupFile)
#include "tst_setupfile.moc"
