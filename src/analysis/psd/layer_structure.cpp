#include "analysis/psd/layer_structure.h"

#include "analysis/psd/text_decoding.h"

#include <algorithm>
#include <cstddef>
#include <utility>

namespace stratavue::psd::detail {

namespace {

constexpr std::size_t kNoGroup = static_cast<std::size_t>(-1);

// For every record, the folder record of the group it lies in, or kNoGroup at the
// top level; a divider gets kNoGroup too, since it is no node of its own. Walking
// from the top, a folder record opens a group and a divider closes the innermost
// one; a divider with no open group is ignored, and a folder whose divider is
// missing swallows every record below it. The stack lives on the heap, so any
// nesting depth costs only memory.
std::vector<std::size_t> enclosingGroups(const std::vector<LayerRecord>& records)
{
    std::vector<std::size_t> parents(records.size(), kNoGroup);
    std::vector<std::size_t> open;
    for (std::size_t i = records.size(); i-- > 0;) {
        const LayerRecord& record = records[i];
        if (record.divider()) {
            if (!open.empty())
                open.pop_back();
            continue;
        }
        parents[i] = open.empty() ? kNoGroup : open.back();
        if (record.folder())
            open.push_back(i);
    }
    return parents;
}

bool hasArea(const LayerRecord& record)
{
    return std::int64_t { record.right } > record.left
        && std::int64_t { record.bottom } > record.top;
}

void setBlendMode(std::uint32_t code, char (&out)[4])
{
    out[0] = static_cast<char>(code >> 24);
    out[1] = static_cast<char>((code >> 16) & 0xFF);
    out[2] = static_cast<char>((code >> 8) & 0xFF);
    out[3] = static_cast<char>(code & 0xFF);
}

LayerNode makeNode(const LayerRecord& record, std::string name, std::uint32_t depth)
{
    LayerNode node;
    node.name = std::move(name);
    node.depth = depth;
    node.kind = kindOf(record);
    node.visible = record.visible();
    node.opacity = record.opacity;
    node.fill_opacity = record.fill_opacity;
    setBlendMode(record.folder() && record.section_blend_mode != 0 ? record.section_blend_mode
                                                                   : record.blend_mode,
        node.blend_mode);
    node.clipped = record.clipping != 0;
    node.mask = record.mask;
    node.vector_mask = (record.marks & kMarkVectorMask) != 0;
    node.color_label = record.color_label;
    if (record.has_id)
        node.id = record.id;
    return node;
}

} // namespace

std::string decodeName(const LayerRecord& record, const std::vector<std::uint8_t>& names)
{
    const std::uint8_t* bytes = names.data() + record.name.offset;
    if (record.name.utf16)
        return utf16BigEndianToUtf8(bytes, record.name.size);
    return legacyNameToUtf8(std::string(reinterpret_cast<const char*>(bytes), record.name.size));
}

LayerKind kindOf(const LayerRecord& record)
{
    if (record.folder())
        return LayerKind::Group;
    if ((record.marks & kMarkText) != 0)
        return LayerKind::Text;
    if ((record.marks & kMarkSmartObject) != 0)
        return LayerKind::SmartObject;
    // Flag 0x10, "pixel data irrelevant", with a path to draw from: what the shape
    // tools make, a fill layer whose pixels come from a vector.
    const bool drawn
        = (record.flags & 0x10) != 0 && (record.marks & (kMarkVectorMask | kMarkVectorData)) != 0;
    if ((record.marks & kMarkFill) != 0)
        return drawn ? LayerKind::Shape : LayerKind::Fill;
    if ((record.marks & kMarkAdjustment) != 0)
        return LayerKind::Adjustment;
    return drawn ? LayerKind::Shape : LayerKind::Pixel;
}

std::vector<Layer> topLevelEntries(
    const std::vector<LayerRecord>& records, const std::vector<std::uint8_t>& names)
{
    // A counter of open groups is all the state the top level needs. The first
    // pass counts the entries, so that the list is made at its size.
    const auto walk = [&records](auto&& entry) {
        std::size_t open_groups = 0;
        for (std::size_t i = records.size(); i-- > 0;) {
            const LayerRecord& record = records[i];
            if (record.divider()) {
                if (open_groups > 0)
                    --open_groups;
                continue;
            }
            if (open_groups == 0)
                entry(record);
            if (record.folder())
                ++open_groups;
        }
    };
    std::size_t count = 0;
    walk([&count](const LayerRecord&) { ++count; });
    std::vector<Layer> entries(count);
    walk([&](const LayerRecord& record) {
        entries[--count] = Layer { decodeName(record, names), record.visible() };
    });
    return entries;
}

void describeLayers(const std::vector<LayerRecord>& records, const std::vector<std::uint8_t>& names,
    bool keep_tree, DocumentDetails& details)
{
    const std::vector<std::size_t> parents = enclosingGroups(records);

    // Each group's children in stored order, as index lists end to end: children of
    // the group at record g are child_index[child_begin[g] .. child_begin[g + 1]).
    // The top level is counted as one more "group" at position records.size().
    const std::size_t top = records.size();
    std::vector<std::size_t> child_begin(records.size() + 2, 0);
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (!records[i].divider())
            ++child_begin[(parents[i] == kNoGroup ? top : parents[i]) + 1];
    }
    for (std::size_t g = 1; g < child_begin.size(); ++g)
        child_begin[g] += child_begin[g - 1];
    std::vector<std::size_t> child_index(child_begin.back());
    {
        std::vector<std::size_t> filled(child_begin.begin(), child_begin.end() - 1);
        for (std::size_t i = 0; i < records.size(); ++i) {
            if (!records[i].divider())
                child_index[filled[parents[i] == kNoGroup ? top : parents[i]]++] = i;
        }
    }

