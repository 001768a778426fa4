// Time of one memory-test pass of the worker against the least a memory test
// must do, on the same machine in the same run.
//
// Runs the real worker (CMemTestThread) through the stand-in driver on a
// simulated card with a large memory and no pacing, once with the block
// method and once with the FIFO method (chosen, as in the program, by the
// driver version the stand-in reports). Beside the worker's pass it times,
// over a buffer of the card memory's size:
//   plain pass: the same pattern written into the buffer, then read back and
//     compared, single-threaded with the worker's own pattern code;
//   memcpy: one copy of that many bytes.
// Every figure is the median of three runs; the worker's are its warm passes
// (the first pass, which also maps the simulated memory, is shown apart).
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

#include "benchchild.h"
#include "binding/drvlib.h"
#include "jobs/memtest.h"
#include "system/ostools.h"

namespace {

struct METHOD {
    const char* pszName;
    const char* pszDriverVersion;   // selects the method
    bool bRandom;                   // pattern: random words (FIFO) or counting words (block)
};

// Block: a version word at or below 2.12 build 5071 (with a build the program accepts).
const METHOD s_astMethods[] = {
    {"block", "2.11.60000", false},
    {"fifo", "2.44.10812", true},
};

// Wanted: a worker pass no slower than this many plain passes.
const double kGoal = 1.1;
const int kRuns = 3;

double Median(std::vector<double> vec)
{
    std::sort(vec.begin(), vec.end());
    return vec[vec.size() / 2];
}

double Seconds(const QElapsedTimer& rTimer)
{
    return rTimer.nsecsElapsed() / 1e9;
}

// The plain pass and memcpy over qwBytes, medians of kRuns, in seconds.
bool ReferenceTimes(uint64_t qwBytes, bool bRandom, double& rdPlain, double& rdPlainWrite, double& rdMemcpy)
{
    uint32_t* pdwA = static_cast<uint32_t*>(AllocZeroedPages(qwBytes));
    uint32_t* pdwB = static_cast<uint32_t*>(AllocZeroedPages(qwBytes));
    if (!pdwA || !pdwB) {
        std::fprintf(stderr, "no memory for the reference passes\n");
        return false;
    }
    std::memset(pdwA, 0x5A, qwBytes);   // every page resident before timing
    std::memset(pdwB, 0xA5, qwBytes);
    const size_t qwWords = static_cast<size_t>(qwBytes / 4);
    std::vector<double> vecPlain, vecPlainWrite, vecMemcpy;
    uint64_t qwErrors = 0;
    for (int i = 0; i < kRuns; ++i) {
        QElapsedTimer oTimer;
        oTimer.start();
        const uint32_t dwStart = 0x12345u + static_cast<uint32_t>(i);
        if (bRandom) {
            uint32_t dwState = dwStart;
            CMemTestThread::FillRandom(pdwA, qwWords, dwState);
            vecPlainWrite.push_back(Seconds(oTimer));
            dwState = dwStart;
            qwErrors += CMemTestThread::CompareRandom(pdwA, qwWords, dwState);
        } else {
            CMemTestThread::FillCounting(pdwA, qwWords, dwStart);
            vecPlainWrite.push_back(Seconds(oTimer));
            qwErrors += CMemTestThread::CompareCounting(pdwA, qwWords, dwStart);
        }
        vecPlain.push_back(Seconds(oTimer));
        oTimer.start();
        std::memcpy(pdwB, pdwA, qwBytes);
        vecMemcpy.push_back(Seconds(oTimer));
    }
    volatile uint32_t dwSink = pdwB[qwWords / 2];
    (void)dwSink;
    FreePages(pdwA, qwBytes);
    FreePages(pdwB, qwBytes);
    if (qwErrors) {
        std::fprintf(stderr, "the plain pass found %llu errors\n", static_cast<unsigned long long>(qwErrors));
        return false;
    }
    rdPlain = Median(vecPlain);
    rdPlainWrite = Median(vecPlainWrite);
    rdMemcpy = Median(vecMemcpy);
    return true;
}

// Child: one method on the card the inventory describes. Prints
// "<cold pass s> <warm pass s> <warm write s> <errors> <plain pass s> <plain write s> <memcpy s>".
int RunChild(uint64_t qwBytes, bool bRandom)
{
    if (DrvLib_dwLoad() != DRV_LOAD_OK) {
        std::fprintf(stderr, "the stand-in driver could not be loaded\n");
        return 1;
    }
    CARDINFO stCard;
    stCard.pszDeviceName = "/dev/zelm0";
    stCard.pszDisplayName = "bench card";
    stCard.llMemSize = static_cast<int64_t>(qwBytes);

    const int lPasses = 1 + kRuns;
    int lPass = 0;
    std::vector<double> vecPassSec, vecWriteSec;
    double dReadStart = 0;   // of the current pass, seconds after its start
    uint64_t qwErrors = 0;
    uint32_t dwResult = 0;
    QElapsedTimer oPass;
    {
        CMemTestThread oWorker(MemTestBytes(stCard.llMemSize, false, 0, nullptr));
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
                        dReadStart = Seconds(oPass);
                    } else if (stInfo.llState == MEMTEST_STATE_SUMMARY) {
                        vecPassSec.push_back(Seconds(oPass));
                        vecWriteSec.push_back(dReadStart);
                        qwErrors = static_cast<uint64_t>(stInfo.dTotalErrors);
                        if (++lPass == lPasses)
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
    DrvLib_vUnload();
    if (lPass < lPasses) {
        std::fprintf(stderr, "the worker ended with %u after %d passes\n", dwResult, lPass);
        return 1;
    }
    double dPlain = 0, dPlainWrite = 0, dMemcpy = 0;
    if (!ReferenceTimes(qwBytes, bRandom, dPlain, dPlainWrite, dMemcpy))
        return 1;
    const std::vector<double> vecWarm(vecPassSec.begin() + 1, vecPassSec.end());
    const std::vector<double> vecWarmWrite(vecWriteSec.begin() + 1, vecWriteSec.end());
    std::printf("%.6f %.6f %.6f %llu %.6f %.6f %.6f\n", vecPassSec[0], Median(vecWarm), Median(vecWarmWrite),
                static_cast<unsigned long long>(qwErrors), dPlain, dPlainWrite, dMemcpy);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication oApp(argc, argv);
    const QStringList listArgs = oApp.arguments();
    if (listArgs.size() > 3 && listArgs.at(1) == "--child")
        return RunChild(listArgs.at(2).toULongLong() << 20, listArgs.at(3) == "random");

    const uint64_t qwMiB = listArgs.size() > 1 ? listArgs.at(1).toULongLong() : 1024;
    if (qwMiB == 0 || qwMiB > 65536) {
        std::fprintf(stderr, "usage: bench_memtest [MiB of card memory, 1..65536]\n");
        return 2;
    }
    QTemporaryDir oHome;
    if (!oHome.isValid())
        return 1;

    std::printf("memory test on a simulated card of %llu MiB, no pacing; times in ms (medians of %d)\n",
                static_cast<unsigned long long>(qwMiB), kRuns);
    std::printf("%-6s %8s %8s %8s %8s %8s %8s %8s %8s %13s %13s\n", "method", "worker", "write", "read", "plain",
                "write", "read", "memcpy", "cold", "worker/plain", "worker/memcpy");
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

        QByteArray baOutput;
        if (!RunBenchChild(sConfig, oHome.path(),
                           {QString::number(qwMiB), rMethod.bRandom ? "random" : "counting"}, baOutput)) {
            std::printf("%-6s failed\n", rMethod.pszName);
            ++lFailed;
            continue;
        }
        const QStringList listFields = QString::fromLatin1(baOutput).simplified().split(' ');
        if (listFields.size() != 7) {
            std::printf("%-6s unexpected output\n", rMethod.pszName);
            ++lFailed;
            continue;
        }
        const double dCold = listFields[0].toDouble() * 1e3, dWorker = listFields[1].toDouble() * 1e3;
        const double dWrite = listFields[2].toDouble() * 1e3;
        const double dPlain = listFields[4].toDouble() * 1e3, dPlainWrite = listFields[5].toDouble() * 1e3;
        const double dMemcpy = listFields[6].toDouble() * 1e3;
        const double dRatio = dPlain > 0 ? dWorker / dPlain : 0;
        std::printf("%-6s %8.1f %8.1f %8.1f %8.1f %8.1f %8.1f %8.1f %8.1f %13.2f %13.2f %s%s\n", rMethod.pszName,
                    dWorker, dWrite, dWorker - dWrite, dPlain, dPlainWrite, dPlain - dPlainWrite, dMemcpy, dCold,
                    dRatio, dMemcpy > 0 ? dWorker / dMemcpy : 0,
                    dRatio <= kGoal ? "ok" : "SLOWER THAN GOAL",
                    listFields[3] == "0" ? "" : "  (data errors reported!)");
    }
    std::printf("worker: one warm pass of the memory test, everything the job does (then its write and read phase);\n"
                "plain: the same pattern written over that many bytes of ordinary memory, then read and compared,\n"
                "       single-threaded (then its two phases; goal: worker/plain <= %.1f);\n"
                "memcpy: one copy of that many bytes; cold: the worker's first pass, which also maps the memory\n",
                kGoal);
    return lFailed ? 1 : 0;
}
