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
    return Figure::of(double(kTransferBytes) / (1024 * 1024) / seconds);
}

void BulkThroughput::measure(const Contenders &contenders) const
{
    const size_t count = contenders.size();
    std::vector<double> cpu(count, 0);
    std::vector<int> moved(count, 0);
    for (const Tunnel::Kind kind : {Tunnel::Kind::Socks, Tunnel::Kind::Connect}) {
        std::vector<std::vector<double>> rates(count);
        std::vector<Figure> failures(count, Figure::of(0));
        for (int run = 1; run <= m_runs; ++run) {
            std::fprintf(stderr, "  bulk %s %d/%d:", Tunnel::name(kind), run, m_runs);
            for (size_t i = 0; i < count; ++i) {
                if (!failures[i].isMeasured())
                    continue;
                const Figure rate = transfer(*contenders[i].side, kind, &cpu[i]);
                std::fprintf(stderr, " %s %s", contenders[i].side->name.c_str(), rate.text("%.0f MiB/s").c_str());
                if (rate.isMeasured()) {
                    rates[i].push_back(rate.value());
                    ++moved[i];
                } else {
                    failures[i] = Figure::failed("transfer " + std::to_string(run) + ": " + rate.failure());
                }
            }
            std::fprintf(stderr, "\n");
        }
        for (size_t i = 0; i < count; ++i) {
            SideFigures &figures = *contenders[i].figures;
            Figure &rate = kind == Tunnel::Kind::Socks ? figures.socksMiBps : figures.connectMiBps;
            rate = failures[i].isMeasured() ? median(rates[i]) : failures[i];
        }
    }
    for (size_t i = 0; i < count; ++i) {
        // Only the transfers that completed count; each moved 1 GiB.
        contenders[i].figures->cpuSecondsPerGiB =
            moved[i] > 0 ? Figure::of(cpu[i] / moved[i]) : Figure::failed("no transfer completed");
    }
}

} // namespace Norvane::CoreBenchmark
