#include "firmware/firmwarepackage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "firmwarefile/firmwarefile.h"

namespace {

const int TAR_TIMEOUT_MS = 5 * 60 * 1000;   // a guard against a tar that hangs
const char STAGING_NAME[] = "unpacked";     // the staging folder in the private folder; no "*.kfw" name

struct TARRESULT {
    bool bOk = false;
    QByteArray baOutput;
    QString sError;
};

// Runs tar with the arguments (no shell, C locale: listings quote every byte
// beyond printable ASCII, and listing and unpacking read names alike).
TARRESULT RunTar(const QString& rsTar, const QStringList& rlistArgs)
{
    TARRESULT st;
    QProcess oProcess;
    QProcessEnvironment oEnv = QProcessEnvironment::systemEnvironment();
    oEnv.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    oEnv.remove(QStringLiteral("TAR_OPTIONS"));
    oProcess.setProcessEnvironment(oEnv);
    oProcess.setStandardInputFile(QProcess::nullDevice());
    oProcess.start(rsTar, rlistArgs, QIODevice::ReadOnly);
    if (!oProcess.waitForStarted()) {
        st.sError = QStringLiteral("tar could not be started: ") + oProcess.errorString();
        return st;
    }
    if (!oProcess.waitForFinished(TAR_TIMEOUT_MS)) {
        oProcess.kill();
        oProcess.waitForFinished();
        st.sError = QStringLiteral("tar did not finish");
        return st;
    }
    st.baOutput = oProcess.readAllStandardOutput();
    const QString sStderr = QString::fromLocal8Bit(oProcess.readAllStandardError()).trimmed();
    if (oProcess.exitStatus() != QProcess::NormalExit || oProcess.exitCode() != 0) {
        st.sError = QStringLiteral("tar failed (exit code %1)").arg(oProcess.exitCode());
        if (!sStderr.isEmpty())
            st.sError += QStringLiteral(": ") + sStderr.section(QLatin1Char('\n'), 0, 0);
        return st;
    }
    st.bOk = true;
    return st;
}

// The lines of a listing (the last one ends with a line break).
QList<QByteArray> Lines(const QByteArray& rbaOutput)
{
    QList<QByteArray> list = rbaOutput.split('\n');
    if (!list.isEmpty() && list.last().isEmpty())
        list.removeLast();
    return list;
}

// A name as tar's "escape" quoting lists it, back to its raw bytes.
QByteArray Unescape(const QByteArray& rbaQuoted)
{
    static const char s_acLetters[] = "abfnrtv";
    static const char s_acControls[] = "\a\b\f\n\r\t\v";
    QByteArray baRaw;
    for (int i = 0; i < rbaQuoted.size(); ++i) {
        char c = rbaQuoted.at(i);
        if (c == '\\' && i + 1 < rbaQuoted.size()) {
            c = rbaQuoted.at(++i);
            if (c >= '0' && c <= '7') {
                int lValue = c - '0';
                for (int n = 0; n < 2 && i + 1 < rbaQuoted.size() && rbaQuoted.at(i + 1) >= '0' &&
                                rbaQuoted.at(i + 1) <= '7';
                     ++n)
                    lValue = lValue * 8 + (rbaQuoted.at(++i) - '0');
                c = static_cast<char>(lValue);
            } else if (const char* pcLetter = c != '\0' ? strchr(s_acLetters, c) : nullptr) {
                c = s_acControls[pcLetter - s_acLetters];
            }
        }
        baRaw += c;
    }
    return baRaw;
}

// The components of a name that lead somewhere: "" and "." go.
QList<QByteArray> Components(const QByteArray& rbaName)
{
    QList<QByteArray> list;
    for (const QByteArray& rba : rbaName.split('/')) {
        if (!rba.isEmpty() && rba != ".")
            list << rba;
    }
    return list;
}

// The name a member gets in the package folder when the first folder level is
// stripped: what follows its first component (a "." counts) and the slashes
// after it, when that is one name. Empty for a member that lands deeper or
// not at all.
QByteArray NameAfterStrip(const QByteArray& rbaName)
{
    const int lSlash = rbaName.indexOf('/');
    if (lSlash < 0)
        return QByteArray();
    const QList<QByteArray> listRest = Components(rbaName.mid(lSlash + 1));
    return listRest.size() == 1 ? listRest.first() : QByteArray();
}

// A firmware file's name that the program can also name as text.
bool IsFirmwareName(const QByteArray& rbaName)
{
    return rbaName.toLower().endsWith(".kfw") && QFile::encodeName(QFile::decodeName(rbaName)) == rbaName;
}

// Opens a folder of our own (never a link) for the calls relative to it, first
// giving it back the owner's rights an archive's folder mode may have taken.
int OpenOwnFolder(const QByteArray& rbaPath)
{
    struct stat st;
    if (lstat(rbaPath.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return -1;
    if ((st.st_mode & S_IRWXU) != S_IRWXU && chmod(rbaPath.constData(), (st.st_mode & 07777) | S_IRWXU) != 0)
        return -1;
    return open(rbaPath.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

typedef std::function<bool(const QByteArray& rbaPath, const struct stat& rst)> VISITOR;

// Visits every entry below the folder baRel of lDirFd ("" the folder itself)
// by its raw path relative to lDirFd, links not followed and a folder after
// its contents; stops at the first visit that returns false. A folder's names
// are read before it is entered, so one folder is open at a time however deep
// the tree is (tar names every entry by a path below PATH_MAX relative to the
// folder it unpacks into, so the relative paths stay short enough).
bool WalkTree(int lDirFd, const QByteArray& rbaRel, const VISITOR& rfnVisit)
{
    const int lFd = openat(lDirFd, rbaRel.isEmpty() ? "." : rbaRel.constData(),
                           O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    DIR* pDir = lFd < 0 ? nullptr : fdopendir(lFd);
    if (!pDir) {
        if (lFd >= 0)
            close(lFd);
        return false;
    }
    QList<QByteArray> listNames;
    while (const dirent* pEntry = readdir(pDir)) {
        if (strcmp(pEntry->d_name, ".") != 0 && strcmp(pEntry->d_name, "..") != 0)
            listNames << QByteArray(pEntry->d_name);
    }
    closedir(pDir);
    for (const QByteArray& rbaName : listNames) {
        const QByteArray baPath = rbaRel.isEmpty() ? rbaName : rbaRel + '/' + rbaName;
        struct stat st;
        if (fstatat(lDirFd, baPath.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            return false;
        if (S_ISDIR(st.st_mode)) {
            // Our own folder, unpacked with the archive's mode: make it readable to walk it.
            if ((st.st_mode & S_IRWXU) != S_IRWXU &&
                fchmodat(lDirFd, baPath.constData(), (st.st_mode & 07777) | S_IRWXU, 0) != 0)
                return false;
            if (!WalkTree(lDirFd, baPath, rfnVisit))
                return false;
        }
        if (!rfnVisit(baPath, st))
            return false;
    }
    return true;
}

// Removes a folder of our own with everything in it, by raw names; true when it is gone.
bool RemoveFolder(const QByteArray& rbaPath)
{
    const int lFd = OpenOwnFolder(rbaPath);
    if (lFd < 0)
        return errno == ENOENT;
    // What cannot go keeps its folder, which then stays too.
    WalkTree(lFd, QByteArray(), [lFd](const QByteArray& rbaRel, const struct stat& rst) {
        unlinkat(lFd, rbaRel.constData(), S_ISDIR(rst.st_mode) ? AT_REMOVEDIR : 0);
        return true;
    });
    close(lFd);
    return rmdir(rbaPath.constData()) == 0;
}

} // namespace

CFirmwarePackage::CFirmwarePackage(qint64 llMaxTotalBytes) : m_llMaxTotalBytes(llMaxTotalBytes)
{
}

CFirmwarePackage::~CFirmwarePackage()
{
    Remove();
}

QString CFirmwarePackage::Folder() const
{
    return QFile::decodeName(m_baFolder);
}

QByteArray CFirmwarePackage::StagingFolder() const
{
    return m_baFolder + '/' + STAGING_NAME;
}

void CFirmwarePackage::Remove()
{
    if (m_baFolder.isEmpty())
        return;
    // The staging folder by itself first: paths relative to it stay as short as tar made them.
    RemoveFolder(StagingFolder());
    RemoveFolder(m_baFolder);
    m_baFolder.clear();
}

bool CFirmwarePackage::Unpack(const QString& rsArchive, QString* psError)
{
    Remove();
    QString sError;
    const QString sTar = QStandardPaths::findExecutable(QStringLiteral("tar"));
    QVector<MEMBER> vecMembers;
    bool bOk = false;
    if (sTar.isEmpty())
        sError = QStringLiteral("the tar program was not found");
    else if (!QFileInfo(rsArchive).isFile())
        sError = QStringLiteral("the package %1 is not a file").arg(rsArchive);
    else if (List(sTar, rsArchive, &vecMembers, &sError) && MakeFolder(&sError))
        bOk = Extract(sTar, rsArchive, &sError) && KeepFirmwareFiles(vecMembers, &sError);
    if (!bOk) {
        Remove();
        if (psError)
            *psError = sError;
    }
    return bOk;
}

bool CFirmwarePackage::List(const QString& rsTar, const QString& rsArchive, QVector<MEMBER>* pvecMembers,
                            QString* psError) const
{
    // The names, one a line: the quoting turns a line break (and every byte
    // beyond printable ASCII) in a name into an escape sequence.
    const TARRESULT stNames = RunTar(rsTar, {QStringLiteral("--list"), QStringLiteral("--quoting-style=escape"),
                                             QStringLiteral("-f"), rsArchive});
    // Types and sizes, one member a line: the mode, the owner and the size
    // come first, so neither the date (one word or two) nor the name can shift them.
    const TARRESULT stTypes = stNames.bOk ? RunTar(rsTar, {QStringLiteral("--list"), QStringLiteral("--verbose"),
                                                           QStringLiteral("--numeric-owner"),
                                                           QStringLiteral("--quoting-style=escape"),
                                                           QStringLiteral("-f"), rsArchive})
                                          : stNames;
    if (!stTypes.bOk) {
        *psError = stTypes.sError;
        return false;
    }
    const QList<QByteArray> listNames = Lines(stNames.baOutput);
    const QList<QByteArray> listTypes = Lines(stTypes.baOutput);
    if (listNames.size() > MAX_MEMBERS || listTypes.size() > MAX_MEMBERS) {
        *psError = QStringLiteral("the package has more than %1 members").arg(MAX_MEMBERS);
        return false;
    }
    if (listNames.size() != listTypes.size()) {
        *psError = QStringLiteral("the package listing could not be read");
        return false;
    }
    qint64 llTotal = 0;
    for (int i = 0; i < listTypes.size(); ++i) {
        const QString sLine = QString::fromLatin1(listTypes.at(i));
        const QList<QByteArray> listFields = listTypes.at(i).simplified().split(' ');
        const char cType = listTypes.at(i).isEmpty() ? '\0' : listTypes.at(i).at(0);
        if (cType == 'l' || cType == 'h') {
            *psError = QStringLiteral("the package holds a link: ") + sLine;
            return false;
        }
        if (cType != '-' && cType != 'd') {
            *psError = QStringLiteral("the package holds a member that is no file or folder: ") + sLine;
            return false;
        }
        bool bNumber = false;
        const qint64 llSize = listFields.size() >= 3 ? listFields.at(2).toLongLong(&bNumber) : 0;
        if (!bNumber || llSize < 0) {
            *psError = QStringLiteral("the package listing could not be read: ") + sLine;
            return false;
        }
        if (llSize > static_cast<qint64>(FWFILE_MAX_BYTES) || llSize > m_llMaxTotalBytes - llTotal) {
            *psError = QStringLiteral("the package is too large");
            return false;
        }
        llTotal += llSize;
        const QByteArray baName = Unescape(listNames.at(i));
        if (baName.startsWith('/') || baName.split('/').contains("..")) {
            *psError = QStringLiteral("the package holds a member outside its folder: ") +
                       QString::fromLatin1(listNames.at(i));
            return false;
        }
        pvecMembers->append({cType, baName});
    }
    return true;
}

bool CFirmwarePackage::MakeFolder(QString* psError)
{
    QByteArray baPath = QFile::encodeName(QDir::tempPath() + QStringLiteral("/zelm_firmware-XXXXXX"));
    if (!mkdtemp(baPath.data())) {
        *psError = QStringLiteral("no temporary folder could be made: ") + qt_error_string(errno);
        return false;
    }
    m_baFolder = baPath;
    if (chmod(m_baFolder.constData(), S_IRWXU) != 0) {
        *psError = QStringLiteral("the temporary folder could not be made private");
        return false;
    }
    if (mkdir(StagingFolder().constData(), S_IRWXU) != 0) {
        *psError = QStringLiteral("no temporary folder could be made: ") + qt_error_string(errno);
        return false;
    }
    return true;
}

bool CFirmwarePackage::Extract(const QString& rsTar, const QString& rsArchive, QString* psError) const
{
    // The names as they are: tar drops a leading "/" and refuses "..", so every
    // member lands in the staging folder. (Stripping the first folder level in
    // tar would come after those rules and could leave an absolute name.)
    const TARRESULT st = RunTar(rsTar, {QStringLiteral("-xf"), rsArchive, QStringLiteral("-C"),
                                        QFile::decodeName(StagingFolder()), QStringLiteral("--no-same-owner"),
                                        QStringLiteral("--no-same-permissions")});
    if (!st.bOk)
        *psError = st.sError;
    return st.bOk;
}

bool CFirmwarePackage::KeepFirmwareFiles(const QVector<MEMBER>& rvecMembers, QString* psError) const
{
    const int lStagingFd = OpenOwnFolder(StagingFolder());
    const int lFolderFd = OpenOwnFolder(m_baFolder);
    if (lStagingFd < 0 || lFolderFd < 0) {
        *psError = QStringLiteral("the unpacked package could not be read");
        if (lStagingFd >= 0)
            close(lStagingFd);
        if (lFolderFd >= 0)
            close(lFolderFd);
        return false;
    }
    // What landed, by raw names: only folders and regular files within the
    // limits, as the listing said. Regular files by their path in the staging folder.
    QSet<QByteArray> setFiles;
    qint64 llTotal = 0;
    QString sError;
    const bool bWalked = WalkTree(lStagingFd, QByteArray(), [&](const QByteArray& rbaPath, const struct stat& rst) {
        if (S_ISDIR(rst.st_mode))
            return true;
        if (!S_ISREG(rst.st_mode)) {
            sError = QStringLiteral("the package holds a member that is no file or folder: ") +
                     QFile::decodeName(rbaPath);
            return false;
        }
        if (rst.st_size > static_cast<qint64>(FWFILE_MAX_BYTES) || rst.st_size > m_llMaxTotalBytes - llTotal) {
            sError = QStringLiteral("the package is too large");
            return false;
        }
        llTotal += rst.st_size;
        setFiles.insert(rbaPath);
        return true;
    });
    if (!bWalked && sError.isEmpty())
        sError = QStringLiteral("the unpacked package could not be read");

    // Each name the strip gives comes from the last member the strip puts
    // there; that member's file is in the staging folder at the place of its
    // name, unless a later member took that place.
    QHash<QByteArray, int> hashLastOfName;
    QHash<QByteArray, int> hashLastAtPlace;
    QVector<QByteArray> vecPlaces;
    for (int i = 0; i < rvecMembers.size(); ++i) {
        const QByteArray baName = NameAfterStrip(rvecMembers.at(i).baName);
        if (!baName.isEmpty())
            hashLastOfName[baName] = i;
        vecPlaces << Components(rvecMembers.at(i).baName).join('/');
        hashLastAtPlace[vecPlaces.last()] = i;
    }
    int lFiles = 0;
    for (int i = 0; bWalked && sError.isEmpty() && i < rvecMembers.size(); ++i) {
        const QByteArray baName = NameAfterStrip(rvecMembers.at(i).baName);
        if (baName.isEmpty() || hashLastOfName.value(baName) != i || rvecMembers.at(i).cType != '-' ||
            !IsFirmwareName(baName))
            continue;
        if (hashLastAtPlace.value(vecPlaces.at(i)) != i) {
            sError = QStringLiteral("the package holds two members at one place: ") +
                     QFile::decodeName(rvecMembers.at(i).baName);
        } else if (setFiles.contains(vecPlaces.at(i))) {
            if (renameat(lStagingFd, vecPlaces.at(i).constData(), lFolderFd, baName.constData()) == 0)
                ++lFiles;
            else
                sError = QStringLiteral("%1 could not be taken from the unpacked package").arg(QFile::decodeName(baName));
        }
    }
    close(lStagingFd);
    close(lFolderFd);
    if (sError.isEmpty() && !RemoveFolder(StagingFolder()))
        sError = QStringLiteral("the rest of the unpacked package could not be removed");
    if (sError.isEmpty() && lFiles == 0)
        sError = QStringLiteral("the package holds no firmware file");
    if (!sError.isEmpty()) {
        *psError = sError;
        return false;
    }
    return true;
}
