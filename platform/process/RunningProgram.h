#pragma once

#include <QString>
#include <QtGlobal>

namespace Norvane::Platform {

// What runs under a process id, as far as this process may see it. A Windows build answers
// from the process's image path (QueryFullProcessImageNameW) and its token's user.

// True while process `pid` exists (one of another user's included).
bool isProcessRunning(qint64 pid);

// True when process `pid` runs the same program file as this process. A process this one may
// not look into (another user's) is not this program.
bool isThisProgram(qint64 pid);

// True when a process other than this one, of the same real user, runs the same program file.
bool anotherProcessOfThisUserRunsThisProgram();

// True when process `pid` runs as this process's real user. A Windows build compares the
// process token's user with its own.
bool isProcessOfThisUser(qint64 pid);

// When process `pid` started, as a text that no later process of the machine repeats, not even
// after a restart; empty when the process is gone. Recorded with a process id, it tells the
// process from a later one that got the same id. A Windows build gives the creation time of
// GetProcessTimes.
QString processStartTime(qint64 pid);

} // namespace Norvane::Platform
