#pragma once

#include <QtGlobal>

namespace Norvane::Platform {

// Milliseconds on the machine's boot clock, for spans of time. Setting the time does not move
// it, and it goes on while the machine sleeps, so a span across a sleep counts the sleep, as a
// person reads "connected for". A Windows build reads the interrupt time (QueryInterruptTime),
// which does the same.
qint64 bootClockMilliseconds();

} // namespace Norvane::Platform
