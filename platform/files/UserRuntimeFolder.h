#pragma once

#include "platform/files/CheckedFolder.h"

#include <QString>

namespace Norvane::Platform {

// A local socket's path holds at most 107 bytes (108 with its end), and Qt's local server takes
// at most 106. The folder's path is kept short enough that an entry name of up to
// kMaxRuntimeEntryNameBytes fits after it (the guard's socket, "norvane-<16 hex>", takes 24): a
// folder whose path is longer is not used.
constexpr int kMaxLocalSocketPathBytes = 106;
constexpr int kMaxRuntimeEntryNameBytes = 32;
constexpr int kMaxUserRuntimeFolderBytes = kMaxLocalSocketPathBytes - 1 - kMaxRuntimeEntryNameBytes;

// The folder for the client's short-lived files (the proxy core's configuration, the socket a
// later start reaches the running client by), which no other user can enter, replace or write,
// and which nothing another user makes in a shared folder can keep from the user. Here that is,
// the first that is sound (see CheckedFolder) and short enough:
// - XDG_RUNTIME_DIR, when it is a folder of this user's alone; it is never changed;
// - "norvane-<uid>" in the user's cache folder, when an earlier start made it, so that every
//   start of the user meets in the same folder;
// - "norvane-<uid>" in the temporary folder, made with mode 0700 and checked at every call,
//   since the temporary folder is shared by all users;
// - when that name is taken (another user's folder, a file, a link, a fifo), "norvane-<uid>" in
//   the user's cache folder, made with mode 0700.
// A Windows build returns the user's own temporary folder.
// An empty string, with *error saying why, when no such folder can be had.
QString userRuntimeFolder(QString *error);

// The same folder, held open, for making and removing files in it whatever becomes of its path.
// Not open, with *error saying why, when no such folder can be had.
CheckedFolder openUserRuntimeFolder(QString *error);

} // namespace Norvane::Platform
