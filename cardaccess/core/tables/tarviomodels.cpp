/*
 * Holds the fixed card line-ups of the LAN-box models and answers two questions about them: which
 * record belongs to a model code, and which of its cards carries the synchronisation hub. Each
 * family array closes with an end record, and the two pointer arrays at the bottom gather the
 * families. FindTarvioModel walks the newer set only, and the record it returns is what
 * TarvioHubCardIndex takes. Everything is constant data, so lookups need no locking and returned
 * pointers stay valid for the whole run.
 */
#include "tables/tarviomodels.h"

namespace {

// Only the key marks the end; the other fields are filler. In the model rows, slots beyond lCards
// are zero-initialised, so readers must stop at lCards.
#define END {TARVIO_TABLE_END, 0, nullptr, 0, 0, {0}}

// TV2 digitizers with 4-channel cards.
const TARVIOMODEL kTV2Digitizer4[] = {
    {0x02120304, 41200, "digitizerTARVIO TV2.123-04", 60, 1, {0x093012}},
    {0x02120308, 41201, "digitizerTARVIO TV2.123-08", 75, 2, {0x093012, 0x093012}},
    {0x02120310, 41202, "digitizerTARVIO TV2.123-16", 105, 4, {0x093012, 0x093012, 0x093012, 0x093012}},
    END,
};
// TV2 digitizers with 2-channel cards, up to five cards.
const TARVIOMODEL kTV2Digitizer2[] = {
    {0x02120502, 41210, "digitizerTARVIO TV2.125-02", 55, 1, {0x093011}},
    {0x02120506, 41211, "digitizerTARVIO TV2.125-06", 85, 3, {0x093011, 0x093011, 0x093011}},
    {0x0212050A, 41212, "digitizerTARVIO TV2.125-10", 115, 5, {0x093011, 0x093011, 0x093011, 0x093011, 0x093011}},
    END,
};
// TV2 generators.
const TARVIOMODEL kTV2Generator[] = {
    {0x02130304, 41300, "generatorTARVIO TV2.133-04", 60, 1, {0x093112}},
    {0x0213030C, 41301, "generatorTARVIO TV2.133-12", 95, 3, {0x093112, 0x093112, 0x093112}},
    {0x02130318, 41302, "generatorTARVIO TV2.133-24", 140, 6,
     {0x093112, 0x093112, 0x093112, 0x093112, 0x093112, 0x093112}},
    END,
};
// TV2 boxes with fast digitizers of series 10; the hub sits on a series-10 card.
const TARVIOMODEL kTV2Fast[] = {
    {0x02140102, 41400, "digitizerTARVIO TV2.141-02", 80, 1, {0x0A4011}},
    {0x02140104, 41401, "digitizerTARVIO TV2.141-04", 120, 2, {0x0A4011, 0x0A4011}},
    {0x0214010A, 41402, "digitizerTARVIO TV2.141-10", 170, 5, {0x093011, 0x0A4011, 0x093011, 0x093011, 0x093011}},
    END,
};
// TV6 digitizers with 8-bit cards.
const TARVIOMODEL kTV6Digitizer8[] = {
    {0x06220102, 61200, "digitizerTARVIO TV6.221-02", 70, 1, {0x072211}},
    {0x06220104, 61201, "digitizerTARVIO TV6.221-04", 95, 2, {0x072211, 0x072211}},
    {0x0622010A, 61202, "digitizerTARVIO TV6.221-10", 160, 5, {0x072211, 0x072211, 0x072211, 0x072211, 0x072211}},
    END,
};
// TV6 digitizers with 16-bit cards.
const TARVIOMODEL kTV6Digitizer16[] = {
    {0x06440104, 61400, "digitizerTARVIO TV6.441-04", 70, 1, {0x074421}},
    {0x0644010C, 61401, "digitizerTARVIO TV6.441-12", 120, 3, {0x074421, 0x074421, 0x074421}},
    {0x06440110, 61402, "digitizerTARVIO TV6.441-16", 145, 4, {0x074421, 0x074421, 0x074421, 0x074421}},
    END,
};
// TV6 generators.
const TARVIOMODEL kTV6Generator[] = {
    {0x06650102, 61600, "generatorTARVIO TV6.651-02", 70, 1, {0x076511}},
    {0x0665010C, 61601, "generatorTARVIO TV6.651-12", 180, 6,
     {0x076511, 0x076511, 0x076511, 0x076511, 0x076511, 0x076511}},
    END,
};
// TV6 digital I/O boxes.
const TARVIOMODEL kTV6Digital[] = {
    {0x06750120, 61700, "digitalTARVIO TV6.751-32", 65, 1, {0x077510}},
    {0x06750140, 61701, "digitalTARVIO TV6.751-64", 90, 2, {0x077510, 0x077510}},
    END,
};

#undef END

// The older record has no card list, hence one initialiser fewer than END.
#define OLDEND {TARVIO_TABLE_END, 0, nullptr, 0, 0}

// Older TV2 digitizers.
const TARVIOOLDMODEL kTV2OldDigitizer[] = {
    {0x02110104, 40100, "digitizerTARVIO TV2.111-04", 65, 1},
    {0x02110108, 40101, "digitizerTARVIO TV2.111-08", 85, 2},
    {0x02110110, 40102, "digitizerTARVIO TV2.111-16", 125, 4},
    OLDEND,
};
// Older TV2 generators.
const TARVIOOLDMODEL kTV2OldGenerator[] = {
    {0x02150102, 40500, "generatorTARVIO TV2.151-02", 60, 1},
    {0x02150106, 40501, "generatorTARVIO TV2.151-06", 100, 3},
    OLDEND,
};
// Older TV6 digitizers.
const TARVIOOLDMODEL kTV6OldDigitizer[] = {
    {0x06210102, 60100, "digitizerTARVIO TV6.211-02", 70, 1},
    {0x06210104, 60101, "digitizerTARVIO TV6.211-04", 95, 2},
    {0x06210206, 60102, "digitizerTARVIO TV6.212-06", 130, 3},
    OLDEND,
};
// Older TV6 generators.
const TARVIOOLDMODEL kTV6OldGenerator[] = {
    {0x06610104, 60600, "generatorTARVIO TV6.611-04", 90, 2},
    {0x06610108, 60601, "generatorTARVIO TV6.611-08", 150, 4},
    OLDEND,
};

#undef OLDEND

} // namespace

