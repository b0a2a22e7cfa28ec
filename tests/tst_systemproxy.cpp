#include "api/vpn/SystemProxyBackup.h"
#include "api/vpn/SystemProxyManager.h"
#include "support/LogCapture.h"
#include "support/StandInMachine.h"
#include "support/TestEnvironment.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

#include <memory>

using Norvane::Api::Vpn::SystemProxyBackup;
using Norvane::Api::Vpn::SystemProxyManager;

namespace {

const QString kUrl = QStringLiteral("socks://127.0.0.1:10315");
const QString kServer = QStringLiteral("socks=127.0.0.1:10315");
const QString kKey = QStringLiteral("HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings");

const QString kEnvironmentKey = QStringLiteral("HKCU\\Environment");

QString queryLine(const QString &name)
{
    return "reg query " + kKey + " /v " + name;
}

QString variableQueryLine(const QString &name)
{
    return "reg query " + kEnvironmentKey + " /v " + name;
}

QString addLine(const QString &name, const QString &type, const QString &data)
{
    return "reg add " + kKey + " /v " + name + " /t " + type + " /d " + data + " /f";
}

QString enableLine(const QString &data)
{
    return addLine("ProxyEnable", "REG_DWORD", data);
}

QString serverLine(const QString &data)
{
    return addLine("ProxyServer", "REG_SZ", data);
}

const QString kWinHttpSet =
    QStringLiteral("netsh winhttp set proxy proxy-server=\"socks=127.0.0.1:10315\" bypass-list=\"<local>\"");
const QString kWinHttpReset = QStringLiteral("netsh winhttp reset proxy");
const QString kWinHttpImport = QStringLiteral("netsh winhttp import proxy source=ie");

QStringList setSequence()
{
    return {queryLine("ProxyEnable"), queryLine("ProxyServer"), variableQueryLine("http_proxy"),
            variableQueryLine("https_proxy"), enableLine("1"), serverLine(kServer), kWinHttpSet,
            "setx http_proxy " + kUrl, "setx https_proxy " + kUrl, kWinHttpImport};
}

// Index of the first change in setSequence(), after the four reads.
constexpr int kFirstChange = 4;

// The clearing commands; the user's ProxyServer is written back only when one was read, and
// the variables get the user's values (empty when they had none).
QStringList clearSequence(const QString &enable = "0", const QString &server = QString(),
                          const QString &httpProxy = QString(), const QString &httpsProxy = QString())
{
    QStringList lines{enableLine(enable)};
    if (!server.isNull())
        lines.append(serverLine(server));
    lines << kWinHttpReset << "setx http_proxy " + httpProxy << "setx https_proxy " + httpsProxy << kWinHttpImport;
    return lines;
}

} // namespace

class SystemProxyTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void commandTimeoutDefaultsToTenSeconds();
    void settingAndClearingRunTheExactCommands();
    void unusableUrlsRunNothing_data();
    void unusableUrlsRunNothing();
    void schemeNamesTheServerString_data();
    void schemeNamesTheServerString();
    void settingFailsAtEachStep_data();
    void settingFailsAtEachStep();
    void failedServerWriteRollsProxyEnableBack_data();
    void failedServerWriteRollsProxyEnableBack();
    void clearingRunsEveryStepDespiteAFailure_data();
    void clearingRunsEveryStepDespiteAFailure();
    void clearingRestoresTheUsersOwnValues_data();
    void clearingRestoresTheUsersOwnValues();
    void clearingRestoresTheUsersOwnVariables_data();
    void clearingRestoresTheUsersOwnVariables();
    void aSecondSettingKeepsTheFirstRecord();
    void startUpRestoresAProxyLeftByACrash();
    void proxyLeftWithoutRecordIsSwitchedOff_data();
    void proxyLeftWithoutRecordIsSwitchedOff();
    void hangingCommandIsKilledAtTheTimeout();
    void missingCommandsCountAsFailures();

