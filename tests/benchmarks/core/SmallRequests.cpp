#include "SmallRequests.h"

#include "HttpExchange.h"

#include <algorithm>
#include <cstdio>
#include <numeric>
#include <vector>

namespace Norvane::CoreBenchmark {

namespace {

constexpr double kSlowSeconds = 0.035;

} // namespace

SmallRequests::SmallRequests(std::uint16_t origin, int count)
    : m_origin(origin)
    , m_count(count)
{
}

void SmallRequests::measure(const Contenders &contenders) const
{
    measure(Tunnel::Kind::Socks, contenders);
    measure(Tunnel::Kind::Connect, contenders);
}

void SmallRequests::measure(Tunnel::Kind kind, const Contenders &contenders) const
{
    std::fprintf(stderr, "  %d small requests over %s, each proxy in turn\n", m_count, Tunnel::name(kind));
    const std::string request = HttpExchange::originRequest(m_origin);
    const size_t count = contenders.size();
    std::vector<LoopbackSocket> tunnels(count);
    std::vector<std::string> failures(count);
    std::vector<std::vector<double>> seconds(count);
    for (size_t i = 0; i < count; ++i) {
        tunnels[i] = Tunnel::open(*contenders[i].side, kind, m_origin, Deadline(std::chrono::seconds(5)), &failures[i]);
        seconds[i].reserve(size_t(m_count));
    }
    for (int n = 1; n <= m_count; ++n) {
        for (size_t i = 0; i < count; ++i) {
            if (!tunnels[i].isValid())
                continue;
            std::string error;
            const Clock::time_point start = Clock::now();
            if (!HttpExchange::exchange(tunnels[i], request, Deadline(std::chrono::seconds(5)), &error)) {
                failures[i] = "request " + std::to_string(n) + ": " + error;
                tunnels[i].close();
                continue;
            }
            seconds[i].push_back(std::chrono::duration<double>(Clock::now() - start).count());
        }
    }
    for (size_t i = 0; i < count; ++i) {
        SideFigures &figures = *contenders[i].figures;
        Figure &perSecond = kind == Tunnel::Kind::Socks ? figures.socksRequestsPerSecond : figures.connectRequestsPerSecond;
        Figure &slow = kind == Tunnel::Kind::Socks ? figures.socksSlowPercent : figures.connectSlowPercent;
        if (!failures[i].empty()) {
            perSecond = slow = Figure::failed(failures[i]);
            continue;
        }
        const std::vector<double> &times = seconds[i];
        const double total = std::accumulate(times.begin(), times.end(), 0.0);
        const auto slowCount = std::count_if(times.begin(), times.end(), [](double t) { return t >= kSlowSeconds; });
        perSecond = Figure::of(double(times.size()) / total);
        slow = Figure::of(100.0 * double(slowCount) / double(times.size()));
    }
}

} // namespace Norvane::CoreBenchmark
