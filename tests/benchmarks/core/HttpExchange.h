#pragma once

#include "LoopbackSocket.h"

#include <cstdint>
#include <string>

namespace Norvane::CoreBenchmark {

// One HTTP/1.1 request and its whole reply, a head with Content-Length and then the body.
class HttpExchange
{
public:
    // A request for the origin itself, as sent through a tunnel.
    static std::string originRequest(std::uint16_t origin);
    // The same request for an HTTP proxy, with the absolute URL.
    static std::string proxyRequest(std::uint16_t origin);

    // Sends `request` and reads a 200 reply to its last byte.
    static bool exchange(LoopbackSocket &socket, const std::string &request, const Deadline &deadline,
                         std::string *error);
    // The status code of a reply's head, 0 when it has none.
    static int status(const std::string &head);
};

} // namespace Norvane::CoreBenchmark
