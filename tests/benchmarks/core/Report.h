#pragma once

#include "Contender.h"

namespace Norvane::CoreBenchmark {

// The table of figures: the stand-in's beside v2ray alone's and the bare relay's (where it is
// measured), the stand-in's ratio to v2ray alone and the goal the stand-in is held to, "met" or
// "MISSED" ("unjudged" when v2ray alone gave no figure to hold it to); then why connections could
// not be opened, where that happened.
class Report
{
public:
    static void print(const Contender &standIn, const Contender &alone, const Contender &relay, int runs);
};

} // namespace Norvane::CoreBenchmark
