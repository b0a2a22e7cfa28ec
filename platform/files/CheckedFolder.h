#pragma once

#include <QFile>
#include <QString>

namespace Norvane::Platform {

// A folder of the user's alone, held open once its whole path was found sound, so that files are
// made in it and removed from it however its path is changed afterwards.
// Sound here means: every folder on the way belongs to root or to the effective user and is
// writable by no one else unless it is sticky; every link on the way belongs to root or to the
// user; the folder itself is no link, belongs to the user and is closed to group and others. The
// folder is held by a descriptor, and its files are made and removed relative to it. A Windows
// build holds a handle of the folder and makes its files with CREATE_NEW and a security
// descriptor that admits only the user.
class CheckedFolder
{
public:
    enum class Making {
        // The folder must be there already, closed to others; it is left as it is.
        None,
        // Made with mode 0700 when missing; one of the user's own that is open to others is
        // closed to 0700.
        Folder,
        // As Folder, and missing folders on the way are made with mode 0700 too.
        FolderAndParents,
    };

    // Opens the folder at the absolute `path`; one that is not open (isOpen() false) when it is
    // not sound or cannot be had, with *error saying why.
    static CheckedFolder open(const QString &path, Making making, QString *error);

    CheckedFolder() = default;
    CheckedFolder(CheckedFolder &&other) noexcept;
    CheckedFolder &operator=(CheckedFolder &&other) noexcept;
    CheckedFolder(const CheckedFolder &) = delete;
    CheckedFolder &operator=(const CheckedFolder &) = delete;
    ~CheckedFolder();

    bool isOpen() const { return m_descriptor >= 0; }
    // The folder's path without links, as it was when the folder was opened.
    QString path() const { return m_path; }
    QString filePath(const QString &name) const;

    // Makes the file `name` anew in the folder and opens `file` on it with `mode` (write access
    // is added). The creation fails when anything stands at the name, a link included, which is
    // never followed; the new file is readable and writable by its user alone from its first
    // moment. On failure `file` stays closed and *error says why.
    bool createPrivateFile(const QString &name, QFile &file, QIODevice::OpenMode mode, QString *error) const;
    // Removes the file or link at `name` in the folder. True when it was there and is gone;
    // false with an empty *error when nothing was there, with *error set when it stays.
    bool removeFile(const QString &name, QString *error) const;

private:
    CheckedFolder(int descriptor, const QString &path);

    int m_descriptor = -1;
    QString m_path;
};

} // namespace Norvane::Platform
