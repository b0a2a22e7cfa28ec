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

// The order in which `count` contenders take their turns in run `run` (from 0): each run starts
// one further along, so that no proxy always goes first.
inline std::vector<size_t> turnOrder(size_t count, int run)
{
    std::vector<size_t> order;
    for (size_t turn = 0; turn < count; ++turn)
        order.push_back((size_t(run) + turn) % count);
    return order;
}

} // namespace Norvane::CoreBenchmark
