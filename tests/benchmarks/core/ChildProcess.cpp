/*
 * Starts a program as a child process, its stdout and stderr sent to a truncated log file, then
 * polls for its listening ports and stops it. m_pid is the shared state. hasEnded reaps the child
 * without blocking and sets m_pid to -1 once it is gone, which stop and waitUntilListening rely
 * on. The destructor calls stop, so a started child does not outlive the object.
 */
#include "ChildProcess.h"

#include "Deadline.h"
#include "LoopbackListeners.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace Norvane::CoreBenchmark {

ChildProcess::~ChildProcess()
{
    stop();
}

bool ChildProcess::start(const std::vector<std::string> &arguments, const std::string &logPath, std::string *error)
{
    // arguments must not be empty. Its first entry is both the name used in errors and the path
    // given to execv, which does not search PATH.
    m_name = arguments.front();
    m_logPath = logPath;
    const int log = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (log < 0) {
        *error = "cannot write " + logPath + ": " + std::strerror(errno);
        return false;
    }
    std::vector<char *> argv;
    for (const std::string &argument : arguments)
        argv.push_back(const_cast<char *>(argument.c_str()));
    argv.push_back(nullptr);
    // The pid is read before fork, so the child can tell whether the parent had already died
    // before prctl took effect.
    const pid_t parent = ::getpid();
    m_pid = ::fork();
    if (m_pid == 0) {
        // Ends with the benchmark, however the benchmark ends.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // If the parent is already gone, the child exits at once instead of running unparented.
        if (::getppid() != parent)
            ::_exit(127);
        ::dup2(log, STDOUT_FILENO);
        ::dup2(log, STDERR_FILENO);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    // errno is saved before close can overwrite it.
    const int forkError = errno;
    ::close(log);
    if (m_pid < 0) {
        *error = "cannot start " + m_name + ": " + std::strerror(forkError);
        return false;
    }
    return true;
}

bool ChildProcess::hasEnded()
{
    if (m_pid <= 0)
        return true;
    int status = 0;
    // This is false both while the child still runs and when waitpid fails.
    if (::waitpid(m_pid, &status, WNOHANG) != m_pid)
        return false;
    m_pid = -1;
    return true;
}

std::string ChildProcess::logTail() const
{
    std::ifstream log(m_logPath);
    std::vector<std::string> lines;
    for (std::string line; std::getline(log, line);)
        lines.push_back(line);
    std::ostringstream tail;
    // Keeps the last 12 lines, each on its own indented line.
    for (size_t i = lines.size() > 12 ? lines.size() - 12 : 0; i < lines.size(); ++i)
        tail << "\n  " << lines[i];
    return tail.str();
}

bool ChildProcess::waitUntilListening(const std::vector<std::uint16_t> &ports, int ms, std::string *error)
{
    const Deadline deadline{std::chrono::milliseconds(ms)};
    while (!deadline.hasPassed()) {
        if (hasEnded()) {
            *error = m_name + " ended; its output:" + logTail();
            return false;
        }
        if (std::all_of(ports.begin(), ports.end(), LoopbackListeners::contains))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    *error = m_name + " did not listen within " + std::to_string(ms / 1000) + " s; its output:" + logTail();
    return false;
}

void ChildProcess::stop()
{
    if (hasEnded())
        return;
    ::kill(m_pid, SIGTERM);
    // After SIGTERM, polls every 20 ms for up to 3 s.
    for (int waited = 0; waited < 3000; waited += 20) {
        if (hasEnded())
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(m_pid, SIGKILL);
    ::waitpid(m_pid, nullptr, 0);
    m_pid = -1;
}

} // namespace Norvane::CoreBenchmark
