/*
 * Tests the configuration service against a local backend rig. It checks the requests the service
 * sends, how it applies and caches configuration, how it reads trial status and activates trials,
 * and that applied keys are masked in the log. The service, HTTP client, token manager and storage
 * are process-wide singletons whose state carries over from one test to the next. init only resets
 * the rig and the counters, so tests that compare against a known configuration first call
 * applyBaseline. Signal handlers connected once in initTestCase and the recording callbacks append
 * to one ordered event list, which each test compares whole.
 */
#include "api/models/User.h"
#include "api/network/HttpClient.h"
#include "api/security/TokenManager.h"
#include "api/services/ConfigService.h"
#include "api/storage/LocalStorage.h"
#include "support/BackendTestRig.h"
#include "support/LogCapture.h"
#include "support/WaitForCount.h"

#include <QJsonDocument>
#include <QTest>

using Norvane::Api::Models::SystemConfig;
using Norvane::Api::Models::TrialStatus;
using Norvane::Api::Models::User;
using Norvane::Api::Network::HttpClient;
using Norvane::Api::Security::TokenManager;
using Norvane::Api::Services::ConfigService;
using Norvane::Api::Storage::LocalStorage;
using Norvane::LocalBackend::Fault;
using Norvane::LocalBackend::RecordedRequest;
using Norvane::LocalBackend::Reply;

namespace {

// Expected callback message when a reply is unusable: a body that is not JSON, or a success reply
// without a usable data object or user. Configuration rows and trial rows share it.
const QString kInvalid = QStringLiteral("响应数据无效");

// Builds the typed item object the service reads for each configuration key, with the name and
// description left empty. A key whose value is not such an object, like "stray" in a data row, is
// expected to be ignored.
QJsonObject item(const QString &type, const QJsonValue &value)
{
    return {{"type", type}, {"value", value}, {"name", ""}, {"description", ""}};
}

QByteArray compact(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// The envelope's "ok" message is not passed on: successful configuration callbacks report the
// service's own success text instead.
QByteArray envelope(const QJsonObject &data)
{
    return compact({{"success", true}, {"message", "ok"}, {"data", data}});
}

// A known configuration with link key "base-key", signed replies on and secret "base-secret". The
// unchanged-state and log-masking tests assert against exactly these values.
QJsonObject baselineConfig()
{
    return {{"app_name", item("string", "基线应用")},
            {"vpn_encrypt_key", item("string", "base-key")},
            {"vpn_encrypt_enabled", item("boolean", true)},
            {"api_encrypt_enabled", item("boolean", true)},
            {"api_secret_key", item("string", "base-secret")}};
}

QJsonObject userJson(int id, const QString &email, bool trialUsed)
{
    return {{"id", id}, {"email", email}, {"status", "active"}, {"trial_used", trialUsed}};
}

LocalStorage *storage()
{
    return LocalStorage::instance();
}

} // namespace

// The event list records signals and callbacks in arrival order, and the callback counter tells
// the waits when an operation has completed.
class ConfigServiceTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    // Runs first: it checks what the constructor applied from the cache.
    void cachedConfigurationAppliedAtStart();
    void requestShapes_data();
    void requestShapes();
    void successfulReplyIsCachedAndApplied_data();
    void successfulReplyIsCachedAndApplied();
    void unusableReplyChangesNothing_data();
    void unusableReplyChangesNothing();
    void initializePassesTheOutcome_data();
    void initializePassesTheOutcome();
    void trialStatus_data();
    void trialStatus();
    void trialActivation_data();
    void trialActivation();
    void trialReplyAfterLoginChangeIsDropped_data();
    void trialReplyAfterLoginChangeIsDropped();
    void appliedKeysStayOutOfTheLog();

private:
    void applyBaseline();
    // Records each configuration completion as callback(success,message,appName). A failure
    // carries an empty name, which is why expected failure entries end in ",)".
    ConfigService::ConfigCallback recordingConfigCallback();
    void startTrialActivation(bool vip);
    // Delegates to waitForExactCount on the callback counter. Tests call it with the default of
    // one, once per operation.
    bool waitForCallbacks(int count = 1);

