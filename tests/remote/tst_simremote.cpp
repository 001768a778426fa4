// The stand-in's network side through the binding: the three resource-string
// forms, open failures of boxes, wake-on-LAN, box registers and LED, remote
// hubs, and the discovery and identification buffers.
#include <QtTest>

#include <vector>

#include "binding/drvlib.h"
#include "setupfile/setupfile.h"

namespace {

// Runs the simulated driver through its C interface against an inventory text that describes LAN
// boxes, a server, their cards and one hub. A test calls Load, which writes the text to a
// temporary file, points ZELM_SIM_CONFIG at it and reloads the driver, so that it starts from a
// known state. Handles are then opened by resource string, and Read and LastError turn register
// and error calls into values to compare. The discovery tests pass marker-filled BUFFERS, which
// show how much the driver wrote. Unloading after a test keeps its state out of the next one.
const char* const g_pszLab = R"(
[lanbox box10]
address = 10.0.0.10
model = 0x03024004
serial = 20517
mac = 02:5a:01:00:50:15
sensor.400013 = 41

[card box10_0]
lanbox = box10
type = 0x074421
serial = 71901
features = 0x8B | 0x20

[card box10_1]
lanbox = box10
type = 0x074421
serial = 71902

[hub]
carrier = box10_0
cards = -, box10_1

[server srv2]
address = 10.0.0.2

[card srv2_0]
server = srv2
type = 0x076511
serial = 71350
features = 0x8B | 0x20

[lanbox off]
address = 10.0.0.30
mac = 02:5a:01:00:50:30
power = off

[card off_0]
lanbox = off
type = 0x093021
serial = 91930

[lanbox locked]
address = 10.0.0.50
serial = 20550
access = restricted

[card locked_0]
lanbox = locked
type = 0x074421
serial = 71950

[lanbox empty]
address = 10.0.0.40
fw_version = 14
)";

// Returns the value itself so that it fits into a QCOMPARE. The start value -12345 is expected by
// no comparison here, so a call that writes nothing shows up as a mismatch. The error code is
// handed out only when the caller passes a pointer.
int64_t Read(drv_handle h, int32_t lRegister, uint32_t* pdwError = nullptr)
{
    int64_t ll = -12345;
    const uint32_t dw = DrvLib_dwGetParam_i64(h, lRegister, &ll);
    if (pdwError)
        *pdwError = dw;
    return ll;
}

// Asks on the null handle, because a failed open leaves no handle to ask. Only the returned code
// is used; the text still gets a buffer of ZELM_ERRORTEXT_LEN characters.
uint32_t LastError()
{
    char sz[ZELM_ERRORTEXT_LEN] = {};
    return DrvLib_dwGetErrorInfo_i32(nullptr, nullptr, nullptr, sz);
}

// Buffers for the discovery calls, filled with a marker to see what is written.
struct BUFFERS {
    // One block holds the entries back to back, with 8 guard bytes behind the last: for 2 entries
    // of 12 bytes it has 32 bytes, and byte 24 is the first that must stay '#'. The pointers lead
    // into this object's own vecData, so a copy of the struct would still point into the source.
    BUFFERS(int lCount, int lLen) : vecData(static_cast<size_t>(lCount * lLen + 8), '#'), lLen(lLen)
    {
        for (int i = 0; i < lCount; ++i)
            vecPointers.push_back(&vecData[static_cast<size_t>(i * lLen)]);
    }
    // Returns the full lLen bytes, with terminators and untouched markers. Where only the text
    // counts, callers go through constData(), which ends at the first zero byte.
    QByteArray Entry(int i) const { return QByteArray(vecPointers[static_cast<size_t>(i)], lLen); }
    std::vector<char> vecData;
    std::vector<char*> vecPointers;
    int lLen;
};

} // namespace

class TstSimRemote : public QObject {
    Q_OBJECT

