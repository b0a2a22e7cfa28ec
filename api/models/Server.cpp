/*
 * Builds Server records from the back end's server list. fromJsonArray walks the array, sends each
 * object element to fromJson and drops anything else. fromJson copies each field by key: integers
 * are read through NumberField, and strings, booleans and doubles through Qt's typed accessors.
 * Where a reader takes a default, it is given the member's initial value.
 */
#include "api/models/Server.h"

#include "api/models/NumberField.h"

#include <QDebug>
#include <QJsonValue>

namespace Norvane::Api::Models {

Server Server::fromJson(const QJsonObject &json)
{
    // Each member keeps its default when the key is missing or holds another JSON type.
    const NumberField numbers(json, "Server");
    Server server;
    // id and port go through whole while the user counts go through count. Each passes the
    // member's current value as its default.
    server.id = numbers.whole(QStringLiteral("id"), server.id);
    server.name = json.value(QStringLiteral("name")).toString();
    server.appName = json.value(QStringLiteral("app_name")).toString();
    server.countryCode = json.value(QStringLiteral("country_code")).toString();
    server.city = json.value(QStringLiteral("city")).toString();
    server.location = json.value(QStringLiteral("location")).toString();
    server.hostname = json.value(QStringLiteral("hostname")).toString();
    server.host = json.value(QStringLiteral("host")).toString();
    server.ipAddress = json.value(QStringLiteral("ip_address")).toString();
    server.protocol = json.value(QStringLiteral("protocol")).toString();
    server.port = numbers.whole(QStringLiteral("port"), server.port);
    server.transport = json.value(QStringLiteral("transport")).toString();
    server.tlsEnabled = json.value(QStringLiteral("tls_enabled")).toBool(server.tlsEnabled);
    server.sni = json.value(QStringLiteral("sni")).toString();
    server.status = json.value(QStringLiteral("status")).toString();
    server.isEnabled = json.value(QStringLiteral("is_enabled")).toBool(server.isEnabled);
    server.tier = json.value(QStringLiteral("tier")).toString();
    server.tierText = json.value(QStringLiteral("tier_text")).toString();
    server.requiresVip = json.value(QStringLiteral("requires_vip")).toBool(server.requiresVip);
    server.canConnect = json.value(QStringLiteral("can_connect")).toBool(server.canConnect);
    server.maxUsers = numbers.count(QStringLiteral("max_users"), server.maxUsers);
    server.currentUsers = numbers.count(QStringLiteral("current_users"), server.currentUsers);
    // These accept only JSON numbers, so a coordinate sent as text keeps its initial value.
    server.cpuUsage = json.value(QStringLiteral("cpu_usage")).toDouble(server.cpuUsage);
    server.latitude = json.value(QStringLiteral("latitude")).toDouble(server.latitude);
    server.longitude = json.value(QStringLiteral("longitude")).toDouble(server.longitude);
    server.vmessLink = json.value(QStringLiteral("vmess_link")).toString();
    server.createdAt = json.value(QStringLiteral("created_at")).toString();
    server.updatedAt = json.value(QStringLiteral("updated_at")).toString();
    return server;
}

QList<Server> Server::fromJsonArray(const QJsonArray &array)
{
    QList<Server> servers;
    // Positions are counted in the input array, so the warning names the element's own index even
    // after earlier ones were skipped. With [object, 5, object] it reports position 1 and returns
    // two servers, so indexes in the result need not match the array.
    for (qsizetype index = 0; index < array.size(); ++index) {
        const QJsonValue element = array.at(index);
        if (!element.isObject()) {
            qWarning() << "[Server] 忽略不是对象的服务器数据, 位置:" << index;
            continue;
        }
        servers.append(fromJson(element.toObject()));
    }
    // An empty or all-invalid array gives an empty list, not an error.
    return servers;
}

} // namespace Norvane::Api::Models
