// Firmware packages made at test time: only a sound package is unpacked, its
// folder (private) keeps only regular firmware files, nothing lands beside
// it, and the folder goes with the package.
#include <QtTest>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <memory>

#include "firmware/firmwarepackage.h"
#include "tarwriter.h"

namespace {

// Both escaping rows aim at a file of this name: the ".." member and the symbolic link point at
// canary.kfw in the root folder. unpack() reads it back at the end of each row, so an overwrite
// shows as changed bytes.
const QByteArray g_baCanary("canary, never to be changed");

// Hidden and System make the walk report dot files, broken links and special files too, so
// leftovers of those kinds cannot escape the comparisons in unpack(). Paths are relative to
// sFolder because the temporary folder has a new name in each row.
QStringList Entries(const QString& sFolder)
{
    QStringList list;
    QDirIterator it(sFolder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        list << QDir(sFolder).relativeFilePath(it.filePath());
    }
    // QDirIterator promises no order, while the callers compare with fixed lists.
    list.sort();
    return list;
}

} // namespace

class TestFirmwarePackage : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void unpack_data();
    void unpack();

private:
    std::unique_ptr<QTemporaryDir> m_poRoot;   // the temporary folder of the process
};

// Qt Test calls this before each data row, so a row starts with its own root folder and an intact
// canary.
void TestFirmwarePackage::init()
{
    m_poRoot.reset(new QTemporaryDir);
    QVERIFY(m_poRoot->isValid());
    // On Unix, Qt takes its temporary path from TMPDIR. It has to be set before unpack() creates
    // the package, whose folder is expected directly under this root.
    qputenv("TMPDIR", m_poRoot->path().toLocal8Bit());
    QVERIFY(QDir(m_poRoot->path()).mkdir("archives"));
    QFile oCanary(m_poRoot->filePath("canary.kfw"));
    QVERIFY(oCanary.open(QIODevice::WriteOnly) && oCanary.write(g_baCanary) == g_baCanary.size());
}

void TestFirmwarePackage::cleanup()
{
    // The variable goes first, so that it does not name a folder that no longer exists.
    qunsetenv("TMPDIR");
    m_poRoot.reset();
}

void TestFirmwarePackage::unpack_data()
{
    QTest::addColumn<QByteArray>("archive");
    QTest::addColumn<QString>("files");   // unpacked files, "" when refused
    QTest::addColumn<QString>("reason");  // start of the reason of a refusal

    const QByteArray baFirmware(700, 'F');
    // Each archive built here starts with a sound folder and a sound firmware file, so a refusal
    // can only come from what fnMore adds.
    auto fnPackage = [&](const std::function<void(CTarWriter&)>& fnMore) {
        CTarWriter o;
        o.Add("pkg/", CTarWriter::Folder);
        o.Add("pkg/Lu622xxCtrl_type1_ver027_cc00.kfw", CTarWriter::File, baFirmware);
        fnMore(o);
        return o.Bytes();
    };
    // The upper-case extension is accepted, while the text file and the firmware file in the
    // subfolder are left out. The expected names stand in the sorted order of Entries(): '2' sorts
    // before 'M'.
    QTest::newRow("good") << fnPackage([&](CTarWriter& o) {
        o.Add("pkg/Lu6Mod22_type1_ver018_cc00.KFW", CTarWriter::File, baFirmware);
        o.Add("pkg/readme.txt", CTarWriter::File, "notes");
        o.Add("pkg/sub/", CTarWriter::Folder);
        o.Add("pkg/sub/Lu622xxCtrl_type1_ver028_cc00.kfw", CTarWriter::File, baFirmware);
    }) << "Lu622xxCtrl_type1_ver027_cc00.kfw Lu6Mod22_type1_ver018_cc00.KFW" << "";
    QTest::newRow("absolute member") << fnPackage([&](CTarWriter& o) {
        o.Add("/tmp/x.kfw", CTarWriter::File, baFirmware);
    }) << "" << "the package holds a member outside its folder";
    QTest::newRow("member with ..") << fnPackage([&](CTarWriter& o) {
        o.Add("pkg/../../canary.kfw", CTarWriter::File, "overwritten");
    }) << "" << "the package holds a member outside its folder";
    QTest::newRow("symbolic link") << fnPackage([&](CTarWriter& o) {
        o.Add("pkg/link.kfw", CTarWriter::SymLink, QByteArray(), "../../canary.kfw");
    }) << "" << "the package holds a link";
    QTest::newRow("hard link") << fnPackage([&](CTarWriter& o) {
        o.Add("pkg/hard.kfw", CTarWriter::HardLink, QByteArray(), "pkg/Lu622xxCtrl_type1_ver027_cc00.kfw");
    }) << "" << "the package holds a link";
    QTest::newRow("character device") << fnPackage([&](CTarWriter& o) {
        o.Add("pkg/null.kfw", CTarWriter::CharDevice);
    }) << "" << "the package holds a member that is no file or folder";
    QTest::newRow("block device") << fnPackage([&](CTarWriter& o) {
        o.Add("pkg/disk.kfw", CTarWriter::BlockDevice);
    }) << "" << "the package holds a member that is no file or folder";
    QTest::newRow("fifo") << fnPackage([&](CTarWriter& o) { o.Add("pkg/pipe.kfw", CTarWriter::Fifo); }) << ""
                          << "the package holds a member that is no file or folder";
    // The added 5000 bytes alone exceed the limit of 4096 that unpack() sets; the good row stays
    // below it with 3 * 700 + 5 = 2105 bytes of content.
    QTest::newRow("too large") << fnPackage([&](CTarWriter& o) {
        o.Add("pkg/Lu622xxCtrl_type1_ver028_cc00.kfw", CTarWriter::File, QByteArray(5000, 'G'));
    }) << "" << "the package is too large";
    QTest::newRow("no firmware file") << [] {
        CTarWriter o;
        o.Add("pkg/readme.txt", CTarWriter::File, "notes");
        return o.Bytes();
    }() << "" << "the package holds no firmware file";
    QTest::newRow("corrupt") << QByteArray(4096, 'x') << "" << "tar failed";
    // With tar's blocks of 512 bytes, the two headers take 1024 bytes, so 1324 leaves 300 of the
    // 700 bytes of the firmware file.
    QTest::newRow("cut short") << fnPackage([](CTarWriter&) {}).left(1324) << "" << "tar failed";
    QTest::newRow("empty file") << QByteArray() << "" << "tar failed";
}

