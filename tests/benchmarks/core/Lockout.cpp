/*
 * Measures whether held connections starve a proxy. It first waits for the proxy's descriptor and
 * thread counts to settle, then opens silent SOCKS connections, UDP ASSOCIATE sessions and CONNECT
 * tunnels in that order. While they are held, it times a fresh SOCKS request and a fresh HTTP
 * proxy GET and counts which holders the proxy has closed. It then closes them all and waits for
 * the counts to fall back. A refusal while opening is recorded as a figure rather than ending the
 * measurement.
 */
#include "Lockout.h"

#include "HttpExchange.h"
#include "ProxyHandshake.h"
#include "Tunnel.h"

#include <algorithm>
#include <cstdio>
#include <thread>

namespace Norvane::CoreBenchmark {

namespace {

// Up to 2256 client sockets are held at once on one side when all three kinds open fully.
constexpr int kSilent = 1000;
constexpr int kUdp = 256;
constexpr int kTunnels = 1000;
// Each held connection gets 1 s for connect and handshake; a fresh request gets 5 s from connect
// to its last reply byte.
constexpr std::chrono::seconds kOpenLimit(1);
constexpr std::chrono::seconds kFreshLimit(5);

Figure secondsSince(Clock::time_point start)
{
    return Figure::of(std::chrono::duration<double>(Clock::now() - start).count());
}

} // namespace

Lockout::Lockout(std::uint16_t origin)
    : m_origin(origin)
{
}

std::vector<LoopbackSocket> Lockout::open(const char *kind, int count, std::uint16_t port, const Opener &ready,
                                          SideFigures::Lockout *figures)
{
    std::vector<LoopbackSocket> sockets;
    sockets.reserve(size_t(count));
    // Counting from 1 makes a refusal read e.g. "UDP ASSOCIATE 37 of 256: timed out"; the
    // connections opened before it stay held.
    for (int i = 1; i <= count; ++i) {
        const Deadline deadline(kOpenLimit);
        std::string error;
        LoopbackSocket socket = LoopbackSocket::connect(port, deadline, &error);
        // One deadline covers the connect and the readying handshake together.
        if (!socket.isValid() || !ready(socket, deadline, &error)) {
            figures->refusals.push_back(std::string(kind) + " " + std::to_string(i) + " of " + std::to_string(count)
                                        + ": " + (socket.isValid() ? "" : "connect: ") + error);
            break;
        }
        sockets.push_back(std::move(socket));
    }
    return sockets;
}

std::string Lockout::stillOpen(const char *kind, const std::vector<LoopbackSocket> &sockets, int count)
{
    // A held socket counts as open unless the proxy has closed or reset it; data the proxy sent on
    // it does not count as a close.
    const auto open = std::count_if(sockets.begin(), sockets.end(),
                                    [](const LoopbackSocket &socket) { return !socket.peerHasClosed(); });
    return std::to_string(open) + "/" + std::to_string(count) + " " + kind;
}

Figure Lockout::freshSocksRequest(const ProxySide &side) const
{
    const Deadline deadline(kFreshLimit);
    // The clock starts before the tunnel opens, so the figure covers the SOCKS handshake as well
    // as the whole reply.
    const Clock::time_point start = Clock::now();
    std::string error;
    LoopbackSocket socket = Tunnel::open(side, Tunnel::Kind::Socks, m_origin, deadline, &error);
    if (!socket.isValid())
        return Figure::failed(error);
    if (!HttpExchange::exchange(socket, HttpExchange::originRequest(m_origin), deadline, &error))
        return Figure::failed("request: " + error);
    return secondsSince(start);
}

Figure Lockout::freshProxyGet(const ProxySide &side) const
{
    const Deadline deadline(kFreshLimit);
    const Clock::time_point start = Clock::now();
    std::string error;
    LoopbackSocket socket = LoopbackSocket::connect(side.httpPort, deadline, &error);
    if (!socket.isValid())
        return Figure::failed("connect: " + error);
    if (!HttpExchange::exchange(socket, HttpExchange::proxyRequest(m_origin), deadline, &error))
        return Figure::failed("request: " + error);
    return secondsSince(start);
}

ProcessProbe::Snapshot Lockout::settled(const ProcessProbe &probe, const ProcessProbe::Snapshot *floor)
{
    const Deadline deadline(std::chrono::seconds(10));
    ProcessProbe::Snapshot last = probe.snapshot();
    Clock::time_point lastFell = Clock::now();
    // Polls every 100 ms and ends when a second passes without descriptors or threads falling,
    // when both reach the floor, or after 10 s, returning the last snapshot taken.
    while (!deadline.hasPassed() && Clock::now() - lastFell < std::chrono::seconds(1)) {
        // Checked before each sleep, e.g. with a floor of 40 descriptors and 8 threads it stops as
        // soon as both are at or below those, without the extra quiet second.
        if (floor && last.descriptors <= floor->descriptors && last.threads <= floor->threads)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const ProcessProbe::Snapshot now = probe.snapshot();
        if (now.descriptors < last.descriptors || now.threads < last.threads)
            lastFell = Clock::now();
        last = now;
    }
    return last;
}

void Lockout::measure(const ProxySide &side, SideFigures::Lockout *figures) const
{
    std::fprintf(stderr, "  lockout on %s: %d silent connections, %d UDP ASSOCIATE, %d idle tunnels\n",
                 side.name.c_str(), kSilent, kUdp, kTunnels);
    const ProcessProbe probe(side.process);
    // No floor for the first reading: it only waits for leftovers of earlier measurements to stop
    // falling.
    figures->before = settled(probe, nullptr);
    const std::uint16_t origin = m_origin;
    const Opener nothing = [](LoopbackSocket &, const Deadline &, std::string *) { return true; };
    const Opener tunnel = [origin](LoopbackSocket &socket, const Deadline &deadline, std::string *error) {
        return ProxyHandshake::httpConnect(socket, origin, deadline, error);
    };
    // Silent connections send nothing after connecting; the UDP ones complete a SOCKS5 UDP
    // ASSOCIATE, and the tunnels an HTTP CONNECT to the origin.
    std::vector<LoopbackSocket> silent = open("silent connection", kSilent, side.socksPort, nothing, figures);
    std::vector<LoopbackSocket> udp = open("UDP ASSOCIATE", kUdp, side.socksPort, ProxyHandshake::socksUdpAssociate,
                                           figures);
    std::vector<LoopbackSocket> tunnels = open("CONNECT tunnel", kTunnels, side.httpPort, tunnel, figures);
    figures->freshSocksSeconds = freshSocksRequest(side);
    figures->freshGetSeconds = freshProxyGet(side);
    // Taken while every holder is still open, right after the fresh requests.
    figures->whileHeld = probe.snapshot();
    figures->held = stillOpen("silent", silent, kSilent) + ", " + stillOpen("UDP", udp, kUdp) + ", "
        + stillOpen("tunnels", tunnels, kTunnels);
    // Clearing the vectors closes every held socket through LoopbackSocket's destructor before the
    // settle that follows.
    silent.clear();
    udp.clear();
    tunnels.clear();
    figures->after = settled(probe, &figures->before);
}

} // namespace Norvane::CoreBenchmark
