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
    std::size_t group; // the folder record's position, or SIZE_MAX at the top level
    std::size_t record;
};

// A slot of the table of sibling names: the hash of the name and its group, and
// where the name comes from. A slot belongs to the document whose number it
// carries, and is free for any other, so that the table is never cleared.
struct NameSlot {
    std::uint64_t key = 0;
    std::size_t group = 0;
    std::size_t record = 0;
    std::uint32_t document = 0;
};

// A node still to be put into the tree, with what it takes from its group.
struct PendingNode {
    std::size_t record;
    std::uint32_t depth;
    bool parent_visible;
};

struct LayerScratch {
    std::vector<std::size_t> open_groups;
    // What building the tree works in.
    std::vector<std::size_t> child_begin;
    std::vector<std::size_t> child_index;
    std::vector<std::size_t> filled;
    std::vector<PendingNode> pending;
    std::vector<std::uint32_t> ids;
    std::vector<SiblingName> siblings; // every node, when a tree is built
    std::vector<std::size_t> table; // the layer IDs, hashed
    std::vector<NameSlot> names; // every node's name, hashed with its group
    std::uint32_t document = 0; // the number of the last document in `names`

    std::size_t largestBuffer() const;
};

// Fills the layer count and the problems the layers show into details, and with
// keep_tree the whole tree.
void describeLayers(const std::vector<LayerRecord>& records, const std::vector<std::uint8_t>& names,
    bool keep_tree, LayerScratch& scratch, DocumentDetails& details);

} // namespace stratavue::psd::detail
