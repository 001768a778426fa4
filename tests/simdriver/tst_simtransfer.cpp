// The stand-in driver's transfer engine, driven the way the card jobs drive it:
// single transfers and rings through the sparse card memory, the hand-over of
// available/done bytes, every fault switch seen from the outside, the FIFO
// streaming of the speed test, the continuous buffer and the calibration run.
#include <QtTest>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <map>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "transfer/simtransfer.h"

// These tests check CSimTransfer from the outside through driver calls: a transfer is defined with
// a buffer, commands start, wait for and stop it, and two registers show and hand over the bytes
// of a ring. CEngine wraps the engine so that a call gives back one error code and leaves its text
// in a member. A table function supplies rows to the test of the same name, which builds a fresh
// engine from the row's settings. Ring tests keep one order: define, hand over data if it goes to
// the card, start, wait, hand back, stop. The calibration test shares two globals with its
// callback.
typedef std::map<std::string, std::string> XferConfig;
// Needed so that the map can travel through addColumn() and QFETCH. The macro takes a single
// argument, so the map has to come in under a typedef: the comma in its full type would split it
// in two.
Q_DECLARE_METATYPE(XferConfig)

namespace {

// Both sizes are 64-bit, so products such as 4 * GiB, which do not fit in 32 bits, stay exact.
const uint64_t MiB = uint64_t(1) << 20;
const uint64_t GiB = uint64_t(1) << 30;
// How much later than asked a timed wait may end on a loaded machine (a guard
// against a wait that does not end at its time, not a measure of speed).
const qint64 kLateMs = 10000;

// The engine with the register calls the program makes.
class CEngine {
public:
    CEngine(const XferConfig& rmapConfig, uint64_t qwMemSize) : m_oEngine(rmapConfig, qwMemSize) {}

    // Gives 0xFFFFFFFF when the engine does not take the register as its own, otherwise the
    // driver's code. dwErr starts with the same value, so a call that is accepted but leaves the
    // code unset is not taken for success.
    uint32_t Set(int32_t lRegister, int64_t llValue)
    {
        uint32_t dwErr = 0xFFFFFFFF;
        if (!m_oEngine.SetParam(lRegister, llValue, &dwErr, m_sText))
            return 0xFFFFFFFF;
        return dwErr;
    }
    // Same codes as Set(); rllValue is meaningful only when 0 comes back.
    uint32_t Get(int32_t lRegister, int64_t& rllValue)
    {
        uint32_t dwErr = 0xFFFFFFFF;
        if (!m_oEngine.GetParam(lRegister, &rllValue, &dwErr, m_sText))
            return 0xFFFFFFFF;
        return dwErr;
    }
    // Commands are writes to one register, so several bits can be joined in one call and share one
    // result.
    uint32_t Cmd(uint32_t dwCommand) { return Set(REG_COMMAND, dwCommand); }
    // -1 when the read fails.
    int64_t Avail()
    {
        int64_t ll = -1;
        // The error code is lost here. A test that needs it, such as fifoOverrun(), calls Get()
        // itself.
        return Get(REG_DATA_AVAIL_BYTES, ll) ? -1 : ll;
    }
    // dwNotify 0 defines a single transfer. Any other value defines a ring of qwLen bytes served
    // in blocks of dwNotify, which must divide qwLen. qwOffs is the byte address in the card
    // memory.
    uint32_t Def(uint32_t dwDir, uint32_t dwNotify, void* pv, uint64_t qwOffs, uint64_t qwLen)
    {
        return m_oEngine.DefTransfer(dwDir, dwNotify, pv, qwOffs, qwLen, m_sText);
    }
    // One whole-buffer transfer as the block method makes it.
    uint32_t Single(uint32_t dwDir, void* pv, uint64_t qwOffs, uint64_t qwLen)
    {
        // A refused definition is returned at once and nothing is started. Otherwise start and
        // wait go out in one command, so a result of 0 means that the whole buffer has been moved.
        uint32_t dwErr = Def(dwDir, 0, pv, qwOffs, qwLen);
        return dwErr ? dwErr : Cmd(CMD_DATA_STARTDMA | CMD_DATA_WAITDMA);
    }
    // Reset, memory-test mode and time-out, as the memory test starts a pass.
    void MemTestSetup(int64_t llTimeoutMs = 1000)
    {
        // A failed QCOMPARE marks the test as failed but returns from this helper only; the caller
        // goes on with its next line.
        QCOMPARE(Cmd(CMD_CARD_RESET), 0u);
        QCOMPARE(Set(REG_MEMORY_TEST_MODE, 1), 0u);
        QCOMPARE(Set(REG_TIMEOUT, llTimeoutMs), 0u);
    }

    // Public because some tests call Abort() and ConfigError() directly, for which there is no
    // register.
    CSimTransfer m_oEngine;
    // Text of the latest error. The wrapper does not clear it between calls, so a test that must
    // prove a new text clears it first.
    std::string m_sText;
};

// Word i is dwStart + i * 2654435761 modulo 2^32: from start 0 the words are 0, 2654435761,
// 1013904226 and so on. The factor is odd, so no value repeats within a block, and callers give
// each block its own start so that a block in the wrong place is noticed.
void FillWords(uint32_t* pdw, size_t nWords, uint32_t dwStart)
{
    for (size_t i = 0; i < nWords; ++i)
        pdw[i] = dwStart + static_cast<uint32_t>(i) * 2654435761u;
}

// The second number in statm counts resident pages, hence the page size as factor. The result is 0
// when the file cannot be opened or read.
uint64_t ResidentBytes()
{
    long lPages = 0, lResident = 0;
    FILE* pf = fopen("/proc/self/statm", "r");
    if (pf) {
        if (fscanf(pf, "%ld %ld", &lPages, &lResident) != 2)
            lResident = 0;
        fclose(pf);
    }
    return static_cast<uint64_t>(lResident) * static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
}

// Counts processor time of the calling thread only. Time spent asleep and the work of other
// threads do not show up, so a small difference across a wait means that the wait slept.
double ThreadCpuSeconds()
{
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec * 1e-9;
}

// Calibration callback recorder.
struct CALIBCALL {
    // Only whether a text came is kept, not the pointer, so nothing depends on how long the text
    // lives.
    bool bText;
    double dPercent;
};
// Global because the callback's signature has no room for a context pointer. calibration() empties
// it before each run; otherwise calls from the previous row would be counted too.
std::vector<CALIBCALL> g_vecCalibCalls;
// Zero-based number of the call that asks for the stop; -1 matches no call.
int g_lCalibStopAt = -1;

int32_t CalibCallback(const char* pszText, double dPercent)
{
    g_vecCalibCalls.push_back({pszText != nullptr, dPercent});
    // The call is already recorded, so size() - 1 is its own number. With g_lCalibStopAt = 2 the
    // third call finds 3 - 1 == 2 and returns 1, which ends the run.
    return static_cast<int>(g_vecCalibCalls.size()) - 1 == g_lCalibStopAt ? 1 : 0;
}

// A plain function pointer, so only lambdas without captures convert to it; what they use must
// come through the engine argument or have static storage.
typedef uint32_t (*Scenario)(CEngine&);

}  // namespace

