#pragma once

#include "stopwatch.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace bench {

// ExifTool asked for what a row shows: the header fields and the layer names
// and visibility. One process reads every document of a list, as a user
// would run it over a folder.
class PeerTool {
public:
    // Empty when exiftool is not on the PATH.
    static std::optional<PeerTool> find();

    // Writes the list of documents into folder for the tool's -@ option.
    void prepare(const std::vector<std::string>& documents, const std::string& folder);
    // Whether the tool reports the layer names of the first document; if not, its
    // time covers less work than the program's.
    bool readsLayers() const;
    std::size_t pass(Stopwatch& watch) const;

private:
    explicit PeerTool(std::string executable) : m_executable(std::move(executable)) { }

    std::string m_executable;
    std::string m_list_path;
    std::vector<std::string> m_documents;
};

} // namespace bench
