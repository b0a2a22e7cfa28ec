#pragma once

#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

namespace Norvane::CoreBenchmark {

// A program the benchmark runs, its output in a log file, ended with the benchmark.
class ChildProcess
{
public:
    ChildProcess() = default;
    ChildProcess(const ChildProcess &) = delete;
    ChildProcess &operator=(const ChildProcess &) = delete;
    ~ChildProcess();

    bool start(const std::vector<std::string> &arguments, const std::string &logPath, std::string *error);
    pid_t pid() const { return m_pid; }
    // Waits (at most `ms`) until every port listens on 127.0.0.1; false with the log's end in
    // `error` when the program ends or the time runs out first.
    bool waitUntilListening(const std::vector<std::uint16_t> &ports, int ms, std::string *error);
    // SIGTERM, then SIGKILL if it lingers.
    void stop();

private:
    bool hasEnded();
    std::string logTail() const;

    pid_t m_pid = -1;
    std::string m_name;
    std::string m_logPath;
};

} // namespace Norvane::CoreBenchmark
