/*
 * Lists a tar archive, checks each listed member, and only then extracts it into a temporary
 * folder from which everything but the firmware files is deleted. Unpack drives the steps in the
 * order List, Extract, KeepFirmwareFiles; each reports failure by returning false with a reason,
 * and the first failure ends the work. The folder belongs to m_poDir, so dropping that pointer is
 * also the cleanup. RunTar serves both tar calls and folds start failure, timeout and exit code
 * into one result.
 */
#include "firmware/firmwarepackage.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include "firmwarefile/firmwarefile.h"

namespace {

const int TAR_TIMEOUT_MS = 5 * 60 * 1000;   // a guard against a tar that hangs

struct TARRESULT {
    bool bOk = false;
    QString sOutput;
    QString sError;
};

// Runs tar with the arguments (no shell, C locale for a stable listing).
TARRESULT RunTar(const QString& rsTar, const QStringList& rlistArgs)
{
    TARRESULT st;
    QProcess oProcess;
    QProcessEnvironment oEnv = QProcessEnvironment::systemEnvironment();
    oEnv.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    // GNU tar takes extra options from this variable; without it the arguments given here are the
    // whole command line.
    oEnv.remove(QStringLiteral("TAR_OPTIONS"));
    oProcess.setProcessEnvironment(oEnv);
    // An empty standard input gives tar end of file at once instead of letting it wait for an
    // answer.
    oProcess.setStandardInputFile(QProcess::nullDevice());
    oProcess.start(rsTar, rlistArgs, QIODevice::ReadOnly);
    if (!oProcess.waitForStarted()) {
        st.sError = QStringLiteral("tar could not be started: ") + oProcess.errorString();
        return st;
    }
    if (!oProcess.waitForFinished(TAR_TIMEOUT_MS)) {
        oProcess.kill();
        // Waits for the killed process to end before the QProcess object is destroyed.
        oProcess.waitForFinished();
        st.sError = QStringLiteral("tar did not finish");
        return st;
    }
    st.sOutput = QString::fromLocal8Bit(oProcess.readAllStandardOutput());
    const QString sStderr = QString::fromLocal8Bit(oProcess.readAllStandardError()).trimmed();
    // The exit code has a meaning only after a normal exit, so a crash is tested for separately.
    if (oProcess.exitStatus() != QProcess::NormalExit || oProcess.exitCode() != 0) {
        st.sError = QStringLiteral("tar failed (exit code %1)").arg(oProcess.exitCode());
        if (!sStderr.isEmpty())
            st.sError += QStringLiteral(": ") + sStderr.section(QLatin1Char('\n'), 0, 0);
        return st;
    }
    st.bOk = true;
    return st;
}

} // namespace

CFirmwarePackage::CFirmwarePackage(qint64 llMaxTotalBytes) : m_llMaxTotalBytes(llMaxTotalBytes)
{
}

CFirmwarePackage::~CFirmwarePackage() = default;

QString CFirmwarePackage::Folder() const
{
    return m_poDir ? m_poDir->path() : QString();
}

void CFirmwarePackage::Remove()
{
    // Destroying the QTemporaryDir deletes the folder with its contents, as its auto-remove is
    // left on.
    m_poDir.reset();
}

