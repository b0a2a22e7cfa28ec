/*
 * Starts the bare relay on two newly picked loopback ports that forward to v2ray's SOCKS and HTTP
 * ports. Once both listen, it records the relay as a proxy side.
 */
#include "BareRelay.h"

namespace Norvane::CoreBenchmark {

bool BareRelay::start(const std::string &program, const ProxySide &v2ray, FreePortPicker *ports,
                      const std::string &folder, std::string *error)
{
    const std::uint16_t socks = ports->pick();
    const std::uint16_t http = ports->pick();
    // A pick of 0 means no free port was found.
    if (socks == 0 || http == 0) {
        *error = "no free loopback port";
        return false;
    }
    if (!m_process.start({program, std::to_string(socks), std::to_string(v2ray.socksPort), std::to_string(http),
                          std::to_string(v2ray.httpPort)},
                         folder + "/bare-relay.log", error)
        || !m_process.waitUntilListening({socks, http}, 5000, error))
        return false;
    m_side = {"bare relay", socks, http, m_process.pid(), v2ray.v2ray};
    return true;
}

} // namespace Norvane::CoreBenchmark