    BackendTestRig m_rig;
    QStringList m_events;
    int m_callbacks = 0;

    // Starts true so the first test's negative check passes only if initTestCase really read the
    // flag as off before the service existed.
    bool m_signedRepliesBeforeStart = true;
    QString m_appNameAtStart;
    QString m_linkKeyAtStart;
    // Starts false for the same reason: only a real read can make the check pass.
    bool m_signedRepliesAtStart = false;
};

void ConfigServiceTest::initTestCase()
{
    // The rig must be running before any request is made, including requests from the service's
    // construction.
    QVERIFY(m_rig.start());

    // A configuration cached by an earlier run, in place before the service exists.
    const QJsonObject cached{{"app_name", item("string", "缓存应用")},
                             {"vpn_encrypt_key", item("string", "cached-link-key")},
                             {"vpn_encrypt_enabled", item("boolean", true)},
                             {"api_encrypt_enabled", item("boolean", true)},
                             {"api_secret_key", item("string", "cached-secret")}};
    // Written before the service is first fetched below, so that its constructor can apply the
    // cache. Fetching the service first would leave the start-up values at their defaults.
    storage()->setString("cached_configs", QString::fromUtf8(compact(cached)));
    // Read before the service exists, so the later comparison shows that turning signing on came
    // from the cache.
    m_signedRepliesBeforeStart = HttpClient::instance()->isApiEncryptionEnabled();

    // This first call constructs the singleton. The three values read right after it are what the
    // constructor applied.
    ConfigService *service = ConfigService::instance();
    m_appNameAtStart = service->currentConfig().appName;
    m_linkKeyAtStart = TokenManager::instance()->getVpnEncryptKey();
    m_signedRepliesAtStart = HttpClient::instance()->isApiEncryptionEnabled();

    // Connected once for the whole run. init clears the event list, so each test sees only its own
    // signals.
    connect(service, &ConfigService::maintenanceModeEntered, this,
            [this] { m_events << "maintenanceModeEntered"; });
    connect(service, &ConfigService::configUpdated, this,
            [this](const SystemConfig &config) { m_events << "configUpdated(" + config.appName + ")"; });
    connect(service, &ConfigService::trialActivated, this,
            [this](const User &user) { m_events << "trialActivated(" + user.email + ")"; });
    connect(TokenManager::instance(), &TokenManager::userChanged, this,
            [this] { m_events << "tokens.userChanged"; });
}

void ConfigServiceTest::init()
{
    // Only the rig and the counters are reset here. Configuration, login and stored values left by
    // an earlier test remain.
    m_rig.reset();
    m_events.clear();
    m_callbacks = 0;
}

void ConfigServiceTest::applyBaseline()
{
    m_rig.answer("GET", "/api/v1/configs", Reply{200, envelope(baselineConfig()), "application/json"});
    // Fetches the baseline through the normal path so that cache, link key and signing all reach
    // known values. The requests, events and count it produces are then cleared so the calling
    // test sees only its own traffic.
    ConfigService::instance()->getConfigs(recordingConfigCallback());
    QVERIFY(waitForCallbacks());
    QCOMPARE(ConfigService::instance()->currentConfig().appName, QStringLiteral("基线应用"));
    m_rig.backend().clearRequests();
    m_events.clear();
    m_callbacks = 0;
}

ConfigService::ConfigCallback ConfigServiceTest::recordingConfigCallback()
{
    return [this](bool success, const QString &message, const SystemConfig &config) {
        m_events << QStringLiteral("callback(%1,%2,%3)")
                        .arg(success ? "true" : "false", message, config.appName);
        ++m_callbacks;
    };
}

