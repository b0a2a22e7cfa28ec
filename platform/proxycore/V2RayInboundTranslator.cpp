/*
 * Translates each document inbound into one or two v2ray inbounds listening on 127.0.0.1. For each
 * one it also records a FrontedPort holding the document's own address and port, together with the
 * loopback ports behind them. A "mixed" inbound takes two loopback ports, SOCKS then HTTP. A
 * "direct" inbound takes one port for a dokodemo-door that forwards to the DNS address on port 53.
 * Any other type is refused. Tags must be unique both as document tags and as the v2ray tags
 * generated from them, and every problem is reported through the inbound's fail.
 */
#include "proxycore/V2RayInboundTranslator.h"

#include "proxycore/JsonFields.h"

#include <QHostAddress>
#include <QJsonObject>

namespace Norvane::Platform {

namespace {

const char kLoopback[] = "127.0.0.1";

quint16 takeLoopbackPort(const std::function<quint16()> &loopbackPort, const JsonFields &inbound)
{
    const quint16 port = loopbackPort();
    // 0 is how loopbackPort says no port is free, so it is refused here and never written into
    // v2ray's configuration.
    if (port == 0)
        inbound.fail(QStringLiteral("no free loopback port for v2ray's inbound"));
    return port;
}

QJsonObject sniffing(const JsonFields &inbound, QStringList *notes)
{
    const bool sniff = inbound.boolean("sniff", false);
    const bool overrideDestination = inbound.boolean("sniff_override_destination", false);
    // Only sniff together with sniff_override_destination maps to v2ray sniffing of HTTP and TLS.
    // sniff_override_destination alone is accepted with no note and has no effect.
    if (sniff && overrideDestination)
        return {{"enabled", true}, {"destOverride", QJsonArray{"http", "tls"}}};
    if (sniff) {
        // v2ray 4.34 sniffs only to replace the destination.
        notes->append(QStringLiteral("%1: sniffing without overriding the destination has no "
                                     "equivalent in v2ray 4.34; not sniffing")
                          .arg(inbound.where()));
    }
    return {};
}

QJsonObject v2rayInbound(const QString &tag, quint16 port, const QString &protocol, const QJsonObject &settings,
                         const QJsonObject &sniffing)
{
    QJsonObject inbound{{"tag", tag}, {"listen", kLoopback}, {"port", port}, {"protocol", protocol},
                        {"settings", settings}};
    if (!sniffing.isEmpty())
        inbound.insert("sniffing", sniffing);
    return inbound;
}

} // namespace

V2RayInbounds V2RayInboundTranslator::translate(const QJsonArray &inbounds, const QString &forwardAddress,
                                                const std::function<quint16()> &loopbackPort, QStringList *notes)
{
    V2RayInbounds result;
    QStringList usedTags;
    for (const JsonFields &inbound : JsonFields::elements(inbounds, QStringLiteral("inbounds"))) {
        inbound.allowOnly({"listen", "listen_port", "set_system_proxy", "sniff", "sniff_override_destination",
                           "tag", "type"});
        const QString type = inbound.string("type");
        const QString tag = inbound.string("tag");
        // This catches a document tag that is repeated outright. The loop below also catches a tag
        // that equals another inbound's generated tag, for example "a-http" after a mixed inbound
        // "a".
        if (result.v2rayTags.contains(tag))
            inbound.fail(QStringLiteral("the tag \"%1\" is used twice").arg(tag));
        FrontedPort fronted;
        fronted.tag = tag;
        fronted.listen = inbound.string("listen");
        // QHostAddress parses only literal addresses, so a host name is refused here.
        if (QHostAddress(fronted.listen).isNull())
            inbound.fail(QStringLiteral("\"listen\" is not an IP address: %1").arg(fronted.listen));
        fronted.port = quint16(inbound.port("listen_port"));
        if (inbound.boolean("set_system_proxy", false))
            inbound.fail(QStringLiteral("\"set_system_proxy\" cannot be done by the core; the client sets the system proxy"));
        const QJsonObject sniff = sniffing(inbound, notes);

        QStringList tags;
        if (type == QLatin1String("mixed")) {
            // The order of these two calls decides which loopback port serves SOCKS and which
            // serves HTTP.
            fronted.socksPort = takeLoopbackPort(loopbackPort, inbound);
            fronted.httpPort = takeLoopbackPort(loopbackPort, inbound);
            tags = {tag, tag + QStringLiteral("-http")};
            // The SOCKS inbound answers a UDP request with its own loopback port.
            result.config.append(v2rayInbound(tags[0], fronted.socksPort, "socks",
                                              {{"auth", "noauth"}, {"udp", true}, {"ip", kLoopback}}, sniff));
            result.config.append(v2rayInbound(tags[1], fronted.httpPort, "http", {}, sniff));
        } else if (type == QLatin1String("direct")) {
            if (forwardAddress.isEmpty())
                inbound.fail(QStringLiteral("a \"direct\" inbound needs a DNS server to forward to"));
            fronted.forwardPort = takeLoopbackPort(loopbackPort, inbound);
            tags = {tag};
            result.config.append(v2rayInbound(tag, fronted.forwardPort, "dokodemo-door",
                                              {{"address", forwardAddress}, {"port", 53}, {"network", "tcp,udp"}},
                                              sniff));
        } else {
            inbound.fail(QStringLiteral("inbound type \"%1\" cannot be mapped to v2ray").arg(type));
        }
        for (const QString &v2rayTag : tags) {
            if (usedTags.contains(v2rayTag))
                inbound.fail(QStringLiteral("the tag \"%1\" is used twice").arg(v2rayTag));
            usedTags.append(v2rayTag);
        }
        // v2rayTags lets the route rules and the DNS query-tag check expand a document tag into
        // every v2ray tag made from it.
        result.v2rayTags.insert(tag, tags);
        result.fronted.append(fronted);
    }
    // config and fronted grow together, one entry or more per inbound, so this refuses an inbounds
    // array with no elements.
    if (result.config.isEmpty())
        throw QStringLiteral("the document has no inbounds");
    return result;
}

} // namespace Norvane::Platform
