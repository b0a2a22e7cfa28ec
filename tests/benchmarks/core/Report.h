#pragma once

#include "Contender.h"
#include "Runs.h"

namespace Norvane::CoreBenchmark {

// The table of figures: the stand-in's beside v2ray alone's and the bare relay's (where it is
// measured), each the median over the runs; the median of the stand-in's per-run ratios to each
// of them, with the lowest and highest; and the goals the stand-in is held to, each "met" or
// "MISSED" ("unjudged" when the proxy it is held to gave no figure). Under it, what the columns
// mean, and why connections could not be opened, where that happened.
class Report
{
public:
    static void print(const Contender &standIn, const Contender &alone, const Contender &relay, const Runs &runs);
};

} // namespace Norvane::CoreBenchmark
