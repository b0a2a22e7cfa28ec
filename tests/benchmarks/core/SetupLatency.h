#pragma once

#include "Contender.h"

#include <cstdint>

namespace Norvane::CoreBenchmark {

// Fresh SOCKS5 connections, one at a time, in runs in which the proxies take turns connection by
// connection: the time from connect() until the reply to CONNECT (to the origin) is read whole,
// its median and 99th percentile in each run.
class SetupLatency
{
public:
    SetupLatency(std::uint16_t origin, int runs, int perRun);

    void measure(const Contenders &contenders) const;

private:
    std::uint16_t m_origin;
    int m_runs;
    int m_perRun;
};

} // namespace Norvane::CoreBenchmark
