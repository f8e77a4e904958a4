#pragma once

// Figures of a series of timings, and what the benchmark programs print
// beside them.

#include <algorithm>
#include <numeric>
#include <vector>

namespace velmo::bench {

struct Summary
{
    double mean = 0.0;
    double median = 0.0;
    double min = 0.0;
    double max = 0.0;
};

// Mean, median, smallest and largest of a non-empty series.
inline Summary summarise(std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    Summary s;
    s.mean = std::accumulate(ms.begin(), ms.end(), 0.0) / double(ms.size());
    const size_t n = ms.size();
    s.median = n % 2 ? ms[n / 2] : (ms[n / 2 - 1] + ms[n / 2]) / 2.0;
    s.min = ms.front();
    s.max = ms.back();
    return s;
}

// The kind of build the figures come from: "release" or "debug".
inline const char *buildKind()
{
#ifdef NDEBUG
    return "release";
#else
    return "debug";
#endif
}

// A check's outcome as printed: "yes", or "NO" to stand out.
inline const char *yesNo(bool value)
{
    return value ? "yes" : "NO";
}

} // namespace velmo::bench