// Stands outside the unnamed namespace because the macro specialises a template of the global
// namespace.
Q_DECLARE_METATYPE(Scenario)

class TstSimTransfer : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs the private slots in this order and calls a slot ending in _data first, once,
    // to build the rows. Test and table are tied by name alone, so both must be renamed together.
    void singleTransferRoundTrip_data();
    void singleTransferRoundTrip();
    void ringHandOver_data();
    void ringHandOver();
    void protocolErrors_data();
    void protocolErrors();
    void memoryFaults_data();
    void memoryFaults();
    void stall_data();
    void stall();
    void injectedWaitTimeout();
    void commandFailure_data();
    void commandFailure();
    void largeCardStaysSparse();
    void memoryLimit();
    void fifoStreaming_data();
    void fifoStreaming();
    void fifoOverrun_data();
    void fifoOverrun();
    void contBuf_data();
    void contBuf();
    void calibration_data();
    void calibration();
    void configErrors_data();
    void configErrors();
    void abortWakesBlockedWait();
};

void TstSimTransfer::singleTransferRoundTrip_data()
{
    QTest::addColumn<qulonglong>("memSize");
    // 64-bit, since offsets near the end of a 4 GiB card come close to 2^32 and their sums with
    // the length reach it.
    QTest::addColumn<qulonglong>("offset");
    QTest::addColumn<qulonglong>("length");

    QTest::newRow("start of a 4 GiB card") << qulonglong(4 * GiB) << qulonglong(0) << qulonglong(MiB);
    // The range ends with the last byte of the card, so the check behind the range is left out for
    // this row.
    QTest::newRow("end of a 4 GiB card") << qulonglong(4 * GiB) << qulonglong(4 * GiB - MiB) << qulonglong(MiB);
    // 100 bytes lie before the 2 MiB mark and 200 behind it, so one transfer has to be split over
    // two pieces of storage.
    QTest::newRow("unaligned, across a chunk border") << qulonglong(4 * GiB) << qulonglong(2 * MiB - 100)
                                                      << qulonglong(300);
    // Runs from 3 MiB + 4 to 8 MiB + 4: it begins and ends inside a chunk and covers whole ones
    // between.
    QTest::newRow("several chunks") << qulonglong(64 * MiB) << qulonglong(3 * MiB + 4) << qulonglong(5 * MiB);
}

void TstSimTransfer::singleTransferRoundTrip()
{
    QFETCH(qulonglong, memSize);
    QFETCH(qulonglong, offset);
    QFETCH(qulonglong, length);

    CEngine e({}, memSize);
    // The 0xEE filling makes a read that reports success without delivering data fail the
    // comparison.
    std::vector<uint8_t> vecOut(length), vecIn(length, 0xEE);
    // i * 7 alone would repeat every 256 bytes. i >> 9 adds one for each 512 bytes, so byte 0 is 0
    // and byte 512 is 1, and the pattern returns only after 128 KiB. Pieces swapped within that
    // distance are found.
    for (size_t i = 0; i < length; ++i)
        vecOut[i] = static_cast<uint8_t>(i * 7 + (i >> 9));
    QCOMPARE(e.Single(DIR_PCTOCARD, vecOut.data(), offset, length), 0u);
    // After a finished single transfer the available bytes give its full length.
    QCOMPARE(e.Avail(), int64_t(length));
    QCOMPARE(e.Single(DIR_CARDTOPC, vecIn.data(), offset, length), 0u);
    QVERIFY(vecIn == vecOut);

    // Memory around the written range was never written and reads as zero.
    std::vector<uint8_t> vecEdge(16, 0xEE);
    // The offset is unsigned: without this guard offset 0 would wrap round to a huge address.
    if (offset >= 16) {
        QCOMPARE(e.Single(DIR_CARDTOPC, vecEdge.data(), offset - 16, 16), 0u);
        QVERIFY(std::all_of(vecEdge.begin(), vecEdge.end(), [](uint8_t b) { return b == 0; }));
    }
    if (offset + length + 16 <= memSize) {
        QCOMPARE(e.Single(DIR_CARDTOPC, vecEdge.data(), offset + length, 16), 0u);
        QVERIFY(std::all_of(vecEdge.begin(), vecEdge.end(), [](uint8_t b) { return b == 0; }));
    }
}

// The rows have more blocks than the ring has places, so the position wraps: 6 blocks in 2 places
// go to 0, 1, 0, 1, 0, 1. Ring lengths must be multiples of the notify size.
void TstSimTransfer::ringHandOver_data()
{
    QTest::addColumn<uint>("notify");
    QTest::addColumn<uint>("ringLen");
    QTest::addColumn<int>("blocks");

    QTest::newRow("memory test: 1 MiB in 2 MiB") << uint(MiB) << uint(2 * MiB) << 6;
    QTest::newRow("4 KiB in 16 KiB") << 4096u << 16384u << 11;
    QTest::newRow("64 KiB in 256 KiB") << 65536u << 262144u << 9;
    // With a single place in the ring each block overwrites the one before it, so a block must be
    // taken completely before the next is filled.
    QTest::newRow("notify = buffer") << 65536u << 65536u << 3;
}

