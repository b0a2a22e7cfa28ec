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
    const size_t rank = size_t(std::ceil(fraction * double(sorted.size())));
    return sorted[std::max<size_t>(rank, 1) - 1];
}

} // namespace

SetupLatency::SetupLatency(std::uint16_t origin, int count)
    : m_origin(origin)
    , m_count(count)
{
}

void SetupLatency::measure(const Contenders &contenders) const
{
    std::fprintf(stderr, "  %d fresh SOCKS5 connections, each proxy in turn\n", m_count);
    const size_t count = contenders.size();
    std::vector<std::string> failures(count);
    std::vector<std::vector<double>> milliseconds(count);
    for (int n = 1; n <= m_count; ++n) {
        for (size_t i = 0; i < count; ++i) {
            if (!failures[i].empty())
                continue;
            std::string error;
            const Clock::time_point start = Clock::now();
            const LoopbackSocket socket = Tunnel::open(*contenders[i].side, Tunnel::Kind::Socks, m_origin,
                                                       Deadline(std::chrono::seconds(2)), &error);
            if (!socket.isValid()) {
                failures[i] = "connection " + std::to_string(n) + ": " + error;
                continue;
            }
            milliseconds[i].push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        }
    }
    for (size_t i = 0; i < count; ++i) {
        SideFigures &figures = *contenders[i].figures;
        if (!failures[i].empty()) {
            figures.setupP50Ms = figures.setupP99Ms = Figure::failed(failures[i]);
            continue;
        }
        std::sort(milliseconds[i].begin(), milliseconds[i].end());
        figures.setupP50Ms = Figure::of(percentile(milliseconds[i], 0.5));
        figures.setupP99Ms = Figure::of(percentile(milliseconds[i], 0.99));
    }
}

} // namespace Norvane::CoreBenchmark
