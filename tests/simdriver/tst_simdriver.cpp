// The stand-in driver seen through the binding: enumeration order, open
// failures and the null handle's answers, registers a card lacks, hubs, the
// error state, demo cards and mapping re-read at REG_ENUM_INIT, the trace,
// the driver's own log, inventory complaints, threads, and the sample lab.
#include <QtTest>

#include <atomic>
#include <cstdlib>
#include <set>
#include <thread>
#include <unistd.h>

#include "binding/drvlib.h"
#include "setupfile/setupfile.h"
#include "stderrcapture.h"

namespace {

// The order of the card sections is the order of the devices: ai is 0, busy 1, cycle 2, broken 3,
// hub2 4, ka7 5 and restricted 6. The tests use these numbers directly, so a card put in between
// shifts their data. Cards 1 to 3 fail to open, each with another error, and of the two hubs the
// second fails.
const char* const g_pszFixture = R"(
[driver]
version = 2.44.10812

[card ai]
type = 0x074421
serial = 71001
features = 0x8B | 0x20
custom_code = 3
variant3 = Burst trigger firmware

[card busy]
type = 0x093010
serial = 91002
features = 0x8B | 0x8000
open_error = 11

[card cycle]
type = 0x0A4021
serial = 100003
open_error = 66

[card broken]
type = 0x052011
serial = 50004
open_error = 5
open_error_text = PCI bridge does not answer

[card hub2]
type = 0x093021
serial = 91005
features = 0x8B | 0x40
memory = 8G

[card ka7]
type = 0x033011
serial = 30006

[card restricted]
type = 0x093112
serial = 92007
mapping_state = 2

[hub]
carrier = ai
cards = ai, ka7
cables = 0, 2

[hub]
carrier = hub2
open_error = 0x130
open_error_text = hub cable check failed
)";

