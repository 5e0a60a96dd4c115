#pragma once

#include "corpus.h"
#include "stopwatch.h"

#include <cstddef>
#include <string>
#include <vector>

namespace bench {

// The documents of a tree as the program's scan names them: walk order, paths
// joined with '/'.
std::vector<std::string> documentPaths(const std::string& root);

// A cold pass starts after the page cache is dropped: every document, folder
// and directory entry of the tree comes from the disk again.
enum class Cache { Warm, Cold };

// Dropping the page cache takes root; without it there are no cold figures.
bool canDropPageCache();
// Throws BenchError when the cache cannot be dropped.
void dropPageCache();

// Passes without the window. Each gives the number of documents it handled.

// The walk alone, collecting the document paths.
std::size_t walkPass(const std::string& root, Stopwatch& watch);
// The least any survey must do: walk, and open and read the start of each
// document, on one thread.
std::size_t floorPass(const std::string& root, Stopwatch& watch, Cache cache = Cache::Warm);
// The least a second survey through the index must do: walk the tree with the
// C library's calls and take the status of every document, on one thread.
std::size_t statFloorPass(const std::string& root, Stopwatch& watch);
// The PSD reader on one thread; throws BenchError when it finds other layers than
// the tree holds.
std::size_t readerPass(const Tree& tree, const std::vector<std::string>& paths, Stopwatch& watch);
// The same through the read-ahead pool the program uses.
std::size_t poolPass(const Tree& tree, const std::vector<std::string>& paths, Stopwatch& watch);

} // namespace bench
