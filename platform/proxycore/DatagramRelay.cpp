/*
 * Relays UDP between the senders on the front socket and v2ray's inbound on loopback. Each
 * datagram read from the front is matched to a Sender by its source address. A new address gets a
 * connected socket of its own, registered on the loop, and answer() sends that socket's replies
 * back to the address through the front. lastUsed is refreshed in both directions. One shared
 * Deadline, always aimed at the oldest sender's expiry, drops senders that have been quiet for
 * kQuietLimit. serve() must run before any datagram arrives, since it sets the loop and the
 * deadline that senderFor() uses.
 */
#include "proxycore/DatagramRelay.h"
#include "proxycore/LoopbackAddress.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <unistd.h>

namespace Norvane::Platform {

namespace {

constexpr size_t kMaxSenders = 256;
constexpr auto kQuietLimit = std::chrono::seconds(60);
// Bounds the datagrams handled per wake so that one busy socket cannot hold the loop. The rest
// stay readable and, as registration here is level-triggered, wake the loop again.
constexpr int kDatagramsPerWake = 64;
// 65536 bytes covers the largest UDP payload, so no datagram is cut short on receipt.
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
    for (const auto &sender : m_senders)
        ::close(sender->socket);
    ::close(m_front);
}

bool DatagramRelay::serve(EventLoop &loop)
{
    m_loop = &loop;
    m_expiry = std::make_unique<EventLoop::Deadline>(loop, [this] { forgetQuietSenders(); });
    m_frontReceiver = [this](unsigned) { receiveFromSenders(); };
    return loop.add(m_front, EPOLLIN, &m_frontReceiver);
}

void DatagramRelay::answer(Sender &sender)
{
    for (int n = 0; n < kDatagramsPerWake; ++n) {
        const ssize_t size = ::recv(sender.socket, m_datagram.data(), m_datagram.size(), MSG_DONTWAIT);
        // EAGAIN means the socket is drained; any other error also ends this round.
        if (size < 0)
            return;
        // Answers keep a sender alive too, so one that mostly receives is not forgotten while
        // replies flow.
        sender.lastUsed = EventLoop::Clock::now();
        ::sendto(m_front, m_datagram.data(), size_t(size), MSG_DONTWAIT,
                 reinterpret_cast<const sockaddr *>(&sender.address), sender.size);
    }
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
        // A null sender means no socket could be set up for it; the datagram is dropped.
        if (Sender *sender = senderFor(address, size))
            ::send(sender->socket, m_datagram.data(), size_t(length), MSG_DONTWAIT);
    }
}

DatagramRelay::Sender *DatagramRelay::senderFor(const sockaddr_storage &address, socklen_t size)
{
    for (const auto &sender : m_senders) {
        // Compares the raw address bytes up to the returned length, so the same address and port
        // find the same sender, with a linear search over at most 256.
        if (sender->size == size && std::memcmp(&sender->address, &address, size) == 0) {
            sender->lastUsed = EventLoop::Clock::now();
            return sender.get();
        }
    }
    const int socket = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (socket < 0)
        return nullptr;
    sockaddr_in inbound = loopbackAddress(m_forwardPort);
    // Connecting fixes the peer, so send() needs no address and the socket only receives from the
    // inbound port. Each sender's own local port lets replies map back to it.
    if (::connect(socket, reinterpret_cast<sockaddr *>(&inbound), sizeof inbound) != 0) {
        ::close(socket);
        return nullptr;
    }
    // Eviction comes only after the new socket exists, so a failed socket leaves the table as it
    // was. At 256 the sender with the oldest lastUsed makes room.
    if (m_senders.size() >= kMaxSenders) {
        const auto quietest = std::min_element(m_senders.begin(), m_senders.end(), [](const auto &a, const auto &b) {
            return a->lastUsed < b->lastUsed;
        });
        forget(size_t(quietest - m_senders.begin()));
    }
    auto sender = std::make_unique<Sender>(Sender{address, size, socket, EventLoop::Clock::now(), {}});
    Sender *added = sender.get();
    // The raw pointer stays valid because the Sender lives in its unique_ptr until forget() hands
    // it to deleteLater.
    added->receiver = [this, added](unsigned) { answer(*added); };
    if (!m_loop->add(socket, EPOLLIN, &added->receiver)) {
        ::close(socket);
        return nullptr;
    }
    m_senders.push_back(std::move(sender));
    // Set only when idle: an armed deadline already points at the oldest sender, which expires no
    // later than this newest one.
    if (!m_expiry->isSet())
        m_expiry->set(added->lastUsed + kQuietLimit);
    return added;
}

// Its answers may already wait in the loop's events: it is deleted once they are handled.
void DatagramRelay::forget(size_t index)
{
    ::close(m_senders[index]->socket);
    // Events already fetched for this socket in the current batch then reach an empty receiver,
    // not answer() on a sender that is gone.
    m_senders[index]->receiver = [](unsigned) {};
    m_loop->deleteLater(std::move(m_senders[index]));
    m_senders.erase(m_senders.begin() + qsizetype(index));
}

// Runs when the first sender may be due; it sets itself for the next one.
void DatagramRelay::forgetQuietSenders()
{
    const auto now = EventLoop::Clock::now();
    // Walks backwards so that erasing index i leaves the indexes still to visit unchanged.
    for (size_t i = m_senders.size(); i-- > 0;) {
        if (now - m_senders[i]->lastUsed >= kQuietLimit)
            forget(i);
    }
    if (m_senders.empty())
        return;
    const auto oldest = std::min_element(m_senders.begin(), m_senders.end(), [](const auto &a, const auto &b) {
        return a->lastUsed < b->lastUsed;
    });
    // With senders last used at 10 s and 40 s and a 60 s limit, the first goes at 70 s and the
    // deadline is set for 100 s.
    m_expiry->set((*oldest)->lastUsed + kQuietLimit);
}

} // namespace Norvane::Platform