// Demo cards 01 and 03 (02 is missing), after the seven local cards.
const char* const g_pszSetup = R"(zelm driver setup file - no manual modifications allowed!
test fixture
[Global]
Device Mapping = 0
[Debug]
LogLevel = 1
LogPath = %1
LogAppend = 0
[Demo Card # 01]
Type = 602130
Memory = 512
Features = 11
ExtFeatures = 0
Quartz2 = 0
Modification = 
DemoSyncGroup = 4294967295
FWCustomCode = 0
[Demo Card # 03]
Type = 484625
Memory = 4294967295
Features = 4099
ExtFeatures = 64
Quartz2 = 0
Modification = 
DemoSyncGroup = 4294967295
FWCustomCode = 0
)";

// The number of card sections in g_pszFixture and so the index of the first demo card: section 01
// is device 7, section 03 is device 8.
const int32_t g_lLocalCards = 7;

// Reads one register as a 64-bit value through a card, hub or null handle.
int64_t Read(drv_handle h, int32_t lRegister, uint32_t* pdwError = nullptr)
{
    // A failed read does not touch the value, so this number comes back and cannot be taken for a
    // real 0.
    int64_t ll = -12345;
    uint32_t dw = DrvLib_dwGetParam_i64(h, lRegister, &ll);
    if (pdwError)
        *pdwError = dw;
    return ll;
}

// Asking for the error also clears it, so code and text have to come from the same call; a second
// call would find neither.
QByteArray ErrorText(drv_handle h, uint32_t* pdwCode = nullptr)
{
    char sz[ZELM_ERRORTEXT_LEN] = {};
    uint32_t dw = DrvLib_dwGetErrorInfo_i32(h, nullptr, nullptr, sz);
    if (pdwCode)
        *pdwCode = dw;
    return QByteArray(sz);
}

// Gives null when the open fails. The reason is then found through the null handle, in the calling
// thread.
drv_handle OpenCard(int n)
{
    return DrvLib_hOpen(QByteArray("/dev/zelm" + QByteArray::number(n)).constData());
}

// A file that cannot be opened reads as empty, so callers that need the content check for that
// themselves.
QByteArray ReadFile(const QString& sPath)
{
    QFile f(sPath);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TstSimDriver : public QObject {
    Q_OBJECT

private:
    // Loads the library afresh with this inventory; returns its start-up complaints.
    QByteArray Reload(const QByteArray& baInventory, const char* pszLogLevel = nullptr);
    void WriteSetup();

    QTemporaryDir m_oDir;
    // The paths are set once in initTestCase(), where the first two also go into the environment
    // for the library.
    QString m_sInventory, m_sTrace, m_sLogDir;

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void enumeration_data();
    void enumeration();
    void registers_data();
    void registers();
    void firmwareDescription();
    void errorState();
    void hubs();
    void setupReread();
    void demoBoxAndHub();
    void stateFolder();
    void traceAndLog();
    void logLevel_data();
    void logLevel();
    void badInventory_data();
    void badInventory();
    void threads();
    void sampleLab();
};

QByteArray TstSimDriver::Reload(const QByteArray& baInventory, const char* pszLogLevel)
{
    // The library must be out before the new inventory is written, so that the next load starts
    // without the old cards and handles.
    DrvLib_vUnload();
    QFile f(m_sInventory);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return "cannot write the inventory";
    f.write(baInventory);
    f.close();
    // The level has to be in the environment before the load. Without one the variable is removed,
    // or the value of an earlier data row would still count.
    if (pszLogLevel)
        setenv("ZELM_LOG_LEVEL", pszLogLevel, 1);
    else
        unsetenv("ZELM_LOG_LEVEL");
    g_bDisableVJLogging = false;
    // The failure is returned as text, so a caller that expects no complaints fails and shows the
    // reason.
    if (DrvLib_dwLoad() != DRV_LOAD_OK)
        return "load failed";
    // The library reads its inventory at its first call.
    CStderrCapture oCapture;
    int32_t l = 0;
    // Any call would do; this one needs no card. The complaints come out while it runs, so the
    // capture had to begin before it.
    DrvLib_dwGetParam_i32(nullptr, REG_DRIVER_VERSION, &l);
    return oCapture.Stop();
}

// Writes the default setup file into the test's home folder, with the log folder put in place of
// %1. The slash is added because the path is stored with one at its end.
void TstSimDriver::WriteSetup()
{
    QDir().mkpath(QDir::homePath() + "/.zelm_drv");
    QFile f(QString::fromStdString(SetupFilePath()));
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(QString(g_pszSetup).arg(m_sLogDir + "/").toUtf8());
}

void TstSimDriver::initTestCase()
{
    QVERIFY(m_oDir.isValid());
    m_sInventory = m_oDir.filePath("inventory.conf");
    m_sTrace = m_oDir.filePath("trace.txt");
    m_sLogDir = m_oDir.filePath("log");
    QVERIFY(QDir().mkpath(m_sLogDir));
    setenv("ZELM_SIM_CONFIG", m_sInventory.toLocal8Bit().constData(), 1);
    setenv("ZELM_SIM_TRACE", m_sTrace.toLocal8Bit().constData(), 1);
    // Card state of this run only: a run that failed midway leaves nothing
    // that a later run would start from.
    setenv("ZELM_SIM_STATE_DIR", m_oDir.filePath("simstate").toLocal8Bit().constData(), 1);
}

// Runs before each test and each data row. The setup file has to be there before the load, because
// the demo cards and the log settings come from it; the old trace goes first so that the new one
// holds this test's calls alone.
void TstSimDriver::init()
{
    WriteSetup();
    QFile::remove(m_sTrace);
    // The fixture itself must load without a complaint, otherwise the tests after it would rest on
    // defaults.
    QCOMPARE(Reload(g_pszFixture), QByteArray());
}

void TstSimDriver::cleanupTestCase()
{
    DrvLib_vUnload();
}

// One row for each kind of outcome: opens, fails but belongs to a known card, or no device at all.
// A demo card number of 0 means a local card.
void TstSimDriver::enumeration_data()
{
    QTest::addColumn<int>("lIndex");
    QTest::addColumn<uint>("dwOpenError");   // 0: opens
    QTest::addColumn<QByteArray>("baText");
    QTest::addColumn<int>("lType");          // read through the card's handle or, after a failed open, the null handle
    QTest::addColumn<int>("lSerial");
    QTest::addColumn<int>("lDemo");
    QTest::newRow("local card") << 0 << 0u << QByteArray() << 0x074421 << 71001 << 0;
    QTest::newRow("in use") << 1 << uint(DRV_ERR_IN_USE) << QByteArray("in use by another application") << 0x093010
                            << 91002 << 0;
    QTest::newRow("power cycle") << 2 << uint(DRV_ERR_POWER_CYCLE) << QByteArray("power cycle") << 0x0A4021 << 100003 << 0;
    QTest::newRow("other error") << 3 << 5u << QByteArray("PCI bridge does not answer") << 0x052011 << 50004 << 0;
    QTest::newRow("older series") << 5 << 0u << QByteArray() << 0x033011 << 30006 << 0;
    // The first index after the seven local cards. The last column is the number in the section's
    // name, not the index.
    QTest::newRow("first demo card") << 7 << 0u << QByteArray() << 602130 << 10001 << 1;
    // Demo section 02 does not exist, but the device numbers have no gap: section 03 is device 8
    // and still reports demo number 3.
    QTest::newRow("demo card after a gap") << 8 << 0u << QByteArray() << 484625 << 10003 << 3;
    // Seven local and two demo cards fill 0 to 8, so 9 is the first number without a device.
    QTest::newRow("past the last device") << 9 << uint(DRV_ERR_NO_DEVICE) << QByteArray("no device /dev/zelm9") << 0 << 0 << 0;
}

void TstSimDriver::enumeration()
{
    QFETCH(int, lIndex);
    QFETCH(uint, dwOpenError);
    QFETCH(QByteArray, baText);
    QFETCH(int, lType);
    QFETCH(int, lSerial);
    QFETCH(int, lDemo);

    drv_handle h = OpenCard(lIndex);
    // The handle is null exactly when the row expects an error.
    QCOMPARE(h == nullptr, dwOpenError != 0);
    if (h) {
        QCOMPARE(Read(h, REG_CARD_TYPE), int64_t(lType));
        QCOMPARE(Read(h, REG_SERIAL_NUMBER), int64_t(lSerial));
        QCOMPARE(Read(h, REG_DEMO_CARD), int64_t(lDemo));
        DrvLib_vClose(h);
        return;
    }
    uint32_t dwCode = 0;
    // The text must be fetched together with the code, since the call clears both.
    QVERIFY2(ErrorText(nullptr, &dwCode).contains(baText), baText.constData());
    QCOMPARE(dwCode, uint32_t(dwOpenError));
    uint32_t dw = 0;
    // This error is the one case in which no card stands behind the failed open.
    if (dwOpenError == DRV_ERR_NO_DEVICE) {
        // No card was addressed: the null handle has nothing to say about one.
        Read(nullptr, REG_CARD_TYPE, &dw);
        QCOMPARE(dw, uint32_t(DRV_ERR_INVALID_HANDLE));
        return;
    }
    // The null handle answers for the card whose open failed.
    QCOMPARE(Read(nullptr, REG_CARD_TYPE), int64_t(lType));
    QCOMPARE(Read(nullptr, REG_SERIAL_NUMBER), int64_t(lSerial));
    QCOMPARE(Read(nullptr, REG_DEMO_CARD, &dw), int64_t(lDemo));
    QCOMPARE(dw, 0u);
    // The value is the feature line of the busy card in the fixture, readable although the card
    // cannot be opened.
    if (lIndex == 1)
        QCOMPARE(Read(nullptr, REG_FEATURES), int64_t(0x8B | 0x8000));
    // ... until the next open.
    drv_handle h0 = OpenCard(0);
    // Opening card 0 worked, and with that the null handle's answers for the failed card are gone.
    Read(nullptr, REG_CARD_TYPE, &dw);
    QCOMPARE(dw, uint32_t(DRV_ERR_INVALID_HANDLE));
    DrvLib_vClose(h0);
}

// Each row is one access: device, register, read or write, the expected error and, for a read that
// works, the value.
void TstSimDriver::registers_data()
{
    QTest::addColumn<int>("lIndex");      // -1: null handle
    QTest::addColumn<int>("lRegister");
    QTest::addColumn<bool>("bWrite");
    QTest::addColumn<qlonglong>("llWrite");
    QTest::addColumn<uint>("dwError");
    QTest::addColumn<qlonglong>("llValue");   // read value when dwError is 0
    // The fixture's 2.44.10812 packed into one number: 2 in the top byte, 44 (0x2C) in the next,
    // 10812 (0x2A3C) in the lower half.
    QTest::newRow("driver version") << -1 << REG_DRIVER_VERSION << false << 0ll << 0u << qlonglong(0x022C2A3C);
    QTest::newRow("driver type") << -1 << REG_DRIVER_TYPE << false << 0ll << 0u << 7ll;
    QTest::newRow("no driver register") << -1 << 2110 << false << 0ll << uint(DRV_ERR_UNKNOWN_REGISTER) << 0ll;
    QTest::newRow("enum init is write-only") << -1 << REG_ENUM_INIT << false << 0ll << uint(DRV_ERR_ACCESS_MODE) << 0ll;
    QTest::newRow("driver version is read-only") << -1 << REG_DRIVER_VERSION << true << 1ll << uint(DRV_ERR_ACCESS_MODE) << 0ll;
    QTest::newRow("unknown card register") << 0 << 12345 << false << 0ll << uint(DRV_ERR_UNKNOWN_REGISTER) << 0ll;
    QTest::newRow("PCI Express on series 7") << 0 << REG_PCIE_INFO0 + 1 << false << 0ll << 0u << 8ll;
    // A register the card's series lacks counts as unknown, while one that exists but does not
    // apply to the card, such as the analog paths of a generator below, is reported as not
    // supported.
    QTest::newRow("no PCI Express on series 3") << 5 << REG_PCIE_INFO0 << false << 0ll << uint(DRV_ERR_UNKNOWN_REGISTER) << 0ll;
    QTest::newRow("no PXI slot on series 7") << 0 << REG_PXI_SLOT << false << 0ll << uint(DRV_ERR_UNKNOWN_REGISTER) << 0ll;
    QTest::newRow("no golden image on series 3") << 5 << REG_FW_MAIN_CONTROL_GOLDEN << false << 0ll
                                                 << uint(DRV_ERR_UNKNOWN_REGISTER) << 0ll;
    QTest::newRow("hub firmware on a carrier") << 0 << REG_FW_EXTENSION_ACTIVE << false << 0ll << 0u << 0x10040000ll;
    // Same packing as the driver version: 3.44.10812 here, 2.20.10812 for the older series in the
    // next row.
    QTest::newRow("kernel driver of the newer series") << 0 << REG_KERNEL_VERSION << false << 0ll << 0u << 0x032C2A3Cll;
    QTest::newRow("kernel driver of the older series") << 5 << REG_KERNEL_VERSION << false << 0ll << 0u << 0x02142A3Cll;
    QTest::newRow("card type is read-only") << 0 << REG_CARD_TYPE << true << 5ll << uint(DRV_ERR_ACCESS_MODE) << 0ll;
    // The register itself can be written; it is the path number 1 that this card does not have.
    QTest::newRow("path beyond the last") << 0 << REG_ANALOG_PATH_SELECT << true << 1ll << uint(DRV_ERR_INVALID_VALUE) << 0ll;
    // The range registers follow one another from REG_RANGE_MAX0. This card has the ranges 0 to 5,
    // so adding 6 leaves the block and is no register of the card.
    QTest::newRow("range beyond the last") << 0 << REG_RANGE_MAX0 + 6 << false << 0ll << uint(DRV_ERR_UNKNOWN_REGISTER) << 0ll;
    QTest::newRow("upper end of range 5") << 0 << REG_RANGE_MAX0 + 5 << false << 0ll << 0u << 10000ll;
    QTest::newRow("no analog paths on a generator") << 6 << REG_ANALOG_PATHS << false << 0ll
                                                    << uint(DRV_ERR_NOT_SUPPORTED) << 0ll;
    QTest::newRow("mapping state 2") << 6 << REG_MAPPING_STATE << false << 0ll << 0u << 2ll;
    // A card in mapping state 2 still tells its type and its state, but refuses the rest, as the
    // memory size in the next row.
    QTest::newRow("type of a restricted card") << 6 << REG_CARD_TYPE << false << 0ll << 0u << qlonglong(0x093112);
    QTest::newRow("memory of a restricted card") << 6 << REG_MEM_SIZE << false << 0ll << uint(DRV_ERR_NOT_SUPPORTED) << 0ll;
    QTest::newRow("unmapped card") << 0 << REG_MAPPING_STATE << false << 0ll << 0u << 0ll;
    QTest::newRow("LED on") << 0 << REG_CARD_LED << true << 1ll << 0u << 0ll;
    QTest::newRow("LED takes 0 or 1") << 0 << REG_CARD_LED << true << 2ll << uint(DRV_ERR_INVALID_VALUE) << 0ll;
}

void TstSimDriver::registers()
{
    QFETCH(int, lIndex);
    QFETCH(int, lRegister);
    QFETCH(bool, bWrite);
    QFETCH(qlonglong, llWrite);
    QFETCH(uint, dwError);
    QFETCH(qlonglong, llValue);

    // Index -1 selects the null handle, through which the registers of the driver itself are
    // reached.
    drv_handle h = lIndex < 0 ? nullptr : OpenCard(lIndex);
    QVERIFY(lIndex < 0 || h);
    if (bWrite) {
        QCOMPARE(DrvLib_dwSetParam_i64(h, lRegister, llWrite), uint32_t(dwError));
    } else {
        // A value no row expects, so that a read which wrongly stores something on failure is
        // noticed.
        int64_t ll = 77;
        QCOMPARE(DrvLib_dwGetParam_i64(h, lRegister, &ll), uint32_t(dwError));
        // A failed read leaves the caller's value alone.
        QCOMPARE(ll, dwError ? int64_t(77) : int64_t(llValue));
    }
    uint32_t dwReg = 0, dwCode = 0;
    int32_t lValue = 0;
    char sz[ZELM_ERRORTEXT_LEN] = {};
    // Asked once and for everything, because the call clears the state. After an access that
    // worked the code must be 0, so nothing is left over from the open either.
    dwCode = DrvLib_dwGetErrorInfo_i32(h, &dwReg, &lValue, sz);
    QCOMPARE(dwCode, uint32_t(dwError));
    if (dwError) {
        QCOMPARE(dwReg, uint32_t(lRegister));
        // The text must be there and must end within the buffer, terminator included.
        QVERIFY(strlen(sz) > 0 && strlen(sz) < ZELM_ERRORTEXT_LEN);
    }
    if (h)
        DrvLib_vClose(h);
}

void TstSimDriver::firmwareDescription()
{
    drv_handle h = OpenCard(0);
    QVERIFY(h);
    int64_t llActive = Read(h, REG_FW_MAIN_CONTROL_ACTIVE);
    // The value packs several things: the kind from bit 28 upwards and the custom code in bits 8
    // to 15, which the fixture sets to 3.
    QCOMPARE(llActive >> 28, int64_t(1));         // standard kind ...
    QCOMPARE((llActive >> 8) & 0xFF, int64_t(3)); // ... with custom code 3
    // The text is read in two steps: this register selects the variant, then REG_FW_VARIANT_TEXT
    // gives its description. The selection stays until it is changed.
    QCOMPARE(DrvLib_dwSetParam_i32(h, REG_FW_VARIANT_INDEX, 3), 0u);
    char sz[100];
    // Filled with x and not zeros, so that a text without its terminator, or a buffer written
    // after an error, shows.
    memset(sz, 'x', sizeof(sz));
    QCOMPARE(DrvLib_dwGetParam_ptr(h, REG_FW_VARIANT_TEXT, sz, sizeof(sz)), 0u);
    QCOMPARE(QByteArray(sz), QByteArray("Burst trigger firmware"));
    // The count is one more than the highest code, so 3 is the last variant that can be selected.
    QCOMPARE(Read(h, REG_FW_VARIANT_COUNT), int64_t(4));
    // A custom code the driver does not know: an error, the buffer untouched.
    QCOMPARE(DrvLib_dwSetParam_i64(h, REG_FW_VARIANT_INDEX, 2), 0u);
    memset(sz, 'x', sizeof(sz));
    // Selecting the unknown code 2 was accepted; the error comes only when its text is asked for.
    QCOMPARE(DrvLib_dwGetParam_ptr(h, REG_FW_VARIANT_TEXT, sz, sizeof(sz)), uint32_t(DRV_ERR_INVALID_VALUE));
    QCOMPARE(sz[0], 'x');
    // A tiny buffer still gets a terminated text.
    QCOMPARE(DrvLib_dwSetParam_i32(h, REG_FW_VARIANT_INDEX, 3), 0u);
    // Six bytes hold five characters and the terminator, so "Burst trigger firmware" is cut to
    // "Burst".
    QCOMPARE(DrvLib_dwGetParam_ptr(h, REG_FW_VARIANT_TEXT, sz, 6), 0u);
    QCOMPARE(QByteArray(sz), QByteArray("Burst"));
    DrvLib_vClose(h);
}

// Each handle has an error state of its own, reading it clears it, and the state of the null
// handle exists once for each thread.
void TstSimDriver::errorState()
{
    drv_handle h = OpenCard(0);
    QVERIFY(h);
    int64_t ll;
    QCOMPARE(DrvLib_dwGetParam_i64(h, 12345, &ll), uint32_t(DRV_ERR_UNKNOWN_REGISTER));
    // The null handle's state is not the card's.
    QCOMPARE(DrvLib_dwGetErrorInfo_i32(nullptr, nullptr, nullptr, nullptr), 0u);
    // All pointers null: the code alone, and the state is cleared.
    QCOMPARE(DrvLib_dwGetErrorInfo_i32(h, nullptr, nullptr, nullptr), uint32_t(DRV_ERR_UNKNOWN_REGISTER));
    uint32_t dwCode = 1;
    // The call before has cleared the state, so text and code are empty now. dwCode was preset to
    // 1 to show that the 0 is really written.
    QCOMPARE(ErrorText(h, &dwCode), QByteArray());
    QCOMPARE(dwCode, 0u);
    // A 64-bit value does not come through a 32-bit read.
    drv_handle hBig = OpenCard(4);
    QVERIFY(hBig);
    int32_t l = 5;
    // Card 4 has 8 GiB, that is 8 * 2^30 or 2^33, which does not fit into 32 bits. The read is
    // refused and l keeps its 5 instead of getting a cut value.
    QCOMPARE(DrvLib_dwGetParam_i32(hBig, REG_MEM_SIZE, &l), uint32_t(DRV_ERR_ACCESS_MODE));
    QCOMPARE(l, 5);
    QCOMPARE(Read(hBig, REG_MEM_SIZE), int64_t(8) << 30);
    DrvLib_vClose(hBig);
    // A closed handle is refused.
    DrvLib_vClose(h);
    QCOMPARE(DrvLib_dwGetParam_i64(h, REG_CARD_TYPE, &ll), uint32_t(DRV_ERR_INVALID_HANDLE));
    // The null handle's state belongs to the calling thread.
    QVERIFY(!OpenCard(99));
    uint32_t dwOther = 1;
    // Joined in the same statement, so dwOther is complete before it is compared.
    std::thread([&] { dwOther = DrvLib_dwGetErrorInfo_i32(nullptr, nullptr, nullptr, nullptr); }).join();
    QCOMPARE(dwOther, 0u);
    QVERIFY(ErrorText(nullptr, &dwCode).contains("/dev/zelm99"));
    QCOMPARE(dwCode, uint32_t(DRV_ERR_NO_DEVICE));
}

void TstSimDriver::hubs()
{
    // Carriers: "ai" (index 0, small hub, series 7: 8 connectors) and "hub2" (index 4, fails).
    std::vector<drv_handle> vec;
    // Tries all nine devices, but cards 1 to 3 do not open, so the list holds six handles and its
    // first is "ai". The cards have to stay open, because a hub exists only while its carrier is
    // open.
    for (int n = 0; n < g_lLocalCards + 2; ++n)
        if (drv_handle h = OpenCard(n))
            vec.push_back(h);
    drv_handle g = DrvLib_hOpen("sync0");
    QVERIFY(g);
    QCOMPARE(Read(g, REG_SYNC_CONNECTOR_COUNT), int64_t(8));
    QCOMPARE(Read(g, REG_SYNC_CARD_INDEX0 + 0), int64_t(0));
    // The registers name the cards by device number: connector 0 has device 0, connector 1 has
    // ka7, device 5, on cable 2. A free connector reads as -1.
    QCOMPARE(Read(g, REG_SYNC_CARD_INDEX0 + 1), int64_t(5));
    QCOMPARE(Read(g, REG_SYNC_CARD_INDEX0 + 2), int64_t(-1));
    QCOMPARE(Read(g, REG_SYNC_CABLE0 + 1), int64_t(2));
    uint32_t dw = 0;
    // Eight connectors are 0 to 7, so the register after the last is refused.
    Read(g, REG_SYNC_CARD_INDEX0 + 8, &dw);
    QCOMPARE(dw, uint32_t(DRV_ERR_UNKNOWN_REGISTER));
    DrvLib_vClose(g);

    uint32_t dwCode = 0;
    // The second carrier exists, but its hub fails with the code and text from the fixture.
    // "sync2" gives another error because there is no third carrier.
    QVERIFY(!DrvLib_hOpen("sync1"));
    QCOMPARE(ErrorText(nullptr, &dwCode), QByteArray("hub cable check failed"));
    QCOMPARE(dwCode, 0x130u);
    QVERIFY(!DrvLib_hOpen("sync2"));
    QCOMPARE(DrvLib_dwGetErrorInfo_i32(nullptr, nullptr, nullptr, nullptr), uint32_t(DRV_ERR_NO_DEVICE));

    // Hubs are counted among the open cards only: without "ai", sync0 is the second carrier.
    DrvLib_vClose(vec.front());
    QVERIFY(!DrvLib_hOpen("sync0"));
    QCOMPARE(DrvLib_dwGetErrorInfo_i32(nullptr, nullptr, nullptr, nullptr), 0x130u);
    // Starts at 1 because the first handle was closed above.
    for (size_t i = 1; i < vec.size(); ++i)
        DrvLib_vClose(vec[i]);
    QVERIFY(!DrvLib_hOpen("sync0"));
    QCOMPARE(DrvLib_dwGetErrorInfo_i32(nullptr, nullptr, nullptr, nullptr), uint32_t(DRV_ERR_NO_DEVICE));
}

void TstSimDriver::setupReread()
{
    // A demo card added between enumerations appears at the next REG_ENUM_INIT, in number order.
    QVERIFY(SetupSectionExists("Demo Card # 02", true));
    QVERIFY(SetupWriteInt("Demo Card # 02", "Type", 0x093110, true));
    QVERIFY(SetupWriteInt("Demo Card # 02", "Memory", 256, true));
    QVERIFY(SetupWriteInt("Demo Card # 02", "Features", 0x1003, true));
    // The new section is in the setup file, but the library still works with its last enumeration,
    // in which device 9 does not exist.
    QVERIFY(!OpenCard(g_lLocalCards + 2));
    QCOMPARE(DrvLib_dwSetParam_i32(nullptr, REG_ENUM_INIT, 0), 0u);
    // Device 8 was demo card 03 until now. Section 02 takes that place and 03 moves on to 9, so
    // device numbers may change with each enumeration.
    drv_handle h = OpenCard(g_lLocalCards + 1);
    QVERIFY(h);
    QCOMPARE(Read(h, REG_DEMO_CARD), int64_t(2));
    // The setup file gives the memory in MiB, the register in bytes: 256 becomes 256 * 2^20.
    QCOMPARE(Read(h, REG_MEM_SIZE), int64_t(256) << 20);
    DrvLib_vClose(h);
    h = OpenCard(g_lLocalCards + 2);
    QVERIFY(h);
    QCOMPARE(Read(h, REG_DEMO_CARD), int64_t(3));
    DrvLib_vClose(h);

    // The device mapping: zelm0 and zelm5 exchange their cards.
    QVERIFY(SetupWriteInt("", "Device Mapping", 1, true));
    QVERIFY(SetupSectionExists("DevMap Local", true));
    // The key is the name a program opens and the value the physical card behind it: zelm0 now
    // leads to card 5.
    QVERIFY(SetupWriteString("DevMap Local", "zelm0", "zelm5", true));
    QVERIFY(SetupWriteString("DevMap Local", "zelm1", "zelm1", true));
    QCOMPARE(DrvLib_dwSetParam_i32(nullptr, REG_ENUM_INIT, 0), 0u);
    h = OpenCard(0);
    QVERIFY(h);
    // 30006 is the serial number of ka7, the card at physical position 5, and mapping state 1
    // marks it as mapped.
    QCOMPARE(Read(h, REG_SERIAL_NUMBER), int64_t(30006));
    QCOMPARE(Read(h, REG_MAPPING_STATE), int64_t(1));
    DrvLib_vClose(h);
    // Cards the mapping does not name follow in their own order.
    h = OpenCard(2);
    QVERIFY(h);
    // Two names are mapped, so the unnamed cards start at device 2. The first of them is the
    // physical card 0 with serial number 71001, in mapping state 0.
    QCOMPARE(Read(h, REG_SERIAL_NUMBER), int64_t(71001));
    QCOMPARE(Read(h, REG_MAPPING_STATE), int64_t(0));
    DrvLib_vClose(h);
    // Switched off: the physical order again.
    QVERIFY(SetupWriteInt("", "Device Mapping", 0, true));
    QCOMPARE(DrvLib_dwSetParam_i32(nullptr, REG_ENUM_INIT, 0), 0u);
    h = OpenCard(0);
    QCOMPARE(Read(h, REG_SERIAL_NUMBER), int64_t(71001));
    DrvLib_vClose(h);
}

// Builds a box from three demo sections and checks that the cards share what belongs to the box,
// and that the hub on the first lists all three.
void TstSimDriver::demoBoxAndHub()
{
    // A demo LAN box of three cards in group 0, the first carrying the hub and the box model.
    const uint32_t dwTarvio = 0x02010208;
    for (int lNumber : {1, 2, 3}) {
        QByteArray baSection = "Demo Card # 0" + QByteArray::number(lNumber);
        // Sections 01 and 03 come with the default setup file and must be deletable; 02 is not
        // there, so for it a failed delete is accepted.
        QVERIFY(SetupDeleteSection(baSection.constData()) || lNumber == 2);
        QVERIFY(SetupSectionExists(baSection.constData(), true));
        QVERIFY(SetupWriteInt(baSection.constData(), "Type", 0x093012, true));
        // All three cards get the same type and group; the hub flag 0x20 goes to the first alone,
        // as does the box model below.
        QVERIFY(SetupWriteInt(baSection.constData(), "Features", 0x8000 | (lNumber == 1 ? 0x20 : 0), true));
        QVERIFY(SetupWriteInt(baSection.constData(), "DemoSyncGroup", 0, true));
        if (lNumber == 1)
            QVERIFY(SetupWriteInt(baSection.constData(), "TarvioType", dwTarvio, true));
    }
    QCOMPARE(DrvLib_dwSetParam_i32(nullptr, REG_ENUM_INIT, 0), 0u);
    std::vector<drv_handle> vec;
    for (int n = g_lLocalCards; n < g_lLocalCards + 3; ++n) {
        drv_handle h = OpenCard(n);
        QVERIFY(h);
        vec.push_back(h);
        // The model stands in the first section only, but every card of the group reports it.
        QCOMPARE(Read(h, REG_BOX_TYPE), int64_t(dwTarvio));
        // One serial number for the whole box: each card is compared with the first one.
        QCOMPARE(Read(h, REG_BOX_SERIAL), Read(vec.front(), REG_BOX_SERIAL));
        // A MAC address has 48 bits, so shifting by 40 leaves its first byte.
        QCOMPARE(Read(h, REG_BOX_MAC) >> 40, int64_t(0x02));   // locally administered
        // No kernel driver serves a card in a LAN box, and the version reads as 0.
        QCOMPARE(Read(h, REG_KERNEL_VERSION), int64_t(0));
    }
    // The demo carrier is the only carrier open: its hub lists the box's cards.
    drv_handle g = DrvLib_hOpen("sync0");
    QVERIFY(g);
    QCOMPARE(Read(g, REG_SYNC_CONNECTOR_COUNT), int64_t(6));   // small hub of series 9
    for (int c = 0; c < 3; ++c)
        QCOMPARE(Read(g, REG_SYNC_CARD_INDEX0 + c), int64_t(g_lLocalCards + c));
    QCOMPARE(Read(g, REG_SYNC_CARD_INDEX0 + 3), int64_t(-1));
    DrvLib_vClose(g);
    for (drv_handle h : vec)
        DrvLib_vClose(h);
}

void TstSimDriver::stateFolder()
{
    // What a card's state file holds is the card's at the next load of the library.
    const char* pszDir = getenv("ZELM_SIM_STATE_DIR");
    // The test does not set this variable itself; it has to come with the environment the program
    // is started in.
    QVERIFY(pszDir && *pszDir);
    QVERIFY(QDir().mkpath(pszDir));
    // The name consists of the card type in hex without its leading zero and the serial number,
    // here those of the fixture's first card.
    QString sFile = QString(pszDir) + "/card-74421-71001.state";
    QFile f(sFile);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("fw_main = 1.30\nfw_power = 1.9\n");
    f.close();
    drv_handle h = OpenCard(0);
    QCOMPARE(Read(h, REG_FW_MAIN_CONTROL), int64_t(0x0001001A));   // still the loaded library's state
    DrvLib_vClose(h);
    QCOMPARE(Reload(g_pszFixture), QByteArray());
    h = OpenCard(0);
    // Major and minor number take 16 bits each, and the minor is a whole number, not a decimal
    // fraction: 1.30 is 0x0001001E and 1.9 is 0x00010009. Before the reload it was 1.26.
    QCOMPARE(Read(h, REG_FW_MAIN_CONTROL), int64_t(0x0001001E));
    QCOMPARE(Read(h, REG_FW_POWER), int64_t(0x00010009));
    // The register of the running firmware has the minor number in bits 16 to 27, and it follows
    // the state file as well.
    QCOMPARE((Read(h, REG_FW_MAIN_CONTROL_ACTIVE) >> 16) & 0xFFF, int64_t(30));
    DrvLib_vClose(h);
    // Left in place, the file would change the firmware of this card in the tests that follow.
    QVERIFY(QFile::remove(sFile));

    // A state file that cannot be read is named as what it is.
    QVERIFY(QDir().mkdir(sFile));
    const QByteArray baErr = Reload(g_pszFixture);
    // Removed before the check, because a failed check returns at once and the folder would stay
    // for the next load.
    QVERIFY(QDir().rmdir(sFile));
    QVERIFY2(baErr == "zelm-sim: " + sFile.toLocal8Bit() + ": the card-state file is not a regular file\n",
             baErr.constData());
}

void TstSimDriver::traceAndLog()
{
    QString sLog = m_sLogDir + "/zelmdrv_debug.txt";
    // Loading and setting up may already have written to it; the exact match below needs a file
    // with this test's line alone.
    QFile::remove(sLog);
    drv_handle h = OpenCard(0);
    int32_t l = 0;
    DrvLib_dwGetParam_i32(h, REG_CARD_TYPE, &l);
    DrvLib_vClose(h);
    // A transfer of this buffer type through the null handle puts a line of text into the driver's
    // log. The cast is needed because the parameter is not const, as it also serves for reading.
    DrvLib_dwDefTransfer_i64(nullptr, BUFTYPE_LOGTEXT, 0, 0, const_cast<char*>("first line from the test"), 0, 0);
    QByteArray baTrace = ReadFile(m_sTrace);
    QVERIFY(baTrace.contains("t1 zelm_hOpen name=\"/dev/zelm0\" -> h=1\n"));
    // 476193 is the decimal form of the fixture's type 0x074421. The thread and handle numbers are
    // 1 because the library was loaded afresh.
    QVERIFY(baTrace.contains("t1 zelm_dwGetParam_i32 h=1 reg=2000 -> 0 val=476193\n"));
    QVERIFY(baTrace.contains("t1 zelm_vClose h=1\n"));
    QVERIFY(baTrace.contains("zelm_dwDefTransfer_i64 h=0 buf=4000 dir=0 notify=0 data=set offs=0 len=0 "
                             "text=\"first line from the test\" -> 0\n"));
    // Log level 1 of the setup file: the text and errors, no calls.
    QByteArray baLog = ReadFile(sLog);
    // Anchored at both ends: the log holds this single line, seconds with three decimals in front,
    // and no call although several were made.
    QVERIFY2(QRegularExpression("^\\d{5}\\.\\d{3} s: first line from the test\n$").match(baLog).hasMatch(), baLog);

    // Level 0 drops the text; a level set by the program counts at once.
    QCOMPARE(DrvLib_dwSetParam_i32(nullptr, REG_DRIVER_LOG_LEVEL, 0), 0u);
    DrvLib_dwDefTransfer_i64(nullptr, BUFTYPE_LOGTEXT, 0, 0, const_cast<char*>("dropped"), 0, 0);
    QVERIFY(!ReadFile(sLog).contains("dropped"));

    // A rewritten "Debug" section counts after REG_DRIVER_LOG_RELOAD: new folder, level 3 logs calls.
    QString sOther = m_oDir.filePath("log2");
    QVERIFY(QDir().mkpath(sOther));
    QVERIFY(SetupWriteString("Debug", "LogPath", (sOther + "/").toLocal8Bit().constData(), true));
    QVERIFY(SetupWriteInt("Debug", "LogLevel", 3, true));
    // The reload also replaces the level 0 that the program set above, so the next text is logged
    // again.
    QCOMPARE(DrvLib_dwSetParam_i32(nullptr, REG_DRIVER_LOG_RELOAD, 0), 0u);
    DrvLib_dwDefTransfer_i64(nullptr, BUFTYPE_LOGTEXT, 0, 0, const_cast<char*>("second line"), 0, 0);
    QByteArray baOther = ReadFile(sOther + "/zelmdrv_debug.txt");
    QVERIFY(baOther.contains(" s: second line\n"));
    QVERIFY(baOther.contains(" s: zelm_dwDefTransfer_i64 h=0 buf=4000"));
    QVERIFY(!ReadFile(sLog).contains("second line"));

    // Without "LogAppend" the next library load starts the file anew; with it, it appends.
    for (int lAppend : {0, 1}) {
        QVERIFY(SetupWriteInt("Debug", "LogAppend", lAppend, true));
        QCOMPARE(Reload(g_pszFixture), QByteArray());
        DrvLib_dwDefTransfer_i64(nullptr, BUFTYPE_LOGTEXT, 0, 0, const_cast<char*>("after reload"), 0, 0);
        baOther = ReadFile(sOther + "/zelmdrv_debug.txt");
        QCOMPARE(baOther.count(" s: after reload\n"), lAppend + 1);
        QVERIFY(!baOther.contains(" s: second line\n"));
    }
}

// A level in the environment wins over the setup file, at the start and again at a reload.
void TstSimDriver::logLevel_data()
{
    QTest::addColumn<QByteArray>("baEnv");   // empty: unset
    QTest::addColumn<int>("lAtStart");
    QTest::addColumn<int>("lAfterReload");
    // The setup file holds level 1 at start and 2 at the reload.
    QTest::newRow("from the setup file") << QByteArray() << 1 << 2;
    // Zero is a level like any other and not the same as no variable: the setup file's 1 and 2 are
    // both ignored.
    QTest::newRow("program calls not logged") << QByteArray("0") << 0 << 0;
    QTest::newRow("level from the environment") << QByteArray("4") << 4 << 4;
}

void TstSimDriver::logLevel()
{
    QFETCH(QByteArray, baEnv);
    QFETCH(int, lAtStart);
    QFETCH(int, lAfterReload);
    // init() has loaded the library already without the variable; it has to be loaded again for
    // the level to count.
    QCOMPARE(Reload(g_pszFixture, baEnv.isEmpty() ? nullptr : baEnv.constData()), QByteArray());
    QCOMPARE(Read(nullptr, REG_DRIVER_LOG_LEVEL), int64_t(lAtStart));
    QVERIFY(SetupWriteInt("Debug", "LogLevel", 2, true));
    QCOMPARE(DrvLib_dwSetParam_i32(nullptr, REG_DRIVER_LOG_RELOAD, 0), 0u);
    QCOMPARE(Read(nullptr, REG_DRIVER_LOG_LEVEL), int64_t(lAfterReload));
    // The program raises the level for a job and restores it.
    QCOMPARE(DrvLib_dwSetParam_i32(nullptr, REG_DRIVER_LOG_LEVEL, 3), 0u);
    QCOMPARE(Read(nullptr, REG_DRIVER_LOG_LEVEL), int64_t(3));
}

// The messages name the inventory file and the line, counted from 1: in the first row the bad
// memory size is the third line.
void TstSimDriver::badInventory_data()
{
    QTest::addColumn<QByteArray>("baInventory");
    QTest::addColumn<QByteArray>("baMessage");
    QTest::newRow("size") << QByteArray("[card a]\ntype = 0x074421\nmemory = lots\n")
                          << QByteArray("inventory.conf:3: bad value 'lots' for key 'memory' (expected a size");
    QTest::newRow("newer firmware layout") << QByteArray("[card a]\ntype = 0x074421\nfw_main = 16.1\n")
                                           << QByteArray(":3: bad value '16.1' for key 'fw_main'");
    QTest::newRow("paths of a generator") << QByteArray("[card a]\ntype = 0x076511\npaths = 2\n")
                                          << QByteArray(":3: 'paths' is only for analog input cards");
    // There is no line for a key that is absent, so the line of the section's heading is named.
    QTest::newRow("no type") << QByteArray("[card a]\nserial = 5\n") << QByteArray(":1: card 'a' has no 'type' key");
    QTest::newRow("unknown section") << QByteArray("[gadget]\nx = 1\n[card a]\ntype = 0x074421\n")
                                     << QByteArray(":1: unknown section kind [gadget]");
    // The card exists but has no hub feature; the complaint points at the carrier line, not at the
    // heading of the hub.
    QTest::newRow("hub of a card without hub") << QByteArray("[card a]\ntype = 0x074421\n[hub]\ncarrier = a\n")
                                               << QByteArray(":4: card 'a' carries no hub");
    QTest::newRow("misspelt key") << QByteArray("[card a]\ntype = 0x074421\nserail = 5\n")
                                  << QByteArray(":3: unknown key 'serail'");
    // This message names the card but no line, so only the part with the name is expected.
    QTest::newRow("key of the transfer engine") << QByteArray("[card a]\ntype = 0x074421\ncontbuf = huge\n")
                                                << QByteArray("card 'a': ");
    QTest::newRow("driver version") << QByteArray("[driver]\nversion = new\n[card a]\ntype = 0x074421\n")
                                    << QByteArray(":2: bad value 'new' for key 'version'");
}

void TstSimDriver::badInventory()
{
    QFETCH(QByteArray, baInventory);
    QFETCH(QByteArray, baMessage);
    QByteArray baErr = Reload(baInventory);
    QVERIFY2(baErr.startsWith("zelm-sim: ") && baErr.contains(baMessage), baErr.constData());
    // The card still comes up, with its defaults where the value was bad.
    drv_handle h = OpenCard(0);
    QVERIFY(h);
    DrvLib_vClose(h);
}

void TstSimDriver::threads()
{
    // Opens, reads, errors and closes from several threads at once; each sees its own errors.
    std::atomic<int> lFailures{0};
    std::vector<std::thread> vec;
    for (int t = 0; t < 4; ++t)
        vec.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                // Devices 0 and 4 are both cards that open without an error. The mix makes threads
                // hold handles of the same card at the same time.
                drv_handle h = OpenCard((t + i) % 3 == 0 ? 0 : 4);
                int64_t ll = 0;
                if (!h || DrvLib_dwGetParam_i64(h, REG_SERIAL_NUMBER, &ll) != 0)
                    ++lFailures;
                // Each thread asks for a register number of its own, so an error that came from
                // another thread would show in dwReg below.
                if (DrvLib_dwGetParam_i64(h, 1000000 + t, &ll) != DRV_ERR_UNKNOWN_REGISTER)
                    ++lFailures;
                uint32_t dwReg = 0;
                DrvLib_dwGetErrorInfo_i32(h, &dwReg, nullptr, nullptr);
                if (dwReg != uint32_t(1000000 + t))
                    ++lFailures;
                // The null handle's error is set by the failed open and read by the same thread;
                // the number 50 + t lies far beyond the last device.
                if (!OpenCard(50 + t) && DrvLib_dwGetErrorInfo_i32(nullptr, nullptr, nullptr, nullptr) != DRV_ERR_NO_DEVICE)
                    ++lFailures;
                DrvLib_vClose(h);
            }
        });
    for (std::thread& th : vec)
        th.join();
    QCOMPARE(lFailures.load(), 0);
    // Every line of the trace is whole.
    for (const QByteArray& ba : ReadFile(m_sTrace).split('\n'))
        QVERIFY2(ba.isEmpty() || QRegularExpression("^t\\d+ zelm_\\w+ ").match(ba).hasMatch(), ba.constData());
}