private:
    // The user's own Internet Settings before the client touches them; -1 / null for absent.
    void giveUserProxy(int enable, const QString &server);
    // The user's own http_proxy and https_proxy; null for a variable the user never set.
    void giveUserVariables(const QString &httpProxy, const QString &httpsProxy);
    int runProbe(const QStringList &arguments);

    std::unique_ptr<StandInMachine> m_machine;
};

void SystemProxyTest::initTestCase()
{
    TestEnvironment::isolate();
}

void SystemProxyTest::init()
{
    m_machine = std::make_unique<StandInMachine>();
    SystemProxyManager::setCommandTimeout(SystemProxyManager::kDefaultCommandTimeoutMs);
    if (SystemProxyBackup::isActive())
        SystemProxyBackup::release();
}

void SystemProxyTest::cleanup()
{
    qunsetenv("NORVANE_PLATFORM_FAIL");
    qunsetenv("NORVANE_PLATFORM_HANG");
    qunsetenv("NORVANE_PLATFORM_COMMANDS_DIR");
    m_machine.reset();
}

void SystemProxyTest::giveUserProxy(int enable, const QString &server)
{
    if (enable >= 0)
        QVERIFY(m_machine->setProxyEnable(enable));
    if (!server.isNull())
        QVERIFY(m_machine->setProxyServer(server));
    QFile::remove(m_machine->logPath());
}

void SystemProxyTest::giveUserVariables(const QString &httpProxy, const QString &httpsProxy)
{
    if (!httpProxy.isNull())
        QVERIFY(m_machine->setVariable("http_proxy", httpProxy));
    if (!httpsProxy.isNull())
        QVERIFY(m_machine->setVariable("https_proxy", httpsProxy));
    QFile::remove(m_machine->logPath());
}

int SystemProxyTest::runProbe(const QStringList &arguments)
{
    QProcess probe;
    probe.setProcessEnvironment(TestEnvironment::childEnvironment());
    probe.start(TestEnvironment::helperPath("norvane_system_proxy_probe"), arguments);
    if (!probe.waitForFinished(30000))
        return -1;
    return probe.exitStatus() == QProcess::NormalExit ? probe.exitCode() : -2;
}

void SystemProxyTest::commandTimeoutDefaultsToTenSeconds()
{
    QCOMPARE(SystemProxyManager::kDefaultCommandTimeoutMs, 10000);
    QCOMPARE(SystemProxyManager::commandTimeout(), 10000);
}

void SystemProxyTest::settingAndClearingRunTheExactCommands()
{
    LogCapture log;
    QVERIFY(SystemProxyManager::setSystemProxy(kUrl));
    QCOMPARE(m_machine->commandLines(), setSequence());
    QVERIFY(log.contains("[SystemProxyManager] 系统代理设置完成"));

    QCOMPARE(m_machine->internetSetting("ProxyEnable"), StandInMachine::dword(1));
    QCOMPARE(m_machine->internetSetting("ProxyServer"), StandInMachine::text(kServer));
    QCOMPARE(m_machine->state().value("winhttp").toObject(), (QJsonObject{{"proxy_server", kServer}}));
    QCOMPARE(m_machine->state().value("environment").toObject(),
             (QJsonObject{{"http_proxy", kUrl}, {"https_proxy", kUrl}}));
    QVERIFY(SystemProxyBackup::isActive());

    // The user had no proxy values, so clearing writes the fixed ones and leaves ProxyServer.
    QVERIFY(SystemProxyManager::clearSystemProxy());
    QCOMPARE(m_machine->commandLines().mid(setSequence().size()), clearSequence());
    QVERIFY(log.contains("[SystemProxyManager] 系统代理已清除"));

    QCOMPARE(m_machine->internetSetting("ProxyEnable"), StandInMachine::dword(0));
    QCOMPARE(m_machine->internetSetting("ProxyServer"), StandInMachine::text(kServer));
    QCOMPARE(m_machine->state().value("winhttp").toObject(), QJsonObject());
    QCOMPARE(m_machine->state().value("environment").toObject(),
             (QJsonObject{{"http_proxy", ""}, {"https_proxy", ""}}));
    QVERIFY(!SystemProxyBackup::isActive());
}

