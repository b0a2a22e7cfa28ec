#pragma once

#include <QtGlobal>

#include <chrono>
#include <poll.h>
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

    // Appends what to wait for; `handle` gets the same entries back after the wait.
    void addPollEntries(std::vector<pollfd> *entries) const;
    void handle(const pollfd *entries);
    // Milliseconds until a sender is due to be forgotten; -1 when none is kept.
    int msUntilNextExpiry() const;

private:
    using Clock = std::chrono::steady_clock;
    struct Sender
    {
        sockaddr_storage address;
        socklen_t size;
        int socket;
        Clock::time_point lastUsed;
    };

    void receiveFromSenders();
    int socketFor(const sockaddr_storage &address, socklen_t size);
    void forget(size_t index);
    void forgetQuietSenders();

    int m_front;
    quint16 m_forwardPort;
    std::vector<Sender> m_senders;
    std::vector<char> m_datagram;
};

} // namespace Norvane::Platform