// The memory test's FIFO method: a ring towards the card filled block by block,
// then a ring from the card compared block by block; the card memory must hold
// the blocks one after the other.
void TstSimTransfer::ringHandOver()
{
    QFETCH(uint, notify);
    QFETCH(uint, ringLen);
    QFETCH(int, blocks);

    CEngine e({}, 64 * MiB);
    std::vector<uint32_t> vecRing(ringLen / 4);
    const size_t nBlockWords = notify / 4;
    e.MemTestSetup();

    QCOMPARE(e.Def(DIR_PCTOCARD, notify, vecRing.data(), 0, ringLen), 0u);
    QCOMPARE(e.Avail(), int64_t(ringLen));  // all of it free to fill
    // A hand-over of zero bytes before the start must be accepted.
    QCOMPARE(e.Set(REG_DATA_DONE_BYTES, 0), 0u);
    for (int b = 0; b < blocks; ++b) {
        // Position in words. Block 5 of 1 MiB in a 2 MiB ring: 5 MiB % 2 MiB = 1 MiB, so word
        // 262144.
        const size_t nPos = (uint64_t(b) * notify % ringLen) / 4;
        FillWords(vecRing.data() + nPos, nBlockWords, uint32_t(b * nBlockWords));
        // The block is filled first and handed over second, because from here on the card may read
        // it. The start comes only after the first block, so that the card finds data; later
        // passes wait for a free place.
        QCOMPARE(e.Set(REG_DATA_DONE_BYTES, notify), 0u);
        QCOMPARE(e.Cmd(b == 0 ? CMD_DATA_STARTDMA : CMD_DATA_WAITDMA), 0u);
    }
    QCOMPARE(e.Avail(), int64_t(ringLen));  // everything taken by the card
    // The ring must be stopped before the next definition, which is otherwise refused as out of
    // sequence.
    QCOMPARE(e.Cmd(CMD_DATA_STOPDMA), 0u);

    std::vector<uint32_t> vecExpected(nBlockWords);
    // Without this, words left over from the writing phase could pass for data read from the card.
    std::fill(vecRing.begin(), vecRing.end(), 0);
    QCOMPARE(e.Def(DIR_CARDTOPC, notify, vecRing.data(), 0, ringLen), 0u);
    // In this direction the count means filled bytes, so it is 0 before the start, where the ring
    // towards the card showed its full length.
    QCOMPARE(e.Avail(), int64_t(0));
    QCOMPARE(e.Cmd(CMD_DATA_STARTDMA | CMD_DATA_WAITDMA), 0u);
    for (int b = 0; b < blocks; ++b) {
        // At least one block, not exactly one: the card may already have filled further places.
        QVERIFY(e.Avail() >= int64_t(notify));
        const size_t nPos = (uint64_t(b) * notify % ringLen) / 4;
        FillWords(vecExpected.data(), nBlockWords, uint32_t(b * nBlockWords));
        QVERIFY2(std::equal(vecExpected.begin(), vecExpected.end(), vecRing.begin() + nPos),
                 qPrintable(QString("block %1").arg(b)));
        // Handed back only after the comparison, since the card may then overwrite the block. The
        // wait after the last block still succeeds because the 64 MiB card has more memory to
        // deliver.
        QCOMPARE(e.Set(REG_DATA_DONE_BYTES, notify), 0u);
        QCOMPARE(e.Cmd(CMD_DATA_WAITDMA), 0u);
    }
    QCOMPARE(e.Cmd(CMD_DATA_STOPDMA), 0u);

    // One linear read shows where the blocks ended up in the card memory, which the two rings
    // alone do not: an addressing error shared by both directions would cancel out.
    std::vector<uint32_t> vecAll(blocks * nBlockWords), vecAllExpected(blocks * nBlockWords);
    FillWords(vecAllExpected.data(), vecAllExpected.size(), 0);
    // The pattern starts anew in each block, as it did when the ring was filled, so the expected
    // data is built block by block.
    for (int b = 0; b < blocks; ++b)
        FillWords(vecAllExpected.data() + b * nBlockWords, nBlockWords, uint32_t(b * nBlockWords));
    QCOMPARE(e.Single(DIR_CARDTOPC, vecAll.data(), 0, uint64_t(blocks) * notify), 0u);
    QVERIFY(vecAll == vecAllExpected);
}

// A scenario returns the code of its decisive call, usually the last. Most set-up calls before it
// are not checked one by one.
void TstSimTransfer::protocolErrors_data()
{
    QTest::addColumn<qulonglong>("memSize");
    QTest::addColumn<Scenario>("scenario");
    QTest::addColumn<uint>("expected");

    // Static because the scenarios run after this function has returned and cannot capture
    // anything. 64 KiB covers the longest ring used here, 32768 bytes.
    static std::vector<uint8_t> s_vecBuf(64 * 1024);
    const qulonglong qwMem = 16 * MiB;

    // 16384 + 4 is more than the whole ring, so the value is too large however far the card has
    // got.
    QTest::newRow("more bytes handed back than available") << qwMem << Scenario([](CEngine& e) {
        e.Def(DIR_CARDTOPC, 4096, s_vecBuf.data(), 0, 16384);
        e.Cmd(CMD_DATA_STARTDMA);
        return e.Set(REG_DATA_DONE_BYTES, 16384 + 4);
    }) << uint(DRV_ERR_INVALID_VALUE);
    QTest::newRow("hand-back without a transfer") << qwMem << Scenario([](CEngine& e) {
        return e.Set(REG_DATA_DONE_BYTES, 4);
    }) << uint(SIMXFER_ERR_SEQUENCE);
    // A definition exists here, so the complaint is about the value, not about the sequence as in
    // the row before.
    QTest::newRow("hand-back in a single transfer") << qwMem << Scenario([](CEngine& e) {
        e.Def(DIR_CARDTOPC, 0, s_vecBuf.data(), 0, 4096);
        return e.Set(REG_DATA_DONE_BYTES, 4);
    }) << uint(DRV_ERR_INVALID_VALUE);
    QTest::newRow("wait without a transfer") << qwMem << Scenario([](CEngine& e) {
        return e.Cmd(CMD_DATA_WAITDMA);
    }) << uint(SIMXFER_ERR_SEQUENCE);
    QTest::newRow("DMA start without a transfer") << qwMem << Scenario([](CEngine& e) {
        return e.Cmd(CMD_DATA_STARTDMA);
    }) << uint(SIMXFER_ERR_SEQUENCE);
    // The data is handed over, but without a start nothing would ever move it. The wait must
    // report that rather than sleep.
    QTest::newRow("wait for a ring that was never started") << qwMem << Scenario([](CEngine& e) {
        e.Def(DIR_PCTOCARD, 4096, s_vecBuf.data(), 0, 16384);
        e.Set(REG_DATA_DONE_BYTES, 16384);
        return e.Cmd(CMD_DATA_WAITDMA);
    }) << uint(SIMXFER_ERR_SEQUENCE);
    QTest::newRow("new definition while a ring runs") << qwMem << Scenario([](CEngine& e) {
        e.Def(DIR_CARDTOPC, 4096, s_vecBuf.data(), 0, 16384);
        e.Cmd(CMD_DATA_STARTDMA);
        return e.Def(DIR_CARDTOPC, 4096, s_vecBuf.data(), 0, 16384);
    }) << uint(SIMXFER_ERR_SEQUENCE);
    // Counterpart of the row before: with the stop in between the same definition is accepted.
    QTest::newRow("new definition after the stop") << qwMem << Scenario([](CEngine& e) {
        e.Def(DIR_CARDTOPC, 4096, s_vecBuf.data(), 0, 16384);
        e.Cmd(CMD_DATA_STARTDMA);
        e.Cmd(CMD_DATA_STOPDMA);
        return e.Def(DIR_CARDTOPC, 4096, s_vecBuf.data(), 0, 16384);
    }) << 0u;
    QTest::newRow("the reset forgets the transfer") << qwMem << Scenario([](CEngine& e) {
        e.Def(DIR_CARDTOPC, 0, s_vecBuf.data(), 0, 4096);
        e.Cmd(CMD_CARD_RESET);
        return e.Cmd(CMD_DATA_STARTDMA);
    }) << uint(SIMXFER_ERR_SEQUENCE);
    QTest::newRow("null buffer") << qwMem << Scenario([](CEngine& e) {
        return e.Def(DIR_CARDTOPC, 0, nullptr, 0, 4096);
    }) << uint(DRV_ERR_INVALID_ARGUMENT);
    QTest::newRow("length 0") << qwMem << Scenario([](CEngine& e) {
        return e.Def(DIR_CARDTOPC, 0, s_vecBuf.data(), 0, 0);
    }) << uint(DRV_ERR_INVALID_ARGUMENT);
    QTest::newRow("direction 2") << qwMem << Scenario([](CEngine& e) {
        return e.Def(2, 0, s_vecBuf.data(), 0, 4096);
    }) << uint(DRV_ERR_INVALID_ARGUMENT);
    // 8192 is two blocks of 3000 and a rest of 2192.
    QTest::newRow("buffer not a multiple of the notify size") << qwMem << Scenario([](CEngine& e) {
        return e.Def(DIR_CARDTOPC, 3000, s_vecBuf.data(), 0, 8192);
    }) << uint(DRV_ERR_INVALID_ARGUMENT);
    // Begins 4 bytes before the end and is 8 long, so it goes 4 bytes past the memory.
    QTest::newRow("transfer past the end of the memory") << qwMem << Scenario([](CEngine& e) {
        return e.Def(DIR_PCTOCARD, 0, s_vecBuf.data(), 16 * MiB - 4, 8);
    }) << uint(DRV_ERR_INVALID_ARGUMENT);
    QTest::newRow("memory-test ring on a card without memory") << qulonglong(0) << Scenario([](CEngine& e) {
        e.Set(REG_MEMORY_TEST_MODE, 1);
        return e.Def(DIR_PCTOCARD, 4096, s_vecBuf.data(), 0, 8192);
    }) << uint(DRV_ERR_INVALID_ARGUMENT);
    // A memory-test stream ends with the card memory: no wrap to its start.
    QTest::newRow("memory-test ring written past the memory") << qwMem << Scenario([](CEngine& e) {
        e.MemTestSetup();
        // The ring is twice as long as the memory left: the first block of 16384 fits exactly, the
        // second would begin at the end of the card.
        uint32_t dwErr = e.Def(DIR_PCTOCARD, 16384, s_vecBuf.data(), 16 * MiB - 16384, 32768);
        // Stops at the first error. The row does not fix which of the calls gives the code, only
        // that it is this one.
        for (int i = 0; i < 2 && !dwErr; ++i) {
            dwErr = e.Set(REG_DATA_DONE_BYTES, 16384);
            if (!dwErr)
                dwErr = e.Cmd(i == 0 ? CMD_DATA_STARTDMA : CMD_DATA_WAITDMA);
        }
        return dwErr;
    }) << uint(DRV_ERR_INVALID_ARGUMENT);
    QTest::newRow("memory-test ring read past the memory") << qwMem << Scenario([](CEngine& e) {
        e.MemTestSetup();
        // Again only 16384 bytes are left on the card, so one block can be handed back and the
        // second never becomes available.
        uint32_t dwErr = e.Def(DIR_CARDTOPC, 16384, s_vecBuf.data(), 16 * MiB - 16384, 32768);
        if (!dwErr)
            dwErr = e.Cmd(CMD_DATA_STARTDMA | CMD_DATA_WAITDMA);
        if (!dwErr)
            dwErr = e.Set(REG_DATA_DONE_BYTES, 16384);
        if (!dwErr)
            dwErr = e.Cmd(CMD_DATA_WAITDMA);   // the stream's end: nothing to wait for
        // The marker 0xEEEEEEEE stands for a failure in an earlier step. Otherwise a definition
        // refused with the expected code would make the row pass for the wrong reason.
        return dwErr ? 0xEEEEEEEEu : e.Set(REG_DATA_DONE_BYTES, 16384);
    }) << uint(DRV_ERR_INVALID_ARGUMENT);
    QTest::newRow("unknown command bit") << qwMem << Scenario([](CEngine& e) {
        return e.Cmd(0x100);
    }) << uint(DRV_ERR_INVALID_VALUE);
    QTest::newRow("write to the available bytes") << qwMem << Scenario([](CEngine& e) {
        return e.Set(REG_DATA_AVAIL_BYTES, 0);
    }) << uint(DRV_ERR_ACCESS_MODE);
    QTest::newRow("read of the command word") << qwMem << Scenario([](CEngine& e) {
        int64_t ll;
        return e.Get(REG_COMMAND, ll);
    }) << uint(DRV_ERR_ACCESS_MODE);
    QTest::newRow("negative time-out") << qwMem << Scenario([](CEngine& e) {
        return e.Set(REG_TIMEOUT, -1);
    }) << uint(DRV_ERR_INVALID_VALUE);
    QTest::newRow("set-up without a channel") << qwMem << Scenario([](CEngine& e) {
        e.Set(REG_CHANNEL_ENABLE, 0);
        return e.Cmd(CMD_CARD_WRITESETUP);
    }) << uint(DRV_ERR_INVALID_VALUE);
    // Here 0xFFFFFFFF is the answer of Set() for a register that the engine does not take; it is
    // not a driver code.
    QTest::newRow("register of another part") << qwMem << Scenario([](CEngine& e) {
        return e.Set(REG_CARD_TYPE, 0);
    }) << 0xFFFFFFFFu;
}

