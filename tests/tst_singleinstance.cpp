#include "app/SingleInstance.h"
#include "platform/process/TiedChildProcess.h"
#include "support/ClientProgram.h"
#include "support/LogCapture.h"
#include "support/ProgramRun.h"
#include "support/SignalWait.h"
#include "support/TestEnvironment.h"
#include "support/UnprivilegedUser.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QProcess>
#include <QSignalSpy>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <fcntl.h>
#include <memory>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using Norvane::App::ShowRequestServer;
using Norvane::App::SingleInstance;

namespace {

const QString kHandedOver = QStringLiteral("[SingleInstance] 已请求正在运行的客户端显示窗口, 本次启动结束");
const QString kShowRequested = QStringLiteral("[SingleInstance] 另一次启动请求显示窗口");
const QString kUnreached = QStringLiteral("[SingleInstance] 无法联系正在运行的客户端");
const QString kClaimed = QStringLiteral("probe claimed");
const QString kNotClaimed = QStringLiteral("probe not claimed");

// A sandbox as Flatpak's makes one: namespaces of its own for users (the same user inside), PIDs
// and mounts, with its own /proc.
QStringList sandboxArguments()
{
    return {QStringLiteral("--user"), QStringLiteral("--map-current-user"), QStringLiteral("--pid"),
            QStringLiteral("--fork"), QStringLiteral("--mount-proc")};
}


// The first line of the lock file: the process id of its holder.
qint64 lockHolder(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readLine().trimmed().toLongLong() : -1;
}

// Takes every descriptor this process may still open, and gives them back when it goes.
class DescriptorsTaken
{
public:
    ~DescriptorsTaken()
    {
        for (const int descriptor : std::as_const(m_taken))
            ::close(descriptor);
        if (m_limited)
            ::setrlimit(RLIMIT_NOFILE, &m_before);
    }
    bool takeAll()
    {
        const int highest = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (highest < 0 || ::getrlimit(RLIMIT_NOFILE, &m_before) != 0)
            return false;
        m_taken << highest;
        rlimit tight = m_before;
        tight.rlim_cur = rlim_t(highest) + 1;
        m_limited = ::setrlimit(RLIMIT_NOFILE, &tight) == 0;
        for (int descriptor = ::dup(highest); descriptor >= 0; descriptor = ::dup(highest))
            m_taken << descriptor;
        return m_limited;
    }

private:
    rlimit m_before {};
    bool m_limited = false;
    QList<int> m_taken;
};

} // namespace

// The single-client guard with real lock files, sockets and processes: locks that cannot be
// checked are taken over, a live client is never doubled, the hand-over socket lies in a folder
// of the user's own and withstands silent connections.
class SingleInstanceTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void unusableLockIsTakenOver_data();
    void unusableLockIsTakenOver();
    void freshLockThatItsClaimantFillsInIsNotTakenOver();
    void laterStartHandsOverToAClientThatAnswers_data();
    void laterStartHandsOverToAClientThatAnswers();
    void liveClientThatNeverAnswersIsNotTakenOver();
    void lockOfAClientThatEndsDuringTheWaitIsTakenOver();
    void twoStartsAtOnceOverAnUnusableLockClaimOnce_data();
    void twoStartsAtOnceOverAnUnusableLockClaimOnce();
    void socketLiesInAFolderOfTheUsersOwn();
    void silentConnectionsAreClosedAfterTheWait();
    void moreConnectionsThanTheCapDoNotStopAHandOver();
    void serverListensAgainWhenItsSocketGoes_data();
    void serverListensAgainWhenItsSocketGoes();
    void startWithoutTheLockRepairsOnlyWhenNoOtherClientRuns_data();
    void startWithoutTheLockRepairsOnlyWhenNoOtherClientRuns();
    void startThatTakesTheLockBesideAClientWithoutItDoesNotRepair();
    void closingClientIsWaitedForAndThenFollowed();
    void lockOfTheStartsOwnIdInASandbox_data();
    void lockOfTheStartsOwnIdInASandbox();
    void deadLockTheUserCannotOpenIsTakenOver_data();
    void deadLockTheUserCannotOpenIsTakenOver();
    void deadLockThatCannotBeRemovedIsToldToTheUser();