// Its completion goes into the event list and the callback count.
void ConfigServiceTest::startTrialActivation(bool vip)
{
    // A failed activation records an empty email, giving the same trailing ",)" as configuration
    // failures.
    ConfigService::UserCallback callback = [this](bool ok, const QString &text, const User &user) {
        m_events << QStringLiteral("callback(%1,%2,%3)").arg(ok ? "true" : "false", text, user.email);
        ++m_callbacks;
    };
    if (vip)
        ConfigService::instance()->activateVipTrial(callback);
    else
        ConfigService::instance()->activateFreeTrial(callback);
}

bool ConfigServiceTest::waitForCallbacks(int count)
{
    return waitForExactCount(m_callbacks, count);
}

void ConfigServiceTest::cachedConfigurationAppliedAtStart()
{
    // Signing was off before construction and on after it. The app name and link key came from the
    // seeded cache.
    QVERIFY(!m_signedRepliesBeforeStart);
    QCOMPARE(m_appNameAtStart, QStringLiteral("缓存应用"));
    QCOMPARE(m_linkKeyAtStart, QStringLiteral("cached-link-key"));
    QVERIFY(m_signedRepliesAtStart);

    // The very first request already decodes a reply signed with the cached secret.
    m_rig.backend().setSigning(true, "cached-secret");
    const QJsonObject data{{"trial", QJsonObject{{"hours_remaining", 2.5}}}, {"account_status", "active"}};
    m_rig.answer("GET", "/api/v1/trial/status", Reply{200, envelope(data), "application/json"});
    bool succeeded = false;
    TrialStatus received;
    ConfigService::instance()->getTrialStatus([&](bool success, const QString &, const TrialStatus &status) {
        succeeded = success;
        received = status;
        ++m_callbacks;
    });
    const bool answered = waitForCallbacks();
    // Signing is turned off before any assertion, so a failing check cannot leave signed replies
    // on for later tests.
    m_rig.backend().setSigning(false, QString());
    QVERIFY(answered);
    QVERIFY(succeeded);
    QCOMPARE(received.trial.hoursRemaining, 2.5);
    QCOMPARE(received.accountStatus, QStringLiteral("active"));
}

void ConfigServiceTest::requestShapes_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("authorized");
    QTest::addColumn<QByteArray>("body");

    // Configuration requests go out without a token even while one is set. Trial requests carry it
    // as a Bearer header, and the two activations post an empty JSON object.
    QTest::newRow("configs") << "getConfigs" << QByteArray("GET") << "/api/v1/configs" << false
                             << QByteArray();
    QTest::newRow("initialize") << "initialize" << QByteArray("GET") << "/api/v1/configs" << false
                                << QByteArray();
    QTest::newRow("trial status") << "getTrialStatus" << QByteArray("GET") << "/api/v1/trial/status"
                                  << true << QByteArray();
    QTest::newRow("free trial") << "activateFreeTrial" << QByteArray("POST")
                                << "/api/v1/trial/activate-free" << true << QByteArray("{}");
    QTest::newRow("VIP trial") << "activateVipTrial" << QByteArray("POST")
                               << "/api/v1/trial/activate-vip" << true << QByteArray("{}");
}

void ConfigServiceTest::requestShapes()
{
    QFETCH(QString, operation);
    QFETCH(QByteArray, method);
    QFETCH(QString, path);
    QFETCH(bool, authorized);
    QFETCH(QByteArray, body);

    // A 403 answer for the row's method and path lets every operation finish with exactly one
    // callback through its failure path.
    m_rig.answer(method, path, Reply::json({{"success", false}, {"message", "拒绝"}}, 403));
    // Logged in, so leaving the token off the configuration request is the service's choice.
    HttpClient::instance()->setAuthToken("tok-cfg");
    ConfigService *service = ConfigService::instance();
    // A generic lambda accepts every callback signature, so one counter serves all five
    // operations.
    auto count = [this](auto &&...) { ++m_callbacks; };
    if (operation == "getConfigs")
        service->getConfigs(count);
    else if (operation == "initialize")
        service->initialize(count);
    else if (operation == "getTrialStatus")
        service->getTrialStatus(count);
    else if (operation == "activateFreeTrial")
        service->activateFreeTrial(count);
    else
        service->activateVipTrial(count);
    const bool answered = waitForCallbacks();
    // The token is cleared before the verification, so a timed-out wait does not leave it set for
    // later tests.
    HttpClient::instance()->clearAuthToken();
    QVERIFY(answered);

    const QList<RecordedRequest> requests = m_rig.backend().requests();
    // Exactly one request: the service neither retries after the 403 nor sends any extra call.
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests.first().method, method);
    QCOMPARE(requests.first().path, path);
    QVERIFY(requests.first().query.isEmpty());
    QCOMPARE(requests.first().header("Authorization"),
             authorized ? QByteArray("Bearer tok-cfg") : QByteArray());
    QCOMPARE(requests.first().body, body);
}

