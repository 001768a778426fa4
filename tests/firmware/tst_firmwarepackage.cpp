// Firmware packages made at test time: a package unpacks into a private
// folder in the temporary folder that keeps exactly the firmware files that
// stripping the package's first folder level gives, and nothing else; whatever
// a package holds (names that turn absolute after the strip, names that shift
// a tar listing, names that are no text, links, devices), nothing outside that
// folder is created or changed, and the folder goes with the package.
#include <QtTest>

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <dirent.h>
#include <sys/stat.h>

#include "firmware/firmwarepackage.h"
#include "tarwriter.h"

namespace {

const QByteArray g_baCanary("canary, never to be changed");
const mode_t OUTSIDE_MODE = 0750;

// A name as the test shows it: bytes beyond printable ASCII as \xNN.
QString Printable(const QByteArray& ba)
{
    QString s;
    for (const char c : ba) {
        const uchar uc = static_cast<uchar>(c);
        s += uc >= 0x20 && uc < 0x7f ? QString(QLatin1Char(c)) : QStringLiteral("\\x%1").arg(uc, 2, 16, QLatin1Char('0'));
    }
    return s;
}

// Every entry below the folder by its raw name, links not followed: a folder
// as "name/", a regular file as "name:" and the first byte of its content,
// anything else as "name?".
QStringList RawEntries(const QByteArray& baFolder, const QByteArray& baPrefix = QByteArray())
{
    QStringList list;
    DIR* pDir = opendir(baFolder.constData());
    if (!pDir)
        return {QStringLiteral("(unreadable folder %1)").arg(Printable(baFolder))};
    while (const dirent* pEntry = readdir(pDir)) {
        const QByteArray baName(pEntry->d_name);
        if (baName == "." || baName == "..")
            continue;
        const QByteArray baPath = baFolder + '/' + baName;
        struct stat st;
        if (lstat(baPath.constData(), &st) != 0) {
            list << Printable(baPrefix + baName) + '!';
        } else if (S_ISDIR(st.st_mode)) {
            list << Printable(baPrefix + baName) + '/';
            list << RawEntries(baPath, baPrefix + baName + '/');
        } else if (S_ISREG(st.st_mode)) {
            QFile oFile(QFile::decodeName(baPath));
            const QByteArray baFirst = oFile.open(QIODevice::ReadOnly) ? oFile.read(1) : QByteArray("!");
            list << Printable(baPrefix + baName) + ':' + Printable(baFirst);
        } else {
            list << Printable(baPrefix + baName) + '?';
        }
    }
    closedir(pDir);
    list.sort();
    return list;
}

QByteArray Firmware(char c)
{
    return QByteArray(700, c);
}

} // namespace

class TestFirmwarePackage : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void unpack_data();
    void unpack();

private:
    QTemporaryDir m_oRoot;     // the test's own folder
    QByteArray m_baTemp;       // the temporary folder of the process, in m_oRoot
    QByteArray m_baOutside;    // a folder beside it that no package may reach
};

void TestFirmwarePackage::initTestCase()
{
    QVERIFY(m_oRoot.isValid() && !m_oRoot.path().isEmpty());
    m_baTemp = QFile::encodeName(m_oRoot.filePath("tmp"));
    m_baOutside = QFile::encodeName(m_oRoot.filePath("outside"));
    qputenv("TMPDIR", m_baTemp);
}

void TestFirmwarePackage::init()
{
    QVERIFY(mkdir(m_baTemp.constData(), 0700) == 0);
    QVERIFY(mkdir(m_baOutside.constData(), OUTSIDE_MODE) == 0 && chmod(m_baOutside.constData(), OUTSIDE_MODE) == 0);
    QFile oCanary(QFile::decodeName(m_baOutside + "/keep.kfw"));
    QVERIFY(oCanary.open(QIODevice::WriteOnly) && oCanary.write(g_baCanary) == g_baCanary.size());
}

void TestFirmwarePackage::cleanup()
{
    // By raw names: a package may have left names that are no text.
    QProcess::execute(QStringLiteral("rm"), {QStringLiteral("-rf"), QStringLiteral("--"), QFile::decodeName(m_baTemp),
                                             QFile::decodeName(m_baOutside), m_oRoot.filePath("package.tar")});
}

