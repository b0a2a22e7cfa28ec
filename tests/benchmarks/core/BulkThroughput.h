#pragma once

#include "Contender.h"
#include "Tunnel.h"

#include <cstdint>

namespace Norvane::CoreBenchmark {

// Bulk downloads from the bulk source, by SOCKS5 and by HTTP CONNECT, in runs: in each run every
// proxy moves 1 GiB per way over a tunnel of its own in transfers of 64 MiB, the proxies taking
// turns transfer by transfer, so that the figures of one run all see the same load. Each run's
// rate, and the CPU the proxy's own process spent per GiB in it.
class BulkThroughput
{
public:
    BulkThroughput(std::uint16_t source, int runs);

    void measure(const Contenders &contenders) const;

private:
    void measure(Tunnel::Kind kind, const Contenders &contenders) const;
    // Seconds from the first byte of one transfer to its last; the CPU seconds the side's
    // process spent on it are added to `cpu`.
    static Figure transfer(LoopbackSocket &tunnel, const ProxySide &side, double *cpu);

    std::uint16_t m_source;
    int m_runs;
};

} // namespace Norvane::CoreBenchmark
