/*
 * Chooses the user's runtime folder by trying candidates in order through tryFolder, which checks
 * the path's length, opens it with CheckedFolder and checks the length again on the path without
 * links. Only reasons from the temporary folder and the last fallback make up the error.
 */
#include "platform/files/UserRuntimeFolder.h"

#include <QDebug>
#include <QDir>
#include <QStandardPaths>
#include <QStringList>

#include <unistd.h>

namespace Norvane::Platform {

namespace {

QString folderName()
{
    // The effective user's id: uid 1000 gives "norvane-1000".
    return QStringLiteral("norvane-%1").arg(::geteuid());
}

QString tooLong(const QString &path)
{
    return QStringLiteral("%1 is too long for a socket in it (%2 bytes, at most %3)")
        .arg(path)
        .arg(QFile::encodeName(path).size())
        .arg(kMaxUserRuntimeFolderBytes);
}

bool fits(const QString &path)
{
    return QFile::encodeName(path).size() <= kMaxUserRuntimeFolderBytes;
}

// Checked before anything is made, and again without links.
CheckedFolder tryFolder(const QString &path, CheckedFolder::Making making, QStringList *reasons)
{
    if (!fits(path)) {
        *reasons << tooLong(path);
        return {};
    }
    QString reason;
    CheckedFolder folder = CheckedFolder::open(path, making, &reason);
    // The path without links may be longer than the one given, so a short link to a deep folder is
    // turned away here.
    if (folder.isOpen() && !fits(folder.path())) {
        reason = tooLong(folder.path());
        folder = {};
    }
    if (!folder.isOpen())
        *reasons << reason;
    return folder;
}

} // namespace

CheckedFolder openUserRuntimeFolder(QString *error)
{
    QStringList passedBy;
    // The session's own folder, made by the login manager; passed by when it is not sound.
    const QString session = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (QDir::isAbsolutePath(session)) {
        CheckedFolder folder = tryFolder(session, CheckedFolder::Making::None, &passedBy);
        if (folder.isOpen())
            return folder;
    }

    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    const QString own = cache.isEmpty() ? QString() : QDir(cache).filePath(folderName());
    if (!own.isEmpty()) {
        // With None this is used only when an earlier start already made it.
        CheckedFolder folder = tryFolder(own, CheckedFolder::Making::None, &passedBy);
        if (folder.isOpen())
            return folder;
    }

    QStringList reasons;
    const QString shared = QDir(QDir::tempPath()).filePath(folderName());
    CheckedFolder folder = tryFolder(shared, CheckedFolder::Making::Folder, &reasons);
    if (folder.isOpen())
        return folder;
    if (own.isEmpty()) {
        reasons << QStringLiteral("the user has no cache folder");
    } else {
        // Parents too, since the cache folder itself may not exist yet.
        folder = tryFolder(own, CheckedFolder::Making::FolderAndParents, &reasons);
        if (folder.isOpen()) {
            qWarning() << "[UserRuntimeFolder] 共享临时文件夹中的名称不可用, 改用用户自己的文件夹:" << folder.path()
                       << reasons.constFirst();
            return folder;
        }
    }
    *error = reasons.join(QStringLiteral("; "));
    return {};
}

QString userRuntimeFolder(QString *error)
{
    // A folder that is not open has an empty path, so failure gives an empty string.
    return openUserRuntimeFolder(error).path();
}

} // namespace Norvane::Platform
