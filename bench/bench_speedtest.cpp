// Rates of the card speed test's worker against a bare loop of the same
// driver calls, on the same simulated card in the same run.
//
// For each configuration (the stand-in unpaced, then paced at the rates
// below) a child process opens one card and runs, per size and direction:
//   bare: the driver calls of one standard-test size (definition, start and
//         wait, repeated) or of one FIFO stream, timed around the loop;
//   worker: the real StandardTest / FifoTest of CSpeedTestThread on one size,
//         its rate taken from the average it reports.
// The two alternate three times; the rates are medians, bytes over time. The
// ratio worker/bare is what counts (goal >= 0.95 from 4 MiB up). Paced runs
// also show the rate against the pacing.
//
//   bench_speedtest
#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "benchchild.h"
#include "binding/drvlib.h"
#include "jobs/speedtest.h"
#include "system/ostools.h"

namespace {

const double kGoal = 0.95;
const int kRuns = 3;
const double kReadRate = 600e6;    // bytes/s when paced
const double kWriteRate = 300e6;

double Median(std::vector<double> vec)
{
    std::sort(vec.begin(), vec.end());
    return vec[vec.size() / 2];
}

double Now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

uint32_t Cmd(drv_handle h, int64_t llCmd)
{
    return DrvLib_dwSetParam_i64(h, REG_COMMAND, llCmd);
}

// Bare standard-test loop: bytes/s of one size and direction (0 on an error).
double BareStandard(drv_handle h, uint64_t s, int lDir)
{
    void* pv = AllocZeroedPages(s);
    uint64_t n = 1048576;
    if (s * n > 268435456)
        n = 268435456 / s;
    Cmd(h, CMD_CARD_RESET);
    DrvLib_dwSetParam_i64(h, REG_MEMORY_TEST_MODE, 1);
    DrvLib_dwSetParam_i64(h, REG_TIMEOUT, 1000);
    const double t0 = Now();
    uint32_t dwErr = 0;
    for (uint64_t i = 0; i < n && !dwErr; ++i) {
        dwErr = DrvLib_dwDefTransfer_i64(h, BUFTYPE_DATA, lDir, 0, pv, 0, s);
        if (!dwErr)
            dwErr = Cmd(h, CMD_DATA_STARTDMA | CMD_DATA_WAITDMA);
    }
    const double t = Now() - t0;
    Cmd(h, CMD_DATA_STOPDMA);
    FreePages(pv, s);
    return dwErr ? 0 : double(s * n) / t;
}

// Bare FIFO stream of one notification size and direction.
double BareFifo(drv_handle h, uint64_t s, int lDir, uint64_t qwStream)
{
    const uint64_t L = 4 * s;
    void* pv = AllocZeroedPages(L);
    Cmd(h, CMD_CARD_RESET);
    DrvLib_dwSetParam_i64(h, REG_BUS_TEST_MODE, 1);
    DrvLib_dwSetParam_i64(h, REG_TIMEOUT, 1000);
    DrvLib_dwSetParam_i64(h, REG_CHANNEL_ENABLE, 1);
    DrvLib_dwSetParam_i64(h, REG_RUN_MODE, lDir == DIR_CARDTOPC ? 16 : 2048);
    uint32_t dwErr = 0;
    double t0 = 0;
    if (lDir == DIR_CARDTOPC) {
        Cmd(h, CMD_CARD_WRITESETUP);
        dwErr = DrvLib_dwDefTransfer_i64(h, BUFTYPE_DATA, lDir, uint32_t(s), pv, 0, L);
        t0 = Now();
        if (!dwErr)
            dwErr = Cmd(h, 0x1000C);
    } else {
        dwErr = DrvLib_dwDefTransfer_i64(h, BUFTYPE_DATA, lDir, uint32_t(s), pv, 0, L);
        if (!dwErr)
            dwErr = Cmd(h, CMD_CARD_WRITESETUP);
        if (!dwErr)
            dwErr = DrvLib_dwSetParam_i64(h, REG_DATA_DONE_BYTES, int64_t(L));
        if (!dwErr)
            dwErr = Cmd(h, CMD_DATA_STARTDMA);
        for (uint64_t qwFilled = 0; !dwErr && qwFilled < L;) {
            dwErr = Cmd(h, CMD_DATA_WAITDMA);
            int64_t a = 0;
            if (!dwErr)
                dwErr = DrvLib_dwGetParam_i64(h, REG_DATA_AVAIL_BYTES, &a);
            if (!dwErr && a >= int64_t(s)) {
                dwErr = DrvLib_dwSetParam_i64(h, REG_DATA_DONE_BYTES, int64_t(s));
                qwFilled += s;
            }
        }
        t0 = Now();
        if (!dwErr)
            dwErr = Cmd(h, 0xC);
    }
    for (uint64_t qwTotal = 0; !dwErr && qwTotal < qwStream;) {
        dwErr = Cmd(h, CMD_DATA_WAITDMA);
        int64_t a = 0;
        if (!dwErr)
            dwErr = DrvLib_dwGetParam_i64(h, REG_DATA_AVAIL_BYTES, &a);
        qwTotal += uint64_t(a);
        if (!dwErr)
            dwErr = DrvLib_dwSetParam_i64(h, REG_DATA_DONE_BYTES, a);
    }
    const double t = Now() - t0;
    Cmd(h, 0x40040);
    FreePages(pv, L);
    return dwErr ? 0 : double(qwStream) / t;
}

// The worker on one size: the rate of the direction from its report.
double Worker(CARDINFO* pstCard, bool bFifo, uint64_t s, int lDir)
{
    SPEEDTESTPARAM stStd{false, 0, 0, false, false}, stFifo{false, 0, 0, false, false};
    HDTESTPARAM stHd;
    InitHdTestParam(&stHd);
    SPEEDTESTPARAM& r = bFifo ? stFifo : stStd;
    r = SPEEDTESTPARAM{true, int32_t(s / 1024), int32_t(s / 1024), lDir == DIR_PCTOCARD, lDir == DIR_CARDTOPC};
    double dRate = 0;
    CSpeedTestThread oWorker(&stStd, &stFifo, &stHd, nullptr);
    QString sError;
    if (oWorker.OpenCard(pstCard, false, sError))
        return 0;
    QEventLoop oLoop;
    QObject::connect(
        &oWorker, &CJobThread::sigSendJobInfo, &oLoop,
        [&](JOBINFO* pst) {
            if (pst->pvData && !pst->bFinished) {
                SPEEDTESTRESULT st;
                std::memcpy(&st, pst->pvData, sizeof(st));
                if (!st.bFirst && !st.bError && st.dAvg[lDir] > 0)
                    dRate = (bFifo ? double(uint64_t(1) << 29) : double(st.dwSize)) / st.dAvg[lDir];
            }
            if (pst->poWaitCondition)
                oWorker.slEndWait();
            if (pst->bFinished)
                oLoop.quit();
            FreeJobInfo(pst);
        },
        Qt::QueuedConnection);
    oWorker.start();
    oLoop.exec();
    oWorker.wait();
    return dRate;
}

int RunChild(bool bPaced)
{
    if (DrvLib_dwLoad() != DRV_LOAD_OK)
        return 1;
    CARDINFO stCard;
    stCard.pszDeviceName = "/dev/zelm0";
    stCard.lCardType = 0x043011;   // series 4: 512 MiB per FIFO size
    stCard.lChannels = 1;
    struct ROW {
        const char* pszTest;
        bool bFifo;
        uint64_t s;
    };
    const ROW astRows[] = {{"standard", false, 16 << 10}, {"standard", false, 4 << 20},
                           {"standard", false, 16 << 20}, {"fifo", true, 4 << 10},
                           {"fifo", true, 4 << 20}};
    for (const ROW& rRow : astRows) {
        // Unpaced, a FIFO stream is over at once: only the paced one is measured.
        if (rRow.bFifo && !bPaced)
            continue;
        for (int lDir : {DIR_PCTOCARD, DIR_CARDTOPC}) {
            // Alternated, so that a slow moment of the machine hits both alike.
            std::vector<double> vecBare, vecWorker;
            for (int i = 0; i < kRuns; ++i) {
                drv_handle h = DrvLib_hOpen(stCard.pszDeviceName.constData());
                if (!h)
                    return 1;
                vecBare.push_back(rRow.bFifo ? BareFifo(h, rRow.s, lDir, uint64_t(1) << 29)
                                             : BareStandard(h, rRow.s, lDir));
                DrvLib_vClose(h);
                vecWorker.push_back(Worker(&stCard, rRow.bFifo, rRow.s, lDir));
            }
            const double dBare = Median(vecBare);
            const double dWorker = Median(vecWorker);
            std::printf("%s %llu %s %.0f %.0f\n", rRow.pszTest, static_cast<unsigned long long>(rRow.s >> 10),
                        lDir == DIR_PCTOCARD ? "write" : "read", dBare, dWorker);
        }
    }
    DrvLib_vUnload();
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication oApp(argc, argv);
    const QStringList listArgs = oApp.arguments();
    if (listArgs.size() > 2 && listArgs.at(1) == "--child")
        return RunChild(listArgs.at(2) == "paced");
    QTemporaryDir oHome;
    if (!oHome.isValid())
        return 1;
    int lFailed = 0;
    std::printf("%-9s %-8s %8s %-6s %10s %10s %8s %8s\n", "pacing", "test", "KiB", "dir", "bare MB/s", "worker",
                "ratio", "vs pace");
    for (bool bPaced : {false, true}) {
        const QString sConfig = oHome.filePath(bPaced ? "paced.conf" : "unpaced.conf");
        QFile oFile(sConfig);
        if (!oFile.open(QIODevice::WriteOnly | QIODevice::Text))
            return 1;
        QTextStream oOut(&oFile);
        oOut << "[driver]\nversion = 2.44.10812\n\n[card bench]\ntype = 0x043011\nmemory = 512M\nxfer.memlimit = 0\n";
        if (bPaced)
            oOut << "xfer.rate.write = " << qint64(kWriteRate) << "\nxfer.rate.read = " << qint64(kReadRate) << "\n";
        oOut.flush();
        oFile.close();
        QByteArray baOutput;
        if (!RunBenchChild(sConfig, oHome.path(), {bPaced ? "paced" : "unpaced"}, baOutput)) {
            std::printf("%s run failed\n", bPaced ? "paced" : "unpaced");
            ++lFailed;
            continue;
        }
        for (const QString& sLine : QString::fromLatin1(baOutput).split('\n', Qt::SkipEmptyParts)) {
            const QStringList f = sLine.split(' ');
            if (f.size() != 5)
                continue;
            const double dBare = f[3].toDouble(), dWorker = f[4].toDouble();
            const double dRatio = dBare > 0 ? dWorker / dBare : 0;
            const double dPace = f[2] == "read" ? kReadRate : kWriteRate;
            const bool bJudged = f[1].toULongLong() >= 4096;
            std::printf("%-9s %-8s %8s %-6s %10.1f %10.1f %8.3f %8s %s\n", bPaced ? "paced" : "unpaced",
                        qPrintable(f[0]), qPrintable(f[1]), qPrintable(f[2]), dBare / 1e6, dWorker / 1e6, dRatio,
                        bPaced ? qPrintable(QString::number(dWorker / dPace, 'f', 3)) : "-",
                        !bJudged ? "" : dRatio >= kGoal ? "ok" : "BELOW GOAL");
        }
    }
    std::printf("bare: the driver calls alone; worker: the speed test's own figure; ratio: worker/bare "
                "(goal >= %.2f from 4096 KiB up); vs pace: worker against the configured rate\n", kGoal);
    return lFailed ? 1 : 0;
}
