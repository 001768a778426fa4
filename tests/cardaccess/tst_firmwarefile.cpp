// Firmware files: the header readers and the full reader on files the writer
// makes (intact and broken), the codec's known answers, and the round trip.
#include <QtTest>

#include <cstring>
#include <sys/stat.h>

#include "firmwarefile/firmwarecodec.h"
#include "firmwarefile/firmwarefile.h"
#include "firmwarefile/firmwarewriter.h"

// Builds firmware files in memory with the writer, damages some of them, and checks what the
// readers make of them. Most tests start from the plan of Tagged or from MakeFixedPlan, turn it
// into bytes, and pass these to Read, which runs the header reader and the full loader on the same
// data. The expected codes often differ, because the header reader stops before the steps. The
// file-based functions are then held against the buffer-based ones, and the codec against fixed
// values. Images belong to the caller, but a new load through the same pointer frees the old one.
Q_DECLARE_METATYPE(std::vector<uint8_t>)

namespace {

// Preset in each info field, so that a field the reader left alone can be told from one it set to
// 0.
const uint32_t UNTOUCHED = 0xDEADBEEF;

std::vector<uint8_t> Bytes(const FWWRITEPLAN& st) { return MakeFirmwareFile(st); }

// The tests change this plan by position: entry 1 of vecTags holds the component id and entry 3
// the step count of section A. Reordering the tags would make those rows test something else.
FWWRITEPLAN Tagged(int lStepsA = 3, int lStepsB = 2)
{
    return MakeTaggedPlan(20, 1122, 0x0D0000, 9000, 12, MakeFirmwareSteps(lStepsA, 70, 1), MakeFirmwareSteps(lStepsB, 70, 2));
}

std::vector<uint8_t> Cut(std::vector<uint8_t> vec, size_t n)
{
    // A length beyond the end leaves the file whole instead of padding it with zeros.
    vec.resize(std::min(n, vec.size()));
    return vec;
}

std::vector<uint8_t> Flip(std::vector<uint8_t> vec, size_t nOffset)
{
    // Changes one bit; nOffset must lie inside the file, as it is not checked.
    vec[nOffset] ^= 0x10;
    return vec;
}

// Size of identifier, header and check word 1 of a plan.
size_t HeaderBytes(const FWWRITEPLAN& st)
{
    // Without steps the file is identifier, header and the two check words, so taking off the 4
    // bytes of check word 2 gives the offset where the steps begin. The tags still state their old
    // step counts, which keeps the header size unchanged.
    FWWRITEPLAN stHeader = st;
    stHeader.avecSteps[0].clear();
    stHeader.avecSteps[1].clear();
    return Bytes(stHeader).size() - 4;
}

// Codes of the header reader and of the full loader for the same bytes, with the fields the header
// reader filled in.
struct RESULT {
    uint32_t dwBuffer, dwLoad;
    FWFILEINFO stInfo;
};

RESULT Read(const std::vector<uint8_t>& vec)
{
    RESULT r;
    r.stInfo = {UNTOUCHED, UNTOUCHED, UNTOUCHED, UNTOUCHED, UNTOUCHED};
    // An empty file is an image of no bytes, not a missing one.
    static const char s_cEmpty = 0;
    // data() of an empty vector may be null, and a null buffer is reported as FWERR_NOT_FOUND
    // instead of FWERR_READ.
    const char* pc = vec.empty() ? &s_cEmpty : reinterpret_cast<const char*>(vec.data());
    r.dwBuffer = ReadFirmwareBufferInfo(pc, vec.size(), &r.stInfo);
    FWIMAGE* pstImage = nullptr;
    r.dwLoad = LoadFirmwareBuffer(&pstImage, pc, vec.size());
    // Success must come with an image and failure with a null pointer. A mismatch becomes a code
    // that no test expects, so every caller of Read checks this rule too.
    if ((r.dwLoad == 0) != (pstImage != nullptr))
        r.dwLoad = 0xBAD;
    FreeFirmwareImage(pstImage);
    return r;
}

} // namespace

