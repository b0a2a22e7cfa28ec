#include "proxycore/DatagramRelay.h"
#include "proxycore/LoopbackAddress.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <unistd.h>

namespace Norvane::Platform {

namespace {

constexpr size_t kMaxSenders = 256;
constexpr auto kQuietLimit = std::chrono::seconds(60);
constexpr int kDatagramsPerWake = 64;
constexpr size_t kMaxDatagram = 65536;

} // namespace

DatagramRelay::DatagramRelay(int front, quint16 forwardPort)
    : m_front(front)
    , m_forwardPort(forwardPort)
    , m_datagram(kMaxDatagram)
{
}

DatagramRelay::~DatagramRelay()
{
    for (const Sender &sender : m_senders)
        ::close(sender.socket);
    ::close(m_front);
}

void DatagramRelay::addPollEntries(std::vector<pollfd> *entries) const
{
    entries->push_back({m_front, POLLIN, 0});
    for (const Sender &sender : m_senders)
        entries->push_back({sender.socket, POLLIN, 0});
}

void DatagramRelay::handle(const pollfd *entries)
{
    // The senders' answers first: reading the front may add or forget senders.
    for (size_t i = 0; i < m_senders.size(); ++i) {
        if (!(entries[1 + i].revents & POLLIN))
            continue;
        Sender &sender = m_senders[i];
        for (int n = 0; n < kDatagramsPerWake; ++n) {
            const ssize_t size = ::recv(sender.socket, m_datagram.data(), m_datagram.size(), 0);
            if (size < 0)
                break;
            sender.lastUsed = Clock::now();
            ::sendto(m_front, m_datagram.data(), size_t(size), MSG_DONTWAIT,
                     reinterpret_cast<const sockaddr *>(&sender.address), sender.size);
        }
    }
    if (entries[0].revents & POLLIN)
        receiveFromSenders();
    forgetQuietSenders();
}

void DatagramRelay::receiveFromSenders()
{
    for (int n = 0; n < kDatagramsPerWake; ++n) {
        sockaddr_storage address{};
        socklen_t size = sizeof address;
        const ssize_t length = ::recvfrom(m_front, m_datagram.data(), m_datagram.size(), MSG_DONTWAIT,
                                          reinterpret_cast<sockaddr *>(&address), &size);
        if (length < 0)
            return;
        const int socket = socketFor(address, size);
        if (socket >= 0)
            ::send(socket, m_datagram.data(), size_t(length), MSG_DONTWAIT);
    }
}

int DatagramRelay::socketFor(const sockaddr_storage &address, socklen_t size)
{
    for (Sender &sender : m_senders) {
        if (sender.size == size && std::memcmp(&sender.address, &address, size) == 0) {
            sender.lastUsed = Clock::now();
            return sender.socket;
        }
    }
    const int socket = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (socket < 0)
        return -1;
    sockaddr_in inbound = loopbackAddress(m_forwardPort);
    if (::connect(socket, reinterpret_cast<sockaddr *>(&inbound), sizeof inbound) != 0) {
        ::close(socket);
        return -1;
    }
    if (m_senders.size() >= kMaxSenders) {
        const auto quietest = std::min_element(m_senders.begin(), m_senders.end(),
                                               [](const Sender &a, const Sender &b) { return a.lastUsed < b.lastUsed; });
        forget(size_t(quietest - m_senders.begin()));
    }
    m_senders.push_back({address, size, socket, Clock::now()});
    return socket;
}

void DatagramRelay::forget(size_t index)
{
    ::close(m_senders[index].socket);
    m_senders.erase(m_senders.begin() + qsizetype(index));
}

void DatagramRelay::forgetQuietSenders()
{
    const Clock::time_point now = Clock::now();
    for (size_t i = m_senders.size(); i-- > 0;) {
        if (now - m_senders[i].lastUsed >= kQuietLimit)
            forget(i);
    }
}

int DatagramRelay::msUntilNextExpiry() const
{
    if (m_senders.empty())
        return -1;
    Clock::time_point oldest = m_senders.front().lastUsed;
    for (const Sender &sender : m_senders)
        oldest = std::min(oldest, sender.lastUsed);
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(oldest + kQuietLimit - Clock::now()).count();
    return left > 0 ? int(left) + 1 : 0;
}

} // namespace Norvane::Platform
