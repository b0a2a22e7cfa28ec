#pragma once

#include "ChildProcess.h"
#include "FreePortPicker.h"
#include "ProxySide.h"

#include <string>

namespace Norvane::CoreBenchmark {

// The bare relay (norvane_bare_relay) in front of a v2ray's SOCKS and HTTP inbounds, on loopback
// ports picked here: what any process in the path costs, beside what the stand-in costs.
class BareRelay
{
public:
    bool start(const std::string &program, const ProxySide &v2ray, FreePortPicker *ports, const std::string &folder,
               std::string *error);
    const ProxySide &side() const { return m_side; }

private:
    ChildProcess m_process;
    ProxySide m_side;
};

} // namespace Norvane::CoreBenchmark
