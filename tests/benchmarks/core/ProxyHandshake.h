#pragma once

#include "LoopbackSocket.h"

#include <cstdint>
#include <string>

namespace Norvane::CoreBenchmark {

// A client's side of the proxy handshakes, on a connected socket, to targets on 127.0.0.1.
class ProxyHandshake
{
public:
    // SOCKS5 without authentication, CONNECT: true once the success reply is read whole.
    static bool socksConnect(LoopbackSocket &socket, std::uint16_t target, const Deadline &deadline, std::string *error);
    // SOCKS5 UDP ASSOCIATE for any client address: true once the success reply is read whole.
    static bool socksUdpAssociate(LoopbackSocket &socket, const Deadline &deadline, std::string *error);
    // HTTP CONNECT: true once a 200 reply's head is read.
    static bool httpConnect(LoopbackSocket &socket, std::uint16_t target, const Deadline &deadline, std::string *error);

private:
    static bool socksRequest(LoopbackSocket &socket, char command, std::uint16_t target, const Deadline &deadline,
                             std::string *error);
};

} // namespace Norvane::CoreBenchmark
