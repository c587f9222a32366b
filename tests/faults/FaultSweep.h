// One sweep of the I/O fault tests: which operation of the engine fails, and whether every later one
// fails too (a disk that stays full) or only that one.
#pragma once

#include "FaultVfs.h"

#include <ostream>
#include <string>
#include <vector>

struct FaultSweep {
    faults::Op op;
    bool sticky;
    const char* name;

    static const std::vector<FaultSweep>& all();
    // The test name's suffix.
    static std::string nameOf(const FaultSweep& sweep) { return sweep.name; }
};

inline void PrintTo(const FaultSweep& sweep, std::ostream* out)
{
    *out << sweep.name;
}
