// The stand-in's firmware engine from outside: which devices have areas,
// lengths and absent areas, failing writes, image checks that change nothing,
// and the write callback on the caller's thread from 0 to 100 %.
#include <QtTest>

#include <thread>

#include "binding/drvlib.h"
#include "firmwarefile/firmwaretables.h"
#include "firmwarefile/firmwarewriter.h"

namespace {

// The values are the numbers Open() appends to the device path, so they have to match the order of
// the cards in that fixture.
enum { DEV_LU6 = 0, DEV_RO4 = 2, DEV_KA7 = 6, DEV_NY3_LOCKED = 7 };   // tests/fixtures/firmware/cards.conf

// Open(2) opens "/dev/zelm2". The temporary byte array lives until the end of the full expression,
// so the pointer stays valid during the call.
drv_handle Open(int lDevice) { return DrvLib_hOpen(("/dev/zelm" + QByteArray::number(lDevice)).constData()); }

// A row name not found in the family gives component id 0 instead of a null dereference. The
// version goes into the upper 16 bits: 21 becomes 0x00150000.
std::vector<uint8_t> Image(const char* pszRow, int32_t lFamily, int lVersion)
{
    const FWCOMPONENTROW* pst = FindFirmwareComponentByName(lFamily, pszRow);
    return MakeFirmwareFile(MakeTaggedPlan(60, pst ? pst->lComponentId : 0, uint32_t(lVersion) << 16, 0, 0,
                                           MakeFirmwareSteps(3, 20, 1)));
}

// The callback signature has no context argument, so its results go through globals. imageWrites()
// clears this list before each row.
QList<double> g_listProgress;
// Overwritten on each call, so it holds the thread of the latest callback only.
std::thread::id g_oCallbackThread;
int32_t Callback(const char*, double d)
{
    g_listProgress << d;
    g_oCallbackThread = std::this_thread::get_id();
    return 1;   // "stop": ignored by a firmware write
}

} // namespace

