#pragma once

#include <string>
#include <sys/types.h>

namespace Norvane::CoreBenchmark {

// What /proc tells of one process; a figure that cannot be read is negative.
class ProcessProbe
{
public:
    struct Snapshot
    {
        int threads = -1;
        int descriptors = -1;
        double residentMiB = -1;
    };

    explicit ProcessProbe(pid_t pid)
        : m_pid(pid)
    {
    }

    // User and system CPU time of the process itself, its children left out.
    double cpuSeconds() const;
    double residentMiB() const;
    Snapshot snapshot() const;

    // A child of `parent` whose argv[0] is `program`, or 0.
    static pid_t childRunning(pid_t parent, const std::string &program);

private:
    // A "Name: value" line of /proc/PID/status, as a number.
    long statusField(const char *name) const;

    pid_t m_pid;
};

} // namespace Norvane::CoreBenchmark
