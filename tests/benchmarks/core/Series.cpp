/*
 * Reduces a Series to its median Figure; a failure outweighs any values already taken.
 */
#include "Series.h"

#include <algorithm>

namespace Norvane::CoreBenchmark {

Figure Series::median() const
{
    if (hasFailed())
        return Figure::failed(m_failure);
    return m_values.empty() ? Figure() : Figure::of(medianOf(m_values));
}

double Series::medianOf(std::vector<double> values)
{
    // Sorts its own copy; an even count averages the middle two, so 1, 3, 4, 9 give 3.5.
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

} // namespace Norvane::CoreBenchmark
