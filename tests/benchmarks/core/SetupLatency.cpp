/*
 * Times fresh SOCKS5 tunnels through each contender and adds, per run, a median and a 99th
 * percentile in milliseconds to its setup series. Each run takes its order of turns from
 * turnOrder, then makes perRun rounds in which every contender still standing opens one tunnel, so
 * contenders alternate rather than run in blocks. A contender whose open fails has both setup
 * series failed and is passed over for the rest of the measurement, later runs included. After
 * each run, every survivor's sorted times give its two figures, which are also printed to standard
 * error.
 */
#include "SetupLatency.h"

#include "Tunnel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace Norvane::CoreBenchmark {

namespace {

// The nearest-rank percentile of sorted values.
double percentile(const std::vector<double> &sorted, double fraction)
{
    // Nearest rank is ceil(fraction × size): with 20 values, 0.5 gives rank 10, and 0.99 gives
    // ceil(19.8) = 20, the largest value.
    const size_t rank = size_t(std::ceil(fraction * double(sorted.size())));
    // Ranks count from 1, so the index is the rank minus one; the max keeps a fraction of 0 at the
    // first value.
    return sorted[std::max<size_t>(rank, 1) - 1];
}

} // namespace

SetupLatency::SetupLatency(std::uint16_t origin, int runs, int perRun)
    : m_origin(origin)
    , m_runs(runs)
    , m_perRun(perRun)
{
}

void SetupLatency::measure(const Contenders &contenders) const
{
    const size_t count = contenders.size();
    for (int run = 0; run < m_runs; ++run) {
        const std::vector<size_t> order = turnOrder(count, run);
        // Times are kept per contender index and made fresh for each run, so a run's percentiles
        // cover only that run's connections.
        std::vector<std::vector<double>> milliseconds(count);
        for (int n = 1; n <= m_perRun; ++n) {
            for (const size_t i : order) {
                SideFigures &figures = *contenders[i].figures;
                // Only the P50 series is checked because a failure always fails both series
                // together.
                if (figures.setupP50Ms.hasFailed())
                    continue;
                std::string error;
                const Clock::time_point start = Clock::now();
                const LoopbackSocket socket = Tunnel::open(*contenders[i].side, Tunnel::Kind::Socks, m_origin,
                                                           Deadline(std::chrono::seconds(2)), &error);
                if (!socket.isValid()) {
                    const std::string failure =
                        "run " + std::to_string(run + 1) + ", connection " + std::to_string(n) + ": " + error;
                    figures.setupP50Ms.fail(failure);
                    figures.setupP99Ms.fail(failure);
                    continue;
                }
                milliseconds[i].push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
            }
        }
        std::fprintf(stderr, "  fresh SOCKS5 connections %d/%d, p50 / p99:", run + 1, m_runs);
        for (const size_t i : order) {
            SideFigures &figures = *contenders[i].figures;
            if (figures.setupP50Ms.hasFailed())
                continue;
            std::sort(milliseconds[i].begin(), milliseconds[i].end());
            figures.setupP50Ms.add(percentile(milliseconds[i], 0.5));
            figures.setupP99Ms.add(percentile(milliseconds[i], 0.99));
            std::fprintf(stderr, " %s %.3f / %.3f ms", contenders[i].side->name.c_str(),
                         figures.setupP50Ms.values().back(), figures.setupP99Ms.values().back());
        }
        std::fprintf(stderr, "\n");
    }
}

} // namespace Norvane::CoreBenchmark
