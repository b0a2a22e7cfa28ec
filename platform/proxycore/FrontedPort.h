#pragma once

#include <QString>

namespace Norvane::Platform {

// A port of the document that the stand-in serves itself and passes on to v2ray's inbounds on
// loopback ports that only the stand-in knows. The stand-in, the process its client holds,
// keeps every port of the document, so they are free the moment that process has ended.
struct FrontedPort
{
    QString tag;
    QString listen;
    quint16 port = 0;
    // A mixed port: connections that open with SOCKS version 4 or 5 go to the SOCKS inbound,
    // every other one to the HTTP proxy inbound.
    quint16 socksPort = 0;
    quint16 httpPort = 0;
    // A forwarding port: its TCP connections and UDP datagrams go to this inbound as they are.
    quint16 forwardPort = 0;

    bool isMixed() const { return socksPort != 0; }
};

} // namespace Norvane::Platform