class TestFirmwareFile : public QObject {
    Q_OBJECT

private slots:
    void readers_data();
    void readers();
    void fileReaderAgreesWithBuffer();
    void everyChangedWordIsNoticed_data();
    void everyChangedWordIsNoticed();
    void everyCutIsNoticed();
    void knownAnswers();
    void roundTrip_data();
    void roundTrip();
    void imageAccess();
    void errorTexts();
    void fileErrors();
};

void TestFirmwareFile::readers_data()
{
    QTest::addColumn<std::vector<uint8_t>>("vecFile");
    QTest::addColumn<uint>("dwHeader");
    QTest::addColumn<uint>("dwLoad");
    QTest::addColumn<uint>("dwComponent");
    QTest::addColumn<uint>("dwMinDriver");

    const FWWRITEPLAN stTagged = Tagged();
    QTest::newRow("tagged") << Bytes(stTagged) << 0u << 0u << 1122u << 9000u;
    QTest::newRow("fixed leaves tags 6 and 7 alone")
        << Bytes(MakeFixedPlan(20, 3, 0x120000, MakeFirmwareSteps(4, 33, 5))) << 0u << 0u << 3u << UNTOUCHED;

    FWWRITEPLAN st = stTagged;
    st.vecTags[1].second = {1144, 7, 8};
    QTest::newRow("tag of three words gives its first") << Bytes(st) << 0u << 0u << 1144u << 9000u;
    st = stTagged;
    // A tag with no words must leave its field as it was, not set it to 0.
    st.vecTags[1].second = {};
    QTest::newRow("tag without words") << Bytes(st) << 0u << 0u << UNTOUCHED << 9000u;
    st = stTagged;
    st.vecTags.insert(st.vecTags.begin() + 2, {99, {1, 2}});
    QTest::newRow("unknown tag") << Bytes(st) << 13u << 13u << 1122u << 9000u;
    st = stTagged;
    st.bNoEndTag = true;
    // HeaderBytes includes check word 1; 4 bytes less ends the file right after the last tag
    // entry, where the reader still looks for another.
    QTest::newRow("no end tag, file ends") << Cut(Bytes(st), HeaderBytes(st) - 4) << 12u << 12u << 1122u << 9000u;
    st = stTagged;
    // Fills the list exactly to the limit, which must still load; the single entry added after
    // that gives code 7.
    while (st.vecTags.size() < FWIMAGE_MAX_TAG_ENTRIES)
        st.vecTags.push_back({FWTAG_MIN_BASE, {12}});
    QTest::newRow("31 entries") << Bytes(st) << 0u << 0u << 1122u << 9000u;
    st.vecTags.push_back({FWTAG_MIN_BASE, {12}});
    QTest::newRow("32 entries") << Bytes(st) << 7u << 7u << 1122u << 9000u;
    st = stTagged;
    st.vecTags.push_back({FWTAG_MIN_BASE, {}});
    st.vecTags.back().second.resize(1000);
    // Keeps 40 words after the 21 identifier bytes, 181 bytes in all, while the last tag claims
    // 1000 words.
    QTest::newRow("tag longer than the file") << Cut(Bytes(st), 21 + 4 * 40) << 12u << 12u << 1122u << 9000u;

    st = stTagged;
    st.sIdentifier = "KorvanexFirmwareUV";
    QTest::newRow("wrong identifier") << Bytes(st) << 3u << 3u << UNTOUCHED << UNTOUCHED;
    QTest::newRow("empty") << std::vector<uint8_t>() << 12u << 12u << UNTOUCHED << UNTOUCHED;
    QTest::newRow("cut in the identifier") << Cut(Bytes(stTagged), 20) << 12u << 12u << UNTOUCHED << UNTOUCHED;
    // Byte 58 lies in the tenth word after the identifier. The fields are delivered although the
    // code is 4, so a caller has to look at the code before using them.
    QTest::newRow("flipped header byte") << Flip(Bytes(stTagged), 21 + 4 * 9 + 1) << 4u << 4u << 1122u << 9000u;
    // Lies in the third word of the steps, which the header reader does not reach: it returns 0
    // and the loader 4.
    QTest::newRow("flipped step byte") << Flip(Bytes(stTagged), HeaderBytes(stTagged) + 9) << 0u << 4u << 1122u << 9000u;
    st = stTagged;
    st.bCheck2Given = true;
    st.dwCheck2 = 0;
    QTest::newRow("wrong check word 2") << Bytes(st) << 0u << 4u << 1122u << 9000u;
    // One missing byte makes the last word unreadable, hence 12 and not the checksum code 4.
    QTest::newRow("no check word 2") << Cut(Bytes(stTagged), Bytes(stTagged).size() - 1) << 0u << 12u << 1122u << 9000u;

    st = stTagged;
    // Claims 1000 steps where 3 are written. This count is within the limit, so the error is the
    // end of the file; the next row goes above the limit and gets 7.
    st.vecTags[3].second = {1000};
    QTest::newRow("step count beyond the file") << Bytes(st) << 0u << 12u << 1122u << 9000u;
    st.vecTags[3].second = {FWIMAGE_MAX_STEPS + 1};
    QTest::newRow("step count above the limit") << Bytes(st) << 0u << 7u << 1122u << 9000u;
    st = stTagged;
    st.avecSteps[0][1].dwBits = 0xFFFFFFFF;   // flags 0: no arrays, no harm
    st.avecSteps[0][2].dwBits = 0xFFFFFFF0;   // its arrays would be half a gigabyte
    // The flags sit in the upper 16 bits of dwWait. With the input flag set, 0xFFFFFFF0 bits round
    // up to 134217728 words, or 512 MiB, which the file does not hold.
    st.avecSteps[0][2].dwWait |= FWSTEPFLAG_INPUT << 16;
    QTest::newRow("bit count beyond the file") << Bytes(st) << 0u << 12u << 1122u << 9000u;
}

