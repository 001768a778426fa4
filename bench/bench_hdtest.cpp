// Write and read rates of the hard-disk speed test against fio doing the
// same: four POSIX asynchronous requests in flight on a file opened for
// direct I/O, the same block size, file size and folder. The two alternate
// in one run (disk rates vary a lot between runs); every figure is the
// median of the runs, bytes over time.
//
// Two parts: "class", the test class alone on 4, 1024 and 4096 K blocks; and
// "job", the hard-disk job as the window runs it (the job dialog shown, its
// worker thread, progress reports and graphs) on 1024 K blocks, its rates as
// its log prints them.
//
//   bench_hdtest [folder] [file MiB] [class|job]   defaults: the current folder, 1024, both parts
//
// fio must be installed (it is only needed here, when the bench runs).
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTextEdit>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "jobs/hdtest.h"
#include "jobs/hdtestio.h"
#include "jobs/speedtest.h"
#include "program/globals.h"

namespace {

const int kRuns = 3;
const int kJobRuns = 5;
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

// The job as the window runs it, hard disk only: the averages its log shows.
bool RunJob(const QString& sDir, int32_t lBlockKB, int32_t lFileMB, double& rdWrite, double& rdRead)
{
    SPEEDTESTPARAM stStd{false, 16, 16, false, false}, stFifo{false, 4, 4, false, false};
    HDTESTPARAM stHd;
    InitHdTestParam(&stHd);
    stHd.bRun = true;
    stHd.lMinKB = stHd.lMaxKB = lBlockKB;
    stHd.lFileSizeMB = lFileMB;
    stHd.sDir = sDir;
    rdWrite = rdRead = 0;
    CSpeedTest oJob(&stStd, &stFifo, &stHd, nullptr, nullptr, 0, 0, ZELM_VERSION_WORD);
    oJob.show();
    while (oJob.IsRunning())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QCoreApplication::processEvents();   // the graph's event
    const QString sLog = oJob.findChild<QTextEdit*>("m_poLog")->toPlainText();
    const QRegularExpressionMatch mW = QRegularExpression("Write - Average ([0-9.]+) MiB/s").match(sLog);
    const QRegularExpressionMatch mR = QRegularExpression("Read - Average ([0-9.]+) MiB/s").match(sLog);
    rdWrite = mW.hasMatch() ? mW.captured(1).toDouble() : 0;
    rdRead = mR.hasMatch() ? mR.captured(1).toDouble() : 0;
    return sLog.contains("finished") && mW.hasMatch() && mR.hasMatch();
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
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication oApp(argc, argv);   // the graphs are painted with fonts
    const QStringList listArgs = oApp.arguments();
    const QString sDir = listArgs.size() > 1 ? listArgs.at(1) : QDir::currentPath();
    const int32_t lFileMB = listArgs.size() > 2 ? listArgs.at(2).toInt() : 1024;
    const QString sPart = listArgs.size() > 3 ? listArgs.at(3) : QString();
    if (lFileMB <= 0 || !QDir(sDir).exists() || !(sPart.isEmpty() || sPart == "class" || sPart == "job")) {
        std::fprintf(stderr, "usage: bench_hdtest [folder] [file MiB] [class|job]   (needs fio)\n");
        return 2;
    }
    QProcess oProbe;
    oProbe.start("fio", {"--version"});
    if (!oProbe.waitForFinished() || oProbe.exitCode() != 0) {
        std::fprintf(stderr, "fio is not installed\n");
        return 2;
    }
    int lFailed = 0;
    typedef bool (*RunFn)(const QString&, int32_t, int32_t, double&, double&);
    // lRuns alternated runs of ours and of fio, then the medians and their ratios.
    auto Measure = [&](const char* pszWhat, RunFn pfnOurs, int32_t lBlockKB, int lRuns, bool bJudged) {
        std::vector<double> vecW, vecR, vecFioW, vecFioR;
        for (int i = 0; i < lRuns; ++i) {
            double dW = 0, dR = 0;
            if (!pfnOurs(sDir, lBlockKB, lFileMB, dW, dR))
                ++lFailed;
            vecW.push_back(dW);
            vecR.push_back(dR);
            vecFioW.push_back(RunFio(sDir, lBlockKB, lFileMB, true));
            vecFioR.push_back(RunFio(sDir, lBlockKB, lFileMB, false));
            std::printf("  %s %d K run %d: write %.1f (fio %.1f), read %.1f (fio %.1f)\n", pszWhat, lBlockKB, i + 1,
                        dW, vecFioW.back(), dR, vecFioR.back());
        }
        const double dW = Median(vecW), dR = Median(vecR), dFW = Median(vecFioW), dFR = Median(vecFioR);
        const double dRW = dFW > 0 ? dW / dFW : 0, dRR = dFR > 0 ? dR / dFR : 0;
        std::printf("%-6s %6d K %10.1f %10.1f %8.2f %10.1f %10.1f %8.2f %s\n", pszWhat, lBlockKB, dW, dFW, dRW, dR,
                    dFR, dRR, !bJudged ? "" : (dRW >= kGoal && dRR >= kGoal) ? "ok" : "BELOW GOAL");
    };
    std::printf("hard-disk test in %s, file of %d MiB, medians of alternated runs (class %d, job %d), MiB/s\n",
                qPrintable(sDir), lFileMB, kRuns, kJobRuns);
    std::printf("%-6s %8s %10s %10s %8s %10s %10s %8s\n", "part", "block", "write", "fio", "ratio", "read", "fio",
                "ratio");
    if (sPart != "job") {
        for (int32_t lBlockKB : {4, 1024, 4096})
            Measure("class", RunWorker, lBlockKB, kRuns, lBlockKB >= 1024);
    }
    if (sPart != "class")
        Measure("job", RunJob, 1024, kJobRuns, true);
    std::printf("ratio: the test's rate over fio's (goal >= %.1f from 1024 K up; 4 K only reported)\n", kGoal);
    return lFailed ? 1 : 0;
}