// These rows have their own type without card types, so they cannot join the newer array. The
// extern declaration in the header is what makes this const array visible to other sources.
const TARVIOOLDMODEL* const TarvioOldModelTable[TARVIO_OLD_TABLE_COUNT] = {
    kTV2OldDigitizer, kTV2OldGenerator, kTV6OldDigitizer, kTV6OldGenerator,
};

// A new family table needs an entry here and a higher TARVIO_TABLE_COUNT. Too many entries fail to
// compile; too few leave a null pointer that FindTarvioModel would dereference.
const TARVIOMODEL* const TarvioModelTable[TARVIO_TABLE_COUNT] = {
    kTV2Digitizer4, kTV2Digitizer2, kTV2Generator, kTV2Fast,
    kTV6Digitizer8, kTV6Digitizer16, kTV6Generator, kTV6Digital,
};

// Compares the whole code, so series, family, speed digit and channels must all match. For
// example, 0x02130318 passes through both TV2 digitizer tables and is found as the third row of
// kTV2Generator.
const TARVIOMODEL* FindTarvioModel(uint32_t dwModelCode)
{
    // The end key is no model. The scan stops at an end record before comparing it, so this only
    // saves the walk.
    if (dwModelCode == TARVIO_TABLE_END)
        return nullptr;
    for (const TARVIOMODEL* pstTable : TarvioModelTable) {
        for (const TARVIOMODEL* pst = pstTable; pst->dwModelCode != TARVIO_TABLE_END; ++pst) {
            if (pst->dwModelCode == dwModelCode)
                return pst;
        }
    }
    return nullptr;
}

// The position follows from the number of cards alone, except with two cards, where the series
// decides. Callers must test for -1 before they index alCardTypes with the result.
int32_t TarvioHubCardIndex(const TARVIOMODEL* pstModel)
{
    if (pstModel == nullptr)
        return -1;
    switch (pstModel->lCards) {
    case 1: return 0;
    // 0x02120308 has series 2 and gives index 1, the second card; 0x06220104 has series 6 and
    // gives index 0.
    case 2: return TarvioSeries(pstModel->dwModelCode) == 2 ? 1 : 0;
    case 3:
    case 4: return 0;
    // In 0x0214010A index 1 is the 0x0A4011 card, the only one of series 10 among its five, so the
    // slot order in that row matters.
    case 5: return 1;
    case 6: return 2;
    default: return -1;
    }
}
