/*
 * Tests how the client picks and opens its per-user runtime folder when entries in a shared
 * sticky, world-writable temporary folder may belong to anyone. init gives each row a fresh shared
 * folder, points TMPDIR at it, unsets XDG_RUNTIME_DIR and sets XDG_CACHE_HOME to an empty home.
 * Each row builds squats, session folders, link chains or over-long paths, then checks which
 * folder comes back, that it is a 0700 folder owned by the expected uid, and that entries not the
 * user's are left unchanged. Rows for another uid run a helper probe through UnprivilegedUser and
 * read one answer line; rows needing another user skip when UnprivilegedUser gives a reason.
 */
#include "platform/files/CheckedFolder.h"
#include "platform/files/UserRuntimeFolder.h"
#include "support/TestEnvironment.h"
#include "support/UnprivilegedUser.h"

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <optional>
#include <sys/stat.h>
#include <unistd.h>

using Norvane::Platform::CheckedFolder;
using Norvane::Platform::kMaxRuntimeEntryNameBytes;
using Norvane::Platform::kMaxUserRuntimeFolderBytes;
using Norvane::Platform::openUserRuntimeFolder;
using Norvane::Platform::userRuntimeFolder;

namespace {

// What stands at "norvane-<uid>" in the shared temporary folder before the user's first start.
enum class Setup {
    Nothing,
    OwnFolder,
    OwnFolderOpenToOthers,
    LinkToOwnFolder,
    FileInItsPlace,
    // The four entries from here down must stay last: the test marks a row as needing another user
    // with setup >= AnotherUsersFolder.
    AnotherUsersFolder,
    AnotherUsersLink,
    AnotherUsersFile,
    AnotherUsersFifo,
};

// How XDG_RUNTIME_DIR is set for a row; Unset keeps init's unset variable.
enum class Session {
    Unset,
    Private,
    OpenToOthers,
    AnotherUsers,
    ThroughAnotherUsersLink,
    Relative,
};

// Which folder the user gets.
enum class Expect {
    // Shared is the per-uid entry in TMPDIR, Own is the same name under the cache home, Session is
    // XDG_RUNTIME_DIR itself, and NoFolder is an empty answer with an error.
    Shared,
    Own,
    Session,
    NoFolder,
};

// What stands on the way to a private folder "run".
enum class Way {
    LinkOfTheUser,
    LinkOfAnotherUser,
    LinkToALinkOfAnotherUser,
    LinkThatClimbsBack,
    FolderOfAnotherUser,
    FolderAllMayWrite,
    FolderItsGroupMayWrite,
    StickyFolderAllMayWrite,
};

struct Answer
{
    // Empty when the lookup failed; error then holds the reason.
    QString folder;
    QString error;
};

QByteArray encoded(const QString &path)
{
    return QFile::encodeName(path);
}

bool makeFolder(const QString &path, mode_t mode)
{
    // chmod follows mkdir because mkdir's mode is cut by the umask; umask 022 would turn 0777 into
    // 0755.
    return ::mkdir(encoded(path).constData(), mode) == 0 && ::chmod(encoded(path).constData(), mode) == 0;
}

bool makeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    // A short write counts as failure.
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    // An unreadable file gives an empty array, so the comparison fails instead of the test
    // stopping.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Lets the enums be stored in QTest columns and fetched with QFETCH.
Q_DECLARE_METATYPE(Setup)
Q_DECLARE_METATYPE(Session)
Q_DECLARE_METATYPE(Expect)
Q_DECLARE_METATYPE(Way)

// The folder of the client's short-lived files lies in a temporary folder that every user of
// the machine may write: what stands at its name, or on the way to it, is never taken on trust.
// Rows for a user who is not the suite's ask through a probe run as that user.
class UserRuntimeFolderTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void choosesAFolderOfTheUsersOwn_data();
    void choosesAFolderOfTheUsersOwn();
    void checksEveryFolderOnTheWay_data();
    void checksEveryFolderOnTheWay();
    void filesStayInTheFolderThatWasChecked();
    void keepsTheFolderShortEnoughForASocket_data();
    void keepsTheFolderShortEnoughForASocket();

private:
    // The per-uid name in this row's shared folder, which is the path the Shared expectation
    // names.
    QString shared(uint uid) const { return m_shared->filePath(QStringLiteral("norvane-%1").arg(uid)); }
    QString session() const { return m_shared->filePath(QStringLiteral("session")); }
    Answer ask(const UnprivilegedUser *user) const;

