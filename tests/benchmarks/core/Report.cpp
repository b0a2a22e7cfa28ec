#include "Report.h"

#include "RunRatios.h"

#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

namespace Norvane::CoreBenchmark {

namespace {

// One printed line as text cells; columns that do not apply keep "-".
struct Row
{
    std::string figure;
    std::string standIn;
    std::string alone;
    std::string relay = "-";
    std::string versusRelay = "-";
    std::string versusAlone = "-";
    std::string goal = "-";
};

// A bound on the median of the stand-in's per-run ratios to the bare relay or to v2ray alone.
struct Goal
{
    enum class Against { Relay, Alone };
    enum class Bound { AtLeast, AtMost };

    Against against;
    Bound bound;
    double limit;
};

// Renders one number through a printf pattern; text beyond 63 characters is cut off.
std::string format(const char *pattern, double value)
{
    char text[64];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

// The leading space separates the verdict from the goal text it is appended to.
std::string verdict(bool met)
{
    return met ? " met" : " MISSED";
}

// The three proxies' medians, the stand-in's per-run ratios to the other two (`versusAlone`
// false where v2ray alone's figure is not of the same thing), and every goal's verdict.
Row ratioRow(const std::string &name, const Series &standIn, const Series &alone, const Series &relay,
             const char *unit, std::initializer_list<Goal> goals, bool versusAlone = true)
{
    Row row{name, standIn.median().text(unit), alone.median().text(unit), relay.median().text(unit)};
    // Both ratios are built even when versusAlone is false; that flag only blanks the column, and
    // goals may still judge against toAlone.
    const RunRatios toRelay(standIn, relay);
    const RunRatios toAlone(standIn, alone);
    row.versusRelay = toRelay.text();
    if (versusAlone)
        row.versusAlone = toAlone.text();
    // The default "-" is cleared so that several goals can be joined with ", ".
    row.goal.clear();
    for (const Goal &goal : goals) {
        const bool atLeast = goal.bound == Goal::Bound::AtLeast;
        const RunRatios &ratios = goal.against == Goal::Against::Relay ? toRelay : toAlone;
        if (!row.goal.empty())
            row.goal += ", ";
        // %g drops trailing zeros, so 0.95 prints as "0.95" and 3 as "3".
        row.goal += format(atLeast ? ">= %gx " : "<= %gx ", goal.limit)
            + (goal.against == Goal::Against::Relay ? "bare relay" : "v2ray alone");
        if (!standIn.median().isMeasured())
            row.goal += verdict(false);
        else if (!ratios.isMeasured())
            row.goal += " unjudged";
        else
            row.goal += verdict(atLeast ? ratios.median() >= goal.limit : ratios.median() <= goal.limit);
    }
    return row;
}

// The stand-in's share in per cent over all runs, at most `points` percentage points above
// v2ray alone's.
Row shareRow(const std::string &name, const Figure &standIn, const Figure &alone, const Figure &relay, double points)
{
    Row row{name, standIn.text("%.2f %%"), alone.text("%.2f %%"), relay.text("%.2f %%")};
    // %+g writes the allowance with its sign, so 0.2 reads "<= v2ray alone +0.2 pp".
    row.goal = format("<= v2ray alone %+g pp", points);
    if (!standIn.isMeasured()) {
        row.goal += verdict(false);
    } else if (!alone.isMeasured()) {
        row.goal += " unjudged";
    } else {
        // A share of 0.50 % against 0.35 % is +0.15 pp, within 0.2 and so met; the vs-alone cell
        // is filled only when both shares are measured.
        const double above = standIn.value() - alone.value();
        row.versusAlone = format("%+.2f pp", above);
        row.goal += verdict(above <= points);
    }
    return row;
}

// The stand-in's figure held to an absolute limit; v2ray alone's is shown as it is.
Row limitRow(const std::string &name, const std::string &standIn, const std::string &alone, const std::string &goal,
             bool met)
{
    // The bare relay and both ratio columns stay "-".
    return {name, standIn, alone, "-", "-", "-", goal + verdict(met)};
}

std::string counts(int before, int held, int after)
{
    // One unreadable count makes the whole cell "unreadable".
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

// The time to close, followed by how much was sent before it, in MiB to one decimal.
std::string headClose(const SideFigures &figures)
{
    return figures.headCloseSeconds.text("%.3f s") + format(" (%.1f MiB sent)", figures.headSentMiB);
}

std::vector<Row> rows(const SideFigures &s, const SideFigures &a, const SideFigures &r, const Runs &runs)
{
    // Suffixes such as ", 5 runs of 1 GiB" tell how many values each median rests on.
    const std::string ofRuns = ", " + std::to_string(runs.count) + " runs of ";
    const std::string bulk = ofRuns + "1 GiB";
    // The CPU has a value per run of each way.
    const std::string cpu = ", " + std::to_string(2 * runs.count) + " runs of 1 GiB";
    const std::string small = ofRuns + std::to_string(runs.requestsPerRun);
    const std::string setup = ofRuns + std::to_string(runs.connectionsPerRun);
    const SideFigures::Lockout &sl = s.lockout;
    const SideFigures::Lockout &al = a.lockout;
    const bool threadsBack = sl.before.threads >= 0 && sl.after.threads <= sl.before.threads;
    const bool descriptorsBack = sl.before.descriptors >= 0 && sl.after.descriptors <= sl.before.descriptors;
    // Memory may grow by up to 4 MiB: 50.0 before and 53.5 after is met, while 55.0 after is
    // missed.
    const bool memoryBack = sl.before.residentMiB >= 0 && sl.after.residentMiB >= 0
        && sl.after.residentMiB - sl.before.residentMiB <= 4;
    // A fresh request passes when it was measured and took at most 1 s.
    const auto fresh = [](const Figure &figure) { return figure.isMeasured() && figure.value() <= 1; };
    using Against = Goal::Against;
    using Bound = Goal::Bound;
    // Both bulk rows share one goal, and both request-rate rows share another.
    const Goal bulkGoal{Against::Relay, Bound::AtLeast, 0.95};
    const Goal requestsGoal{Against::Relay, Bound::AtLeast, 0.85};
    // Rows appear in this order in the table; the held-connections row is built directly and
    // carries no goal.
    return {
        ratioRow("bulk SOCKS5" + bulk, s.socksMiBps, a.socksMiBps, r.socksMiBps, "%.0f MiB/s", {bulkGoal}),
        ratioRow("bulk HTTP CONNECT" + bulk, s.connectMiBps, a.connectMiBps, r.connectMiBps, "%.0f MiB/s", {bulkGoal}),
        // v2ray alone's own CPU is all of v2ray's work, the stand-in's only its relaying.
        ratioRow("CPU per GiB of bulk, own process only" + cpu, s.cpuSecondsPerGiB, a.cpuSecondsPerGiB, r.cpuSecondsPerGiB,
                 "%.3f s/GiB", {{Against::Relay, Bound::AtMost, 1.25}}, false),
        ratioRow("small requests over SOCKS5, per second" + small, s.socksRequestsPerSecond, a.socksRequestsPerSecond,
                 r.socksRequestsPerSecond, "%.0f /s", {requestsGoal}),
        shareRow("small requests over SOCKS5, taking >= 35 ms", s.socksSlowPercent, a.socksSlowPercent,
                 r.socksSlowPercent, 0.2),
        ratioRow("small requests over CONNECT, per second" + small, s.connectRequestsPerSecond,
                 a.connectRequestsPerSecond, r.connectRequestsPerSecond, "%.0f /s", {requestsGoal}),
        shareRow("small requests over CONNECT, taking >= 35 ms", s.connectSlowPercent, a.connectSlowPercent,
                 r.connectSlowPercent, 0.2),
        ratioRow("SOCKS5 setup, p50" + setup, s.setupP50Ms, a.setupP50Ms, r.setupP50Ms, "%.3f ms",
                 {{Against::Relay, Bound::AtMost, 0.8}, {Against::Alone, Bound::AtMost, 1.75}}),
        ratioRow("SOCKS5 setup, p99" + setup, s.setupP99Ms, a.setupP99Ms, r.setupP99Ms, "%.3f ms",
                 {{Against::Alone, Bound::AtMost, 3}}),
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

void Report::print(const Contender &standIn, const Contender &alone, const Contender &relay, const Runs &runs)
{
    // The header row reuses Row, naming each side and, in the ratio columns, the proxy compared
    // against.
    std::vector<Row> table{{"", standIn.side->name, alone.side->name, relay.side->name, "vs " + relay.side->name,
                            "vs " + alone.side->name, "goal"}};
    for (const Row &row : rows(*standIn.figures, *alone.figures, *relay.figures, runs))
        table.push_back(row);
    // Header and data rows alike set the widths; only the first six columns are padded, and the
    // goal column is printed last as it is.
    size_t widths[6] = {0, 0, 0, 0, 0, 0};
    for (const Row &row : table) {
        const std::string *cells[6] = {&row.figure, &row.standIn, &row.alone, &row.relay, &row.versusRelay,
                                       &row.versusAlone};
        for (int i = 0; i < 6; ++i)
            widths[i] = std::max(widths[i], cells[i]->size());
    }
    std::printf("stand-in: pid %d with v2ray child %d, mixed port 127.0.0.1:%u; v2ray alone: pid %d, SOCKS 127.0.0.1:%u, "
                "HTTP 127.0.0.1:%u; bare relay: pid %d, SOCKS 127.0.0.1:%u, HTTP 127.0.0.1:%u\n",
                int(standIn.side->process), int(standIn.side->v2ray), unsigned(standIn.side->socksPort),
                int(alone.side->process), unsigned(alone.side->socksPort), unsigned(alone.side->httpPort),
                int(relay.side->process), unsigned(relay.side->socksPort), unsigned(relay.side->httpPort));
    for (const Row &row : table) {
        std::printf("%-*s  %-*s  %-*s  %-*s  %-*s  %-*s  %s\n", int(widths[0]), row.figure.c_str(), int(widths[1]),
                    row.standIn.c_str(), int(widths[2]), row.alone.c_str(), int(widths[3]), row.relay.c_str(),
                    int(widths[4]), row.versusRelay.c_str(), int(widths[5]), row.versusAlone.c_str(), row.goal.c_str());
    }
    // The legend is fixed text, printed after the table whatever the results.
    std::printf("figures: each proxy's median over the runs (the slow shares: over all runs' requests); in every run each "
                "proxy takes its turn beside the others\n"
                "vs bare relay, vs v2ray alone: the median of the stand-in's per-run ratios to that proxy (its figure divided by "
                "that proxy's of the same run), the lowest and highest in brackets; for the slow shares, the stand-in's share "
                "less v2ray alone's\n"
                "goal: what that median is held to, against the proxy the goal names; the lockout and head bound goals are "
                "absolute, v2ray alone's figures there only for reference\n"
                "bare relay: in front of a v2ray of its own, run as v2ray alone is, it splices with a thread per direction and "
                "does nothing else: what any process in the path costs here, the floor the stand-in is judged against\n");
    for (const Contender &contender : {standIn, alone}) {
        for (const std::string &refusal : contender.figures->lockout.refusals)
            std::printf("%s, lockout: opening stopped at %s\n", contender.side->name.c_str(), refusal.c_str());
    }
}

} // namespace Norvane::CoreBenchmark
