#include "LoopbackListeners.h"

#include <cstdio>
#include <fstream>
#include <string>

namespace Norvane::CoreBenchmark {

bool LoopbackListeners::contains(std::uint16_t port)
{
    // "sl local_address rem_address st": 127.0.0.1 as the kernel prints it, the port, 0A = LISTEN.
    char local[32];
    std::snprintf(local, sizeof local, "0100007F:%04X", unsigned(port));
    std::ifstream table("/proc/net/tcp");
    std::string line;
    std::getline(table, line);
    while (std::getline(table, line)) {
        char address[64], remote[64], state[8];
        if (std::sscanf(line.c_str(), " %*s %63s %63s %7s", address, remote, state) == 3 && local == std::string(address)
            && std::string(state) == "0A")
            return true;
    }
    return false;
}

} // namespace Norvane::CoreBenchmark
