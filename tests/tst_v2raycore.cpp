/*
 * Tests V2RayCore against a fake core executable, linked in as x32/xray.exe under a resource
 * folder in a temporary directory, and against shell scripts that take the place of the Windows
 * tasklist and taskkill commands. Every fake command appends its arguments to a log file, and the
 * tests read those files back. initTestCase sets the environment once: a private TMPDIR, the path
 * of the fake core's log, and the folder of commands. init clears per-test overrides and old
 * files, and cleanup checks that no taskkill ran. Each test builds a core through makeCore,
 * records its signals with CoreEvents, and checks the emitted events, the captured log, the fake
 * core's run lines, the configuration file on disk and ProxyCoreRecord.
 */
#include "api/vpn/ProxyCoreRecord.h"
#include "api/vpn/V2RayCore.h"
#include "platform/process/RunningProgram.h"
#include "platform/process/TiedChildProcess.h"
#include "support/LogCapture.h"
#include "support/TestEnvironment.h"
#include "support/UnprivilegedUser.h"
#include "support/WaitForCount.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

using Norvane::Api::Vpn::ProxyCoreRecord;
using Norvane::Api::Vpn::V2RayCore;
using Norvane::Api::Vpn::VmessConfig;

namespace {

// The error event text expected when the core's process ends abnormally. The rows of
// reportsEachEnd expect it twice per end, and the rows where the test itself calls stop() expect
// it too.
const QString kCrashed = QStringLiteral("error:XRay进程崩溃");
// A one-row listing in the layout tasklist prints. The fake tasklist prints this file's content,
// so a queried core counts as still running. init restores it before every test.
const QString kAliveListing = QStringLiteral("xray.exe                  4242 Console              1     12,345 K\n");
// A listing with no matching task, so a queried process counts as gone. It is used by
// tenthTickChecksTheProcessList and by rows of endsTheRecordedCoreOfAnEarlierRun.
const QString kEmptyListing = QStringLiteral("信息: 没有运行的任务匹配指定标准。\n");

// Everything a core reported, in order; traffic totals separately. The connections end with
// the record, which a test may drop before the core (whose destructor still reports).
struct CoreEvents
{
    // Receiver of every connection made in watch(). The lambdas capture this, so they must not
    // outlive the struct.
    QObject context;
    // "connected", "disconnected" and "error:"-prefixed texts in emission order. Tests compare the
    // whole list against an expected list, so any extra or missing signal fails.
    QStringList events;
    QStringList logs;
    // One (up, down) pair per trafficUpdate, holding the running totals as emitted. Tests subtract
    // neighbouring pairs to get per-tick steps.
    QList<QPair<qlonglong, qlonglong>> traffic;
    // Started by watch(), so connectedAt measures from the moment watching began, which tests
    // place just before start().
    QElapsedTimer clock;
    // Stays -1 until a connected signal arrives; afterwards it holds the elapsed ms of the latest
    // one.
    qint64 connectedAt = -1;
    int connectedCount = 0;
    int disconnectedCount = 0;