void ConfigServiceTest::successfulReplyIsCachedAndApplied_data()
{
    QTest::addColumn<QJsonObject>("data");
    QTest::addColumn<QString>("appName");
    QTest::addColumn<QString>("linkKey");
    QTest::addColumn<bool>("signedReplies");
    QTest::addColumn<bool>("maintenance");

    // "stray" is not an item and is skipped. Signing ends up off even though a secret is present,
    // because the encryption flag is false.
    QTest::newRow("settings")
        << QJsonObject{{"app_name", item("string", "Norvane测试")},
                       {"vpn_encrypt_key", item("string", "link-2")},
                       {"vpn_encrypt_enabled", item("boolean", true)},
                       {"api_encrypt_enabled", item("boolean", false)},
                       {"api_secret_key", item("string", "s2")},
                       {"maintenance_mode", item("boolean", false)},
                       {"stray", "not an item"}}
        << "Norvane测试" << "link-2" << false << false;
    // No app name or link key is given, so the default name applies and the stored link key is
    // emptied. Maintenance is on and signing stays on with secret s3.
    QTest::newRow("maintenance with signed replies")
        << QJsonObject{{"maintenance_mode", item("boolean", true)},
                       {"api_encrypt_enabled", item("boolean", true)},
                       {"api_secret_key", item("string", "s3")}}
        << "Norvane加速器" << "" << true << true;
    // No items at all: every setting falls back, the link key is emptied and signing is off.
    QTest::newRow("no items") << QJsonObject() << "Norvane加速器" << "" << false << false;
}

void ConfigServiceTest::successfulReplyIsCachedAndApplied()
{
    QFETCH(QJsonObject, data);
    QFETCH(QString, appName);
    QFETCH(QString, linkKey);
    QFETCH(bool, signedReplies);
    QFETCH(bool, maintenance);

    applyBaseline();
    m_rig.answer("GET", "/api/v1/configs", Reply{200, envelope(data), "application/json"});
    ConfigService::instance()->getConfigs(recordingConfigCallback());
    QVERIFY(waitForCallbacks());

    QStringList expected;
    // Expected order: maintenanceModeEntered comes before the callback, and configUpdated comes
    // after it.
    if (maintenance)
        expected << "maintenanceModeEntered";
    expected << "callback(true,获取成功," + appName + ")" << "configUpdated(" + appName + ")";
    QCOMPARE(m_events, expected);

    ConfigService *service = ConfigService::instance();
    QCOMPARE(service->currentConfig().appName, appName);
    QCOMPARE(service->isMaintenanceMode(), maintenance);
    // The cache holds the received data object in compact form, stray key included, not a rebuilt
    // configuration.
    QCOMPARE(storage()->getString("cached_configs").toUtf8(), compact(data));
    QCOMPARE(TokenManager::instance()->getVpnEncryptKey(), linkKey);
    // The "absent" default makes the empty-key rows pass only if the key was actually written as
    // empty.
    QCOMPARE(storage()->getString("vpn_encrypt_key", "absent"), linkKey);
    QCOMPARE(HttpClient::instance()->isApiEncryptionEnabled(), signedReplies);
    // The flag is persisted as the text "true" or "false".
    QCOMPARE(storage()->getString("api_encrypt_enabled"), QString(signedReplies ? "true" : "false"));
}

