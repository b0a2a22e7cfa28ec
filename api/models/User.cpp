/*
 * Converts the account record between JSON and User. fromJson reads integers through NumberField,
 * dates through a helper that accepts only ISO text, and the stats totals from a nested object.
 * toJson writes the same keys back, with null for an unset date or for stats that are all zero.
 * isVipActive combines the VIP flag with the expiry time.
 */
#include "api/models/User.h"

#include "api/models/NumberField.h"

#include <QJsonValue>

namespace Norvane::Api::Models {

namespace {

// Null, absent, non-text and unparsable values all mean "no date".
QDateTime dateTimeFrom(const QJsonValue &value)
{
    // Checked first so that a number or boolean is never turned into text and then parsed.
    if (!value.isString())
        return {};
    // Fractional seconds are accepted on input, but toJson writes Qt::ISODate, which drops them,
    // so a round trip loses milliseconds.
    return QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
}

QJsonValue dateTimeOrNull(const QDateTime &dateTime)
{
    // An invalid date becomes an explicit null rather than an empty string, so fromJson reads it
    // back as invalid.
    return dateTime.isValid() ? QJsonValue(dateTime.toString(Qt::ISODate)) : QJsonValue(QJsonValue::Null);
}

} // namespace

User User::fromJson(const QJsonObject &json)
{
    const NumberField numbers(json, "User");
    User user;
    // Read with 0 as the default, the same id a default record carries.
    user.id = numbers.whole(QStringLiteral("id"), 0);
    user.email = json.value(QStringLiteral("email")).toString();
    user.name = json.value(QStringLiteral("name")).toString();
    user.status = json.value(QStringLiteral("status")).toString();
    user.isVip = json.value(QStringLiteral("is_vip")).toBool();
    user.vipExpiresAt = dateTimeFrom(json.value(QStringLiteral("vip_expires_at")));
    user.trialUsed = json.value(QStringLiteral("trial_used")).toBool();
    user.trialExpiresAt = dateTimeFrom(json.value(QStringLiteral("trial_expires_at")));
    user.trialHoursTotal = numbers.count(QStringLiteral("trial_hours_total"), 0);
    user.trialHoursUsed = numbers.clamped(QStringLiteral("trial_hours_used"), 0, 0, kMaxTrialHours);
    // Overdrawn trial time is negative, so the remaining hours may be too.
    user.trialHoursRemaining =
        numbers.clamped(QStringLiteral("trial_hours_remaining"), 0, -kMaxTrialHours, kMaxTrialHours);
    user.createdAt = dateTimeFrom(json.value(QStringLiteral("created_at")));

    const QJsonValue stats = json.value(QStringLiteral("stats"));
    if (stats.isObject()) {
        // A second reader over the nested object; when "stats" is null, absent or not an object,
        // the totals stay 0.
        const NumberField totals(stats.toObject(), "User");
        // The byte totals use the 64-bit reader, which takes no default argument, to fill the
        // qint64 members.
        user.stats.totalUpload = totals.count64(QStringLiteral("total_upload"));
        user.stats.totalDownload = totals.count64(QStringLiteral("total_download"));
        user.stats.totalTime = totals.count(QStringLiteral("total_time"), 0);
    }
    return user;
}

QJsonObject User::toJson() const
{
    QJsonObject json;
    json.insert(QStringLiteral("id"), id);
    json.insert(QStringLiteral("email"), email);
    json.insert(QStringLiteral("name"), name);
    json.insert(QStringLiteral("status"), status);
    json.insert(QStringLiteral("is_vip"), isVip);
    json.insert(QStringLiteral("vip_expires_at"), dateTimeOrNull(vipExpiresAt));
    json.insert(QStringLiteral("trial_used"), trialUsed);
    json.insert(QStringLiteral("trial_expires_at"), dateTimeOrNull(trialExpiresAt));
    json.insert(QStringLiteral("trial_hours_total"), trialHoursTotal);
    json.insert(QStringLiteral("trial_hours_used"), trialHoursUsed);
    json.insert(QStringLiteral("trial_hours_remaining"), trialHoursRemaining);
    // Unlike the two dates above, an invalid createdAt omits the key instead of writing null.
    if (createdAt.isValid())
        json.insert(QStringLiteral("created_at"), createdAt.toString(Qt::ISODate));

    // Stats with each total at 0 or below are written as null. fromJson then skips the non-object
    // and yields zero totals, so zero stats survive a round trip.
    if (stats.totalUpload > 0 || stats.totalDownload > 0 || stats.totalTime > 0) {
        QJsonObject object;
        object.insert(QStringLiteral("total_upload"), QJsonValue(stats.totalUpload));
        object.insert(QStringLiteral("total_download"), QJsonValue(stats.totalDownload));
        object.insert(QStringLiteral("total_time"), stats.totalTime);
        json.insert(QStringLiteral("stats"), object);
    } else {
        json.insert(QStringLiteral("stats"), QJsonValue(QJsonValue::Null));
    }
    return json;
}

bool User::isVipActive() const
{
    // A VIP flag without a valid expiry counts as inactive. QDateTime compares instants, so an
    // expiry in any time spec is checked against the current UTC time.
    return isVip && vipExpiresAt.isValid() && vipExpiresAt > QDateTime::currentDateTimeUtc();
}

} // namespace Norvane::Api::Models
