#pragma once

#include <cstdint>
#include <string>
#include <sys/types.h>

namespace Norvane::CoreBenchmark {

// One of the two proxies compared: where its clients connect and which processes serve them.
struct ProxySide
{
    std::string name;
    std::uint16_t socksPort = 0; // SOCKS5 requests
    std::uint16_t httpPort = 0;  // HTTP proxy requests and CONNECT
    pid_t process = 0;           // whose CPU, threads, descriptors and memory are figures
    pid_t v2ray = 0;             // the v2ray behind the ports (the process itself when alone)
};

} // namespace Norvane::CoreBenchmark
