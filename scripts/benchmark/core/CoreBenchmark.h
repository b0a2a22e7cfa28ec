#pragma once

#include <string>

namespace Norvane::CoreBenchmark {

// One run of the benchmark: starts the origins, v2ray alone and the stand-in, measures both
// proxies and prints the table. Both proxies start before any figure is taken and run to the end.
class CoreBenchmark
{
public:
    // `standIn` is the stand-in's program; `runs` the bulk transfers per way and proxy.
    CoreBenchmark(std::string standIn, int runs);

    // The process's exit code: 0 once the table is printed, whatever its verdicts.
    int run();

private:
    std::string m_standIn;
    int m_runs;
};

} // namespace Norvane::CoreBenchmark
