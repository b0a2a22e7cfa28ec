/*
 * Tests for User::fromJson and User::toJson, run in order by QtTest with each _data slot feeding
 * rows to the slot of the same name. The tests cover reading every member, keeping defaults when a
 * member has the wrong JSON type, a round trip through compact JSON text, dates written without
 * fractions, stats written as null, how a zone in date text is read, isVipActive, and numbers that
 * are clamped or refused. The range tests wrap the call in a LogCapture and count the warning
 * lines it records. The two helpers turn JSON text into an object and build clock text relative to
 * the time of the run.
 */
#include "api/models/User.h"
#include "support/LogCapture.h"

#include <QJsonDocument>
#include <QtTest>

using Norvane::Api::Models::User;

namespace {

// Text that is not valid JSON, or whose top level is not an object, gives an empty object. The
// tests that need input assert that the object is not empty, so a typo in a row cannot pass by
// matching the default record.
QJsonObject parse(const QByteArray &text)
{
    return QJsonDocument::fromJson(text).object();
}

// Clock time of "now + offset" in UTC, written without a zone so a test can append one.
QString utcClockText(qint64 secondsFromNow)
{
    // The same clock text names a different instant for each suffix a row appends. For example,
    // now + 4 h read with "+08:00" is that clock minus 8 h, which is now − 4 h and so already
    // past.
    return QDateTime::currentDateTimeUtc().addSecs(secondsFromNow).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
}

} // namespace

class TestUser : public QObject
{
    Q_OBJECT

private slots:
    void emptyObjectGivesDefaultRecord();
    void parsesEveryMember();
    void mistypedMembersKeepDefaults_data();
    void mistypedMembersKeepDefaults();
    void roundTripKeepsEveryField();
    void writesDatesWithoutFraction();
    void statsNullOnlyWhenAllZero_data();
    void statsNullOnlyWhenAllZero();
    void zoneOfDateTextIsHonoured();
    void isVipActive_data();
    void isVipActive();
    void numbersOutOfRangeAreClampedOrRefused_data();
    void numbersOutOfRangeAreClampedOrRefused();
    void largestNumbersInRangeAreKept();
};

void TestUser::emptyObjectGivesDefaultRecord()
{
    const User user = User::fromJson(QJsonObject());
    QCOMPARE(user.id, 0);
    QVERIFY(user.email.isEmpty());
    QVERIFY(!user.vipExpiresAt.isValid());
    QVERIFY(!user.createdAt.isValid());

    const QJsonObject json = user.toJson();
    QVERIFY(json.value("vip_expires_at").isNull());
    QVERIFY(json.value("trial_expires_at").isNull());
    QVERIFY(json.value("stats").isNull());
    QVERIFY(!json.contains("created_at"));
    QCOMPARE(json.value("id"), QJsonValue(0));
    QCOMPARE(json.value("email"), QJsonValue(""));
    QCOMPARE(json.value("name"), QJsonValue(""));
    QCOMPARE(json.value("status"), QJsonValue(""));
    QCOMPARE(json.value("is_vip"), QJsonValue(false));
    QCOMPARE(json.value("trial_used"), QJsonValue(false));
    QCOMPARE(json.value("trial_hours_total"), QJsonValue(0));
    QCOMPARE(json.value("trial_hours_used"), QJsonValue(0.0));
    QCOMPARE(json.value("trial_hours_remaining"), QJsonValue(0.0));
    // Twelve keys, exactly the ones checked above: created_at is left out rather than written as
    // null, and no other key is written.
    QCOMPARE(json.size(), 12);
}

void TestUser::parsesEveryMember()
{
    const User user = User::fromJson(parse(R"({
        "id": 42, "email": "a@b.c", "name": "Ann", "status": "active",
        "is_vip": true, "vip_expires_at": "2031-02-03T04:05:06.789Z",
        "trial_used": true, "trial_expires_at": "2030-01-01T08:00:00+08:00",
        "trial_hours_total": 24, "trial_hours_used": 1.5, "trial_hours_remaining": 22.5,
        "created_at": "2024-06-01T12:00:00Z",
        "stats": {"total_upload": 5000000000, "total_download": 7, "total_time": 3600}
    })"));

    QCOMPARE(user.id, 42);
    QCOMPARE(user.email, QString("a@b.c"));
    QCOMPARE(user.name, QString("Ann"));
    QCOMPARE(user.status, QString("active"));
    QVERIFY(user.isVip);
    QCOMPARE(user.vipExpiresAt, QDateTime(QDate(2031, 2, 3), QTime(4, 5, 6, 789), Qt::UTC));
    QVERIFY(user.trialUsed);
    // 08:00 at +08:00 is midnight UTC, and QDateTime equality compares instants, so the UTC value
    // on the right matches.
    QCOMPARE(user.trialExpiresAt, QDateTime(QDate(2030, 1, 1), QTime(0, 0), Qt::UTC));
    QCOMPARE(user.trialHoursTotal, 24);
    QCOMPARE(user.trialHoursUsed, 1.5);
    QCOMPARE(user.trialHoursRemaining, 22.5);
    QCOMPARE(user.createdAt, QDateTime(QDate(2024, 6, 1), QTime(12, 0), Qt::UTC));
    // 5000000000 is above 2^31, so totalUpload has to hold it in 64 bits.
    QCOMPARE(user.stats.totalUpload, Q_INT64_C(5000000000));
    QCOMPARE(user.stats.totalDownload, Q_INT64_C(7));
    QCOMPARE(user.stats.totalTime, 3600);
}