    QString m_base;
    // Made anew by init for each row and deleted by cleanup.
    std::unique_ptr<QTemporaryDir> m_shared;
    // Reset by init; the long-cache row replaces it.
    QString m_cacheHome;
};

void UserRuntimeFolderTest::initTestCase()
{
    // Taken once, before init points TMPDIR at a row's folder, so each later row does not nest
    // inside the previous row's deleted folder.
    m_base = QDir::tempPath();
}

void UserRuntimeFolderTest::init()
{
    m_shared = std::make_unique<QTemporaryDir>(m_base + QStringLiteral("/tst_userruntimefolder-XXXXXX"));
    QVERIFY(m_shared->isValid());
    // Sticky and writable by every user, the conditions the code under test has to cope with.
    QCOMPARE(::chmod(encoded(m_shared->path()).constData(), 01777), 0);
    // The expected Shared paths sit in this folder, so the code under test must find the temporary
    // folder through TMPDIR.
    qputenv("TMPDIR", m_shared->path().toLocal8Bit());
    // Without this, a session folder set in the suite's environment would be answered before the
    // cases under test.
    qunsetenv("XDG_RUNTIME_DIR");
    // The user's own cache folder, where the fallback lies; each row starts without one.
    QVERIFY(makeFolder(m_shared->filePath(QStringLiteral("home")), 0700));
    m_cacheHome = m_shared->filePath(QStringLiteral("home/.cache"));
    qputenv("XDG_CACHE_HOME", m_cacheHome.toLocal8Bit());
}

void UserRuntimeFolderTest::cleanup()
{
    // What was given to other users is still removable by root, the parent's owner.
    m_shared.reset();
    // XDG_RUNTIME_DIR set by a row is cleared again by the next init.
    qunsetenv("XDG_CACHE_HOME");
}

// With no user, the function is called in this process. Otherwise the probe runs as the user, with
// that user's cache home and the suite's current environment, so a row's TMPDIR and
// XDG_RUNTIME_DIR reach it.
Answer UserRuntimeFolderTest::ask(const UnprivilegedUser *user) const
{
    if (!user) {
        Answer answer;
        answer.folder = userRuntimeFolder(&answer.error);
        return answer;
    }
    QProcess probe;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), user->home() + QStringLiteral("/.cache"));
    if (!environment.contains(QStringLiteral("XDG_RUNTIME_DIR")))
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString());
    probe.setProcessEnvironment(environment);
    user->start(probe, TestEnvironment::helperPath(QStringLiteral("norvane_runtime_folder_probe")), {});
    // A probe that runs longer than 10 s or exits nonzero becomes an Answer whose error carries
    // its standard error.
    if (!probe.waitForFinished(10000) || probe.exitCode() != 0)
        return {QString(), QStringLiteral("the probe failed: %1").arg(QString::fromLocal8Bit(probe.readAllStandardError()))};
    const QString line = QString::fromUtf8(probe.readAllStandardOutput());
    // The seven characters of "folder:" are dropped. Any other line loses its first six characters
    // and is taken as the error text.
    if (line.startsWith(QLatin1String("folder:")))
        return {line.mid(7), QString()};
    return {QString(), line.mid(6)};
}

