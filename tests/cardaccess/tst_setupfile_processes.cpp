// The driver setup file as real processes meet it: a full filesystem under an
// unprivileged user, and several writers at the same time.
#include <QtTest>

#include <cerrno>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "setupfile/setupfile.h"

namespace {

QByteArray ReadWhole(const QString& sPath)
{
    QFile oFile(sPath);
    return oFile.open(QIODevice::ReadOnly) ? oFile.readAll() : QByteArray("<no file>");
}

bool WriteWhole(const QString& sPath, const QByteArray& abContent)
{
    QFile oFile(sPath);
    return oFile.open(QIODevice::WriteOnly | QIODevice::Truncate) && oFile.write(abContent) == abContent.size();
}

// Runs pfnStep in a child process as the given user with HOME set; returns
// the child's exit status (its step's result), or -1 when it did not end normally.
template <typename F>
int RunAs(uid_t lUid, gid_t lGid, const QByteArray& abHome, F fnStep)
{
    const pid_t lPid = fork();
    if (lPid == 0) {
        if (setgroups(0, nullptr) != 0 || setgid(lGid) != 0 || setuid(lUid) != 0)
            _exit(99);
        setenv("HOME", abHome.constData(), 1);
        _exit(fnStep() ? 0 : 1);
    }
    int lStatus = 0;
    if (lPid < 0 || waitpid(lPid, &lStatus, 0) != lPid || !WIFEXITED(lStatus))
        return -1;
    return WEXITSTATUS(lStatus);
}

// Fills the filesystem of sDir up to its last byte.
void FillUp(const QString& sDir)
{
    const int hFile = open(QFile::encodeName(sDir + "/filler").constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    QVERIFY(hFile >= 0);
    static const char acBlock[4096] = {};
    for (size_t dwChunk : {sizeof(acBlock), size_t(1)}) {
        while (write(hFile, acBlock, dwChunk) == static_cast<ssize_t>(dwChunk)) {
        }
    }
    close(hFile);
}

} // namespace

class TestSetupFileProcesses : public QObject {
    Q_OBJECT

private slots:
    // On a full filesystem, with a folder that takes no new files (so the file
    // is rewritten in place), a write that does not fit fails and leaves the
    // file byte for byte; a file that cannot be created whole is not left.
    void fullFilesystemAsUnprivilegedUser()
    {
        if (geteuid() != 0)
            QSKIP("needs root: to mount a small tmpfs and to run the writer as the user nobody");
        const struct passwd* pstNobody = getpwnam("nobody");
        if (!pstNobody)
            QSKIP("there is no user nobody");
        const uid_t lUid = pstNobody->pw_uid;
        const gid_t lGid = pstNobody->pw_gid;

        QTemporaryDir oBase;
        QVERIFY(oBase.isValid());
        QCOMPARE(chmod(QFile::encodeName(oBase.path()).constData(), 0755), 0); // nobody must reach the mount
        const QString sMount = oBase.path() + "/fs";
        QVERIFY(QDir().mkpath(sMount));
        if (mount("tmpfs", QFile::encodeName(sMount).constData(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k,mode=0755")
            != 0)
            QSKIP(qPrintable(QString("cannot mount a tmpfs here: ") + strerror(errno)));
        auto oUnmount = qScopeGuard([&] { umount2(QFile::encodeName(sMount).constData(), MNT_DETACH); });

        const QString sHome = sMount + "/home";
        const QString sDir = sHome + "/.zelm_drv";
        const QString sPath = sDir + "/zelm_drv.conf";
        QVERIFY(QDir().mkpath(sDir));
        QCOMPARE(chown(QFile::encodeName(sHome).constData(), lUid, lGid), 0);
        QCOMPARE(chown(QFile::encodeName(sDir).constData(), lUid, lGid), 0);

        // A file of 4,090 bytes: one page; growing it by a few bytes needs a second one.
        QByteArray abFile = "zelm driver setup file - no manual modifications allowed!\n"
                            "(c) Korvanex GmbH - written by the zelm driver and its tools, keep it as it is\n"
                            "\n[S]\n";
        for (int i = 0; abFile.size() < 4090 - 40; ++i)
            abFile += QByteArray("key") + QByteArray::number(i).rightJustified(2, '0') + " = 0123456789\n";
        abFile += "last = " + QByteArray(4090 - abFile.size() - 8, 'x') + "\n";
        QCOMPARE(abFile.size(), 4090);
        QVERIFY(WriteWhole(sPath, abFile));
        QCOMPARE(chown(QFile::encodeName(sPath).constData(), lUid, lGid), 0);
        QCOMPARE(chmod(QFile::encodeName(sDir).constData(), 0500), 0);
        FillUp(sMount);

        const QByteArray abHome = QFile::encodeName(sHome);
        const auto fnGrow = [] { return SetupWriteString("S", "key00", "0123456789 0123456789 0123456789", false); };
        QCOMPARE(RunAs(lUid, lGid, abHome, fnGrow), 1);
        QCOMPARE(ReadWhole(sPath), abFile);

        // A write that needs no more room still works in place.
        QCOMPARE(RunAs(lUid, lGid, abHome, [] { return SetupWriteString("S", "key01", "9876543210", false); }), 0);
        QByteArray abExpected = abFile;
        abExpected.replace("key01 = 0123456789", "key01 = 9876543210");
        QCOMPARE(ReadWhole(sPath), abExpected);

        // Creating the file on the full filesystem: no file rather than one without its header.
        QVERIFY(QFile::remove(sPath));
        QCOMPARE(chmod(QFile::encodeName(sDir).constData(), 0700), 0);
        FillUp(sMount);
        QCOMPARE(RunAs(lUid, lGid, abHome, [] { return SetupSectionExists("Debug", true); }), 1);
        QVERIFY(!QFile::exists(sPath));

        // With room again the same write succeeds (so the failures above came from the full disk).
        QVERIFY(QFile::remove(sMount + "/filler"));
        QCOMPARE(chmod(QFile::encodeName(sDir).constData(), 0500), 0);
        QVERIFY(WriteWhole(sPath, abFile));
        QCOMPARE(chown(QFile::encodeName(sPath).constData(), lUid, lGid), 0);
        QCOMPARE(RunAs(lUid, lGid, abHome, fnGrow), 0);
        abExpected = abFile;
        abExpected.replace("key00 = 0123456789", "key00 = 0123456789 0123456789 0123456789");
        QCOMPARE(ReadWhole(sPath), abExpected);
    }

    // Four processes write 150 keys each at the same time: every key survives
    // with its value.
    void concurrentWritersLoseNothing()
    {
        QTemporaryDir oHome;
        QVERIFY(oHome.isValid());
        qputenv("HOME", QFile::encodeName(oHome.path()));
        QVERIFY(SetupSectionExists("S", true));

        constexpr int WRITERS = 4;
        constexpr int KEYS = 150;
        int ahStart[2];
        QCOMPARE(pipe(ahStart), 0);
        QVector<pid_t> vecChildren;
        for (int w = 0; w < WRITERS; ++w) {
            const pid_t lPid = fork();
            if (lPid == 0) {
                close(ahStart[1]);
                char c;
                if (read(ahStart[0], &c, 1) != 0) // all start when the pipe closes
                    _exit(98);
                int lFailed = 0;
                for (int k = 0; k < KEYS; ++k) {
                    char szKey[32];
                    snprintf(szKey, sizeof(szKey), "w%d_k%03d", w, k);
                    lFailed += SetupWriteInt("S", szKey, static_cast<uint32_t>(w * 1000 + k), true) ? 0 : 1;
                }
                _exit(lFailed == 0 ? 0 : 1);
            }
            QVERIFY(lPid > 0);
            vecChildren.append(lPid);
        }
        close(ahStart[0]);
        close(ahStart[1]);
        for (pid_t lPid : vecChildren) {
            int lStatus = 0;
            QCOMPARE(waitpid(lPid, &lStatus, 0), lPid);
            QVERIFY(WIFEXITED(lStatus));
            QCOMPARE(WEXITSTATUS(lStatus), 0);
        }

        int lMissing = 0;
        for (int w = 0; w < WRITERS; ++w) {
            for (int k = 0; k < KEYS; ++k) {
                char szKey[32];
                snprintf(szKey, sizeof(szKey), "w%d_k%03d", w, k);
                uint32_t dwValue = 0;
                if (!SetupReadInt("S", szKey, &dwValue, 0, false) || dwValue != static_cast<uint32_t>(w * 1000 + k))
                    ++lMissing;
            }
        }
        QCOMPARE(lMissing, 0);
    }
};

QTEST_GUILESS_MAIN(TestSetupFileProcesses)
#include "tst_setupfile_processes.moc"
