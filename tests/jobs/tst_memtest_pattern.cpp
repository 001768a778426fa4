// The memory test's pattern generator: the fast fill and compare must give
// exactly the words of the serial definition, wherever a run starts and ends.
#include <QtTest>

#include <algorithm>
#include <vector>

#include "jobs/memtest.h"

namespace {

// The generator as defined: state = state * 214013 + 2531011, result bits 15..30;
// one word is two results, the first one the upper half.
uint32_t SerialWord(uint32_t& rdwState)
{
    // Unsigned arithmetic wraps modulo 2^32, which the generator relies on. From seed 0 the first
    // state is 2531011, giving 77 (0x4D), the second is 505908858, giving 15439 (0x3C4F), so the
    // word is 0x004D3C4F.
    rdwState = rdwState * 214013u + 2531011u;
    const uint32_t dwHigh = (rdwState >> 15) & 0xFFFF;
    rdwState = rdwState * 214013u + 2531011u;
    return (dwHigh << 16) | ((rdwState >> 15) & 0xFFFF);
}

} // namespace

class TstMemTestPattern : public QObject {
    Q_OBJECT

private slots:
    void randomWords_data();
    void randomWords();
    void countingWords_data();
    void countingWords();
    void exitCodes_data();
    void exitCodes();
};

// A split must lie between 0 and count, because randomWords() hands the remaining count - split
// words to a second call.
void TstMemTestPattern::randomWords_data()
{
    QTest::addColumn<uint>("seed");
    QTest::addColumn<int>("offset");   // start word inside the buffer (unaligned starts)
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("split");    // the run is made in two calls, split after this many words

    // Split 0 makes the first call a run of no words, which must leave the state as it was.
    QTest::newRow("one word") << 0u << 0 << 1 << 0;
    QTest::newRow("below one lane group") << 12345u << 1 << 31 << 7;
    QTest::newRow("one group and a tail") << 0xDEADBEEFu << 3 << 33 << 32;
    QTest::newRow("odd length, odd split") << 0xFFFFFFFFu << 5 << 100003 << 4099;
    QTest::newRow("block, halves alternate") << 0x80000000u << 0 << 2 * 262144 << 262144;
    QTest::newRow("block at odd start") << 1u << 7 << 262147 << 131073;
}

void TstMemTestPattern::randomWords()
{
    QFETCH(uint, seed);
    QFETCH(int, offset);
    QFETCH(int, count);
    QFETCH(int, split);

    std::vector<uint32_t> vecExpected(count);
    uint32_t dwSerial = seed;
    for (int i = 0; i < count; ++i)
        vecExpected[i] = SerialWord(dwSerial);

    // The generator of the worker, one call at a time.
    CMemTestThread oWorker(0);   // never started: only its generator is used
    oWorker.SeedRandom(seed);
    for (int i = 0; i < qMin(count, 64); ++i) {
        const uint32_t dwHigh = oWorker.NextRandom();
        const uint32_t dwLow = oWorker.NextRandom();
        QCOMPARE((dwHigh << 16) | dwLow, vecExpected[i]);
    }

    std::vector<uint32_t> vecBuffer(offset + count + 8, 0xA5A5A5A5u);
    uint32_t* pdwRun = vecBuffer.data() + offset;
    uint32_t dwState = seed;
    CMemTestThread::FillRandom(pdwRun, split, dwState);
    CMemTestThread::FillRandom(pdwRun + split, count - split, dwState);
    QCOMPARE(dwState, dwSerial);
    QVERIFY(std::equal(vecExpected.begin(), vecExpected.end(), pdwRun));
    QCOMPARE(vecBuffer[offset + count], 0xA5A5A5A5u);   // nothing written past the run
    if (offset > 0)
        QCOMPARE(vecBuffer[offset - 1], 0xA5A5A5A5u);
    QCOMPARE(CMemTestThread::AdvanceRandom(seed, 2 * uint64_t(count)), dwSerial);

    // Compare: exact count of differing words, wherever they are.
    dwState = seed;
    QCOMPARE(CMemTestThread::CompareRandom(pdwRun, count, dwState), uint64_t(0));
    QCOMPARE(dwState, dwSerial);
    std::vector<int> vecFlip{0, count - 1, count / 2, qMin(count - 1, 31), qMin(count - 1, 8)};
    std::sort(vecFlip.begin(), vecFlip.end());
    vecFlip.erase(std::unique(vecFlip.begin(), vecFlip.end()), vecFlip.end());
    for (int lPos : vecFlip)
        pdwRun[lPos] ^= 1u << (lPos % 32);
    dwState = seed;
    uint64_t qwErrors = CMemTestThread::CompareRandom(pdwRun, split, dwState);
    qwErrors += CMemTestThread::CompareRandom(pdwRun + split, count - split, dwState);
    QCOMPARE(qwErrors, uint64_t(vecFlip.size()));
}

void TstMemTestPattern::countingWords_data()
{
    QTest::addColumn<uint>("first");
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("count");

    QTest::newRow("short") << 7u << 0 << 5;
    // Sixteen words lead up to the wrap: word 16 is 0 and the last one, word 76, is 60.
    QTest::newRow("wraps through zero") << 0xFFFFFFF0u << 1 << 77;
    QTest::newRow("block at odd start") << 0x12345678u << 3 << 262144;
}

void TstMemTestPattern::countingWords()
{
    QFETCH(uint, first);
    QFETCH(int, offset);
    QFETCH(int, count);

    std::vector<uint32_t> vecBuffer(offset + count + 1, 0);
    uint32_t* pdwRun = vecBuffer.data() + offset;
    CMemTestThread::FillCounting(pdwRun, count, first);
    for (int i = 0; i < count; ++i)
        QCOMPARE(pdwRun[i], uint32_t(first + uint32_t(i)));
    QCOMPARE(vecBuffer[offset + count], 0u);
    QCOMPARE(CMemTestThread::CompareCounting(pdwRun, count, first), uint64_t(0));
    // All bits of the first word and one bit of the last are changed, yet each counts once, since
    // words are counted and not bits.
    pdwRun[0] = ~pdwRun[0];
    pdwRun[count - 1] ^= 0x80000000u;
    QCOMPARE(CMemTestThread::CompareCounting(pdwRun, count, first), uint64_t(count > 1 ? 2 : 1));
}

void TstMemTestPattern::exitCodes_data()
{
    QTest::addColumn<qulonglong>("errors");
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("status");   // what a shell sees (low byte)

    QTest::newRow("none") << 0ull << 1 << 1;
    QTest::newRow("one") << 1ull << -1 << 255;
    QTest::newRow("127") << 127ull << -127 << 129;
    QTest::newRow("128") << 128ull << -128 << 128;
    // Plain negation would give -255, whose low byte is 1, the status of a run without errors;
    // -256 would give 0. The limit of -128 keeps both apart, as its low byte is 128.
    QTest::newRow("255 must not read as no errors") << 255ull << -128 << 128;
    QTest::newRow("256 must not read as success") << 256ull << -128 << 128;
    QTest::newRow("40000") << 40000ull << -128 << 128;
}

void TstMemTestPattern::exitCodes()
{
    QFETCH(qulonglong, errors);
    QFETCH(int, code);
    QFETCH(int, status);
    QCOMPARE(CMemTestThread::ExitCodeForErrors(errors), code);
    QCOMPARE(CMemTestThread::ExitCodeForErrors(errors) & 0xFF, status);
}

QTEST_GUILESS_MAIN(TstMemTestPattern)
#include "tst_memtest_pattern.moc"
