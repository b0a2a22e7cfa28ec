/*
 * Exercises the JSON readers of the configuration models. ConfigItem::fromJson turns one typed
 * item into a value. SystemConfig::fromJson collects object members into items, then feeds both
 * the named fields and the getBool/getInt/getString getters. TrialStatus::fromJson reads nested
 * trial and VIP blocks. Each slot ending in _data supplies rows to the slot of the same name,
 * which QtTest runs once per row; the range tests also capture log output and check the
 * out-of-range message next to the value.
 */
#include "api/models/ConfigItem.h"
#include "api/models/SystemConfig.h"
#include "api/models/TrialStatus.h"
#include "api/models/User.h"
#include "support/LogCapture.h"

#include <QJsonDocument>
#include <QtTest>

using Norvane::Api::Models::ConfigItem;
using Norvane::Api::Models::SystemConfig;
using Norvane::Api::Models::TrialStatus;
using Norvane::Api::Models::User;

namespace {

// Gives an empty object when the text is not valid JSON or its root is not an object, so a
// malformed row shows up as missing data.
QJsonObject parse(const QByteArray &text)
{
    return QJsonDocument::fromJson(text).object();
}

// The named setting a configuration key feeds, read back from the record's field.
QVariant namedSetting(const SystemConfig &c, const QString &key)
{
    // Rebuilt from the current field values on each call; a key not listed here gives an invalid
    // QVariant, which compares unequal to any expected value, so such a row fails rather than
    // passing.
    const QMap<QString, QVariant> fields{
        {"app_name", c.appName},
        {"app_version", c.appVersion},
        {"site_name", c.siteName},
        {"free_trial_enabled", c.freeTrialEnabled},
        {"free_trial_duration", c.freeTrialDuration},
        {"free_trial_max_count", c.freeTrialMaxCount},
        {"vip_trial_enabled", c.vipTrialEnabled},
        {"vip_trial_duration", c.vipTrialDuration},
        {"maintenance_mode", c.maintenanceMode},
        {"enable_registration", c.enableRegistration},
        {"max_devices", c.maxDevices},
        {"free_max_devices", c.freeMaxDevices},
        {"vpn_encrypt_enabled", c.vpnEncryptEnabled},
        {"vpn_encrypt_key", c.vpnEncryptKey},
        {"api_encrypt_enabled", c.apiEncryptEnabled},
        {"api_secret_key", c.apiSecretKey},
        {"tls_cert_pinning_enabled", c.tlsCertPinningEnabled},
        {"tls_cert_fingerprints", c.tlsCertFingerprints},
        {"download_file_android", c.downloadFileAndroid},
        {"download_file_ios", c.downloadFileIos},
        {"download_file_windows", c.downloadFileWindows},
        {"download_file_macos", c.downloadFileMacos},
    };
    return fields.value(key);
}

} // namespace

class TestSystemConfig : public QObject
{
    Q_OBJECT

private slots:
    void configItemValueFollowsType_data();
    void configItemValueFollowsType();
    void configItemReadsTexts();
    void newRecordDefaults();
    void emptyDataGivesReadDefaults();
    void namedSettingFromItems_data();
    void namedSettingFromItems();
    void onlyObjectMembersBecomeItems();
    void gettersUseDefaultForAbsentKey();
    void newTrialStatusIsEmpty();
    void trialStatusReadsEveryMember();
    void trialNotObjectStillReadsVipAndStatus();
    void intSettingOutOfRange_data();
    void intSettingOutOfRange();
    void trialStatusNumbersOutOfRange_data();
    void trialStatusNumbersOutOfRange();
};