void SystemProxyTest::unusableUrlsRunNothing_data()
{
    QTest::addColumn<QString>("url");

    QTest::newRow("no port") << "socks://127.0.0.1";
    QTest::newRow("port 0") << "socks://127.0.0.1:0";
    QTest::newRow("no host") << "socks://:10315";
    QTest::newRow("not a URL") << "not a url";
    QTest::newRow("empty") << "";
}

void SystemProxyTest::unusableUrlsRunNothing()
{
    QFETCH(QString, url);

    LogCapture log;
    QVERIFY(!SystemProxyManager::setSystemProxy(url));
    QVERIFY(log.contains("[SystemProxyManager] 无效的代理URL:"));
    QCOMPARE(m_machine->commandLines(), QStringList());
    QVERIFY(!SystemProxyBackup::isActive());
}

void SystemProxyTest::schemeNamesTheServerString_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("server");

    QTest::newRow("socks5 becomes socks") << "socks5://127.0.0.1:1080" << "socks=127.0.0.1:1080";
    QTest::newRow("upper-case socks5") << "SOCKS5://localhost:10315" << "socks=localhost:10315";
    QTest::newRow("http stays http") << "http://127.0.0.1:8080" << "http=127.0.0.1:8080";
}

void SystemProxyTest::schemeNamesTheServerString()
{
    QFETCH(QString, url);
    QFETCH(QString, server);

    QVERIFY(SystemProxyManager::setSystemProxy(url));
    QCOMPARE(m_machine->internetSetting("ProxyServer"), StandInMachine::text(server));
    QVERIFY(m_machine->commandLines().contains("netsh winhttp set proxy proxy-server=\"" + server
                                               + "\" bypass-list=\"<local>\""));
    // The variables take the URL as it came.
    QCOMPARE(m_machine->state().value("environment").toObject(),
             (QJsonObject{{"http_proxy", url}, {"https_proxy", url}}));
}

void SystemProxyTest::settingFailsAtEachStep_data()
{
    QTest::addColumn<QString>("rule");
    QTest::addColumn<bool>("result");
    QTest::addColumn<QStringList>("commands");
    QTest::addColumn<int>("proxyEnable");
    QTest::addColumn<QString>("warning");

    const QStringList all = setSequence();
    QTest::newRow("reading ProxyEnable") << "reg query * /v ProxyEnable" << true << all << 1
                                         << "[SystemProxyManager] 未读取到 \"ProxyEnable\"";
    QTest::newRow("reading ProxyServer") << "reg query * /v ProxyServer" << true << all << 1
                                         << "[SystemProxyManager] 未读取到 \"ProxyServer\"";
    QTest::newRow("reading http_proxy") << "reg query * /v http_proxy" << true << all << 1
                                        << "[SystemProxyManager] 未读取到 \"http_proxy\"";
    QTest::newRow("writing ProxyEnable") << "reg add * /v ProxyEnable" << false << all.mid(0, kFirstChange + 1) << -1
                                         << "[SystemProxyManager] 设置ProxyEnable失败";
    QTest::newRow("writing ProxyServer") << "reg add * /v ProxyServer" << false
                                         << (all.mid(0, kFirstChange + 2) << enableLine("0")) << 0
                                         << "[SystemProxyManager] 设置ProxyServer失败";
    QTest::newRow("setting WinHTTP") << "netsh winhttp set" << true << all << 1
                                     << "[SystemProxyManager] 设置WinHTTP代理失败";
    QTest::newRow("setting http_proxy") << "setx http_proxy" << true
                                        << (all.mid(0, kFirstChange + 4) << kWinHttpImport) << 1
                                        << "[SystemProxyManager] 设置http_proxy失败";
    QTest::newRow("setting https_proxy") << "setx https_proxy" << true << all << 1
                                         << "[SystemProxyManager] 设置https_proxy失败";
    QTest::newRow("importing into WinHTTP") << "netsh winhttp import" << true << all << 1
                                            << "[SystemProxyManager] 命令执行失败, 退出码: 3";
}

