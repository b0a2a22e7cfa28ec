#pragma once

#include <chrono>

namespace Norvane::CoreBenchmark {

using Clock = std::chrono::steady_clock;

// The moment a wait gives up: every wait of the benchmark has one, so a proxy that refuses,
// stalls or closes shows as a failure rather than a hang.
class Deadline
{
public:
    explicit Deadline(std::chrono::milliseconds span)
        : m_end(Clock::now() + span)
    {
    }

    int msLeft() const
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(m_end - Clock::now()).count();
        return left > 0 ? int(left) : 0;
    }
    bool hasPassed() const { return Clock::now() >= m_end; }

private:
    Clock::time_point m_end;
};

} // namespace Norvane::CoreBenchmark
