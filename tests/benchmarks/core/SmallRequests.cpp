/*
 * Measures request-by-request throughput through each contender, first over SOCKS5 for all runs
 * and then over HTTP CONNECT. Each run opens one tunnel per contender before any timing, then
 * makes perRun rounds in which contenders, in the run's turn order, each send the origin request
 * and wait for its reply. Only the time inside exchanges is summed, and a run's rate is perRun
 * divided by that sum. A failed open fails that kind's rate series for all later runs; a failed
 * exchange fails it too and closes the tunnel. Slow counts gather across all runs into one
 * percentage at the end.
 */
#include "SmallRequests.h"

#include "HttpExchange.h"

#include <cstdio>
#include <vector>

namespace Norvane::CoreBenchmark {

namespace {

// The comparison is >=, so a reply that takes exactly 35 ms counts as slow.
constexpr double kSlowSeconds = 0.035;

} // namespace

SmallRequests::SmallRequests(std::uint16_t origin, int runs, int perRun)
    : m_origin(origin)
    , m_runs(runs)
    , m_perRun(perRun)
{
}

void SmallRequests::measure(const Contenders &contenders) const
{
    measure(Tunnel::Kind::Socks, contenders);
    measure(Tunnel::Kind::Connect, contenders);
}

void SmallRequests::measure(Tunnel::Kind kind, const Contenders &contenders) const
{
    const std::string request = HttpExchange::originRequest(m_origin);
    const size_t count = contenders.size();
    const auto perSecondOf = [kind](SideFigures &figures) -> Series & {
        return kind == Tunnel::Kind::Socks ? figures.socksRequestsPerSecond : figures.connectRequestsPerSecond;
    };
    // Kept across runs, unlike the per-run vectors below, so the slow share covers every run's
    // requests.
    std::vector<int> answered(count, 0);
    std::vector<int> slow(count, 0);
    for (int run = 0; run < m_runs; ++run) {
        const std::string where = "run " + std::to_string(run + 1);
        const std::vector<size_t> order = turnOrder(count, run);
        std::vector<LoopbackSocket> tunnels(count);
        std::vector<double> seconds(count, 0);
        for (const size_t i : order) {
            Series &perSecond = perSecondOf(*contenders[i].figures);
            if (perSecond.hasFailed())
                continue;
            std::string error;
            tunnels[i] = Tunnel::open(*contenders[i].side, kind, m_origin, Deadline(std::chrono::seconds(5)), &error);
            if (!tunnels[i].isValid())
                perSecond.fail(where + ": " + error);
        }
        for (int n = 1; n <= m_perRun; ++n) {
            for (const size_t i : order) {
                if (!tunnels[i].isValid())
                    continue;
                std::string error;
                const Clock::time_point start = Clock::now();
                if (!HttpExchange::exchange(tunnels[i], request, Deadline(std::chrono::seconds(5)), &error)) {
                    perSecondOf(*contenders[i].figures).fail(where + ", request " + std::to_string(n) + ": " + error);
                    tunnels[i].close();
                    continue;
                }
                const double taken = std::chrono::duration<double>(Clock::now() - start).count();
                seconds[i] += taken;
                if (taken >= kSlowSeconds)
                    ++slow[i];
                ++answered[i];
            }
        }
        std::fprintf(stderr, "  small requests over %s %d/%d:", Tunnel::name(kind), run + 1, m_runs);
        for (const size_t i : order) {
            if (!tunnels[i].isValid())
                continue;
            // For example, 1000 requests whose exchanges summed to 0.5 s give 2000 requests per
            // second; the time to open the tunnel is not counted.
            perSecondOf(*contenders[i].figures).add(m_perRun / seconds[i]);
            std::fprintf(stderr, " %s %.0f /s", contenders[i].side->name.c_str(), m_perRun / seconds[i]);
        }
        std::fprintf(stderr, "\n");
    }
    for (size_t i = 0; i < count; ++i) {
        SideFigures &figures = *contenders[i].figures;
        const Series &perSecond = perSecondOf(figures);
        Figure &slowShare = kind == Tunnel::Kind::Socks ? figures.socksSlowPercent : figures.connectSlowPercent;
        // For example, 3 slow out of 600 answered gives 0.5; a failed kind takes the Figure of its
        // series' median instead of a percentage.
        slowShare = perSecond.hasFailed() ? perSecond.median() : Figure::of(100.0 * slow[i] / answered[i]);
    }
}

} // namespace Norvane::CoreBenchmark
