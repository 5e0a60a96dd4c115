#include "measurement.h"

#include "bench_error.h"

#include <algorithm>
#include <cstdio>

namespace bench {

namespace {

double medianOf(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

} // namespace

double Measurement::median() const
{
    return medianOf(seconds);
}

double Measurement::cpuMedian() const
{
    return medianOf(cpu_seconds);
}

Measurement measure(
    const std::string& name, std::size_t expected, std::size_t runs, const Pass& pass)
{
    Measurement result { name, expected, {}, {} };
    for (std::size_t run = 0; run <= runs; ++run) {
        Stopwatch watch;
        const std::size_t handled = pass(watch);
        if (handled != expected) {
            throw BenchError(name + ": a pass handled " + std::to_string(handled) + " of "
                + std::to_string(expected) + " documents");
        }
        if (run > 0) {
            result.seconds.push_back(watch.seconds());
            result.cpu_seconds.push_back(watch.cpuSeconds());
        }
    }
    std::fprintf(
        stderr, "  %-24s N=%-7zu %10.1f ms\n", name.c_str(), expected, result.median() * 1e3);
    return result;
}

} // namespace bench
