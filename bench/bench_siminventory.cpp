// The stand-in's inventory reader on one section of n keys against the same
// keys in sections of eight (where finding a repeated key costs next to
// nothing whatever the reader does), measured in the same run for n growing
// fourfold. Prints the ratios (1.0: one long section reads as fast as short
// ones); the goal is >= 0.1 at every n: a long section loses only to the
// cache. A reader that compares each key with all before it loses a factor
// of four with each step (about 0.001 at 175000 keys).
//
//   bench_siminventory [largest n]   default 700000 (a file of 4 MiB holds that many)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "inventory/siminventory.h"
#include "report/simdiagnostics.h"

namespace {

double Seconds(const std::chrono::steady_clock::time_point& t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

double BestRead(const std::string& sText, int lRuns)
{
    double dBest = 1e30;
    for (int i = 0; i < lRuns; ++i) {
        CSimInventory oInventory;
        CSimDiagnostics oDiag(false);
        const auto t0 = std::chrono::steady_clock::now();
        oInventory.LoadText(sText, "bench", oDiag);
        dBest = std::min(dBest, Seconds(t0));
    }
    return dBest;
}

// n lines "key = 1" of keys of their own, a header before each lPerSection.
std::string Inventory(int n, int lPerSection)
{
    std::string s;
    char sz[32];
    for (int i = 0; i < n; ++i) {
        if (i % lPerSection == 0)
            s += "[card]\n";
        snprintf(sz, sizeof(sz), "k%d = 1\n", i);
        s += sz;
    }
    return s;
}

} // namespace

int main(int argc, char** argv)
{
    const int lLargest = argc > 1 ? atoi(argv[1]) : 700000;
    if (lLargest < 1) {
        fprintf(stderr, "usage: bench_siminventory [largest n]\n");
        return 1;
    }
    printf("%10s %14s %16s %9s\n", "keys", "one section", "sections of 8", "ratio");
    for (int lShift = 6; lShift >= 0; lShift -= 2) {
        const int n = std::max(1, lLargest >> lShift);
        const double dShort = BestRead(Inventory(n, 8), 3);
        const double dLong = BestRead(Inventory(n, n), 3);
        printf("%10d %12.4f s %14.4f s %9.4f\n", n, dLong, dShort, dShort / dLong);
    }
    printf("goal: ratio >= 0.1 at every size\n");
    return 0;
}
