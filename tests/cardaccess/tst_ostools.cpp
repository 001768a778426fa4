// Operating-system helpers: zero-filled pages and the clocks.
#include <QtTest>

#include "system/ostools.h"

class TestOsTools : public QObject {
    Q_OBJECT

private slots:
    void zeroedPages()
    {
        const uint64_t qwLen = 2 * 1024 * 1024;
        auto* pbyBuffer = static_cast<unsigned char*>(AllocZeroedPages(qwLen));
        QVERIFY(pbyBuffer != nullptr);
        bool bZero = true;
        for (uint64_t i = 0; i < qwLen; i += 4093)
            bZero = bZero && pbyBuffer[i] == 0;
        QVERIFY(bZero && pbyBuffer[qwLen - 1] == 0);
        pbyBuffer[qwLen - 1] = 1; // writable
        FreePages(pbyBuffer, qwLen);

        QVERIFY(AllocZeroedPages(0) == nullptr);
        QVERIFY(AllocZeroedPages(uint64_t(1) << 62) == nullptr); // cannot be mapped
    }

    // SleepMs sleeps at least as long as asked, also beyond one step of 500 ms.
    void sleepAndClocks()
    {
        const uint64_t qwStart = GetMonotonicMs();
        const uint32_t dwWallStart = GetTimeMs();
        SleepMs(620);
        const uint64_t qwElapsed = GetMonotonicMs() - qwStart;
        QVERIFY2(qwElapsed >= 620 && qwElapsed < 5000, qPrintable(QString::number(qwElapsed)));
        const uint32_t dwWallElapsed = GetTimeMs() - dwWallStart; // wraps like the clock
        QVERIFY(dwWallElapsed >= 600 && dwWallElapsed < 5000);
    }
};

QTEST_GUILESS_MAIN(TestOsTools)
#include "tst_ostools.moc"