void TestFirmwareFile::readers()
{
    QFETCH(std::vector<uint8_t>, vecFile);
    QFETCH(uint, dwHeader);
    QFETCH(uint, dwLoad);
    QFETCH(uint, dwComponent);
    QFETCH(uint, dwMinDriver);
    const RESULT r = Read(vecFile);
    QCOMPARE(r.dwBuffer, dwHeader);
    QCOMPARE(r.dwLoad, dwLoad);
    QCOMPARE(r.stInfo.dwComponentId, dwComponent);
    QCOMPARE(r.stInfo.dwMinDriverBuild, dwMinDriver);
}

void TestFirmwareFile::fileReaderAgreesWithBuffer()
{
    QTemporaryDir oDir;
    QVERIFY(oDir.isValid());
    const std::vector<uint8_t> vecTagged = Bytes(Tagged());
    // One file each for intact, cut, corrupted and fixed layout, so that success and failure are
    // both compared.
    const std::vector<std::vector<uint8_t>> vecFiles = {vecTagged, Cut(vecTagged, 60), Flip(vecTagged, 30),
                                                        Bytes(MakeFixedPlan(1, 2, 3))};
    for (size_t i = 0; i < vecFiles.size(); ++i) {
        const QByteArray sPath = QFile::encodeName(oDir.filePath(QString::number(i) + ".kfw"));
        QVERIFY(SaveFirmwareFile(sPath.constData(), vecFiles[i]));
        FWFILEINFO stFile = {UNTOUCHED, UNTOUCHED, UNTOUCHED, UNTOUCHED, UNTOUCHED};
        const uint32_t dwFile = ReadFirmwareFileInfo(sPath.constData(), &stFile);
        const RESULT r = Read(vecFiles[i]);
        QCOMPARE(dwFile, r.dwBuffer);
        // Compares the whole structure, including the fields that the rows of readers do not
        // check.
        QCOMPARE(memcmp(&stFile, &r.stInfo, sizeof(stFile)), 0);
        FWIMAGE* pstImage = nullptr;
        QCOMPARE(LoadFirmwareImage(&pstImage, sPath.constData()), r.dwLoad);
        FreeFirmwareImage(pstImage);
    }
}