void ConfigServiceTest::unusableReplyChangesNothing_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("message");

    // Error statuses pass on the server's message, or an empty message when the body is not JSON.
    // A 200 reply without a usable data object yields kInvalid.
    QTest::newRow("HTTP 500") << 500 << QByteArray(R"({"message":"服务器错误"})") << "服务器错误";
    QTest::newRow("HTTP 502 page") << 502 << QByteArray("<html>Bad Gateway</html>") << "";
    QTest::newRow("success false") << 200 << QByteArray(R"({"success":false,"message":"配置不可用"})")
                                   << "配置不可用";
    QTest::newRow("data missing") << 200 << QByteArray(R"({"success":true})") << kInvalid;
    QTest::newRow("data array") << 200 << QByteArray(R"({"success":true,"data":[1,2]})") << kInvalid;
    QTest::newRow("data text") << 200 << QByteArray(R"({"success":true,"data":"x"})") << kInvalid;
    QTest::newRow("portal page") << 200 << QByteArray("<html><body>请先登录热点</body></html>") << kInvalid;
}

void ConfigServiceTest::unusableReplyChangesNothing()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, message);

    // The baseline gives the failure cases something to leave untouched: name, cache, link key,
    // signing and secret.
    applyBaseline();
    const QString cacheBefore = storage()->getString("cached_configs");
    m_rig.answer("GET", "/api/v1/configs", Reply{status, body, "application/json"});
    ConfigService::instance()->getConfigs(recordingConfigCallback());
    QVERIFY(waitForCallbacks());

    // A single failure callback and no configUpdated signal.
    QCOMPARE(m_events, QStringList({"callback(false," + message + ",)"}));
    QCOMPARE(ConfigService::instance()->currentConfig().appName, QStringLiteral("基线应用"));
    QCOMPARE(storage()->getString("cached_configs"), cacheBefore);
    QCOMPARE(TokenManager::instance()->getVpnEncryptKey(), QStringLiteral("base-key"));
    QVERIFY(HttpClient::instance()->isApiEncryptionEnabled());
    QCOMPARE(storage()->getString("api_secret_key"), QStringLiteral("base-secret"));
}

void ConfigServiceTest::initializePassesTheOutcome_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("success");

    QTest::newRow("configuration fetched") << 200 << true;
    QTest::newRow("configuration refused") << 500 << false;
}

void ConfigServiceTest::initializePassesTheOutcome()
{
    QFETCH(int, status);
    QFETCH(bool, success);

    // Both rows send the same valid envelope, so only the HTTP status decides the reported
    // outcome.
    m_rig.answer("GET", "/api/v1/configs", Reply{status, envelope(baselineConfig()), "application/json"});
    QList<bool> outcomes;
    ConfigService::instance()->initialize([&](bool ok) {
        outcomes << ok;
        ++m_callbacks;
    });
    QVERIFY(waitForCallbacks());
    QCOMPARE(outcomes, QList<bool>({success}));
}

void ConfigServiceTest::trialStatus_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("success");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("hoursTotal");
    QTest::addColumn<bool>("isVip");

    // A VIP section and a total of 2 hours; other fields are left out and are expected at their
    // defaults.
    const QJsonObject data{{"trial", QJsonObject{{"enabled", true}, {"hours_total", 2}}},
                           {"vip", QJsonObject{{"is_vip", true}, {"days_remaining", 30}}}};
    QTest::newRow("read") << 200 << envelope(data) << true << "获取成功" << 2 << true;
    // On refusal the message comes from the body and the status keeps its defaults: 0 hours total
    // and not VIP.
    QTest::newRow("refused") << 401 << QByteArray(R"({"message":"Unauthenticated."})") << false
                             << "Unauthenticated." << 0 << false;
}

