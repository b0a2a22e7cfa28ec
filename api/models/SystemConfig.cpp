/*
 * Turns the back end's configuration map into a SystemConfig. fromJson first copies each key whose
 * value is an object into items through ConfigItem::fromJson. It then fills the typed members by
 * looking keys up with getBool, getInt and getString, so those getters see only the entries stored
 * in that first pass. Each getter returns its default for an absent key. getString also returns it
 * for empty text, and getInt for a double outside the int range.
 */
#include "api/models/SystemConfig.h"

#include <QDebug>
#include <QJsonValue>

#include <limits>

namespace Norvane::Api::Models {

namespace {

// Held as doubles so getInt can compare a double item with the int bounds plus or minus a half
// without integer overflow. Both bounds are exact in a double.
constexpr double kLowestInt = std::numeric_limits<int>::min();
constexpr double kHighestInt = std::numeric_limits<int>::max();

} // namespace

SystemConfig SystemConfig::fromJson(const QJsonObject &data)
{
    SystemConfig config;
    for (auto it = data.constBegin(); it != data.constEnd(); ++it) {
        // Entries whose value is not an object, such as a bare number or string, are skipped and
        // later read as absent.
        if (it.value().isObject())
            config.items.insert(it.key(), ConfigItem::fromJson(it.value().toObject()));
    }

    // These lookups must follow the loop above: run before it, each member would get its default.
    config.appName = config.getString(QStringLiteral("app_name"), QStringLiteral("Norvane加速器"));
    config.appVersion = config.getString(QStringLiteral("app_version"), QStringLiteral("1.0.0"));
    config.siteName = config.getString(QStringLiteral("site_name"), QStringLiteral("Norvane VPN"));
    config.freeTrialEnabled = config.getBool(QStringLiteral("free_trial_enabled"), false);
    config.freeTrialDuration = config.getInt(QStringLiteral("free_trial_duration"), 0);
    config.freeTrialMaxCount = config.getInt(QStringLiteral("free_trial_max_count"), 0);
    config.vipTrialEnabled = config.getBool(QStringLiteral("vip_trial_enabled"), false);
    config.vipTrialDuration = config.getInt(QStringLiteral("vip_trial_duration"), 0);
    config.maintenanceMode = config.getBool(QStringLiteral("maintenance_mode"), false);
    config.enableRegistration = config.getBool(QStringLiteral("enable_registration"), true);
    config.maxDevices = config.getInt(QStringLiteral("max_devices"), 3);
    config.freeMaxDevices = config.getInt(QStringLiteral("free_max_devices"), 1);
    config.vpnEncryptEnabled = config.getBool(QStringLiteral("vpn_encrypt_enabled"), false);
    // Through getString, an empty key configured on the server reads as a null QString, the same
    // as a missing key.
    config.vpnEncryptKey = config.getString(QStringLiteral("vpn_encrypt_key"), QString());
    config.apiEncryptEnabled = config.getBool(QStringLiteral("api_encrypt_enabled"), false);
    config.apiSecretKey = config.getString(QStringLiteral("api_secret_key"), QString());
    config.tlsCertPinningEnabled = config.getBool(QStringLiteral("tls_cert_pinning_enabled"), false);
    config.tlsCertFingerprints = config.getString(QStringLiteral("tls_cert_fingerprints"), QString());
    config.downloadFileAndroid = config.getString(QStringLiteral("download_file_android"), QString());
    config.downloadFileIos = config.getString(QStringLiteral("download_file_ios"), QString());
    config.downloadFileWindows = config.getString(QStringLiteral("download_file_windows"), QString());
    config.downloadFileMacos = config.getString(QStringLiteral("download_file_macos"), QString());
    return config;
}

bool SystemConfig::getBool(const QString &key, bool defaultValue) const
{
    const auto it = items.constFind(key);
    // A present key ignores the default. An item whose value cannot convert to bool gives false
    // even where the default is true, as for enable_registration.
    return it == items.constEnd() ? defaultValue : it->value.toBool();
}

int SystemConfig::getInt(const QString &key, int defaultValue) const
{
    const auto it = items.constFind(key);
    if (it == items.constEnd())
        return defaultValue;
    // A number item is rounded to the nearest int; one that would round beyond the int range
    // (it would wrap) gives the default instead.
    if (it->value.typeId() == QMetaType::Double) {
        const double number = it->value.toDouble();
        // The negated test also sends NaN to the default, since each comparison with NaN is false.
        // For example, 2147483647.6 is not below 2147483647.5 and gives the default, while
        // 2147483647.4 passes.
        if (!(number > kLowestInt - 0.5 && number < kHighestInt + 0.5)) {
            qWarning() << "[SystemConfig] 数值超出范围:" << key << number << "改用" << defaultValue;
            return defaultValue;
        }
    }
    // Values that are not doubles go straight to toInt, which gives 0, not the default, for one
    // that cannot convert.
    return it->value.toInt();
}

// Unlike the other getters, an empty text counts as "not configured".
QString SystemConfig::getString(const QString &key, const QString &defaultValue) const
{
    const auto it = items.constFind(key);
    if (it == items.constEnd())
        return defaultValue;
    const QString text = it->value.toString();
    return text.isEmpty() ? defaultValue : text;
}

} // namespace Norvane::Api::Models
