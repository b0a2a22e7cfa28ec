#pragma once

#include <QByteArray>

#include <cstdint>

namespace Norvane::CoreBenchmark {

// The proxy-core document the client writes: a mixed port and a DNS port on 127.0.0.1, a vmess
// server, and routing that sends private and loopback addresses straight out, so traffic to the
// benchmark's origins leaves through v2ray's freedom outbound and the server is never reached.
// Every address in it is a loopback one.
class ClientDocument
{
public:
    static constexpr std::uint16_t kMixedPort = 10315;
    static constexpr std::uint16_t kDnsPort = 16450;

    static QByteArray text(std::uint16_t vmessPort);
};

} // namespace Norvane::CoreBenchmark
