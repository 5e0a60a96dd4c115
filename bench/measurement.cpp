#include "measurement.h"

#include "bench_error.h"

#include <algorithm>
#include <cstdio>

namespace bench {

double Measurement::median() const
{
    if (seconds.empty())
        return 0.0;
    std::vector<double> sorted = seconds;
    std::sort(sorted.begin(), sorted.end());
    const std::size_t middle = sorted.size() / 2;
    return sorted.size() % 2 == 1 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
}

Measurement measure(
    const std::string& name, std::size_t expected, std::size_t runs, const Pass& pass)
{
    Measurement result { name, expected, {} };
    for (std::size_t run = 0; run <= runs; ++run) {
        Stopwatch watch;
        const std::size_t handled = pass(watch);
        if (handled != expected) {
            throw BenchError(name + ": a pass handled " + std::to_string(handled) + " of "
                + std::to_string(expected) + " documents");
        }
        if (run > 0)
            result.seconds.push_back(watch.seconds());
    }
    std::fprintf(
        stderr, "  %-24s N=%-7zu %10.1f ms\n", name.c_str(), expected, result.median() * 1e3);
    return result;
}

} // namespace bench