void TestFirmwareFile::everyChangedWordIsNoticed_data()
{
    QTest::addColumn<std::vector<uint8_t>>("vecFile");
    QTest::newRow("tagged") << Bytes(Tagged(6, 4));
    QTest::newRow("fixed") << Bytes(MakeFixedPlan(20, 3, 0x120000, MakeFirmwareSteps(6, 65, 9)));
}

void TestFirmwareFile::everyChangedWordIsNoticed()
{
    // A changed bit anywhere after the identifier: never accepted, and code 4
    // whenever the file still parses to its end.
    QFETCH(std::vector<uint8_t>, vecFile);
    // Starts after the identifier because its 21st byte is not compared: a change there loads
    // without error, as roundTrip shows.
    for (size_t n = FWFILE_IDENT_LEN; n < vecFile.size(); ++n) {
        for (int b : {0, 7}) {
            std::vector<uint8_t> vec = vecFile;
            vec[n] ^= static_cast<uint8_t>(1 << b);
            const uint32_t dw = Read(vec).dwLoad;
            // A changed bit can turn into another tag, length or count, so the parser may stop
            // with one of the other codes before it reaches a check word.
            QVERIFY2(dw == FWERR_CHECKSUM || dw == FWERR_READ || dw == FWERR_SEQUENCE || dw == FWERR_UNKNOWN_TAG,
                     qPrintable(QString("byte %1 bit %2: %3").arg(n).arg(b).arg(dw)));
        }
    }
}

void TestFirmwareFile::everyCutIsNoticed()
{
    const std::vector<uint8_t> vecFile = Bytes(Tagged());
    const size_t nHeader = HeaderBytes(Tagged());
    for (size_t n = 0; n < vecFile.size(); ++n) {
        const RESULT r = Read(Cut(vecFile, n));
        QCOMPARE(r.dwLoad, uint32_t(FWERR_READ));
        // nHeader is the shortest length that satisfies the header reader: with n equal to it,
        // check word 1 is just complete and the code is 0.
        QCOMPARE(r.dwBuffer, n < nHeader ? uint32_t(FWERR_READ) : 0u);
    }
}

void TestFirmwareFile::knownAnswers()
{
    // These values fix the format: a change here breaks every file in the field.
    QCOMPARE(CFwCodec::Scramble(0, 0), 0x31C68483u);
    QCOMPARE(CFwCodec::Scramble(0x12345678, 1), 0xD6F06EEAu);
    QCOMPARE(CFwCodec::Scramble(0xFFFFFFFF, 600000), 0x9926226Du);
    QCOMPARE(CFwCodec::Step(FWCODEC_CHECK_START, 0), 0xEFE2CFB4u);
    QCOMPARE(CFwCodec::Step(0, 0xFFFFFFFF), 0x6C2B7862u);
    // Unscramble restores the word when it is given the position used for scrambling.
    for (uint32_t dwPos : {0u, 1u, 15u, 16u, 12345u})
        QCOMPARE(CFwCodec::Unscramble(CFwCodec::Scramble(0xA5A50F0F, dwPos), dwPos), 0xA5A50F0Fu);
    const std::vector<uint8_t> vec = Bytes(MakeFixedPlan(20, 3, 0x120000));
    const QByteArray sHex = QByteArray(reinterpret_cast<const char*>(vec.data()), int(vec.size())).toHex();
    // 49 bytes: 21 of identifier, then seven words. The last two are the check words, equal here
    // because no steps lie between them.
    QCOMPARE(sHex, QByteArray("4b6f7276616e6578204669726d7761726558580000ab84c6310637219e3bf4f8bc9be9b3fd"
                              "adf7000ffb1d495afb1d495a"));
}