private:
    QString lockPath() const { return m_data->filePath(QStringLiteral("norvane_instance.lock")); }
    ProgramRun &startProbe(const QString &mode, const QString &lockPath, bool onGo = false);
    // The probe as `user` (with the user's folders), or as the suite's user when it is null.
    ProgramRun &startProbeAs(const UnprivilegedUser *user, const QString &lockPath);
    // In a PID namespace of its own, where it is process 1, as in a sandbox.
    ProgramRun &startProbeInSandbox(const QString &mode, const QString &lockPath);
    // A later start, in a process of its own, reaches `instance` and ends.
    void verifyLaterStartHandsOver(const LogCapture &log);
    void plantLock(const QByteArray &content, qint64 ageMs);

    QTemporaryDir m_tmp;
    std::unique_ptr<QTemporaryDir> m_data;
    std::vector<std::unique_ptr<ProgramRun>> m_probes;
    std::vector<std::unique_ptr<QProcess>> m_others;
    std::unique_ptr<UnprivilegedUser> m_user;
};

void SingleInstanceTest::initTestCase()
{
    TestEnvironment::isolate();
    QVERIFY(m_tmp.isValid());
    // The user's own folder for the socket is then made under this suite's temporary folder.
    qunsetenv("XDG_RUNTIME_DIR");
    qputenv("TMPDIR", m_tmp.path().toLocal8Bit());
}

void SingleInstanceTest::init()
{
    m_data = std::make_unique<QTemporaryDir>();
    QVERIFY(m_data->isValid());
}

void SingleInstanceTest::cleanup()
{
    for (const auto &probe : m_probes) {
        if (probe->process.state() != QProcess::NotRunning) {
            probe->process.kill();
            probe->process.waitForFinished(5000);
        }
        if (QTest::currentTestFailed())
            qWarning().noquote() << "probe output:\n" << probe->output + QString::fromUtf8(probe->process.readAll());
    }
    m_probes.clear();
    for (const auto &other : m_others) {
        other->kill();
        other->waitForFinished(5000);
    }
    m_others.clear();
    m_data.reset();
    m_user.reset();
}

ProgramRun &SingleInstanceTest::startProbe(const QString &mode, const QString &path, bool onGo)
{
    auto &probe = *m_probes.emplace_back(std::make_unique<ProgramRun>());
    probe.process.setProcessChannelMode(QProcess::MergedChannels);
    QStringList arguments{mode, path};
    if (onGo)
        arguments << QStringLiteral("--on-go");
    Norvane::Platform::startTiedChild(probe.process, TestEnvironment::helperPath(QStringLiteral("norvane_instance_probe")),
                                      arguments);
    return probe;
}

ProgramRun &SingleInstanceTest::startProbeAs(const UnprivilegedUser *user, const QString &path)
{
    if (!user)
        return startProbe(QStringLiteral("claim"), path);
    auto &probe = *m_probes.emplace_back(std::make_unique<ProgramRun>());
    ClientProgram::startAs(*user, probe.process, QStringLiteral("norvane_instance_probe"), {QStringLiteral("claim"), path});
    return probe;
}

ProgramRun &SingleInstanceTest::startProbeInSandbox(const QString &mode, const QString &path)
{
    auto &probe = *m_probes.emplace_back(std::make_unique<ProgramRun>());
    probe.process.setProcessChannelMode(QProcess::MergedChannels);
    // A kill of unshare kills the probe, as a kill of the sandbox does.
    Norvane::Platform::startTiedChild(probe.process, QStringLiteral("unshare"),
                                      sandboxArguments() + QStringList{QStringLiteral("--kill-child"),
                                                                       TestEnvironment::helperPath(QStringLiteral("norvane_instance_probe")),
                                                                       mode, path});
    return probe;
}

void SingleInstanceTest::verifyLaterStartHandsOver(const LogCapture &log)
{
    ProgramRun &later = startProbe(QStringLiteral("claim"), lockPath());
    QVERIFY(later.waitForEnd());
    QCOMPARE(later.process.exitCode(), 0);
    QVERIFY2(later.output.contains(kNotClaimed) && later.output.contains(kHandedOver), qPrintable(later.output));
    QVERIFY(log.contains(kShowRequested));
}

void SingleInstanceTest::plantLock(const QByteArray &content, qint64 ageMs)
{
    QFile file(lockPath());
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(content), content.size());
    if (ageMs > 0)
        QVERIFY(file.setFileTime(QDateTime::currentDateTime().addMSecs(-ageMs), QFileDevice::FileModificationTime));
}