// Each row has one member with the wrong JSON type, a null, a number that is not whole, or date
// text that cannot be parsed. A bool written as 1 or as "true" is not accepted as a bool.
void TestUser::mistypedMembersKeepDefaults_data()
{
    QTest::addColumn<QByteArray>("json");

    QTest::newRow("id as text") << QByteArray(R"({"id": "5"})");
    QTest::newRow("id not whole") << QByteArray(R"({"id": 1.5})");
    QTest::newRow("email as number") << QByteArray(R"({"email": 5})");
    QTest::newRow("is_vip as number") << QByteArray(R"({"is_vip": 1})");
    QTest::newRow("is_vip as text") << QByteArray(R"({"is_vip": "true"})");
    QTest::newRow("vip expiry null") << QByteArray(R"({"vip_expires_at": null})");
    QTest::newRow("vip expiry number") << QByteArray(R"({"vip_expires_at": 1700000000})");
    QTest::newRow("vip expiry unparsable") << QByteArray(R"({"vip_expires_at": "tomorrow"})");
    QTest::newRow("trial expiry null") << QByteArray(R"({"trial_expires_at": null})");
    QTest::newRow("created_at null") << QByteArray(R"({"created_at": null})");
    QTest::newRow("hours total not whole") << QByteArray(R"({"trial_hours_total": 2.5})");
    QTest::newRow("hours used as text") << QByteArray(R"({"trial_hours_used": "1.5"})");
    QTest::newRow("stats as array") << QByteArray(R"({"stats": [1, 2, 3]})");
    QTest::newRow("stats as text") << QByteArray(R"({"stats": "100"})");
    QTest::newRow("stats members as text") << QByteArray(R"({"stats": {"total_upload": "100", "total_download": true, "total_time": "9"}})");
}

void TestUser::mistypedMembersKeepDefaults()
{
    QFETCH(QByteArray, json);
    const QJsonObject input = parse(json);
    QVERIFY(!input.isEmpty());
    // Comparing the whole written object with a default record shows any member that took a value
    // from the bad input.
    QCOMPARE(User::fromJson(input).toJson(), User().toJson());
}

// The non-ASCII name checks that text survives the trip through compact UTF-8. The three dates
// carry UTC, a fixed +08:00 offset and local time.
void TestUser::roundTripKeepsEveryField()
{
    User user;
    user.id = 7;
    user.email = "x@y.z";
    user.name = "名字";
    user.status = "suspended";
    user.isVip = true;
    user.vipExpiresAt = QDateTime(QDate(2032, 3, 4), QTime(5, 6, 7, 890), Qt::UTC);
    user.trialUsed = true;
    user.trialExpiresAt = QDateTime(QDate(2029, 12, 31), QTime(23, 59, 58), Qt::OffsetFromUTC, 8 * 3600);
    user.trialHoursTotal = 48;
    user.trialHoursUsed = 0.25;
    user.trialHoursRemaining = 47.75;
    user.createdAt = QDateTime(QDate(2023, 1, 2), QTime(3, 4, 5), Qt::LocalTime);
    user.stats = {Q_INT64_C(9000000000), Q_INT64_C(123), 45};

    const QByteArray text = QJsonDocument(user.toJson()).toJson(QJsonDocument::Compact);
    const User back = User::fromJson(QJsonDocument::fromJson(text).object());

    QCOMPARE(back.id, user.id);
    QCOMPARE(back.email, user.email);
    QCOMPARE(back.name, user.name);
    QCOMPARE(back.status, user.status);
    QCOMPARE(back.isVip, user.isVip);
    // Compared in seconds because the .890 fraction is not written back, so the full values would
    // differ by 890 ms.
    QCOMPARE(back.vipExpiresAt.toSecsSinceEpoch(), user.vipExpiresAt.toSecsSinceEpoch());
    QCOMPARE(back.trialUsed, user.trialUsed);
    QCOMPARE(back.trialExpiresAt, user.trialExpiresAt);
    QCOMPARE(back.trialHoursTotal, user.trialHoursTotal);
    QCOMPARE(back.trialHoursUsed, user.trialHoursUsed);
    QCOMPARE(back.trialHoursRemaining, user.trialHoursRemaining);
    QCOMPARE(back.createdAt, user.createdAt);
    // Matching instants alone would also pass for a UTC value, so this checks that text without a
    // zone comes back as local time.
    QCOMPARE(back.createdAt.timeSpec(), Qt::LocalTime);
    QCOMPARE(back.stats.totalUpload, user.stats.totalUpload);
    QCOMPARE(back.stats.totalDownload, user.stats.totalDownload);
    QCOMPARE(back.stats.totalTime, user.stats.totalTime);
}