void UserRuntimeFolderTest::choosesAFolderOfTheUsersOwn_data()
{
    QTest::addColumn<bool>("asAnotherUid");
    QTest::addColumn<Session>("sessionFolder");
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<Expect>("expected");

    const struct
    {
        const char *name;
        Session session;
        Setup setup;
        Expect expected;
    } rows[] = {
        {"nothing there yet: made", Session::Unset, Setup::Nothing, Expect::Shared},
        {"the user's own from before", Session::Unset, Setup::OwnFolder, Expect::Shared},
        {"the user's own, open to others: closed", Session::Unset, Setup::OwnFolderOpenToOthers, Expect::Shared},
        {"a link to a folder of the user's: the user's own", Session::Unset, Setup::LinkToOwnFolder, Expect::Own},
        {"a file under the name: the user's own", Session::Unset, Setup::FileInItsPlace, Expect::Own},
        {"another user's folder: the user's own", Session::Unset, Setup::AnotherUsersFolder, Expect::Own},
        {"another user's link: the user's own", Session::Unset, Setup::AnotherUsersLink, Expect::Own},
        {"another user's file: the user's own", Session::Unset, Setup::AnotherUsersFile, Expect::Own},
        {"another user's fifo: the user's own", Session::Unset, Setup::AnotherUsersFifo, Expect::Own},
        {"the session's private folder", Session::Private, Setup::AnotherUsersFolder, Expect::Session},
        {"a session folder open to others is passed by", Session::OpenToOthers, Setup::Nothing, Expect::Shared},
        {"another user's session folder is passed by", Session::AnotherUsers, Setup::Nothing, Expect::Shared},
        {"a session folder through another user's link is passed by", Session::ThroughAnotherUsersLink,
         Setup::Nothing, Expect::Shared},
        {"a relative session folder is passed by", Session::Relative, Setup::Nothing, Expect::Shared},
    };
    // Every row runs twice, once as the suite's user and once as UnprivilegedUser::kUid, and the
    // prefix of each name tells the two apart.
    for (const bool asAnotherUid : {false, true}) {
        for (const auto &row : rows) {
            const QString name = QStringLiteral("%1: %2").arg(asAnotherUid ? QStringLiteral("as uid %1").arg(UnprivilegedUser::kUid)
                                                                            : QStringLiteral("as the suite's user"),
                                                               QLatin1String(row.name));
            QTest::newRow(qPrintable(name)) << asAnotherUid << row.session << row.setup << row.expected;
        }
    }
}

