/*
 * Measures each contender's bulk download rate and the CPU its process spends per GiB, over SOCKS5
 * and then HTTP CONNECT, in m_runs runs. Each run opens one tunnel per contender in that run's
 * turn order. It then makes 16 rounds in which each contender in turn downloads one transfer from
 * the bulk source. A contender's first failure marks its rate and CPU series failed and closes its
 * tunnel. A contender whose rate series has failed is skipped in every later run.
 */
#include "BulkThroughput.h"

#include "BulkSource.h"

#include <cstdio>
#include <vector>

namespace Norvane::CoreBenchmark {

namespace {

constexpr std::uint64_t kGiB = std::uint64_t(1) << 30;
constexpr int kTransfersPerRun = 16;
// 1 GiB / 16 = 64 MiB, 67108864 bytes, per transfer.
constexpr std::uint64_t kTransferBytes = kGiB / kTransfersPerRun;
// A transfer that stalls this long, or takes this long in all, has failed.
constexpr int kStallMs = 10000;
constexpr std::chrono::seconds kTransferLimit(60);

} // namespace

BulkThroughput::BulkThroughput(std::uint16_t source, int runs)
    : m_source(source)
    , m_runs(runs)
{
}

Figure BulkThroughput::transfer(LoopbackSocket &tunnel, const ProxySide &side, double *cpu)
{
    std::string error;
    const ProcessProbe probe(side.process);
    // The CPU reading is taken before the request is sent, so the wait for the first byte counts
    // toward CPU but not toward time.
    const double cpuBefore = probe.cpuSeconds();
    const Deadline deadline(kTransferLimit);
    // Timed from the first byte: v2ray holds a tunnel's first reply back while it sniffs what the
    // request is (100 ms for one it does not know), the same wait behind every proxy.
    if (!tunnel.sendAll(BulkSource::request(kTransferBytes), deadline, &error)
        || !tunnel.discard(1, kStallMs, deadline, &error))
        return Figure::failed(error);
    // The clock starts once the first byte has arrived, so the timed part is the remaining
    // kTransferBytes - 1 bytes.
    const Clock::time_point start = Clock::now();
    if (!tunnel.discard(kTransferBytes - 1, kStallMs, deadline, &error))
        return Figure::failed(error);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    *cpu += probe.cpuSeconds() - cpuBefore;
    return Figure::of(seconds);
}

void BulkThroughput::measure(const Contenders &contenders) const
{
    measure(Tunnel::Kind::Socks, contenders);
    measure(Tunnel::Kind::Connect, contenders);
}

void BulkThroughput::measure(Tunnel::Kind kind, const Contenders &contenders) const
{
    const size_t count = contenders.size();
    const auto ratesOf = [kind](SideFigures &figures) -> Series & {
        return kind == Tunnel::Kind::Socks ? figures.socksMiBps : figures.connectMiBps;
    };
    const auto fail = [&](SideFigures &figures, const std::string &why) {
        ratesOf(figures).fail(why);
        figures.cpuSecondsPerGiB.fail(why);
    };
    for (int run = 0; run < m_runs; ++run) {
        const std::string where = std::string(Tunnel::name(kind)) + " run " + std::to_string(run + 1);
        const std::vector<size_t> order = turnOrder(count, run);
        std::vector<LoopbackSocket> tunnels(count);
        std::vector<double> seconds(count, 0);
        std::vector<double> cpu(count, 0);
        for (const size_t i : order) {
            if (ratesOf(*contenders[i].figures).hasFailed())
                continue;
            std::string error;
            tunnels[i] = Tunnel::open(*contenders[i].side, kind, m_source, Deadline(std::chrono::seconds(5)), &error);
            // A failed open marks the series, so the contender is also skipped in later runs.
            if (!tunnels[i].isValid())
                fail(*contenders[i].figures, where + ": " + error);
        }
        for (int n = 1; n <= kTransfersPerRun; ++n) {
            for (const size_t i : order) {
                if (!tunnels[i].isValid())
                    continue;
                const Figure taken = transfer(tunnels[i], *contenders[i].side, &cpu[i]);
                if (taken.isMeasured()) {
                    seconds[i] += taken.value();
                } else {
                    fail(*contenders[i].figures, where + ", transfer " + std::to_string(n) + ": " + taken.failure());
                    // Closing drops the contender from this run's remaining rounds and from the
                    // summary below.
                    tunnels[i].close();
                }
            }
        }
        std::fprintf(stderr, "  bulk %s %d/%d:", Tunnel::name(kind), run + 1, m_runs);
        for (const size_t i : order) {
            if (!tunnels[i].isValid())
                continue;
            SideFigures &figures = *contenders[i].figures;
            // A run moves 1024 MiB, so 2.0 s of summed transfer time gives 512 MiB/s.
            ratesOf(figures).add(double(kGiB) / (1024 * 1024) / seconds[i]);
            // A run moves 1 GiB: its CPU seconds are its CPU per GiB.
            figures.cpuSecondsPerGiB.add(cpu[i]);
            std::fprintf(stderr, " %s %.0f MiB/s %.2f s/GiB", contenders[i].side->name.c_str(),
                         ratesOf(figures).values().back(), cpu[i]);
        }
        std::fprintf(stderr, "\n");
    }
}

} // namespace Norvane::CoreBenchmark
