#pragma once

#include "support/HttpAnswer.h"

#include <QString>

// One HTTP GET of "/" through an HTTP proxy on 127.0.0.1: either asked of the proxy itself
// ("GET http://host:port/") or sent through a tunnel the proxy opens with "CONNECT host:port".
// The proxy resolves the host. The event loop runs while it waits.
class HttpProxyClient
{
public:
    static HttpAnswer get(quint16 proxyPort, const QString &host, quint16 port, int timeoutMs = 10000);
    static HttpAnswer getThroughConnect(quint16 proxyPort, const QString &host, quint16 port, int timeoutMs = 10000);
};