void UserRuntimeFolderTest::choosesAFolderOfTheUsersOwn()
{
    QFETCH(bool, asAnotherUid);
    QFETCH(Session, sessionFolder);
    QFETCH(Setup, setup);
    QFETCH(Expect, expected);

    const bool byAnotherUser = setup >= Setup::AnotherUsersFolder || sessionFolder == Session::AnotherUsers
        || sessionFolder == Session::ThroughAnotherUsersLink;
    // Skipped only when the row needs another uid and UnprivilegedUser gives a reason it is
    // unavailable.
    if ((asAnotherUid || byAnotherUser) && !UnprivilegedUser::unavailableReason().isEmpty())
        QSKIP(qPrintable(UnprivilegedUser::unavailableReason()));

    std::optional<UnprivilegedUser> user;
    if (asAnotherUid) {
        user.emplace();
        QVERIFY(user->isValid());
    }
    const uint uid = asAnotherUid ? UnprivilegedUser::kUid : ::geteuid();
    // What the test makes "as the user" is made by the suite and given to the user.
    const auto asTheUser = [&](const QString &path) { return !asAnotherUid || UnprivilegedUser::give(path, uid); };
    const auto asTheOtherUser = [&](const QString &path) { return UnprivilegedUser::give(path, UnprivilegedUser::kOtherUid); };

    const QString squat = shared(uid);
    const QByteArray name = encoded(squat);
    const QString elsewhere = m_shared->filePath(QStringLiteral("elsewhere"));
    switch (setup) {
    case Setup::Nothing:
        break;
    case Setup::OwnFolder:
        QVERIFY(makeFolder(squat, 0700) && asTheUser(squat));
        break;
    case Setup::OwnFolderOpenToOthers:
        QVERIFY(makeFolder(squat, 0777) && asTheUser(squat));
        break;
    case Setup::LinkToOwnFolder:
        QVERIFY(makeFolder(elsewhere, 0700) && asTheUser(elsewhere));
        QVERIFY(QFile::link(elsewhere, squat) && asTheUser(squat));
        break;
    case Setup::FileInItsPlace:
        QVERIFY(makeFile(squat, "the user's") && asTheUser(squat));
        break;
    case Setup::AnotherUsersFolder:
        QVERIFY(makeFolder(squat, 0700) && asTheOtherUser(squat));
        break;
    case Setup::AnotherUsersLink:
        // The link's target is open to all and belongs to the other user, so following the link
        // would land in a folder that user controls.
        QVERIFY(makeFolder(elsewhere, 0777) && asTheOtherUser(elsewhere));
        QVERIFY(QFile::link(elsewhere, squat) && asTheOtherUser(squat));
        break;
    case Setup::AnotherUsersFile:
        QVERIFY(makeFile(squat, "another user's") && asTheOtherUser(squat));
        break;
    case Setup::AnotherUsersFifo:
        // The umask may cut 0666; only the entry's presence and owner matter to the row.
        QCOMPARE(::mkfifo(name.constData(), 0666), 0);
        QVERIFY(asTheOtherUser(squat));
        break;
    }
    struct stat squatBefore {};
    // Recorded before the call so the squat can be compared afterwards by inode, owner and mode.
    const bool squatted = ::lstat(name.constData(), &squatBefore) == 0;

    switch (sessionFolder) {
    case Session::Unset:
        break;
    case Session::Private:
        QVERIFY(makeFolder(session(), 0700) && asTheUser(session()));
        qputenv("XDG_RUNTIME_DIR", session().toLocal8Bit());
        break;
    case Session::OpenToOthers:
        QVERIFY(makeFolder(session(), 0755) && asTheUser(session()));
        qputenv("XDG_RUNTIME_DIR", session().toLocal8Bit());
        break;
    case Session::AnotherUsers:
        QVERIFY(makeFolder(session(), 0700) && asTheOtherUser(session()));
        qputenv("XDG_RUNTIME_DIR", session().toLocal8Bit());
        break;
    case Session::ThroughAnotherUsersLink: {
        // A private folder of the user's, reached through a link the other user may switch.
        const QString via = m_shared->filePath(QStringLiteral("via"));
        QVERIFY(makeFolder(session(), 0700) && asTheUser(session()));
        QVERIFY(QFile::link(m_shared->path(), via) && asTheOtherUser(via));
        qputenv("XDG_RUNTIME_DIR", (via + QStringLiteral("/session")).toLocal8Bit());
        break;
    }
    case Session::Relative:
        // A relative value is passed by however the current folder looks.
        qputenv("XDG_RUNTIME_DIR", "run/user");
        break;
    }

    const QString cacheHome = asAnotherUid ? user->home() + QStringLiteral("/.cache") : m_cacheHome;
    const QString own = cacheHome + QStringLiteral("/norvane-%1").arg(uid);
    // NoFolder does not occur in these rows, so anything other than Shared or Own means the
    // session folder.
    const QString expectedFolder = expected == Expect::Shared ? squat : expected == Expect::Own ? own : session();

    const Answer answer = ask(user ? &*user : nullptr);
    QVERIFY2(answer.error.isEmpty(), qPrintable(answer.error));
    QCOMPARE(answer.folder, expectedFolder);
    struct stat status {};
    // lstat so that a link at the answer fails S_ISDIR rather than being followed.
    QCOMPARE(::lstat(encoded(answer.folder).constData(), &status), 0);
    QVERIFY(S_ISDIR(status.st_mode));
    QCOMPARE(status.st_uid, uid);
    // Masking with 07777 also catches set-id and sticky bits, so the mode must be exactly 0700. A
    // squat the user owns that was open to others is expected back closed.
    QCOMPARE(status.st_mode & 07777, mode_t(0700));

    // What stands in the shared folder is left as it was: it is not the user's to change.
    if (squatted && expected != Expect::Shared) {
        struct stat squatAfter {};
        QCOMPARE(::lstat(name.constData(), &squatAfter), 0);
        QCOMPARE(squatAfter.st_ino, squatBefore.st_ino);
        QCOMPARE(squatAfter.st_uid, squatBefore.st_uid);
        QCOMPARE(squatAfter.st_mode, squatBefore.st_mode);
    }
    // Asked again, the same folder; once the user's own is made, also after the squat is gone,
    // so that every start of the user meets the running client in one folder.
    QCOMPARE(ask(user ? &*user : nullptr).folder, expectedFolder);
    if (expected == Expect::Own) {
        // The squat may be a file, link or fifo, which remove deletes, or a folder, which rmdir
        // deletes.
        QVERIFY(QFile::remove(squat) || QDir().rmdir(squat));
        QCOMPARE(ask(user ? &*user : nullptr).folder, expectedFolder);
    }
}

