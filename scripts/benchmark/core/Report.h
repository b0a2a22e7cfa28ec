#pragma once

#include "ProxySide.h"
#include "SideFigures.h"

namespace Norvane::CoreBenchmark {

// The table of figures: the stand-in's beside v2ray alone's, their ratio and the goal the
// stand-in is held to, "met" or "MISSED" ("unjudged" when v2ray alone gave no figure to hold
// it to); then why connections could not be opened, where that happened.
class Report
{
public:
    static void print(const ProxySide &standIn, const SideFigures &standInFigures, const ProxySide &alone,
                      const SideFigures &aloneFigures, int runs);
};

} // namespace Norvane::CoreBenchmark
