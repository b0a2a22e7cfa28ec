#include "RunRatios.h"

#include <algorithm>
#include <cstdio>

namespace Norvane::CoreBenchmark {

RunRatios::RunRatios(const Series &standIn, const Series &other)
{
    const std::vector<double> &mine = standIn.values();
    const std::vector<double> &theirs = other.values();
    // Any failure, no runs, unequal run counts or a zero divisor leave it unmeasured. Values 95,
    // 90 and 100 over 100 each give "0.95x (0.90-1.00)".
    if (standIn.hasFailed() || other.hasFailed() || mine.empty() || mine.size() != theirs.size()
        || std::count(theirs.begin(), theirs.end(), 0.0) > 0)
        return;
    std::vector<double> ratios;
    for (size_t run = 0; run < mine.size(); ++run)
        ratios.push_back(mine[run] / theirs[run]);
    const auto [lowest, highest] = std::minmax_element(ratios.begin(), ratios.end());
    m_lowest = *lowest;
    m_highest = *highest;
    m_median = Series::medianOf(ratios);
    m_measured = true;
}

std::string RunRatios::text() const
{
    if (!m_measured)
        return "-";
    char text[64];
    std::snprintf(text, sizeof text, "%.2fx (%.2f-%.2f)", m_median, m_lowest, m_highest);
    return text;
}

} // namespace Norvane::CoreBenchmark
