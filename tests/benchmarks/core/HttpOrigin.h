#pragma once

#include "ListeningSocket.h"

#include <cstdint>
#include <string>
#include <thread>
#include <unordered_map>

namespace Norvane::CoreBenchmark {

// A keep-alive HTTP origin on 127.0.0.1, one thread for all its connections. It answers each
// request head with a small reply in two writes, the head and then the body; with Nagle's
// algorithm off they leave as two segments, as many servers' replies do, so a proxy that holds
// back a small write until the last one is acknowledged shows it.
class HttpOrigin
{
public:
    HttpOrigin() = default;
    HttpOrigin(const HttpOrigin &) = delete;
    HttpOrigin &operator=(const HttpOrigin &) = delete;
    ~HttpOrigin();

    bool start(std::string *error);
    std::uint16_t port() const { return m_listener.port(); }

private:
    void serve();
    void acceptAll();
    // False when the connection has ended.
    bool answer(int connection);
    void drop(int connection);

    ListeningSocket m_listener;
    int m_poller = -1;
    int m_stop = -1;
    std::unordered_map<int, std::string> m_received; // what each connection sent that is not yet answered
    std::thread m_thread;
};

} // namespace Norvane::CoreBenchmark