void TstSimTransfer::protocolErrors()
{
    QFETCH(qulonglong, memSize);
    QFETCH(Scenario, scenario);
    QFETCH(uint, expected);

    CEngine e({}, memSize);
    QCOMPARE(scenario(e), expected);
    // Each real error must come with a text. Success and a register that was not taken need none.
    if (expected != 0 && expected != 0xFFFFFFFFu)
        QVERIFY(!e.m_sText.empty());
}

void TstSimTransfer::memoryFaults_data()
{
    QTest::addColumn<XferConfig>("config");
    QTest::addColumn<bool>("ring");            // read back through the FIFO method's ring
    QTest::addColumn<int>("errors");           // differing 32-bit words
    QTest::addColumn<qulonglong>("firstAddr"); // byte address of the first differing word
    QTest::addColumn<uint>("firstXor");

    // Each fault is read back both ways, as it must look the same whether a single transfer or a
    // ring delivers it.
    for (bool bRing : {false, true}) {
        const char* pszHow = bRing ? " (ring)" : " (single)";
        QTest::newRow(qPrintable(QString("no fault") + pszHow)) << XferConfig{} << bRing << 0 << qulonglong(0) << 0u;
        // The setting is address:bit. Bit 19 gives the difference 0x80000, and 0x100004 is the
        // second word of the second 1 MiB block.
        QTest::newRow(qPrintable(QString("flipped bit 19") + pszHow))
            << XferConfig{{"xfer.flipbit", "0x100004:19"}} << bRing << 1 << qulonglong(0x100004) << 0x80000u;
        // The first entry names no bit and is expected to flip bit 0, hence the difference 1.
        // 0x7FFFFC is the last word of the 8 MiB tested.
        QTest::newRow(qPrintable(QString("two flipped bits") + pszHow))
            << XferConfig{{"xfer.flipbit", "0x10, 0x7FFFFC:31"}} << bRing << 2 << qulonglong(0x10) << 1u;
        // The setting is address:count of words. 0x1FFFF0 lies 16 bytes before 2 MiB, so 4 words
        // are on one side of the border and 296 on the other. A bad word has all its bits
        // inverted.
        QTest::newRow(qPrintable(QString("300 bad words across a chunk border") + pszHow))
            << XferConfig{{"xfer.badwords", "0x1FFFF0:300"}} << bRing << 300 << qulonglong(0x1FFFF0) << 0xFFFFFFFFu;
        // 0xF00000 is 15 MiB: on the 16 MiB card, but behind the 8 MiB that the test reads.
        QTest::newRow(qPrintable(QString("bad words outside the tested range") + pszHow))
            << XferConfig{{"xfer.badwords", "0xF00000:10"}} << bRing << 0 << qulonglong(0) << 0u;
    }
}