void UserRuntimeFolderTest::checksEveryFolderOnTheWay_data()
{
    QTest::addColumn<Way>("way");
    // An empty errorPart means the open must succeed and return the path with links resolved.
    QTest::addColumn<QString>("errorPart");

    const QString other = QString::number(UnprivilegedUser::kOtherUid);
    QTest::newRow("through a link of the user's") << Way::LinkOfTheUser << QString();
    QTest::newRow("through a relative link that climbs back") << Way::LinkThatClimbsBack << QString();
    QTest::newRow("under a sticky folder all may write") << Way::StickyFolderAllMayWrite << QString();
    QTest::newRow("through a link of another user") << Way::LinkOfAnotherUser
                                                    << QStringLiteral("is a link of another user (uid %1)").arg(other);
    QTest::newRow("through a link to a link of another user")
        << Way::LinkToALinkOfAnotherUser << QStringLiteral("is a link of another user (uid %1)").arg(other);
    QTest::newRow("under a folder of another user") << Way::FolderOfAnotherUser
                                                    << QStringLiteral("belongs to another user (uid %1)").arg(other);
    QTest::newRow("under a folder all may write") << Way::FolderAllMayWrite
                                                  << QStringLiteral("is writable by other users (mode 0777)");
    QTest::newRow("under a folder its group may write") << Way::FolderItsGroupMayWrite
                                                        << QStringLiteral("is writable by other users (mode 0770)");
}

// Whoever may change a folder on the way, or a link, may swap the folder at its end after the
// check: the whole way is checked, not the last folder alone.
void UserRuntimeFolderTest::checksEveryFolderOnTheWay()
{
    QFETCH(Way, way);
    QFETCH(QString, errorPart);

    const bool byAnotherUser = way == Way::LinkOfAnotherUser || way == Way::LinkToALinkOfAnotherUser
        || way == Way::FolderOfAnotherUser;
    if (byAnotherUser && !UnprivilegedUser::unavailableReason().isEmpty())
        QSKIP(qPrintable(UnprivilegedUser::unavailableReason()));
    const auto asTheOtherUser = [](const QString &path) { return UnprivilegedUser::give(path, UnprivilegedUser::kOtherUid); };

    const QDir base(m_shared->path());
    const QString real = base.filePath(QStringLiteral("real"));
    const QString via = base.filePath(QStringLiteral("via"));
    QVERIFY(makeFolder(real, 0755));
    QString path = via + QStringLiteral("/run");
    QString resolved = real + QStringLiteral("/run");
    QString upper;
    switch (way) {
    case Way::LinkOfTheUser:
        QVERIFY(QFile::link(real, via));
        break;
    case Way::LinkOfAnotherUser:
        QVERIFY(QFile::link(real, via) && asTheOtherUser(via));
        break;
    case Way::LinkToALinkOfAnotherUser: {
        const QString second = base.filePath(QStringLiteral("second"));
        QVERIFY(QFile::link(real, second) && asTheOtherUser(second));
        QVERIFY(QFile::link(second, via));
        break;
    }
    case Way::LinkThatClimbsBack:
        // real/up points to "../real", so real/up/run resolves back to real/run.
        QCOMPARE(::symlink("../real", encoded(real + QStringLiteral("/up")).constData()), 0);
        path = real + QStringLiteral("/up/run");
        break;
    case Way::FolderOfAnotherUser:
        upper = base.filePath(QStringLiteral("theirs"));
        QVERIFY(makeFolder(upper, 0755));
        break;
    case Way::FolderAllMayWrite:
        upper = base.filePath(QStringLiteral("open"));
        QVERIFY(makeFolder(upper, 0777));
        break;
    case Way::FolderItsGroupMayWrite:
        upper = base.filePath(QStringLiteral("group"));
        QVERIFY(makeFolder(upper, 0770));
        break;
    case Way::StickyFolderAllMayWrite:
        upper = base.filePath(QStringLiteral("sticky"));
        QVERIFY(makeFolder(upper, 01777));
        break;
    }
    if (!upper.isEmpty()) {
        // No link lies on these ways, so the path given and the resolved path are the same.
        path = resolved = upper + QStringLiteral("/run");
        QVERIFY(makeFolder(path, 0700));
        if (way == Way::FolderOfAnotherUser)
            QCOMPARE(::chown(encoded(upper).constData(), UnprivilegedUser::kOtherUid, UnprivilegedUser::kOtherUid), 0);
    } else {
        QVERIFY(makeFolder(resolved, 0700));
    }

    QString error;
    const CheckedFolder folder = CheckedFolder::open(path, CheckedFolder::Making::None, &error);
    if (errorPart.isEmpty()) {
        QVERIFY2(folder.isOpen(), qPrintable(error));
        // path() reports the folder with links resolved, for example via/run becomes real/run.
        QCOMPARE(folder.path(), resolved);
    } else {
        QVERIFY(!folder.isOpen());
        QVERIFY2(error.contains(errorPart), qPrintable(error));
    }

    // As the session's folder, a refused way is passed by for the user's folder in the
    // temporary folder.
    qputenv("XDG_RUNTIME_DIR", path.toLocal8Bit());
    // TMPDIR still points at this row's shared folder, so a refused way falls back to the per-uid
    // entry there.
    QCOMPARE(userRuntimeFolder(&error), errorPart.isEmpty() ? resolved : shared(::geteuid()));
}

