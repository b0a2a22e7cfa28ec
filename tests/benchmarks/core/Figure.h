#pragma once

#include <cstdio>
#include <string>

namespace Norvane::CoreBenchmark {

// A measured value, or why it could not be measured.
class Figure
{
public:
    Figure()
        : m_failure("not measured")
    {
    }
    static Figure of(double value)
    {
        Figure figure;
        figure.m_value = value;
        figure.m_failure.clear();
        return figure;
    }
    static Figure failed(const std::string &why)
    {
        Figure figure;
        figure.m_failure = why;
        return figure;
    }

    bool isMeasured() const { return m_failure.empty(); }
    double value() const { return m_value; }
    const std::string &failure() const { return m_failure; }

    // The value through a printf format with one double, or "failed: why".
    std::string text(const char *format) const
    {
        if (!isMeasured())
            return "failed: " + m_failure;
        char cell[64];
        std::snprintf(cell, sizeof cell, format, m_value);
        return cell;
    }

private:
    double m_value = 0;
    std::string m_failure;
};

} // namespace Norvane::CoreBenchmark
