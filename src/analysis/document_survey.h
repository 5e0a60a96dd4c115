#pragma once

#include "analysis/psd_reader.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace stratavue {

// Reads every document of paths with the PSD reader and hands each result to
// consume, on the calling thread and in the order of paths. A few threads read
// ahead at once, and the calling thread reads as well while it waits: each open
// costs a round trip to the disk or the file server, and overlapping those waits
// is most of the speed-up on large trees. Only a bounded window of results waits
// to be consumed, so memory does not grow with the number of documents.
// threads (besides the caller) = 0 starts a few, and more once a read takes
// slow_read or longer: a document from the page cache takes tens of
// microseconds, one from a cold disk or a file server far longer, and more
// readers then keep more requests under way. should_stop, when given, is asked
// before each result is handed over: once it says true, no further document is
// read or handed over, and the call returns as soon as the reads already under
// way have ended.
void readDocuments(const std::vector<std::string>& paths,
    const std::function<void(std::size_t, psd::ReadResult&&)>& consume, std::size_t threads = 0,
    const std::function<bool()>& should_stop = {},
    std::chrono::microseconds slow_read = std::chrono::milliseconds(1));

} // namespace stratavue
