/*
 * Measures the request rate and the share of slow requests for each proxy, first over a SOCKS5
 * tunnel and then over HTTP CONNECT. For each kind, one tunnel per proxy is opened and reused for
 * every request, the two proxies taking turns request by request. Each exchange is timed on its
 * own. A failed open or exchange ends that proxy's tunnel and marks both of its figures for that
 * kind failed.
 */
#include "SmallRequests.h"

#include "HttpExchange.h"

#include <algorithm>
#include <cstdio>
#include <numeric>
#include <vector>

namespace Norvane::CoreBenchmark {

namespace {

// Requests that take at least this many seconds, 35 ms, count as slow.
constexpr double kSlowSeconds = 0.035;

} // namespace

SmallRequests::SmallRequests(std::uint16_t origin, int count)
    : m_origin(origin)
    , m_count(count)
{
}

void SmallRequests::measure(const ProxySide &standIn, const ProxySide &alone, SideFigures *standInFigures,
                            SideFigures *aloneFigures) const
{
    const ProxySide *sides[2] = {&standIn, &alone};
    SideFigures *figures[2] = {standInFigures, aloneFigures};
    measure(Tunnel::Kind::Socks, sides, figures);
    measure(Tunnel::Kind::Connect, sides, figures);
}

void SmallRequests::measure(Tunnel::Kind kind, const ProxySide *sides[2], SideFigures *figures[2]) const
{
    std::fprintf(stderr, "  %d small requests over %s, each proxy in turn\n", m_count, Tunnel::name(kind));
    const std::string request = HttpExchange::originRequest(m_origin);
    LoopbackSocket tunnels[2];
    std::string failures[2];
    std::vector<double> seconds[2];
    for (int side = 0; side < 2; ++side) {
        // A failed open leaves the tunnel invalid and its reason in failures, so the loop below
        // skips that side and its figures are marked failed.
        tunnels[side] = Tunnel::open(*sides[side], kind, m_origin, Deadline(std::chrono::seconds(5)), &failures[side]);
        seconds[side].reserve(size_t(m_count));
    }
    for (int i = 1; i <= m_count; ++i) {
        for (int side = 0; side < 2; ++side) {
            if (!tunnels[side].isValid())
                continue;
            std::string error;
            const Clock::time_point start = Clock::now();
            if (!HttpExchange::exchange(tunnels[side], request, Deadline(std::chrono::seconds(5)), &error)) {
                failures[side] = "request " + std::to_string(i) + ": " + error;
                // Closing makes the tunnel invalid, so the side's later requests are skipped and
                // this first error stands.
                tunnels[side].close();
                continue;
            }
            seconds[side].push_back(std::chrono::duration<double>(Clock::now() - start).count());
        }
    }
    for (int side = 0; side < 2; ++side) {
        Figure &perSecond = kind == Tunnel::Kind::Socks ? figures[side]->socksRequestsPerSecond
                                                        : figures[side]->connectRequestsPerSecond;
        Figure &slow = kind == Tunnel::Kind::Socks ? figures[side]->socksSlowPercent : figures[side]->connectSlowPercent;
        if (!failures[side].empty()) {
            perSecond = slow = Figure::failed(failures[side]);
            continue;
        }
        const std::vector<double> &times = seconds[side];
        const double total = std::accumulate(times.begin(), times.end(), 0.0);
        const auto slowCount = std::count_if(times.begin(), times.end(), [](double t) { return t >= kSlowSeconds; });
        // The rate counts only the time spent inside exchanges, not the other proxy's turns: 1000
        // requests summing to 2.5 s give 400 per second.
        perSecond = Figure::of(double(times.size()) / total);
        // For example, 12 of 1000 requests at or above 35 ms give 1.2.
        slow = Figure::of(100.0 * double(slowCount) / double(times.size()));
    }
}

} // namespace Norvane::CoreBenchmark
