#pragma once

#include "Contender.h"
#include "Tunnel.h"

#include <cstdint>

namespace Norvane::CoreBenchmark {

// Bulk downloads of 1 GiB from the bulk source through each proxy, by SOCKS5 and by HTTP
// CONNECT, the proxies taking turns: the median rate of each, and the CPU each proxy's own
// process spent per GiB.
class BulkThroughput
{
public:
    BulkThroughput(std::uint16_t source, int runs);

    void measure(const Contenders &contenders) const;

private:
    // MiB/s of one transfer; the CPU seconds the side's process spent on it are added to `cpu`.
    Figure transfer(const ProxySide &side, Tunnel::Kind kind, double *cpu) const;

    std::uint16_t m_source;
    int m_runs;
};

} // namespace Norvane::CoreBenchmark