void ConfigServiceTest::trialStatus()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, success);
    QFETCH(QString, message);
    QFETCH(int, hoursTotal);
    QFETCH(bool, isVip);

    m_rig.answer("GET", "/api/v1/trial/status", Reply{status, body, "application/json"});
    TrialStatus received;
    QStringList outcomes;
    ConfigService::instance()->getTrialStatus([&](bool ok, const QString &text, const TrialStatus &s) {
        outcomes << QStringLiteral("%1,%2").arg(ok ? "true" : "false", text);
        received = s;
        ++m_callbacks;
    });
    QVERIFY(waitForCallbacks());
    QCOMPARE(outcomes, QStringList({QStringLiteral("%1,%2").arg(success ? "true" : "false", message)}));
    QCOMPARE(received.trial.hoursTotal, hoursTotal);
    QCOMPARE(received.vip.isVip, isVip);
    // Reading the trial status emits none of the connected signals.
    QVERIFY(m_events.isEmpty());
}

void ConfigServiceTest::trialActivation_data()
{
    QTest::addColumn<bool>("vip");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("stored");
    QTest::addColumn<QString>("logLine");

    const QJsonObject activated = userJson(9, "t@b.c", true);
    QTest::newRow("free activated")
        << false << 200 << compact({{"success", true}, {"message", "免费体验已激活"}, {"data", activated}})
        << "免费体验已激活" << true << "[ConfigService] 免费体验激活成功";
    QTest::newRow("VIP activated")
        << true << 200 << compact({{"success", true}, {"message", "VIP体验已激活"}, {"data", activated}})
        << "VIP体验已激活" << true << "[ConfigService] VIP体验激活成功";
    // A 422 reply has no top-level message. The expected text is the single entry under
    // errors.trial.
    QTest::newRow("free refused")
        << false << 422 << QByteArray(R"({"success":false,"errors":{"trial":["体验次数已用完"]}})")
        << "体验次数已用完" << false << "[ConfigService] 激活免费体验失败:";
    QTest::newRow("VIP success without data")
        << true << 200 << QByteArray(R"({"success":true,"message":"ok"})") << kInvalid << false
        << "[ConfigService] 激活VIP体验失败:";
    QTest::newRow("free user without email")
        << false << 200 << compact({{"success", true}, {"data", userJson(9, "", true)}}) << kInvalid
        << false << "[ConfigService] 激活免费体验失败:";
    QTest::newRow("VIP portal page")
        << true << 200 << QByteArray("<html><body>请先登录热点</body></html>") << kInvalid << false
        << "[ConfigService] 激活VIP体验失败:";
}

void ConfigServiceTest::trialActivation()
{
    QFETCH(bool, vip);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, message);
    QFETCH(bool, stored);
    QFETCH(QString, logLine);

    m_rig.answer("POST", vip ? "/api/v1/trial/activate-vip" : "/api/v1/trial/activate-free",
                 Reply{status, body, "application/json"});
    // The user logs in with trial_used false, so a stored update is visible as the flag turning
    // true.
    TokenManager::instance()->login("tok-trial", User::fromJson(userJson(9, "t@b.c", false)));
    HttpClient::instance()->setAuthToken("tok-trial");
    const QString userBefore = storage()->getString("user_info");
    // Cleared after login, because login itself emits userChanged.
    m_events.clear();

    // Created before the call so that it captures the service's success or failure log line.
    LogCapture log;
    startTrialActivation(vip);
    const bool answered = waitForCallbacks();
    HttpClient::instance()->clearAuthToken();
    QVERIFY(answered);

    if (stored) {
        // Order: the token manager's userChanged comes first, then the callback, then
        // trialActivated.
        QCOMPARE(m_events, QStringList({"tokens.userChanged", "callback(true," + message + ",t@b.c)",
                                        "trialActivated(t@b.c)"}));
        // The stored user equals the activated JSON round-tripped through User.
        QCOMPARE(storage()->getString("user_info").toUtf8(),
                 compact(User::fromJson(userJson(9, "t@b.c", true)).toJson()));
        QVERIFY(TokenManager::instance()->getUser().trialUsed);
    } else {
        QCOMPARE(m_events, QStringList({"callback(false," + message + ",)"}));
        QCOMPARE(storage()->getString("user_info"), userBefore);
        QVERIFY(!TokenManager::instance()->getUser().trialUsed);
    }
    QVERIFY(log.contains(logLine));
}

