#pragma once

#include "Contender.h"
#include "Tunnel.h"

#include <cstdint>

namespace Norvane::CoreBenchmark {

// Small HTTP requests to the origin, one in flight, in runs: each run opens a kept-alive tunnel
// through each proxy and the proxies take turns request by request. Requests per second in each
// run, and the share of all runs' requests whose whole reply took 35 ms or more (a small write
// held back until an acknowledgement).
class SmallRequests
{
public:
    SmallRequests(std::uint16_t origin, int runs, int perRun);

    void measure(const Contenders &contenders) const;

private:
    void measure(Tunnel::Kind kind, const Contenders &contenders) const;

    std::uint16_t m_origin;
    int m_runs;
    int m_perRun;
};

} // namespace Norvane::CoreBenchmark
