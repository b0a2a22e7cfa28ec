#pragma once

#include "proxycore/FrontedPort.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace Norvane::Platform {

struct V2RayTranslation
{
    QJsonObject config;         // v2ray 4.34's configuration; empty when the document was refused
    QList<FrontedPort> fronted; // the document's ports, which the stand-in serves for v2ray
    QStringList notes;          // what was left out because v2ray has no equivalent
    QString error;              // why the document was refused; empty on success
};

// The client's proxy-core document (sing-box style: type/listen_port, route.rules, dns.servers
// with tags) as a configuration for Debian's v2ray 4.34 (protocol/port, routing field rules).
// v2ray ignores members it does not know, so every member of the document must be understood
// here or the document is refused: nothing of it is lost without a word.
class V2RayConfigTranslator
{
public:
    // `loopbackPort` gives a free port of 127.0.0.1 for each of v2ray's inbounds, 0 when none is.
    static V2RayTranslation translate(const QByteArray &document, const std::function<quint16()> &loopbackPort);
};

} // namespace Norvane::Platform
