#pragma once

#include <QtGlobal>

#include <netinet/in.h>

namespace Norvane::Platform {

// 127.0.0.1:port, for the stand-in's own sockets to and from v2ray's inbounds.
inline sockaddr_in loopbackAddress(quint16 port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

} // namespace Norvane::Platform
