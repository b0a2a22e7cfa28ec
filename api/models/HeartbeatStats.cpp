/*
 * Reads the online user and device counts from a stats reply's data object. Without that object,
 * or for a negative or non-whole count, the defaults stay.
 */
#include "api/models/HeartbeatStats.h"

#include "api/models/NumberField.h"

#include <QJsonValue>

namespace Norvane::Api::Models {

HeartbeatStats HeartbeatStats::fromJson(const QJsonObject &json)
{
    HeartbeatStats stats;
    const QJsonValue data = json.value(QStringLiteral("data"));
    if (!data.isObject())
        return stats;
    const NumberField numbers(data.toObject(), "HeartbeatStats");
    stats.onlineUsers = numbers.count(QStringLiteral("online_users"), stats.onlineUsers);
    stats.onlineDevices = numbers.count(QStringLiteral("online_devices"), stats.onlineDevices);
    return stats;
}

} // namespace Norvane::Api::Models
