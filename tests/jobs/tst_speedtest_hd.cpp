// The hard-disk test through its I/O seam: failed, short and refused
// requests, a cancel and a planted link, with every issued request collected
// and no test file left; the rates behind the graph and the graph's layout.
#include <QtTest>

#include <QImage>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <map>
#include <unistd.h>

#include "jobs/hdtest.h"
#include "jobs/hdtestio.h"
#include "jobs/jobthread.h"
#include "jobs/speedgraph.h"

#include "hdtestparam.h"

namespace {

// The system's calls with faults on chosen requests. Direct I/O is left out
// of the opens, so that any file system serves the test.
class CFakeIo : public CHdTestIo {
public:
    int lFailCompletion = 0;    // 1-based completion that ends with EIO
    int lShortCompletion = 0;   // completion that moves half a block
    int lRefuseIssue = 0;       // 1-based request that is refused
    int lCancelAfterIssue = 0;  // the cancel comes after this many requests
    size_t nRandomChunk = 0;    // most bytes one read of the random device gives
    std::function<void(const char*)> fnAfterUnlink;
    std::function<void(const char*)> fnAfterOpen;

    int lIssued = 0;
    int lCollected = 0;
    std::atomic<bool> bCancel{false};

    int Open(const char* pszPath, int lFlags, mode_t lMode) override
    {
        const int h = CHdTestIo::Open(pszPath, lFlags & ~O_DIRECT, lMode);
        if (h >= 0 && QByteArray(pszPath) == "/dev/random")
            m_hRandom = h;
        if (fnAfterOpen)
            fnAfterOpen(pszPath);
        return h;
    }
    ssize_t Read(int hFile, void* pv, size_t n) override
    {
        if (hFile == m_hRandom && nRandomChunk)
            n = std::min(n, nRandomChunk);
        return CHdTestIo::Read(hFile, pv, n);
    }
    int Unlink(const char* pszPath) override
    {
        const int r = CHdTestIo::Unlink(pszPath);
        if (fnAfterUnlink)
            fnAfterUnlink(pszPath);
        return r;
    }
    int AioWrite(struct aiocb* pst) override { return Issue(pst, true); }
    int AioRead(struct aiocb* pst) override { return Issue(pst, false); }
    int AioError(const struct aiocb* pst) override
    {
        const int lStatus = CHdTestIo::AioError(pst);
        if (lStatus == EINPROGRESS)
            return lStatus;
        int& rlIndex = m_mapCompletion[pst];
        if (rlIndex == 0)
            rlIndex = ++m_lCompletions;
        return rlIndex == lFailCompletion ? EIO : lStatus;
    }
    ssize_t AioReturn(struct aiocb* pst) override
    {
        ++lCollected;
        const ssize_t n = CHdTestIo::AioReturn(pst);
        const int lIndex = m_mapCompletion[pst];
        m_mapCompletion.erase(pst);
        if (lIndex == lFailCompletion)
            return -1;
        return lIndex == lShortCompletion ? n / 2 : n;
    }

private:
    int Issue(struct aiocb* pst, bool bWrite)
    {
        if (++m_lIssues == lRefuseIssue) {
            errno = EAGAIN;
            return -1;
        }
        const int r = bWrite ? CHdTestIo::AioWrite(pst) : CHdTestIo::AioRead(pst);
        if (r == 0)
            ++lIssued;
        if (lCancelAfterIssue && m_lIssues >= lCancelAfterIssue)
            bCancel = true;
        return r;
    }

