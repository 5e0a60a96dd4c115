#pragma once

#include "analysis/psd_reader.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace stratavue {

// The results table's optional columns, in the order they stand after the six.
enum class OptionalColumn : std::uint8_t {
    Depth,
    Resolution,
    Profile,
    Composite,
    Size,
    Modified,
    Layers,
    Problems,
    Preview, // a picture of the document, read apart while it is on screen
};

// Every optional column, in order.
const std::vector<OptionalColumn>& optionalColumns();
// The column's identifier in the settings file: "depth", "resolution", ...
const char* optionalColumnId(OptionalColumn column);
std::optional<OptionalColumn> optionalColumnOfId(const std::string& id);
// The English source text of the column's label: "Depth", "Resolution", ...
const char* optionalColumnLabel(OptionalColumn column);
// Whether the column shows facts read with the documents' details, which are
// then copied, exported and sorted by: every column but Preview, whose picture
// is read apart, only while on screen, and has no value to copy or sort by.
bool optionalColumnHasFacts(OptionalColumn column);

// The colour-profile descriptions of a survey, each kept once: a folder of
// thousands of documents holds a handful of profiles.
class ProfileNames final {
public:
    // None for no profile.
    std::shared_ptr<const std::string> intern(const std::optional<std::string>& description);

private:
    std::unordered_map<std::string, std::shared_ptr<const std::string>> m_texts;
};

// What the optional columns show of one document, kept for every row in a few
// bytes, since a table may hold a million rows.
struct DocumentFacts {
    std::uint64_t file_size = 0;
    std::int64_t modified = 0; // seconds since 1970-01-01 UTC; see has_modified
    std::uint32_t resolution = 0; // hundredths of a pixel per inch; see has_resolution
    std::uint32_t layer_count = 0;
    std::shared_ptr<const std::string> profile; // the description; none without a profile
    std::uint16_t depth = 0;
    std::uint8_t problems = 0; // psd::Problem bits
    bool has_resolution = false;
    bool has_modified = false;
    std::optional<bool> composite;

    static DocumentFacts of(
        const psd::Document& document, const psd::DocumentDetails& details, ProfileNames& profiles);
    // The details these facts keep, for writing them out.
    psd::DocumentDetails details() const;
};

} // namespace stratavue
