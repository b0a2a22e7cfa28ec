#pragma once

#include "ChildProcess.h"
#include "ProxySide.h"

#include <string>

namespace Norvane::CoreBenchmark {

// The project's proxy core run as the client runs it, "run -c DOCUMENT --disable-color", with
// its mixed port on 127.0.0.1:10315 and its own v2ray child behind it.
class StandIn
{
public:
    bool start(const std::string &program, const std::string &documentPath, const std::string &folder,
               std::string *error);
    const ProxySide &side() const { return m_side; }

private:
    ChildProcess m_process;
    ProxySide m_side;
};

} // namespace Norvane::CoreBenchmark