    // Call it before the signals of interest. It restarts the clock and adds a new set of
    // connections, so calling it twice would record each signal twice.
    void watch(V2RayCore *core)
    {
        clock.start();
        QObject::connect(core, &V2RayCore::connected, &context, [this]() {
            events << QStringLiteral("connected");
            connectedAt = clock.elapsed();
            ++connectedCount;
        });
        QObject::connect(core, &V2RayCore::disconnected, &context, [this]() {
            events << QStringLiteral("disconnected");
            ++disconnectedCount;
        });
        QObject::connect(core, &V2RayCore::error, &context,
                         [this](const QString &text) { events << QStringLiteral("error:") + text; });
        QObject::connect(core, &V2RayCore::logOutput, &context, [this](const QString &text) { logs << text; });
        QObject::connect(core, &V2RayCore::trafficUpdate, &context,
                         [this](qlonglong up, qlonglong down) { traffic.append({up, down}); });
    }
};

// The one server every test starts with. privateDocumentFault regenerates the expected document
// from the same values, so start and check must use equal configs.
VmessConfig server()
{
    VmessConfig config;
    config.address = QStringLiteral("hk1.example.com");
    config.port = 443;
    config.uuid = QStringLiteral("b831381d-6324-4d53-ad4f-8cda48b30811");
    return config;
}

// The range of a per-tick traffic increase while the core is listed as running. The first tick
// counts from zero, so its absolute totals must fall here too: up 3000–9999 and down 15000–59999.
bool isLargeStep(qlonglong up, qlonglong down)
{
    return up >= 3000 && up < 10000 && down >= 15000 && down < 60000;
}

bool isSmallStep(qlonglong up, qlonglong down)
{
    // The smaller per-tick increase seen on the ticks where the process-list check finds nothing.
    // Its range does not overlap the large one, so each tick falls into exactly one kind.
    return up >= 100 && up < 300 && down >= 300 && down < 1000;
}

// What keeps the file at the path from being the core's document for the server, a file of its
// own (no link) readable and writable by its user alone (0600); empty when nothing does.
QString privateDocumentFault(const QString &path, const VmessConfig &server)
{
    // isSymLink looks at the link itself, while isFile follows it. Checking both rejects a link to
    // a regular file as well as a folder.
    const QFileInfo info(path);
    if (info.isSymLink() || !info.isFile())
        return QStringLiteral("not a plain file: ") + path;
    // The owner's, the group's and the others' bits.
    const QFileDevice::Permissions mode = info.permissions() & QFileDevice::Permissions(0x7077);
    // Only owner read and write may remain, which is mode 0600. A file left at 0644 still has
    // ReadGroup and ReadOther set, and the fault names the remaining flag value in hex.
    if (mode != (QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return QStringLiteral("mode %1").arg(int(mode), 0, 16);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return file.errorString();
    const QByteArray content = file.readAll();
    // The bytes must equal generateConfig's output exactly. Stale or tampered content is reported
    // with its first 200 bytes for the failure message.
    if (content != V2RayCore::generateConfig(server).toUtf8())
        return QStringLiteral("another document: ") + QString::fromUtf8(content.left(200));
    return {};
}

bool processExists(const QString &pid)
{
    // This looks up /proc, so the check works only on Linux.
    return QFileInfo::exists(QStringLiteral("/proc/") + pid);
}

void writeFile(const QString &path, const QByteArray &content, QFileDevice::Permissions permissions)
{
    // Truncate makes a rewrite of an existing file drop any longer old content.
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
    file.close();
    // Permissions are set after the content is written.
    QVERIFY(file.setPermissions(permissions));
}

// A missing file yields an empty list, so tests can count lines in logs that init deleted. Empty
// lines are dropped, including the one after the trailing newline.
QStringList readLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Each line is one invocation of a fake command, or one start of the fake core.
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace

// Test fixture for V2RayCore. Its members are paths inside one temporary directory that the fake
// commands and the fake core share through environment variables.
class TestV2RayCore : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void readsItsDefaults();
    void connectsOnceAfterTheDelay();
    void connectedNeverComesBeforeTheDelay();
    void reportsEachEnd_data();
    void reportsEachEnd();
    void stopThenStartConnectsOnce();
    void refusesStartWhileRunning();
    void stopWhenIdleDoesNothing();
    void missingExecutable();
    void nonExecutableFile();
    void configFileCannotBeCreated();
    void linkInPlaceOfTheFolderIsPassedBy();
    void anotherUsersLinkOnTheRuntimePathIsNotFollowed();
    void survivesHangingVersionProbe();
    void relaysFilteredOutput();
    void writesPrivateConfigFile();
    void plantedLinkIsNotFollowed_data();
    void plantedLinkIsNotFollowed();
    void fileHeldOpenIsNotReused();
    void countsLargeStepsWhileListed();
    void tenthTickChecksTheProcessList();
    void totalsRestartAfterCoreExit();
    void destructorStopsTheCore();
    void endsTheRecordedCoreOfAnEarlierRun_data();
    void endsTheRecordedCoreOfAnEarlierRun();

private:
    // The defaults of 300 ms connect delay and 20 ms stats interval keep the tests short, compared
    // with the 2000 ms defaults checked in readsItsDefaults.
    std::unique_ptr<V2RayCore> makeCore(int connectDelay = 300, int statsInterval = 20);
    void useScript(const QString &script);
    void setListing(const QString &listing);
    QStringList coreRuns() const;
    bool waitForRuns(int count) const;
    QString runningPid() const;

    // Root of every file the tests make. It is removed with the fixture.
    QTemporaryDir m_dir;
    // The path configFilePath() returns under the private TMPDIR. init deletes it, and most tests
    // check that the core removes it on stop.
    QString m_configPath;
    QString m_resources;
    QString m_coreLog;
    QString m_tasklistLog;
    QString m_taskkillLog;
    // The file the fake tasklist prints as its output.
    QString m_listing;
    // The script file that the fake core follows when NORVANE_FAKE_CORE_SCRIPT names it.
    QString m_script;
};

void TestV2RayCore::initTestCase()
{
    TestEnvironment::isolate();
    QVERIFY(m_dir.isValid());
    const QDir dir(m_dir.path());

    // A private temporary folder: the configuration file has one fixed name.
    QVERIFY(dir.mkpath(QStringLiteral("tmp")));
    // TMPDIR must be set before configFilePath() is read. The check below depends on the path
    // landing inside m_dir.
    qputenv("TMPDIR", dir.filePath(QStringLiteral("tmp")).toLocal8Bit());
    m_configPath = V2RayCore::configFilePath();
    QVERIFY(m_configPath.startsWith(m_dir.path()));

    m_resources = dir.filePath(QStringLiteral("resources/vpn"));
    QVERIFY(dir.mkpath(QStringLiteral("resources/vpn/x32")));
    // The core looks for its executable at x32/xray.exe under its resource path, as the message in
    // missingExecutable shows. The link points that path at the fake core.
    QVERIFY(QFile::link(TestEnvironment::helperPath(QStringLiteral("norvane_fake_core")),
                        m_resources + QStringLiteral("/x32/xray.exe")));

    m_coreLog = dir.filePath(QStringLiteral("core.log"));
    m_tasklistLog = dir.filePath(QStringLiteral("tasklist.log"));
    m_taskkillLog = dir.filePath(QStringLiteral("taskkill.log"));
    m_listing = dir.filePath(QStringLiteral("listing.txt"));
    m_script = dir.filePath(QStringLiteral("script.txt"));
    // The fake core appends one line per start to this file, in the form "PID|arguments". coreRuns
    // and runningPid parse that format.
    qputenv("NORVANE_FAKE_CORE_LOG", m_coreLog.toLocal8Bit());

    // The Windows commands, as scripts that log their arguments one per field.
    QVERIFY(dir.mkpath(QStringLiteral("commands")));
    const QFileDevice::Permissions executable =
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    // The fake tasklist logs its arguments joined by '|' with a trailing '|', then prints the
    // listing file. For example, /FI "PID eq 42" logs the line "/FI|PID eq 42|".
    writeFile(dir.filePath(QStringLiteral("commands/tasklist")),
              QStringLiteral("#!/bin/sh\nprintf '%s|' \"$@\" >> '%1'\necho >> '%1'\ncat '%2'\n")
                  .arg(m_tasklistLog, m_listing)
                  .toUtf8(),
              executable);
    // The fake taskkill logs its arguments the same way, then kill -9's its third argument. In "/F
    // /PID N" that argument is the process id.
    writeFile(dir.filePath(QStringLiteral("commands/taskkill")),
              QStringLiteral("#!/bin/sh\nprintf '%s|' \"$@\" >> '%1'\necho >> '%1'\nkill -9 \"$3\"\n")
                  .arg(m_taskkillLog)
                  .toUtf8(),
              executable);
    qputenv("NORVANE_PLATFORM_COMMANDS_DIR", dir.filePath(QStringLiteral("commands")).toLocal8Bit());
}

void TestV2RayCore::init()
{
    // A script or version override from an earlier test would otherwise change how every later
    // core behaves.
    qunsetenv("NORVANE_FAKE_CORE_SCRIPT");
    qunsetenv("NORVANE_FAKE_CORE_VERSION");
    // Every log is removed, so a test counts only lines written during its own run, and readLines
    // sees no file as an empty list.
    for (const QString &path : {m_coreLog, m_tasklistLog, m_taskkillLog, m_configPath})
        QFile::remove(path);
    setListing(kAliveListing);
}

void TestV2RayCore::cleanup()
{
    // A stop never needs the system-level kill here: QProcess::kill always ends the core.
    QVERIFY(!QFile::exists(m_taskkillLog));
}

std::unique_ptr<V2RayCore> TestV2RayCore::makeCore(int connectDelay, int statsInterval)
{
    // A fresh core per call, owned by the test. Resetting the pointer runs the destructor, which
    // destructorStopsTheCore relies on.
    auto core = std::make_unique<V2RayCore>();
    core->setResourcePath(m_resources);
    core->setConnectDelay(connectDelay);
    core->setStatsInterval(statsInterval);
    return core;
}

void TestV2RayCore::useScript(const QString &script)
{
    // The variable stays set until init or an explicit qunsetenv. Tests that restart the core
    // unset it first so the second start runs plainly.
    writeFile(m_script, script.toUtf8(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    qputenv("NORVANE_FAKE_CORE_SCRIPT", m_script.toLocal8Bit());
}

void TestV2RayCore::setListing(const QString &listing)
{
    writeFile(m_listing, listing.toUtf8(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

// The core's starts with "run", as "PID|run|-c|PATH|--disable-color".
QStringList TestV2RayCore::coreRuns() const
{
    QStringList runs;
    // The version probe's line has "version" as its second field. Filtering by "run" leaves only
    // real starts, as survivesHangingVersionProbe shows with its two lines.
    for (const QString &line : readLines(m_coreLog)) {
        if (line.section(QLatin1Char('|'), 1, 1) == QLatin1String("run"))
            runs << line;
    }
    return runs;
}

// The core logs its start itself, a moment after the process has started.
bool TestV2RayCore::waitForRuns(int count) const
{
    // Polls for up to 2 s, because the fake core writes its line only once it is running.
    return QTest::qWaitFor([&]() { return coreRuns().size() >= count; }, 2000);
}

QString TestV2RayCore::runningPid() const
{
    const QStringList runs = coreRuns();
    // The pid of the most recent run, or an empty string when no run has been logged yet.
    return runs.isEmpty() ? QString() : runs.last().section(QLatin1Char('|'), 0, 0);
}

void TestV2RayCore::readsItsDefaults()
{
    LogCapture log;
    V2RayCore core;
    QCOMPARE(core.statsInterval(), 2000);
    QCOMPARE(core.connectDelay(), 2000);
    QCOMPARE(core.resourcePath(), QCoreApplication::applicationDirPath() + QStringLiteral("/resources/vpn"));
    // Only the prefix is matched, because the rest of the message depends on the resource path.
    QVERIFY(log.contains(QStringLiteral("[V2RayCore] 初始化完成，资源路径:")));

    // Zero and negative values are both rejected: the getters keep reporting 2000 afterwards.
    core.setStatsInterval(0);
    core.setConnectDelay(-5);
    QCOMPARE(core.statsInterval(), 2000);
    QCOMPARE(core.connectDelay(), 2000);
}

void TestV2RayCore::connectsOnceAfterTheDelay()
{
    auto core = makeCore();
    // Uses the class's own constant rather than the short default, to time the delay the core uses
    // in practice.
    core->setConnectDelay(V2RayCore::kConnectDelayMs);
    CoreEvents events;
    LogCapture log;

    // The delay counts from the process's start, inside start(): the clock starts before it.
    events.watch(core.get());
    QVERIFY(core->start(server()));
    // The version output is logged by the time start() returns, so the version probe runs inside
    // start().
    QVERIFY(log.contains(QStringLiteral("[V2RayCore] ✅ XRay版本信息: \"Xray 1.8.4 (norvane fake core)\\n\"")));
    QVERIFY(QTest::qWaitFor([&]() { return events.connectedCount > 0; }, 4000));
    QVERIFY2(events.connectedAt >= 1850, qPrintable(QString::number(events.connectedAt)));
    // No traffic is reported before the core is announced as connected.
    QVERIFY(events.traffic.isEmpty());

    // The first tick counts from 0.
    QVERIFY(QTest::qWaitFor([&]() { return !events.traffic.isEmpty(); }, 1000));
    // The first tick counts from zero totals, so even its absolute values must form one large
    // step.
    QVERIFY(isLargeStep(events.traffic.first().first, events.traffic.first().second));
    QVERIFY(waitForExactCount(events.connectedCount, 1));
    QCOMPARE(events.events, QStringList{QStringLiteral("connected")});
    core->stop();
}

// A timer that may fire early would announce "up" before the core had its time; with a
// delay of 100 ms a coarse one fires about 5 ms early on every other start.
void TestV2RayCore::connectedNeverComesBeforeTheDelay()
{
    using std::chrono::steady_clock;
    constexpr int kDelayMs = 100;
    // A short delay makes an early-firing timer more visible relative to the delay.
    auto core = makeCore(kDelayMs);
    std::optional<steady_clock::time_point> connectedAt;
    // The core is the context object, so this connection lives across all 20 runs while
    // connectedAt is reset each time.
    QObject::connect(core.get(), &V2RayCore::connected, core.get(), [&]() { connectedAt = steady_clock::now(); });

    // Twenty starts, because an early timer fires only on some of them.
    for (int run = 0; run < 20; ++run) {
        connectedAt.reset();
        LogCapture log;
        QVERIFY(core->start(server()));
        // Logged right before the wait for "up" begins.
        const auto startedAt = log.firstTimeOf(QStringLiteral("[V2RayCore] XRay进程已启动"));
        QVERIFY(startedAt);
        // A spy's wait runs an event loop, which wakes when the timer is due (a polling wait
        // would hide an early timer behind its own sleeps).
        QSignalSpy connected(core.get(), &V2RayCore::connected);
        // connectedAt is already set if connected came before the spy existed. Otherwise the spy
        // waits for up to 2 s.
        QVERIFY(connectedAt || connected.wait(2000));
        // Both times come from steady_clock, measured from the log line written just before the
        // wait for "up" begins.
        const auto waited = std::chrono::duration_cast<std::chrono::microseconds>(*connectedAt - *startedAt);
        QVERIFY2(waited >= std::chrono::milliseconds(kDelayMs),
                 qPrintable(QStringLiteral("run %1: %2 µs").arg(run).arg(waited.count())));
        // Each run must end the core; otherwise the next start() is refused as already running.
        core->stop();
    }
}

// Each end comes when the test gives the word: the test stops the core itself, or a scripted
// core waits for the file %GO%. "Once up" is after the core is announced; "at once" is well
// inside a connect delay of 1 s. So the order of the ends does not hang on how soon the machine
// runs each process.
void TestV2RayCore::reportsEachEnd_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<int>("connectDelay");
    QTest::addColumn<QString>("when");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QString>("exitLine");

    // kUp lets connected arrive before the end; kNeverUp keeps every end inside the delay, so no
    // connected may appear.
    constexpr int kUp = 300;
    constexpr int kNeverUp = 1000;
    const QString onceUp = QStringLiteral("once up");
    const QString atOnce = QStringLiteral("at once");
    const QString crashLine = QStringLiteral("状态: 崩溃");
    // Stopping a running core still yields two crash errors before disconnected, the same as a
    // real crash.
    QTest::newRow("stop while up") << QString() << kUp << onceUp
                                   << QStringList{"connected", kCrashed, kCrashed, "disconnected"} << crashLine;
    QTest::newRow("stop before up") << QString() << kNeverUp << atOnce
                                    << QStringList{kCrashed, kCrashed, "disconnected"} << crashLine;
    QTest::newRow("crash before up") << "await %GO%\ncrash\n" << kNeverUp << atOnce
                                     << QStringList{kCrashed, kCrashed, "disconnected"} << crashLine;
    QTest::newRow("crash while up") << "await %GO%\ncrash\n" << kUp << onceUp
                                    << QStringList{"connected", kCrashed, kCrashed, "disconnected"} << crashLine;
    // It never served the connection (its port taken, say): a failure, whatever the exit code.
    QTest::newRow("exit 23 before up") << "await %GO%\nexit 23\n" << kNeverUp << atOnce
                                       << QStringList{"error:XRay进程在连接建立前退出, 退出码: 23", "disconnected"}
                                       << QStringLiteral("退出码: 23 , 状态: 正常");
    // A clean exit after connecting reports no error, only disconnected.
    QTest::newRow("exit 0 while up") << "await %GO%\nexit 0\n" << kUp << onceUp
                                     << QStringList{"connected", "disconnected"}
                                     << QStringLiteral("退出码: 0 , 状态: 正常");
}

void TestV2RayCore::reportsEachEnd()
{
    QFETCH(QString, script);
    QFETCH(int, connectDelay);
    QFETCH(QString, when);
    QFETCH(QStringList, expected);
    QFETCH(QString, exitLine);

    const QString goFile = m_dir.filePath(QStringLiteral("go"));
    // The scripted core's await blocks until this file exists, so it must not be left over from an
    // earlier row.
    QFile::remove(goFile);
    if (!script.isEmpty())
        useScript(QString(script).replace(QLatin1String("%GO%"), goFile));
    auto core = makeCore(connectDelay);
    CoreEvents events;
    events.watch(core.get());
    LogCapture log;

    QVERIFY(core->start(server()));
    QVERIFY(QFile::exists(m_configPath));
    // Kept in the settings while the core runs, so a start-up after a crash can find it.
    QVERIFY(waitForRuns(1));
    // The record holds the running process's id and its platform start time, which is how
    // endLeftoverCore later tells the same process from a reused id.
    QCOMPARE(ProxyCoreRecord::processId(), runningPid().toLongLong());
    QCOMPARE(ProxyCoreRecord::startTime(), Norvane::Platform::processStartTime(runningPid().toLongLong()));
    QVERIFY(!ProxyCoreRecord::startTime().isEmpty());
    if (when == QLatin1String("once up"))
        QVERIFY(QTest::qWaitFor([&]() { return events.connectedCount > 0; }, 3000));
    // Rows without a script end by stop(); scripted rows end by releasing the script's await.
    if (script.isEmpty()) {
        core->stop();
        QVERIFY(log.contains(QStringLiteral("[V2RayCore] XRay已停止")));
    } else {
        writeFile(goFile, {}, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    QVERIFY(QTest::qWaitFor([&]() { return events.disconnectedCount > 0; }, 3000));
    // The tick count at disconnect; the later comparison shows that no tick comes after it.
    const int ticks = events.traffic.size();
    // Past the connect delay, so that a late "connected" would show, and long enough for a tick.
    QTest::qWait(int(qMax<qint64>(100, connectDelay + 200 - events.clock.elapsed())));

    QCOMPARE(events.events, expected);
    QCOMPARE(events.traffic.size(), ticks);
    QVERIFY(log.contains(exitLine));
    QVERIFY(!QFile::exists(m_configPath));
    // The config file is deleted exactly once, even though two crash errors are reported.
    QCOMPARE(log.count(QStringLiteral("[V2RayCore] 已删除配置文件:")), 1);
    QVERIFY(!processExists(runningPid()));
    // The record is cleared once the core has ended.
    QCOMPARE(ProxyCoreRecord::processId(), 0);

    // Ended, the core may be started again.
    qunsetenv("NORVANE_FAKE_CORE_SCRIPT");
    // A core that ended by any of these paths accepts a new start().
    QVERIFY(core->start(server()));
    core->stop();
}

void TestV2RayCore::stopThenStartConnectsOnce()
{
    // The stop at 200 ms comes well before the 600 ms delay, so a surviving first wait would
    // announce the second start early.
    auto core = makeCore(600);
    CoreEvents events;
    events.watch(core.get());

    QVERIFY(core->start(server()));
    QTest::qWait(200);
    core->stop();
    // A machine that held the test back past the delay had the first start announced before
    // its stop; only what comes after the second start counts.
    events.events.clear();
    events.connectedCount = 0;

    // Counted from before the start: the wait begins inside start(), which may take a while
    // longer on a busy machine (settings written, lines logged).
    events.clock.restart();
    QVERIFY(core->start(server()));
    // The first start's wait, had it survived its stop, would announce this one about 200 ms early.
    QVERIFY(QTest::qWaitFor([&]() { return events.connectedCount > 0; }, 3000));
    // 550 leaves 50 ms of slack under the 600 ms delay, which still catches an announcement about
    // 200 ms early.
    QVERIFY2(events.connectedAt >= 550, qPrintable(QString::number(events.connectedAt)));
    QVERIFY(waitForExactCount(events.connectedCount, 1));
    QCOMPARE(events.events, QStringList{QStringLiteral("connected")});
    core->stop();
}

void TestV2RayCore::refusesStartWhileRunning()
{
    auto core = makeCore();
    QVERIFY(core->start(server()));
    // Watching starts after the first start, so only reactions to the refused second start are
    // recorded.
    CoreEvents events;
    events.watch(core.get());
    LogCapture log;

    VmessConfig other = server();
    other.address = QStringLiteral("other.example.com");
    QVERIFY(!core->start(other));
    // The refused start writes exactly one log message and emits nothing.
    QCOMPARE(log.messages(), QStringList{QStringLiteral("[V2RayCore] XRay已经在运行中")});
    QCOMPARE(events.events, QStringList());
    QVERIFY(waitForRuns(1));
    // Gives a wrongly started second process time to log its run before the count is checked.
    QTest::qWait(100);
    QCOMPARE(coreRuns().size(), 1);
    QFile file(m_configPath);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The running core's document is not replaced by the refused config.
    QVERIFY(!file.readAll().contains("other.example.com"));
    core->stop();
}

void TestV2RayCore::stopWhenIdleDoesNothing()
{
    // A file already at the path; stop() on an idle core must leave it alone.
    writeFile(m_configPath, "left by someone", QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    auto core = makeCore();
    CoreEvents events;
    events.watch(core.get());
    LogCapture log;

    core->stop();
    // An idle stop logs nothing and emits nothing.
    QCOMPARE(log.messages(), QStringList());
    QCOMPARE(events.events, QStringList());
    QVERIFY(QFile::exists(m_configPath));
}

void TestV2RayCore::missingExecutable()
{
    auto core = makeCore();
    const QString resources = m_dir.filePath(QStringLiteral("no-such-resources"));
    core->setResourcePath(resources);
    CoreEvents events;
    events.watch(core.get());
    LogCapture log;

    QVERIFY(!core->start(server()));
    const QString message = QStringLiteral("❌ XRay可执行文件不存在: %1/x32/xray.exe").arg(resources);
    QCOMPARE(events.events, QStringList{QStringLiteral("error:") + message});
    QVERIFY(log.contains(message));
    QVERIFY(log.contains(QStringLiteral("[V2RayCore] 请检查文件是否存在或是否被杀毒软件删除")));
    // No process was started, so the fake core never wrote its log.
    QVERIFY(!QFile::exists(m_coreLog));

    // No process will read the file, and it holds the user's id.
    QVERIFY(!QFile::exists(m_configPath));
    log.clear();
    // After a failed start, stop() finds nothing to stop and logs nothing.
    core->stop();
    QCOMPARE(log.messages(), QStringList());
}

void TestV2RayCore::nonExecutableFile()
{
    const QString resources = m_dir.filePath(QStringLiteral("plain-resources"));
    QVERIFY(QDir().mkpath(resources + QStringLiteral("/x32")));
    // The file is owner read/write only, with no execute bit, so the process cannot start.
    writeFile(resources + QStringLiteral("/x32/xray.exe"), "#!/bin/sh\nexit 0\n",
              QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    auto core = makeCore();
    core->setResourcePath(resources);
    CoreEvents events;
    events.watch(core.get());
    LogCapture log;

    QElapsedTimer clock;
    clock.start();
    QVERIFY(!core->start(server()));
    // start() reports the failure in under 3 s.
    QVERIFY(clock.elapsed() < 3000);
    // Two errors arrive, in this order, both from the one failed start().
    QCOMPARE(events.events, (QStringList{QStringLiteral("error:XRay启动失败，请检查文件是否存在"),
                                         QStringLiteral("error:❌ XRay启动超时 (5秒)")}));
    QVERIFY(log.contains(QStringLiteral("[V2RayCore] ⚠️ XRay测试运行失败")));
    QVERIFY(log.contains(QStringLiteral("[V2RayCore] 5. 配置文件格式错误")));
    // The document is removed after a failed start as well.
    QVERIFY(!QFile::exists(m_configPath));

    // A failed start leaves the object idle and startable.
    core->setResourcePath(m_resources);
    // A failed start leaves the object idle: restoring the real resource path lets it start.
    QVERIFY(core->start(server()));
    core->stop();
}

void TestV2RayCore::configFileCannotBeCreated()
{
    // A folder at the config path stops the file from being created.
    QVERIFY(QDir().mkpath(m_configPath));
    auto core = makeCore();
    CoreEvents events;
    events.watch(core.get());
    LogCapture log;

    const bool started = core->start(server());
    // The folder is removed before any check, so a failing check cannot leave it to break later
    // tests.
    QVERIFY(QDir().rmdir(m_configPath));
    QVERIFY(!started);
    QCOMPARE(events.events, QStringList{QStringLiteral("error:无法创建配置文件: %1").arg(m_configPath)});
    // With no config file, no process is started.
    QVERIFY(!QFile::exists(m_coreLog));
}

// The shared temporary folder is open to every user, so a link may stand at the folder's name:
// the start passes it by for a folder in the user's own cache folder and writes nothing
// through it.
void TestV2RayCore::linkInPlaceOfTheFolderIsPassedBy()
{
    const QString folder = QFileInfo(m_configPath).path();
    const QString aside = m_dir.filePath(QStringLiteral("elsewhere"));
    // The fallback folder lies in the user's generic cache location and is named with the
    // effective uid.
    const QString own = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)
        + QStringLiteral("/norvane-%1").arg(::geteuid());
    // The real folder is moved aside, and a link to it takes its name.
    QVERIFY(QDir().rename(folder, aside));
    QVERIFY(QFile::link(aside, folder));
    // Once made, the user's own folder stays the choice; the later tests expect the shared one.
    const auto restore = qScopeGuard([&]() {
        QFile::remove(folder);
        QDir().rename(aside, folder);
        QDir(own).removeRecursively();
    });
    auto core = makeCore();
    CoreEvents events;
    events.watch(core.get());
    LogCapture log;

    QVERIFY(core->start(server()));
    const QString configPath = own + QStringLiteral("/norvane_config.json");
    QCOMPARE(V2RayCore::configFilePath(), configPath);
    const QString fault = privateDocumentFault(configPath, server());
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
    QVERIFY(waitForRuns(1));
    // The run line shows that the core was given the document in the user's own folder.
    QCOMPARE(coreRuns().value(0).section(QLatin1Char('|'), 1),
             QStringLiteral("run|-c|%1|--disable-color").arg(configPath));
    QVERIFY2(log.contains(QStringLiteral("[UserRuntimeFolder] 共享临时文件夹中的名称不可用, 改用用户自己的文件夹:")),
             qPrintable(log.messages().join(QLatin1Char('\n'))));
    QVERIFY(log.contains(QStringLiteral("%1 is a link, not a folder").arg(folder)));
    // The link's target stays empty: nothing was written through the link.
    QCOMPARE(QDir(aside).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());

    core->stop();
    QVERIFY(!QFileInfo::exists(configPath));
    // Taking the fallback folder raises no creation error.
    QVERIFY(!events.events.join(QLatin1Char(' ')).contains(QStringLiteral("error:无法创建配置文件")));
}

// Another user's link on the way to the session's folder, switched between connects, would
// choose the document the user's core runs. That way is refused: the file lies in the user's
// folder in the temporary folder, whatever the link points at, and the other user's file is
// neither run nor removed.
void TestV2RayCore::anotherUsersLinkOnTheRuntimePathIsNotFollowed()
{
    // The test needs a second, unprivileged user; without one it is skipped.
    if (!UnprivilegedUser::unavailableReason().isEmpty())
        QSKIP(qPrintable(UnprivilegedUser::unavailableReason()));
    // other.sharedTemp(), start() and give() come from the UnprivilegedUser support helper.
    UnprivilegedUser other(UnprivilegedUser::kOtherUid);
    QVERIFY(other.isValid());
    const QDir shared(other.sharedTemp());
    const QString mine = shared.filePath(QStringLiteral("mine"));
    const QString theirs = shared.filePath(QStringLiteral("theirs"));
    const QString theirFile = theirs + QStringLiteral("/session/norvane_config.json");
    const QString link = shared.filePath(QStringLiteral("run"));
    // The session's folder itself is private and the user's; only the way to it is not.
    QVERIFY(QDir().mkpath(mine + QStringLiteral("/session")));
    QVERIFY(QFile::setPermissions(mine + QStringLiteral("/session"),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QVERIFY(QDir().mkpath(theirs + QStringLiteral("/session")));
    const QByteArray theirDocument = "{\"their\": \"document\"}\n";
    // The other user's document is readable by others, so it could be run if the link were
    // followed.
    writeFile(theirFile, theirDocument, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
    QVERIFY(UnprivilegedUser::give(theirs, UnprivilegedUser::kOtherUid));
    // Runs ln -sfn as the other user, so the link at "run" is theirs and is replaced in place. It
    // returns true only on a clean exit with code 0.
    const auto switchTo = [&](const QString &target) {
        QProcess ln;
        other.start(ln, QStringLiteral("/bin/ln"), {QStringLiteral("-sfn"), target, link});
        return ln.waitForFinished(10000) && ln.exitStatus() == QProcess::NormalExit && ln.exitCode() == 0;
    };
    QVERIFY(switchTo(mine));
    struct stat linkStatus {};
    QCOMPARE(::lstat(QFile::encodeName(link).constData(), &linkStatus), 0);
    // Confirms that the link is owned by the other user, which is the case under test.
    QCOMPARE(linkStatus.st_uid, uid_t(UnprivilegedUser::kOtherUid));
    // The runtime folder is reached only through the other user's link. The guard unsets it even
    // when a check fails.
    qputenv("XDG_RUNTIME_DIR", (link + QStringLiteral("/session")).toLocal8Bit());
    const auto unset = qScopeGuard([]() { qunsetenv("XDG_RUNTIME_DIR"); });
    auto core = makeCore();

    // The core is started once with the link on the user's own folder and once with it switched to
    // the other user's folder.
    for (const QString &target : {mine, theirs}) {
        QVERIFY(switchTo(target));
        const qsizetype runs = coreRuns().size();
        QVERIFY(core->start(server()));
        QVERIFY(waitForRuns(int(runs) + 1));
        // In both cases the core runs the document at the TMPDIR-based path, never one under the
        // link.
        QCOMPARE(coreRuns().last().section(QLatin1Char('|'), 1),
                 QStringLiteral("run|-c|%1|--disable-color").arg(m_configPath));
        const QString fault = privateDocumentFault(m_configPath, server());
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        // Nothing is written into the user's session folder reached through the link.
        QCOMPARE(QDir(mine + QStringLiteral("/session")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList());

        core->stop();
        QVERIFY(!QFileInfo::exists(m_configPath));
        QFile their(theirFile);
        QVERIFY(their.open(QIODevice::ReadOnly));
        // The other user's document survives unchanged.
        QCOMPARE(their.readAll(), theirDocument);
    }
}

void TestV2RayCore::survivesHangingVersionProbe()
{
    // The fake core never answers the version probe.
    qputenv("NORVANE_FAKE_CORE_VERSION", "hang");
    auto core = makeCore();
    LogCapture log;

    QElapsedTimer clock;
    clock.start();
    QVERIFY(core->start(server()));
    const qint64 elapsed = clock.elapsed();
    // start() still succeeds; it waits between 2.9 s and 5 s for the probe before going on.
    QVERIFY2(elapsed >= 2900 && elapsed < 5000, qPrintable(QString::number(elapsed)));
    QVERIFY(log.contains(QStringLiteral("[V2RayCore] ⚠️ XRay测试运行失败")));
    QVERIFY(log.contains(QStringLiteral("[V2RayCore] 错误:")));

    QVERIFY(waitForRuns(1));
    const QStringList starts = readLines(m_coreLog);
    // Exactly two lines are logged, the probe and the run, so the probe is not retried.
    QCOMPARE(starts.size(), 2);
    QCOMPARE(starts.first().section(QLatin1Char('|'), 1), QStringLiteral("version"));
    // The hung probe process is ended, while the real run keeps going.
    QVERIFY(!processExists(starts.first().section(QLatin1Char('|'), 0, 0)));
    QVERIFY(processExists(runningPid()));
    core->stop();
}

void TestV2RayCore::relaysFilteredOutput()
{
    // The fake core's script language: "sleep" in ms, and "stdout"/"stderr" writing the rest of
    // the line with \n and \t unescaped.
    useScript(QStringLiteral("sleep 50\n"
                             "stdout hello core\\n\n"
                             "sleep 150\n"
                             "stdout    \\n\\t  \\n\n"
                             "sleep 150\n"
                             "stderr a lower-case error only\\n\n"
                             "sleep 150\n"
                             "stderr Error in mixed case\\n\n"
                             "sleep 150\n"
                             "stderr 2024/01/01 [Warning] x FATAL: boom\\n\n"
                             "sleep 150\n"
                             "stderr ERROR failed to dial\\n\n"
                             "sleep 150\n"
                             "stdout line one\\nline two\\n\n"));
    // A 5 s delay keeps connected and traffic ticks from arriving while the output is checked.
    auto core = makeCore(5000);
    CoreEvents events;
    events.watch(core.get());
    LogCapture log;

    QVERIFY(core->start(server()));
    QVERIFY(QTest::qWaitFor([&]() { return events.logs.size() >= 4; }, 3000));
    QTest::qWait(100);
    // Whitespace-only output is dropped, and a trailing newline is trimmed while an inner one is
    // kept. Of the four stderr lines, only the two with upper-case FATAL or ERROR are relayed.
    QCOMPARE(events.logs, (QStringList{QStringLiteral("[XRay] hello core"),
                                       QStringLiteral("[XRay错误] 2024/01/01 [Warning] x FATAL: boom"),
                                       QStringLiteral("[XRay错误] ERROR failed to dial"),
                                       QStringLiteral("[XRay] line one\nline two")}));
    // Each relayed line is also logged once, under its stream's prefix.
    QCOMPARE(log.count(QStringLiteral("[XRay输出]")), 2);
    QCOMPARE(log.count(QStringLiteral("[XRay错误]")), 2);
    // A dropped stderr line reaches neither the signal nor the log.
    QVERIFY(!log.contains(QStringLiteral("lower-case")));
    core->stop();
}

void TestV2RayCore::writesPrivateConfigFile()
{
    // A stale document that is world-readable and longer than nothing; the start must leave a
    // private file holding only the new content.
    writeFile(m_configPath, "stale document from an earlier run, longer than nothing",
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    VmessConfig config = server();
    // Non-default fields, so the generated document differs from the basic server's.
    config.network = QStringLiteral("ws");
    config.host = QStringLiteral("cdn.example.com");
    config.tls = QStringLiteral("tls");
    config.globalRouting = 0;
    auto core = makeCore();
    LogCapture log;

    QVERIFY(core->start(config));
    const QString fault = privateDocumentFault(m_configPath, config);
    QVERIFY2(fault.isEmpty(), qPrintable(fault));

    QVERIFY(waitForRuns(1));
    const QString run = coreRuns().value(0);
    QCOMPARE(run.section(QLatin1Char('|'), 1),
             QStringLiteral("run|-c|%1|--disable-color").arg(m_configPath));
    // The start log carries the same pid that the fake core logged.
    QVERIFY(log.contains(QStringLiteral("[V2RayCore] XRay进程已启动, PID: %1").arg(runningPid())));

    core->stop();
    QVERIFY(!QFile::exists(m_configPath));
    // Deletion is logged with the path in quotes.
    QVERIFY(log.contains(QStringLiteral("[V2RayCore] 已删除配置文件: \"%1\"").arg(m_configPath)));
}

void TestV2RayCore::plantedLinkIsNotFollowed_data()
{
    QTest::addColumn<bool>("targetExists");
    QTest::newRow("link to another file") << true;
    QTest::newRow("link to nothing yet") << false;
}

// A link planted at the fixed path would have the user's id written into a file of someone
// else's choosing.
void TestV2RayCore::plantedLinkIsNotFollowed()
{
    QFETCH(bool, targetExists);

    const QString target = m_dir.filePath(QStringLiteral("victim.txt"));
    QFile::remove(target);
    const QByteArray original = "a file of the user's own\n";
    if (targetExists)
        writeFile(target, original, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
    // The link stands at the fixed config path before start.
    QVERIFY(QFile::link(target, m_configPath));
    auto core = makeCore();

    QVERIFY(core->start(server()));
    const QString fault = privateDocumentFault(m_configPath, server());
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
    if (targetExists) {
        QFile victim(target);
        QVERIFY(victim.open(QIODevice::ReadOnly));
        // The link's target keeps its content, so nothing was written through the link.
        QCOMPARE(victim.readAll(), original);
    } else {
        // A link pointing at nothing must not cause its target to be created.
        QVERIFY(!QFileInfo::exists(target));
    }
    core->stop();
    // QFileInfo::exists follows links, so this also fails if only the link's target were removed.
    QVERIFY(!QFileInfo(m_configPath).exists());
}

// Someone who made the file first and keeps it open must not read the document through it,
// nor change what the core reads.
void TestV2RayCore::fileHeldOpenIsNotReused()
{
    writeFile(m_configPath, "made by someone else",
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther | QFileDevice::WriteOther);
    QFile holder(m_configPath);
    QVERIFY(holder.open(QIODevice::ReadWrite));
    auto core = makeCore();

    QVERIFY(core->start(server()));
    QVERIFY(holder.seek(0));
    const QByteArray seen = holder.readAll();
    // The holder still sees the old content after start, so the path now names a different file
    // from the one held open.
    QCOMPARE(seen, QByteArray("made by someone else"));
    QVERIFY(!seen.contains(server().uuid.toUtf8()));
    QVERIFY(holder.seek(0));
    // Writing through the held handle changes only the old file; the document at the path stays
    // correct.
    QVERIFY(holder.write("{\"tampered\": true}") > 0);
    QVERIFY(holder.flush());

    const QString fault = privateDocumentFault(m_configPath, server());
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
    core->stop();
}

void TestV2RayCore::countsLargeStepsWhileListed()
{
    // A 50 ms delay and 20 ms ticks give 25 ticks in well under a second.
    auto core = makeCore(50, 20);
    CoreEvents events;
    events.watch(core.get());

    QVERIFY(core->start(server()));
    QVERIFY(QTest::qWaitFor([&]() { return events.traffic.size() >= 25; }, 5000));
    core->stop();
    const int ticks = events.traffic.size();

    qlonglong up = 0;
    qlonglong down = 0;
    // Every step between neighbouring totals is large, because the listing always shows the core.
    for (const auto &[upload, download] : std::as_const(events.traffic)) {
        QVERIFY2(isLargeStep(upload - up, download - down),
                 qPrintable(QStringLiteral("%1 %2").arg(upload - up).arg(download - down)));
        up = upload;
        down = download;
    }
    const QStringList queries = readLines(m_tasklistLog);
    // One tasklist query per ten ticks. For example, 25 ticks allow 2 or 3 queries.
    QVERIFY(queries.size() >= ticks / 10);
    QVERIFY(queries.size() <= ticks / 10 + 1);
    for (const QString &query : queries)
        QCOMPARE(query, QStringLiteral("/FI|PID eq %1|").arg(runningPid()));

    // No ticks arrive after stop().
    QTest::qWait(100);
    QCOMPARE(events.traffic.size(), ticks);
}

void TestV2RayCore::tenthTickChecksTheProcessList()
{
    // The core is never listed, so every process check finds it gone.
    setListing(kEmptyListing);
    auto core = makeCore(50, 20);
    CoreEvents events;
    events.watch(core.get());

    QVERIFY(core->start(server()));
    // A longer timeout than the listed case.
    QVERIFY(QTest::qWaitFor([&]() { return events.traffic.size() >= 25; }, 8000));
    core->stop();

    QList<int> smallTicks;
    qlonglong up = 0;
    qlonglong down = 0;
    for (int i = 0; i < events.traffic.size(); ++i) {
        const qlonglong upStep = events.traffic[i].first - up;
        const qlonglong downStep = events.traffic[i].second - down;
        if (isSmallStep(upStep, downStep))
            smallTicks << i;
        else
            QVERIFY2(isLargeStep(upStep, downStep), qPrintable(QStringLiteral("%1 %2").arg(upStep).arg(downStep)));
        up = events.traffic[i].first;
        down = events.traffic[i].second;
    }
    // The small ticks come exactly ten apart, and there is one tasklist query per small tick.
    QVERIFY(smallTicks.size() >= 2);
    for (int i = 1; i < smallTicks.size(); ++i)
        QCOMPARE(smallTicks[i] - smallTicks[i - 1], 10);
    QCOMPARE(readLines(m_tasklistLog).size(), smallTicks.size());
}

void TestV2RayCore::totalsRestartAfterCoreExit()
{
    // The core ends once the test has seen five ticks.
    const QString enough = m_dir.filePath(QStringLiteral("enough"));
    QFile::remove(enough);
    useScript(QStringLiteral("await %1\nexit 0\n").arg(enough));
    auto core = makeCore(50, 20);
    CoreEvents events;
    events.watch(core.get());
    // Connected after watch(), so traffic already holds the new pair when the count is checked.
    QObject::connect(core.get(), &V2RayCore::trafficUpdate, &events.context, [&]() {
        if (events.traffic.size() == 5)
            writeFile(enough, {}, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    });

    QVERIFY(core->start(server()));
    QVERIFY(QTest::qWaitFor([&]() { return events.disconnectedCount > 0; }, 3000));
    QVERIFY(events.traffic.size() >= 5);
    // Five large steps of at least 3000 each give an upload total of at least 15000.
    QVERIFY(events.traffic.last().first >= 15000);

    qunsetenv("NORVANE_FAKE_CORE_SCRIPT");
    // After a restart, the first tick counts from zero again, so it is one large step rather than
    // a continuation.
    events.traffic.clear();
    QVERIFY(core->start(server()));
    QVERIFY(QTest::qWaitFor([&]() { return !events.traffic.isEmpty(); }, 2000));
    QVERIFY(isLargeStep(events.traffic.first().first, events.traffic.first().second));
    core->stop();
}

void TestV2RayCore::destructorStopsTheCore()
{
    auto core = makeCore(50);
    CoreEvents events;
    events.watch(core.get());
    QVERIFY(core->start(server()));
    QVERIFY(QTest::qWaitFor([&]() { return events.connectedCount > 0; }, 2000));
    QVERIFY(waitForRuns(1));
    const QString pid = runningPid();
    QVERIFY(processExists(pid));

    // The destructor ends the process and removes the document before it returns.
    core.reset();
    QVERIFY(!processExists(pid));
    QVERIFY(!QFile::exists(m_configPath));
}

void TestV2RayCore::endsTheRecordedCoreOfAnEarlierRun_data()
{
    // Whether a pid is recorded before the call, which start time goes with it, what tasklist
    // prints, the expected return of endLeftoverCore, and how many taskkills it should run.
    QTest::addColumn<bool>("recorded");
    QTest::addColumn<QString>("startTime");
    QTest::addColumn<QString>("listing");
    QTest::addColumn<bool>("noneLeft");
    QTest::addColumn<int>("taskkills");

    const QString itsOwn = QStringLiteral("its own");
    QTest::newRow("nothing recorded") << false << itsOwn << kAliveListing << true << 0;
    QTest::newRow("recorded, no longer the core") << true << itsOwn << kEmptyListing << true << 0;
    // The listing never changes, so the killed process still shows as running and the call reports
    // that a core is left.
    QTest::newRow("recorded, survives the kill") << true << itsOwn << kAliveListing << false << 1;
    // The id came round again to a process listed under the core's name.
    QTest::newRow("recorded, a later process at the id")
        << true << QStringLiteral("an earlier process's") << kAliveListing << true << 0;
    // An empty start time cannot confirm the process, so it is left running.
    QTest::newRow("recorded by an earlier build, without a start time")
        << true << QString() << kAliveListing << true << 0;
}

// The listing here never changes, so a listed core counts as surviving its taskkill.
void TestV2RayCore::endsTheRecordedCoreOfAnEarlierRun()
{
    QFETCH(bool, recorded);
    QFETCH(QString, startTime);
    QFETCH(QString, listing);
    QFETCH(bool, noneLeft);
    QFETCH(int, taskkills);

    QProcess earlier;
    // A sleeping child process whose id is recorded as the earlier core's.
    Norvane::Platform::startTiedChild(earlier, QStringLiteral("/bin/sleep"), {QStringLiteral("60")});
    QVERIFY(earlier.waitForStarted());
    // "its own" becomes the child's real start time. Any other non-empty value becomes this test
    // process's start time, which does not match. An empty value stays empty.
    if (startTime == QLatin1String("its own"))
        startTime = Norvane::Platform::processStartTime(earlier.processId());
    else if (!startTime.isEmpty())
        startTime = Norvane::Platform::processStartTime(QCoreApplication::applicationPid());
    if (recorded)
        ProxyCoreRecord::remember(earlier.processId(), startTime);
    setListing(listing);
    LogCapture log;

    // Returns true when no recorded core is left running.
    QCOMPARE(V2RayCore::endLeftoverCore(), noneLeft);
    // tasklist is queried only when a pid was recorded.
    QCOMPARE(readLines(m_tasklistLog).size() > 0, recorded);
    QCOMPARE(readLines(m_taskkillLog).size(), taskkills);
    if (taskkills > 0) {
        QCOMPARE(readLines(m_taskkillLog).first(), QStringLiteral("/F|/PID|%1|").arg(earlier.processId()));
        QVERIFY(log.contains(QStringLiteral("[V2RayCore] 无法结束遗留的XRay进程, PID: %1").arg(earlier.processId())));
    }
    // When the start time does not confirm the process, the refusal is logged and the process
    // keeps running.
    if (recorded && listing == kAliveListing && noneLeft) {
        QVERIFY(log.contains(
            QStringLiteral("[V2RayCore] 无法确认该PID仍是上次运行的XRay进程, 不结束它, PID: %1").arg(earlier.processId())));
        QCOMPARE(earlier.state(), QProcess::Running);
    }
    // Kept only while a core may still run, so the next start-up tries again.
    QCOMPARE(ProxyCoreRecord::processId(), noneLeft ? 0 : earlier.processId());

    ProxyCoreRecord::forget();
    // Removing the taskkill log lets cleanup's check pass after the row that kills.
    QFile::remove(m_taskkillLog);
    earlier.kill();
    earlier.waitForFinished();
}

// Runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestV2RayCore)
#include "tst_v2raycore.moc"
