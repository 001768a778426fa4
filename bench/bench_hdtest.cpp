// Write and read rates of the hard-disk speed test against fio doing the
// same: four POSIX asynchronous requests in flight on a file opened for
// direct I/O, the same block size, file size and folder. The two alternate
// in one run (disk rates vary a lot between runs); every figure is the
// median of the runs, bytes over time.
//
//   bench_hdtest [folder] [file MiB]     defaults: the current folder, 1024
//
// fio must be installed (it is only needed here, when the bench runs).
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "jobs/hdtest.h"
#include "jobs/hdtestio.h"

namespace {

const int kRuns = 3;
const double kGoal = 0.9;

double Median(std::vector<double> vec)
{
    std::sort(vec.begin(), vec.end());
    return vec.empty() ? 0 : vec[vec.size() / 2];
}

// The worker on one block size: write and read rate in MiB/s (0 on failure).
bool RunWorker(const QString& sDir, int32_t lBlockKB, int32_t lFileMB, double& rdWrite, double& rdRead)
{
    HDTESTPARAM st;
    InitHdTestParam(&st);
    st.bRun = true;
    st.lMinKB = st.lMaxKB = lBlockKB;
    st.lFileSizeMB = lFileMB;
    st.sDir = sDir;
    rdWrite = rdRead = 0;
    CHdTestIo oIo;
    CHdTest oTest(
        st, oIo,
        [&](const SPEEDTESTRESULT* pst, double) {
            if (pst && !pst->bFirst)
                (pst->bWritePass ? rdWrite : rdRead) = pst->bWritePass ? pst->dAvg[0] : pst->dAvg[1];
        },
        [] { return false; }, [](const QImage&) {});
    return oTest.Run(0, 100) == 0;
}

// fio with the same requests; MiB/s of one direction.
double RunFio(const QString& sDir, int32_t lBlockKB, int32_t lFileMB, bool bWrite)
{
    QProcess oFio;
    const QString sFile = sDir + "/fio.bin";
    oFio.start("fio", {"--name=hd", "--filename=" + sFile, "--ioengine=posixaio", "--iodepth=4", "--direct=1",
                       "--fallocate=none", bWrite ? "--rw=write" : "--rw=read", QString("--bs=%1k").arg(lBlockKB),
                       QString("--size=%1m").arg(lFileMB), "--output-format=json"});
    if (!oFio.waitForFinished(-1) || oFio.exitCode() != 0)
        return 0;
    if (!bWrite)
        QFile::remove(sFile);
    const QJsonObject oJob = QJsonDocument::fromJson(oFio.readAllStandardOutput())["jobs"].toArray().at(0).toObject();
    return oJob[bWrite ? "write" : "read"].toObject()["bw_bytes"].toDouble() / 1048576.0;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication oApp(argc, argv);   // the graphs are painted with fonts
    const QStringList listArgs = oApp.arguments();
    const QString sDir = listArgs.size() > 1 ? listArgs.at(1) : QDir::currentPath();
    const int32_t lFileMB = listArgs.size() > 2 ? listArgs.at(2).toInt() : 1024;
    if (lFileMB <= 0 || !QDir(sDir).exists()) {
        std::fprintf(stderr, "usage: bench_hdtest [folder] [file MiB]   (needs fio)\n");
        return 2;
    }
    QProcess oProbe;
    oProbe.start("fio", {"--version"});
    if (!oProbe.waitForFinished() || oProbe.exitCode() != 0) {
        std::fprintf(stderr, "fio is not installed\n");
        return 2;
    }
    std::printf("hard-disk test in %s, file of %d MiB, medians of %d alternated runs, MiB/s\n", qPrintable(sDir),
                lFileMB, kRuns);
    std::printf("%8s %10s %10s %8s %10s %10s %8s\n", "block", "write", "fio", "ratio", "read", "fio", "ratio");
    int lFailed = 0;
    for (int32_t lBlockKB : {4, 1024, 4096}) {
        std::vector<double> vecW, vecR, vecFioW, vecFioR;
        for (int i = 0; i < kRuns; ++i) {
            double dW = 0, dR = 0;
            if (!RunWorker(sDir, lBlockKB, lFileMB, dW, dR))
                ++lFailed;
            vecW.push_back(dW);
            vecR.push_back(dR);
            vecFioW.push_back(RunFio(sDir, lBlockKB, lFileMB, true));
            vecFioR.push_back(RunFio(sDir, lBlockKB, lFileMB, false));
        }
        const double dW = Median(vecW), dR = Median(vecR), dFW = Median(vecFioW), dFR = Median(vecFioR);
        const double dRW = dFW > 0 ? dW / dFW : 0, dRR = dFR > 0 ? dR / dFR : 0;
        const bool bJudged = lBlockKB >= 1024;
        std::printf("%6d K %10.1f %10.1f %8.2f %10.1f %10.1f %8.2f %s\n", lBlockKB, dW, dFW, dRW, dR, dFR, dRR,
                    !bJudged ? "" : (dRW >= kGoal && dRR >= kGoal) ? "ok" : "BELOW GOAL");
    }
    std::printf("ratio: the test's rate over fio's (goal >= %.1f from 1024 K up; 4 K only reported)\n", kGoal);
    return lFailed ? 1 : 0;
}
