// Card type names and the product tables.
#include <QtTest>

#include <set>

#include "tables/cardtables.h"
#include "binding/cardtypename.h"

namespace {

// Walks a list up to its end mark; -1 when no end mark comes within lLimit entries.
template <typename T, typename F>
int ListLength(const T* pstList, F fnIsEnd, int lLimit = 32)
{
    // The limit keeps the walk from running on when a table lacks its end mark. The result is the
    // number of entries before the mark, so an empty list gives 0. Callers ask for more than 0, or
    // for at least 4, which turns down both the empty list and the -1.
    for (int i = 0; i < lLimit; ++i) {
        if (fnIsEnd(pstList[i]))
            return i;
    }
    return -1;
}

// A replacement may be named from either table, so both are searched.
bool IsKnownType(int32_t lType)
{
    return FindCardModel(lType) != nullptr || FindOldCard(lType) != nullptr;
}

} // namespace

class TestCardTables : public QObject {
    Q_OBJECT

private slots:
    // Rows for cardTypeName. The expected names show how a type splits: in 0x071234 the byte 07
    // picks the series and its name, 12 is the family and 34 the model. A model byte of 0 makes it
    // a family name with "xx" in place of the model. A serial of -1 means none.
    void cardTypeName_data()
    {
        QTest::addColumn<int>("lType");
        QTest::addColumn<int>("lSerial");
        QTest::addColumn<QString>("sName");
        // clang-format off
        QTest::newRow("model with serial")     << 0x071234 << 1234   << "Lu6.1234-x8 sn 01234";
        QTest::newRow("model without serial")  << 0x071234 << -1     << "Lu6.1234-x8";
        QTest::newRow("family ignores serial") << 0x071200 << 1234   << "Lu6.12xx-x8 family";
        // 0 is a real serial number and is shown, padded to five digits; the next row has six
        // digits and must not be cut.
        QTest::newRow("serial 0")              << 0x093012 << 0      << "Ny3.3012-x4 sn 00000";
        QTest::newRow("serial of 6 digits")    << 0x082210 << 123456 << "Lu9.2210-x4 sn 123456";
        QTest::newRow("hex letters lower case") << 0x0A4ABC << -1    << "Ro4.4abc-x16";
        QTest::newRow("family with letters")   << 0x0AAB00 << -1     << "Ro4.abxx-x16 family";
        QTest::newRow("model bits padded")     << 0x070005 << -1     << "Lu6.0005-x8";
        QTest::newRow("family bits padded")    << 0x070000 << -1     << "Lu6.00xx-x8 family";
        QTest::newRow("Ka7")                   << 0x033010 << 7      << "Ka7.3010 sn 00007";
        QTest::newRow("Ka7 Express")           << 0x043010 << -1     << "Ka7.3010-Exp";
        QTest::newRow("Ka7 Express family")    << 0x043000 << -1     << "Ka7.30xx-Exp family";
        QTest::newRow("Ka9")                   << 0x052010 << -1     << "Ka9.2010";
        QTest::newRow("Ka9 family")            << 0x052000 << -1     << "Ka9.20xx family";
        QTest::newRow("Ka9 Express")           << 0x062010 << -1     << "Ka9.2010-Exp";
        QTest::newRow("Ka9 Express family")    << 0x062000 << -1     << "Ka9.20xx-Exp family";
        QTest::newRow("Lu9 family")            << 0x087500 << -1     << "Lu9.75xx-x4 family";
        QTest::newRow("Ny3 family")            << 0x093000 << -1     << "Ny3.30xx-x4 family";
        // Types outside series 3 to 10 have no name and are shown as hex digits. A model is padded
        // to four digits (0x000123 gives 0123). A family loses its low byte and is padded to two
        // (0x000500 gives 05).
        QTest::newRow("series 0")              << 0x000123 << 5      << "unknown 0123";
        QTest::newRow("series 1")              << 0x011001 << 5      << "unknown 11001";
        QTest::newRow("series 2 family")       << 0x021200 << 5      << "unknown 212 family";
        QTest::newRow("series 0 family")       << 0x000500 << -1     << "unknown 05 family";
        QTest::newRow("series 11")             << 0x0B1001 << -1     << "unknown b1001";
        // The casts are needed because the literals are unsigned and the column holds int; QTest
        // wants the exact type. In an unknown series the top byte is part of the shown number,
        // while in the last row, with a known series, it is left out.
        QTest::newRow("high bits set")         << int(0xFF000001u) << -1 << "unknown ff000001";
        QTest::newRow("high bits family")      << int(0x80000100u) << -1 << "unknown 800001 family";
        QTest::newRow("bits 24-31 ignored")    << int(0x80071234u) << 3  << "Lu6.1234-x8 sn 00003";
        // clang-format on
    }

