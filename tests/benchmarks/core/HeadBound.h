#pragma once

#include "ProxySide.h"
#include "SideFigures.h"

namespace Norvane::CoreBenchmark {

// An HTTP proxy request whose head never ends: one header line of up to 128 MiB, sent as fast
// as the proxy takes it. How long after the first 64 KiB of head the proxy closes the
// connection, and how much the resident memory of the v2ray behind the port grew.
class HeadBound
{
public:
    void measure(const ProxySide &side, SideFigures *figures) const;
};

} // namespace Norvane::CoreBenchmark