void SystemProxyTest::settingFailsAtEachStep()
{
    QFETCH(QString, rule);
    QFETCH(bool, result);
    QFETCH(QStringList, commands);
    QFETCH(int, proxyEnable);
    QFETCH(QString, warning);

    qputenv("NORVANE_PLATFORM_FAIL", (rule + "|3|ERROR: refused here").toUtf8());
    LogCapture log;
    QCOMPARE(SystemProxyManager::setSystemProxy(kUrl), result);
    QCOMPARE(m_machine->commandLines(), commands);
    QCOMPARE(m_machine->internetSetting("ProxyEnable"),
             proxyEnable < 0 ? QJsonObject() : StandInMachine::dword(proxyEnable));
    QVERIFY(log.contains(warning));
    if (!rule.startsWith("reg query"))
        QVERIFY(log.contains("[SystemProxyManager] 错误输出: \"ERROR: refused here\\n\""));
    QCOMPARE(log.count("[SystemProxyManager] 系统代理设置完成"), result ? 1 : 0);

    // Whatever failed, the later clearing still knows what to put back.
    QVERIFY(SystemProxyBackup::isActive());
}

void SystemProxyTest::failedServerWriteRollsProxyEnableBack_data()
{
    QTest::addColumn<int>("userEnable");
    QTest::addColumn<QString>("rules");
    QTest::addColumn<int>("afterFailure");
    QTest::addColumn<QString>("logLine");

    QTest::newRow("user had no value") << -1 << "reg add * /v ProxyServer" << 0
                                       << "[SystemProxyManager] ProxyEnable已回滚";
    QTest::newRow("user had the proxy on") << 1 << "reg add * /v ProxyServer" << 1
                                           << "[SystemProxyManager] ProxyEnable已回滚";
    QTest::newRow("rollback fails too") << -1 << "reg add * /v ProxyServer;reg add * /v ProxyEnable * * /d 0" << 1
                                        << "[SystemProxyManager] 回滚ProxyEnable失败";
}

void SystemProxyTest::failedServerWriteRollsProxyEnableBack()
{
    QFETCH(int, userEnable);
    QFETCH(QString, rules);
    QFETCH(int, afterFailure);
    QFETCH(QString, logLine);

    giveUserProxy(userEnable, "http=corp:8080");
    qputenv("NORVANE_PLATFORM_FAIL", rules.toUtf8());
    LogCapture log;
    QVERIFY(!SystemProxyManager::setSystemProxy(kUrl));
    QVERIFY(log.contains(logLine));
    QCOMPARE(m_machine->commandLines().last(), enableLine(userEnable < 0 ? "0" : QString::number(userEnable)));
    QCOMPARE(m_machine->internetSetting("ProxyEnable"), StandInMachine::dword(afterFailure));
    QCOMPARE(m_machine->internetSetting("ProxyServer"), StandInMachine::text("http=corp:8080"));

    // The disconnect that follows puts the user's values back.
    qunsetenv("NORVANE_PLATFORM_FAIL");
    QVERIFY(SystemProxyManager::clearSystemProxy());
    QCOMPARE(m_machine->internetSetting("ProxyEnable"), StandInMachine::dword(userEnable < 0 ? 0 : userEnable));
    QCOMPARE(m_machine->internetSetting("ProxyServer"), StandInMachine::text("http=corp:8080"));
}

void SystemProxyTest::clearingRunsEveryStepDespiteAFailure_data()
{
    QTest::addColumn<QString>("rule");
    QTest::addColumn<QString>("warning");

    QTest::newRow("ProxyEnable") << "reg add * /v ProxyEnable" << "[SystemProxyManager] 清除ProxyEnable失败";
    QTest::newRow("ProxyServer") << "reg add * /v ProxyServer" << "[SystemProxyManager] 恢复ProxyServer失败";
    QTest::newRow("WinHTTP reset") << "netsh winhttp reset" << "[SystemProxyManager] 重置WinHTTP代理失败";
    QTest::newRow("http_proxy") << "setx http_proxy" << "[SystemProxyManager] 清除http_proxy失败";
    QTest::newRow("https_proxy") << "setx https_proxy" << "[SystemProxyManager] 清除https_proxy失败";
    QTest::newRow("WinHTTP import") << "netsh winhttp import" << "[SystemProxyManager] 导入WinHTTP代理失败";
}

