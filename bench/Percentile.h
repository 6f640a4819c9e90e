#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

// The value below which Percent percent of Values lie (the median for 50, the largest for 100);
// Values must not be empty.
inline double Percentile(std::vector<double> Values, std::size_t Percent) {
    std::sort(Values.begin(), Values.end());
    return Values[std::min(Values.size() - 1, Values.size() * Percent / 100)];
}
