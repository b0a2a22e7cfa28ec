#include "platform/process/FileLockHolder.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace Norvane::Platform {

FileLockState fileLockState(const QString &path)
{
    // Not blocking on a fifo in the lock's place, not following a link there.
    const int descriptor = ::open(QFile::encodeName(path).constData(),
                                  O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0)
        return FileLockState::Unknown;
    // A shared lock is refused while the holder's exclusive one stands, and it keeps no other
    // start's exclusive lock out for longer than this call.
    FileLockState state = FileLockState::Free;
    if (::flock(descriptor, LOCK_SH | LOCK_NB) != 0)
        state = errno == EWOULDBLOCK ? FileLockState::Held : FileLockState::Unknown;
    ::close(descriptor);
    return state;
}

} // namespace Norvane::Platform
