/*
 * Turns the bench's command line into an Options value and carries the requests for the two probe
 * child processes in both directions. parseOptions reads option and value pairs over the defaults
 * set in the struct and throws BenchError for what it cannot use. Each probe has a pair of
 * functions, one writing the arguments and one reading them back, and the two must agree on word
 * order and count. The probe words are unknown to parseOptions, so a caller has to try the two
 * request functions first.
 */
#include "options.h"

#include "bench_error.h"
#include "shell_quote.h"

#include <cstring>
#include <sstream>

namespace bench {

namespace {

// Written by memoryProbeArguments and compared by memoryProbeRequest, so both sides change
// together.
constexpr const char* kMemoryProbe = "--memory-probe";
constexpr const char* kPingProbe = "--ping-probe";

// Accepts a text only when the conversion consumes all of it: "12x" stops after 2 of 3 characters
// and is refused. The option's name is passed in just for the message.
std::size_t number(const std::string& option, const std::string& text)
{
    std::size_t used = 0;
    unsigned long long value = 0;
    try {
        value = std::stoull(text, &used);
    } catch (const std::exception&) {
        // An empty, non-numeric or too large text makes stoull throw; 0 characters used sends
        // these cases to the error below.
        used = 0;
    }
    // The minus sign needs its own test because stoull accepts "-1" and wraps it to a huge value.
    if (used == 0 || used != text.size() || text[0] == '-')
        throw BenchError(option + ": not a whole number: " + text);
    return static_cast<std::size_t>(value);
}

std::vector<std::size_t> numbers(const std::string& option, const std::string& text)
{
    std::vector<std::size_t> values;
    std::istringstream items(text);
    // An empty text gives an empty list, and a trailing comma adds nothing, but "10,,20" yields an
    // empty item that number refuses.
    for (std::string item; std::getline(items, item, ',');)
        values.push_back(number(option, item));
    return values;
}

} // namespace

Options parseOptions(int argc, char** argv)
{
    Options options;
    for (int index = 1; index < argc; ++index) {
        const std::string option = argv[index];
        if (option == "--help" || option == "-h") {
            // Parsing goes on after the help flag, so a bad argument later in the line still
            // throws.
            options.help = true;
            continue;
        }
        // Tested before the name is looked at, hence a message that covers both an unknown last
        // option and one without its value.
        if (index + 1 >= argc)
            throw BenchError(option + ": unknown option or missing value");
        // The next word is taken whatever it looks like: "--corpus --help" sets the folder to
        // "--help".
        const std::string value = argv[++index];
        if (option == "--documents")
            options.documents = number(option, value);
        else if (option == "--launch-documents")
            options.launch_documents = numbers(option, value);
        else if (option == "--large-documents")
            options.large_documents = number(option, value);
        else if (option == "--peer-documents")
            options.peer_documents = number(option, value);
        else if (option == "--runs")
            options.runs = number(option, value);
        else if (option == "--distinct")
            options.distinct = number(option, value);
        else if (option == "--corpus")
            options.corpus = value;
        else if (option == "--corpus-documents")
            options.corpus_documents = number(option, value);
        else if (option == "--cold-documents")
            options.cold_documents = number(option, value);
        else if (option == "--probe-documents")
            options.probe_documents = numbers(option, value);
        else if (option == "--probe-accessibility") {
            // The list starts out as off and on, so it is emptied first; otherwise the given
            // values would be added to the defaults.
            options.probe_accessibility.clear();
            std::istringstream items(value);
            for (std::string item; std::getline(items, item, ',');) {
                if (item != "on" && item != "off")
                    throw BenchError(option + ": on or off, not " + item);
                options.probe_accessibility.push_back(item == "on");
            }
        } else if (option == "--share") {
            std::istringstream items(value);
            for (std::string item; std::getline(items, item, ',');) {
                const std::size_t colon = item.find(':');
                // "200us:500" has its colon at 5 and gives the delay "200us" and 500 documents. A
                // colon at 0 would mean an empty delay. The delay's own form is not checked here.
                if (colon == std::string::npos || colon == 0)
                    throw BenchError(option + ": DELAY:DOCUMENTS, not " + item);
                // Appends, so a repeated --share adds runs, whereas a repeated number or list
                // option replaces the earlier value.
                options.shares.push_back(
                    { item.substr(0, colon), number(option, item.substr(colon + 1)) });
            }
        } else
            throw BenchError(option + ": unknown option");
    }
    // Checked after the loop so that the order of options does not matter. Other counts may be 0,
    // which for several of them means skipping the figure.
    if (options.documents == 0 || options.runs == 0 || options.distinct == 0)
        throw BenchError("--documents, --runs and --distinct take at least 1");
    return options;
}

// Gives nothing unless there are exactly three arguments led by the probe word, which leaves an
// ordinary command line to parseOptions. A last word other than "tall" reads as compact.
std::optional<MemoryProbeRequest> memoryProbeRequest(int argc, char** argv)
{
    if (argc != 4 || std::strcmp(argv[1], kMemoryProbe) != 0)
        return std::nullopt;
    return MemoryProbeRequest { argv[2], std::strcmp(argv[3], "tall") == 0 };
}

// The inverse of memoryProbeRequest. The root goes through shellQuoted because it has to arrive as
// one argument for the count of 4 to hold.
std::string memoryProbeArguments(const MemoryProbeRequest& request)
{
    return std::string(kMemoryProbe) + " " + shellQuoted(request.root) + " "
        + (request.tall ? "tall" : "compact");
}

// One argument more than the memory probe: root, work folder, then "on" for accessibility, with
// other words read as off.
std::optional<PingProbeRequest> pingProbeRequest(int argc, char** argv)
{
    if (argc != 5 || std::strcmp(argv[1], kPingProbe) != 0)
        return std::nullopt;
    return PingProbeRequest { argv[2], argv[3], std::strcmp(argv[4], "on") == 0 };
}

std::string pingProbeArguments(const PingProbeRequest& request)
{
    return std::string(kPingProbe) + " " + shellQuoted(request.root) + " "
        + shellQuoted(request.work) + " " + (request.accessibility ? "on" : "off");
}

// The defaults in parentheses are a second copy of the initial values in Options and have to be
// changed with them.
const char* usage()
{
    return "usage: stratavue_bench [options]\n"
           "  --documents N          documents in the main tree (10000)\n"
           "  --launch-documents L   comma-separated tree sizes timed through the window\n"
           "                         (10000,100000)\n"
           "  --large-documents N    tree for the memory figure, 0 for the main tree (100000)\n"
           "  --peer-documents N     documents given to exiftool, 0 to skip it (200)\n"
           "  --runs N               timed runs per figure after one warm-up; medians (5)\n"
           "  --distinct N           distinct documents the synthetic trees link to (300)\n"
           "  --corpus DIR           folder of real documents (the shared PSD corpus)\n"
           "  --corpus-documents N   documents in the tree of links to the real ones,\n"
           "                         0 to skip it (20000)\n"
           "  --cold-documents N     copies of the real ones timed with a cold cache (root\n"
           "                         only), 0 to skip them (4000)\n"
           "  --probe-documents L    comma-separated tree sizes the ping probe goes through\n"
           "                         under Xvfb (none)\n"
           "  --probe-accessibility L  off, on or off,on: the probe's accessibility (off,on)\n"
           "  --share L              comma-separated DELAY:N, a delay per call (0, 200us, 1ms)\n"
           "                         and a tree of N real documents timed on the slow share,\n"
           "                         mounted afresh for every run (none)\n";
}

} // namespace bench
