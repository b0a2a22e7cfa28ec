#pragma once

namespace Norvane::CoreBenchmark {

// How many runs bulk, small requests and setup each take, every proxy taking a turn in each run,
// and what a turn is besides bulk's 1 GiB per way.
struct Runs
{
    int count = 0;
    int requestsPerRun = 0;
    int connectionsPerRun = 0;
};

} // namespace Norvane::CoreBenchmark
