#pragma once

#include "ListeningSocket.h"

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace Norvane::CoreBenchmark {

// A loopback origin that streams bytes: a connection asks "SEND <count>\n" and gets that many
// bytes, as often as it asks. A thread per connection with blocking writes, the cheapest way to
// fill a socket.
class BulkSource
{
public:
    BulkSource() = default;
    BulkSource(const BulkSource &) = delete;
    BulkSource &operator=(const BulkSource &) = delete;
    ~BulkSource();

    bool start(std::string *error);
    std::uint16_t port() const { return m_listener.port(); }

    static std::string request(std::uint64_t bytes);

private:
    void acceptAll();

    ListeningSocket m_listener;
    std::thread m_acceptor;
    std::vector<std::thread> m_senders; // joined once the acceptor has ended
};

} // namespace Norvane::CoreBenchmark
