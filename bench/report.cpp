/*
 * Prints the collected figures as text sections and judges ratios between them against fixed
 * targets. Figures are tied together by name and document count: a ratio appears only when both of
 * its sides were added under the expected names, and is otherwise left out without a message.
 * verdict decides on a target and printRatio lays out the line, for the time ratios and the memory
 * figures alike. The ping and slow share sections work out their own medians and verdict columns.
 * Sections without data, other than the corpus, times and ratios, print nothing at all.
 */
#include "report.h"

#include <algorithm>

namespace bench {

namespace {

// The sizes the targets are set at; at other sizes the ratios are shown alone.
constexpr std::size_t kLaunchTargetDocuments = 10000;
constexpr std::size_t kRealTargetDocuments = 20000;
constexpr std::size_t kMemoryTargetDocuments = 1000000;
constexpr std::size_t kIndexTargetDocuments = 1000000;

enum class Bound { AtMost, AtLeast };

// A limit with its direction and, optionally, the one tree size it is judged at.
struct Target {
    double limit;
    Bound bound;
    std::size_t at_documents; // 0: at every size
};

// A value equal to the limit counts as met in both directions. With a limit of 2 set at 10000
// documents, 1.8 gives "met" there, but at 100000 documents only the note about the target's size.
std::string verdict(double value, const Target& target, std::size_t documents)
{
    if (target.at_documents != 0 && documents != target.at_documents)
        return "(target set at N=" + std::to_string(target.at_documents) + ")";
    const bool met = target.bound == Bound::AtMost ? value <= target.limit : value >= target.limit;
    return met ? "met" : "MISSED";
}

// floor_us, when above 0, is the floor per document on the same kind of tree:
// a ratio says little without the kind of machine it came from.
void printRatio(std::FILE* out, const std::string& what, std::size_t documents, double value,
    const Target& target, const char* unit = "", double floor_us = 0)
{
    // The value is shown with two decimals but judged unrounded: 1.304 against a limit of 1.3
    // prints as 1.30 and MISSED.
    std::fprintf(out, "  %-36s N=%-7zu %8.2f%-4s target %s %g%-4s %-30s", what.c_str(), documents,
        value, unit, target.bound == Bound::AtMost ? "<=" : ">=", target.limit, unit,
        verdict(value, target, documents).c_str());
    if (floor_us > 0)
        std::fprintf(out, " floor %.2f us/doc", floor_us);
    std::fprintf(out, "\n");
}

// The floor measured on the kind of tree a figure was taken on.
const char* floorOf(const std::string& figure)
{
    // The cold prefix is tested first, so it wins over a " real" ending. "cold launch compact"
    // gives "cold floor", "scan real" gives "floor real", and "scan" gives "floor".
    if (figure.rfind("cold", 0) == 0)
        return "cold floor";
    // The length test keeps size() - 5 from wrapping around on names shorter than the suffix.
    if (figure.size() > 5 && figure.compare(figure.size() - 5, 5, " real") == 0)
        return "floor real";
    return "floor";
}

// A figure over another one on the same tree.
struct Ratio {
    const char* numerator;
    const char* denominator;
    Target target;
};

// Names must match those given to Report::add letter for letter. The order here is the order of
// the printed lines.
const Ratio kRatios[] = {
    // Two cores read the page cache side by side, so a warm scan can beat the
    // floor's single thread.
    { "scan", "floor", { 0.8, Bound::AtMost, 0 } },
    { "launch compact", "scan", { 2, Bound::AtMost, kLaunchTargetDocuments } },
    { "launch tall", "scan", { 3, Bound::AtMost, kLaunchTargetDocuments } },
    { "scan real", "floor real", { 1.3, Bound::AtMost, 0 } },
    { "launch compact real", "floor real", { 1.0, Bound::AtMost, kRealTargetDocuments } },
    { "launch tall real", "floor real", { 1.5, Bound::AtMost, kRealTargetDocuments } },
    { "survey details real", "survey real", { 1.1, Bound::AtMost, 0 } },
    // Checking a profile reads what the details read, and judges it.
    { "survey check real", "survey details real", { 1.15, Bound::AtMost, 0 } },
    { "cold launch compact", "cold floor", { 0.7, Bound::AtMost, 0 } },
};

} // namespace

void Report::addMemory(std::size_t documents, RowStyle rows, const MemoryUse& use)
{
    m_memory.push_back({ documents, rows, use });
}

// Both name and size must match, since one figure may be measured on several trees; the first
// match wins. The pointer leads into m_measurements and holds only until the next add.
const Measurement* Report::find(const std::string& name, std::size_t documents) const
{
    for (const Measurement& measurement : m_measurements) {
        if (measurement.name == name && measurement.documents == documents)
            return &measurement;
    }
    return nullptr;
}

// For a figure whose tree size need not equal that of the figure it is compared with.
const Measurement* Report::findAny(const std::string& name) const
{
    for (const Measurement& measurement : m_measurements) {
        if (measurement.name == name)
            return &measurement;
    }
    return nullptr;
}

void Report::print(std::FILE* out) const
{
    std::fprintf(out, "Corpus\n");
    for (const std::string& line : m_corpus)
        std::fprintf(out, "  %s\n", line.c_str());
    printTimes(out);
    printRatios(out);
    printMemory(out);
    printResponsiveness(out);
    printShare(out);
    for (const std::string& note : m_notes)
        std::fprintf(out, "note: %s\n", note.c_str());
}

void Report::printTimes(std::FILE* out) const
{
    std::fprintf(out, "\nTimes (median of the runs; warm cache except the cold figures)\n");
    std::fprintf(out, "  %-22s %9s %12s %13s %23s %10s\n", "figure", "N", "total ms", "per doc us",
        "runs min..max ms", "cpu ms");
    for (const Measurement& m : m_measurements) {
        // low and high are iterators into the runs and are dereferenced below, so a measurement
        // needs at least one timed run.
        const auto [low, high] = std::minmax_element(m.seconds.begin(), m.seconds.end());
        // Seconds become milliseconds for totals and microseconds per document: a median of 0.25 s
        // over 10000 documents prints as 250.0 and 25.00.
        std::fprintf(out, "  %-22s %9zu %12.1f %13.2f %11.1f..%-11.1f %10.1f\n", m.name.c_str(),
            m.documents, m.median() * 1e3, m.perDocument() * 1e6, *low * 1e3, *high * 1e3,
            m.cpuMedian() * 1e3);
    }
}

void Report::printRatios(std::FILE* out) const
{
    std::fprintf(out, "\nRatios\n");
    for (const Ratio& ratio : kRatios) {
        // One line for each tree the numerator was timed on: "launch compact" at 10000 and at
        // 100000 documents gives two, each with the denominator of its own size.
        for (const Measurement& numerator : m_measurements) {
            if (numerator.name != ratio.numerator)
                continue;
            const Measurement* denominator = find(ratio.denominator, numerator.documents);
            // A missing denominator, or one with a median of 0, drops the line rather than
            // dividing by it.
            if (denominator == nullptr || denominator->median() <= 0)
                continue;
            // Context for the reader only; without a floor of that size, 0 makes printRatio leave
            // the note off.
            const Measurement* floor = find(floorOf(numerator.name), numerator.documents);
            printRatio(out, numerator.name + " / " + ratio.denominator, numerator.documents,
                numerator.median() / denominator->median(), ratio.target, "",
                floor != nullptr ? floor->perDocument() * 1e6 : 0);
        }
    }
    // From here on the ratios are taken on the main tree alone, so setMainTree must have been
    // called with the document count those figures carry.
    const Measurement* command = find("survey command", m_main_documents);
    const Measurement* floor = find("floor", m_main_documents);
    if (command != nullptr && floor != nullptr)
        printRatio(out, "survey command / floor", m_main_documents,
            command->median() / floor->median(), { 0.9, Bound::AtMost, 0 }, "",
            floor->perDocument() * 1e6);
    // The index's target is set at a million documents, where the walk
    // outweighs the start of the process.
    const Measurement* indexed = find("survey index", m_main_documents);
    // Serves both index ratios as denominator and as the floor shown at the end of the line, in
    // place of the reading floor.
    const Measurement* stat_floor = find("stat floor", m_main_documents);
    if (indexed != nullptr && stat_floor != nullptr && stat_floor->median() > 0)
        printRatio(out, "survey index / stat floor", m_main_documents,
            indexed->median() / stat_floor->median(), { 1.0, Bound::AtMost, kIndexTargetDocuments },
            "", stat_floor->perDocument() * 1e6);
    const Measurement* changed = find("survey index changed", m_main_documents);
    if (changed != nullptr && stat_floor != nullptr && stat_floor->median() > 0)
        printRatio(out, "survey index changed / stat floor", m_main_documents,
            changed->median() / stat_floor->median(), { 1.1, Bound::AtMost, kIndexTargetDocuments },
            "", stat_floor->perDocument() * 1e6);
    // The peer may have handled a different number of documents, so times per document are
    // compared. 10 s for 200 documents is 50 ms each; a scan of 10000 in 0.5 s is 0.05 ms each, a
    // ratio of 1000. Here larger is better, hence AtLeast.
    const Measurement* peer = findAny("peer exiftool");
    const Measurement* scan = find("scan", m_main_documents);
    if (peer != nullptr && scan != nullptr && scan->perDocument() > 0) {
        printRatio(out, "peer / scan per document", m_main_documents,
            peer->perDocument() / scan->perDocument(), { 50, Bound::AtLeast, 0 });
    }
    if (peer != nullptr && command != nullptr && command->perDocument() > 0) {
        printRatio(out, "peer / command per document", m_main_documents,
            peer->perDocument() / command->perDocument(), { 50, Bound::AtLeast, 0 });
    }
}

void Report::printMemory(std::FILE* out) const
{
    if (m_memory.empty())
        return;
    std::fprintf(out, "\nMemory of the window process (VmRSS/VmHWM)\n");
    for (const Memory& memory : m_memory) {
        const MemoryUse& use = memory.use;
        // At least 1, so that a window without rows does not divide by zero.
        const double rows = static_cast<double>(std::max<std::size_t>(1, use.rows));
        // Growth over the empty window, spread over the rows: 40000 KiB before and 51000 KiB at
        // the peak with 10000 rows is 1.10 KiB a row. The kept figure does the same with the size
        // afterwards.
        const double peak = static_cast<double>(use.peak_kib - use.before_kib) / rows;
        const double kept = static_cast<double>(use.after_kib - use.before_kib) / rows;
        const char* style = memory.rows == RowStyle::Tall ? "tall" : "compact";
        std::fprintf(out,
            "  %-8s N=%-7zu empty window %.1f MiB, peak %.1f MiB, after %.1f MiB; "
            "per row: peak %.2f KiB, kept %.2f KiB\n",
            style, memory.documents, static_cast<double>(use.before_kib) / 1024,
            static_cast<double>(use.peak_kib) / 1024, static_cast<double>(use.after_kib) / 1024,
            peak, kept);
        // Only the peak has a target, and it is judged at a million documents; other sizes show
        // the number with a note.
        printRatio(out, std::string("peak per row, ") + style, memory.documents, peak,
            { 1.2, Bound::AtMost, kMemoryTargetDocuments }, " KiB");
    }
}

void Report::addResponsiveness(
    std::size_t documents, bool accessibility, const std::vector<std::vector<ActionWait>>& runs)
{
    m_responsiveness.push_back({ documents, accessibility, runs });
}

void Report::printResponsiveness(std::FILE* out) const
{
    if (m_responsiveness.empty())
        return;
    std::fprintf(out,
        "\nWorst wait for an answer to _NET_WM_PING per action (ms; median of the runs, then "
        "each run; target <= 100)\n");
    for (const Responsiveness& probe : m_responsiveness) {
        std::fprintf(out, "  N=%zu, accessibility %s\n", probe.documents,
            probe.accessibility ? "on" : "off");
        // The loop below takes its actions from the first run, so there must be one.
        if (probe.runs.empty())
            continue;
        // Runs are matched by position, not by action name, so they must list their actions in the
        // same order. The names printed are those of the first run.
        for (std::size_t action = 0; action < probe.runs.front().size(); ++action) {
            std::vector<double> worst;
            std::string each;
            for (const std::vector<ActionWait>& run : probe.runs) {
                // A run that ended early lacks the later actions and is left out of their medians.
                // The first run has them all, so at least one value remains.
                if (action >= run.size())
                    continue;
                worst.push_back(run[action].worst_ms);
                char text[32];
                // Built in run order, before sorting, so the reader can see which run was slow.
                std::snprintf(
                    text, sizeof text, "%s%.0f", each.empty() ? "" : ", ", run[action].worst_ms);
                each += text;
            }
            std::vector<double> sorted = worst;
            std::sort(sorted.begin(), sorted.end());
            const std::size_t middle = sorted.size() / 2;
            // Waits of 12, 40 and 18 ms give 18; with an even number of runs it is the mean of the
            // two middle values.
            const double median = sorted.size() % 2 == 1
                ? sorted[middle]
                : (sorted[middle - 1] + sorted[middle]) / 2;
            std::fprintf(out, "    %-32s %8.1f  %-40s %s\n",
                probe.runs.front()[action].action.c_str(), median, each.c_str(),
                median <= 100 ? "met" : "MISSED");
        }
    }
}

namespace {

// The survey, and the window's Launch, against the floor on the share: the
// delays and sizes the targets are set at.
bool shareTargetSet(const std::string& delay, std::size_t documents)
{
    // The delay is compared as text, so "1000us" does not count as "1ms".
    return (delay == "1ms" && documents == 20000) || (delay == "10ms" && documents == 2000);
}

} // namespace

void Report::printShare(std::FILE* out) const
{
    if (m_share.empty())
        return;
    std::fprintf(out,
        "\nOn the slow share (medians of the runs, each on a fresh mount; calls a document and "
        "the mean\nof the calls in flight over the timed part, as the share counted them, and "
        "the most at once)\n");
    std::fprintf(out, "  %-6s %-28s %7s %10s %8s %-34s %10s %10s %6s\n", "delay", "figure", "N",
        "total ms", "/ floor", "target", "calls/doc", "in flight", "most");
    for (const ShareFigure& figure : m_share) {
        const Measurement& m = figure.measurement;
        const ShareFigure* floor = nullptr;
        // Only a floor with the same delay and size is comparable. The floor figure itself finds
        // its own entry and so shows a ratio of 1.00.
        for (const ShareFigure& other : m_share) {
            if (other.delay == figure.delay && other.measurement.documents == m.documents
                && other.measurement.name == "share floor")
                floor = &other;
        }
        std::vector<double> calls;
        std::vector<double> in_flight;
        std::uint64_t most = 0;
        // Counters and times are paired by run number, so the loop stops at the shorter of the two
        // lists.
        for (std::size_t run = 0; run < figure.runs.size() && run < m.seconds.size(); ++run) {
            const ShareCounters& counted = figure.runs[run];
            calls.push_back(static_cast<double>(counted.calls) / static_cast<double>(m.documents));
            // Summed time of the calls over elapsed time gives the mean number under way: 8 s of
            // busy time in a 2 s run is 4.0.
            in_flight.push_back(static_cast<double>(counted.busy_ns) / (m.seconds[run] * 1e9));
            // The highest count over the runs, not a median like the two columns before it.
            most = std::max(most, counted.most_in_flight);
        }
        const double ratio = floor != nullptr && floor->measurement.median() > 0
            ? m.median() / floor->measurement.median()
            : 0;
        std::string target;
        // These two figures have no target, and their column stays blank.
        if (m.name != "share floor" && m.name != "share survey details") {
            // Size 0 because shareTargetSet has already checked delay and size together; verdict
            // then always gives met or MISSED.
            const Target limit { 1.5, Bound::AtMost, 0 };
            target = shareTargetSet(figure.delay, m.documents)
                ? "<= 1.5 " + verdict(ratio, limit, m.documents)
                : "(set at 1ms N=20000, 10ms N=2000)";
        }
        std::fprintf(out, "  %-6s %-28s %7zu %10.1f %8.2f %-34s %10.2f %10.1f %6llu\n",
            figure.delay.c_str(), m.name.c_str(), m.documents, m.median() * 1e3, ratio,
            target.c_str(), medianOf(calls), medianOf(in_flight),
            static_cast<unsigned long long>(most));
    }
}

} // namespace bench