// 8 MiB written with the block method, read back with either method.
void TstSimTransfer::memoryFaults()
{
    QFETCH(XferConfig, config);
    QFETCH(bool, ring);
    QFETCH(int, errors);
    QFETCH(qulonglong, firstAddr);
    QFETCH(uint, firstXor);

    const uint64_t qwTest = 8 * MiB;
    const size_t nBlockWords = MiB / 4;
    CEngine e(config, 16 * MiB);
    // Two blocks long because it serves as the ring; the single transfers use only its first half.
    std::vector<uint32_t> vecBuf(2 * nBlockWords), vecExpected(nBlockWords);
    e.MemTestSetup();
    for (uint64_t o = 0; o < qwTest; o += MiB) {
        // The block starts from its own word address, so data from another block does not compare
        // as equal.
        FillWords(vecBuf.data(), nBlockWords, uint32_t(o / 4));
        QCOMPARE(e.Single(DIR_PCTOCARD, vecBuf.data(), o, MiB), 0u);
    }

    int lErrors = 0;
    uint64_t qwFirst = 0;
    uint32_t dwFirstXor = 0;
    if (ring) {
        QCOMPARE(e.Def(DIR_CARDTOPC, MiB, vecBuf.data(), 0, 2 * MiB), 0u);
        QCOMPARE(e.Cmd(CMD_DATA_STARTDMA | CMD_DATA_WAITDMA), 0u);
    }
    for (uint64_t o = 0; o < qwTest; o += MiB) {
        const uint32_t* pdwRead = vecBuf.data();
        // The blocks alternate between the two halves of the ring: at 3 MiB, 3 % 2 = 1 selects the
        // second half.
        if (ring)
            pdwRead += (o / MiB) % 2 * nBlockWords;
        else
            QCOMPARE(e.Single(DIR_CARDTOPC, vecBuf.data(), o, MiB), 0u);
        FillWords(vecExpected.data(), nBlockWords, uint32_t(o / 4));
        for (size_t i = 0; i < nBlockWords; ++i) {
            // The count goes up only for differing words, since && skips the rest when they are
            // equal. The old count is 0 just once, so address and difference are taken from the
            // first error.
            if (pdwRead[i] != vecExpected[i] && lErrors++ == 0) {
                qwFirst = o + i * 4;
                dwFirstXor = pdwRead[i] ^ vecExpected[i];
            }
        }
        if (ring) {
            QCOMPARE(e.Set(REG_DATA_DONE_BYTES, MiB), 0u);
            QCOMPARE(e.Cmd(CMD_DATA_WAITDMA), 0u);
        }
    }
    QCOMPARE(lErrors, errors);
    // Rows without errors expect 0 here because both values keep their start value.
    QCOMPARE(qulonglong(qwFirst), firstAddr);
    QCOMPARE(uint(dwFirstXor), firstXor);
}

void TstSimTransfer::stall_data()
{
    QTest::addColumn<bool>("ring");
    QTest::newRow("ring towards the card stalls after 3 MiB") << true;
    QTest::newRow("single read stalls after 1 MiB + 512") << false;
}

// A stalled card: the available bytes stop growing and the next wait ends
// with the time-out code after about the configured time.
void TstSimTransfer::stall()
{
    QFETCH(bool, ring);

    const int64_t llTimeoutMs = 200;
    // The stall counts bytes over the transfers of one direction: for the single reads the first
    // takes 1 MiB and the second stops after 512 bytes.
    const uint64_t qwStall = ring ? 3 * MiB : MiB + 512;
    CEngine e({{"xfer.stall", std::to_string(qwStall)}, {"xfer.stall.dir", ring ? "write" : "read"}}, 16 * MiB);
    std::vector<uint8_t> vecBuf(2 * MiB, 0x5A);
    e.MemTestSetup(llTimeoutMs);

    QElapsedTimer oTimer;
    uint32_t dwErr = 0;
    uint64_t qwHanded = 0;
    if (ring) {
        QCOMPARE(e.Def(DIR_PCTOCARD, MiB, vecBuf.data(), 0, 2 * MiB), 0u);
        // Trace: the card takes 3 MiB, so the wait after the fourth hand-over still finds one free
        // block. After the fifth the ring is full and the wait runs out. The 8 only bounds the
        // loop should no error come.
        for (int b = 0; b < 8 && !dwErr; ++b) {
            QCOMPARE(e.Set(REG_DATA_DONE_BYTES, MiB), 0u);
            qwHanded += MiB;
            // Started anew in each pass, so that only the wait that fails is measured.
            oTimer.start();
            dwErr = e.Cmd(b == 0 ? CMD_DATA_STARTDMA : CMD_DATA_WAITDMA);
        }
        QCOMPARE(qwHanded, qwStall + 2 * MiB);  // the card took 3 MiB, the ring holds 2 more
    } else {
        QCOMPARE(e.Single(DIR_PCTOCARD, vecBuf.data(), 0, 2 * MiB), 0u);  // writing is not stalled
        QCOMPARE(e.Single(DIR_CARDTOPC, vecBuf.data(), 0, MiB), 0u);
        oTimer.start();
        dwErr = e.Single(DIR_CARDTOPC, vecBuf.data(), MiB, MiB);
    }
    const qint64 llElapsed = oTimer.elapsed();
    QCOMPARE(dwErr, uint32_t(DRV_ERR_TIMEOUT));
    QVERIFY(!e.m_sText.empty());
    // 5 ms are allowed below the configured time for timer rounding.
    QVERIFY2(llElapsed >= llTimeoutMs - 5 && llElapsed < llTimeoutMs + kLateMs, qPrintable(QString::number(llElapsed)));

    // Read twice with a pause between to show that the count stands still. The ring has 0 bytes
    // free; the read has received 512.
    const int64_t llBefore = e.Avail();
    QTest::qSleep(50);
    QCOMPARE(e.Avail(), llBefore);
    QCOMPARE(llBefore, int64_t(ring ? 0 : 512));
}

// The third wait of the handle runs into its time-out, the others do not.
void TstSimTransfer::injectedWaitTimeout()
{
    const int64_t llTimeoutMs = 150;
    CEngine e({{"xfer.timeout.wait", "3"}}, 16 * MiB);
    std::vector<uint8_t> vecBuf(4096);
    e.MemTestSetup(llTimeoutMs);
    for (int lWait = 1; lWait <= 4; ++lWait) {
        QElapsedTimer oTimer;
        oTimer.start();
        // Each Single() makes one wait and MemTestSetup() makes none, so lWait is also the number
        // of the wait. The fourth pass shows that a time-out does not spoil the next transfer.
        const uint32_t dwErr = e.Single(DIR_PCTOCARD, vecBuf.data(), 0, vecBuf.size());
        if (lWait != 3) {
            QCOMPARE(dwErr, 0u);
            continue;
        }
        QCOMPARE(dwErr, uint32_t(DRV_ERR_TIMEOUT));
        QVERIFY2(oTimer.elapsed() >= llTimeoutMs - 5 && oTimer.elapsed() < llTimeoutMs + kLateMs,
                 qPrintable(QString::number(oTimer.elapsed())));
    }
}

