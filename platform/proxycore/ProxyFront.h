#pragma once

#include "proxycore/DatagramRelay.h"
#include "proxycore/EventLoop.h"
#include "proxycore/FrontedPort.h"
#include "proxycore/PipePool.h"
#include "proxycore/SplicedConnection.h"
#include "proxycore/ThrottledNote.h"

#include <QList>
#include <QString>

#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace Norvane::Platform {

// The document's ports, served by the stand-in on one event loop: every TCP connection is
// spliced to v2ray's inbound, and a forwarding port's UDP datagrams are relayed. Only the
// system's descriptor limit bounds the connections; when it is reached, the connection longest
// in its handshake makes room for a new one, so that no number of idle or half-done connections
// keeps a program from being served.
class ProxyFront : private SplicedConnection::Owner
{
public:
    enum class End { V2Ray, Watcher, NotServed };

    ProxyFront();
    ~ProxyFront() override;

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
        EventLoop::Receiver receiver;
    };

    // Empty once v2ray serves.
    std::optional<End> waitUntilV2RayServes(int v2ray, int watcher, QString *error) const;
    bool listen(QString *error);
    bool watch(int v2ray, int watcher, QString *error);
    void accept(const Listener &listener);
    // Out of descriptors with none to free: the waiting connection is taken and closed at once
    // with the descriptor kept for this, so that it does not wait in vain.
    bool turnAway(const Listener &listener);
    void pauseAccepting();
    void resumeAccepting();

    EventLoop &loop() override { return *m_loop; }
    PipePool &pipes() override { return m_pipes; }
    const SplicedConnection::Limits &limits() const override { return m_limits; }
    std::vector<char> &scratch() override { return m_scratch; }
    ThrottledNote &refusals() override { return m_refusals; }
    bool freeDescriptor(const SplicedConnection *keep) override;
    void handshakeDone(SplicedConnection *connection) override;
    void ended(SplicedConnection *connection) override;

    SplicedConnection::Limits m_limits;
    std::vector<Listener> m_listeners;
    // Made when serving starts, after every child process has started.
    std::unique_ptr<EventLoop> m_loop;
    std::vector<std::unique_ptr<DatagramRelay>> m_relays;
    std::unique_ptr<EventLoop::Deadline> m_acceptPause;
    EventLoop::Receiver m_v2rayEnded;
    EventLoop::Receiver m_watcherEnded;
    std::optional<End> m_end;
    PipePool m_pipes;
    std::vector<char> m_scratch;
    ThrottledNote m_refusals;
    ThrottledNote m_shortage;
    std::map<quint64, std::unique_ptr<SplicedConnection>> m_connections;
    // Those still in their handshake, in the order they came: the first has waited longest.
    std::map<quint64, SplicedConnection *> m_inHandshake;
    quint64 m_accepted = 0;
    int m_spare = -1;
};

} // namespace Norvane::Platform