    int m_hRandom = -1;
    int m_lIssues = 0;
    int m_lCompletions = 0;
    std::map<const struct aiocb*, int> m_mapCompletion;
};

struct OUTCOME {
    uint32_t dwResult = 0;
    int lWriteRecords = 0;   // with rates
    int lReadRecords = 0;
    int lGraphs = 0;
    QVector<double> vecProgress;
    QVector<uint32_t> vecSkippedKiB;   // block sizes reported as skipped
    QVector<int> vecOpenErrno;         // records of a test file that did not open
};

OUTCOME RunTest(const HDTESTPARAM& stParam, CFakeIo& rIo)
{
    OUTCOME st;
    CHdTest oTest(
        stParam, rIo,
        [&st](const SPEEDTESTRESULT* pst, double dProgress) {
            if (!pst)
                st.vecProgress << dProgress;
            else if (pst->bError)
                st.vecOpenErrno << pst->lValue;
            else if (pst->lValue == SPEEDHD_SKIPPED)
                st.vecSkippedKiB << pst->dwSize / 1024;
            else if (!pst->bFirst)
                ++(pst->bWritePass ? st.lWriteRecords : st.lReadRecords);
        },
        [&rIo] { return rIo.bCancel.load(); }, [&st](const QImage&) { ++st.lGraphs; });
    st.dwResult = oTest.Run(0, 100);
    return st;
}

bool FolderEmpty(const QString& sDir)
{
    return QDir(sDir).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden | QDir::System).isEmpty();
}

} // namespace

class TstSpeedTestHd : public QObject {
    Q_OBJECT

private slots:
    void faults_data();
    void faults();
    void linkPlantedAfterTheDelete();
    void blockLargerThanTheFile();
    void graphPointsAreBytesOverTime();
    void zeroIntervalJoinsTheNext();
    void layout_data();
    void layout();
    void drawnCurves();
};

void TstSpeedTestHd::faults_data()
{
    QTest::addColumn<int>("failCompletion");
    QTest::addColumn<int>("shortCompletion");
    QTest::addColumn<int>("refuseIssue");
    QTest::addColumn<int>("cancelAfterIssue");
    QTest::addColumn<int>("randomChunk");
    QTest::addColumn<uint>("result");
    QTest::addColumn<int>("writeRecords");
    QTest::addColumn<int>("readRecords");
    QTest::addColumn<int>("graphs");

    // Two block sizes of 64 and 128 KiB over a file of 1 MiB: 16 + 8 requests per pass.
    QTest::newRow("clean run") << 0 << 0 << 0 << 0 << 0 << uint(0) << 2 << 2 << 2;
    QTest::newRow("random device gives 1000 bytes a read") << 0 << 0 << 0 << 0 << 1000 << uint(0) << 2 << 2 << 2;
    // The read pass still runs after a failed write pass; it finds the file
    // short, and the write pass's error is the one that stands.
    QTest::newRow("write completion fails") << 3 << 0 << 0 << 0 << 0 << uint(JOBRESULT_WRITEFILE) << 0 << 0 << 1;
    QTest::newRow("write completion short") << 0 << 5 << 0 << 0 << 0 << uint(JOBRESULT_WRITEFILE) << 0 << 0 << 1;
    QTest::newRow("write request refused") << 0 << 0 << 6 << 0 << 0 << uint(JOBRESULT_WRITEFILE) << 0 << 0 << 1;
    QTest::newRow("read completion fails") << 20 << 0 << 0 << 0 << 0 << uint(JOBRESULT_READFILE) << 1 << 0 << 1;
    QTest::newRow("read completion short") << 0 << 17 << 0 << 0 << 0 << uint(JOBRESULT_READFILE) << 1 << 0 << 1;
    QTest::newRow("read request refused") << 0 << 0 << 18 << 0 << 0 << uint(JOBRESULT_READFILE) << 1 << 0 << 1;
    // The write line still shows what was measured; no read pass, no graph.
    QTest::newRow("cancel in the write pass") << 0 << 0 << 0 << 6 << 0 << uint(JOBRESULT_CANCELLED) << 1 << 0 << 0;
}