// A value is kept only when its JSON kind matches the declared type; otherwise it becomes that
// type's empty value (false, 0.0, empty object). A missing type, or one that differs only in case,
// yields an empty string.
void TestSystemConfig::configItemValueFollowsType_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QVariant>("expected");

    QTest::newRow("boolean true") << QByteArray(R"({"type": "boolean", "value": true})") << QVariant(true);
    QTest::newRow("boolean from text") << QByteArray(R"({"type": "boolean", "value": "true"})") << QVariant(false);
    QTest::newRow("boolean from number") << QByteArray(R"({"type": "boolean", "value": 1})") << QVariant(false);
    QTest::newRow("number") << QByteArray(R"({"type": "number", "value": 2.5})") << QVariant(2.5);
    QTest::newRow("number from text") << QByteArray(R"({"type": "number", "value": "5"})") << QVariant(0.0);
    QTest::newRow("json object") << QByteArray(R"({"type": "json", "value": {"a": 1}})")
                                 << QVariant(QJsonObject{{"a", 1}});
    QTest::newRow("json from array") << QByteArray(R"({"type": "json", "value": [1]})") << QVariant(QJsonObject());
    QTest::newRow("string") << QByteArray(R"({"type": "string", "value": "abc"})") << QVariant(QString("abc"));
    QTest::newRow("no type, number value") << QByteArray(R"({"value": 3})") << QVariant(QString());
    QTest::newRow("Boolean is not boolean") << QByteArray(R"({"type": "Boolean", "value": true})")
                                            << QVariant(QString());
}

void TestSystemConfig::configItemValueFollowsType()
{
    QFETCH(QByteArray, json);
    QFETCH(QVariant, expected);

    const ConfigItem item = ConfigItem::fromJson(parse(json));
    // The type is checked first so a row fails when the content matches but the stored type is
    // wrong.
    QCOMPARE(item.value.metaType(), expected.metaType());
    QCOMPARE(item.value, expected);
}

void TestSystemConfig::configItemReadsTexts()
{
    // The name is non-ASCII to check Unicode text survives, and description holds a number, which
    // the reader leaves empty instead of converting.
    const ConfigItem item = ConfigItem::fromJson(
        parse(R"({"name": "应用名", "description": 7, "type": "string", "value": "x"})"));
    QCOMPARE(item.name, QString("应用名"));
    QVERIFY(item.description.isEmpty());
    QCOMPARE(item.type, QString("string"));
}

void TestSystemConfig::newRecordDefaults()
{
    // A default-constructed record has empty texts but already carries the non-text defaults:
    // registration on, 3 devices, 1 free device.
    const SystemConfig config;
    QVERIFY(config.appName.isEmpty());
    QVERIFY(config.appVersion.isEmpty());
    QVERIFY(config.siteName.isEmpty());
    QVERIFY(config.enableRegistration);
    QCOMPARE(config.maxDevices, 3);
    QCOMPARE(config.freeMaxDevices, 1);
    QVERIFY(!config.maintenanceMode);
    QVERIFY(config.items.isEmpty());
}

void TestSystemConfig::emptyDataGivesReadDefaults()
{
    // Unlike the constructor, fromJson on an empty object fills the app name, version and site
    // name with built-in texts, while flags stay off and the key and item map stay empty.
    const SystemConfig config = SystemConfig::fromJson(QJsonObject());
    QCOMPARE(config.appName, QStringLiteral("Norvane加速器"));
    QCOMPARE(config.appVersion, QString("1.0.0"));
    QCOMPARE(config.siteName, QString("Norvane VPN"));
    QVERIFY(config.enableRegistration);
    QCOMPARE(config.maxDevices, 3);
    QCOMPARE(config.freeMaxDevices, 1);
    QVERIFY(!config.freeTrialEnabled);
    QVERIFY(!config.maintenanceMode);
    QVERIFY(!config.apiEncryptEnabled);
    QVERIFY(config.vpnEncryptKey.isEmpty());
    QVERIFY(config.items.isEmpty());
}