    void Load(const QByteArray& baInventory);
    // Shared by the tests of this object; Load truncates and rewrites the same lab.conf in it.
    QTemporaryDir m_oDir;

private slots:
    // Qt Test runs this after each test function and each data row, also after a failed one, so
    // handles left open by an early return do not outlive the driver's unload.
    void cleanup() { DrvLib_vUnload(); }
    void resourceForms_data();
    void resourceForms();
    void boxFailuresAndWake();
    void boxRegistersAndHub();
    void discoveryBuffers();
    void discoverySwitches();
    void mappedRemoteCards();
};

// The order matters: unload the old state, write the file, set the variable, then load. A failed
// check in here returns only from this helper, not from the test that called it.
void TstSimRemote::Load(const QByteArray& baInventory)
{
    DrvLib_vUnload();
    const QString sPath = m_oDir.filePath("lab.conf");
    QFile f(sPath);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(baInventory);
    // Closing flushes the buffered text; a driver loaded before that could see a cut inventory.
    f.close();
    qputenv("ZELM_SIM_CONFIG", sPath.toLocal8Bit());
    QCOMPARE(DrvLib_dwLoad(), uint32_t(DRV_LOAD_OK));
}

// An error of 0 means that the open must succeed. The serial is compared only then, so the failing
// rows carry 0.
void TstSimRemote::resourceForms_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<uint>("error");
    QTest::addColumn<int>("serial");
    QTest::newRow("discovery form") << QByteArray("TCPIP[0]::10.0.0.10::inst1::INSTR") << 0u << 71902;
    QTest::newRow("by-address form") << QByteArray("TCPIP::10.0.0.10::inst1::INSTR") << 0u << 71902;
    QTest::newRow("reopen form") << QByteArray("TCPIP[]::10.0.0.10::inst1") << 0u << 71902;
    QTest::newRow("server") << QByteArray("TCPIP[0]::10.0.0.2::inst0::INSTR") << 0u << 71350;
    // The box has the instances 0 and 1, so 2 is the first one past the end. It gives code 10,
    // while an address without any entry gives 67 in the next row.
    QTest::newRow("instance past the cards") << QByteArray("TCPIP::10.0.0.10::inst2::INSTR") << 10u << 0;
    QTest::newRow("nobody at the address") << QByteArray("TCPIP::10.0.0.99::inst0::INSTR") << 67u << 0;
    // The driver refuses the dots behind INSTR, although ParseVisaResource accepts such a tail. A
    // name from an unterminated discovery buffer therefore has to be cut before it is opened.
    QTest::newRow("garbled tail") << QByteArray("TCPIP[0]::10.0.0.10::inst0::INSTR....") << 10u << 0;
    QTest::newRow("no instance") << QByteArray("TCPIP::10.0.0.10") << 10u << 0;
}

void TstSimRemote::resourceForms()
{
    QFETCH(QByteArray, name);
    QFETCH(uint, error);
    QFETCH(int, serial);
    Load(g_pszLab);
    drv_handle h = DrvLib_hOpen(name.constData());
    // LastError is asked only when the open failed; a valid handle counts as 0, which is what the
    // good rows expect.
    QCOMPARE(h ? 0u : LastError(), error);
    if (h) {
        QCOMPARE(Read(h, REG_SERIAL_NUMBER), int64_t(serial));
        DrvLib_vClose(h);
    }
}

void TstSimRemote::boxFailuresAndWake()
{
    Load(g_pszLab);
    // Access restricted: no handle, but type, serial and box data answer on the null handle.
    QVERIFY(!DrvLib_hOpen("TCPIP[0]::10.0.0.50::inst0::INSTR"));
    QCOMPARE(LastError(), uint32_t(DRV_ERR_ACCESS_RESTRICTED));
    // After the refused open the null handle answers for the box just tried: 71950 is the serial
    // of its card locked_0, 20550 that of the box itself.
    QCOMPARE(Read(nullptr, REG_SERIAL_NUMBER), int64_t(71950));
    QCOMPARE(Read(nullptr, REG_BOX_SERIAL), int64_t(20550));

    // The box that is off times out until a packet with its own MAC arrives.
    QVERIFY(!DrvLib_hOpen("TCPIP[0]::10.0.0.30::inst0::INSTR"));
    QCOMPARE(LastError(), uint32_t(DRV_ERR_NET_TIMEOUT));
    QCOMPARE(DrvLib_dwSetParam_i64(nullptr, REG_WAKE_ON_LAN, 0x025A01005015), 0u);
    QVERIFY(!DrvLib_hOpen("TCPIP[0]::10.0.0.30::inst0::INSTR"));
    QCOMPARE(DrvLib_dwSetParam_i64(nullptr, REG_WAKE_ON_LAN, 0x025A01005030), 0u);
    drv_handle h = DrvLib_hOpen("TCPIP[0]::10.0.0.30::inst0::INSTR");
    QVERIFY(h);
    DrvLib_vClose(h);
}

