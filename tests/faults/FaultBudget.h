// How much of a fault sweep or a series of kills a test runs. OSTIV_FAULT_SCALE (0 < scale <= 1,
// default 1) scales the counts down where the tests run slower (sanitizers); nothing is ever skipped.
#pragma once

#include <string>
#include <vector>

class FaultBudget {
public:
    static double scale();
    // `count` scaled, never below `least`.
    static int scaled(int count, int least = 3);
    // The operations 1..total to fail: each of them when there are at most `most`, else `most` of
    // them at an even stride, the first and the last among them.
    static std::vector<long> sweep(long total, int most);
    // OSTIV_CRASH_SEED when set, else one taken from the clock; tests print it on failure.
    static unsigned seed();
    // What a failure says of the seed: its value and how to repeat it.
    static std::string seedNote(unsigned seed);
};
