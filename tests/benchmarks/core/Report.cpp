#include "Report.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace Norvane::CoreBenchmark {

namespace {

struct Row
{
    std::string figure;
    std::string standIn;
    std::string alone;
    std::string relay = "-";
    std::string ratio = "-";
    std::string goal = "-";
};

std::string format(const char *pattern, double value)
{
    char text[64];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

std::string verdict(bool met)
{
    return met ? " met" : " MISSED";
}

// The bare relay's figure, with its own ratio to v2ray alone's.
std::string relayText(const Figure &relay, const Figure &alone, const char *unit)
{
    if (!relay.isMeasured() || !alone.isMeasured() || alone.value() <= 0)
        return relay.text(unit);
    return relay.text(unit) + format(" (%.2fx)", relay.value() / alone.value());
}

// The stand-in's figure over v2ray alone's, held to at least (or at most) `limit`; the bare
// relay's beside them.
Row ratioRow(const std::string &name, const Figure &standIn, const Figure &alone, const Figure &relay,
             const char *unit, bool atLeast, double limit)
{
    Row row{name, standIn.text(unit), alone.text(unit), relayText(relay, alone, unit)};
    const std::string goal = format(atLeast ? ">= %gx" : "<= %gx", limit);
    if (!standIn.isMeasured()) {
        row.goal = goal + verdict(false);
    } else if (!alone.isMeasured() || alone.value() <= 0) {
        row.goal = goal + " unjudged";
    } else {
        const double ratio = standIn.value() / alone.value();
        row.ratio = format("%.2fx", ratio);
        row.goal = goal + verdict(atLeast ? ratio >= limit : ratio <= limit);
    }
    return row;
}

// The stand-in's share in per cent, at most `points` percentage points above v2ray alone's.
Row shareRow(const std::string &name, const Figure &standIn, const Figure &alone, const Figure &relay, double points)
{
    Row row{name, standIn.text("%.2f %%"), alone.text("%.2f %%"), relay.text("%.2f %%")};
    const std::string goal = format("<= %+g pp", points);
    if (!standIn.isMeasured()) {
        row.goal = goal + verdict(false);
    } else if (!alone.isMeasured()) {
        row.goal = goal + " unjudged";
    } else {
        const double above = standIn.value() - alone.value();
        row.ratio = format("%+.2f pp", above);
        row.goal = goal + verdict(above <= points);
    }
    return row;
}

// The stand-in's figure held to an absolute limit; v2ray alone's is shown as it is.
Row limitRow(const std::string &name, const std::string &standIn, const std::string &alone, const std::string &goal,
             bool met)
{
    return {name, standIn, alone, "-", "-", goal + verdict(met)};
}

std::string counts(int before, int held, int after)
{
    if (before < 0 || held < 0 || after < 0)
        return "unreadable";
    return std::to_string(before) + " / " + std::to_string(held) + " / " + std::to_string(after);
}

std::string memory(const ProcessProbe::Snapshot &before, const ProcessProbe::Snapshot &held,
                   const ProcessProbe::Snapshot &after)
{
    if (before.residentMiB < 0 || held.residentMiB < 0 || after.residentMiB < 0)
        return "unreadable";
    char text[96];
    std::snprintf(text, sizeof text, "%.1f / %.1f / %.1f MiB", before.residentMiB, held.residentMiB, after.residentMiB);
    return text;
}

std::string headClose(const SideFigures &figures)
{
    return figures.headCloseSeconds.text("%.3f s") + format(" (%.1f MiB sent)", figures.headSentMiB);
}

std::vector<Row> rows(const SideFigures &s, const SideFigures &a, const SideFigures &r, int runs)
{
    const std::string bulk = ", median of " + std::to_string(runs) + " x 1 GiB";
    const SideFigures::Lockout &sl = s.lockout;
    const SideFigures::Lockout &al = a.lockout;
    const bool threadsBack = sl.before.threads >= 0 && sl.after.threads <= sl.before.threads;
    const bool descriptorsBack = sl.before.descriptors >= 0 && sl.after.descriptors <= sl.before.descriptors;
    const bool memoryBack = sl.before.residentMiB >= 0 && sl.after.residentMiB >= 0
        && sl.after.residentMiB - sl.before.residentMiB <= 4;
    const auto fresh = [](const Figure &figure) { return figure.isMeasured() && figure.value() <= 1; };
    Row cpu = limitRow("CPU per GiB of bulk, own process only", s.cpuSecondsPerGiB.text("%.3f s/GiB"),
                       a.cpuSecondsPerGiB.text("%.3f s/GiB"), "<= 0.3 s/GiB",
                       s.cpuSecondsPerGiB.isMeasured() && s.cpuSecondsPerGiB.value() <= 0.3);
    cpu.relay = r.cpuSecondsPerGiB.text("%.3f s/GiB");
    return {
        ratioRow("bulk SOCKS5" + bulk, s.socksMiBps, a.socksMiBps, r.socksMiBps, "%.0f MiB/s", true, 0.95),
        ratioRow("bulk HTTP CONNECT" + bulk, s.connectMiBps, a.connectMiBps, r.connectMiBps, "%.0f MiB/s", true, 0.95),
        cpu,
        ratioRow("small requests over SOCKS5, per second", s.socksRequestsPerSecond, a.socksRequestsPerSecond,
                 r.socksRequestsPerSecond, "%.0f /s", true, 0.8),
        shareRow("small requests over SOCKS5, taking >= 35 ms", s.socksSlowPercent, a.socksSlowPercent,
                 r.socksSlowPercent, 0.2),
        ratioRow("small requests over CONNECT, per second", s.connectRequestsPerSecond, a.connectRequestsPerSecond,
                 r.connectRequestsPerSecond, "%.0f /s", true, 0.8),
        shareRow("small requests over CONNECT, taking >= 35 ms", s.connectSlowPercent, a.connectSlowPercent,
                 r.connectSlowPercent, 0.2),
        ratioRow("SOCKS5 setup, p50", s.setupP50Ms, a.setupP50Ms, r.setupP50Ms, "%.3f ms", false, 1.5),
        ratioRow("SOCKS5 setup, p99", s.setupP99Ms, a.setupP99Ms, r.setupP99Ms, "%.3f ms", false, 2),
        {"lockout: held connections still open", sl.held, al.held},
        limitRow("lockout: fresh SOCKS5 request", sl.freshSocksSeconds.text("%.3f s"), al.freshSocksSeconds.text("%.3f s"),
                 "<= 1 s", fresh(sl.freshSocksSeconds)),
        limitRow("lockout: fresh HTTP proxy GET", sl.freshGetSeconds.text("%.3f s"), al.freshGetSeconds.text("%.3f s"),
                 "<= 1 s", fresh(sl.freshGetSeconds)),
        limitRow("lockout: threads before / held / after", counts(sl.before.threads, sl.whileHeld.threads, sl.after.threads),
                 counts(al.before.threads, al.whileHeld.threads, al.after.threads), "after <= before", threadsBack),
        limitRow("lockout: descriptors before / held / after",
                 counts(sl.before.descriptors, sl.whileHeld.descriptors, sl.after.descriptors),
                 counts(al.before.descriptors, al.whileHeld.descriptors, al.after.descriptors), "after <= before",
                 descriptorsBack),
        limitRow("lockout: memory before / held / after", memory(sl.before, sl.whileHeld, sl.after),
                 memory(al.before, al.whileHeld, al.after), "after <= before + 4 MiB", memoryBack),
        limitRow("head bound: closed after 64 KiB of head", headClose(s), headClose(a), "<= 1 s",
                 s.headCloseSeconds.isMeasured() && s.headCloseSeconds.value() <= 1),
        limitRow("head bound: v2ray's memory growth", s.v2rayGrowthMiB.text("%+.1f MiB"), a.v2rayGrowthMiB.text("%+.1f MiB"),
                 "< 16 MiB", s.v2rayGrowthMiB.isMeasured() && s.v2rayGrowthMiB.value() < 16),
    };
}

} // namespace

void Report::print(const Contender &standIn, const Contender &alone, const Contender &relay, int runs)
{
    std::vector<Row> table{{"", standIn.side->name, alone.side->name, relay.side->name, "ratio", "goal"}};
    for (const Row &row : rows(*standIn.figures, *alone.figures, *relay.figures, runs))
        table.push_back(row);
    size_t widths[5] = {0, 0, 0, 0, 0};
    for (const Row &row : table) {
        const std::string *cells[5] = {&row.figure, &row.standIn, &row.alone, &row.relay, &row.ratio};
        for (int i = 0; i < 5; ++i)
            widths[i] = std::max(widths[i], cells[i]->size());
    }
    std::printf("stand-in: pid %d with v2ray child %d, mixed port 127.0.0.1:%u; v2ray alone: pid %d, SOCKS 127.0.0.1:%u, "
                "HTTP 127.0.0.1:%u; bare relay: pid %d, SOCKS 127.0.0.1:%u, HTTP 127.0.0.1:%u\n",
                int(standIn.side->process), int(standIn.side->v2ray), unsigned(standIn.side->socksPort),
                int(alone.side->process), unsigned(alone.side->socksPort), unsigned(alone.side->httpPort),
                int(relay.side->process), unsigned(relay.side->socksPort), unsigned(relay.side->httpPort));
    std::printf("(the bare relay, in front of a v2ray of its own run as v2ray alone is, splices with a thread per direction and does nothing "
                "else: what any process in the path costs here; its ratio to v2ray alone is in brackets)\n");
    for (const Row &row : table) {
        std::printf("%-*s  %-*s  %-*s  %-*s  %-*s  %s\n", int(widths[0]), row.figure.c_str(), int(widths[1]),
                    row.standIn.c_str(), int(widths[2]), row.alone.c_str(), int(widths[3]), row.relay.c_str(),
                    int(widths[4]), row.ratio.c_str(), row.goal.c_str());
    }
    for (const Contender &contender : {standIn, alone}) {
        for (const std::string &refusal : contender.figures->lockout.refusals)
            std::printf("%s, lockout: opening stopped at %s\n", contender.side->name.c_str(), refusal.c_str());
    }
}

} // namespace Norvane::CoreBenchmark