void TstSimTransfer::commandFailure_data()
{
    QTest::addColumn<XferConfig>("config");
    QTest::addColumn<QList<uint>>("results");  // of four single transfers in a row

    // 0x30000 is matched by the joined start and wait command of Single(). Without an "nth" entry
    // each occurrence fails.
    const XferConfig mapBase = {{"xfer.cmdfail", "0x30000"}, {"xfer.cmdfail.code", "268"},
                                {"xfer.cmdfail.text", "clock section not locked"}};
    // Code and text are left out, so the engine's own code is expected with some text that is not
    // empty.
    const XferConfig mapNoCode = {{"xfer.cmdfail", "0x30000"}, {"xfer.cmdfail.nth", "4"}};
    XferConfig mapSecond = mapBase;
    mapSecond["xfer.cmdfail.nth"] = "2";
    XferConfig mapOther = mapBase;
    mapOther["xfer.cmdfail"] = "0x40000";

    QTest::newRow("second occurrence") << mapSecond << QList<uint>{0, 268, 0, 0};
    QTest::newRow("every occurrence") << mapBase << QList<uint>{268, 268, 268, 268};
    QTest::newRow("default code") << mapNoCode << QList<uint>{0, 0, 0, uint(SIMXFER_ERR_INJECTED)};
    QTest::newRow("other command word") << mapOther << QList<uint>{0, 0, 0, 0};
}

void TstSimTransfer::commandFailure()
{
    QFETCH(XferConfig, config);
    QFETCH(QList<uint>, results);

    CEngine e(config, 16 * MiB);
    std::vector<uint8_t> vecBuf(4096);
    for (uint dwExpected : results) {
        // Cleared so that a text from an earlier transfer cannot satisfy the check of this one.
        e.m_sText.clear();
        QCOMPARE(e.Single(DIR_PCTOCARD, vecBuf.data(), 0, vecBuf.size()), dwExpected);
        if (dwExpected == 268)
            QCOMPARE(e.m_sText, std::string("clock section not locked"));
        else if (dwExpected)
            QVERIFY(!e.m_sText.empty());
    }
}

// A card that claims 4 GiB costs only the chunks that were written.
void TstSimTransfer::largeCardStaysSparse()
{
    const uint64_t qwRssBefore = ResidentBytes();
    {
        CEngine e({}, 4 * GiB);
        std::vector<uint8_t> vecOut(MiB, 0xA5), vecIn(MiB);
        // 16 steps of 256 MiB, each writing 1 MiB at an odd address: 16 MiB of data spread over
        // the whole 4 GiB.
        for (uint64_t o = 0; o < 4 * GiB; o += 256 * MiB) {
            QCOMPARE(e.Single(DIR_PCTOCARD, vecOut.data(), o + 12345, MiB), 0u);
            QCOMPARE(e.Single(DIR_CARDTOPC, vecIn.data(), o + 12345, MiB), 0u);
            QVERIFY(vecIn == vecOut);
        }
        // The last step above starts at 3840 MiB, so the final MiB of the card is untouched. The
        // ones in the buffer prove that the zeros come from the read.
        std::vector<uint8_t> vecTail(MiB, 1);  // never written: zero, and still nothing stored
        QCOMPARE(e.Single(DIR_CARDTOPC, vecTail.data(), 4 * GiB - MiB, MiB), 0u);
        QVERIFY(std::all_of(vecTail.begin(), vecTail.end(), [](uint8_t b) { return b == 0; }));
        // Taken while the engine is still alive, as its memory may be given back at the end of the
        // block. The limit of 256 MiB is far above the data written and far below 4 GiB.
        const uint64_t qwGrowth = ResidentBytes() - qwRssBefore;
        QVERIFY2(qwGrowth < 256 * MiB, qPrintable(QString("resident growth %1 MiB").arg(qwGrowth >> 20)));
    }
}

// Storing beyond the limit fails clearly; what is stored stays usable.
void TstSimTransfer::memoryLimit()
{
    CEngine e({{"xfer.memlimit", "4M"}}, 64 * MiB);
    std::vector<uint8_t> vecBuf(MiB, 0x11);
    // Two writes of 1 MiB use up the limit of 4 MiB because storage is counted in whole chunks:
    // one for address 0, one for 2 MiB. The write at 4 MiB would need a third.
    QCOMPARE(e.Single(DIR_PCTOCARD, vecBuf.data(), 0, MiB), 0u);
    QCOMPARE(e.Single(DIR_PCTOCARD, vecBuf.data(), 2 * MiB, MiB), 0u);
    QCOMPARE(e.Single(DIR_PCTOCARD, vecBuf.data(), 4 * MiB, MiB), uint32_t(SIMXFER_ERR_MEMLIMIT));
    QVERIFY(e.m_sText.find("xfer.memlimit") != std::string::npos);
    QCOMPARE(e.Cmd(CMD_DATA_STOPDMA), 0u);
    // Succeeds although the limit is reached: this range lies in the chunk that the first write
    // created.
    QCOMPARE(e.Single(DIR_PCTOCARD, vecBuf.data(), MiB, MiB), 0u);
    QCOMPARE(e.Single(DIR_CARDTOPC, vecBuf.data(), 60 * MiB, MiB), 0u);  // reading costs nothing
}

void TstSimTransfer::fifoStreaming_data()
{
    // Handed to the engine as its direction constant and compared with DIR_CARDTOPC to choose the
    // order of set-up.
    QTest::addColumn<uint>("dir");
    QTest::addColumn<uint>("notify");
    QTest::addColumn<XferConfig>("config");
    QTest::addColumn<qulonglong>("total");
    // Lower bound for the paced rows. 20 MiB take about 105 ms at 200 million bytes per second and
    // 100 ms at 200 MiB per second, so 90 leaves some margin.
    QTest::addColumn<int>("minMs");

    QTest::newRow("from the card, 4 KiB, unpaced") << 1u << 4096u << XferConfig{} << qulonglong(64 * MiB) << 0;
    QTest::newRow("to the card, 64 KiB, unpaced") << 0u << 65536u << XferConfig{} << qulonglong(64 * MiB) << 0;
    QTest::newRow("from the card, paced 200 MB/s")
        << 1u << 65536u << XferConfig{{"xfer.rate.read", "200M"}} << qulonglong(20 * MiB) << 90;
    QTest::newRow("to the card, paced 200 MB/s")
        << 0u << 65536u << XferConfig{{"xfer.rate.write", "200M"}} << qulonglong(20 * MiB) << 90;
}

