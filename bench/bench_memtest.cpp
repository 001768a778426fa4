// Throughput of the memory-test worker against this machine's memcpy.
//
// Runs the real worker (CMemTestThread) through the stand-in driver on a
// simulated card with a large memory and no pacing, once with the block
// method and once with the FIFO method (chosen, as in the program, by the
// driver version the stand-in reports), and measures in the same process
// memcpy over a buffer of the card memory's size. The worker's figure counts
// the bytes written to plus read from the card per second of a warm pass.
//
//   bench_memtest [MiB]        default 1024
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "drvlib.h"
#include "jobs/memtest.h"
#include "ostools.h"

namespace {

struct METHOD {
    const char* pszName;
    const char* pszDriverVersion;   // selects the method
    double dGoal;                   // wanted fraction of memcpy
};

// Block: a version word at or below 2.12 build 5071 (with a build the program accepts).
const METHOD s_astMethods[] = {
    {"block", "2.11.60000", 0.5},
    {"fifo", "2.44.10812", 0.3},
};

// Best of three memcpy runs over qwBytes, in bytes per second.
double MemcpyRate(uint64_t qwBytes)
{
    char* pcSrc = static_cast<char*>(AllocZeroedPages(qwBytes));
    char* pcDst = static_cast<char*>(AllocZeroedPages(qwBytes));
    if (!pcSrc || !pcDst) {
        std::fprintf(stderr, "no memory for the memcpy reference\n");
        return 0;
    }
    std::memset(pcSrc, 0x5A, qwBytes);   // both buffers resident before timing
    std::memset(pcDst, 0xA5, qwBytes);
    double dBest = 0;
    for (int i = 0; i < 3; ++i) {
        QElapsedTimer oTimer;
        oTimer.start();
        std::memcpy(pcDst, pcSrc, qwBytes);
        const double dSec = oTimer.nsecsElapsed() / 1e9;
        dBest = std::max(dBest, double(qwBytes) / dSec);
    }
    volatile char cSink = pcDst[qwBytes / 2];
    (void)cSink;
    FreePages(pcSrc, qwBytes);
    FreePages(pcDst, qwBytes);
    return dBest;
}

// Child: one method on the card the inventory describes. Prints
// "<cold B/s> <warm B/s> <errors> <memcpy B/s> <warm write B/s> <warm read B/s>".
int RunChild(uint64_t qwBytes)
{
    if (DrvLib_dwLoad() != DRV_LOAD_OK) {
        std::fprintf(stderr, "the stand-in driver could not be loaded\n");
        return 1;
    }
    CARDINFO stCard;
    stCard.pszDeviceName = "/dev/zelm0";
    stCard.pszDisplayName = "bench card";
    stCard.llMemSize = static_cast<int64_t>(qwBytes);

    int lPass = 0;
    double adPassSec[2] = {0, 0};
    double dReadStart = 0;   // of the current pass, seconds after its start
    double dWarmWriteSec = 0;
    uint64_t qwErrors = 0;
    uint32_t dwResult = 0;
    QElapsedTimer oPass;
    {
        CMemTestThread oWorker;
        QString sError;
        if (uint32_t dwErr = oWorker.OpenCard(&stCard, true, sError)) {
            std::fprintf(stderr, "open failed: %u %s\n", dwErr, qPrintable(sError));
            return 1;
        }
        QEventLoop oLoop;
        QObject::connect(
            &oWorker, &CJobThread::sigSendJobInfo, &oLoop,
            [&](JOBINFO* pstInfo) {
                if (pstInfo->pvData) {
                    MEMTESTINFO stInfo;
                    std::memcpy(&stInfo, pstInfo->pvData, sizeof(stInfo));
                    if (stInfo.llState < MEMTEST_STATE_SUMMARY) {
                        oPass.start();   // a pass starts
                    } else if (stInfo.llState == MEMTEST_STATE_READING) {
                        dReadStart = oPass.nsecsElapsed() / 1e9;
                    } else if (stInfo.llState == MEMTEST_STATE_SUMMARY) {
                        adPassSec[lPass] = oPass.nsecsElapsed() / 1e9;
                        dWarmWriteSec = dReadStart;
                        qwErrors = static_cast<uint64_t>(stInfo.dTotalErrors);
                        if (++lPass == 2)
                            oWorker.SetCancel(true);
                    }
                }
                if (pstInfo->poWaitCondition)
                    oWorker.slEndWait();
                if (pstInfo->bFinished) {
                    dwResult = pstInfo->dwError;
                    oLoop.quit();
                }
                FreeJobInfo(pstInfo);
            },
            Qt::QueuedConnection);
        oWorker.start();
        oLoop.exec();
        oWorker.wait();
    }
    if (lPass < 2) {
        std::fprintf(stderr, "the worker ended with %u after %d passes\n", dwResult, lPass);
        return 1;
    }
    const double dMemcpy = MemcpyRate(qwBytes);
    DrvLib_vUnload();
    std::printf("%.0f %.0f %llu %.0f %.0f %.0f\n", 2.0 * double(qwBytes) / adPassSec[0],
                2.0 * double(qwBytes) / adPassSec[1], static_cast<unsigned long long>(qwErrors), dMemcpy,
                double(qwBytes) / dWarmWriteSec, double(qwBytes) / (adPassSec[1] - dWarmWriteSec));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication oApp(argc, argv);
    const QStringList listArgs = oApp.arguments();
    if (listArgs.size() > 2 && listArgs.at(1) == "--child")
        return RunChild(listArgs.at(2).toULongLong() << 20);

    const uint64_t qwMiB = listArgs.size() > 1 ? listArgs.at(1).toULongLong() : 1024;
    if (qwMiB == 0 || qwMiB > 65536) {
        std::fprintf(stderr, "usage: bench_memtest [MiB of card memory, 1..65536]\n");
        return 2;
    }
    QTemporaryDir oHome;
    if (!oHome.isValid())
        return 1;

    std::printf("memory test on a simulated card of %llu MiB, no pacing; memcpy over %llu MiB\n",
                static_cast<unsigned long long>(qwMiB), static_cast<unsigned long long>(qwMiB));
    std::printf("%-6s %12s %12s %12s %12s %12s %6s %5s\n", "method", "worker MB/s", "write MB/s", "read MB/s",
                "cold MB/s", "memcpy MB/s", "ratio", "goal");
    int lFailed = 0;
    for (const METHOD& rMethod : s_astMethods) {
        const QString sConfig = oHome.filePath(QString("%1.conf").arg(rMethod.pszName));
        QFile oFile(sConfig);
        if (!oFile.open(QIODevice::WriteOnly | QIODevice::Text))
            return 1;
        QTextStream(&oFile) << "[driver]\nversion = " << rMethod.pszDriverVersion << "\n\n"
                            << "[card bench]\ntype = 0x72210\nmemory = " << qwMiB << "M\n"
                            << "xfer.memlimit = 0\n";
        oFile.close();

        QProcess oChild;
        QProcessEnvironment oEnv = QProcessEnvironment::systemEnvironment();
        oEnv.insert("LD_LIBRARY_PATH", ZELM_SIMDRIVER_DIR);
        oEnv.insert("ZELM_SIM_CONFIG", sConfig);
        oEnv.insert("HOME", oHome.path());
        oEnv.insert("ZELM_SIM_STATE_DIR", oHome.filePath("simstate"));
        oChild.setProcessEnvironment(oEnv);
        oChild.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        oChild.start(QCoreApplication::applicationFilePath(), {"--child", QString::number(qwMiB)});
        if (!oChild.waitForFinished(-1) || oChild.exitCode() != 0) {
            std::printf("%-6s failed\n", rMethod.pszName);
            ++lFailed;
            continue;
        }
        const QStringList listFields = QString::fromLatin1(oChild.readAllStandardOutput()).simplified().split(' ');
        if (listFields.size() != 6) {
            std::printf("%-6s unexpected output\n", rMethod.pszName);
            ++lFailed;
            continue;
        }
        const double dCold = listFields[0].toDouble(), dWarm = listFields[1].toDouble();
        const double dMemcpy = listFields[3].toDouble();
        const double dRatio = dMemcpy > 0 ? dWarm / dMemcpy : 0;
        std::printf("%-6s %12.0f %12.0f %12.0f %12.0f %12.0f %6.2f %5.2f %s%s\n", rMethod.pszName, dWarm / 1e6,
                    listFields[4].toDouble() / 1e6, listFields[5].toDouble() / 1e6, dCold / 1e6, dMemcpy / 1e6,
                    dRatio, rMethod.dGoal, dRatio >= rMethod.dGoal ? "ok" : "BELOW GOAL",
                    listFields[2] == "0" ? "" : "  (data errors reported!)");
    }
    std::printf("worker: (written + read bytes) / time of the second pass (write, read: its two phases);\n"
                "cold: the first pass, which also maps the simulated card memory;\n"
                "memcpy: best of three copies over the same size, bytes copied per second\n");
    return lFailed ? 1 : 0;
}