void TstSpeedTestHd::faults()
{
    QFETCH(int, failCompletion);
    QFETCH(int, shortCompletion);
    QFETCH(int, refuseIssue);
    QFETCH(int, cancelAfterIssue);
    QFETCH(int, randomChunk);
    QFETCH(uint, result);
    QFETCH(int, writeRecords);
    QFETCH(int, readRecords);
    QFETCH(int, graphs);

    QTemporaryDir oDir(QDir::currentPath() + "/hdXXXXXX");
    QVERIFY(oDir.isValid());
    CFakeIo oIo;
    oIo.lFailCompletion = failCompletion;
    oIo.lShortCompletion = shortCompletion;
    oIo.lRefuseIssue = refuseIssue;
    oIo.lCancelAfterIssue = cancelAfterIssue;
    oIo.nRandomChunk = size_t(randomChunk);
    const OUTCOME st = RunTest(HdTestParam(oDir.path(), 64, 128, 1), oIo);
    QCOMPARE(st.dwResult, uint32_t(result));
    QCOMPARE(st.lWriteRecords, writeRecords);
    QCOMPARE(st.lReadRecords, readRecords);
    QCOMPARE(st.lGraphs, graphs);
    QVERIFY(oIo.lIssued > 0);
    QCOMPARE(oIo.lCollected, oIo.lIssued);
    QVERIFY(FolderEmpty(oDir.path()));
    // One report per whole percent at most, never backwards.
    for (int i = 1; i < st.vecProgress.size(); ++i)
        QVERIFY2(std::floor(st.vecProgress[i]) > std::floor(st.vecProgress[i - 1]),
                 qPrintable(QString("%1 after %2").arg(st.vecProgress[i]).arg(st.vecProgress[i - 1])));
    if (result == 0)
        QCOMPARE(st.vecProgress.last(), 100.0);
}

// A link put in the test file's place after the delete is refused, never
// written through.
void TstSpeedTestHd::linkPlantedAfterTheDelete()
{
    QTemporaryDir oDir(QDir::currentPath() + "/hdXXXXXX");
    QVERIFY(oDir.isValid());
    const QString sTarget = oDir.filePath("precious.txt");
    QFile oTarget(sTarget);
    QVERIFY(oTarget.open(QIODevice::WriteOnly));
    oTarget.write("keep me");
    oTarget.close();
    const QByteArray baLink = QFile::encodeName(oDir.filePath("test.bin"));
    CFakeIo oIo;
    oIo.fnAfterUnlink = [&](const char* pszPath) {
        if (baLink == pszPath)
            QVERIFY(symlink(QFile::encodeName(sTarget).constData(), pszPath) == 0 || errno == EEXIST);
    };
    const OUTCOME st = RunTest(HdTestParam(oDir.path(), 64, 64, 1), oIo);
    QCOMPARE(st.dwResult, uint32_t(JOBRESULT_OPENFILE));
    QCOMPARE(st.lWriteRecords, 0);
    QCOMPARE(st.vecOpenErrno, QVector<int>{EEXIST});   // the dialog says that the file exists
    QVERIFY(oTarget.open(QIODevice::ReadOnly));
    QCOMPARE(oTarget.readAll(), QByteArray("keep me"));
}

// Blocks of 512 KiB to 2 MiB over a file of 1 MiB: the 2 MiB block writes
// nothing and reports no rate; the sizes that fit are measured.
void TstSpeedTestHd::blockLargerThanTheFile()
{
    QTemporaryDir oDir(QDir::currentPath() + "/hdXXXXXX");
    QVERIFY(oDir.isValid());
    CFakeIo oIo;
    int lFileOpens = 0;
    oIo.fnAfterOpen = [&](const char* pszPath) { lFileOpens += QByteArray(pszPath).endsWith("/test.bin"); };
    const OUTCOME st = RunTest(HdTestParam(oDir.path(), 512, 2048, 1), oIo);
    QCOMPARE(st.dwResult, uint32_t(0));
    QCOMPARE(st.vecSkippedKiB, QVector<uint32_t>{2048});
    QCOMPARE(st.lWriteRecords, 2);
    QCOMPARE(st.lReadRecords, 2);
    QCOMPARE(st.lGraphs, 2);
    QCOMPARE(lFileOpens, 4);   // a write and a read pass of each size that fits
    QCOMPARE(st.vecProgress.last(), 100.0);
    QVERIFY(FolderEmpty(oDir.path()));
}

