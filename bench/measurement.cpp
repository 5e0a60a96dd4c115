/*
 * Runs benchmark passes and collects the elapsed and CPU times of each run. Both measuring
 * functions go through runPass(), which checks the document count before it keeps a time, and both
 * make one extra run first whose times are dropped. Medians go to stderr as progress.
 */
#include "measurement.h"

#include "bench_error.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace bench {

double medianOf(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    // For 3, 1, 2 the median is 2; for 4, 1, 2, 3 it is (2 + 3) / 2 = 2.5.
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

namespace {

// Runs the pass once; a run after the warm-up is kept in `into`.
void runPass(Measurement& into, const Pass& pass, bool kept)
{
    Stopwatch watch;
    const std::size_t handled = pass(watch);
    // Checked in the warm-up too: a pass that did less work would look fast.
    if (handled != into.documents) {
        throw BenchError(into.name + ": a pass handled " + std::to_string(handled) + " of "
            + std::to_string(into.documents) + " documents");
    }
    if (kept) {
        into.seconds.push_back(watch.seconds());
        into.cpu_seconds.push_back(watch.cpuSeconds());
    }
}

void printMedian(const Measurement& measurement)
{
    std::fprintf(stderr, "  %-24s N=%-7zu %10.1f ms\n", measurement.name.c_str(),
        measurement.documents, measurement.median() * 1e3);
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
    // Counts to runs inclusive: run 0 is the warm-up, so 5 runs call the pass 6 times.
    for (std::size_t run = 0; run <= runs; ++run)
        runPass(result, pass, run > 0);
    printMedian(result);
    return result;
}

std::vector<Measurement> measureInTurn(
    const std::vector<std::pair<std::string, Pass>>& passes, std::size_t expected, std::size_t runs)
{
    std::vector<Measurement> results;
    results.reserve(passes.size());
    for (const auto& [name, pass] : passes)
        results.push_back({ name, expected, {}, {} });
    // Each round runs every pass once, in list order, so a pass may use what an earlier one left.
    for (std::size_t run = 0; run <= runs; ++run) {
        for (std::size_t i = 0; i < passes.size(); ++i)
            runPass(results[i], passes[i].second, run > 0);
    }
    for (const Measurement& result : results)
        printMedian(result);
    return results;
}

} // namespace bench
