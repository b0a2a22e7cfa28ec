#include "platform/time/BootClock.h"

#include <time.h>

namespace Norvane::Platform {

qint64 bootClockMilliseconds()
{
    timespec now{};
    // CLOCK_BOOTTIME cannot fail on any kernel the client runs on; the monotonic clock, which
    // only leaves out sleep, is the fallback all the same.
    if (clock_gettime(CLOCK_BOOTTIME, &now) != 0)
        clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

} // namespace Norvane::Platform
