#pragma once

#include "Contender.h"
#include "Tunnel.h"

#include <cstdint>

namespace Norvane::CoreBenchmark {

// Small HTTP requests to the origin over one kept-alive tunnel per proxy, one request in flight,
// the proxies taking turns request by request: requests per second, and the share of requests
// whose whole reply took 35 ms or more (a small write held back until an acknowledgement).
class SmallRequests
{
public:
    SmallRequests(std::uint16_t origin, int count);

    void measure(const Contenders &contenders) const;

private:
    void measure(Tunnel::Kind kind, const Contenders &contenders) const;

    std::uint16_t m_origin;
    int m_count;
};

} // namespace Norvane::CoreBenchmark
