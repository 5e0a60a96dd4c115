#pragma once

#include "stopwatch.h"

#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace bench {

// One figure: the timed passes over one tree.
struct Measurement {
    std::string name;
    std::size_t documents = 0; // per pass
    std::vector<double> seconds;
    std::vector<double> cpu_seconds; // processor time of all threads, per run

    double median() const;
    double cpuMedian() const;
    double perDocument() const
    {
        return documents > 0 ? median() / static_cast<double>(documents) : 0.0;
    }
};

// The middle value, or the mean of the two middle ones; 0 for none.
double medianOf(std::vector<double> values);

// A pass times its own work with the stopwatch and gives the number of
// documents it handled.
using Pass = std::function<std::size_t(Stopwatch&)>;

// One untimed warm-up pass, then runs timed ones. Throws BenchError when a pass
// handles other than expected documents: its time would not be comparable.
Measurement measure(
    const std::string& name, std::size_t expected, std::size_t runs, const Pass& pass);

// Figures over the same tree whose passes take turns, after a warm-up of
// each, so that a drift in the machine's speed reaches them alike: for ratios
// of one to another.
std::vector<Measurement> measureInTurn(const std::vector<std::pair<std::string, Pass>>& passes,
    std::size_t expected, std::size_t runs);

} // namespace bench