void TestFirmwareFile::roundTrip_data()
{
    QTest::addColumn<std::vector<uint8_t>>("vecFile");
    FWWRITEPLAN st = Tagged(40, 25);
    st.vecTags.push_back({FWTAG_VERSION, {0x0E0500, 1, 2}});
    // States the count 40 again, in agreement with the 40 steps, and adds a second word. Repeated
    // tags, their order and extra words must all survive.
    st.vecTags.push_back({FWTAG_STEPS_A, {40, 9}});
    QTest::newRow("tagged, repeated tags") << Bytes(st);
    QTest::newRow("fixed") << Bytes(MakeFixedPlan(20, 3, 0x120000, MakeFirmwareSteps(40, 100, 3), MakeFirmwareSteps(1, 1, 4)));
    std::vector<uint8_t> vec = Bytes(MakeFixedPlan(20, 3, 0x120000));
    vec[20] = 'Z';   // the 21st byte is not compared, but kept
    QTest::newRow("odd last identifier byte") << vec;
}

void TestFirmwareFile::roundTrip()
{
    QFETCH(std::vector<uint8_t>, vecFile);
    FWIMAGE* pstImage = nullptr;
    QCOMPARE(LoadFirmwareBuffer(&pstImage, reinterpret_cast<const char*>(vecFile.data()), vecFile.size()), 0u);
    // The rewritten bytes are a vector of their own, so the image can be freed before the
    // comparison.
    const std::vector<uint8_t> vecAgain = MakeFirmwareFile(FirmwarePlanFromImage(*pstImage));
    FreeFirmwareImage(pstImage);
    QVERIFY(vecAgain == vecFile);
}

void TestFirmwareFile::imageAccess()
{
    FWWRITEPLAN st = Tagged(10, 1);
    const std::vector<uint8_t> vec = Bytes(st);
    FWIMAGE* pstImage = nullptr;
    QCOMPARE(LoadFirmwareBuffer(&pstImage, reinterpret_cast<const char*>(vec.data()), vec.size()), 0u);
    // Preset to a wrong value, so the checks show that the length is written on success and set to
    // 0 for an absent tag.
    uint32_t dwLength = 99;
    const uint32_t* pdw = GetFirmwareTagData(pstImage, FWTAG_MIN_DRIVER, &dwLength);
    QVERIFY(pdw);
    QCOMPARE(dwLength, 1u);
    QCOMPARE(*pdw, 9000u);
    QVERIFY(!GetFirmwareTagData(pstImage, 55, &dwLength));
    QCOMPARE(dwLength, 0u);
    // The end tag is stored behind the counted entries, so the array needs one slot more than
    // dwTagCount.
    QCOMPARE(pstImage->astTags[pstImage->dwTagCount].dwTag, FWTAG_END);
    const FWSECTION* pstA = GetFirmwareSection(pstImage, 0);
    QVERIFY(pstA && !GetFirmwareSection(pstImage, 2));
    QCOMPARE(pstA->vecSteps.size(), size_t(10));
    // Step 7 of the writer's cycle: kind 2, flags 1 (mask only).
    const FWSTEP& rStep = pstA->vecSteps[7];
    QCOMPARE(rStep.Kind(), 2u);
    QCOMPARE(rStep.Flags(), 1u);
    // An array whose flag is not set is reported as null, so callers must test the pointer before
    // reading.
    QVERIFY(!GetFirmwareStepArray(*pstA, rStep, FWSTEPFLAG_INPUT));
    const uint32_t* pdwMask = GetFirmwareStepArray(*pstA, rStep, FWSTEPFLAG_MASK);
    QVERIFY(pdwMask);
    QCOMPARE(pdwMask[0], st.avecSteps[0][7].vecMask[0]);
    // Fixed images have no tags; a new load frees the old image first.
    const std::vector<uint8_t> vecFixed = Bytes(MakeFixedPlan(1, 2, 3));
    // From here on pstA and rStep are dangling, since they refer to the image that this load
    // frees.
    QCOMPARE(LoadFirmwareBuffer(&pstImage, reinterpret_cast<const char*>(vecFixed.data()), vecFixed.size()), 0u);
    QVERIFY(!GetFirmwareTagData(pstImage, FWTAG_COMPONENT, nullptr));
    // A failed load also frees the old image and clears the pointer, which is why no free follows.
    QCOMPARE(LoadFirmwareBuffer(&pstImage, nullptr, 0), uint32_t(FWERR_NOT_FOUND));
    QVERIFY(!pstImage);
}

