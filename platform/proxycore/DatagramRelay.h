#pragma once

#include "proxycore/EventLoop.h"

#include <QtGlobal>

#include <memory>
#include <sys/socket.h>
#include <vector>

namespace Norvane::Platform {

// The UDP side of a forwarding port: each sender gets a socket of its own towards v2ray's
// inbound, so the answers find their way back. A sender that stays quiet for a minute is
// forgotten, and at most 256 are kept (the longest quiet goes first).
class DatagramRelay
{
public:
    // Takes the bound socket `front`.
    DatagramRelay(int front, quint16 forwardPort);
    ~DatagramRelay();
    DatagramRelay(const DatagramRelay &) = delete;
    DatagramRelay &operator=(const DatagramRelay &) = delete;

    // Relays on the loop from now on, which outlives the relay.
    bool serve(EventLoop &loop);

private:
    struct Sender
    {
        sockaddr_storage address;
        socklen_t size;
        int socket;
        EventLoop::Clock::time_point lastUsed;
        EventLoop::Receiver receiver;
    };

    void receiveFromSenders();
    void answer(Sender &sender);
    Sender *senderFor(const sockaddr_storage &address, socklen_t size);
    void forget(size_t index);
    void forgetQuietSenders();

    int m_front;
    quint16 m_forwardPort;
    EventLoop *m_loop = nullptr;
    EventLoop::Receiver m_frontReceiver;
    std::unique_ptr<EventLoop::Deadline> m_expiry;
    std::vector<std::unique_ptr<Sender>> m_senders;
    std::vector<char> m_datagram;
};

} // namespace Norvane::Platform