    void cardTypeName()
    {
        QFETCH(int, lType);
        QFETCH(int, lSerial);
        QFETCH(QString, sName);
        QCOMPARE(GetCardTypeName(lType, lSerial), sName);
    }

    // Each record must carry a unique type of a newer series with a non-zero model byte, since a 0
    // there would make it a family code. Its family key has to match the type and have a row in
    // the feature table.
    void cardModelRecords()
    {
        std::set<int32_t> oTypes;
        int lCount = 0;
        for (const CARDMODEL* pst = CardModelTable; pst->lCardType != TABLE_END_KEY; ++pst, ++lCount) {
            // The byte array has to stay alive as long as pszWhere, which points into it.
            const QByteArray abWhere = GetCardTypeName(pst->lCardType).toLatin1();
            const char* pszWhere = abWhere.constData();
            QVERIFY2(oTypes.insert(pst->lCardType).second, pszWhere);
            QVERIFY2(IsNewerSeries(CardTypeSeries(pst->lCardType)), pszWhere);
            QVERIFY2(CardTypeModelByte(pst->lCardType) != 0, pszWhere);
            QVERIFY2(pst->lFamilyKey == CardTypeFamilyCode(pst->lCardType), pszWhere);
            QVERIFY2(FindFamilyFeatures(pst->lFamilyKey) != nullptr, pszWhere);
            // The model name repeats the type name in front, e.g. "Lu6.1234-x8: " for 0x071234.
            QVERIFY2(QString(pst->pszModelName).startsWith(GetCardTypeName(pst->lCardType) + ": "), pszWhere);

            const int lMemCount = ListLength(pst->pstMemOptions, [](const MEMOPTION& st) { return st.byCode == MEMCODE_END; });
            QVERIFY2(lMemCount > 0, pszWhere);
            for (int i = 0; i < lMemCount; ++i) {
                const MEMOPTION& stOption = pst->pstMemOptions[i];
                // Size and label stand both in the option and in the code table, and the two
                // copies must not drift apart. The false selects the codes of the newer cards.
                const MEMCODE* pstCode = FindMemoryCode(stOption.byCode, false);
                QVERIFY2(pstCode != nullptr, pszWhere);
                QCOMPARE(stOption.lSizeMB, pstCode->lSizeMB);
                QCOMPARE(QString(stOption.pszLabel), QString(pstCode->pszLabel));
            }
            // A model that is no longer offered may lack a standard memory option.
            if (IsCardModelOffered(pst))
                QVERIFY2(StandardMemoryOption(pst) != nullptr, pszWhere);

            const int32_t lRepl = pst->lReplacementType;
            // Either one of the two marks or a type found in one of the tables; a card must not
            // name itself as its replacement.
            QVERIFY2(lRepl == REPLACEMENT_CURRENT || lRepl == REPLACEMENT_DISCONTINUED || IsKnownType(lRepl), pszWhere);
            QVERIFY2(lRepl != pst->lCardType, pszWhere);

            const CARDPARAMS& st = pst->stParams;
            QVERIFY2(st.lModules > 0 && st.lChannelsPerModule > 0 && st.lBitsPerSample > 0 && st.llMaxSamplingRate > 0,
                     pszWhere);
            // Exactly one bit out of five may be set, so a combined value such as 3 fails.
            QVERIFY2(QList<int>({1, 2, 4, 8, 16}).contains(st.lFncType), pszWhere);
            // Compares pointers: the lookup has to come back to this very record.
            QCOMPARE(FindCardModel(pst->lCardType), pst);
        }
        // Without this an empty table would pass, as the loop would have nothing to check.
        QVERIFY(lCount > 0);
    }

