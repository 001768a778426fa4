#include "program/links.h"

#include "devices/cardinfo.h"

#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

// ----- addresses -----

static bool IsPlainHttpsSite(const QUrl& oUrl)
{
    return oUrl.isValid() && oUrl.scheme() == QLatin1String("https") && !oUrl.host().isEmpty()
        && oUrl.userInfo().isEmpty() && (oUrl.path().isEmpty() || oUrl.path() == QLatin1String("/"))
        && !oUrl.hasQuery() && !oUrl.hasFragment() && IsValidHostAddress(oUrl.host());
}

static QString SiteOf(const QUrl& oUrl)
{
    QUrl oSite;
    oSite.setScheme(QStringLiteral("https"));
    oSite.setHost(oUrl.host());
    oSite.setPort(oUrl.port());
    return oSite.toString(QUrl::FullyEncoded);
}

QString MakerSiteAddress()
{
    QSettings oSettings(QStringLiteral("Korvanex GmbH"), QStringLiteral("ZelmControl"));
    const QVariant vStored = oSettings.value(QStringLiteral(MAKER_SITE_KEY));
    if (!vStored.isValid()) {
        oSettings.setValue(QStringLiteral(MAKER_SITE_KEY), QStringLiteral(MAKER_SITE_DEFAULT));
        return QStringLiteral(MAKER_SITE_DEFAULT);
    }
    const QUrl oUrl(vStored.toString().trimmed(), QUrl::StrictMode);
    if (!IsPlainHttpsSite(oUrl))
        return QStringLiteral(MAKER_SITE_DEFAULT);
    return SiteOf(oUrl);
}

QUrl MakerPageUrl(const QString& sPath)
{
    QUrl oUrl(MakerSiteAddress(), QUrl::StrictMode);
    oUrl.setPath(sPath);
    return oUrl;
}

static QString SeriesQuery(int lSeries)
{
    switch (lSeries) {
    case 3: return QStringLiteral("Series=Ka7");
    case 4: return QStringLiteral("Series=\"Ka7 Express\"");
    case 5: return QStringLiteral("Series=Ka9");
    case 6: return QStringLiteral("Series=\"Ka9 Express\"");
    case 7: return QStringLiteral("Series=Lu6");
    case 8: return QStringLiteral("Series=Lu9");
    case 9: return QStringLiteral("Series=Ny3");
    case 10: return QStringLiteral("Series=Ro4");
    default: return QString();
    }
}

static QString TabQuery(int lTab)
{
    switch (lTab) {
    case 0: return QStringLiteral("&Tab=Documents");
    case 1: return QStringLiteral("&Tab=Windows");
    case 2: return QStringLiteral("&Tab=Linux");
    case 3: return QStringLiteral("&Tab=Firmware");
    case 4: return QStringLiteral("&Tab=Notes");
    default: return QString();
    }
}

QString GetDownloadUrl(const CARDINFO* pstCard, int lTab)
{
    if (!pstCard)
        return QString();
    const uint32_t dwType = static_cast<uint32_t>(pstCard->lCardType);
    const uint32_t dwSeries = (dwType >> 16) & 0xFF;
    const uint32_t dwFamily = (dwType >> 8) & 0xFF;
    return MakerSiteAddress() + QStringLiteral("/en/downloads/drivers?")
        + SeriesQuery(static_cast<int>(dwSeries)) + QStringLiteral("&Families=")
        + QString::number(dwFamily, 16) + QStringLiteral("xx") + TabQuery(lTab);
}

static bool IsDottedQuad(const QString& s)
{
    const QStringList oParts = s.split(QLatin1Char('.'));
    if (oParts.size() != 4)
        return false;
    for (const QString& sPart : oParts) {
        if (sPart.isEmpty() || sPart.size() > 3)
            return false;
        bool bOk = false;
        const int lValue = sPart.toInt(&bOk, 10);
        if (!bOk || lValue < 0 || lValue > 255)
            return false;
    }
    return true;
}

bool IsValidHostAddress(const QString& sAddress)
{
    if (sAddress.isEmpty() || sAddress.size() > 253)
        return false;
    static const QRegularExpression s_oDigitsAndDots(QStringLiteral("^[0-9.]+$"));
    if (s_oDigitsAndDots.match(sAddress).hasMatch())
        return IsDottedQuad(sAddress);
    if (sAddress.contains(QLatin1Char(':'))) {
        if (sAddress.contains(QLatin1Char('%')))
            return false;
        QHostAddress oAddress;
        return oAddress.setAddress(sAddress) && oAddress.protocol() == QAbstractSocket::IPv6Protocol;
    }
    static const QRegularExpression s_oLabel(QStringLiteral("^[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?$"));
    const QStringList oLabels = sAddress.split(QLatin1Char('.'));
    for (const QString& sLabel : oLabels) {
        if (!s_oLabel.match(sLabel).hasMatch())
            return false;
    }
    return true;
}

QUrl BoxWebUrl(const QString& sAddress, const QString& sPath)
{
    if (!IsValidHostAddress(sAddress))
        return QUrl();
    static const QRegularExpression s_oPlainPath(QStringLiteral("^(/[A-Za-z0-9._~-]*)*$"));
    if (!s_oPlainPath.match(sPath).hasMatch())
        return QUrl();
    QUrl oUrl;
    oUrl.setScheme(QStringLiteral("http"));
    oUrl.setHost(sAddress, QUrl::StrictMode);
    oUrl.setPath(sPath, QUrl::StrictMode);
    if (!oUrl.isValid() || oUrl.host().isEmpty())
        return QUrl();
    return oUrl;
}