void SingleInstanceTest::unusableLockIsTakenOver_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("logged");

    const QString unreadable = QStringLiteral("[SingleInstance] 实例锁无法读取");
    QTest::newRow("empty, older than 1 s") << QStringLiteral("empty old") << unreadable;
    QTest::newRow("empty and fresh: taken once a second old") << QStringLiteral("empty fresh") << unreadable;
    // This process's own id: only the host tells it apart from a live client.
    QTest::newRow("another host's") << QStringLiteral("other host")
                                    << QStringLiteral("[SingleInstance] 实例锁由另一台机器写下, 已接管");
    QTest::newRow("PID 0") << QStringLiteral("pid 0") << unreadable;
    QTest::newRow("a dangling link") << QStringLiteral("dangling link") << unreadable;
    QTest::newRow("a dead PID") << QStringLiteral("dead")
                                << QStringLiteral("[SingleInstance] 上次运行留下的实例锁已失效, 已接管");
    // Named as the program it runs, so that QLockFile's own check by name finds nothing amiss.
    QTest::newRow("a PID of another program") << QStringLiteral("other program")
                                              << QStringLiteral("[SingleInstance] 实例锁中的进程不是本客户端, 已接管");
}

void SingleInstanceTest::unusableLockIsTakenOver()
{
    QFETCH(QString, kind);
    QFETCH(QString, logged);

    const QByteArray host = QSysInfo::machineHostName().toUtf8();
    const QByteArray self = QByteArray::number(QCoreApplication::applicationPid());
    constexpr qint64 old = 5000;
    if (kind == QStringLiteral("empty old")) {
        plantLock({}, old);
    } else if (kind == QStringLiteral("empty fresh")) {
        plantLock({}, 0);
    } else if (kind == QStringLiteral("other host")) {
        plantLock(self + "\ntst_singleinstance\nother-machine.example\n", old);
    } else if (kind == QStringLiteral("pid 0")) {
        plantLock("0\ntst_singleinstance\n" + host + "\n", old);
    } else if (kind == QStringLiteral("dangling link")) {
        QVERIFY(QFile::link(m_data->filePath(QStringLiteral("gone/norvane_instance.lock")), lockPath()));
    } else if (kind == QStringLiteral("dead")) {
        QProcess ended;
        Norvane::Platform::startTiedChild(ended, QStringLiteral("/bin/true"), {});
        QVERIFY(ended.waitForStarted());
        const qint64 pid = ended.processId();
        QVERIFY(ended.waitForFinished());
        plantLock(QByteArray::number(pid) + "\ntst_singleinstance\n" + host + "\n", old);
    } else {
        auto &sleeper = *m_others.emplace_back(std::make_unique<QProcess>());
        Norvane::Platform::startTiedChild(sleeper, QStringLiteral("/bin/sleep"), {QStringLiteral("60")});
        QVERIFY(sleeper.waitForStarted());
        plantLock(QByteArray::number(sleeper.processId()) + "\nsleep\n" + host + "\n", old);
    }
    const QDateTime planted = QFileInfo(lockPath()).lastModified();

    LogCapture log;
    SingleInstance instance(lockPath());
    QVERIFY(instance.claim());
    QVERIFY2(log.contains(logged), qPrintable(log.messages().join(QLatin1Char('\n'))));
    if (kind == QStringLiteral("empty fresh")) {
        // A start may have been writing it: it was left for a second.
        QVERIFY(log.contains(QStringLiteral("[SingleInstance] 实例锁刚刚创建, 尚无内容, 等待其写入")));
        QVERIFY(planted.msecsTo(QDateTime::currentDateTime()) >= 1000);
    }
    QVERIFY(!QFileInfo(lockPath()).isSymLink());
    QCOMPARE(lockHolder(lockPath()), QCoreApplication::applicationPid());
    verifyLaterStartHandsOver(log);
}

// A start that finds a lock just made, still empty, leaves it to its claimant, which then runs
// as the client: the start hands over to it.
void SingleInstanceTest::freshLockThatItsClaimantFillsInIsNotTakenOver()
{
    ProgramRun &later = startProbe(QStringLiteral("claim"), lockPath(), true);
    QVERIFY(later.waitFor(QStringLiteral("probe ready")));
    plantLock({}, 0);
    later.process.write("go\n");
    QVERIFY(later.waitFor(QStringLiteral("等待其写入")));

    // The claimant's lock in its place, written, and its server up.
    LogCapture log;
    QVERIFY(QFile::remove(lockPath()));
    SingleInstance claimant(lockPath());
    QVERIFY(claimant.claim());
    QVERIFY(later.waitForEnd());
    QVERIFY2(later.output.contains(kNotClaimed) && later.output.contains(kHandedOver), qPrintable(later.output));
    QVERIFY(log.contains(kShowRequested));
    QCOMPARE(lockHolder(lockPath()), QCoreApplication::applicationPid());
}

