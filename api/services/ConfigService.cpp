/*
 * Fetches the system configuration from the back end, keeps the received data object in local
 * storage, and restores it at construction, so the keys and encryption flags are in force before
 * the first reply. Every configuration that is accepted, cached or fetched, goes through
 * applyEncryptionConfig, which passes the keys to the token manager, the log masker and the HTTP
 * client. Trial activation posts to one of two endpoints and remembers the token it was sent with.
 * A reply is dropped when the login has changed since, and the stored user is replaced only by a
 * complete record. Every callback may be empty, and signals are emitted after the callback.
 */
#include "api/services/ConfigService.h"

#include "api/network/HttpClient.h"
#include "api/network/LogMasker.h"
#include "api/security/TokenManager.h"
#include "api/storage/LocalStorage.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonParseError>

namespace Norvane::Api::Services {

namespace {

// Storage key for the compact JSON of the last accepted data object: handleConfigReply writes it
// and loadCachedConfig reads it at the next start.
const QString kCacheKey = QStringLiteral("cached_configs");
const QString kInvalidReply = QStringLiteral("响应数据无效");
const QString kLoginChanged = QStringLiteral("登录状态已变更");

// Shorthand for the shared HTTP client, used for every request and for switching API encryption.
Network::HttpClient *client()
{
    return Network::HttpClient::instance();
}

// A record counts as usable only with a positive id and a non-empty email; handleTrialReply uses
// this to decide whether the stored user may be overwritten.
bool isCompleteUser(const Models::User &user)
{
    return user.id > 0 && !user.email.isEmpty();
}

} // namespace

ConfigService *ConfigService::instance()
{
    // The function-local static is built on the first call, so the cached configuration is loaded
    // at that moment.
    static ConfigService service;
    return &service;
}

ConfigService::ConfigService()
{
    // Loading the cache first lets a restart apply the last known keys without waiting for the
    // network.
    loadCachedConfig();
    qDebug() << "[ConfigService] 初始化完成";
}

void ConfigService::loadCachedConfig()
{
    const QString text = Storage::LocalStorage::instance()->getString(kCacheKey);
    // No cache leaves m_config default-constructed and applies nothing.
    if (text.isEmpty())
        return;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    // Bad JSON or a non-object is logged and ignored, so m_config stays default and no keys are
    // changed.
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        qWarning() << "[ConfigService] 缓存的配置无效, 已忽略:" << error.errorString();
        return;
    }
    m_config = Models::SystemConfig::fromJson(document.object());
    // A configuration with no items counts as no usable cache: m_config keeps what fromJson gave,
    // but no key is passed on.
    if (m_config.items.isEmpty())
        return;
    applyEncryptionConfig();
    qDebug() << "[ConfigService] 从缓存加载配置成功";
}

void ConfigService::applyEncryptionConfig()
{
    Security::TokenManager *tokens = Security::TokenManager::instance();
    tokens->saveVpnEncryptConfig(m_config.vpnEncryptKey, m_config.vpnEncryptEnabled);
    // The key goes in as a one-value list; the masker drops empty values, so an empty key makes it
    // forget the LinkKey secret.
    Network::LogMasker::rememberSecrets(Network::LogMasker::Secret::LinkKey, {m_config.vpnEncryptKey});
    tokens->saveApiEncryptConfig(m_config.apiSecretKey, m_config.apiEncryptEnabled);
    client()->setApiEncryption(m_config.apiEncryptEnabled, m_config.apiSecretKey);
    qDebug() << "[ConfigService] 加密配置已应用"
             << "- VPN加密:" << m_config.vpnEncryptEnabled
             << "- API加密:" << m_config.apiEncryptEnabled;
}

void ConfigService::initialize(InitializeCallback callback)
{
    qDebug() << "[ConfigService] 开始初始化";
    // Adapts the three-argument config callback to a success flag alone; the message and the
    // configuration are dropped.
    getConfigs([callback = std::move(callback)](bool success, const QString &,
                                                const Models::SystemConfig &) {
        if (callback)
            callback(success);
    });
}

void ConfigService::getConfigs(ConfigCallback callback)
{
    qDebug() << "[ConfigService] 获取系统配置";
    // Capturing this relies on the service being the static instance from instance().
    client()->getNoAuth(QStringLiteral("configs"),
                        [this, callback = std::move(callback)](const Network::ApiResponse &response) {
                            handleConfigReply(response, callback);
                        });
}

