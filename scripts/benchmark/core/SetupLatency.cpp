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
    // Expects at least one value. With 100 sorted values and fraction 0.99 the rank is ceil(99.0)
    // = 99, so index 98 is returned; the max with 1 keeps a very small fraction from giving index
    // -1.
    const size_t rank = size_t(std::ceil(fraction * double(sorted.size())));
    return sorted[std::max<size_t>(rank, 1) - 1];
}

} // namespace

SetupLatency::SetupLatency(std::uint16_t origin, int count)
    : m_origin(origin)
    , m_count(count)
{
}

void SetupLatency::measure(const ProxySide &standIn, const ProxySide &alone, SideFigures *standInFigures,
                           SideFigures *aloneFigures) const
{
    std::fprintf(stderr, "  %d fresh SOCKS5 connections, each proxy in turn\n", m_count);
    const ProxySide *sides[2] = {&standIn, &alone};
    SideFigures *figures[2] = {standInFigures, aloneFigures};
    std::string failures[2];
    std::vector<double> milliseconds[2];
    for (int i = 1; i <= m_count; ++i) {
        for (int side = 0; side < 2; ++side) {
            // Once a side has failed it makes no more connections, so its failure keeps the first
            // error.
            if (!failures[side].empty())
                continue;
            std::string error;
            // The whole Tunnel::open call is timed, each connection under its own 2 s deadline.
            const Clock::time_point start = Clock::now();
            const LoopbackSocket socket = Tunnel::open(*sides[side], Tunnel::Kind::Socks, m_origin,
                                                       Deadline(std::chrono::seconds(2)), &error);
            if (!socket.isValid()) {
                failures[side] = "connection " + std::to_string(i) + ": " + error;
                continue;
            }
            milliseconds[side].push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        }
    }
    for (int side = 0; side < 2; ++side) {
        if (!failures[side].empty()) {
            // A failed side gets no percentiles, even from the connections that did succeed.
            figures[side]->setupP50Ms = figures[side]->setupP99Ms = Figure::failed(failures[side]);
            continue;
        }
        std::sort(milliseconds[side].begin(), milliseconds[side].end());
        figures[side]->setupP50Ms = Figure::of(percentile(milliseconds[side], 0.5));
        figures[side]->setupP99Ms = Figure::of(percentile(milliseconds[side], 0.99));
    }
}

} // namespace Norvane::CoreBenchmark