void SingleInstanceTest::laterStartHandsOverToAClientThatAnswers_data()
{
    QTest::addColumn<bool>("lockCanBeMade");
    QTest::newRow("the client holds the lock") << true;
    // Its folder does not exist: neither start has a lock, the socket decides.
    QTest::newRow("neither start can make the lock") << false;
}

void SingleInstanceTest::laterStartHandsOverToAClientThatAnswers()
{
    QFETCH(bool, lockCanBeMade);
    const QString path = lockCanBeMade ? lockPath() : m_data->filePath(QStringLiteral("missing/norvane_instance.lock"));

    ProgramRun &running = startProbe(QStringLiteral("claim"), path);
    QVERIFY(running.waitFor(kClaimed));
    LogCapture log;
    SingleInstance later(path);
    QVERIFY(!later.claim());
    QVERIFY(log.contains(kHandedOver));
    QVERIFY(running.waitFor(kShowRequested));
    QCOMPARE(running.process.state(), QProcess::Running);
    if (lockCanBeMade)
        QCOMPARE(lockHolder(path), running.process.processId());
}

// This process holds the lock and serves no socket: a live client of this program that does
// not answer. The start gives up rather than run beside it.
void SingleInstanceTest::liveClientThatNeverAnswersIsNotTakenOver()
{
    QLockFile held(lockPath());
    QVERIFY(held.tryLock(0));

    LogCapture log;
    SingleInstance later(lockPath());
    QVERIFY(!later.claim());
    QVERIFY(log.contains(QStringLiteral("[SingleInstance] 客户端已在运行, PID: %1").arg(QCoreApplication::applicationPid())));
    QVERIFY(log.contains(kUnreached));
    QVERIFY(held.isLocked());
    QCOMPARE(lockHolder(lockPath()), QCoreApplication::applicationPid());
}

void SingleInstanceTest::lockOfAClientThatEndsDuringTheWaitIsTakenOver()
{
    ProgramRun &holder = startProbe(QStringLiteral("hold"), lockPath());
    QVERIFY(holder.waitFor(QStringLiteral("probe holds")));
    ProgramRun &later = startProbe(QStringLiteral("claim"), lockPath());
    QVERIFY(later.waitFor(QStringLiteral("[SingleInstance] 客户端已在运行, PID: %1").arg(holder.process.processId())));

    holder.process.kill();
    QVERIFY(holder.waitForEnd());
    QVERIFY2(later.waitFor(kClaimed), qPrintable(later.output));
    QVERIFY(later.output.contains(QStringLiteral("[SingleInstance] 上次运行留下的实例锁已失效, 已接管")));
    QVERIFY(!later.output.contains(kUnreached));
    QCOMPARE(lockHolder(lockPath()), later.process.processId());
}

void SingleInstanceTest::twoStartsAtOnceOverAnUnusableLockClaimOnce_data()
{
    QTest::addColumn<bool>("link");
    QTest::newRow("empty") << false;
    QTest::newRow("a dangling link") << true;
}

void SingleInstanceTest::twoStartsAtOnceOverAnUnusableLockClaimOnce()
{
    QFETCH(bool, link);
    if (link)
        QVERIFY(QFile::link(m_data->filePath(QStringLiteral("gone")), lockPath()));
    else
        plantLock({}, 5000);

    ProgramRun &first = startProbe(QStringLiteral("claim"), lockPath(), true);
    ProgramRun &second = startProbe(QStringLiteral("claim"), lockPath(), true);
    QVERIFY(first.waitFor(QStringLiteral("probe ready")) && second.waitFor(QStringLiteral("probe ready")));
    first.process.write("go\n");
    second.process.write("go\n");
    // "probe claimed" or "probe not claimed".
    QVERIFY(first.waitFor(QStringLiteral("claimed")) && second.waitFor(QStringLiteral("claimed")));

    const bool firstClaimed = first.output.contains(kClaimed);
    const bool secondClaimed = second.output.contains(kClaimed);
    QVERIFY2(firstClaimed != secondClaimed, qPrintable(first.output + second.output));
    ProgramRun &claimant = firstClaimed ? first : second;
    ProgramRun &other = firstClaimed ? second : first;
    QVERIFY(other.waitForEnd());
    QVERIFY2(other.output.contains(kNotClaimed) && other.output.contains(kHandedOver), qPrintable(other.output));
    QCOMPARE(lockHolder(lockPath()), claimant.process.processId());
}

