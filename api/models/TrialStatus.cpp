/*
 * Reads the trial-and-VIP status reply into TrialStatus. The "trial" and "vip" objects each fill
 * their own sub-record, each with its own NumberField for the numeric fields. account_status is
 * copied as text. A sub-object that is missing or not an object leaves its sub-record at its
 * defaults.
 */
#include "api/models/TrialStatus.h"

#include "api/models/NumberField.h"
#include "api/models/User.h"

#include <QJsonValue>

namespace Norvane::Api::Models {

TrialStatus TrialStatus::fromJson(const QJsonObject &data)
{
    TrialStatus status;

    const QJsonValue trial = data.value(QStringLiteral("trial"));
    if (trial.isObject()) {
        const QJsonObject object = trial.toObject();
        const NumberField numbers(object, "TrialStatus");
        // toBool without a default means an absent flag reads as false.
        status.trial.enabled = object.value(QStringLiteral("enabled")).toBool();
        status.trial.available = object.value(QStringLiteral("available")).toBool();
        status.trial.used = object.value(QStringLiteral("used")).toBool();
        status.trial.expiresAt = object.value(QStringLiteral("expires_at")).toString();
        status.trial.hoursTotal = numbers.count(QStringLiteral("hours_total"), 0);
        // The bounds come from User::kMaxTrialHours: 2147483647 / 60 truncates to 35791394, and
        // 35791394 * 60 = 2147483640 still fits an int. Used hours take 0 as their lower bound and
        // remaining hours the negated limit, matching how User reads the same fields.
        status.trial.hoursUsed = numbers.clamped(QStringLiteral("hours_used"), 0, 0, User::kMaxTrialHours);
        status.trial.hoursRemaining =
            numbers.clamped(QStringLiteral("hours_remaining"), 0, -User::kMaxTrialHours, User::kMaxTrialHours);
    }

    const QJsonValue vip = data.value(QStringLiteral("vip"));
    if (vip.isObject()) {
        const QJsonObject object = vip.toObject();
        // A separate NumberField is built over the vip object, because these fields are read from
        // it and not from the trial object.
        const NumberField numbers(object, "TrialStatus");
        status.vip.enabled = object.value(QStringLiteral("enabled")).toBool();
        status.vip.isVip = object.value(QStringLiteral("is_vip")).toBool();
        status.vip.expiresAt = object.value(QStringLiteral("expires_at")).toString();
        status.vip.daysRemaining = numbers.count(QStringLiteral("days_remaining"), 0);
    }

    status.accountStatus = data.value(QStringLiteral("account_status")).toString();
    return status;
}

} // namespace Norvane::Api::Models
