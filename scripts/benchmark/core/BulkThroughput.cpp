#include "BulkThroughput.h"

#include "BulkSource.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace Norvane::CoreBenchmark {

namespace {

constexpr std::uint64_t kTransferBytes = std::uint64_t(1) << 30;
// A transfer that stalls this long, or takes this long in all, has failed.
constexpr int kStallMs = 10000;
constexpr std::chrono::seconds kTransferLimit(120);

Figure median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    // For an even count the two middle values are averaged; for example, 300, 400, 500 and 600
    // give 450.
    return Figure::of(values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2);
}

} // namespace

BulkThroughput::BulkThroughput(std::uint16_t source, int runs)
    : m_source(source)
    , m_runs(runs)
{
}

Figure BulkThroughput::transfer(const ProxySide &side, Tunnel::Kind kind, double *cpu) const
{
    std::string error;
    LoopbackSocket socket = Tunnel::open(side, kind, m_source, Deadline(std::chrono::seconds(5)), &error);
    if (!socket.isValid())
        return Figure::failed(error);
    const ProcessProbe probe(side.process);
    const double cpuBefore = probe.cpuSeconds();
    const Clock::time_point start = Clock::now();
    const Deadline deadline(kTransferLimit);
    if (!socket.sendAll(BulkSource::request(kTransferBytes), deadline, &error)
        || !socket.discard(kTransferBytes, kStallMs, deadline, &error))
        return Figure::failed(error);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    *cpu += probe.cpuSeconds() - cpuBefore;
    // This gives the rate in MiB/s; for example, 1 GiB in 4 s is 1024 / 4 = 256.
    return Figure::of(double(kTransferBytes) / (1024 * 1024) / seconds);
}

void BulkThroughput::measure(const ProxySide &standIn, const ProxySide &alone, SideFigures *standInFigures,
                             SideFigures *aloneFigures) const
{
    const ProxySide *sides[2] = {&standIn, &alone};
    SideFigures *figures[2] = {standInFigures, aloneFigures};
    double cpu[2] = {0, 0};
    int moved[2] = {0, 0};
    for (const Tunnel::Kind kind : {Tunnel::Kind::Socks, Tunnel::Kind::Connect}) {
        std::vector<double> rates[2];
        Figure failures[2] = {Figure::of(0), Figure::of(0)};
        for (int run = 1; run <= m_runs; ++run) {
            std::fprintf(stderr, "  bulk %s %d/%d:", Tunnel::name(kind), run, m_runs);
            for (int side = 0; side < 2; ++side) {
                // failures starts as a measured zero. Once a transfer fails it holds that failure,
                // and the side is skipped for the remaining runs of this kind.
                if (!failures[side].isMeasured())
                    continue;
                const Figure rate = transfer(*sides[side], kind, &cpu[side]);
                std::fprintf(stderr, " %s %s", sides[side]->name.c_str(), rate.text("%.0f MiB/s").c_str());
                if (rate.isMeasured()) {
                    rates[side].push_back(rate.value());
                    ++moved[side];
                } else {
                    failures[side] = Figure::failed("transfer " + std::to_string(run) + ": " + rate.failure());
                }
            }
            std::fprintf(stderr, "\n");
        }
        for (int side = 0; side < 2; ++side) {
            Figure &rate = kind == Tunnel::Kind::Socks ? figures[side]->socksMiBps : figures[side]->connectMiBps;
            // Rate figures are stored per tunnel kind, while cpu and moved keep adding up across
            // both kinds.
            rate = failures[side].isMeasured() ? median(rates[side]) : failures[side];
        }
    }
    for (int side = 0; side < 2; ++side) {
        // Only the transfers that completed count; each moved 1 GiB.
        figures[side]->cpuSecondsPerGiB =
            moved[side] > 0 ? Figure::of(cpu[side] / moved[side]) : Figure::failed("no transfer completed");
    }
}

} // namespace Norvane::CoreBenchmark
