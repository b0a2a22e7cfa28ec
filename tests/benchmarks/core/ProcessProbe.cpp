/*
 * Reads one Linux process's figures from /proc each time they are asked for: CPU time from the
 * stat file, thread count and resident memory from status lines, and open descriptors by counting
 * the fd folder. Nothing is cached, so each figure is current at the call, and a file that cannot
 * be read turns into -1. childRunning scans the numeric /proc entries for a child matched by its
 * parent pid and argv[0].
 */
#include "ProcessProbe.h"

#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <unistd.h>
#include <vector>

namespace Norvane::CoreBenchmark {

namespace {

// The fields of /proc/PID/stat after the command's name; [0] is field 3, the state.
std::vector<std::string> statFields(pid_t pid)
{
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(file, line);
    // The command name may hold spaces or parentheses, so the last ')' marks its end; an
    // unreadable file leaves the line empty and gives no fields.
    const size_t nameEnd = line.rfind(')');
    std::vector<std::string> fields;
    if (nameEnd == std::string::npos)
        return fields;
    std::istringstream rest(line.substr(nameEnd + 1));
    for (std::string field; rest >> field;)
        fields.push_back(field);
    return fields;
}

int entriesIn(const std::string &folder)
{
    DIR *directory = ::opendir(folder.c_str());
    if (!directory)
        return -1;
    int count = 0;
    while (const dirent *entry = ::readdir(directory)) {
        // Every entry but "." and ".." counts; the result is -1 when the folder cannot be opened.
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            ++count;
    }
    ::closedir(directory);
    return count;
}

} // namespace

double ProcessProbe::cpuSeconds() const
{
    const std::vector<std::string> fields = statFields(m_pid);
    if (fields.size() < 13)
        return -1;
    // utime and stime, fields 14 and 15.
    const double ticks = std::strtod(fields[11].c_str(), nullptr) + std::strtod(fields[12].c_str(), nullptr);
    // Ticks become seconds: 250 ticks at 100 per second give 2.5 s.
    return ticks / double(::sysconf(_SC_CLK_TCK));
}

long ProcessProbe::statusField(const char *name) const
{
    std::ifstream file("/proc/" + std::to_string(m_pid) + "/status");
    const std::string prefix = std::string(name) + ":";
    for (std::string line; std::getline(file, line);) {
        // Only the line's start must match, and strtol skips the spaces after the colon, so
        // "VmRSS:   20480 kB" gives 20480, which residentMiB turns into 20 MiB.
        if (line.compare(0, prefix.size(), prefix) == 0)
            return std::strtol(line.c_str() + prefix.size(), nullptr, 10);
    }
    return -1;
}

double ProcessProbe::residentMiB() const
{
    const long kib = statusField("VmRSS");
    return kib < 0 ? -1 : double(kib) / 1024;
}

ProcessProbe::Snapshot ProcessProbe::snapshot() const
{
    Snapshot snapshot;
    snapshot.threads = int(statusField("Threads"));
    snapshot.descriptors = entriesIn("/proc/" + std::to_string(m_pid) + "/fd");
    snapshot.residentMiB = residentMiB();
    return snapshot;
}

pid_t ProcessProbe::childRunning(pid_t parent, const std::string &program)
{
    DIR *processes = ::opendir("/proc");
    if (!processes)
        return 0;
    pid_t found = 0;
    while (const dirent *entry = ::readdir(processes)) {
        // Non-numeric entries give 0 and are skipped.
        const pid_t pid = pid_t(std::atoi(entry->d_name));
        if (pid <= 0)
            continue;
        const std::vector<std::string> fields = statFields(pid);
        // fields[1] is field 4, the parent pid.
        if (fields.size() < 2 || std::atoi(fields[1].c_str()) != parent)
            continue;
        std::ifstream commandLine("/proc/" + std::to_string(pid) + "/cmdline");
        std::string first;
        // cmdline is NUL-separated, so its first piece is argv[0], compared whole; the first match
        // in readdir order wins.
        std::getline(commandLine, first, '\0');
        if (first == program) {
            found = pid;
            break;
        }
    }
    ::closedir(processes);
    return found;
}

} // namespace Norvane::CoreBenchmark
