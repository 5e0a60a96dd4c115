#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace bench {

struct Options {
    std::size_t documents = 10000; // the main tree
    std::vector<std::size_t> launch_documents = { 10000, 100000 };
    std::size_t large_documents = 100000; // the memory tree; 0: the main tree
    std::size_t peer_documents = 200;
    std::size_t runs = 5;
    std::size_t distinct = 300;
    // Real documents: the readable ones of this folder, linked into a tree
    // (0 skips it) and copied into a tree for the cold cache (0 skips it).
    std::string corpus = STRATAVUE_BENCH_CORPUS_DIR;
    std::size_t corpus_documents = 20000;
    std::size_t cold_documents = 4000;
    // Tree sizes the ping probe goes through (none: skipped), with
    // accessibility off, on, or both.
    std::vector<std::size_t> probe_documents;
    std::vector<bool> probe_accessibility = { false, true };
    // Trees of real documents on the slow share: each a delay per call ("0",
    // "200us", "1ms") and a number of documents; none: skipped.
    struct ShareRun {
        std::string delay;
        std::size_t documents = 0;
    };
    std::vector<ShareRun> shares;
    bool help = false;
};

// What a child process started for the ping probe is asked to do.
struct PingProbeRequest {
    std::string root;
    std::string work;
    bool accessibility = false;
};

// What a child process started for the memory figure is asked to do.
struct MemoryProbeRequest {
    std::string root;
    bool tall = false;
};

// Throws BenchError naming the bad argument.
Options parseOptions(int argc, char** argv);
std::optional<MemoryProbeRequest> memoryProbeRequest(int argc, char** argv);

// The command-line arguments that start a memory probe child.
std::string memoryProbeArguments(const MemoryProbeRequest& request);

std::optional<PingProbeRequest> pingProbeRequest(int argc, char** argv);
std::string pingProbeArguments(const PingProbeRequest& request);

const char* usage();

} // namespace bench