// Each row wraps one item under its key; the first block checks that each listed key reaches its
// own field, the second how mismatched or falsy values interact with defaults.
void TestSystemConfig::namedSettingFromItems_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QByteArray>("item");
    QTest::addColumn<QVariant>("expected");

    const QByteArray text = R"({"type": "string", "value": "v"})";
    const QByteArray on = R"({"type": "boolean", "value": true})";
    const QByteArray seven = R"({"type": "number", "value": 7})";

    // Every key reaches its own field.
    QTest::newRow("app_name") << "app_name" << text << QVariant("v");
    QTest::newRow("app_version") << "app_version" << text << QVariant("v");
    QTest::newRow("site_name") << "site_name" << text << QVariant("v");
    QTest::newRow("free_trial_enabled") << "free_trial_enabled" << on << QVariant(true);
    QTest::newRow("free_trial_duration") << "free_trial_duration" << seven << QVariant(7);
    QTest::newRow("free_trial_max_count") << "free_trial_max_count" << seven << QVariant(7);
    QTest::newRow("vip_trial_enabled") << "vip_trial_enabled" << on << QVariant(true);
    QTest::newRow("vip_trial_duration") << "vip_trial_duration" << seven << QVariant(7);
    QTest::newRow("maintenance_mode") << "maintenance_mode" << on << QVariant(true);
    QTest::newRow("free_max_devices") << "free_max_devices" << seven << QVariant(7);
    QTest::newRow("vpn_encrypt_enabled") << "vpn_encrypt_enabled" << on << QVariant(true);
    QTest::newRow("vpn_encrypt_key") << "vpn_encrypt_key" << text << QVariant("v");
    QTest::newRow("api_encrypt_enabled") << "api_encrypt_enabled" << on << QVariant(true);
    QTest::newRow("api_secret_key") << "api_secret_key" << text << QVariant("v");
    QTest::newRow("tls_cert_pinning_enabled") << "tls_cert_pinning_enabled" << on << QVariant(true);
    QTest::newRow("tls_cert_fingerprints") << "tls_cert_fingerprints" << text << QVariant("v");
    QTest::newRow("download_file_android") << "download_file_android" << text << QVariant("v");
    QTest::newRow("download_file_ios") << "download_file_ios" << text << QVariant("v");
    QTest::newRow("download_file_windows") << "download_file_windows" << text << QVariant("v");
    QTest::newRow("download_file_macos") << "download_file_macos" << text << QVariant("v");

    // Present false or 0 overrides a default; an empty text does not.
    QTest::newRow("max_devices 5") << "max_devices" << QByteArray(R"({"type": "number", "value": 5})") << QVariant(5);
    // 0 replaces the default of 3, so presence of the item, not its truthiness, decides the
    // override.
    QTest::newRow("max_devices 0") << "max_devices" << QByteArray(R"({"type": "number", "value": 0})") << QVariant(0);
    // A string item that does not parse as a number still overrides the int field, giving 0 rather
    // than 3.
    QTest::newRow("max_devices non-numeric text")
        << "max_devices" << QByteArray(R"({"type": "string", "value": "many"})") << QVariant(0);
    QTest::newRow("enable_registration false")
        << "enable_registration" << QByteArray(R"({"type": "boolean", "value": false})") << QVariant(false);
    // Type Boolean is not recognized, so the item value is an empty string, which reads as false
    // and overrides the true default.
    QTest::newRow("enable_registration Boolean")
        << "enable_registration" << QByteArray(R"({"type": "Boolean", "value": true})") << QVariant(false);
    // A number item feeding a boolean field is converted: 2 reads as true.
    QTest::newRow("maintenance_mode number 2")
        << "maintenance_mode" << QByteArray(R"({"type": "number", "value": 2})") << QVariant(true);
    // An empty string keeps the built-in name default instead of overriding it.
    QTest::newRow("app_name empty text")
        << "app_name" << QByteArray(R"({"type": "string", "value": ""})") << QVariant(QStringLiteral("Norvane加速器"));
    // A boolean item feeding a text field becomes the text false.
    QTest::newRow("app_version boolean")
        << "app_version" << QByteArray(R"({"type": "boolean", "value": false})") << QVariant("false");
    // A JSON object does not feed a text field, so the site name default stays.
    QTest::newRow("site_name json object")
        << "site_name" << QByteArray(R"({"type": "json", "value": {"a": 1}})") << QVariant("Norvane VPN");
}

void TestSystemConfig::namedSettingFromItems()
{
    QFETCH(QString, key);
    QFETCH(QByteArray, item);
    QFETCH(QVariant, expected);

    // The key serves both as the member name and to read the field back, so one row checks the
    // item map and the field together.
    const SystemConfig config = SystemConfig::fromJson(QJsonObject{{key, parse(item)}});
    QVERIFY(config.items.contains(key));
    QCOMPARE(namedSetting(config, key), expected);
}

