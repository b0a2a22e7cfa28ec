#include "proxycore/CoreWatcher.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace Norvane::Platform {

namespace {

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

int openProcess(pid_t pid)
{
    return int(::syscall(SYS_pidfd_open, pid, 0));
}

bool keepAcrossExec(int descriptor)
{
    const int flags = ::fcntl(descriptor, F_GETFD);
    return flags >= 0 && ::fcntl(descriptor, F_SETFD, flags & ~FD_CLOEXEC) == 0;
}

// In the forked child: nothing of the core's reaches the watcher but the three descriptors, so
// it holds neither the client's output pipes, nor the configuration, nor the core's ports.
[[noreturn]] void becomeWatcher(int client, int core, int v2ray)
{
    const int nothing = ::open("/dev/null", O_RDWR);
    if (nothing < 0 || ::dup2(nothing, 0) < 0 || ::dup2(nothing, 1) < 0 || ::dup2(nothing, 2) < 0)
        ::_exit(127);
    ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
    if (!keepAcrossExec(client) || !keepAcrossExec(core) || !keepAcrossExec(v2ray))
        ::_exit(127);
    char clientText[16];
    char coreText[16];
    char v2rayText[16];
    std::snprintf(clientText, sizeof clientText, "%d", client);
    std::snprintf(coreText, sizeof coreText, "%d", core);
    std::snprintf(v2rayText, sizeof v2rayText, "%d", v2ray);
    char *const argv[] = {const_cast<char *>(CoreWatcher::kName), clientText, coreText, v2rayText, nullptr};
    ::execv("/proc/self/exe", argv);
    ::_exit(127);
}

} // namespace

const char CoreWatcher::kName[] = "norvane-core-watch";

int CoreWatcher::start(int v2ray, QString *error)
{
    const pid_t parent = ::getppid();
    const int client = openProcess(parent);
    if (client < 0) {
        *error = QStringLiteral("cannot watch the program that started the core: %1").arg(systemError());
        return -1;
    }
    // The client may have ended before it could be watched.
    if (::getppid() != parent) {
        *error = QStringLiteral("the program that started the core has ended");
        ::close(client);
        return -1;
    }
    const int core = openProcess(::getpid());
    if (core < 0) {
        *error = QStringLiteral("cannot watch the core: %1").arg(systemError());
        ::close(client);
        return -1;
    }
    const pid_t watcher = ::fork();
    if (watcher == 0)
        becomeWatcher(client, core, v2ray);
    const int forkError = errno;
    ::close(client);
    ::close(core);
    if (watcher < 0) {
        *error = QStringLiteral("cannot start the core's watcher: %1").arg(QString::fromLocal8Bit(std::strerror(forkError)));
        return -1;
    }
    // The watcher is this process's child and not yet waited for, so the id is its own.
    const int watched = openProcess(watcher);
    if (watched < 0) {
        *error = QStringLiteral("cannot watch the core's watcher: %1").arg(systemError());
        ::kill(watcher, SIGKILL);
        return -1;
    }
    return watched;
}

int CoreWatcher::run(int argc, char *argv[])
{
    if (argc != 4)
        return 2;
    const int client = std::atoi(argv[1]);
    const int core = std::atoi(argv[2]);
    const int v2ray = std::atoi(argv[3]);
    pollfd ends[] = {{client, POLLIN, 0}, {core, POLLIN, 0}, {v2ray, POLLIN, 0}};
    while (::poll(ends, 3, -1) < 0) {
        if (errno != EINTR)
            break;
    }
    // A process descriptor names its process for good, also once its id is free again.
    // Signalling one that has ended does nothing.
    if (ends[2].revents != 0)
        return 0;
    if (ends[0].revents != 0)
        ::syscall(SYS_pidfd_send_signal, core, SIGKILL, nullptr, 0);
    ::syscall(SYS_pidfd_send_signal, v2ray, SIGKILL, nullptr, 0);
    return 0;
}

} // namespace Norvane::Platform
