/*
 * Opens a tunnel by connecting to the side's port for the kind, then running the matching proxy
 * handshake toward the target port on 127.0.0.1.
 */
#include "Tunnel.h"

#include "ProxyHandshake.h"

namespace Norvane::CoreBenchmark {

LoopbackSocket Tunnel::open(const ProxySide &side, Kind kind, std::uint16_t target, const Deadline &deadline,
                            std::string *error)
{
    std::string failure;
    LoopbackSocket socket =
        LoopbackSocket::connect(kind == Kind::Socks ? side.socksPort : side.httpPort, deadline, &failure);
    const bool opened = socket.isValid()
        && (kind == Kind::Socks ? ProxyHandshake::socksConnect(socket, target, deadline, &failure)
                                : ProxyHandshake::httpConnect(socket, target, deadline, &failure));
    if (opened)
        return socket;
    *error = std::string(socket.isValid() ? "handshake: " : "connect: ") + failure;
    return {};
}

} // namespace Norvane::CoreBenchmark