// The path is switched after the check (here by the suite, as the user could do it; another
// user can switch nothing on a sound way): the file is made and removed in the folder that was
// checked, and what now stands at the path is not touched.
void UserRuntimeFolderTest::filesStayInTheFolderThatWasChecked()
{
    const QDir base(m_shared->path());
    const QString run = base.filePath(QStringLiteral("run"));
    const QString moved = base.filePath(QStringLiteral("moved"));
    const QString theirs = base.filePath(QStringLiteral("theirs"));
    QVERIFY(makeFolder(run, 0700));
    // Open to all and holding its own config.json, which the create and remove below must not
    // reach.
    QVERIFY(makeFolder(theirs, 0777));
    QVERIFY(makeFile(theirs + QStringLiteral("/config.json"), "theirs"));
    qputenv("XDG_RUNTIME_DIR", run.toLocal8Bit());

    QString error;
    const CheckedFolder folder = openUserRuntimeFolder(&error);
    QVERIFY2(folder.isOpen(), qPrintable(error));
    QCOMPARE(folder.path(), run);

    // run is renamed to moved and a link to theirs is put at its name, so from here on the path
    // leads elsewhere.
    QVERIFY(QDir().rename(run, moved));
    QVERIFY(QFile::link(theirs, run));
    QFile file;
    QVERIFY2(folder.createPrivateFile(QStringLiteral("config.json"), file, QIODevice::WriteOnly, &error), qPrintable(error));
    QCOMPARE(file.write("ours"), qint64(4));
    file.close();
    // The write landed in the renamed folder that was checked, not where the path now points.
    QCOMPARE(readFile(moved + QStringLiteral("/config.json")), QByteArray("ours"));
    QCOMPARE(readFile(theirs + QStringLiteral("/config.json")), QByteArray("theirs"));

    // Made anew only: a file already at the name is never opened.
    QVERIFY(!folder.createPrivateFile(QStringLiteral("config.json"), file, QIODevice::WriteOnly, &error));
    QVERIFY(!file.isOpen());

    QVERIFY2(folder.removeFile(QStringLiteral("config.json"), &error), qPrintable(error));
    QVERIFY(!QFileInfo::exists(moved + QStringLiteral("/config.json")));
    QCOMPARE(readFile(theirs + QStringLiteral("/config.json")), QByteArray("theirs"));
    // Removing a file that is no longer there returns false without error text.
    QVERIFY(!folder.removeFile(QStringLiteral("config.json"), &error));
    QVERIFY2(error.isEmpty(), qPrintable(error));
}

