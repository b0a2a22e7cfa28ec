#pragma once

#include "Figure.h"
#include "ProcessProbe.h"

#include <string>
#include <vector>

namespace Norvane::CoreBenchmark {

// Everything measured of one proxy, for the table.
struct SideFigures
{
    struct Lockout
    {
        std::string held; // how many of each kind were still open while held
        std::vector<std::string> refusals; // where opening a kind stopped, and why
        Figure freshSocksSeconds;
        Figure freshGetSeconds;
        ProcessProbe::Snapshot before;
        ProcessProbe::Snapshot whileHeld;
        ProcessProbe::Snapshot after;
    };

    Figure socksMiBps;
    Figure connectMiBps;
    Figure cpuSecondsPerGiB;
    Figure socksRequestsPerSecond;
    Figure socksSlowPercent;
    Figure connectRequestsPerSecond;
    Figure connectSlowPercent;
    Figure setupP50Ms;
    Figure setupP99Ms;
    Lockout lockout;
    Figure headCloseSeconds;
    double headSentMiB = 0;
    Figure v2rayGrowthMiB;
};

} // namespace Norvane::CoreBenchmark