void TestFirmwarePackage::unpack_data()
{
    QTest::addColumn<QByteArray>("archive");
    QTest::addColumn<QString>("files");   // the unpacked files as "name:first byte", "" when refused
    QTest::addColumn<QString>("reason");  // start of the reason of a refusal

    // Absolute: "/.../outside".
    const QByteArray baOut = m_baOutside;
    const QByteArray baHugeTime = QByteArray::number(std::numeric_limits<qint64>::max());
    const QString sGood = QStringLiteral("Lu622xxCtrl_type1_ver027_cc00.kfw:F");
    auto fnPackage = [&](const std::function<void(CTarWriter&)>& fnMore) {
        CTarWriter o;
        o.Add("pkg/", CTarWriter::Folder);
        o.Add("pkg/Lu622xxCtrl_type1_ver027_cc00.kfw", CTarWriter::File, Firmware('F'));
        fnMore(o);
        return o.Bytes();
    };
    auto fnArchive = [](const std::function<void(CTarWriter&)>& fnMembers) {
        CTarWriter o;
        fnMembers(o);
        return o.Bytes();
    };
    const QString sRefusedOutside = QStringLiteral("the package holds a member outside its folder");
    const QString sNoFirmware = QStringLiteral("the package holds no firmware file");

    // Sound packages and what the strip of their first level keeps.
    QTest::newRow("pkg/ layout") << fnPackage([&](CTarWriter& o) {
        o.Add("pkg/Lu6Mod22_type1_ver018_cc00.KFW", CTarWriter::File, Firmware('M'));
        o.Add("pkg/readme.txt", CTarWriter::File, "notes");
        o.Add("pkg/sub/", CTarWriter::Folder);
        o.Add("pkg/sub/Lu622xxCtrl_type1_ver028_cc00.kfw", CTarWriter::File, Firmware('S'));
    }) << sGood + " Lu6Mod22_type1_ver018_cc00.KFW:M" << "";
    QTest::newRow("./ layout") << fnArchive([](CTarWriter& o) {
        o.Add("./", CTarWriter::Folder);
        o.Add("./a.kfw", CTarWriter::File, Firmware('A'));
        o.Add("./notes.txt", CTarWriter::File, "notes");
    }) << "a.kfw:A" << "";
    QTest::newRow("./pkg/ layout") << fnArchive([](CTarWriter& o) {
        o.Add("./", CTarWriter::Folder);
        o.Add("./pkg/", CTarWriter::Folder);
        o.Add("./pkg/a.kfw", CTarWriter::File, Firmware('A'));
    }) << "" << sNoFirmware;
    QTest::newRow("./pkg/ beside a file of ./") << fnArchive([](CTarWriter& o) {
        o.Add("./pkg/a.kfw", CTarWriter::File, Firmware('A'));
        o.Add("./b.kfw", CTarWriter::File, Firmware('B'));
    }) << "b.kfw:B" << "";
    QTest::newRow("bare name") << fnArchive([](CTarWriter& o) {
        o.Add("a.kfw", CTarWriter::File, Firmware('A'));
        o.Add("pkg/b.kfw", CTarWriter::File, Firmware('B'));
    }) << "b.kfw:B" << "";
    QTest::newRow("dots") << fnArchive([](CTarWriter& o) {
        o.Add("pkg/./b.kfw", CTarWriter::File, Firmware('B'));
        o.Add("././d.kfw", CTarWriter::File, Firmware('D'));
    }) << "b.kfw:B d.kfw:D" << "";
    QTest::newRow("names the listing quotes") << fnArchive([](CTarWriter& o) {
        o.Add("pkg/a\npkg/b.kfw", CTarWriter::File, Firmware('N'));
        o.Add("pkg/\\101.kfw", CTarWriter::File, Firmware('B'));
        o.Add("pkg/sp ace.kfw", CTarWriter::File, Firmware('S'));
        o.Add("pkg/tab\t.kfw", CTarWriter::File, Firmware('T'));
    }) << "\\101.kfw:B sp ace.kfw:S tab\\x09.kfw:T" << "";
    QTest::newRow("the later member of a name wins") << fnArchive([](CTarWriter& o) {
        o.Add("pkg/x.kfw", CTarWriter::File, Firmware('A'));
        o.Add("./x.kfw", CTarWriter::File, Firmware('B'));
        o.Add("other/y.kfw", CTarWriter::File, Firmware('C'));
        o.Add("pkg/y.kfw", CTarWriter::File, Firmware('D'));
    }) << "x.kfw:B y.kfw:D" << "";
    QTest::newRow("a later folder of the name wins") << fnArchive([](CTarWriter& o) {
        o.Add("pkg/x.kfw", CTarWriter::File, Firmware('A'));
        o.Add("pkg/x.kfw/", CTarWriter::Folder);
        o.Add("pkg/y.kfw", CTarWriter::File, Firmware('B'));
    }) << "y.kfw:B" << "";
    QTest::newRow("two members at one place") << fnArchive([](CTarWriter& o) {
        o.Add("./x.kfw", CTarWriter::File, Firmware('A'));
        o.Add("x.kfw", CTarWriter::File, Firmware('B'));
    }) << "" << "the package holds two members at one place";

    // Names that are absolute after the strip: nothing lands outside. (Only
    // names that stay in the test's folder whatever the code under test does.)
    QTest::newRow("pkg//outside") << fnPackage([&](CTarWriter& o) {
        o.Add("pkg/" + baOut + "/x.kfw", CTarWriter::File, Firmware('X'));
    }) << sGood << "";
    QTest::newRow("pkg///outside") << fnPackage([&](CTarWriter& o) {
        o.Add("pkg//" + baOut + "/x.kfw", CTarWriter::File, Firmware('X'));
    }) << sGood << "";
    QTest::newRow("\\//outside") << fnPackage([&](CTarWriter& o) {
        o.Add("\\/" + baOut + "/x.kfw", CTarWriter::File, Firmware('X'));
    }) << sGood << "";
    QTest::newRow(".../outside") << fnPackage([&](CTarWriter& o) {
        o.Add(".../" + baOut + "/x.kfw", CTarWriter::File, Firmware('X'));
    }) << sGood << "";
    QTest::newRow(".//outside over a file") << fnPackage([&](CTarWriter& o) {
        o.Add("./" + baOut + "/keep.kfw", CTarWriter::File, "overwritten");
    }) << sGood << "";
    QTest::newRow("folder pkg//outside") << fnPackage([&](CTarWriter& o) {
        o.Add("pkg/" + baOut + "/", CTarWriter::Folder, QByteArray(), QByteArray(), 0777);
    }) << sGood << "";
    QTest::newRow("folder .//outside") << fnPackage([&](CTarWriter& o) {
        o.Add("./" + baOut, CTarWriter::Folder, QByteArray(), QByteArray(), 0644);
    }) << sGood << "";

    // Listings that a date too large for the calendar shifts.
    QTest::newRow("shifted listing, absolute name") << fnPackage([&](CTarWriter& o) {
        o.Pax("mtime", baHugeTime);
        o.Add(baOut + "/b y.kfw", CTarWriter::File, Firmware('X'));
    }) << "" << sRefusedOutside;
    QTest::newRow("shifted listing, name with ..") << fnPackage([&](CTarWriter& o) {
        o.Pax("mtime", baHugeTime);
        o.Add("../b y.kfw", CTarWriter::File, Firmware('X'));
    }) << "" << sRefusedOutside;
    QTest::newRow("listing padded after a large date") << fnPackage([&](CTarWriter& o) {
        o.Pax("mtime", baHugeTime);
        o.Add("pkg/a.kfw", CTarWriter::File, Firmware('A'));
        o.Add(baOut + "/x.kfw", CTarWriter::File, Firmware('X'));
    }) << "" << sRefusedOutside;

    // Names that are no text.
    QTest::newRow("undecodable names beside firmware") << fnPackage([](CTarWriter& o) {
        o.Add("pkg/\xff\xfe.txt", CTarWriter::File, "notes");
        o.Add("pkg/\xff.kfw", CTarWriter::File, Firmware('U'));
        o.Add("pkg/d\xff/", CTarWriter::Folder);
        o.Add("pkg/d\xff/z.kfw", CTarWriter::File, Firmware('Z'));
    }) << sGood << "";
    QTest::newRow("undecodable names only") << fnArchive([](CTarWriter& o) {
        o.Add("pkg/\xff", CTarWriter::File, "notes");
        o.Add("pkg/d\xff/", CTarWriter::Folder);
        o.Add("pkg/d\xff/\xfe", CTarWriter::File, "notes");
    }) << "" << sNoFirmware;

    // Members that are refused before anything is unpacked.
    QTest::newRow("absolute member") << fnPackage([&](CTarWriter& o) {
        o.Add(baOut + "/x.kfw", CTarWriter::File, Firmware('X'));
    }) << "" << sRefusedOutside;
    QTest::newRow("member with ..") << fnPackage([](CTarWriter& o) {
        o.Add("pkg/../../../../outside/keep.kfw", CTarWriter::File, "overwritten");
    }) << "" << sRefusedOutside;
    QTest::newRow("symbolic link") << fnPackage([&](CTarWriter& o) {
        o.Add("pkg/link.kfw", CTarWriter::SymLink, QByteArray(), baOut + "/keep.kfw");
    }) << "" << "the package holds a link";
    QTest::newRow("hard link") << fnPackage([](CTarWriter& o) {
        o.Add("pkg/hard.kfw", CTarWriter::HardLink, QByteArray(), "pkg/Lu622xxCtrl_type1_ver027_cc00.kfw");
    }) << "" << "the package holds a link";
    QTest::newRow("character device") << fnPackage([](CTarWriter& o) {
        o.Add("pkg/null.kfw", CTarWriter::CharDevice);
    }) << "" << "the package holds a member that is no file or folder";
    QTest::newRow("block device") << fnPackage([](CTarWriter& o) {
        o.Add("pkg/disk.kfw", CTarWriter::BlockDevice);
    }) << "" << "the package holds a member that is no file or folder";
    QTest::newRow("fifo") << fnPackage([](CTarWriter& o) { o.Add("pkg/pipe.kfw", CTarWriter::Fifo); }) << ""
                          << "the package holds a member that is no file or folder";
    QTest::newRow("too large") << fnPackage([](CTarWriter& o) {
        o.Add("pkg/Lu622xxCtrl_type1_ver028_cc00.kfw", CTarWriter::File, QByteArray(5000, 'G'));
    }) << "" << "the package is too large";
    QTest::newRow("no firmware file") << fnArchive([](CTarWriter& o) {
        o.Add("pkg/readme.txt", CTarWriter::File, "notes");
    }) << "" << sNoFirmware;
    QTest::newRow("corrupt") << QByteArray(4096, 'x') << "" << "tar failed";
    QTest::newRow("cut short") << fnPackage([](CTarWriter&) {}).left(1324) << "" << "tar failed";
    QTest::newRow("empty file") << QByteArray() << "" << "tar failed";
}

