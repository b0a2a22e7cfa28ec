#pragma once

#include <cstdint>
#include <set>

namespace Norvane::CoreBenchmark {

// Free ports of 127.0.0.1 for TCP and UDP alike, each handed out once.
class FreePortPicker
{
public:
    // 0 when none was found.
    std::uint16_t pick();

private:
    std::set<std::uint16_t> m_given;
};

} // namespace Norvane::CoreBenchmark