void TestSystemConfig::onlyObjectMembersBecomeItems()
{
    // Members holding plain strings or numbers are ignored entirely: they neither become items nor
    // change fields, so only the object member counts.
    const SystemConfig config = SystemConfig::fromJson(parse(R"({
        "app_name": "Plain",
        "max_devices": 9,
        "site_name": {"type": "string", "value": "Site"}})"));
    QCOMPARE(config.items.keys(), QStringList{"site_name"});
    QCOMPARE(config.appName, QStringLiteral("Norvane加速器"));
    QCOMPARE(config.maxDevices, 3);
    QCOMPARE(config.siteName, QString("Site"));
}

void TestSystemConfig::gettersUseDefaultForAbsentKey()
{
    // The item holding number 0 is present, so each getter converts it instead of returning its
    // default, while the absent key returns whatever default is passed.
    const SystemConfig config = SystemConfig::fromJson(parse(R"({"k": {"type": "number", "value": 0}})"));
    QCOMPARE(config.getBool("absent", true), true);
    QCOMPARE(config.getInt("absent", 11), 11);
    QCOMPARE(config.getString("absent", "fallback"), QString("fallback"));
    QCOMPARE(config.getBool("k", true), false);
    QCOMPARE(config.getInt("k", 11), 0);
    // The number 0 read as text gives 0 with no decimal part.
    QCOMPARE(config.getString("k", "fallback"), QString("0"));
}

void TestSystemConfig::newTrialStatusIsEmpty()
{
    // Empty input leaves every nested field at false, zero or empty.
    const TrialStatus status = TrialStatus::fromJson(QJsonObject());
    QVERIFY(!status.trial.enabled);
    QVERIFY(!status.trial.available);
    QVERIFY(!status.trial.used);
    QVERIFY(status.trial.expiresAt.isEmpty());
    QCOMPARE(status.trial.hoursTotal, 0);
    QCOMPARE(status.trial.hoursUsed, 0.0);
    QCOMPARE(status.trial.hoursRemaining, 0.0);
    QVERIFY(!status.vip.enabled);
    QVERIFY(!status.vip.isVip);
    QVERIFY(status.vip.expiresAt.isEmpty());
    QCOMPARE(status.vip.daysRemaining, 0);
    QVERIFY(status.accountStatus.isEmpty());
}

void TestSystemConfig::trialStatusReadsEveryMember()
{
    // Fractional hours are kept as doubles while hours_total and days_remaining are ints; the
    // timestamp strings are kept verbatim rather than parsed.
    const TrialStatus status = TrialStatus::fromJson(parse(R"({
        "trial": {"enabled": true, "available": true, "used": true,
                  "expires_at": "2030-01-01T00:00:00.123+08:00",
                  "hours_total": 2, "hours_used": 0.5, "hours_remaining": 1.5},
        "vip": {"enabled": true, "is_vip": true, "expires_at": "2031-01-01", "days_remaining": 30},
        "account_status": "active"})"));
    QVERIFY(status.trial.enabled);
    QVERIFY(status.trial.available);
    QVERIFY(status.trial.used);
    QCOMPARE(status.trial.expiresAt, QString("2030-01-01T00:00:00.123+08:00"));
    QCOMPARE(status.trial.hoursTotal, 2);
    QCOMPARE(status.trial.hoursUsed, 0.5);
    QCOMPARE(status.trial.hoursRemaining, 1.5);
    QVERIFY(status.vip.enabled);
    QVERIFY(status.vip.isVip);
    QCOMPARE(status.vip.expiresAt, QString("2031-01-01"));
    QCOMPARE(status.vip.daysRemaining, 30);
    QCOMPARE(status.accountStatus, QString("active"));
}

void TestSystemConfig::trialNotObjectStillReadsVipAndStatus()
{
    // A trial member that is a string is skipped, leaving trial defaults, while vip and
    // account_status are still read; enabled given as 1 is not a JSON bool so it reads false, and
    // a null expiry reads as empty.
    const TrialStatus status = TrialStatus::fromJson(parse(R"({
        "trial": "enabled",
        "vip": {"enabled": 1, "is_vip": true, "expires_at": null, "days_remaining": 3},
        "account_status": "suspended"})"));
    QVERIFY(!status.trial.enabled);
    QVERIFY(!status.trial.available);
    QCOMPARE(status.trial.hoursTotal, 0);
    QVERIFY(!status.vip.enabled);
    QVERIFY(status.vip.isVip);
    QVERIFY(status.vip.expiresAt.isEmpty());
    QCOMPARE(status.vip.daysRemaining, 3);
    QCOMPARE(status.accountStatus, QString("suspended"));
}

