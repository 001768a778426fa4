// 256 MiB from the local HTTPS server, three ways in one run:
//   bare        a QNetworkAccessManager GET that reads and discards the data
//   downloader  FileDownloader, the body kept in memory
//   dialog      DlgDownload (firmware mode): FileDownloader plus the file written with QSaveFile
// Each is run a few times; the best rate of each is reported, and the
// downloader and the dialog as a ratio of the bare rate (goal: at least 0.8).
//   download_bench [MIB] [RUNS]      (default 256 MiB, 3 runs)
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

#include "localhttps.h"
#include "versioncheck/dlgdownload.h"
#include "versioncheck/filedownloader.h"
#include "versioncheck/httpsrequest.h"

namespace {

// Seconds for one bare GET; negative when it failed.
double BareGet(const QUrl& oUrl, qint64 llExpected)
{
    QNetworkAccessManager oManager;
    QElapsedTimer oTimer;
    oTimer.start();
    QNetworkReply* poReply = oManager.get(MakeHttpsRequest(oUrl));
    qint64 llReceived = 0;
    static char s_acScratch[1 << 16];
    QObject::connect(poReply, &QNetworkReply::readyRead, [&]() {
        qint64 n;
        while ((n = poReply->read(s_acScratch, sizeof(s_acScratch))) > 0)
            llReceived += n;
    });
    QEventLoop oLoop;
    QObject::connect(poReply, &QNetworkReply::finished, &oLoop, &QEventLoop::quit);
    oLoop.exec();
    const double dSeconds = oTimer.nsecsElapsed() / 1e9;
    const bool bOk = poReply->error() == QNetworkReply::NoError && llReceived == llExpected;
    delete poReply;
    return bOk ? dSeconds : -1.0;
}

double Downloader(const QUrl& oUrl, qint64 llExpected)
{
    QElapsedTimer oTimer;
    oTimer.start();
    FileDownloader oDownloader(0, oUrl);
    QEventLoop oLoop;
    QObject::connect(&oDownloader, &FileDownloader::sigDownloaded, &oLoop, &QEventLoop::quit);
    oLoop.exec();
    const double dSeconds = oTimer.nsecsElapsed() / 1e9;
    return oDownloader.IsComplete() && oDownloader.GetData().size() == llExpected ? dSeconds : -1.0;
}

double Dialog(const QUrl& oUrl, qint64 llExpected, const QString& sTarget)
{
    QFile::remove(sTarget);
    QElapsedTimer oTimer;
    oTimer.start();
    DlgDownload oDialog(2, oUrl.toString(), sTarget, QStringList());
    oDialog.exec();
    const double dSeconds = oTimer.nsecsElapsed() / 1e9;
    const bool bOk = oDialog.IsDownloaded() && QFileInfo(sTarget).size() == llExpected;
    QFile::remove(sTarget);
    return bOk ? dSeconds : -1.0;
}

} // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication oApp(argc, argv);
    const int lMiB = argc > 1 ? atoi(argv[1]) : 256;
    const int lRuns = argc > 2 ? atoi(argv[2]) : 3;
    if (lMiB <= 0 || lMiB > 1024 || lRuns <= 0) {
        fprintf(stderr, "usage: download_bench [MIB 1..1024] [RUNS]\n");
        return 2;
    }

    CLocalHttpsServer oServer;
    if (!oServer.IsRunning()) {
        fprintf(stderr, "download_bench: the local HTTPS server (python3, openssl) did not start\n");
        return 1;
    }
    qputenv("ZELM_TEST_CA_FILE", oServer.CaFile().toLocal8Bit());
    CUiAnswerer oAnswerer;   // a failure box must not hold the run
    QTemporaryDir oTarget;
    const QUrl oUrl(oServer.Url(QStringLiteral("/big/%1").arg(lMiB)));
    const qint64 llBytes = qint64(lMiB) << 20;

    double adBest[3] = {0, 0, 0};
    const char* const apszNames[3] = {"bare GET", "FileDownloader", "DlgDownload"};
    for (int lRun = 0; lRun < lRuns; ++lRun) {
        const double adSeconds[3] = {BareGet(oUrl, llBytes), Downloader(oUrl, llBytes),
                                     Dialog(oUrl, llBytes, oTarget.filePath(QStringLiteral("package.bin")))};
        for (int i = 0; i < 3; ++i) {
            if (adSeconds[i] < 0) {
                fprintf(stderr, "download_bench: %s failed (%s)\n", apszNames[i],
                        qPrintable(oAnswerer.Seen().join(QStringLiteral("; "))));
                return 1;
            }
            const double dRate = llBytes / 1048576.0 / adSeconds[i];
            if (dRate > adBest[i])
                adBest[i] = dRate;
        }
    }
    printf("%d MiB from the local HTTPS server, best of %d runs\n", lMiB, lRuns);
    for (int i = 0; i < 3; ++i)
        printf("  %-15s %8.1f MiB/s  %.2f x bare\n", apszNames[i], adBest[i], adBest[i] / adBest[0]);
    return 0;
}
