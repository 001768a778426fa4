// The stand-in's inventory from places that are no inventory: a device, a
// FIFO, a folder, an oversize file are refused at once with one complaint;
// and thousands of cards keep the values derived from their index in range.
#include <QtTest>

#include <chrono>
#include <climits>
#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

#include "binding/drvlib.h"
#include "report/simdiagnostics.h"
#include "inventory/siminventory.h"

class TstSimInput : public QObject {
    Q_OBJECT

private slots:
    void refusedInventory_data();
    void refusedInventory();
    void manyCards();
};

void TstSimInput::refusedInventory_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QByteArray>("text");

    QTest::newRow("device") << "/dev/zero" << QByteArray("not a regular file");
    QTest::newRow("fifo") << "fifo" << QByteArray("not a regular file");
    QTest::newRow("folder") << "folder" << QByteArray("not a regular file");
    QTest::newRow("oversize file") << "big" << QByteArray("larger than 4 MiB");
    QTest::newRow("missing file") << "missing" << QByteArray("cannot read the inventory file");
}

void TstSimInput::refusedInventory()
{
    QFETCH(QString, kind);
    QFETCH(QByteArray, text);

    QTemporaryDir oDir;
    QVERIFY(oDir.isValid());
    QString sPath = oDir.filePath(kind);
    if (kind == "fifo") {
        QCOMPARE(mkfifo(QFile::encodeName(sPath).constData(), 0600), 0);
    } else if (kind == "folder") {
        QVERIFY(QDir().mkdir(sPath));
    } else if (kind == "big") {
        // A sparse file of valid text length: the size alone refuses it.
        QFile oFile(sPath);
        QVERIFY(oFile.open(QIODevice::WriteOnly));
        oFile.write("[card a]\ntype = 0x074421\n");
        QVERIFY(oFile.resize((qint64(4) << 20) + 1));
    } else if (kind.startsWith('/')) {
        sPath = kind;
    }

    // The read runs apart, so that a reader that blocks fails the test instead of hanging it.
    CSimInventory oInventory;
    CSimDiagnostics oDiag(false);
    std::future<bool> oRead = std::async(std::launch::async, [&] {
        return oInventory.LoadFile(sPath.toStdString(), oDiag);
    });
    const bool bEnded = oRead.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    if (!bEnded && kind == "fifo") {
        // Frees a reader blocked in open() so the thread can end.
        const int h = open(QFile::encodeName(sPath).constData(), O_WRONLY | O_NONBLOCK);
        if (h >= 0)
            close(h);
    }
    QVERIFY2(bEnded, "the inventory read did not return");
    QVERIFY(!oRead.get());
    QVERIFY(oInventory.Sections().empty());
    QCOMPARE(oDiag.Messages().size(), size_t(1));
    const QByteArray baMessage = QByteArray::fromStdString(oDiag.Messages()[0]);
    QVERIFY2(baMessage.startsWith(sPath.toLocal8Bit() + ": ") && baMessage.contains(text), baMessage.constData());
}

// Thousands of analog-input cards: the on-board calibration date stays a
// 32-bit time that grows with the card's index up to its upper end, and the
// serial numbers stay positive.
void TstSimInput::manyCards()
{
    constexpr int CARDS = 5000;
    QTemporaryDir oDir;
    QVERIFY(oDir.isValid());
    QFile oLab(oDir.filePath("lab.conf"));
    QVERIFY(oLab.open(QIODevice::WriteOnly));
    for (int i = 0; i < CARDS; ++i)
        oLab.write("[card]\ntype = 0x074421\n");
    oLab.close();
    qputenv("ZELM_SIM_CONFIG", QFile::encodeName(oLab.fileName()));
    qputenv("ZELM_SIM_STATE_DIR", QFile::encodeName(oDir.filePath("state")));
    QCOMPARE(DrvLib_dwLoad(), uint32_t(DRV_LOAD_OK));

    int64_t llLast = 0;
    for (int lIndex : {0, 1, 4970, 4971, CARDS - 1}) {
        drv_handle h = DrvLib_hOpen(QByteArray("/dev/zelm" + QByteArray::number(lIndex)).constData());
        QVERIFY2(h, qPrintable(QString("card %1").arg(lIndex)));
        int64_t llDate = 0, llSerial = 0;
        QCOMPARE(DrvLib_dwGetParam_i64(h, REG_ONBOARD_CALIB_DATE, &llDate), 0u);
        QCOMPARE(DrvLib_dwGetParam_i64(h, REG_SERIAL_NUMBER, &llSerial), 0u);
        DrvLib_vClose(h);
        QVERIFY2(llDate >= llLast && llDate <= INT32_MAX, qPrintable(QString("card %1: %2").arg(lIndex).arg(llDate)));
        QVERIFY(llSerial > 0);
        llLast = llDate;
    }
    QCOMPARE(llLast, qint64(INT32_MAX));
    DrvLib_vUnload();
}

QTEST_GUILESS_MAIN(TstSimInput)
#include "tst_siminput.moc"