void SystemProxyTest::clearingRunsEveryStepDespiteAFailure()
{
    QFETCH(QString, rule);
    QFETCH(QString, warning);

    giveUserProxy(0, "corp:3128");
    QVERIFY(SystemProxyManager::setSystemProxy(kUrl));
    const int setCount = m_machine->commandLines().size();

    qputenv("NORVANE_PLATFORM_FAIL", rule.toUtf8());
    LogCapture log;
    QVERIFY(!SystemProxyManager::clearSystemProxy());
    QCOMPARE(m_machine->commandLines().mid(setCount), clearSequence("0", "corp:3128"));
    QVERIFY(log.contains(warning));
    QVERIFY(log.contains("[SystemProxyManager] 系统代理未能完全清除"));
    QVERIFY(!log.contains("[SystemProxyManager] 系统代理已清除"));

    // What to put back is kept, so the next clearing (or start-up) tries again.
    QVERIFY(SystemProxyBackup::isActive());
    qunsetenv("NORVANE_PLATFORM_FAIL");
    QVERIFY(SystemProxyManager::clearSystemProxy());
    QVERIFY(!SystemProxyBackup::isActive());
    QCOMPARE(m_machine->internetSetting("ProxyEnable"), StandInMachine::dword(0));
    QCOMPARE(m_machine->internetSetting("ProxyServer"), StandInMachine::text("corp:3128"));
}

void SystemProxyTest::clearingRestoresTheUsersOwnValues_data()
{
    QTest::addColumn<int>("enable");
    QTest::addColumn<QString>("server");
    QTest::addColumn<QJsonObject>("winHttp");

    QTest::newRow("proxy on") << 1 << "http=corp.example:8080" << QJsonObject{{"proxy_server", "http=corp.example:8080"}};
    QTest::newRow("proxy off but configured") << 0 << "corp:3128" << QJsonObject();
    QTest::newRow("server with blanks") << 1 << "http=a b:1;https=c:2" << QJsonObject{{"proxy_server", "http=a b:1;https=c:2"}};
    QTest::newRow("only ProxyEnable") << 0 << QString() << QJsonObject();
}

void SystemProxyTest::clearingRestoresTheUsersOwnValues()
{
    QFETCH(int, enable);
    QFETCH(QString, server);
    QFETCH(QJsonObject, winHttp);

    giveUserProxy(enable, server);
    QVERIFY(SystemProxyManager::setSystemProxy(kUrl));
    QCOMPARE(m_machine->internetSetting("ProxyServer"), StandInMachine::text(kServer));

    LogCapture log;
    QVERIFY(SystemProxyManager::clearSystemProxy());
    QVERIFY(log.contains("[SystemProxyManager] 恢复用户原有代理设置"));
    QCOMPARE(m_machine->commandLines().mid(setSequence().size()), clearSequence(QString::number(enable), server));
    QCOMPARE(m_machine->internetSetting("ProxyEnable"), StandInMachine::dword(enable));
    // A ProxyServer the user never had is left alone; with ProxyEnable as the user had it, it is unused.
    QCOMPARE(m_machine->internetSetting("ProxyServer"), StandInMachine::text(server.isNull() ? kServer : server));
    QCOMPARE(m_machine->state().value("winhttp").toObject(), winHttp);

    // The record is gone with the clearing: the next connection reads the values afresh.
    QVERIFY(SystemProxyManager::setSystemProxy(kUrl));
    QCOMPARE(m_machine->commandLines().filter("reg query ").size(), 2 * kFirstChange);
}

