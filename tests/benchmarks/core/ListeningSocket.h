#pragma once

#include <cstdint>
#include <string>

namespace Norvane::CoreBenchmark {

// A TCP listener on a free port of 127.0.0.1, for the benchmark's origins.
class ListeningSocket
{
public:
    ListeningSocket() = default;
    ListeningSocket(const ListeningSocket &) = delete;
    ListeningSocket &operator=(const ListeningSocket &) = delete;
    ~ListeningSocket();

    bool listen(bool nonBlocking, std::string *error);
    int descriptor() const { return m_descriptor; }
    std::uint16_t port() const { return m_port; }
    // Wakes a thread blocked in accept(), which then fails.
    void shutDown();

private:
    int m_descriptor = -1;
    std::uint16_t m_port = 0;
};

} // namespace Norvane::CoreBenchmark