void TestFirmwarePackage::unpack()
{
    QFETCH(QByteArray, archive);
    QFETCH(QString, files);
    QFETCH(QString, reason);

    const QString sArchive = m_oRoot.filePath("package.tar");
    {
        QFile oFile(sArchive);
        QVERIFY(oFile.open(QIODevice::WriteOnly) && oFile.write(archive) == archive.size());
    }
    {
        // A limit small enough for the test's "too large" member.
        CFirmwarePackage oPackage(4096);
        QString sError;
        const bool bOk = oPackage.Unpack(sArchive, &sError);
        QVERIFY2(bOk == !files.isEmpty(), qPrintable(sError));
        if (bOk) {
            const QString sFolder = oPackage.Folder();
            QCOMPARE(QFileInfo(sFolder).absolutePath(), QFileInfo(QFile::decodeName(m_baTemp)).absoluteFilePath());
            QCOMPARE(QFileInfo(sFolder).permissions(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                           QFile::ReadUser | QFile::WriteUser | QFile::ExeUser);
            // Regular files only: a folder would show as "name/", anything else as "name?".
            QCOMPARE(RawEntries(QFile::encodeName(sFolder)).join(' '), files);
        } else {
            QVERIFY2(sError.startsWith(reason), qPrintable(sError));
            QVERIFY(oPackage.Folder().isEmpty());
        }
    }
    // The package's folder is gone, and nothing beside it changed.
    QCOMPARE(RawEntries(m_baTemp), QStringList());
    QCOMPARE(RawEntries(QFile::encodeName(m_oRoot.path())),
             QStringList({"outside/", "outside/keep.kfw:c", "package.tar:" + Printable(archive.left(1)), "tmp/"}));
    struct stat st;
    QVERIFY(lstat(m_baOutside.constData(), &st) == 0);
    QCOMPARE(st.st_mode & 07777, OUTSIDE_MODE);
    QFile oCanary(QFile::decodeName(m_baOutside + "/keep.kfw"));
    QVERIFY(oCanary.open(QIODevice::ReadOnly));
    QCOMPARE(oCanary.readAll(), g_baCanary);
}

QTEST_GUILESS_MAIN(TestFirmwarePackage)
#include "tst_firmwarepackage.moc"