bool CFirmwarePackage::Unpack(const QString& rsArchive, QString* psError)
{
    // An earlier package goes first, so that Folder() cannot return old files after a failed call.
    Remove();
    QString sError;
    const QString sTar = QStandardPaths::findExecutable(QStringLiteral("tar"));
    bool bOk = false;
    if (sTar.isEmpty()) {
        sError = QStringLiteral("the tar program was not found");
    } else if (!QFileInfo(rsArchive).isFile()) {
        sError = QStringLiteral("the package %1 is not a file").arg(rsArchive);
    } else if (List(sTar, rsArchive, &sError)) {
        m_poDir.reset(new QTemporaryDir(QDir::tempPath() + QStringLiteral("/zelm_firmware-XXXXXX")));
        if (!m_poDir->isValid())
            sError = QStringLiteral("no temporary folder could be made: ") + m_poDir->errorString();
        else if (!QFile::setPermissions(m_poDir->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
            sError = QStringLiteral("the temporary folder could not be made private");
        else
            bOk = Extract(sTar, rsArchive, &sError) && KeepFirmwareFiles(&sError);
    }
    if (!bOk) {
        Remove();
        if (psError)
            *psError = sError;
    }
    return bOk;
}

bool CFirmwarePackage::List(const QString& rsTar, const QString& rsArchive, QString* psError) const
{
    // Escape quoting writes a line break in a member name as a backslash sequence, so that one
    // member stays one line and the checks below see it whole.
    const TARRESULT st = RunTar(rsTar, {QStringLiteral("--list"), QStringLiteral("--verbose"),
                                        QStringLiteral("--numeric-owner"), QStringLiteral("--quoting-style=escape"),
                                        QStringLiteral("-f"), rsArchive});
    if (!st.bOk) {
        *psError = st.sError;
        return false;
    }
    // "-rw-r--r-- 0/0 1234 2024-01-01 12:00 folder/name.kfw"
    static const QRegularExpression s_oLine(QStringLiteral("^(\\S)\\S{9}\\s+\\S+\\s+(\\d+)\\s+\\S+\\s+\\S+\\s(.*)$"));
    // One line stands for one member, which makes the line count the member count.
    const QStringList listLines = st.sOutput.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (listLines.size() > MAX_MEMBERS) {
        *psError = QStringLiteral("the package has more than %1 members").arg(MAX_MEMBERS);
        return false;
    }
    qint64 llTotal = 0;
    for (const QString& rsLine : listLines) {
        // The first character of the mode column is the member type: "-" a file, "d" a folder, "l"
        // a symbolic and "h" a hard link.
        const QChar cType = rsLine.isEmpty() ? QChar() : rsLine.at(0);
        if (cType == QLatin1Char('l') || cType == QLatin1Char('h')) {
            *psError = QStringLiteral("the package holds a link: ") + rsLine;
            return false;
        }
        if (cType != QLatin1Char('-') && cType != QLatin1Char('d')) {
            *psError = QStringLiteral("the package holds a member that is no file or folder: ") + rsLine;
            return false;
        }
        // Group 2 is the size and group 3 the name: the sample line above gives 1234 and
        // folder/name.kfw.
        const QRegularExpressionMatch oMatch = s_oLine.match(rsLine);
        if (!oMatch.hasMatch()) {
            *psError = QStringLiteral("the package listing could not be read: ") + rsLine;
            return false;
        }
        const QString sName = oMatch.captured(3);
        // The name is compared component by component, so "a/../b" is refused while "a..b" passes.
        if (sName.startsWith(QLatin1Char('/')) || sName.split(QLatin1Char('/')).contains(QStringLiteral(".."))) {
            *psError = QStringLiteral("the package holds a member outside its folder: ") + sName;
            return false;
        }
        bool bNumber = false;
        const qint64 llSize = oMatch.captured(2).toLongLong(&bNumber);
        // Comparing with the room that is left avoids an overflow of the sum: with a limit of 1000
        // and 900 already counted, a member of 200 fails because 200 > 100.
        if (!bNumber || llSize > static_cast<qint64>(FWFILE_MAX_BYTES) || llSize > m_llMaxTotalBytes - llTotal) {
            *psError = QStringLiteral("the package is too large");
            return false;
        }
        llTotal += llSize;
    }
    return true;
}

bool CFirmwarePackage::Extract(const QString& rsTar, const QString& rsArchive, QString* psError) const
{
    // Needs m_poDir to be set and valid. Stripping one level turns folder/name.kfw into name.kfw
    // directly in the temporary folder.
    const TARRESULT st = RunTar(rsTar, {QStringLiteral("-xf"), rsArchive, QStringLiteral("-C"), m_poDir->path(),
                                        QStringLiteral("--strip-components"), QStringLiteral("1"),
                                        QStringLiteral("--no-same-owner"), QStringLiteral("--no-same-permissions")});
    if (!st.bOk)
        *psError = st.sError;
    return st.bOk;
}

bool CFirmwarePackage::KeepFirmwareFiles(QString* psError) const
{
    QDir oDir(m_poDir->path());
    int lFiles = 0;
    // Hidden and system entries are asked for too, since they would otherwise be left in the
    // folder unseen.
    const QFileInfoList listEntries =
        oDir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& rInfo : listEntries) {
        // isFile() follows links, so a link to a regular file has to be ruled out by its own test.
        const bool bFirmware = !rInfo.isSymLink() && rInfo.isFile() &&
                               rInfo.fileName().endsWith(QStringLiteral(".kfw"), Qt::CaseInsensitive);
        if (bFirmware) {
            ++lFiles;
            continue;
        }
        // Folders go with all they hold, so a firmware file nested deeper than the package's first
        // level is not kept. A link to a folder is removed as a link, without touching its target.
        const bool bRemoved = rInfo.isDir() && !rInfo.isSymLink() ? QDir(rInfo.filePath()).removeRecursively()
                                                                  : QFile::remove(rInfo.filePath());
        if (!bRemoved) {
            *psError = QStringLiteral("%1 could not be removed from the unpacked package").arg(rInfo.fileName());
            return false;
        }
    }
    if (lFiles == 0) {
        *psError = QStringLiteral("the package holds no firmware file");
        return false;
    }
    return true;
}