void TestSystemConfig::intSettingOutOfRange_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<int>("expected");
    QTest::addColumn<bool>("logged");

    // A number is rounded to the nearest int; one that would round beyond the range would wrap.
    QTest::newRow("1e10 hours") << QByteArray("1e10") << 7 << true;
    QTest::newRow("1e300 hours") << QByteArray("1e300") << 7 << true;
    QTest::newRow("-1e300 hours") << QByteArray("-1e300") << 7 << true;
    // 2147483647.5 rounds up to 2147483648, one past the int maximum, so it is rejected; the .4
    // row rounds down to the maximum and is accepted silently.
    QTest::newRow("rounds past the top") << QByteArray("2147483647.5") << 7 << true;
    QTest::newRow("rounds to the top") << QByteArray("2147483647.4") << 2147483647 << false;
    // Written as -2147483647 - 1 because the literal 2147483648 is not an int and the column needs
    // an int; .4 rounds back to the minimum.
    QTest::newRow("rounds to the bottom") << QByteArray("-2147483648.4") << -2147483647 - 1 << false;
    // Halves round away from zero: 2.5 gives 3.
    QTest::newRow("fraction rounded") << QByteArray("2.5") << 3 << false;
}

void TestSystemConfig::intSettingOutOfRange()
{
    QFETCH(QByteArray, value);
    // Created before parsing so log lines written during fromJson fall within its lifetime.
    LogCapture log;
    const SystemConfig config = SystemConfig::fromJson(
        parse(R"({"free_trial_duration": {"type": "number", "value": )" + value + "}}"));
    // QTEST compares against the named column of the current row.
    QTEST(config.getInt("free_trial_duration", 7), "expected");
    // The message quotes the key; the logged column says whether it must appear.
    QTEST(log.contains("[SystemConfig] 数值超出范围: \"free_trial_duration\""), "logged");
}

void TestSystemConfig::trialStatusNumbersOutOfRange_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("key");
    QTest::addColumn<double>("expected");

    // Hours beyond the allowed maximum are clamped to User::kMaxTrialHours rather than dropped.
    QTest::newRow("1e9 hours left") << QByteArray(R"({"trial": {"hours_remaining": 1e9}})") << "hours_remaining"
                                    << User::kMaxTrialHours;
    QTest::newRow("1e300 hours used") << QByteArray(R"({"trial": {"hours_used": 1e300}})") << "hours_used"
                                      << User::kMaxTrialHours;
    // hours_total is an int, and a value past int range falls back to 0 instead of being clamped.
    QTest::newRow("hours total beyond int") << QByteArray(R"({"trial": {"hours_total": 1e10}})") << "hours_total"
                                            << 0.0;
    // A negative day count is raised to 0.
    QTest::newRow("negative VIP days") << QByteArray(R"({"vip": {"days_remaining": -3}})") << "days_remaining"
                                       << 0.0;
}

void TestSystemConfig::trialStatusNumbersOutOfRange()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, key);
    LogCapture log;
    const TrialStatus status = TrialStatus::fromJson(parse(json));
    // Int fields are widened to double so one expected column serves all four keys.
    const QMap<QString, double> read{{"hours_remaining", status.trial.hoursRemaining},
                                     {"hours_used", status.trial.hoursUsed},
                                     {"hours_total", status.trial.hoursTotal},
                                     {"days_remaining", status.vip.daysRemaining}};
    QTEST(read.value(key), "expected");
    // Exactly one message per bad value; the trailing space ends the key so a longer key sharing
    // the prefix is not counted.
    QCOMPARE(log.count("[TrialStatus] 数值超出范围: " + key + " "), 1);
}

// Builds a main that runs the tests under QCoreApplication without a GUI; the moc include is
// needed because the Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(TestSystemConfig)
#include "tst_systemconfig.moc"
