#pragma once

#include "Series.h"

#include <string>

namespace Norvane::CoreBenchmark {

// The stand-in's figure divided by another proxy's run by run, the two taken side by side in the
// same run: the median of those ratios, which is what is judged, and the lowest and highest.
class RunRatios
{
public:
    RunRatios(const Series &standIn, const Series &other);

    // False when either side failed or the other's figure of a run was 0: nothing to judge by.
    bool isMeasured() const { return m_measured; }
    double median() const { return m_median; }
    // "0.98x (0.91-1.05)", or "-" when not measured.
    std::string text() const;

private:
    bool m_measured = false;
    double m_median = 0;
    double m_lowest = 0;
    double m_highest = 0;
};

} // namespace Norvane::CoreBenchmark