// The speed test's FIFO streaming, with its set-up, pre-fill and stop.
void TstSimTransfer::fifoStreaming()
{
    QFETCH(uint, dir);
    QFETCH(uint, notify);
    QFETCH(XferConfig, config);
    QFETCH(qulonglong, total);
    QFETCH(int, minMs);

    CEngine e(config, 512 * MiB);
    const uint64_t qwLen = 4 * uint64_t(notify);
    std::vector<uint8_t> vecBuf(qwLen);
    QCOMPARE(e.Cmd(CMD_CARD_RESET), 0u);
    QCOMPARE(e.Set(REG_BUS_TEST_MODE, 1), 0u);
    QCOMPARE(e.Set(REG_TIMEOUT, 1000), 0u);
    QCOMPARE(e.Set(REG_CHANNEL_ENABLE, 0xF), 0u);
    QCOMPARE(e.Set(REG_RUN_MODE, dir == DIR_CARDTOPC ? 16 : 2048), 0u);

    QElapsedTimer oTimer;
    oTimer.start();
    // The two directions need different orders. From the card, set-up comes first and one command
    // starts card and transfer. To the card, the ring is filled and the transfer runs before the
    // card starts, so that data is waiting for it.
    if (dir == DIR_CARDTOPC) {
        QCOMPARE(e.Cmd(CMD_CARD_WRITESETUP), 0u);
        QCOMPARE(e.Def(DIR_CARDTOPC, notify, vecBuf.data(), 0, qwLen), 0u);
        QCOMPARE(e.Cmd(CMD_CARD_START | CMD_CARD_ENABLETRIGGER | CMD_DATA_STARTDMA), 0u);
    } else {
        QCOMPARE(e.Def(DIR_PCTOCARD, notify, vecBuf.data(), 0, qwLen), 0u);
        QCOMPARE(e.Cmd(CMD_CARD_WRITESETUP), 0u);
        QCOMPARE(e.Set(REG_DATA_DONE_BYTES, int64_t(qwLen)), 0u);
        QCOMPARE(e.Cmd(CMD_DATA_STARTDMA), 0u);
        // One more ring length is handed over as places become free, that is four blocks. A wait
        // that leaves less than a block free is repeated without being counted.
        for (uint64_t qwFilled = 0; qwFilled < qwLen;) {
            QCOMPARE(e.Cmd(CMD_DATA_WAITDMA), 0u);
            if (e.Avail() < int64_t(notify))
                continue;
            QCOMPARE(e.Set(REG_DATA_DONE_BYTES, notify), 0u);
            qwFilled += notify;
        }
        QCOMPARE(e.Cmd(CMD_CARD_START | CMD_CARD_ENABLETRIGGER), 0u);
    }
    uint64_t qwTotal = 0;
    while (qwTotal < total) {
        QCOMPARE(e.Cmd(CMD_DATA_WAITDMA), 0u);
        const int64_t llAvail = e.Avail();
        // A successful wait promises at least one block, and no more than the ring can ever be
        // available.
        QVERIFY(llAvail >= int64_t(notify) && llAvail <= int64_t(qwLen));
        // Takes all that is there, so the sum may pass the total by less than one ring length.
        qwTotal += uint64_t(llAvail);
        QCOMPARE(e.Set(REG_DATA_DONE_BYTES, llAvail), 0u);
    }
    QCOMPARE(e.Cmd(CMD_CARD_STOP | CMD_DATA_STOPDMA), 0u);
    QVERIFY2(oTimer.elapsed() >= minMs, qPrintable(QString::number(oTimer.elapsed())));
}

void TstSimTransfer::fifoOverrun_data()
{
    QTest::addColumn<uint>("dir");
    QTest::addColumn<bool>("busTestMode");
    QTest::addColumn<uint>("expected");

    QTest::newRow("from the card: overrun") << 1u << false << uint(SIMXFER_ERR_OVERRUN);
    QTest::newRow("to the card: underrun") << 0u << false << uint(SIMXFER_ERR_OVERRUN);
    QTest::newRow("bus test mode never overruns") << 1u << true << 0u;
}

// A card that runs at 1 GB/s with a 1 MiB FIFO, and a program that stops
// serving the buffer for 30 ms.
void TstSimTransfer::fifoOverrun()
{
    QFETCH(uint, dir);
    QFETCH(bool, busTestMode);
    QFETCH(uint, expected);

    // In 30 ms a card at 1 GB/s moves about 30 MB, while a 1 MiB FIFO lasts for about 1 ms. The
    // pause is far longer than the buffers can cover.
    CEngine e({{"xfer.fifo.rate", "1G"}, {"xfer.fifo.size", "1M"}}, 512 * MiB);
    std::vector<uint8_t> vecBuf(16384);
    QCOMPARE(e.Cmd(CMD_CARD_RESET), 0u);
    QCOMPARE(e.Set(REG_BUS_TEST_MODE, busTestMode ? 1 : 0), 0u);
    QCOMPARE(e.Def(dir, 4096, vecBuf.data(), 0, vecBuf.size()), 0u);
    // The ring towards the card starts empty and must be handed over before the start.
    if (dir == DIR_PCTOCARD)
        QCOMPARE(e.Set(REG_DATA_DONE_BYTES, int64_t(vecBuf.size())), 0u);
    QCOMPARE(e.Cmd(CMD_CARD_START | CMD_CARD_ENABLETRIGGER | CMD_DATA_STARTDMA), 0u);
    QTest::qSleep(30);
    int64_t llAvail = -1;
    // Get() instead of Avail(), because the error code itself is what is checked.
    QCOMPARE(e.Get(REG_DATA_AVAIL_BYTES, llAvail), expected);
    if (expected) {
        QVERIFY(!e.m_sText.empty());
        QCOMPARE(e.Cmd(CMD_DATA_WAITDMA), expected);  // reported until the stop
        // The stop itself must succeed although the error is still pending.
        QCOMPARE(e.Cmd(CMD_CARD_STOP | CMD_DATA_STOPDMA), 0u);
    } else {
        // In bus test mode the ring just fills up and waits, so all of its 16384 bytes are
        // available.
        QCOMPARE(llAvail, int64_t(vecBuf.size()));
    }
}

void TstSimTransfer::contBuf_data()
{
    QTest::addColumn<XferConfig>("config");
    QTest::addColumn<uint>("expected");
    QTest::addColumn<qulonglong>("length");

    QTest::newRow("64 MiB") << XferConfig{{"contbuf", "64M"}} << 0u << qulonglong(64 * MiB);
    QTest::newRow("odd size") << XferConfig{{"contbuf", "1000"}} << 0u << qulonglong(1000);
    QTest::newRow("none") << XferConfig{} << 0u << qulonglong(0);
    // Q is not a unit that the engine knows; the call must fail instead of returning a buffer of
    // some other size.
    QTest::newRow("bad value") << XferConfig{{"contbuf", "64Q"}} << uint(SIMXFER_ERR_CONFIG) << qulonglong(0);
}

void TstSimTransfer::contBuf()
{
    QFETCH(XferConfig, config);
    QFETCH(uint, expected);
    QFETCH(qulonglong, length);

    CSimTransfer oEngine(config, 16 * MiB);
    std::string sText;
    // Pointer and length start with values that are wrong for each row, so the row without a
    // buffer passes only if the call really writes null and 0.
    void* pv = reinterpret_cast<void*>(1);
    uint64_t qwLen = 1;
    QCOMPARE(oEngine.GetContBuf(&pv, &qwLen, sText), expected);
    if (expected) {
        QVERIFY(!sText.empty());
        return;
    }
    QCOMPARE(qulonglong(qwLen), length);
    QCOMPARE(pv == nullptr, length == 0);
    if (!pv)
        return;
    // Writing the first and the last byte shows that the buffer is usable over its full length.
    static_cast<uint8_t*>(pv)[0] = 1;
    static_cast<uint8_t*>(pv)[length - 1] = 2;
    void* pvAgain = nullptr;
    QCOMPARE(oEngine.GetContBuf(&pvAgain, &qwLen, sText), 0u);
    QCOMPARE(pvAgain, pv);  // the same buffer while the handle lives
    QCOMPARE(static_cast<uint8_t*>(pvAgain)[length - 1], uint8_t(2));
}