// The server's card is opened before the box's card on purpose: the hub numbers checked below must
// follow the address text and not the order of opening.
void TstSimRemote::boxRegistersAndHub()
{
    Load(g_pszLab);
    drv_handle hServer = DrvLib_hOpen("TCPIP[0]::10.0.0.2::inst0::INSTR");
    drv_handle hBox = DrvLib_hOpen("TCPIP[0]::10.0.0.10::inst0::INSTR");
    QVERIFY(hServer && hBox);
    QCOMPARE(Read(hBox, REG_BOX_TYPE), int64_t(0x03024004));
    QCOMPARE(Read(hBox, REG_BOX_MAC), int64_t(0x025A01005015));
    // The register number is part of the inventory key: "sensor.400013 = 41" makes register 400013
    // read 41.
    QCOMPARE(Read(hBox, 400013), int64_t(41));
    QVERIFY(Read(hBox, REG_FEATURES) & 0x8000);
    QCOMPARE(DrvLib_dwSetParam_i32(hBox, REG_BOX_LED, 1), 0u);
    QCOMPARE(Read(hBox, REG_BOX_LED), int64_t(1));
    // A card behind a server has no box.
    uint32_t dwError = 0;
    Read(hServer, REG_BOX_TYPE, &dwError);
    QCOMPARE(dwError, uint32_t(DRV_ERR_UNKNOWN_REGISTER));
    QCOMPARE(DrvLib_dwSetParam_i32(hServer, REG_BOX_LED, 1), uint32_t(DRV_ERR_UNKNOWN_REGISTER));

    // Hubs of remote carriers count by address text: 10.0.0.10 before 10.0.0.2.
    drv_handle hHub = DrvLib_hOpen("sync0");
    QVERIFY(hHub);
    // The connector count is 8 although the inventory's hub line lists two entries.
    QCOMPARE(Read(hHub, REG_SYNC_CONNECTOR_COUNT), int64_t(8));
    // The line "cards = -, box10_1" fills the connectors from 0: the dash reads as -1, and
    // connector 1 reads as card index 1.
    QCOMPARE(Read(hHub, REG_SYNC_CARD_INDEX0), int64_t(-1));
    QCOMPARE(Read(hHub, REG_SYNC_CARD_INDEX0 + 1), int64_t(1));
    DrvLib_vClose(hHub);
    drv_handle hHub1 = DrvLib_hOpen("sync1");
    QVERIFY(hHub1);
    // The inventory has no hub section for the server's card, so its connector 1 is empty. This
    // also tells the two hubs apart.
    QCOMPARE(Read(hHub1, REG_SYNC_CARD_INDEX0 + 1), int64_t(-1));
    DrvLib_vClose(hHub1);
    DrvLib_vClose(hBox);
    // With the box card closed the server's carrier is the first.
    hHub = DrvLib_hOpen("sync0");
    QVERIFY(hHub);
    DrvLib_vClose(hHub);
    // One carrier is left open, so sync0 exists and sync1 does not. Hub numbers shift when a
    // carrier closes and must not be kept across a close.
    QVERIFY(!DrvLib_hOpen("sync1"));
    DrvLib_vClose(hServer);
}

