/*
 * Turns the client's JSON document into a v2ray configuration. The document must parse to an
 * object whose top-level members are among five known names, and each section goes to its own
 * translator. Outbounds come first because their tags feed the final outbound, the DNS section and
 * the routing rules, and the DNS section's forward address then feeds the inbounds. Any translator
 * or field check throws its problem as a QString, and that text becomes the result's only content.
 */
#include "proxycore/V2RayConfigTranslator.h"

#include "proxycore/JsonFields.h"
#include "proxycore/V2RayDnsTranslator.h"
#include "proxycore/V2RayInboundTranslator.h"
#include "proxycore/V2RayOutboundTranslator.h"
#include "proxycore/V2RayRouteTranslator.h"

#include <QJsonDocument>
#include <QMap>

namespace Norvane::Platform {

namespace {

QJsonObject translateLog(const QJsonObject &log)
{
    // Several document levels share one v2ray level; for example, "fatal" and "panic" both become
    // "error", and "trace" becomes "debug".
    static const QMap<QString, QString> levels{
        {"trace", "debug"}, {"debug", "debug"}, {"info", "info"}, {"warn", "warning"},
        {"warning", "warning"}, {"error", "error"}, {"fatal", "error"}, {"panic", "error"}};
    const JsonFields fields(log, QStringLiteral("log"));
    fields.allowOnly({"level"});
    // Without a level, the log member of the configuration is an empty object.
    if (!fields.has("level"))
        return {};
    const QString level = fields.string("level");
    if (!levels.contains(level))
        fields.fail(QStringLiteral("level \"%1\" is not one of %2").arg(level, levels.keys().join(", ")));
    return {{"loglevel", levels.value(level)}};
}

} // namespace

V2RayTranslation V2RayConfigTranslator::translate(const QByteArray &document,
                                                  const std::function<quint16()> &loopbackPort)
{
    V2RayTranslation result;
    QJsonParseError parseError;
    const QJsonDocument json = QJsonDocument::fromJson(document, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        result.error = QStringLiteral("the document is not valid JSON: %1 at offset %2")
                           .arg(parseError.errorString())
                           .arg(parseError.offset);
        return result;
    }
    if (!json.isObject()) {
        result.error = QStringLiteral("the document is not a JSON object");
        return result;
    }

    try {
        const JsonFields top(json.object(), QStringLiteral("the document"));
        top.allowOnly({"dns", "inbounds", "log", "outbounds", "route"});
        QStringList outboundTags;
        const QJsonArray outbounds = V2RayOutboundTranslator::translate(top.array("outbounds"), &outboundTags);
        const QJsonObject route = top.object("route");
        const QString finalOutbound = V2RayRouteTranslator::finalOutbound(route, outboundTags);
        const V2RayDnsSection dns =
            V2RayDnsTranslator::translate(top.object("dns"), outboundTags, finalOutbound, &result.notes);
        const V2RayInbounds inbounds = V2RayInboundTranslator::translate(top.array("inbounds"), dns.forwardAddress,
                                                                         loopbackPort, &result.notes);
        // The DNS translator keeps one tag for its own queries. Any inbound that maps to it is
        // refused, including one that maps to it only through a mixed inbound's "-http" tag.
        bool queryTagTaken = false;
        for (const QStringList &tags : inbounds.v2rayTags)
            queryTagTaken = queryTagTaken || tags.contains(V2RayDnsTranslator::queryTag());
        if (queryTagTaken)
            throw QStringLiteral("inbounds: the tag \"%1\" is kept for the DNS's own queries")
                .arg(V2RayDnsTranslator::queryTag());
        result.config = {
            {"log", translateLog(top.object("log"))},
            {"inbounds", inbounds.config},
            {"outbounds", outbounds},
            {"routing", V2RayRouteTranslator::translate(route, dns.routingRules, inbounds.v2rayTags, outboundTags)}};
        result.fronted = inbounds.fronted;
        // The dns member appears only when the DNS translator produced a non-empty section.
        if (!dns.config.isEmpty())
            result.config.insert("dns", dns.config);
    } catch (const QString &problem) {
        // A refusal carries only the error, so the config, fronted ports and notes gathered so far
        // are dropped.
        return {{}, {}, {}, problem};
    }
    return result;
}

} // namespace Norvane::Platform
