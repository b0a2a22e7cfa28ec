#pragma once

#include "LoopbackSocket.h"
#include "ProxySide.h"

#include <cstdint>
#include <string>

namespace Norvane::CoreBenchmark {

// A connection through a proxy to a port of 127.0.0.1, by SOCKS5 or by HTTP CONNECT.
class Tunnel
{
public:
    enum class Kind { Socks, Connect };

    static const char *name(Kind kind) { return kind == Kind::Socks ? "SOCKS5" : "HTTP CONNECT"; }

    // Invalid, with `error`, when the proxy did not open it before the deadline.
    static LoopbackSocket open(const ProxySide &side, Kind kind, std::uint16_t target, const Deadline &deadline,
                               std::string *error);
};

} // namespace Norvane::CoreBenchmark
