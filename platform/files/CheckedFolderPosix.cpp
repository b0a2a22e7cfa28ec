/*
 * Opens a folder by walking its absolute path from "/" one name at a time, each step opened
 * relative to the descriptor of the step before, so that a name swapped after its check cannot
 * turn the walk aside. Walk holds the descriptors and names of the folders passed; walk() follows
 * links by hand and checks each folder with isSoundOnTheWay. open() then makes or opens the last
 * name without following it, checks its owner and mode and hands its descriptor to a
 * CheckedFolder. createPrivateFile and removeFile act relative to that descriptor, which the move
 * operations pass on and the destructor closes.
 */
#include "platform/files/CheckedFolder.h"

#include <QStringList>

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace Norvane::Platform {

namespace {

// As the kernel's own limit on links followed in one lookup.
constexpr int kMaxLinks = 40;

QString systemError(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

QString modeText(mode_t mode)
{
    // Permission and special bits as four octal digits: a sticky folder of mode 041777 gives
    // "1777".
    return QStringLiteral("%1").arg(mode & 07777, 4, 8, QLatin1Char('0'));
}

bool isRootOrUser(uid_t owner)
{
    // The effective user, the one whose rights the opens and creations below use.
    return owner == 0 || owner == ::geteuid();
}

// The folders from "/" to where the walk stands, each opened relative to the one before it, so
// that what was checked is what is used.
class Walk
{
public:
    ~Walk()
    {
        for (const int descriptor : m_descriptors)
            ::close(descriptor);
    }

    // Needs at least one descriptor; open() pushes the root before any walk.
    int top() const { return m_descriptors.back(); }
    // With no names this gives "/"; with the names "home" and "u" it gives "/home/u".
    QString path() const { return QLatin1Char('/') + m_names.join(QLatin1Char('/')); }
    QString pathOf(const QString &name) const
    {
        // At the root this gives "/x" rather than "//x".
        return m_names.isEmpty() ? QLatin1Char('/') + name : path() + QLatin1Char('/') + name;
    }

    void push(int descriptor, const QString &name)
    {
        m_descriptors.push_back(descriptor);
        // The first descriptor is the root, which has no name, so m_names stays one shorter than
        // m_descriptors.
        if (m_descriptors.size() > 1)
            m_names << name;
    }
    void up()
    {
        // Going up from the root stays at the root, as ".." of "/" does.
        if (m_descriptors.size() < 2)
            return;
        ::close(m_descriptors.back());
        m_descriptors.pop_back();
        m_names.removeLast();
    }
    void toRoot()
    {
        while (m_descriptors.size() > 1)
            up();
    }

private:
    std::vector<int> m_descriptors;
    QStringList m_names;
};

// A folder on the way: another user who may change its entries could swap what follows it.
bool isSoundOnTheWay(const struct stat &status, const QString &path, QString *error)
{
    if (!isRootOrUser(status.st_uid)) {
        *error = QStringLiteral("%1 belongs to another user (uid %2)").arg(path).arg(status.st_uid);
        return false;
    }
    // A sticky folder such as one of mode 1777 passes, since there only an entry's owner may
    // remove or rename it.
    if ((status.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (status.st_mode & S_ISVTX) == 0) {
        *error = QStringLiteral("%1 is writable by other users (mode %2)").arg(path, modeText(status.st_mode));
        return false;
    }
    return true;
}

// Follows `components` from where the walk stands, one step at a time: links by hand (only
// root's and the user's), folders with O_NOFOLLOW, each checked as it is opened.
bool walk(Walk &way, QStringList components, bool makeMissing, QString *error)
{
    // Counts every link met in this walk, those inside link targets included, against kMaxLinks.
    int links = 0;
    while (!components.isEmpty()) {
        const QString name = components.takeFirst();
        if (name == QLatin1String("."))
            continue;
        // ".." goes back to the descriptor already checked, so it never looks up a ".." entry that
        // could lead elsewhere.
        if (name == QLatin1String("..")) {
            way.up();
            continue;
        }
        const QString path = way.pathOf(name);
        const QByteArray encoded = QFile::encodeName(name);
        // O_PATH needs no read permission on the folder, and with O_NOFOLLOW a link gives a
        // descriptor on the link itself instead of failing.
        int descriptor = ::openat(way.top(), encoded.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
        if (descriptor < 0 && errno == ENOENT && makeMissing) {
            // EEXIST is allowed when another process made the folder meanwhile; the second open
            // and the checks below then judge whatever stands there.
            if (::mkdirat(way.top(), encoded.constData(), S_IRWXU) != 0 && errno != EEXIST) {
                *error = QStringLiteral("cannot create %1: %2").arg(path, systemError(errno));
                return false;
            }
            descriptor = ::openat(way.top(), encoded.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
        }
        if (descriptor < 0) {
            *error = QStringLiteral("%1: %2").arg(path, systemError(errno));
            return false;
        }
        struct stat status {};
        if (::fstat(descriptor, &status) != 0) {
            *error = QStringLiteral("%1: %2").arg(path, systemError(errno));
            ::close(descriptor);
            return false;
        }
        if (S_ISLNK(status.st_mode)) {
            QString reason;
            char target[PATH_MAX];
            // The link as opened, not whatever stands at its name by now.
            const ssize_t size = ::readlinkat(descriptor, "", target, sizeof target);
            // Kept before close() can change errno.
            const int code = errno;
            ::close(descriptor);
            if (!isRootOrUser(status.st_uid))
                reason = QStringLiteral("%1 is a link of another user (uid %2)").arg(path).arg(status.st_uid);
            else if (++links > kMaxLinks)
                reason = QStringLiteral("%1: too many links on the way").arg(path);
            else if (size < 0)
                reason = QStringLiteral("%1: %2").arg(path, systemError(code));
            else if (size == 0 || size >= ssize_t(sizeof target))
                reason = QStringLiteral("%1 is a link of unusable length").arg(path);
            if (!reason.isEmpty()) {
                *error = reason;
                return false;
            }
            const QString resolved = QFile::decodeName(QByteArray(target, int(size)));
            // An absolute target restarts from the root. At /home/u, a link "c" to "/var/c" with
            // "x" still to go leaves the walk at "/" with "var", "c", "x" ahead.
            if (resolved.startsWith(QLatin1Char('/')))
                way.toRoot();
            components = resolved.split(QLatin1Char('/'), Qt::SkipEmptyParts) + components;
            continue;
        }
        if (!S_ISDIR(status.st_mode)) {
            *error = QStringLiteral("%1 is not a folder").arg(path);
            ::close(descriptor);
            return false;
        }
        // Pushed before the check, so the Walk's destructor closes it when the check fails.
        way.push(descriptor, name);
        if (!isSoundOnTheWay(status, path, error))
            return false;
    }
    return true;
}

} // namespace

CheckedFolder CheckedFolder::open(const QString &path, Making making, QString *error)
{
    // Empty parts are dropped: "//a//b/" gives "a" and "b".
    QStringList components = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (!path.startsWith(QLatin1Char('/')) || components.isEmpty()) {
        *error = QStringLiteral("%1 is not an absolute path of a folder").arg(path);
        return {};
    }
    // The last name is kept out of the walk: it is never followed as a link and must itself be a
    // folder.
    const QString name = components.takeLast();
    if (name == QLatin1String(".") || name == QLatin1String("..")) {
        *error = QStringLiteral("%1 does not end in a folder's name").arg(path);
        return {};
    }

    Walk way;
    const int root = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (root < 0) {
        *error = QStringLiteral("/: %1").arg(systemError(errno));
        return {};
    }
    way.push(root, QString());
    struct stat rootStatus {};
    if (::fstat(root, &rootStatus) != 0) {
        *error = QStringLiteral("/: %1").arg(systemError(errno));
        return {};
    }
    // Missing folders on the way are made only for FolderAndParents.
    if (!isSoundOnTheWay(rootStatus, QStringLiteral("/"), error)
        || !walk(way, components, making == Making::FolderAndParents, error))
        return {};

    const QString folderPath = way.pathOf(name);
    const QByteArray encoded = QFile::encodeName(name);
    // Made with 0700, which the umask can only narrow; EEXIST is allowed and the folder that is
    // there is checked below.
    if (making != Making::None && ::mkdirat(way.top(), encoded.constData(), S_IRWXU) != 0 && errno != EEXIST) {
        *error = QStringLiteral("cannot create %1: %2").arg(folderPath, systemError(errno));
        return {};
    }
    // O_DIRECTORY turns a fifo away before it could block the open.
    const int descriptor = ::openat(way.top(), encoded.constData(),
                                    O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) {
        const int code = errno;
        struct stat link {};
        // With O_NOFOLLOW a link fails the open, so the name is looked at without following to
        // tell a link from other failures.
        if (::fstatat(way.top(), encoded.constData(), &link, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(link.st_mode))
            *error = QStringLiteral("%1 is a link, not a folder").arg(folderPath);
        else if (code == ENOTDIR)
            *error = QStringLiteral("%1 is not a folder").arg(folderPath);
        else
            *error = QStringLiteral("%1: %2").arg(folderPath, systemError(code));
        return {};
    }
    // Made at once so its destructor closes the descriptor on each failing return below.
    CheckedFolder folder(descriptor, folderPath);
    struct stat status {};
    if (::fstat(descriptor, &status) != 0) {
        *error = QStringLiteral("%1: %2").arg(folderPath, systemError(errno));
        return {};
    }
    // Unlike the folders on the way, root's is not accepted here: the folder must be the effective
    // user's.
    if (status.st_uid != ::geteuid()) {
        *error = QStringLiteral("%1 belongs to another user (uid %2)").arg(folderPath).arg(status.st_uid);
        return {};
    }
    // Any group or other bit refuses the folder under None; otherwise it is closed to 0700 through
    // the descriptor, so a mode of 0755 becomes 0700.
    if ((status.st_mode & (S_IRWXG | S_IRWXO)) != 0
        && (making == Making::None || ::fchmod(descriptor, S_IRWXU) != 0)) {
        *error = QStringLiteral("%1 is open to other users (mode %2)").arg(folderPath, modeText(status.st_mode));
        return {};
    }
    // The Walk's destructor closes the way's descriptors; the folder's own moves out with it.
    return folder;
}

CheckedFolder::CheckedFolder(int descriptor, const QString &path)
    : m_descriptor(descriptor)
    , m_path(path)
{
}

CheckedFolder::CheckedFolder(CheckedFolder &&other) noexcept
    : m_descriptor(std::exchange(other.m_descriptor, -1))
    , m_path(std::move(other.m_path))
{
}

CheckedFolder &CheckedFolder::operator=(CheckedFolder &&other) noexcept
{
    if (this != &other) {
        if (m_descriptor >= 0)
            ::close(m_descriptor);
        m_descriptor = std::exchange(other.m_descriptor, -1);
        m_path = std::move(other.m_path);
    }
    return *this;
}

CheckedFolder::~CheckedFolder()
{
    if (m_descriptor >= 0)
        ::close(m_descriptor);
}

QString CheckedFolder::filePath(const QString &name) const
{
    // Built from the path recorded at open, which need no longer lead to the folder.
    return m_path + QLatin1Char('/') + name;
}

bool CheckedFolder::createPrivateFile(const QString &name, QFile &file, QIODevice::OpenMode mode,
                                      QString *error) const
{
    if (!isOpen()) {
        *error = QStringLiteral("no folder is open");
        return false;
    }
    const QByteArray encoded = QFile::encodeName(name);
    int descriptor = -1;
    // An open cut short by a signal is tried again.
    do {
        // Close-on-exec: the proxy core started next must not inherit the descriptor.
        descriptor = ::openat(m_descriptor, encoded.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                              S_IRUSR | S_IWUSR);
    } while (descriptor < 0 && errno == EINTR);
    if (descriptor < 0) {
        *error = systemError(errno);
        return false;
    }
    file.setFileName(filePath(name));
    // The mode gains WriteOnly to match the descriptor opened O_WRONLY.
    if (!file.open(descriptor, mode | QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        *error = file.errorString();
        ::close(descriptor);
        return false;
    }
    return true;
}

bool CheckedFolder::removeFile(const QString &name, QString *error) const
{
    error->clear();
    if (!isOpen())
        return false;
    // Flag 0 removes a file or the link itself, never its target; a folder is refused.
    if (::unlinkat(m_descriptor, QFile::encodeName(name).constData(), 0) == 0)
        return true;
    // ENOENT leaves *error empty, which tells a caller nothing was there.
    if (errno != ENOENT)
        *error = systemError(errno);
    return false;
}

} // namespace Norvane::Platform
