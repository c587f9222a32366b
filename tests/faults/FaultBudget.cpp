#include "FaultBudget.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>

double FaultBudget::scale()
{
    const char* setting = std::getenv("OSTIV_FAULT_SCALE");
    if (!setting || !*setting)
        return 1.0;
    const double value = std::strtod(setting, nullptr);
    // Text that is no number gives 0 and so falls back to 1, as does 2.
    return value > 0 && value <= 1 ? value : 1.0;
}

int FaultBudget::scaled(int count, int least)
{
    // With a scale of 0.1, 24 becomes 2 and is raised to the default least of 3.
    return std::max(least, static_cast<int>(count * scale()));
}

std::vector<long> FaultBudget::sweep(long total, int most)
{
    std::vector<long> points;
    if (total <= 0)
        return points;
    if (total <= most) {
        for (long n = 1; n <= total; ++n)
            points.push_back(n);
        return points;
    }
    // For a total of 10 and at most 4 points this gives 1, 4, 7 and 10.
    for (int i = 0; i < most; ++i)
        points.push_back(1 + static_cast<long>(static_cast<double>(total - 1) * i / (most - 1)));
    points.erase(std::unique(points.begin(), points.end()), points.end());
    return points;
}

unsigned FaultBudget::seed()
{
    if (const char* setting = std::getenv("OSTIV_CRASH_SEED"); setting && *setting)
        return static_cast<unsigned>(std::stoul(setting));
    return static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count());
}

std::string FaultBudget::seedNote(unsigned seed)
{
    return "seed " + std::to_string(seed) + " (OSTIV_CRASH_SEED=" + std::to_string(seed) + " repeats it)";
}
