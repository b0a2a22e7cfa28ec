#pragma once

#include <QString>

#include <chrono>

namespace Norvane::Platform {

// A note on standard error that a flood of like events (from any program that reaches a port)
// prints at most once a second, with the number of those held back since the last one.
class ThrottledNote
{
public:
    void print(const QString &text);

private:
    std::chrono::steady_clock::time_point m_last;
    bool m_printed = false;
    int m_heldBack = 0;
};

} // namespace Norvane::Platform