// The fraction .456 is dropped from all three dates, while each keeps its own suffix: Z, +08:00,
// or none for text without a zone.
void TestUser::writesDatesWithoutFraction()
{
    const User user = User::fromJson(parse(R"({
        "vip_expires_at": "2030-05-01T10:20:30.456Z",
        "trial_expires_at": "2030-05-01T10:20:30.456+08:00",
        "created_at": "2030-05-01T10:20:30"})"));
    const QJsonObject json = user.toJson();
    QCOMPARE(json.value("vip_expires_at").toString(), QString("2030-05-01T10:20:30Z"));
    QCOMPARE(json.value("trial_expires_at").toString(), QString("2030-05-01T10:20:30+08:00"));
    QCOMPARE(json.value("created_at").toString(), QString("2030-05-01T10:20:30"));
}

// By these rows, stats are written only when at least one of the three counters is above zero;
// negative values alone also give null.
void TestUser::statsNullOnlyWhenAllZero_data()
{
    QTest::addColumn<qint64>("upload");
    QTest::addColumn<qint64>("download");
    QTest::addColumn<int>("time");
    QTest::addColumn<bool>("written");

    QTest::newRow("all zero") << Q_INT64_C(0) << Q_INT64_C(0) << 0 << false;
    QTest::newRow("negative only") << Q_INT64_C(-1) << Q_INT64_C(-5) << -2 << false;
    QTest::newRow("upload only") << Q_INT64_C(1) << Q_INT64_C(0) << 0 << true;
    // 6000000000 is read back with toInteger, so a download count above 32 bits is written in
    // full.
    QTest::newRow("download only") << Q_INT64_C(0) << Q_INT64_C(6000000000) << 0 << true;
    QTest::newRow("time only") << Q_INT64_C(0) << Q_INT64_C(0) << 1 << true;
}

void TestUser::statsNullOnlyWhenAllZero()
{
    QFETCH(qint64, upload);
    QFETCH(qint64, download);
    QFETCH(int, time);
    QFETCH(bool, written);

    User user;
    user.stats = {upload, download, time};
    const QJsonValue stats = user.toJson().value("stats");
    if (!written) {
        QVERIFY(stats.isNull());
        return;
    }
    const QJsonObject object = stats.toObject();
    QCOMPARE(object.size(), 3);
    QCOMPARE(object.value("total_upload").toInteger(), upload);
    QCOMPARE(object.value("total_download").toInteger(), download);
    QCOMPARE(object.value("total_time").toInt(), time);
}

void TestUser::zoneOfDateTextIsHonoured()
{
    const User utc = User::fromJson(parse(R"({"vip_expires_at": "2030-01-01T12:00:00Z"})"));
    const User east = User::fromJson(parse(R"({"vip_expires_at": "2030-01-01T12:00:00+08:00"})"));
    const User local = User::fromJson(parse(R"({"vip_expires_at": "2030-01-01T12:00:00"})"));

    // 12:00Z minus 12:00+08:00 (04:00Z) is 8 h, or 28800 s, which shows the offset in the text is
    // applied.
    QCOMPARE(utc.vipExpiresAt.toSecsSinceEpoch() - east.vipExpiresAt.toSecsSinceEpoch(), 8 * 3600);
    QCOMPARE(local.vipExpiresAt.timeSpec(), Qt::LocalTime);
    QCOMPARE(local.vipExpiresAt, QDateTime(QDate(2030, 1, 1), QTime(12, 0), Qt::LocalTime));
}

// In these rows the record is active only with the flag and an expiry later than now. A missing
// expiry, one that cannot be parsed, or one read through a zone that puts it in the past all give
// false.
void TestUser::isVipActive_data()
{
    QTest::addColumn<bool>("isVip");
    QTest::addColumn<QString>("expiry");
    QTest::addColumn<bool>("active");

    const QString future = utcClockText(4 * 3600);
    QTest::newRow("flag, future Z") << true << future + "Z" << true;
    // The clock is now + 4 h in UTC, but read at +08:00 it is now − 4 h.
    QTest::newRow("flag, same clock +08:00 is past") << true << future + "+08:00" << false;
    QTest::newRow("flag, past") << true << utcClockText(-60) + "Z" << false;
    QTest::newRow("flag, no expiry") << true << QString() << false;
    QTest::newRow("flag, unparsable expiry") << true << QString("soon") << false;
    QTest::newRow("no flag, future") << false << utcClockText(365 * 24 * 3600) + "Z" << false;
}