    // The counterpart for the older cards. A type may stand in one of the two tables only, or the
    // lookups would disagree about it.
    void oldCardRecords()
    {
        std::set<int32_t> oTypes;
        for (const OLDCARD* pst = OldCardTable; pst->lCardType != TABLE_END_KEY; ++pst) {
            const QByteArray abWhere = GetCardTypeName(pst->lCardType).toLatin1();
            const char* pszWhere = abWhere.constData();
            QVERIFY2(oTypes.insert(pst->lCardType).second, pszWhere);
            QVERIFY2(IsOlderSeries(CardTypeSeries(pst->lCardType)), pszWhere);
            QVERIFY2(CardTypeModelByte(pst->lCardType) != 0, pszWhere);
            QVERIFY2(FindCardModel(pst->lCardType) == nullptr, pszWhere);
            QCOMPARE(pst->dwExtFeatures, 0u);
            QVERIFY2(QString(pst->pszModelName).startsWith(GetCardTypeName(pst->lCardType) + ": "), pszWhere);

            // The editor preselects the fourth memory entry of an older card.
            const int lMemCount = ListLength(pst->pbyMemOptions, [](uint8_t by) { return by == MEMCODE_END; });
            QVERIFY2(lMemCount >= 4, pszWhere);
            for (int i = 0; i < lMemCount; ++i)
                QVERIFY2(FindMemoryCode(pst->pbyMemOptions[i], true) != nullptr, pszWhere);
            QVERIFY2(DefaultMemorySizeMB(pst->lCardType) > 0, pszWhere);

            const int32_t lRepl = pst->lReplacementType;
            QVERIFY2(lRepl == REPLACEMENT_CURRENT || lRepl == REPLACEMENT_DISCONTINUED || IsKnownType(lRepl), pszWhere);

            QVERIFY2(ListLength(pst->pstOptions, [](const OLDOPTION& st) { return st.dwFeature == 0; }) > 0, pszWhere);
            // The record's revision lists must be the same arrays that the lookup by type returns,
            // not just equal ones.
            QCOMPARE(pst->pstBaseRevisions, FindHwRevisionList(pst->lCardType, HWMODULE_BASE));
            QCOMPARE(pst->pstModuleRevisions, FindHwRevisionList(pst->lCardType, HWMODULE_FRONT));
            for (const HWREVISION* pstList : {pst->pstBaseRevisions, pst->pstModuleRevisions})
                QVERIFY2(ListLength(pstList, [](const HWREVISION& st) { return st.lRevision == HWREVISION_END; }) > 0,
                         pszWhere);
            QCOMPARE(FindOldCard(pst->lCardType), pst);
        }
    }

