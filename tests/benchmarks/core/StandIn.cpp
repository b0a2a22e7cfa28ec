#include "StandIn.h"

#include "ClientDocument.h"
#include "ProcessProbe.h"
#include "V2RayAlone.h"

#include <chrono>
#include <thread>

namespace Norvane::CoreBenchmark {

bool StandIn::start(const std::string &program, const std::string &documentPath, const std::string &folder,
                    std::string *error)
{
    if (!m_process.start({program, "run", "-c", documentPath, "--disable-color"}, folder + "/stand-in.log", error)
        || !m_process.waitUntilListening({ClientDocument::kMixedPort}, 20000, error))
        return false;
    // Its v2ray may show a moment after the port listens.
    for (int attempt = 0; attempt < 50; ++attempt) {
        // Up to 50 checks, 100 ms apart, so about five seconds, for a child running the v2ray
        // program.
        if (const pid_t v2ray = ProcessProbe::childRunning(m_process.pid(), V2RayAlone::kProgram)) {
            m_side = {"stand-in", ClientDocument::kMixedPort, ClientDocument::kMixedPort, m_process.pid(), v2ray};
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    *error = "the stand-in runs no child " + std::string(V2RayAlone::kProgram);
    return false;
}

} // namespace Norvane::CoreBenchmark