// Another user's entry under the name the socket had in the shared temporary folder changes
// nothing: the socket lies in a 0700 folder of this user's.
void SingleInstanceTest::socketLiesInAFolderOfTheUsersOwn()
{
    const QByteArray digest = QCryptographicHash::hash(lockPath().toUtf8(), QCryptographicHash::Sha256);
    const QString sharedName = QDir(QDir::tempPath()).filePath(QStringLiteral("norvane-") + QString::fromLatin1(digest.toHex().left(16)));
    QLocalServer planted;
    QVERIFY(planted.listen(sharedName));
    if (::geteuid() == 0)
        QCOMPARE(::lchown(QFile::encodeName(sharedName).constData(), 65534, 65534), 0);
    QSignalSpy plantedConnections(&planted, &QLocalServer::newConnection);

    LogCapture log;
    SingleInstance instance(lockPath());
    QVERIFY(instance.claim());
    QVERIFY(!log.contains(QStringLiteral("无法监听本地套接字")));
    const QFileInfo socket(instance.socketPath());
    QVERIFY(socket.exists());
    QVERIFY(socket.fileName().startsWith(QStringLiteral("norvane-")));
    QVERIFY(instance.socketPath().size() < 108);
    const QFileInfo folder(socket.absolutePath());
    QVERIFY(folder.absoluteFilePath() != QFileInfo(sharedName).absolutePath());
    struct stat status {};
    QCOMPARE(::lstat(QFile::encodeName(folder.absoluteFilePath()).constData(), &status), 0);
    QVERIFY(S_ISDIR(status.st_mode));
    QCOMPARE(status.st_uid, ::geteuid());
    QCOMPARE(status.st_mode & 07777, mode_t(0700));

    verifyLaterStartHandsOver(log);
    QCOMPARE(plantedConnections.count(), 0);
    QVERIFY(planted.isListening() && QFileInfo::exists(sharedName));
}

void SingleInstanceTest::silentConnectionsAreClosedAfterTheWait()
{
    LogCapture log;
    SingleInstance instance(lockPath());
    QCOMPARE(instance.server().requestWait(), 1000);
    QCOMPARE(instance.server().listenCheckInterval(), 2000);
    instance.server().setRequestWait(200);
    QVERIFY(instance.claim());

    // Nothing at all, and a request that never ends its line.
    QLocalSocket silent;
    QLocalSocket unfinished;
    QSignalSpy silentEnded(&silent, &QLocalSocket::disconnected);
    QSignalSpy unfinishedEnded(&unfinished, &QLocalSocket::disconnected);
    QElapsedTimer sinceConnected;
    silent.connectToServer(instance.socketPath());
    unfinished.connectToServer(instance.socketPath());
    sinceConnected.start();
    QVERIFY(silent.waitForConnected(1000) && unfinished.waitForConnected(1000));
    unfinished.write("sho");
    QVERIFY(unfinished.flush());

    QVERIFY(waitForEmissions(silentEnded, 1, 5000));
    QVERIFY(waitForEmissions(unfinishedEnded, 1, 5000));
    // A coarse timer may fire 5 % early, and Qt drops its deadline's fraction of a millisecond
    // as well: one fired 189.4 ms after the server took the connection.
    QVERIFY2(sinceConnected.elapsed() >= 189, qPrintable(QString::number(sinceConnected.elapsed())));
    QCOMPARE(log.count(QStringLiteral("毫秒内没有发送完整请求, 已关闭")), 2);
    verifyLaterStartHandsOver(log);
}

void SingleInstanceTest::moreConnectionsThanTheCapDoNotStopAHandOver()
{
    LogCapture log;
    SingleInstance instance(lockPath());
    QVERIFY(instance.claim());

    // All of them wait in the queue before the server takes the first: one burst.
    constexpr int kSilent = 4 * ShowRequestServer::kMaxOpenConnections;
    std::vector<std::unique_ptr<QLocalSocket>> silent;
    std::vector<std::unique_ptr<QSignalSpy>> ended;
    for (int i = 0; i < kSilent; ++i) {
        auto &socket = *silent.emplace_back(std::make_unique<QLocalSocket>());
        ended.emplace_back(std::make_unique<QSignalSpy>(&socket, &QLocalSocket::disconnected));
        socket.connectToServer(instance.socketPath());
        QVERIFY(socket.waitForConnected(1000));
    }
    // The server ends every one of them; the silent ones it took waited their time, the rest
    // were closed at once.
    for (const auto &spy : ended)
        QVERIFY(waitForEmissions(*spy, 1, 10000));
    const int waited = log.count(QStringLiteral("毫秒内没有发送完整请求, 已关闭"));
    QVERIFY2(waited >= ShowRequestServer::kMaxOpenConnections && waited < kSilent, qPrintable(QString::number(waited)));
    QVERIFY(log.contains(QStringLiteral("[SingleInstance] 同时打开的连接已达上限")));
    QVERIFY(log.count(QStringLiteral("[SingleInstance] 同时打开的连接已达上限")) < kSilent - waited);
    QVERIFY(instance.server().isListening());
    verifyLaterStartHandsOver(log);
}