void UserRuntimeFolderTest::keepsTheFolderShortEnoughForASocket_data()
{
    QTest::addColumn<int>("sharedOverLimit");
    QTest::addColumn<bool>("longCache");
    QTest::addColumn<bool>("longSession");
    QTest::addColumn<Expect>("expected");

    // The second column adds a long cache home and the third a long session folder. In the last
    // row only the cache home could have held the fallback, so no folder fits.
    QTest::newRow("the shared folder at the longest allowed") << 0 << false << false << Expect::Shared;
    QTest::newRow("a session folder too long is passed by") << 0 << false << true << Expect::Shared;
    QTest::newRow("the shared folder a byte too long: the user's own")
        << 1 << false << false << Expect::Own;
    QTest::newRow("every folder too long: a clear error") << 1 << true << false << Expect::NoFolder;
}

// A local socket's path holds at most 107 bytes: a folder is used only when the guard's socket
// fits in it, and a folder of the longest allowed length takes the longest allowed name.
void UserRuntimeFolderTest::keepsTheFolderShortEnoughForASocket()
{
    QFETCH(int, sharedOverLimit);
    QFETCH(bool, longCache);
    QFETCH(bool, longSession);
    QFETCH(Expect, expected);

    const QString folderName = QStringLiteral("/norvane-%1").arg(::geteuid());
    // padding = limit + over − base − 1 for filePath's slash − folderName. With a 30-byte base and
    // a 13-character folderName this is L − 44, and the shared path is 30 + 1 + (L − 44) + 13 = L
    // bytes.
    const int padding = kMaxUserRuntimeFolderBytes + sharedOverLimit - int(encoded(m_shared->path()).size())
        - 1 - int(folderName.size());
    // Skipped when the suite's base path leaves no room for a padding name.
    if (padding < 1)
        QSKIP("the suite's temporary folder is too long to build the shared folder's path on it");
    const QString temp = m_shared->filePath(QString(padding, QLatin1Char('t')));
    QVERIFY(makeFolder(temp, 0755));
    qputenv("TMPDIR", temp.toLocal8Bit());
    const QString sharedFolder = temp + folderName;
    QCOMPARE(int(encoded(sharedFolder).size()), kMaxUserRuntimeFolderBytes + sharedOverLimit);

    if (longCache) {
        // The cache home alone is already longer than the limit, so the user's own folder under it
        // cannot fit either.
        m_cacheHome = m_shared->filePath(QString(kMaxUserRuntimeFolderBytes, QLatin1Char('c')));
        qputenv("XDG_CACHE_HOME", m_cacheHome.toLocal8Bit());
    }
    if (longSession) {
        // Longer than the limit, so the session folder has to be passed by even though it is
        // private.
        const QString session = m_shared->filePath(QString(kMaxUserRuntimeFolderBytes, QLatin1Char('s')));
        QVERIFY(makeFolder(session, 0700));
        qputenv("XDG_RUNTIME_DIR", session.toLocal8Bit());
    }

    QString error;
    const QString folder = userRuntimeFolder(&error);
    if (expected == Expect::NoFolder) {
        QCOMPARE(folder, QString());
        QVERIFY2(error.contains(QStringLiteral("%1 is too long for a socket in it").arg(sharedFolder)), qPrintable(error));
        QVERIFY2(error.contains(QStringLiteral("at most %1").arg(kMaxUserRuntimeFolderBytes)), qPrintable(error));
        // When no folder fits, nothing is made in the shared folder.
        QVERIFY(!QFileInfo::exists(sharedFolder));
        return;
    }
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(folder, expected == Expect::Shared ? sharedFolder : m_cacheHome + folderName);
    QVERIFY(encoded(folder).size() <= kMaxUserRuntimeFolderBytes);
    // Falling back to the user's own folder leaves nothing at the shared name.
    if (expected == Expect::Own)
        QVERIFY(!QFileInfo::exists(sharedFolder));

    QLocalServer server;
    // The longest folder plus a slash plus the longest allowed entry name must still be a path the
    // socket can listen on.
    const QString socket = folder + QLatin1Char('/') + QString(kMaxRuntimeEntryNameBytes, QLatin1Char('n'));
    QVERIFY2(server.listen(socket), qPrintable(server.errorString()));
}

QTEST_GUILESS_MAIN(UserRuntimeFolderTest)
#include "tst_userruntimefolder.moc"