void ConfigServiceTest::trialReplyAfterLoginChangeIsDropped_data()
{
    QTest::addColumn<bool>("vip");
    QTest::addColumn<bool>("signInAgain");

    QTest::newRow("free trial, logged out meanwhile") << false << false;
    QTest::newRow("VIP trial, signed in as someone else meanwhile") << true << true;
}

// The reply speaks for the login it was sent under; once that login has ended it must not
// bring its user back.
void ConfigServiceTest::trialReplyAfterLoginChangeIsDropped()
{
    QFETCH(bool, vip);
    QFETCH(bool, signInAgain);

    const QString path = vip ? "/api/v1/trial/activate-vip" : "/api/v1/trial/activate-free";
    m_rig.answer("POST", path,
                 Reply::json({{"success", true}, {"message", "体验已激活"}, {"data", userJson(9, "t@b.c", true)}}));
    // The 400 ms delay keeps the activation in flight while the login is changed below.
    Fault slow;
    slow.delayMs = 400;
    m_rig.backend().setFault("POST", path, slow);
    TokenManager::instance()->login("tok-trial", User::fromJson(userJson(9, "t@b.c", false)));
    HttpClient::instance()->setAuthToken("tok-trial");

    startTrialActivation(vip);
    // Waits until the backend has recorded the request, so the logout is known to happen after
    // sending.
    QTRY_COMPARE(m_rig.backend().requests("POST", path).size(), 1);

    const User other = User::fromJson(userJson(8, "other@b.c", false));
    TokenManager::instance()->logout();
    HttpClient::instance()->clearAuthToken();
    if (signInAgain) {
        TokenManager::instance()->login("tok-other", other);
        HttpClient::instance()->setAuthToken("tok-other");
    }
    // Taken after the login change. The late reply must leave this value as it is.
    const QString userAfter = storage()->getString("user_info", "absent");
    m_events.clear();

    const bool answered = waitForCallbacks();
    HttpClient::instance()->clearAuthToken();
    QVERIFY(answered);
    // The reply reports success with a user, yet the callback fails with the login-changed message
    // and no trialActivated follows.
    QCOMPARE(m_events, QStringList({"callback(false,登录状态已变更,)"}));
    QCOMPARE(storage()->getString("user_info", "absent"), userAfter);
    QCOMPARE(TokenManager::instance()->getUser().email, signInAgain ? other.email : QString());
    // Logs out so no login is left for later tests.
    TokenManager::instance()->logout();
}

// The link key and the API secret of the configuration in force are masked wherever a later
// reply carries them, not only under their own keys.
void ConfigServiceTest::appliedKeysStayOutOfTheLog()
{
    applyBaseline();
    // The reply repeats both baseline keys inside free text and as the data value.
    m_rig.answer("GET", "/api/v1/notice",
                 Reply{200, R"({"success":true,"message":"keys base-key, base-secret","data":"base-key"})",
                       "application/json"});

    LogCapture log;
    bool answered = false;
    // Sent straight through the HTTP client, not through the configuration service, so masking is
    // shown for any reply that carries the keys.
    HttpClient::instance()->getNoAuth("notice", [&answered](const auto &) { answered = true; });
    QVERIFY(QTest::qWaitFor([&answered] { return answered; }));

    const QString all = log.messages().join('\n');
    // QVERIFY2 prints the captured log when the masked text is missing.
    QVERIFY2(all.contains("keys ***, ***"), qPrintable(all));
    QVERIFY(!all.contains("base-key"));
    QVERIFY(!all.contains("base-secret"));
}

// Runs the slots in declaration order without a GUI application object. The first test depends on
// that order.
QTEST_GUILESS_MAIN(ConfigServiceTest)
#include "tst_configservice.moc"