void TstSimTransfer::calibration_data()
{
    QTest::addColumn<XferConfig>("config");
    QTest::addColumn<bool>("fixedArgs");
    QTest::addColumn<int>("stopAt");
    QTest::addColumn<uint>("expected");
    QTest::addColumn<int>("calls");

    // A step time of 1 ms keeps the runs short; the number of steps is unaffected.
    const XferConfig mapFast = {{"calib.stepms", "1"}};
    XferConfig mapFail = mapFast, mapFailAtOnce = mapFast;
    // Without a percentage the failure is expected at 50 %, after three calls. With 0 below it
    // comes before the first call.
    mapFail["calib.fail"] = "304";
    mapFailAtOnce["calib.fail"] = "304";
    mapFailAtOnce["calib.fail.percent"] = "0";

    QTest::newRow("whole run") << mapFast << true << -1 << 0u << 7;
    QTest::newRow("callback stops at the third step") << mapFast << true << 2 << uint(SIMXFER_ERR_ABORTED) << 3;
    QTest::newRow("failure at 50 %") << mapFail << true << -1 << 304u << 3;
    QTest::newRow("failure before the first step") << mapFailAtOnce << true << -1 << 304u << 0;
    // The arguments are checked before the run begins, so the callback is not called at all.
    QTest::newRow("wrong fixed arguments") << mapFast << false << -1 << uint(DRV_ERR_INVALID_VALUE) << 0;
}

void TstSimTransfer::calibration()
{
    QFETCH(XferConfig, config);
    QFETCH(bool, fixedArgs);
    QFETCH(int, stopAt);
    QFETCH(uint, expected);
    QFETCH(int, calls);

    CSimTransfer oEngine(config, 16 * MiB);
    std::string sText;
    g_vecCalibCalls.clear();
    g_lCalibStopAt = stopAt;
    const uint32_t dwErr = oEngine.Calibration(CALIB_FIXED_ARG64, fixedArgs ? CALIB_FIXED_ARG32 : 0, -1, 0,
                                               CalibCallback, sText);
    QCOMPARE(dwErr, expected);
    QCOMPARE(int(g_vecCalibCalls.size()), calls);
    // A text must be there exactly when the run failed; the stop through the callback counts as a
    // failure too.
    QCOMPARE(sText.empty(), expected == 0);
    // Progress must grow strictly. Starting at 1 also covers runs with no call or just one.
    for (size_t i = 1; i < g_vecCalibCalls.size(); ++i)
        QVERIFY(g_vecCalibCalls[i].dPercent > g_vecCalibCalls[i - 1].dPercent);
    if (expected == 0) {
        QCOMPARE(g_vecCalibCalls.back().dPercent, 100.0);
        // At least one call comes with a null text, so a callback has to cope with that.
        QVERIFY(std::any_of(g_vecCalibCalls.begin(), g_vecCalibCalls.end(),
                            [](const CALIBCALL& r) { return !r.bText; }));
    }
    if (expected == 304)
        for (const CALIBCALL& r : g_vecCalibCalls)
            QVERIFY(r.dPercent < 50);
}

void TstSimTransfer::configErrors_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("bad");

    QTest::newRow("flipped bit not a number") << "xfer.flipbit" << "zz" << true;
    // Bits of a 32-bit word go from 0 to 31, so 32 is the first index refused.
    QTest::newRow("flipped bit index too large") << "xfer.flipbit" << "0x100:32" << true;
    QTest::newRow("bad words not word aligned") << "xfer.badwords" << "0x3:2" << true;
    QTest::newRow("stall direction") << "xfer.stall.dir" << "sideways" << true;
    QTest::newRow("rate with a unit of its own") << "xfer.rate.read" << "fast" << true;
    QTest::newRow("percentage above 100") << "calib.fail.percent" << "101" << true;
    // An unknown key with the engine's own prefix is an error, while "serial" in the next row,
    // which has no such prefix, is left alone.
    QTest::newRow("misspelt key of the engine") << "xfer.stal" << "1M" << true;
    QTest::newRow("key of another part") << "serial" << "12345" << false;
    QTest::newRow("good rate") << "xfer.rate.write" << "1.5G" << false;
}

// A bad key makes every transfer call fail with a text that names the key.
void TstSimTransfer::configErrors()
{
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(bool, bad);

    CEngine e({{key.toStdString(), value.toStdString()}}, 16 * MiB);
    std::vector<uint8_t> vecBuf(4096);
    // Asked before any transfer call: the settings are already checked when the engine is built.
    QCOMPARE(e.m_oEngine.ConfigError().empty(), !bad);
    QCOMPARE(e.Def(DIR_PCTOCARD, 0, vecBuf.data(), 0, vecBuf.size()), bad ? uint32_t(SIMXFER_ERR_CONFIG) : 0u);
    if (bad)
        QVERIFY2(e.m_sText.find(key.toStdString()) != std::string::npos, e.m_sText.c_str());
}

// A wait without time-out on a stalled card sleeps (no spinning) until the
// handle is aborted from another thread.
void TstSimTransfer::abortWakesBlockedWait()
{
    // A stall after 0 bytes means that the read never receives anything, so only the abort can end
    // the wait.
    CEngine e({{"xfer.stall", "0"}}, 16 * MiB);
    std::vector<uint8_t> vecBuf(4096);
    // Time-out 0 means waiting without limit.
    QCOMPARE(e.Set(REG_TIMEOUT, 0), 0u);
    // Started before the aborter, so the abort comes 300 ms or more into the
    // measured time however late this thread gets to the wait.
    QElapsedTimer oTimer;
    oTimer.start();
    std::thread oAborter([&e] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        e.m_oEngine.Abort();
    });
    const double dCpuBefore = ThreadCpuSeconds();
    const uint32_t dwErr = e.Single(DIR_CARDTOPC, vecBuf.data(), 0, vecBuf.size());
    const double dCpu = ThreadCpuSeconds() - dCpuBefore;
    // The join comes before the checks. A failed check returns from the test, and destroying a
    // thread that is still joinable would end the whole program.
    oAborter.join();
    QCOMPARE(dwErr, uint32_t(SIMXFER_ERR_CLOSED));
    QVERIFY2(oTimer.elapsed() >= 300 && oTimer.elapsed() < 300 + kLateMs, qPrintable(QString::number(oTimer.elapsed())));
    // The wait lasts about 300 ms. A loop that spins would use most of that as processor time, a
    // sleeping one almost none, so 50 ms tells them apart.
    QVERIFY2(dCpu < 0.05, qPrintable(QString::number(dCpu)));
    // The abort is lasting: a new definition is refused with the same code.
    QCOMPARE(e.Def(DIR_CARDTOPC, 0, vecBuf.data(), 0, vecBuf.size()), uint32_t(SIMXFER_ERR_CLOSED));
}

// Supplies main() with a QCoreApplication, so no display is needed. The moc file below has to be
// included because the Q_OBJECT class is declared in a source file, not in a header.
QTEST_GUILESS_MAIN(TstSimTransfer)
#include "tst_simtransfer.moc"
