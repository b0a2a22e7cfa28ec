/*
 * Builds v2ray's routing object. The DNS rules passed in come first, then each document rule in
 * order, then a catch-all rule for TCP and UDP to the final outbound. finalOutbound is also called
 * on its own by the config translator, before the DNS section, so both resolve the same outbound.
 * Each document rule is checked against the known inbound and outbound tags. It becomes one or two
 * field rules that share the same outbound, inbound and port conditions.
 */
#include "proxycore/V2RayRouteTranslator.h"

#include "proxycore/JsonFields.h"

#include <QHostAddress>

namespace Norvane::Platform {

namespace {

QJsonArray fieldRules(const JsonFields &rule, const QMap<QString, QStringList> &inboundTags, const QStringList &outboundTags)
{
    rule.allowOnly({"domain_suffix", "inbound", "ip_cidr", "outbound", "port"});
    const QString outbound = rule.string("outbound");
    if (!outboundTags.contains(outbound))
        rule.fail(QStringLiteral("outbound \"%1\" is not an outbound tag").arg(outbound));
    QJsonObject common{{"type", "field"}, {"outboundTag", outbound}};

    QStringList inbounds;
    for (const QString &inbound : rule.stringList("inbound")) {
        if (!inboundTags.contains(inbound))
            rule.fail(QStringLiteral("inbound \"%1\" is not an inbound tag").arg(inbound));
        // A mixed inbound's tag adds both of its v2ray tags; for example, "in" becomes "in" and
        // "in-http".
        inbounds += inboundTags.value(inbound);
    }
    if (!inbounds.isEmpty())
        common.insert("inboundTag", QJsonArray::fromStringList(inbounds));
    QStringList ports;
    for (int port : rule.portList("port"))
        ports.append(QString::number(port));
    if (!ports.isEmpty())
        common.insert("port", ports.join(QLatin1Char(',')));

    QStringList domains;
    for (const QString &suffix : rule.stringList("domain_suffix"))
        domains.append(QStringLiteral("domain:") + suffix);
    const QStringList ips = rule.stringList("ip_cidr");
    for (const QString &ip : ips) {
        // parseSubnet only checks each entry; the text is passed on to v2ray as written.
        if (QHostAddress::parseSubnet(ip).first.isNull())
            rule.fail(QStringLiteral("\"%1\" is not an IP address or range").arg(ip));
    }

    QJsonArray result;
    if (!domains.isEmpty()) {
        QJsonObject byDomain = common;
        byDomain.insert("domain", QJsonArray::fromStringList(domains));
        result.append(byDomain);
    }
    if (!ips.isEmpty()) {
        QJsonObject byAddress = common;
        byAddress.insert("ip", QJsonArray::fromStringList(ips));
        result.append(byAddress);
    }
    // Without domains or addresses, the inbound or port conditions form the rule on their own.
    if (result.isEmpty() && (common.contains("inboundTag") || common.contains("port")))
        result.append(common);
    // A rule with no condition of any kind is refused rather than emitted.
    if (result.isEmpty())
        rule.fail(QStringLiteral("the rule has no condition"));
    return result;
}

} // namespace

QString V2RayRouteTranslator::finalOutbound(const QJsonObject &route, const QStringList &outboundTags)
{
    const JsonFields fields(route, QStringLiteral("route"));
    // With no "final", the first outbound is used. value(0) gives an empty tag when there are no
    // outbounds, and that tag then fails the membership check.
    const QString tag = fields.optionalString("final", outboundTags.value(0));
    if (!outboundTags.contains(tag))
        fields.fail(QStringLiteral("final \"%1\" is not an outbound tag").arg(tag));
    return tag;
}

QJsonObject V2RayRouteTranslator::translate(const QJsonObject &route, const QJsonArray &leadingRules,
                                            const QMap<QString, QStringList> &inboundTags,
                                            const QStringList &outboundTags)
{
    const JsonFields fields(route, QStringLiteral("route"));
    fields.allowOnly({"auto_detect_interface", "final", "rules"});
    fields.boolean("auto_detect_interface", false); // the system picks the interface here; only the type is checked

    QJsonArray rules = leadingRules;
    for (const JsonFields &rule : JsonFields::elements(fields.array("rules"), QStringLiteral("route.rules"))) {
        for (const QJsonValue &translated : fieldRules(rule, inboundTags, outboundTags))
            rules.append(translated);
    }
    rules.append(QJsonObject{{"type", "field"},
                             {"network", "tcp,udp"},
                             {"outboundTag", finalOutbound(route, outboundTags)}});
    return {{"domainStrategy", "AsIs"}, {"rules", rules}};
}

} // namespace Norvane::Platform