void SingleInstanceTest::serverListensAgainWhenItsSocketGoes_data()
{
    QTest::addColumn<bool>("descriptorsRunOut");
    QTest::newRow("the socket file removed") << false;
    // Qt closes the server when it cannot accept a connection.
    QTest::newRow("no descriptor left to accept a connection") << true;
}

void SingleInstanceTest::serverListensAgainWhenItsSocketGoes()
{
    QFETCH(bool, descriptorsRunOut);

    LogCapture log;
    SingleInstance instance(lockPath());
    instance.server().setListenCheckInterval(100);
    QVERIFY(instance.claim());

    if (!descriptorsRunOut) {
        QVERIFY(QFile::remove(instance.socketPath()));
    } else {
        // A connection waits to be accepted while every descriptor this process may have is
        // taken; the descriptors come back before the later start, which needs some.
        QLocalSocket waiting;
        waiting.connectToServer(instance.socketPath());
        QVERIFY(waiting.waitForConnected(1000));
        DescriptorsTaken taken;
        QVERIFY(taken.takeAll());
        QTRY_VERIFY(log.contains(QStringLiteral("[SingleInstance] 本地套接字已失效, 重新监听")));
    }
    QTRY_VERIFY(log.contains(QStringLiteral("[SingleInstance] 已重新监听本地套接字")));
    QVERIFY(instance.server().isListening());
    verifyLaterStartHandsOver(log);
}

void SingleInstanceTest::startWithoutTheLockRepairsOnlyWhenNoOtherClientRuns_data()
{
    QTest::addColumn<bool>("otherClientRuns");
    QTest::newRow("no other client") << false;
    // Of another data folder, which no socket of this one reaches.
    QTest::newRow("another client of the user runs") << true;
}

void SingleInstanceTest::startWithoutTheLockRepairsOnlyWhenNoOtherClientRuns()
{
    QFETCH(bool, otherClientRuns);
    if (otherClientRuns) {
        ProgramRun &other = startProbe(QStringLiteral("hold"), lockPath());
        QVERIFY(other.waitFor(QStringLiteral("probe holds")));
    }
    ProgramRun &start = startProbe(QStringLiteral("claim"), m_data->filePath(QStringLiteral("missing/norvane_instance.lock")));
    QVERIFY2(start.waitFor(kClaimed), qPrintable(start.output));
    QVERIFY(start.output.contains(QStringLiteral("[SingleInstance] 无法创建实例锁文件")));
    QVERIFY2(start.output.contains(otherClientRuns ? QStringLiteral("may repair: no") : QStringLiteral("may repair: yes")),
             qPrintable(start.output));
}

// The first client runs without the lock (its folder could not be written then) and does not
// answer (held up); the folder has become writable, so the later start takes the lock. It must
// still not repair beside the first.
void SingleInstanceTest::startThatTakesTheLockBesideAClientWithoutItDoesNotRepair()
{
    const QString folder = m_data->filePath(QStringLiteral("data"));
    const QString path = folder + QStringLiteral("/norvane_instance.lock");
    ProgramRun &first = startProbe(QStringLiteral("claim"), path);
    QVERIFY2(first.waitFor(kClaimed), qPrintable(first.output));
    QVERIFY(first.output.contains(QStringLiteral("[SingleInstance] 无法创建实例锁文件")));
    QVERIFY(QDir().mkpath(folder));
    QCOMPARE(::kill(pid_t(first.process.processId()), SIGSTOP), 0);

    ProgramRun &later = startProbe(QStringLiteral("claim"), path);
    const bool claimed = later.waitFor(kClaimed);
    ::kill(pid_t(first.process.processId()), SIGCONT);
    QVERIFY2(claimed, qPrintable(later.output));
    QCOMPARE(lockHolder(path), later.process.processId());
    QVERIFY2(later.output.contains(QStringLiteral("may repair: no")), qPrintable(later.output));
}

