#pragma once

#include "Figure.h"

#include <string>
#include <vector>

namespace Norvane::CoreBenchmark {

// One figure of one proxy, taken once a run, or why a run could not take it; a proxy that failed
// takes no further runs of that measurement.
class Series
{
public:
    void add(double value) { m_values.push_back(value); }
    void fail(const std::string &why) { m_failure = why; }

    bool hasFailed() const { return !m_failure.empty(); }
    const std::vector<double> &values() const { return m_values; }
    // The median over the runs, or the failure.
    Figure median() const;

    static double medianOf(std::vector<double> values);

private:
    std::vector<double> m_values;
    std::string m_failure;
};

} // namespace Norvane::CoreBenchmark
