#pragma once

#include "support/HttpAnswer.h"

#include <QString>

// One HTTP GET of "/" through a SOCKS 4a proxy on 127.0.0.1: the host goes to the proxy as a
// name, so the proxy resolves it. The event loop runs while it waits.
class Socks4aHttpClient
{
public:
    static HttpAnswer get(quint16 proxyPort, const QString &host, quint16 port, int timeoutMs = 10000);
};