    // Family presets: both lists end within their 256 pairs, the preset is
    // the last pair, and it offers only features some model of the family has.
    void familyFeatureRecords()
    {
        int lRows = 0;
        for (const FAMILYFEATURES* pst = FamilyFeatureTable; pst->lFamilyKey != TABLE_END_KEY; ++pst, ++lRows) {
            const QByteArray abWhere = GetCardTypeName(pst->lFamilyKey).toLatin1();
            const char* pszWhere = abWhere.constData();
            // Collects every feature bit that at least one model of the family has, as the measure
            // for the preset further down.
            uint32_t dwAvailStd = 0;
            uint32_t dwAvailExt = 0;
            for (const CARDMODEL* pstModel = CardModelTable; pstModel->lCardType != TABLE_END_KEY; ++pstModel) {
                if (pstModel->lFamilyKey == pst->lFamilyKey) {
                    dwAvailStd |= pstModel->dwStdFeatures;
                    dwAvailExt |= pstModel->dwExtFeatures;
                }
            }
            QVERIFY2(dwAvailStd != 0, pszWhere); // some model belongs to the family
            for (const FEATUREPAIR* pstList : {pst->astStdFeatures, pst->astExtFeatures}) {
                const int lLen = ListLength(pstList, IsFeatureListEnd, FEATURE_LIST_PAIRS);
                QVERIFY2(lLen > 0, pszWhere);
                // lLen is above 0 here, since the check before returns otherwise, so the index is
                // valid.
                QCOMPARE(LastFeaturePair(pstList), &pstList[lLen - 1]);
            }
            uint32_t dwStd = 0;
            uint32_t dwExt = 0;
            QVERIFY(GetFamilyPresets(pst->lFamilyKey, &dwStd, &dwExt));
            // What is left after masking are preset bits that no model has: with 0x5 available, a
            // preset of 0x6 leaves 0x2 and fails.
            QVERIFY2((dwStd & ~dwAvailStd) == 0 && (dwExt & ~dwAvailExt) == 0, pszWhere);
        }
        // A fixed count, so adding or removing a family row has to be matched here.
        QCOMPARE(lRows, 10);
        // Both start at 1 to show that a failed lookup clears its outputs and does not just leave
        // them alone.
        uint32_t dwStd = 1;
        uint32_t dwExt = 1;
        QVERIFY(!GetFamilyPresets(0x071100, &dwStd, &dwExt));
        QCOMPARE(dwStd | dwExt, 0u);
    }

    // Which series is older, newer and on PCI Express: every reader of a card asks these.
    void seriesKinds_data()
    {
        QTest::addColumn<int>("lSeries");
        QTest::addColumn<bool>("bOlder");
        QTest::addColumn<bool>("bNewer");
        QTest::addColumn<bool>("bPciExpress");
        // clang-format off
        QTest::newRow("2")                 << 2  << false << false << false;
        QTest::newRow("3 Ka7")             << 3  << true  << false << false;
        QTest::newRow("4 Ka7 Express")     << 4  << true  << false << true;
        QTest::newRow("5 Ka9")             << 5  << true  << false << false;
        QTest::newRow("6 Ka9 Express")     << 6  << true  << false << true;
        QTest::newRow("7 Lu6")             << 7  << false << true  << true;
        QTest::newRow("8 Lu9")             << 8  << false << true  << true;
        QTest::newRow("9 Ny3")             << 9  << false << true  << true;
        QTest::newRow("10 Ro4")            << 10 << false << true  << true;
        QTest::newRow("11")                << 11 << false << false << false;
        QTest::newRow("-1")                << -1 << false << false << false;
        // clang-format on
    }

    void seriesKinds()
    {
        QFETCH(int, lSeries);
        QFETCH(bool, bOlder);
        QFETCH(bool, bNewer);
        QFETCH(bool, bPciExpress);
        QCOMPARE(IsOlderSeries(lSeries), bOlder);
        QCOMPARE(IsNewerSeries(lSeries), bNewer);
        QCOMPARE(IsPciExpressSeries(lSeries), bPciExpress);
    }

