/*
 * Lists the sweeps as write, sync and open, each once as a single failure and once as a sticky
 * one.
 */
#include "FaultSweep.h"

const std::vector<FaultSweep>& FaultSweep::all()
{
    static const std::vector<FaultSweep> sweeps{
        {faults::Op::Write, false, "write"}, {faults::Op::Write, true, "sticky_write"},
        {faults::Op::Sync, false, "sync"},   {faults::Op::Sync, true, "sticky_sync"},
        {faults::Op::Open, false, "open"},   {faults::Op::Open, true, "sticky_open"},
    };
    return sweeps;
}
