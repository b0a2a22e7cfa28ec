#pragma once

#include "proxycore/DatagramRelay.h"
#include "proxycore/FrontedPort.h"
#include "proxycore/SplicedConnection.h"

#include <QList>
#include <QString>

#include <atomic>
#include <memory>
#include <optional>
#include <vector>

namespace Norvane::Platform {

// The document's ports, served by the stand-in: every TCP connection is spliced to v2ray's
// inbound on its own thread, and a forwarding port's UDP datagrams are relayed. At most 256
// connections are open at once; further ones are closed as they come.
class ProxyFront
{
public:
    enum class End { V2Ray, Watcher, NotServed };

    ProxyFront();
    ~ProxyFront();

    void setLimits(const SplicedConnection::Limits &limits) { m_limits = limits; }

    // Takes every port before v2ray starts, so a port in use fails the core at once. False
    // with `error` in v2ray's words ("failed to listen TCP on ... > bind: address already in use").
    bool bind(const QList<FrontedPort> &ports, QString *error);
    // Waits until v2ray serves its inbounds (at most 10 s), then listens, so that a connection
    // the ports take finds v2ray behind them, and serves until one of the two processes (given
    // by descriptors) has ended. NotServed, with `error`, when it could not start serving.
    End run(int v2ray, int watcher, QString *error);

private:
    struct Listener
    {
        int socket;
        FrontedPort port;
    };

    // Empty once v2ray serves.
    std::optional<End> waitUntilV2RayServes(int v2ray, int watcher, QString *error) const;
    bool listen(QString *error);
    void accept(const Listener &listener);

    SplicedConnection::Limits m_limits;
    std::vector<Listener> m_listeners;
    std::vector<std::unique_ptr<DatagramRelay>> m_relays;
    std::atomic<int> m_active{0};
    bool m_refusing = false;
};

} // namespace Norvane::Platform