void ConfigService::handleConfigReply(const Network::ApiResponse &response,
                                      const ConfigCallback &callback)
{
    const QJsonValue data = response.json.value(QStringLiteral("data"));
    // Both failures leave m_config, the cache and the encryption settings as they were.
    if (!response.isSuccess() || !data.isObject()) {
        QString failure = response.errorMessage();
        if (response.isSuccess()) {
            // Only a configuration object may replace what is in force.
            failure = kInvalidReply;
            qWarning() << "[ConfigService] 配置响应的data不是对象, 保留当前配置";
        }
        if (callback)
            callback(false, failure, Models::SystemConfig());
        qDebug() << "[ConfigService] 获取系统配置失败:" << failure;
        return;
    }

    const QJsonObject object = data.toObject();
    m_config = Models::SystemConfig::fromJson(object);
    // The object is stored as received, so the next start passes the same input through fromJson.
    Storage::LocalStorage::instance()->setString(
        kCacheKey, QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)));
    // Order on success: the configuration is replaced and cached, the keys are applied, then
    // maintenanceModeEntered, the callback and configUpdated follow, so every receiver sees the
    // new m_config.
    applyEncryptionConfig();
    if (m_config.maintenanceMode)
        emit maintenanceModeEntered();
    if (callback)
        callback(true, QStringLiteral("获取成功"), m_config);
    emit configUpdated(m_config);
    qDebug() << "[ConfigService] 系统配置获取成功, 应用名:" << m_config.appName;
}

void ConfigService::getTrialStatus(TrialStatusCallback callback)
{
    qDebug() << "[ConfigService] 获取体验状态";
    client()->get(QStringLiteral("trial/status"),
                  [callback = std::move(callback)](const Network::ApiResponse &response) {
                      if (!callback)
                          return;
                      // Data that is not an object becomes an empty object through toObject before
                      // fromJson.
                      if (response.isSuccess())
                          callback(true, QStringLiteral("获取成功"),
                                   Models::TrialStatus::fromJson(
                                       response.json.value(QStringLiteral("data")).toObject()));
                      else
                          callback(false, response.errorMessage(), Models::TrialStatus());
                  });
}

void ConfigService::activateFreeTrial(UserCallback callback)
{
    // The static texts are built once and shared by every call; only the endpoint decides which
    // trial is activated.
    static const TrialTexts texts{"[ConfigService] 激活免费体验", "[ConfigService] 免费体验激活成功",
                                  "[ConfigService] 激活免费体验失败:"};
    activateTrial(QStringLiteral("trial/activate-free"), texts, std::move(callback));
}

void ConfigService::activateVipTrial(UserCallback callback)
{
    static const TrialTexts texts{"[ConfigService] 激活VIP体验", "[ConfigService] VIP体验激活成功",
                                  "[ConfigService] 激活VIP体验失败:"};
    activateTrial(QStringLiteral("trial/activate-vip"), texts, std::move(callback));
}

void ConfigService::activateTrial(const QString &endpoint, const TrialTexts &texts,
                                  UserCallback callback)
{
    qDebug() << texts.started;
    // The token at send time is kept so the reply can be matched to the login that made the
    // request.
    const QString sentToken = client()->authToken();
    client()->post(endpoint, QJsonObject(),
                   [this, sentToken, texts,
                    callback = std::move(callback)](const Network::ApiResponse &response) {
                       handleTrialReply(response, sentToken, texts, callback);
                   });
}

void ConfigService::handleTrialReply(const Network::ApiResponse &response, const QString &sentToken,
                                     const TrialTexts &texts, const UserCallback &callback)
{
    // The token is compared with the token manager's current one; for example, a logout before the
    // reply arrives makes them differ, and the record is then not saved.
    if (sentToken != Security::TokenManager::instance()->token()) {
        // Logged out or in as someone else meanwhile: this record belongs to an ended login.
        qWarning() << "[ConfigService] 登录状态已变更, 丢弃过期的体验激活响应";
        if (callback)
            callback(false, kLoginChanged, Models::User());
        qDebug() << texts.failed << kLoginChanged;
        return;
    }

    // Parsed before the success check because the same record decides both paths.
    const Models::User user =
        Models::User::fromJson(response.json.value(QStringLiteral("data")).toObject());
    if (response.isSuccess() && isCompleteUser(user)) {
        // Saved before the callback and trialActivated run, so their receivers already see the
        // stored user.
        Security::TokenManager::instance()->saveUser(user);
        if (callback)
            callback(true, response.json.value(QStringLiteral("message")).toString(), user);
        emit trialActivated(user);
        qDebug() << texts.succeeded;
        return;
    }

    // A transport or server failure passes its own message; a success whose record is incomplete
    // is reported as invalid data.
    QString failure = response.errorMessage();
    if (response.isSuccess()) {
        // A reply without a usable record must not replace the stored user.
        failure = kInvalidReply;
        qWarning() << "[ConfigService] 体验激活响应数据无效, 保留已存储的用户";
    }
    if (callback)
        callback(false, failure, Models::User());
    qDebug() << texts.failed << failure;
}

} // namespace Norvane::Api::Services