void TestFirmwareFile::errorTexts()
{
    char sz[64];
    QCOMPARE(QString(GetFirmwareErrorText(sz, sizeof(sz), 4)), QString("file corrupted (checksum error)"));
    QCOMPARE(QString(GetFirmwareErrorText(sz, sizeof(sz), 12)), QString("file read error"));
    // Code 13, which the readers return for an unknown tag, shares the fallback text with codes
    // out of range.
    QCOMPARE(QString(GetFirmwareErrorText(sz, sizeof(sz), 13)), QString("Unknown Error"));
    QCOMPARE(QString(GetFirmwareErrorText(sz, sizeof(sz), 0xFFFFFFFF)), QString("Unknown Error"));
    memset(sz, 'x', sizeof(sz));
    // Size 5 leaves room for four characters and the terminator; the 'x' behind them must survive.
    QCOMPARE(QString(GetFirmwareErrorText(sz, 5, 0)), QString("no e"));
    QCOMPARE(sz[5], 'x');
    // With size 0 nothing may be written, not even a terminator: the 'n' of the previous call
    // stays.
    GetFirmwareErrorText(sz, 0, 0);
    QCOMPARE(sz[0], 'n');
}

void TestFirmwareFile::fileErrors()
{
    QTemporaryDir oDir;
    QVERIFY(oDir.isValid());
    FWFILEINFO st = {UNTOUCHED, UNTOUCHED, UNTOUCHED, UNTOUCHED, UNTOUCHED};
    const QByteArray sMissing = QFile::encodeName(oDir.filePath("missing.kfw"));
    QCOMPARE(ReadFirmwareFileInfo(sMissing.constData(), &st), uint32_t(FWERR_NOT_FOUND));
    QCOMPARE(st.dwComponentId, UNTOUCHED);
    const QByteArray sFolder = QFile::encodeName(oDir.path());
    QCOMPARE(ReadFirmwareFileInfo(sFolder.constData(), &st), uint32_t(FWERR_READ));

    // A pipe named like a firmware file is refused, not waited on.
    const QByteArray sPipe = QFile::encodeName(oDir.filePath("pipe.kfw"));
    // Opening a pipe for reading normally blocks until a writer appears, so a reader that just
    // opened it would hang here.
    QCOMPARE(mkfifo(sPipe.constData(), 0600), 0);
    QCOMPARE(ReadFirmwareFileInfo(sPipe.constData(), &st), uint32_t(FWERR_READ));

    const std::vector<uint8_t> vec = Bytes(Tagged());
    const QByteArray sGood = QFile::encodeName(oDir.filePath("good.kfw"));
    QVERIFY(SaveFirmwareFile(sGood.constData(), vec));
    FWIMAGE* pstImage = nullptr;
    QCOMPARE(LoadFirmwareImage(&pstImage, sGood.constData()), 0u);
    QVERIFY(pstImage);
    // Follows a good load on purpose: the failure must not leave the earlier image behind the
    // pointer.
    QCOMPARE(LoadFirmwareImage(&pstImage, sFolder.constData()), uint32_t(FWERR_READ));
    QVERIFY(!pstImage);
    QCOMPARE(LoadFirmwareImage(&pstImage, sMissing.constData()), uint32_t(FWERR_NOT_FOUND));
    QVERIFY(!pstImage);
    QCOMPARE(LoadFirmwareImage(&pstImage, sPipe.constData()), uint32_t(FWERR_READ));
}

QTEST_APPLESS_MAIN(TestFirmwareFile)
#include "tst_firmwarefile.moc"