class TestSimFirmware : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Deletes the whole directory, so the variable must name a disposable one. It runs before
        // the library is loaded, so no state of an earlier run is picked up.
        QDir(QString::fromLocal8Bit(qgetenv("ZELM_SIM_STATE_DIR"))).removeRecursively();
        QCOMPARE(DrvLib_dwLoad(), uint32_t(DRV_LOAD_OK));
    }
    void cleanupTestCase() { DrvLib_vUnload(); }

    // The casts and u suffixes matter: QTest checks each streamed value against its column type at
    // run time, and a plain enum is not an int.
    void areas_data()
    {
        QTest::addColumn<int>("lDevice");
        QTest::addColumn<uint>("dwArea");
        QTest::addColumn<uint>("dwLength");
        QTest::addColumn<uint>("dwResult");
        QTest::newRow("Lu6 base") << int(DEV_LU6) << uint(FWAREA_BASE) << 188u << 0u;
        QTest::newRow("Lu6 base, other length") << int(DEV_LU6) << uint(FWAREA_BASE) << 187u << uint(DRV_ERR_INVALID_ARGUMENT);
        QTest::newRow("Lu6 extension (hub)") << int(DEV_LU6) << uint(FWAREA_EXTENSION) << 36u << 0u;
        QTest::newRow("Lu6 module (family 0x22)") << int(DEV_LU6) << uint(FWAREA_MODULE) << 272u << 0u;
        // The length is the one the module row accepts, so only the missing area can cause this
        // result.
        QTest::newRow("Lu6 has no module B") << int(DEV_LU6) << uint(FWAREA_MODULE_B) << 272u << uint(FWAREA_ABSENT);
        QTest::newRow("Ro4 base") << int(DEV_RO4) << uint(FWAREA_BASE) << 244u << 0u;
        QTest::newRow("Ro4 without hub") << int(DEV_RO4) << uint(FWAREA_EXTENSION) << 36u << uint(FWAREA_ABSENT);
        QTest::newRow("unknown area") << int(DEV_RO4) << 901299u << 36u << uint(DRV_ERR_INVALID_VALUE);
        QTest::newRow("older series") << int(DEV_KA7) << uint(FWAREA_BASE) << 188u << uint(DRV_ERR_NOT_SUPPORTED);
    }
    void areas()
    {
        QFETCH(int, lDevice);
        QFETCH(uint, dwArea);
        QFETCH(uint, dwLength);
        QFETCH(uint, dwResult);
        drv_handle h = Open(lDevice);
        // The fill pattern makes a stray write visible: a failed read has to leave every byte at
        // 0x55.
        QByteArray ab(int(dwLength), '\x55');
        QCOMPARE(DrvLib_dwReadConfig(h, dwArea, ab.data(), dwLength, 0), uint32_t(dwResult));
        if (dwResult != 0)
            QCOMPARE(ab, QByteArray(int(dwLength), '\x55'));
        DrvLib_vClose(h);
    }

    void areaWrites()
    {
        drv_handle h = Open(DEV_RO4);
        QByteArray ab(244, '\0');
        QCOMPARE(DrvLib_dwReadConfig(h, FWAREA_BASE, ab.data(), 244, 0), 0u);
        // One changed byte makes the block differ from what was read, and the full comparison
        // below also shows that the other 243 bytes survive the round trip.
        ab[100] = 'x';
        QCOMPARE(DrvLib_dwWriteConfig(h, FWAREA_BASE, ab.constData(), 244, nullptr), 0u);
        QByteArray abBack(244, '\0');
        QCOMPARE(DrvLib_dwReadConfig(h, FWAREA_BASE, abBack.data(), 244, 0), 0u);
        QCOMPARE(abBack, ab);
        DrvLib_vClose(h);

        h = Open(DEV_NY3_LOCKED);
        ab.resize(188);
        QCOMPARE(DrvLib_dwReadConfig(h, FWAREA_BASE, ab.data(), 188, 0), 0u);
        // The bytes are the ones just read and the length is the one the read accepted, so the
        // refusal comes from the lock and not from the data.
        QCOMPARE(DrvLib_dwWriteConfig(h, FWAREA_BASE, ab.constData(), 188, nullptr), 0x120u);
        char szText[ZELM_ERRORTEXT_LEN] = {};
        DrvLib_dwGetErrorInfo_i32(h, nullptr, nullptr, szText);
        QCOMPARE(QString(szText), QString("base area locked"));
        DrvLib_vClose(h);
    }

    void imageWrites_data()
    {
        QTest::addColumn<QByteArray>("sRow");
        QTest::addColumn<int>("lFamily");
        QTest::addColumn<uint>("dwTarget");
        QTest::addColumn<int>("lCut");
        QTest::addColumn<uint>("dwResult");
        QTest::newRow("power") << QByteArray("Ro4Power") << FWFAMILY_RO4 << uint(FWIMAGE_ID_POWER) << 0 << 0u;
        // Drops the last 9 bytes of an otherwise valid image.
        QTest::newRow("cut file") << QByteArray("Ro4Power") << FWFAMILY_RO4 << uint(FWIMAGE_ID_POWER) << 9 << 0x3B0u;
        QTest::newRow("power image to the golden target") << QByteArray("Ro4Power") << FWFAMILY_RO4
                                                           << uint(FWIMAGE_ID_GOLDEN) << 0 << 0x3B0u;
        // imageWrites() opens the Ro4 card for every row, so this is a well-formed file for the
        // wrong card.
        QTest::newRow("another series") << QByteArray("Lu6Power") << FWFAMILY_LU6 << uint(FWIMAGE_ID_POWER) << 0 << 0x3B0u;
        QTest::newRow("extension of a card without hub") << QByteArray("Ro4ExtHX") << FWFAMILY_RO4
                                                         << uint(FWIMAGE_ID_EXTENSION) << 0 << uint(FWAREA_ABSENT);
    }
    void imageWrites()
    {
        QFETCH(QByteArray, sRow);
        QFETCH(int, lFamily);
        QFETCH(uint, dwTarget);
        QFETCH(int, lCut);
        QFETCH(uint, dwResult);
        // Emptied for each row, so the listing further down shows only what this row's write left
        // behind.
        QDir(QString::fromLocal8Bit(qgetenv("ZELM_SIM_STATE_DIR"))).removeRecursively();
        std::vector<uint8_t> vec = Image(sRow.constData(), lFamily, 21);
        vec.resize(vec.size() - size_t(lCut));
        g_listProgress.clear();
        drv_handle h = Open(DEV_RO4);
        QCOMPARE(DrvLib_dwWriteConfig(h, dwTarget, reinterpret_cast<const char*>(vec.data()), uint32_t(vec.size()), Callback),
                 uint32_t(dwResult));
        DrvLib_vClose(h);
        const QStringList listState = QDir(QString::fromLocal8Bit(qgetenv("ZELM_SIM_STATE_DIR"))).entryList(QDir::Files);
        if (dwResult != 0) {
            // An empty list means the refusal came before the first progress report, not even 0 %.
            QCOMPARE(g_listProgress, QList<double>());
            // entryList() is also empty for a directory that does not exist, so this holds whether
            // or not the library recreated it.
            QCOMPARE(listState, QStringList());
            return;
        }
        // Has to precede first() and last(), which must not be called on an empty list; a failed
        // QCOMPARE leaves the function.
        QCOMPARE(g_listProgress.size(), 21);
        QCOMPARE(g_listProgress.first(), 0.0);
        QCOMPARE(g_listProgress.last(), 100.0);
        QVERIFY(g_oCallbackThread == std::this_thread::get_id());
        QCOMPARE(listState, QStringList("card-a4010-100103.state"));
    }
};

// No application object is created, so tests here cannot rely on an event loop. The moc include
// has to stay because the Q_OBJECT class is defined in a .cpp file.
QTEST_APPLESS_MAIN(TestSimFirmware)
#include "tst_simfirmware.moc"
