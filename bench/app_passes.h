#pragma once

#include "corpus.h"
#include "file_passes.h"
#include "program_folder.h"
#include "stopwatch.h"

#include <QString>

#include <cstddef>
#include <functional>
#include <string>

class QApplication;

namespace bench {

// Rows shown by "Show all layer names": cleared gives compact rows, checked
// rows tall enough for every name.
enum class RowStyle { Compact, Tall };

// The program's whole analysis without the window: the scan, then every
// document read into the results table. Needs the settings of start-up.
std::size_t scanPass(const ProgramFolder& program, const Tree& tree, Stopwatch& watch);

// A fresh window, shown offscreen with the style sheet, then one timed click on
// "Launch" and the first paint of the results after it (the rows off screen are
// sized afterwards, and checked once they are). Throws BenchError when
// the view shows other rows than pass the default filters, or rows of another
// height than asked for. Gives the documents read. A cold pass drops the page
// cache after the window is made, before the click. timed_end, when given, is
// called as soon as the timed part ends.
std::size_t launchPass(QApplication& app, const ProgramFolder& program, const Tree& tree,
    RowStyle rows, Stopwatch& watch, Cache cache = Cache::Warm,
    const std::function<void()>& timed_end = {});

// Memory of the window process, in KiB, read from /proc/self/status.
struct MemoryUse {
    std::size_t rows = 0;
    long before_kib = 0; // resident with the empty window shown
    long peak_kib = 0; // highest resident during the Launch click
    long after_kib = 0; // resident once the click returned
};

// In this process: starts the window, launches on tree, reports. Meant for a
// child process of its own, since the peak is process-wide.
MemoryUse probeMemory(
    QApplication& app, const ProgramFolder& program, const std::string& root, RowStyle rows);

} // namespace bench