void SystemProxyTest::clearingRestoresTheUsersOwnVariables_data()
{
    QTest::addColumn<QString>("httpProxy");
    QTest::addColumn<QString>("httpsProxy");
    QTest::addColumn<QJsonObject>("restored");

    QTest::newRow("both set") << "http://corp.example:3128" << "http://user:secret@corp.example:3129"
                              << QJsonObject{{"http_proxy", "http://corp.example:3128"},
                                             {"https_proxy", "http://user:secret@corp.example:3129"}};
    QTest::newRow("only http_proxy") << "http://corp.example:3128" << QString()
                                     << QJsonObject{{"http_proxy", "http://corp.example:3128"}, {"https_proxy", ""}};
    QTest::newRow("set but empty") << "" << "http://a b" << QJsonObject{{"http_proxy", ""}, {"https_proxy", "http://a b"}};
    QTest::newRow("none") << QString() << QString() << QJsonObject{{"http_proxy", ""}, {"https_proxy", ""}};
}

void SystemProxyTest::clearingRestoresTheUsersOwnVariables()
{
    QFETCH(QString, httpProxy);
    QFETCH(QString, httpsProxy);
    QFETCH(QJsonObject, restored);

    giveUserVariables(httpProxy, httpsProxy);
    LogCapture log;
    QVERIFY(SystemProxyManager::setSystemProxy(kUrl));
    QCOMPARE(m_machine->state().value("environment").toObject(),
             (QJsonObject{{"http_proxy", kUrl}, {"https_proxy", kUrl}}));
    // A variable may hold a password: it is kept, never logged.
    for (const QString &value : {httpProxy, httpsProxy}) {
        if (!value.isEmpty())
            QVERIFY(!log.messages().join('\n').contains(value));
    }

    QVERIFY(SystemProxyManager::clearSystemProxy());
    QCOMPARE(m_machine->commandLines().mid(setSequence().size()),
             clearSequence("0", QString(), httpProxy, httpsProxy));
    QCOMPARE(m_machine->state().value("environment").toObject(), restored);
}

void SystemProxyTest::aSecondSettingKeepsTheFirstRecord()
{
    giveUserProxy(0, "corp:3128");
    QVERIFY(SystemProxyManager::setSystemProxy(kUrl));
    QVERIFY(SystemProxyManager::setSystemProxy("socks5://127.0.0.1:1080"));
    QCOMPARE(m_machine->commandLines().filter("reg query ").size(), kFirstChange);

    QVERIFY(SystemProxyManager::clearSystemProxy());
    QCOMPARE(m_machine->internetSetting("ProxyEnable"), StandInMachine::dword(0));
    QCOMPARE(m_machine->internetSetting("ProxyServer"), StandInMachine::text("corp:3128"));
}

void SystemProxyTest::startUpRestoresAProxyLeftByACrash()
{
    // Without a mark there is nothing to restore.
    QVERIFY(SystemProxyManager::restoreAfterCrash());
    QCOMPARE(m_machine->commandLines(), QStringList());

    giveUserProxy(1, "http=corp:8080");
    giveUserVariables("http://corp:8080", "http://corp:8443");
    QCOMPARE(runProbe({"set", kUrl}), -2);
    QCOMPARE(m_machine->commandLines(), setSequence());
    QCOMPARE(m_machine->internetSetting("ProxyServer"), StandInMachine::text(kServer));
    QCOMPARE(m_machine->state().value("environment").toObject(),
             (QJsonObject{{"http_proxy", kUrl}, {"https_proxy", kUrl}}));

    QCOMPARE(runProbe({"restore"}), 0);
    QCOMPARE(m_machine->commandLines().mid(setSequence().size()),
             clearSequence("1", "http=corp:8080", "http://corp:8080", "http://corp:8443"));
    QCOMPARE(m_machine->internetSetting("ProxyEnable"), StandInMachine::dword(1));
    QCOMPARE(m_machine->internetSetting("ProxyServer"), StandInMachine::text("http=corp:8080"));
    QCOMPARE(m_machine->state().value("environment").toObject(),
             (QJsonObject{{"http_proxy", "http://corp:8080"}, {"https_proxy", "http://corp:8443"}}));

    // The mark went with the restore.
    const int count = m_machine->commandLines().size();
    QCOMPARE(runProbe({"restore"}), 0);
    QCOMPARE(m_machine->commandLines().size(), count);
}

