#pragma once

#include "analysis/psd/layer_record.h"
#include "analysis/psd_reader.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace stratavue::psd::detail {

// The name of a record, decoded from its document's name bytes.
std::string decodeName(const LayerRecord& record, const std::vector<std::uint8_t>& names);

// What kind of layer a record is, judged by its blocks in the order Photoshop's own
// kinds take precedence: a group, a type layer, a smart object; a fill or a layer
// without other kind that is drawn by a vector is a shape.
LayerKind kindOf(const LayerRecord& record);

// Folds the records (bottom of the stack first) into the document's top-level
// entries, decoding only their names.
std::vector<Layer> topLevelEntries(
    const std::vector<LayerRecord>& records, const std::vector<std::uint8_t>& names);

// What describeLayers works in, kept from one document to the next by a reading
// thread rather than allocated for each.
struct SiblingName {
    std::size_t group; // the folder record's position, or records.size() for the top
    std::uint64_t hash; // of the name
    std::size_t record;
};

struct LayerScratch {
    std::vector<std::size_t> open_groups;
    std::vector<std::uint32_t> ids;
    std::vector<SiblingName> siblings; // every node
    std::vector<std::size_t> table; // the siblings hashed by group and name

    std::size_t largestBuffer() const;
};

// Fills the layer count and the problems the layers show into details, and with
// keep_tree the whole tree.
void describeLayers(const std::vector<LayerRecord>& records, const std::vector<std::uint8_t>& names,
    bool keep_tree, LayerScratch& scratch, DocumentDetails& details);

} // namespace stratavue::psd::detail