// Back-to-back completions must not read as a huge rate: a point is the
// bytes of its intervals over their time, not the mean of their rates.
void TstSpeedTestHd::graphPointsAreBytesOverTime()
{
    QVector<RATEINTERVAL> vec;
    for (int i = 0; i < 1026; ++i)
        vec << RATEINTERVAL{1048576.0, i % 2 ? 0.001 : 1.0};
    const QVector<double> vecPoints = CSpeedGraph::Points(vec);
    QCOMPARE(vecPoints.size(), 342);   // 1026 rates in groups of 3
    QVERIFY(std::fabs(vecPoints.first() - 3.0 / 2.001) < 1e-9);
    QVERIFY(CSpeedGraph::Points({}).isEmpty());
    QCOMPARE(CSpeedGraph::Points(vec.mid(0, 513)).size(), 257);
}

void TstSpeedTestHd::zeroIntervalJoinsTheNext()
{
    const QVector<CHdTest::SAMPLE> vecSamples{{0, 1000}, {100, 1010}, {200, 1010}, {300, 1030}};
    const QVector<RATEINTERVAL> vec = CHdTest::Intervals(vecSamples);
    QCOMPARE(vec.size(), 2);
    QCOMPARE(vec[1].dBytes, 200.0);
    QCOMPARE(vec[1].dSeconds, 20e-9);
}

void TstSpeedTestHd::layout_data()
{
    QTest::addColumn<double>("writePeak");
    QTest::addColumn<double>("readPeak");
    QTest::addColumn<int>("points");
    QTest::addColumn<int>("fileMB");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("divisions");
    QTest::addColumn<double>("spacing");   // pixels between two ticks
    QTest::addColumn<QStringList>("ticks");

    QTest::newRow("peak 1600") << 1600.0 << 0.0 << 100 << 64 << 3 << 2 << 50.0 << QStringList{"32 MiB"};
    QTest::newRow("peak 300") << 300.0 << 0.0 << 100 << 64 << 1 << 2 << 50.0 << QStringList{"32 MiB"};
    QTest::newRow("read pass higher") << 300.0 << 1600.0 << 100 << 64 << 3 << 2 << 50.0 << QStringList{"32 MiB"};
    QTest::newRow("4096 MiB, 8 divisions")
        << 500.0 << 0.0 << 256 << 4096 << 1 << 8 << 32.0
        << QStringList{"512 MiB", "1 GiB", "1.5 GiB", "2 GiB", "2.5 GiB", "3 GiB", "3.5 GiB"};
    QTest::newRow("3000 MiB") << 500.0 << 0.0 << 512 << 3000 << 1 << 5 << 512.0 * 512 / 3000
                              << QStringList{"512 MiB", "1 GiB", "1.5 GiB", "2 GiB"};
    QTest::newRow("4 divisions") << 500.0 << 0.0 << 255 << 4096 << 1 << 4 << 63.75
                                 << QStringList{"1 GiB", "2 GiB", "3 GiB"};
    // Divisions of a part of a MiB, and widths that the divisions do not divide.
    QTest::newRow("4 MiB") << 500.0 << 0.0 << 512 << 4 << 1 << 8 << 64.0
                           << QStringList{"0.5 MiB", "1 MiB", "1.5 MiB", "2 MiB", "2.5 MiB", "3 MiB", "3.5 MiB"};
    QTest::newRow("29 MiB") << 500.0 << 0.0 << 512 << 29 << 1 << 8 << 64.0
                            << QStringList{"3.625 MiB", "7.25 MiB", "10.875 MiB", "14.5 MiB", "18.125 MiB",
                                           "21.75 MiB", "25.375 MiB"};
    QTest::newRow("1023 MiB over 255 points") << 500.0 << 0.0 << 255 << 1023 << 1 << 4 << 63.75
                                              << QStringList{"255.75 MiB", "511.5 MiB", "767.25 MiB"};
    QTest::newRow("64 MiB over 300 points") << 500.0 << 0.0 << 300 << 64 << 1 << 8 << 37.5
                                            << QStringList{"8 MiB", "16 MiB", "24 MiB", "32 MiB", "40 MiB",
                                                           "48 MiB", "56 MiB"};
    QTest::newRow("3 MiB over 101 points") << 500.0 << 0.0 << 101 << 3 << 1 << 2 << 50.5
                                           << QStringList{"1.5 MiB"};
    QTest::newRow("absurd peak is bounded") << 1e9 << 0.0 << 10 << 64 << CSpeedGraph::MAX_ROWS << 2 << 5.0
                                            << QStringList{"32 MiB"};
}

