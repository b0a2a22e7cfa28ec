#pragma once

#include "proxycore/FrontedPort.h"

#include <QJsonArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>

namespace Norvane::Platform {

struct V2RayInbounds
{
    QJsonArray config;                   // v2ray's inbounds, each on a loopback port of its own
    QMap<QString, QStringList> v2rayTags; // the document's inbound tag -> v2ray's tags for it
    QList<FrontedPort> fronted;           // the document's ports, served by the stand-in
};

// The document's inbounds as v2ray inbounds behind the stand-in's own ports. v2ray 4.34 has no
// inbound that takes SOCKS and HTTP proxy requests on one port, so "mixed" becomes a socks and
// an http inbound (tags "<tag>" and "<tag>-http"); "direct" becomes a dokodemo-door that hands
// what the DNS outbound cannot answer itself to `forwardAddress` on port 53. Each of v2ray's
// inbounds takes a port from `loopbackPort`. Throws the problem's text.
class V2RayInboundTranslator
{
public:
    static V2RayInbounds translate(const QJsonArray &inbounds, const QString &forwardAddress,
                                   const std::function<quint16()> &loopbackPort, QStringList *notes);
};

} // namespace Norvane::Platform