void TestUser::isVipActive()
{
    QFETCH(bool, isVip);
    QFETCH(QString, expiry);
    QFETCH(bool, active);

    QJsonObject json{{"is_vip", isVip}};
    // An empty expiry leaves the key out altogether, as opposed to writing an empty string.
    if (!expiry.isEmpty())
        json.insert("vip_expires_at", expiry);
    QCOMPARE(User::fromJson(json).isVipActive(), active);
}

// Trial hours used and remaining are clamped to kMaxTrialHours; remaining may be clamped down to
// its negative. A negative hours-used value, and integers beyond their type or below zero, are
// refused and stay 0.
void TestUser::numbersOutOfRangeAreClampedOrRefused_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("key");
    QTest::addColumn<double>("expected");

    const double most = User::kMaxTrialHours;
    QTest::newRow("1e9 trial hours left") << QByteArray(R"({"trial_hours_remaining": 1e9})")
                                          << "trial_hours_remaining" << most;
    QTest::newRow("1e300 trial hours left") << QByteArray(R"({"trial_hours_remaining": 1e300})")
                                            << "trial_hours_remaining" << most;
    QTest::newRow("-1e300 trial hours left") << QByteArray(R"({"trial_hours_remaining": -1e300})")
                                             << "trial_hours_remaining" << -most;
    QTest::newRow("1e300 trial hours used") << QByteArray(R"({"trial_hours_used": 1e300})")
                                            << "trial_hours_used" << most;
    QTest::newRow("negative trial hours used") << QByteArray(R"({"trial_hours_used": -2})")
                                               << "trial_hours_used" << 0.0;
    QTest::newRow("trial hours total beyond int") << QByteArray(R"({"trial_hours_total": 1e10})")
                                                  << "trial_hours_total" << 0.0;
    QTest::newRow("negative trial hours total") << QByteArray(R"({"trial_hours_total": -3})")
                                                << "trial_hours_total" << 0.0;
    QTest::newRow("id beyond int") << QByteArray(R"({"id": 3000000000})") << "id" << 0.0;
    QTest::newRow("upload beyond 64 bits") << QByteArray(R"({"stats": {"total_upload": 1e300}})")
                                           << "total_upload" << 0.0;
    QTest::newRow("download of 2^63") << QByteArray(R"({"stats": {"total_download": 9223372036854775808}})")
                                      << "total_download" << 0.0;
    QTest::newRow("negative download") << QByteArray(R"({"stats": {"total_download": -5}})")
                                       << "total_download" << 0.0;
    QTest::newRow("total time beyond int") << QByteArray(R"({"stats": {"total_time": 1e10}})")
                                           << "total_time" << 0.0;
    QTest::newRow("negative total time") << QByteArray(R"({"stats": {"total_time": -1}})")
                                         << "total_time" << 0.0;
}

void TestUser::numbersOutOfRangeAreClampedOrRefused()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, key);
    QFETCH(double, expected);
    const QJsonObject input = parse(json);
    QVERIFY(!input.isEmpty());

    LogCapture log;
    const QJsonObject written = User::fromJson(input).toJson();
    const QJsonObject stats = written.value("stats").toObject();
    const QJsonValue value = written.contains(key) ? written.value(key) : stats.value(key);
    QCOMPARE(value.toDouble(), expected);
    // Each out-of-range value logs exactly one warning line, and that line names its key.
    QCOMPARE(log.count("[User] 数值超出范围: " + key + " "), 1);
}

// Values at the top of each range are kept and log nothing; this is the counterpart of the refusal
// rows above.
void TestUser::largestNumbersInRangeAreKept()
{
    const QJsonObject input = parse(R"({"id": 2147483647, "trial_hours_total": 2147483647,
        "trial_hours_used": 35791394, "trial_hours_remaining": -35791394,
        "stats": {"total_upload": 9223372036854774784, "total_download": 0, "total_time": 2147483647}})");
    LogCapture log;
    const User user = User::fromJson(input);
    QCOMPARE(user.id, 2147483647);
    QCOMPARE(user.trialHoursTotal, 2147483647);
    QCOMPARE(user.trialHoursUsed, 35791394.0);
    QCOMPARE(user.trialHoursRemaining, -35791394.0);
    QCOMPARE(user.stats.totalUpload, Q_INT64_C(9223372036854774784));
    QCOMPARE(user.stats.totalTime, 2147483647);
    QVERIFY(!log.contains("数值超出范围"));
}

QTEST_GUILESS_MAIN(TestUser)
#include "tst_user.moc"
