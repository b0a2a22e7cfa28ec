#pragma once

#include "Figure.h"
#include "ProcessProbe.h"
#include "Series.h"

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

    // A value per run; the bulk CPU one per run of each way, SOCKS5's runs and then CONNECT's.
    Series socksMiBps;
    Series connectMiBps;
    Series cpuSecondsPerGiB;
    Series socksRequestsPerSecond;
    Series connectRequestsPerSecond;
    Series setupP50Ms;
    Series setupP99Ms;
    // Over all runs' requests.
    Figure socksSlowPercent;
    Figure connectSlowPercent;
    Lockout lockout;
    Figure headCloseSeconds;
    double headSentMiB = 0;
    Figure v2rayGrowthMiB;
};

} // namespace Norvane::CoreBenchmark
