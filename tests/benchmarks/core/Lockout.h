#pragma once

#include "LoopbackSocket.h"
#include "ProxySide.h"
#include "SideFigures.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace Norvane::CoreBenchmark {

// Whether connections that hold a proxy without using it lock others out: silent connections,
// answered UDP ASSOCIATE requests and idle CONNECT tunnels are opened and held while a fresh
// SOCKS5 request and a fresh HTTP proxy GET are timed; the proxy's threads, descriptors and
// memory are read before, while held and after all are closed.
class Lockout
{
public:
    explicit Lockout(std::uint16_t origin);

    void measure(const ProxySide &side, SideFigures::Lockout *figures) const;

private:
    using Opener = std::function<bool(LoopbackSocket &, const Deadline &, std::string *)>;

    // Opens up to `count` connections to `port`, each readied by `ready`, stopping at the first
    // that fails; its reason goes to the refusals.
    static std::vector<LoopbackSocket> open(const char *kind, int count, std::uint16_t port, const Opener &ready,
                                            SideFigures::Lockout *figures);
    static std::string stillOpen(const char *kind, const std::vector<LoopbackSocket> &sockets, int count);
    // How long a fresh request took to its whole reply, at most 5 s.
    Figure freshSocksRequest(const ProxySide &side) const;
    Figure freshProxyGet(const ProxySide &side) const;
    // Waits until the process's descriptors and threads are down to `floor`, when given, or
    // have not fallen for a second, at most 10 s: connections of what came before, or of what
    // was just closed, may still be winding down.
    static ProcessProbe::Snapshot settled(const ProcessProbe &probe, const ProcessProbe::Snapshot *floor);

    std::uint16_t m_origin;
};

} // namespace Norvane::CoreBenchmark
