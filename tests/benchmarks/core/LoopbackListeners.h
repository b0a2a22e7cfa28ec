#pragma once

#include <cstdint>

namespace Norvane::CoreBenchmark {

// The kernel's table of TCP sockets: whether a port of 127.0.0.1 listens, learnt without a
// connection that the proxy would count or log.
class LoopbackListeners
{
public:
    static bool contains(std::uint16_t port);
};

} // namespace Norvane::CoreBenchmark
