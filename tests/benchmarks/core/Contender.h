#pragma once

#include "ProxySide.h"
#include "SideFigures.h"

#include <vector>

namespace Norvane::CoreBenchmark {

// A proxy measured in turn with the others, and where its figures go.
struct Contender
{
    const ProxySide *side;
    SideFigures *figures;
};

using Contenders = std::vector<Contender>;

} // namespace Norvane::CoreBenchmark