// Eight slots for five results: the three spare entries must come back as empty strings, since an
// untouched slot would show its '#' markers. The box that is off is missing from the list, and the
// box without a card comes last.
void TstSimRemote::discoveryBuffers()
{
    Load(g_pszLab);
    // Found: the box's two cards, the server's card, the restricted box's card, the empty box.
    BUFFERS oVisa(8, 50), oAnswers(8, 64);
    QCOMPARE(DrvLib_dwDiscovery(oVisa.vecPointers.data(), 8, 50, 5000), 0u);
    // The answers land in the same slots as the names of the discovery before, so slot i of both
    // buffers belongs together; the test joins them by index.
    QCOMPARE(DrvLib_dwSendIDNRequest(oAnswers.vecPointers.data(), 8, 64), 0u);
    QStringList listFound;
    for (int i = 0; i < 8; ++i)
        listFound << QString::fromLatin1(oVisa.Entry(i).constData()) + " | " + oAnswers.Entry(i).constData();
    QCOMPARE(listFound, QStringList({"TCPIP[0]::10.0.0.10::inst0::INSTR | Korvanex GmbH,Lu6.4421,71901,14",
                                     "TCPIP[0]::10.0.0.10::inst1::INSTR | Korvanex GmbH,Lu6.4421,71902,14",
                                     "TCPIP[0]::10.0.0.2::inst0::INSTR | Korvanex GmbH,Lu6.6511,71350,0",
                                     "TCPIP[0]::10.0.0.50::inst0::INSTR | Korvanex GmbH,Lu6.4421,71950,14",
                                     "TCPIP[0]::10.0.0.40::inst0::INSTR | Korvanex GmbH,no card,0,14",
                                     " | ", " | ", " | "}));

    // Within the caller's count and length: two entries of 12 bytes, cut and terminated.
    BUFFERS oSmall(2, 12);
    QCOMPARE(DrvLib_dwDiscovery(oSmall.vecPointers.data(), 2, 12, 5000), 0u);
    // "TCPIP[0]::1" has 11 characters, which leaves the twelfth byte for the terminator. The
    // explicit length 12 brings that zero byte into the comparison.
    QCOMPARE(oSmall.Entry(0), QByteArray("TCPIP[0]::1\0", 12));
    QCOMPARE(oSmall.vecData[24], '#');
}

void TstSimRemote::discoverySwitches()
{
    // The switches go into a section of their own behind the lab text, so the five devices and
    // their order stay as in discoveryBuffers.
    Load(QByteArray(g_pszLab) + "\n[discovery]\nunterminated = yes\nrepeat_first = yes\n"
                                "foreign.10.0.0.77 = \"Acme Instruments,Scope 3000,SN4711,1.2\"\n");
    BUFFERS oVisa(8, 50), oAnswers(8, 64);
    QCOMPARE(DrvLib_dwDiscovery(oVisa.vecPointers.data(), 8, 50, 5000), 0u);
    // The whole buffer filled, no terminator; the foreign device and then the first one again.
    QCOMPARE(oVisa.Entry(0), QByteArray("TCPIP[0]::10.0.0.10::inst0::INSTR").leftJustified(50, '.'));
    // Slots 0 to 4 hold the five lab results, so the foreign device takes slot 5 and the repeated
    // first one slot 6.
    QCOMPARE(oVisa.Entry(5), QByteArray("TCPIP[0]::10.0.0.77::inst0::INSTR").leftJustified(50, '.'));
    QCOMPARE(oVisa.Entry(6), oVisa.Entry(0));
    QCOMPARE(DrvLib_dwSendIDNRequest(oAnswers.vecPointers.data(), 8, 64), 0u);
    QCOMPARE(QByteArray(oAnswers.Entry(5).constData()), QByteArray("Acme Instruments,Scope 3000,SN4711,1.2"));

    // A failing discovery finds nothing and reports its code.
    Load(QByteArray(g_pszLab) + "\n[discovery]\nerror = 0x10A network interface down\n");
    // The buffers still hold the names and answers of the first half, so a zero in the first byte
    // proves that the failing discovery cleared the slot.
    QCOMPARE(DrvLib_dwDiscovery(oVisa.vecPointers.data(), 8, 50, 5000), 0x10Au);
    QCOMPARE(oVisa.Entry(0).at(0), '\0');
    QCOMPARE(DrvLib_dwSendIDNRequest(oAnswers.vecPointers.data(), 8, 64), 0u);
    QCOMPARE(oAnswers.Entry(0).at(0), '\0');
}


