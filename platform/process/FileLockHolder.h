#pragma once

#include <QString>

namespace Norvane::Platform {

// Whether a process holds the lock of the file at `path`, as QLockFile's holder does for as
// long as it runs. The file lock tells a live holder even where its process id cannot: a
// process in a PID namespace of its own, or one whose id this start has been given again.
// A Windows build answers from whether the file may be opened for deletion (QLockFile keeps it
// open without that share).
enum class FileLockState {
    Free,
    Held,
    // The file cannot be opened (another user's, no read permission) or takes no lock.
    Unknown,
};

FileLockState fileLockState(const QString &path);

} // namespace Norvane::Platform
