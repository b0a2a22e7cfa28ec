/*
 * Runs test helpers as another user through setpriv, which needs root. Each instance makes a
 * temporary root holding a home, a data folder and a shared temp folder for that user. It lists
 * its bin folder in a process-wide list for as long as it lives. reachable fills that bin with
 * hard links or copies of a helper and the folders beside it, so the user can run them. copiesOf
 * maps a helper path to those copies, so process searches can find them.
 */
#include "support/UnprivilegedUser.h"

#include "platform/process/TiedChildProcess.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kSetpriv = QStringLiteral("/usr/bin/setpriv");
// What the client and its probes find beside themselves.
const QStringList kBesideThePrograms{QStringLiteral("resources"), QStringLiteral("platform-commands")};

// A hard link where it can be made (the same file system), a copy otherwise.
bool linkOrCopy(const QString &from, const QString &to)
{
    // An existing target counts as done, so mirroring the same tree again costs nothing.
    if (QFileInfo::exists(to))
        return true;
    // A hard link fails across file systems, and the file is then copied.
    return ::link(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0
        || QFile::copy(from, to);
}

QString helperFolder()
{
    // The folder that holds the test helpers, taken from one helper's path.
    return QFileInfo(TestEnvironment::helperPath(QStringLiteral("norvane"))).path();
}

// The program folders of the users that live.
QStringList &userProgramFolders()
{
    // Shared by all instances: constructors add a folder and destructors remove it.
    static QStringList folders;
    return folders;
}

bool mirror(const QString &from, const QString &to)
{
    if (!QFileInfo(from).isDir())
        return linkOrCopy(from, to);
    if (!QDir().mkpath(to))
        return false;
    QDirIterator entries(from, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        const QString file = entries.next();
        // Keeps the path within the tree: with from "/h/resources", "/h/resources/vpn/a" goes to
        // to + "/vpn/a".
        const QString target = to + file.mid(from.size());
        if (!QDir().mkpath(QFileInfo(target).path()) || !linkOrCopy(file, target))
            return false;
    }
    return true;
}

} // namespace

QString UnprivilegedUser::unavailableReason()
{
    // An empty string means another user can be acted as.
    if (::geteuid() != 0)
        return QStringLiteral("the suite runs as a user who is not root and cannot act as another user");
    if (!QFile::exists(kSetpriv))
        return QStringLiteral("setpriv (util-linux) is missing");
    return {};
}

bool UnprivilegedUser::give(const QString &path, uint uid)
{
    // lchown changes a link itself, not its target; the group gets the same number as the user.
    if (::lchown(QFile::encodeName(path).constData(), uid, uid) != 0)
        return false;
    // A link is given alone: what it points at is not under it.
    if (QFileInfo(path).isSymLink())
        return true;
    // Hidden entries are included, and the walk stops at the first entry that cannot be changed.
    QDirIterator entries(path, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        if (::lchown(QFile::encodeName(entries.next()).constData(), uid, uid) != 0)
            return false;
    }
    return true;
}

QStringList UnprivilegedUser::copiesOf(const QString &program)
{
    QStringList copies;
    // Only programs under the helper folder have copies: "<helpers>/resources/vpn/x32/xray.exe"
    // maps to "<root>/bin/resources/vpn/x32/xray.exe" for each live user.
    if (!program.startsWith(helperFolder() + QLatin1Char('/')))
        return copies;
    for (const QString &folder : std::as_const(userProgramFolders()))
        copies << folder + program.mid(helperFolder().size());
    return copies;
}

// Under the root of the file system's temporary folder: the suite's own TMPDIR may be a
// folder the user cannot enter.
UnprivilegedUser::UnprivilegedUser(uint uid)
    : m_uid(uid)
    , m_root(QStringLiteral("/tmp/norvane-test-user-XXXXXX"))
{
    // Mode 0755 lets the user pass through the root to its folders; on any failure the user stays
    // invalid.
    if (!m_root.isValid() || ::chmod(QFile::encodeName(m_root.path()).constData(), 0755) != 0)
        return;
    const QDir root(m_root.path());
    if (!root.mkpath(QStringLiteral("home")) || !root.mkpath(QStringLiteral("data"))
        || !root.mkpath(QStringLiteral("tmp")))
        return;
    // home and data belong to the user alone (0700). tmp is writable by all, with the sticky bit,
    // so each user can remove only their own files.
    m_valid = give(home(), uid) && give(dataHome(), uid)
        && ::chmod(QFile::encodeName(home()).constData(), 0700) == 0
        && ::chmod(QFile::encodeName(dataHome()).constData(), 0700) == 0
        && ::chmod(QFile::encodeName(sharedTemp()).constData(), 01777) == 0;
    // The folder is listed even when the user is invalid, and the destructor removes it.
    userProgramFolders() << m_root.filePath(QStringLiteral("bin"));
}

UnprivilegedUser::~UnprivilegedUser()
{
    userProgramFolders().removeAll(m_root.filePath(QStringLiteral("bin")));
}

bool UnprivilegedUser::isValid() const
{
    return m_valid;
}

QString UnprivilegedUser::home() const
{
    return m_root.filePath(QStringLiteral("home"));
}

QString UnprivilegedUser::dataHome() const
{
    return m_root.filePath(QStringLiteral("data"));
}

QString UnprivilegedUser::sharedTemp() const
{
    return m_root.filePath(QStringLiteral("tmp"));
}

QString UnprivilegedUser::reachable(const QString &program) const
{
    const QString helpers = helperFolder();
    // Only programs directly in the helper folder are copied; others run from where they are.
    if (QFileInfo(program).path() != helpers)
        return program;
    const QString bin = m_root.filePath(QStringLiteral("bin"));
    // The helpers look for these folders beside themselves, so they are mirrored into bin as well.
    // A failure gives a warning, but the copy's path is still returned.
    for (const QString &entry : kBesideThePrograms) {
        if (!mirror(helpers + QLatin1Char('/') + entry, bin + QLatin1Char('/') + entry))
            qWarning("cannot give the user a copy of %s", qPrintable(entry));
    }
    const QString copy = bin + QLatin1Char('/') + QFileInfo(program).fileName();
    if (!mirror(program, copy))
        qWarning("cannot give the user a copy of %s", qPrintable(program));
    return copy;
}

void UnprivilegedUser::start(QProcess &process, const QString &program, const QStringList &arguments) const
{
    QProcessEnvironment environment = process.processEnvironment();
    // An unset environment reads as empty, so the system one is taken before HOME is changed.
    if (environment.isEmpty())
        environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home());
    process.setProcessEnvironment(environment);
    const QString id = QString::number(m_uid);
    // setpriv sets the real and effective user and group ids to uid, drops supplementary groups
    // and kills the child when its parent dies. After "--" it runs the user's copy of the program.
    Norvane::Platform::startTiedChild(process, kSetpriv,
                                      QStringList{QStringLiteral("--reuid"), id, QStringLiteral("--regid"), id,
                                                  QStringLiteral("--clear-groups"), QStringLiteral("--pdeathsig"),
                                                  QStringLiteral("KILL"), QStringLiteral("--"), reachable(program)}
                                          + arguments);
}