// From the moment it begins to close, a client shows no window: a later start waits until it
// has ended, and then runs as the client.
void SingleInstanceTest::closingClientIsWaitedForAndThenFollowed()
{
    LogCapture log;
    auto closing = std::make_unique<SingleInstance>(lockPath());
    QVERIFY(closing->claim());
    closing->beginClosing();

    ProgramRun &later = startProbe(QStringLiteral("claim"), lockPath());
    QVERIFY2(later.waitFor(QStringLiteral("[SingleInstance] 正在运行的客户端正在关闭, 等待其结束后启动")),
             qPrintable(later.output));
    QVERIFY(log.contains(QStringLiteral("[SingleInstance] 客户端正在关闭, 已请另一次启动等待其结束")));
    QVERIFY(!log.contains(kShowRequested));
    // Longer than a later start waits for a client that does not answer.
    QVERIFY(!later.waitFor(kClaimed, 4000));
    QCOMPARE(later.process.state(), QProcess::Running);
    QCOMPARE(lockHolder(lockPath()), QCoreApplication::applicationPid());

    closing.reset();
    QVERIFY2(later.waitFor(kClaimed), qPrintable(later.output));
    QVERIFY(!later.output.contains(kNotClaimed));
    QCOMPARE(lockHolder(lockPath()), later.process.processId());
}

void SingleInstanceTest::lockOfTheStartsOwnIdInASandbox_data()
{
    QTest::addColumn<bool>("holderLives");
    QTest::newRow("its client was killed") << false;
    // In a sandbox of its own, where the socket does not reach it: the file lock tells.
    QTest::newRow("its client still holds it") << true;
}

// A sandbox gives the client the same process id at every launch: the lock left by a killed
// one names the next start itself.
void SingleInstanceTest::lockOfTheStartsOwnIdInASandbox()
{
    QFETCH(bool, holderLives);
    QProcess check;
    check.start(QStringLiteral("unshare"), sandboxArguments() << QStringLiteral("true"));
    if (!check.waitForFinished(10000) || check.exitStatus() != QProcess::NormalExit || check.exitCode() != 0)
        QSKIP("this user may not make a sandbox (unshare --user --pid --mount-proc)");

    ProgramRun &first = startProbeInSandbox(holderLives ? QStringLiteral("hold") : QStringLiteral("claim"), lockPath());
    QVERIFY2(first.waitFor(holderLives ? QStringLiteral("probe holds") : kClaimed), qPrintable(first.output));
    QCOMPARE(lockHolder(lockPath()), 1);
    if (!holderLives) {
        first.process.kill();
        QVERIFY(first.waitForEnd());
    }

    ProgramRun &next = startProbeInSandbox(QStringLiteral("claim"), lockPath());
    if (holderLives) {
        QVERIFY(next.waitForEnd(10000));
        QVERIFY2(next.output.contains(kNotClaimed) && next.output.contains(kUnreached), qPrintable(next.output));
        QCOMPARE(first.process.state(), QProcess::Running);
        return;
    }
    QVERIFY2(next.waitFor(kClaimed), qPrintable(next.output));
    QVERIFY(next.output.contains(QStringLiteral("[SingleInstance] 上次运行留下的实例锁已失效, 已接管")));
    QVERIFY(!next.output.contains(QStringLiteral("[SingleInstance] 客户端已在运行")));
    QCOMPARE(lockHolder(lockPath()), 1);
}

void SingleInstanceTest::deadLockTheUserCannotOpenIsTakenOver_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("logged");
    const QString dead = QStringLiteral("[SingleInstance] 上次运行留下的实例锁已失效, 已接管");
    const QString unreadable = QStringLiteral("[SingleInstance] 实例锁无法读取");
    // Root ran the client with the user's folders and was killed.
    QTest::newRow("owned by root") << QStringLiteral("root") << dead;
    QTest::newRow("owned by root, unreadable") << QStringLiteral("root unreadable") << unreadable;
    QTest::newRow("read-only") << QStringLiteral("read-only") << dead;
    QTest::newRow("a folder of root's, not empty") << QStringLiteral("folder") << unreadable;
}

