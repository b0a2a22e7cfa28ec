#pragma once

#include "proxycore/FrontedPort.h"

#include <atomic>

namespace Norvane::Platform {

// One connection to a port the stand-in serves, spliced to v2ray's inbound on a thread of its
// own. A mixed port picks the inbound by the first byte: 4 or 5 is a SOCKS version, anything
// else an HTTP proxy request. Bounded from outside: a connection must send its first byte, and
// on a mixed port get through its SOCKS handshake or send its whole HTTP request head, within
// the handshake wait; once one side has finished sending, the other must keep data moving
// within the idle bound. v2ray ends connections that stay idle once established.
class SplicedConnection
{
public:
    struct Limits
    {
        int handshakeWaitMs = 10000;
        int idleAfterHalfCloseMs = 30000;
        int connectWaitMs = 5000;
    };

    // Takes `client` (closed in every case) and decrements `active` just before it is closed.
    static void start(int client, const FrontedPort &port, const Limits &limits, std::atomic<int> *active);
};

} // namespace Norvane::Platform