QUrl LocalFileUrl(const QString& sFolder, const QString& sFileName)
{
    if (sFileName.isEmpty() || sFileName.contains(QLatin1Char('/')) || !QFileInfo(sFolder).isAbsolute())
        return QUrl();
    QString sPath = sFolder;
    if (!sPath.endsWith(QLatin1Char('/')))
        sPath += QLatin1Char('/');
    return QUrl::fromLocalFile(sPath + sFileName);
}

bool IsUrlForDesktop(const QUrl& oUrl)
{
    if (!oUrl.isValid())
        return false;
    if (oUrl.isLocalFile())
        return !oUrl.toLocalFile().isEmpty() && oUrl.host().isEmpty();
    const QString sScheme = oUrl.scheme();
    return (sScheme == QLatin1String("http") || sScheme == QLatin1String("https")) && !oUrl.host().isEmpty()
        && oUrl.userInfo().isEmpty();
}

bool OpenUrlOnDesktop(const QUrl& oUrl)
{
    if (!IsUrlForDesktop(oUrl))
        return false;
    return QDesktopServices::openUrl(oUrl);
}

// ----- programs -----

// Closes every descriptor from 3 upwards but lKeep. Only async-signal-safe calls.
static void CloseDescriptorsExcept(int lKeep, long lMaxFd)
{
#ifdef SYS_close_range
    bool bDone = true;
    if (lKeep > 3 && syscall(SYS_close_range, 3u, static_cast<unsigned>(lKeep - 1), 0u) != 0)
        bDone = false;
    if (bDone && syscall(SYS_close_range, static_cast<unsigned>(lKeep + 1), ~0u, 0u) != 0)
        bDone = false;
    if (bDone)
        return;
#endif
    for (long lFd = 3; lFd < lMaxFd; ++lFd) {
        if (lFd != lKeep)
            close(static_cast<int>(lFd));
    }
}

static void WriteErrno(int lFd, int lError)
{
    ssize_t n;
    do {
        n = write(lFd, &lError, sizeof(lError));
    } while (n < 0 && errno == EINTR);
}

bool LaunchProgram(const QString& sProgram, const QStringList& oArguments)
{
    if (sProgram.isEmpty())
        return false;

    // Everything that allocates happens here, before the fork.
    QString sExecutable = sProgram;
    if (!sProgram.contains(QLatin1Char('/'))) {
        sExecutable = QStandardPaths::findExecutable(sProgram);
        if (sExecutable.isEmpty())
            return false;
    }
    const QByteArray oPath = QFile::encodeName(sExecutable);
    std::vector<QByteArray> oArgs;
    oArgs.push_back(sProgram.toLocal8Bit());
    for (const QString& sArg : oArguments)
        oArgs.push_back(sArg.toLocal8Bit());
    std::vector<char*> oArgv;
    for (QByteArray& oArg : oArgs) {
        if (oArg.contains('\0'))
            return false;
        oArgv.push_back(oArg.data());
    }
    oArgv.push_back(nullptr);
    if (oPath.contains('\0'))
        return false;

    struct rlimit stLimit;
    long lMaxFd = 1024;
    if (getrlimit(RLIMIT_NOFILE, &stLimit) == 0 && stLimit.rlim_cur != RLIM_INFINITY)
        lMaxFd = static_cast<long>(stLimit.rlim_cur);
    char** ppszEnv = environ;

    // The pipe carries the errno of a failed exec; it closes by itself on success.
    int alPipe[2];
    if (pipe2(alPipe, O_CLOEXEC) != 0)
        return false;

    const pid_t hChild = fork();
    if (hChild < 0) {
        close(alPipe[0]);
        close(alPipe[1]);
        return false;
    }
    if (hChild == 0) {
        // Intermediate child: start the grandchild and leave at once, so that
        // the program is adopted by init and never becomes our zombie.
        const pid_t hGrandChild = fork();
        if (hGrandChild < 0) {
            WriteErrno(alPipe[1], errno);
            _exit(1);
        }
        if (hGrandChild > 0)
            _exit(0);

        setsid();
        sigset_t stAll;
        sigemptyset(&stAll);
        sigprocmask(SIG_SETMASK, &stAll, nullptr);
        struct sigaction stDefault = {};
        stDefault.sa_handler = SIG_DFL;
        sigaction(SIGPIPE, &stDefault, nullptr);
        CloseDescriptorsExcept(alPipe[1], lMaxFd);
        execve(oPath.constData(), oArgv.data(), ppszEnv);
        WriteErrno(alPipe[1], errno);
        _exit(127);
    }

    close(alPipe[1]);
    int lStatus = 0;
    while (waitpid(hChild, &lStatus, 0) < 0 && errno == EINTR) {
    }
    int lExecError = 0;
    ssize_t n;
    do {
        n = read(alPipe[0], &lExecError, sizeof(lExecError));
    } while (n < 0 && errno == EINTR);
    close(alPipe[0]);
    return n == 0;
}