    // What the rest of the program relies on: an offered default per series, the special
    // families, the editor's default demo card.
    void seriesAndFamilies()
    {
        // The default has to be an older card or a newer model still on offer. For an older type
        // FindCardModel is not reached, as the first test already holds.
        for (int lSeries = 3; lSeries <= 10; ++lSeries) {
            const int32_t lType = DefaultCardTypeOfSeries(lSeries);
            QCOMPARE(CardTypeSeries(lType), lSeries);
            QVERIFY(FindOldCard(lType) != nullptr || IsCardModelOffered(FindCardModel(lType)));
            QVERIFY(DefaultMemorySizeMB(lType) > 0);
        }
        // Series just outside 3 to 10 have no default and give 0.
        QCOMPARE(DefaultCardTypeOfSeries(2), 0);
        QCOMPARE(DefaultCardTypeOfSeries(11), 0);

        const CARDMODEL* pstDemo = FindCardModel(DEFAULT_DEMO_CARD_TYPE);
        QVERIFY(IsCardModelOffered(pstDemo));
        QCOMPARE(CardTypeSeries(DEFAULT_DEMO_CARD_TYPE), 9);
        QCOMPARE(pstDemo->lReplacementType, REPLACEMENT_CURRENT);

        QVERIFY(FindFirstOldCardOfFamily(0x030000 | (FAMILY_OLD_DIGITAL_A << 8)) != nullptr);
        QVERIFY(FindFirstOldCardOfFamily(0x030000 | (FAMILY_OLD_DIGITAL_B << 8)) != nullptr);
        QVERIFY(FindFirstCardModelOfFamily(0x070000 | (FAMILY_NEW_DIGITAL << 8)) != nullptr);
        QVERIFY(FindFirstCardModelOfFamily(0x080000 | (FAMILY_NEW_DIGITAL << 8)) != nullptr);

        // The DDS and AWG families are told apart by their family byte alone.
        for (const auto& stFamily : {std::make_pair(FAMILY_DDS_STANDARD, 0x20u), std::make_pair(FAMILY_AWG_STANDARD, 0x40u)}) {
            // Each pair holds a family byte and the extended feature bit that the presets of such
            // a family must contain. The count makes sure that at least one model was tested.
            int lFound = 0;
            for (const CARDMODEL* pst = CardModelTable; pst->lCardType != TABLE_END_KEY; ++pst) {
                if (CardTypeFamilyByte(pst->lCardType) != stFamily.first)
                    continue;
                ++lFound;
                // Starts at 0, so a lookup that sets nothing fails the check below. The standard
                // features are not wanted here, hence the null pointer.
                uint32_t dwExt = 0;
                GetFamilyPresets(pst->lFamilyKey, nullptr, &dwExt);
                QVERIFY(dwExt & stFamily.second);
            }
            QVERIFY(lFound > 0);
            // No older card may use these family bytes, or the byte alone would not tell the
            // families apart.
            for (const OLDCARD* pst = OldCardTable; pst->lCardType != TABLE_END_KEY; ++pst)
                QVERIFY(CardTypeFamilyByte(pst->lCardType) != stFamily.first);
        }
    }

    void lookups()
    {
        // The family search ignores the model byte, so 0xFF finds the first record of family
        // 0x0722.
        QCOMPARE(FindFirstCardModelOfFamily(0x0722FF)->lCardType, 0x072201);
        QCOMPARE(FindFirstOldCardOfFamily(0x062000)->lCardType, 0x062010);
        QVERIFY(FindCardModel(0x072200) == nullptr);       // a family is no model
        QVERIFY(FindCardModel(0x033010) == nullptr);       // older cards live in the other table
        // This type has a name in the rows above but no record: naming works from the bits and
        // does not need the tables.
        QVERIFY(FindCardParams(0x071234) == nullptr);
        QVERIFY(FindCardModelName(0x033010) != nullptr);
        // The Express type shares the base revisions of its sister type; a newer card has no such
        // list.
        QCOMPARE(FindHwRevisionList(0x043010, HWMODULE_BASE), FindHwRevisionList(0x033010, HWMODULE_BASE));
        QVERIFY(FindHwRevisionList(0x072210, HWMODULE_BASE) == nullptr);
        QVERIFY(FindMemoryCode(0x28, true) == nullptr);    // 4 GB as 0x28 only on newer cards
        QCOMPARE(FindMemoryCode(0x2A, true)->lSizeMB, 4096);
        QVERIFY(FindMemoryCode(0x11, false) == nullptr);
        QCOMPARE(DefaultMemorySizeMB(0x033010), 512);       // fourth of 64, 128, 256, 512, 1024
        QCOMPARE(DefaultMemorySizeMB(0x0A4010), 4096);
        // A type without a record gives size 0, not an error.
        QCOMPARE(DefaultMemorySizeMB(0x071234), 0);
        QVERIFY(!IsCardModelOffered(FindCardModel(0x072299)));
        QVERIFY(!IsCardModelOffered(FindCardModel(0x076599)));
        // Null has to be accepted, because seriesAndFamilies passes the result of FindCardModel
        // straight on.
        QVERIFY(!IsCardModelOffered(nullptr));
    }
};

// Runs with a QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(TestCardTables)
#include "tst_cardtables.moc"