// With the mapping on, mapped remote cards follow the local cards as devices
// of which only type and serial number can be read; an entry that names no
// card is left out.
void TstSimRemote::mappedRemoteCards()
{
    // Opening a file for writing creates the file but not its directory.
    QDir().mkpath(QFileInfo(QString::fromStdString(SetupFilePath())).path());
    QFile oSetup(QString::fromStdString(SetupFilePath()));
    QVERIFY(oSetup.open(QIODevice::WriteOnly | QIODevice::Truncate));
    oSetup.write("zelm driver setup file\n\n[Global]\nDevice Mapping = 1\n");
    oSetup.close();
    QVERIFY(SetupSectionExists("DevMap Remote", true));
    QVERIFY(SetupWriteString("DevMap Remote", "remote0", "TCPIP[0]::10.0.0.10::inst1::INSTR", true));
    // No inventory entry has this address, and the next value is no resource string. Both are
    // skipped without using up a device number, so remote3 becomes /dev/zelm2 and not /dev/zelm4.
    QVERIFY(SetupWriteString("DevMap Remote", "remote1", "TCPIP[0]::10.0.0.99::inst0::INSTR", true));
    QVERIFY(SetupWriteString("DevMap Remote", "remote2", "/dev/zelm0", true));
    QVERIFY(SetupWriteString("DevMap Remote", "remote3", "TCPIP::10.0.0.2::inst0::INSTR", true));
    // A card section with neither a lanbox nor a server key is a local card. It takes /dev/zelm0
    // ahead of the mapped ones.
    Load(QByteArray(g_pszLab) + "\n[card local0]\ntype = 0x074421\nserial = 70001\n");

    struct {
        const char* pszDevice;
        int64_t llSerial;
        int64_t llMappingState;
    } astDevices[] = {{"/dev/zelm0", 70001, 0}, {"/dev/zelm1", 71902, 2}, {"/dev/zelm2", 71350, 2}};
    for (const auto& st : astDevices) {
        drv_handle h = DrvLib_hOpen(st.pszDevice);
        QVERIFY2(h, st.pszDevice);
        QCOMPARE(Read(h, REG_SERIAL_NUMBER), st.llSerial);
        QCOMPARE(Read(h, REG_MAPPING_STATE), st.llMappingState);
        if (st.llMappingState == 2) {
            // The mask keeps the low 24 bits, which hold the type as the inventory gives it. The
            // serial number tells which of the two mapped cards is at hand.
            QCOMPARE(Read(h, REG_CARD_TYPE) & 0xFFFFFF, int64_t(st.llSerial == 71902 ? 0x074421 : 0x076511));
            uint32_t dwError = 0;
            Read(h, REG_FEATURES, &dwError);
            QCOMPARE(dwError, uint32_t(DRV_ERR_NOT_SUPPORTED));
        }
        DrvLib_vClose(h);
    }
    QVERIFY(!DrvLib_hOpen("/dev/zelm3"));
    QCOMPARE(LastError(), uint32_t(DRV_ERR_NO_DEVICE));

    // Switched off, the remote entries are not presented.
    DrvLib_vUnload();
    QVERIFY(SetupWriteInt("", "Device Mapping", 0, true));
    // Same inventory as before, so the vanished /dev/zelm1 can come only from the changed setting.
    Load(QByteArray(g_pszLab) + "\n[card local0]\ntype = 0x074421\nserial = 70001\n");
    QVERIFY(!DrvLib_hOpen("/dev/zelm1"));
    QFile::remove(QString::fromStdString(SetupFilePath()));
}

QTEST_GUILESS_MAIN(TstSimRemote)
#include "tst_simremote.moc"