// A lock its holder left that the user may not open for writing: QLockFile cannot remove it, but
// the folder is the user's, so the start takes the name back. The user is not root where root
// would not see the fault.
void SingleInstanceTest::deadLockTheUserCannotOpenIsTakenOver()
{
    QFETCH(QString, kind);
    QFETCH(QString, logged);
    const bool root = ::geteuid() == 0;
    const bool rootOwned = kind != QStringLiteral("read-only");
    if (rootOwned && !root)
        QSKIP("only root can leave a lock of root's");
    if (root && UnprivilegedUser::unavailableReason().isEmpty()) {
        m_user = std::make_unique<UnprivilegedUser>();
        QVERIFY(m_user->isValid());
    }
    const QString folder = m_user ? m_user->dataHome() + QStringLiteral("/norvane") : m_data->path();
    const QString path = folder + QStringLiteral("/norvane_instance.lock");
    QVERIFY(QDir().mkpath(folder));
    if (m_user)
        QVERIFY(UnprivilegedUser::give(folder, m_user->uid()));

    QProcess ended;
    Norvane::Platform::startTiedChild(ended, QStringLiteral("/bin/true"), {});
    QVERIFY(ended.waitForStarted());
    const qint64 deadPid = ended.processId();
    QVERIFY(ended.waitForFinished());
    const QByteArray content = QByteArray::number(deadPid) + "\nnorvane_instance_probe\n"
        + QSysInfo::machineHostName().toUtf8() + "\n";
    if (kind == QStringLiteral("folder")) {
        QVERIFY(QDir().mkpath(path + QStringLiteral("/inside")));
        QFile inside(path + QStringLiteral("/inside/file"));
        QVERIFY(inside.open(QIODevice::WriteOnly));
    } else {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(content), content.size());
        file.close();
        if (m_user && !rootOwned)
            QVERIFY(UnprivilegedUser::give(path, m_user->uid()));
        QVERIFY(file.setPermissions(kind == QStringLiteral("root unreadable")
                                        ? QFile::ReadOwner | QFile::WriteOwner
                                        : QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    }
    // Old enough not to be one being written.
    const timespec old[2] = {{::time(nullptr) - 5, 0}, {::time(nullptr) - 5, 0}};
    QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), old, 0), 0);

    ProgramRun &start = startProbeAs(m_user.get(), path);
    QVERIFY2(start.waitFor(kClaimed), qPrintable(start.output));
    QVERIFY2(start.output.contains(logged), qPrintable(start.output));
    QVERIFY(!start.output.contains(QStringLiteral("probe notice")));
    QVERIFY(QFileInfo(path).isFile());
    QCOMPARE(lockHolder(path), start.process.processId());
    if (m_user)
        QCOMPARE(QFileInfo(path).ownerId(), m_user->uid());
    if (kind == QStringLiteral("folder")) {
        // Moved aside; root's folder, which the user cannot empty, is left there.
        const QStringList aside = QDir(folder).entryList({QStringLiteral("norvane_instance.lock.removed-*")});
        QCOMPARE(aside.size(), m_user ? 1 : 0);
    }
}

// A dead holder's lock in a folder the user may not write: the client starts without the lock,
// and the user is told where it lies, not only in the log.
void SingleInstanceTest::deadLockThatCannotBeRemovedIsToldToTheUser()
{
    if (::geteuid() == 0 && UnprivilegedUser::unavailableReason().isEmpty()) {
        m_user = std::make_unique<UnprivilegedUser>();
        QVERIFY(m_user->isValid());
    } else if (::geteuid() == 0) {
        QSKIP("root writes every folder");
    }
    const QString folder = m_user ? m_user->dataHome() + QStringLiteral("/norvane") : m_data->filePath(QStringLiteral("data"));
    const QString path = folder + QStringLiteral("/norvane_instance.lock");
    QVERIFY(QDir().mkpath(folder));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QVERIFY(file.write("999999999\nnorvane_instance_probe\n" + QSysInfo::machineHostName().toUtf8() + "\n") > 0);
    file.close();
    if (m_user)
        QVERIFY(UnprivilegedUser::give(folder, m_user->uid()));
    QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));

    ProgramRun &start = startProbeAs(m_user.get(), path);
    const bool claimed = start.waitFor(QStringLiteral("probe notice"));
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QVERIFY2(claimed, qPrintable(start.output));
    QVERIFY(start.output.contains(kClaimed));
    QVERIFY(start.output.contains(QDir::toNativeSeparators(path)));
    QVERIFY(start.output.contains(QStringLiteral("[SingleInstance] 无法接管实例锁, 不使用实例锁继续启动")));
}

QTEST_GUILESS_MAIN(SingleInstanceTest)
#include "tst_singleinstance.moc"