void TstSpeedTestHd::layout()
{
    QFETCH(double, writePeak);
    QFETCH(double, readPeak);
    QFETCH(int, points);
    QFETCH(int, fileMB);
    QFETCH(int, rows);
    QFETCH(int, divisions);
    QFETCH(double, spacing);
    QFETCH(QStringList, ticks);
    QVector<double> vecWrite(points, writePeak / 2), vecRead(points, readPeak / 2);
    vecWrite[points / 2] = writePeak;
    vecRead[0] = readPeak;
    const SPEEDGRAPHLAYOUT st = CSpeedGraph::Layout(vecWrite, vecRead, bool(readPeak > 0), fileMB, points);
    QCOMPARE(st.lRows, rows);
    QCOMPARE(st.lHeight, rows * 50);
    QCOMPARE(st.lWidth, points);
    QCOMPARE(st.lDivisions, divisions);
    QCOMPARE(st.dTickSpacing, spacing);
    QCOMPARE(st.listTickLabels, ticks);
    // Each tick stands where its amount of data lies on the axis of the file's size.
    for (int k = 1; k < st.lDivisions; ++k) {
        const QStringList listLabel = st.listTickLabels.value(k - 1).split(' ');
        const double dMiB = listLabel.value(0).toDouble() * (listLabel.value(1) == "GiB" ? 1024 : 1);
        QVERIFY2(std::fabs(k * st.dTickSpacing / st.lWidth * fileMB - dMiB) < 1e-9,
                 qPrintable(QString("tick %1 at %2 of %3 pixels: %4").arg(k).arg(k * st.dTickSpacing)
                                .arg(st.lWidth).arg(st.listTickLabels.value(k - 1))));
    }
    QCOMPARE(st.listGridLabels.size(), rows - 1);
    if (rows > 1)
        QCOMPARE(st.listGridLabels.first(), QString("%1 GiB/s").arg(rows - 1));
}

// Curves where the layout puts them: checked on sampled pixels by colour
// class, so that font rendering and rounding of other machines do not matter.
void TstSpeedTestHd::drawnCurves()
{
    const QVector<double> vecWrite(300, 512.0), vecRead(300, 256.0);
    const QImage oImage = CSpeedGraph::Draw(vecWrite, vecRead, true, 1024, 300);
    QCOMPARE(oImage.size(), QSize(300 + 70, 50 + 30));
    auto Near = [&](int x, int y, QRgb rgb) {
        for (int dy = -1; dy <= 1; ++dy) {
            const QColor c = oImage.pixelColor(x, y + dy);
            const QColor e(rgb);
            if (std::abs(c.red() - e.red()) < 60 && std::abs(c.green() - e.green()) < 60 &&
                std::abs(c.blue() - e.blue()) < 60)
                return true;
        }
        return false;
    };
    QVERIFY(Near(65 + 150, 55 - 25, qRgb(255, 0, 0)));      // write at half the range
    QVERIFY(Near(65 + 200, 55 - 12, qRgb(0, 255, 0)));      // read at a quarter
    QVERIFY(Near(65 + 160, 50, qRgb(0, 0, 0)));             // nothing between curve and axis (ticks every 37.5)
    QVERIFY(Near(65 + 150, 5, qRgb(255, 255, 255)));        // the frame's top
    // Empty passes draw a frame and no curve, without dividing by zero.
    const QImage oEmpty = CSpeedGraph::Draw({}, {}, true, 4, 0);
    QCOMPARE(oEmpty.size(), QSize(512 + 70, 50 + 30));
}

QTEST_MAIN(TstSpeedTestHd)
#include "tst_speedtest_hd.moc"