void TestFirmwarePackage::unpack()
{
    QFETCH(QByteArray, archive);
    QFETCH(QString, files);
    QFETCH(QString, reason);

    const QString sArchive = m_poRoot->filePath("archives/package.tar");
    {
        QFile oFile(sArchive);
        QVERIFY(oFile.open(QIODevice::WriteOnly) && oFile.write(archive) == archive.size());
    }
    {
        // A limit small enough for the test's "too large" member.
        CFirmwarePackage oPackage(4096);
        QString sError;
        const bool bOk = oPackage.Unpack(sArchive, &sError);
        // An empty list of files stands for a refusal, so a row needs no separate flag.
        QCOMPARE(bOk, !files.isEmpty());
        if (bOk) {
            const QString sFolder = oPackage.Folder();
            QCOMPARE(QFileInfo(sFolder).absolutePath(), QFileInfo(m_poRoot->path()).absoluteFilePath());
            // Qt reports the rights of the owner and of the current user separately. Both sets are
            // expected and nothing for group or others, which is mode 0700.
            QCOMPARE(QFileInfo(sFolder).permissions(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                           QFile::ReadUser | QFile::WriteUser | QFile::ExeUser);
            QCOMPARE(Entries(sFolder).join(' '), files);
            for (const QString& s : Entries(sFolder)) {
                const QFileInfo oInfo(sFolder + '/' + s);
                // isFile() follows a link to its target, so a link to a regular file would pass
                // without the second condition.
                QVERIFY(oInfo.isFile() && !oInfo.isSymLink());
            }
        } else {
            QVERIFY2(sError.startsWith(reason), qPrintable(sError));
            // A refused package must not hand out a folder, not even one with the members unpacked
            // before the refusal.
            QVERIFY(oPackage.Folder().isEmpty());
        }
    }
    // Nothing beside the package's folder changed, and the folder is gone.
    QCOMPARE(Entries(m_poRoot->path()), QStringList({"archives", "archives/package.tar", "canary.kfw"}));
    QFile oCanary(m_poRoot->filePath("canary.kfw"));
    QVERIFY(oCanary.open(QIODevice::ReadOnly));
    QCOMPARE(oCanary.readAll(), g_baCanary);
}

QTEST_GUILESS_MAIN(TestFirmwarePackage)
#include "tst_firmwarepackage.moc"