void SystemProxyTest::proxyLeftWithoutRecordIsSwitchedOff_data()
{
    QTest::addColumn<int>("enable");
    QTest::addColumn<QString>("server");
    QTest::addColumn<bool>("switchedOff");

    QTest::newRow("on at the client's address") << 1 << kServer << true;
    QTest::newRow("off at the client's address") << 0 << kServer << false;
    QTest::newRow("the user's own proxy") << 1 << "http=corp.example:8080" << false;
    QTest::newRow("another local port") << 1 << "socks=127.0.0.1:1080" << false;
    QTest::newRow("no values") << -1 << QString() << false;
}

// The settings file lost what the client kept (truncated, replaced) while the proxy still
// points at the client: what the user had is unknown, so the proxy is switched off.
void SystemProxyTest::proxyLeftWithoutRecordIsSwitchedOff()
{
    QFETCH(int, enable);
    QFETCH(QString, server);
    QFETCH(bool, switchedOff);

    giveUserProxy(enable, server);
    giveUserVariables(kUrl, kUrl);
    LogCapture log;
    QVERIFY(SystemProxyManager::switchOffOrphanedProxy(kUrl));

    // ProxyServer is read only when the proxy is on: this runs at every start-up.
    QStringList reads{queryLine("ProxyEnable")};
    if (enable == 1)
        reads << queryLine("ProxyServer");
    QCOMPARE(m_machine->commandLines(), switchedOff ? reads + clearSequence() : reads);
    QCOMPARE(log.contains("[SystemProxyManager] 系统代理仍指向本客户端, 但没有用户原有设置的记录, 关闭系统代理"),
             switchedOff);
    if (switchedOff) {
        QCOMPARE(m_machine->internetSetting("ProxyEnable"), StandInMachine::dword(0));
        QCOMPARE(m_machine->state().value("environment").toObject(),
                 (QJsonObject{{"http_proxy", ""}, {"https_proxy", ""}}));
    }
    QVERIFY(!SystemProxyBackup::isActive());
}

void SystemProxyTest::hangingCommandIsKilledAtTheTimeout()
{
    SystemProxyManager::setCommandTimeout(300);
    qputenv("NORVANE_PLATFORM_HANG", "reg add * /v ProxyServer");
    LogCapture log;
    QElapsedTimer timer;
    timer.start();
    QVERIFY(!SystemProxyManager::setSystemProxy(kUrl));
    QVERIFY(timer.elapsed() >= 300);
    QVERIFY(timer.elapsed() < 5000);
    QVERIFY(log.contains("[SystemProxyManager] 命令执行超时: \"reg\""));

    const QList<QJsonObject> calls = m_machine->calls();
    QCOMPARE(calls.size(), kFirstChange + 3);
    QCOMPARE(m_machine->commandLines().at(kFirstChange + 1), serverLine(kServer));
    const qint64 hungPid = calls.at(kFirstChange + 1).value("pid").toInteger();
    QVERIFY(hungPid > 0);
    QVERIFY(!QFile::exists(QStringLiteral("/proc/%1").arg(hungPid)));

    // The hanging write changed nothing, and ProxyEnable was rolled back after it.
    QCOMPARE(m_machine->internetSetting("ProxyServer"), QJsonObject());
    QCOMPARE(m_machine->internetSetting("ProxyEnable"), StandInMachine::dword(0));
}

void SystemProxyTest::missingCommandsCountAsFailures()
{
    qputenv("NORVANE_PLATFORM_COMMANDS_DIR", (m_machine->folder() + "/nothing-here").toLocal8Bit());
    LogCapture log;
    QVERIFY(!SystemProxyManager::setSystemProxy(kUrl));
    QVERIFY(log.contains("[SystemProxyManager] 命令执行超时: \"reg\""));
    QVERIFY(!SystemProxyManager::clearSystemProxy());
    QVERIFY(!QFile::exists(m_machine->statePath()));
}

QTEST_GUILESS_MAIN(SystemProxyTest)
#include "tst_systemproxy.moc"
