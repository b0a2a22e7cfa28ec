#pragma once

#include <string>

namespace Norvane::CoreBenchmark {

// The benchmark: starts the origins, v2ray alone, the stand-in and the bare relay in front of a
// v2ray of its own, measures them and prints the table. All start before any figure is taken and
// run to the end.
class CoreBenchmark
{
public:
    // `standIn` and `bareRelay` are the programs; `runs` how many runs bulk, small requests and
    // setup each take.
    CoreBenchmark(std::string standIn, std::string bareRelay, int runs);

    // The process's exit code: 0 once the table is printed, whatever its verdicts.
    int run();

private:
    std::string m_standIn;
    std::string m_bareRelay;
    int m_runs;
};

} // namespace Norvane::CoreBenchmark
