/*
 * Parses a heartbeat reply into its interval and three status groups. Only success is read from
 * the top level; without a data object every other member keeps its default. The server_status,
 * user_status and device_status groups are each read only when they are objects, so one malformed
 * group leaves the others intact. Counts and the interval go through NumberField.
 */
#include "api/models/HeartbeatResponse.h"

#include "api/models/NumberField.h"
#include "api/models/User.h"

#include <QJsonValue>

namespace Norvane::Api::Models {

namespace {

// A group is read only when it is an object; anything else leaves its defaults.
bool groupOf(const QJsonObject &parent, const QString &key, QJsonObject *group)
{
    const QJsonValue value = parent.value(key);
    if (!value.isObject())
        return false;
    *group = value.toObject();
    return true;
}

} // namespace

HeartbeatResponse HeartbeatResponse::fromJson(const QJsonObject &json)
{
    HeartbeatResponse response;
    response.success = json.value(QStringLiteral("success")).toBool(response.success);

    QJsonObject data;
    if (!groupOf(json, QStringLiteral("data"), &data))
        return response;
    const NumberField numbers(data, "HeartbeatResponse");
    response.interval = numbers.whole(QStringLiteral("interval"), response.interval);

    // group is reused from one block to the next. When groupOf fails, group keeps the previous
    // group's contents, but the branch that would read them is skipped.
    QJsonObject group;
    if (groupOf(data, QStringLiteral("server_status"), &group)) {
        const NumberField groupNumbers(group, "HeartbeatResponse");
        ServerStatus &server = response.serverStatus;
        server.status = group.value(QStringLiteral("status")).toString();
        server.currentUsers = groupNumbers.count(QStringLiteral("current_users"), server.currentUsers);
        server.maxUsers = groupNumbers.count(QStringLiteral("max_users"), server.maxUsers);
        server.cpuUsage = group.value(QStringLiteral("cpu_usage")).toDouble(server.cpuUsage);
    }

    if (groupOf(data, QStringLiteral("user_status"), &group)) {
        const NumberField groupNumbers(group, "HeartbeatResponse");
        UserStatus &user = response.userStatus;
        user.isVip = group.value(QStringLiteral("is_vip")).toBool(user.isVip);
        user.vipExpiresAt = group.value(QStringLiteral("vip_expires_at")).toString();
        user.totalTrafficGb = group.value(QStringLiteral("total_traffic_gb")).toDouble(user.totalTrafficGb);
        user.todayTrafficGb = group.value(QStringLiteral("today_traffic_gb")).toDouble(user.todayTrafficGb);
        user.trialUsed = group.value(QStringLiteral("trial_used")).toBool(user.trialUsed);
        user.trialExpiresAt = group.value(QStringLiteral("trial_expires_at")).toString();
        // Trial hours are clamped into the symmetric range ±kMaxTrialHours, with a logged warning,
        // so a value such as 1e9 arrives as kMaxTrialHours. Negative values inside the bound pass
        // through unchanged.
        user.trialHoursRemaining =
            groupNumbers.clamped(QStringLiteral("trial_hours_remaining"), user.trialHoursRemaining,
                                 -User::kMaxTrialHours, User::kMaxTrialHours);
    }

    if (groupOf(data, QStringLiteral("device_status"), &group)) {
        DeviceStatus &device = response.deviceStatus;
        device.status = group.value(QStringLiteral("status")).toString();
        device.forceDisconnect = group.value(QStringLiteral("force_disconnect")).toBool(device.forceDisconnect);
        device.message = group.value(QStringLiteral("message")).toString();
    }
    return response;
}

} // namespace Norvane::Api::Models