// Checks that the sample inventory with faults really offers each situation it is meant to show:
// series, function types, mapping states, open errors, firmware kinds and hubs.
void TstSimDriver::sampleLab()
{
    // Both labs load without a single complaint; the one with the failures is looked at.
    const QByteArray baClean = ReadFile(QString(ZELM_TEST_SOURCE_DIR) + "/simdriver/lab.conf");
    // ReadFile() gives an empty text for a file it cannot open, which is told apart here from a
    // lab that loads cleanly.
    QVERIFY(!baClean.isEmpty());
    QCOMPARE(Reload(baClean), QByteArray());
    QByteArray baLab = ReadFile(QString(ZELM_TEST_SOURCE_DIR) + "/simdriver/lab_faults.conf");
    QVERIFY(!baLab.isEmpty());
    QCOMPARE(Reload(baLab), QByteArray());
    // Local cards only: no demo cards in this setup file.
    QVERIFY(SetupDeleteSection("Demo Card # 03"));
    QVERIFY(SetupDeleteSection("Demo Card # 01"));
    // The deleted demo sections count only after the cards have been enumerated again.
    QCOMPARE(DrvLib_dwSetParam_i32(nullptr, REG_ENUM_INIT, 0), 0u);

    std::set<int64_t> setSeries, setFnc, setMapping;
    std::set<uint32_t> setOpenErrors;
    bool bGolden = false, bDescription = false, bContBuf = false, bPxi = false, bHubFailed = false;
    std::vector<drv_handle> vec;
    int n = 0;
    // Runs until the driver reports that there is no such device. Other open errors are cards that
    // exist, so the count goes on, and at the end n is the number of devices.
    for (;; ++n) {
        drv_handle h = OpenCard(n);
        if (!h) {
            uint32_t dw = 0;
            QByteArray ba = ErrorText(nullptr, &dw);
            if (dw == DRV_ERR_NO_DEVICE)
                break;
            // The two codes with a meaning of their own are kept; all others are put together as
            // 0, as the comparison below needs only one of them.
            setOpenErrors.insert(dw == DRV_ERR_IN_USE || dw == DRV_ERR_POWER_CYCLE ? dw : 0);
            // The series is in bits 16 to 23 of the type. For a card that did not open it comes
            // through the null handle, which answers until the next open.
            setSeries.insert((Read(nullptr, REG_CARD_TYPE) >> 16) & 0xFF);
            continue;
        }
        // The handles are kept until the end, because the hubs opened below are found only through
        // open cards.
        vec.push_back(h);
        setMapping.insert(Read(h, REG_MAPPING_STATE));
        setSeries.insert((Read(h, REG_CARD_TYPE) >> 16) & 0xFF);
        uint32_t dw = 0;
        int64_t llFnc = Read(h, REG_FNC_TYPE, &dw);
        if (dw)
            continue;   // mapping state 2
        setFnc.insert(llFnc);
        int64_t llActive = Read(h, REG_FW_MAIN_CONTROL_ACTIVE, &dw);
        // In the top bits 1 is the standard kind and 2 the golden image.
        if (dw == 0 && (llActive >> 28) == 2)
            bGolden = true;
        if (dw == 0 && (llActive >> 28) == 1 && ((llActive >> 8) & 0xFF) != 0) {
            QCOMPARE(DrvLib_dwSetParam_i32(h, REG_FW_VARIANT_INDEX, int32_t((llActive >> 8) & 0xFF)), 0u);
            char sz[100] = {};
            bDescription = DrvLib_dwGetParam_ptr(h, REG_FW_VARIANT_TEXT, sz, sizeof(sz)) == 0 && sz[0];
        }
        void* pv = nullptr;
        uint64_t qwLen = 0;
        // Once a card with a buffer was found, the driver is not asked again.
        bContBuf = bContBuf || (DrvLib_dwGetContBuf_i64(h, BUFTYPE_DATA, &pv, &qwLen) == 0 && qwLen > 0);
        Read(h, REG_PXI_SLOT, &dw);
        bPxi = bPxi || dw == 0;
    }
    // Exact sets and not mere minimums: a series that disappears from the lab fails here, and so
    // does a new one. 10 is the series written as 0x0A in the type.
    QCOMPARE(setSeries, (std::set<int64_t>{3, 4, 5, 6, 7, 8, 9, 10}));
    QCOMPARE(setFnc, (std::set<int64_t>{1, 2, 4, 16}));
    QCOMPARE(setMapping, (std::set<int64_t>{0, 1, 2}));
    QCOMPARE(setOpenErrors, (std::set<uint32_t>{0, DRV_ERR_IN_USE, DRV_ERR_POWER_CYCLE}));   // 0: another code
    QVERIFY(bGolden);
    QVERIFY(bDescription);
    QVERIFY(bContBuf);
    QVERIFY(bPxi);
    // A working hub with cards and a free connector, and one that fails.
    bool bHubWithFree = false;
    for (int s = 0; s < 4; ++s) {
        drv_handle g = DrvLib_hOpen(QByteArray("sync" + QByteArray::number(s)).constData());
        if (!g) {
            uint32_t dw = DrvLib_dwGetErrorInfo_i32(nullptr, nullptr, nullptr, nullptr);
            // "No device" means that there are fewer hubs than tried; any other error is a hub
            // that exists and fails.
            bHubFailed = bHubFailed || dw != DRV_ERR_NO_DEVICE;
            continue;
        }
        int64_t llCount = Read(g, REG_SYNC_CONNECTOR_COUNT);
        bool bCard = false, bFree = false;
        for (int c = 0; c < llCount; ++c) {
            int64_t llIndex = Read(g, REG_SYNC_CARD_INDEX0 + c);
            // A connector names a card by its device number, so a valid one lies below the number
            // of devices counted above.
            bCard = bCard || (llIndex >= 0 && llIndex < n);
            bFree = bFree || llIndex == -1;
        }
        bHubWithFree = bHubWithFree || (bCard && bFree);
        DrvLib_vClose(g);
    }
    QVERIFY(bHubWithFree);
    QVERIFY(bHubFailed);
    for (drv_handle h : vec)
        DrvLib_vClose(h);
}

// These tests need no widgets, so a plain core application is enough and no display platform is
// loaded.
QTEST_GUILESS_MAIN(TstSimDriver)
#include "tst_simdriver.moc"
