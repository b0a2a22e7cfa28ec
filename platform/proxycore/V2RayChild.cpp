/*
 * Forks v2ray as a child that waits on a pipe before its exec, so the parent can open a pidfd to
 * watch it first and then let it go with a single byte. The child is sent SIGKILL when its parent
 * dies. It ends with status 127 if the pipe closes without a byte, if its parent has changed, or
 * if the exec fails. The destructor closes the release end and the pidfd; it neither kills nor
 * reaps the child.
 */
#include "proxycore/V2RayChild.h"

#include "proxycore/SealedConfigFile.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace Norvane::Platform {

namespace {

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

[[noreturn]] void becomeV2Ray(pid_t parent, const int held[2], const char *program, const char *config,
                              const QByteArray &failure)
{
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    ::close(held[1]);
    const int released = held[0];
    char go = 0;
    ssize_t count;
    do {
        count = ::read(released, &go, 1);
    } while (count < 0 && errno == EINTR);
    // The getppid check covers a parent that ended before PR_SET_PDEATHSIG took effect, since the
    // child would then already have a different parent.
    if (count != 1 || ::getppid() != parent)
        ::_exit(127);
    // Named after itself: only the stand-in is the proxy core the client knows.
    const char *argv[] = {program, "-config", config, nullptr};
    ::execv(program, const_cast<char *const *>(argv));
    (void)!::write(STDERR_FILENO, failure.constData(), size_t(failure.size()));
    ::_exit(127);
}

} // namespace

V2RayChild::~V2RayChild()
{
    if (m_release >= 0)
        ::close(m_release);
    if (m_process >= 0)
        ::close(m_process);
}

bool V2RayChild::start(const QByteArray &program, int configDescriptor, QString *error)
{
    int held[2];
    if (::pipe2(held, O_CLOEXEC) != 0) {
        *error = QStringLiteral("cannot start v2ray: %1").arg(systemError());
        return false;
    }
    // Prepared before the fork: the child only reads, execs or ends.
    const QByteArray config = SealedConfigFile::procPath(configDescriptor).toLocal8Bit();
    const QByteArray failure = "ERROR: cannot start v2ray at " + program + "\n";
    const pid_t parent = ::getpid();
    m_pid = ::fork();
    if (m_pid == 0)
        becomeV2Ray(parent, held, program.constData(), config.constData(), failure);
    // errno is saved at once because the close below may overwrite it before a fork failure is
    // reported.
    const int forkError = errno;
    ::close(held[0]);
    m_release = held[1];
    if (m_pid < 0) {
        *error = QStringLiteral("cannot start v2ray: %1").arg(QString::fromLocal8Bit(std::strerror(forkError)));
        return false;
    }
    m_process = int(::syscall(SYS_pidfd_open, m_pid, 0));
    if (m_process < 0) {
        *error = QStringLiteral("cannot watch v2ray: %1").arg(systemError());
        // The child is still blocked on the pipe, so killing and reaping it here keeps v2ray from
        // ever running and leaves no zombie.
        kill();
        reap();
        return false;
    }
    return true;
}

void V2RayChild::release()
{
    const char go = 1;
    (void)!::write(m_release, &go, 1);
    ::close(m_release);
    m_release = -1;
}

void V2RayChild::kill()
{
    if (m_pid > 0)
        ::kill(m_pid, SIGKILL); // still this process's child, so the id is its own
}

int V2RayChild::reap()
{
    int status = 0;
    while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

} // namespace Norvane::Platform