    details.layer_count = static_cast<std::uint32_t>(child_index.size());
    std::uint8_t problems = 0;
    std::vector<std::string> decoded(records.size());
    std::vector<std::uint32_t> ids;
    for (const std::size_t i : child_index) {
        const LayerRecord& record = records[i];
        decoded[i] = decodeName(record, names);
        if (!record.visible())
            problems |= static_cast<std::uint8_t>(Problem::HiddenLayers);
        if (record.has_id)
            ids.push_back(record.id);
        if (kindOf(record) == LayerKind::Pixel && !hasArea(record))
            problems |= static_cast<std::uint8_t>(Problem::EmptyLayers);
    }
    std::sort(ids.begin(), ids.end());
    if (std::adjacent_find(ids.begin(), ids.end()) != ids.end())
        problems |= static_cast<std::uint8_t>(Problem::DuplicateIds);
    for (std::size_t g = 0; g + 1 < child_begin.size(); ++g) {
        std::vector<const std::string*> siblings;
        for (std::size_t c = child_begin[g]; c < child_begin[g + 1]; ++c)
            siblings.push_back(&decoded[child_index[c]]);
        std::sort(siblings.begin(), siblings.end(),
            [](const std::string* a, const std::string* b) { return *a < *b; });
        const auto equal = [](const std::string* a, const std::string* b) { return *a == *b; };
        if (std::adjacent_find(siblings.begin(), siblings.end(), equal) != siblings.end()) {
            problems |= static_cast<std::uint8_t>(Problem::DuplicateNames);
            break;
        }
    }
    details.problems |= problems;
    if (!keep_tree)
        return;

    // A group before its children, the children in stored order: depth first from
    // the top level, with the stack on the heap.
    struct Pending {
        std::size_t record;
        std::uint32_t depth;
        bool parent_visible;
    };
    std::vector<Pending> pending;
    const auto pushChildren = [&](std::size_t group, std::uint32_t depth, bool visible) {
        // Pushed last child first, so that the first comes off the stack first.
        for (std::size_t c = child_begin[group + 1]; c-- > child_begin[group];)
            pending.push_back({ child_index[c], depth, visible });
    };
    details.tree.reserve(child_index.size());
    pushChildren(top, 0, true);
    while (!pending.empty()) {
        const Pending next = pending.back();
        pending.pop_back();
        const LayerRecord& record = records[next.record];
        LayerNode node = makeNode(record, std::move(decoded[next.record]), next.depth);
        node.effective_visible = next.parent_visible && node.visible;
        const bool visible = node.effective_visible;
        details.tree.push_back(std::move(node));
        if (record.folder())
            pushChildren(next.record, next.depth + 1, visible);
    }
}

} // namespace stratavue::psd::detail
