#pragma once

#include "Contender.h"

#include <cstdint>

namespace Norvane::CoreBenchmark {

// Fresh SOCKS5 connections, one at a time, the proxies taking turns: the time from connect()
// until the reply to CONNECT (to the origin) is read whole, its median and 99th percentile.
class SetupLatency
{
public:
    SetupLatency(std::uint16_t origin, int count);

    void measure(const Contenders &contenders) const;

private:
    std::uint16_t m_origin;
    int m_count;
};

} // namespace Norvane::CoreBenchmark
