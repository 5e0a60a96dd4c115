#include "analysis/psd/layer_structure.h"

#include "analysis/psd/text_decoding.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string_view>
#include <utility>

namespace stratavue::psd::detail {

namespace {

constexpr std::size_t kNoGroup = static_cast<std::size_t>(-1);
constexpr std::uint64_t kMultiplier = 0x9E3779B97F4A7C15u;

// Whether two of `count` items are equal. Each goes into an open-addressing
// table of positions by its hash, and only items that meet in the table are
// compared; a hash that differs in its low bits wherever the items do (as a
// product with an odd number does) spreads them best.
template <typename Hash, typename Equal>
bool anyEqual(
    std::size_t count, std::vector<std::size_t>& table, const Hash& hashOf, const Equal& equal)
{
    if (count < 2)
        return false;
    std::size_t slots = 16;
    while (slots < 2 * count)
        slots *= 2;
    if (table.size() < slots)
        table.resize(slots);
    std::fill_n(table.begin(), slots, 0); // item + 1; 0 for a free slot
    for (std::size_t k = 0; k < count; ++k) {
        for (std::size_t slot = hashOf(k) & (slots - 1);; slot = (slot + 1) & (slots - 1)) {
            if (table[slot] == 0) {
                table[slot] = k + 1;
                break;
            }
            if (equal(table[slot] - 1, k))
                return true;
        }
    }
    return false;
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
    node.empty = node.kind == LayerKind::Pixel && !hasArea(record);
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

namespace {

std::uint32_t unitAt(const LayerRecord& record, const std::uint8_t* bytes, std::size_t i)
{
    return record.name.utf16 ? (std::uint32_t { bytes[2 * i] } << 8) | bytes[2 * i + 1] : bytes[i];
}

std::size_t nameUnits(const LayerRecord& record, const std::vector<std::uint8_t>& names)
{
    return record.name.utf16 ? utf16TextUnits(names.data() + record.name.offset, record.name.size)
                             : record.name.size;
}

// A name's text as 16-bit units: the `luni` units without a final U+0000, or the
// bytes of a Pascal name. Its hash over those units as UTF-16BE bytes, and whether
// they stand for the text one to one (no surrogates, and no Pascal byte beyond
// ASCII, whose encoding is guessed), so that equal texts are equal units. Every
// node of every document comes here, so a `luni` name is taken eight bytes at a
// time, and a Pascal name (rare beside one) is widened first. A product only
// carries a difference upwards, so the hash is folded once before it picks a slot
// (slotOf), not after every word.
struct NameKey {
    std::uint64_t hash;
    bool plain;
};

inline NameKey wideNameKey(const std::uint8_t* bytes, std::size_t size)
{
    // Four units to a word, one in each 16-bit lane, loaded as they lie in memory:
    // each unit's high byte stays in its own lane whichever end of it that is. After
    // the XOR a lane of zero is a surrogate (high byte D8 to DF), and the last line
    // finds whether any lane is zero.
    std::uint64_t high_bytes_mask = 0;
    std::uint64_t surrogate_high_bytes = 0;
    {
        constexpr std::uint8_t kMask[8] = { 0xF8, 0, 0xF8, 0, 0xF8, 0, 0xF8, 0 };
        constexpr std::uint8_t kSurrogate[8] = { 0xD8, 0, 0xD8, 0, 0xD8, 0, 0xD8, 0 };
        std::memcpy(&high_bytes_mask, kMask, sizeof high_bytes_mask);
        std::memcpy(&surrogate_high_bytes, kSurrogate, sizeof surrogate_high_bytes);
    }
    std::uint64_t hash = size * kMultiplier;
    std::uint64_t lanes_zero = 0;
    const auto add = [&](std::uint64_t word) {
        const std::uint64_t x = (word & high_bytes_mask) ^ surrogate_high_bytes;
        lanes_zero |= (x - 0x0001000100010001u) & ~x & 0x8000800080008000u;
        hash = (hash ^ word) * kMultiplier;
    };
    std::size_t at = 0;
    for (; size - at >= sizeof(std::uint64_t); at += sizeof(std::uint64_t)) {
        std::uint64_t word = 0;
        std::memcpy(&word, bytes + at, sizeof word);
        add(word);
    }
    if (at < size) {
        // The last units, and zero ones after them, which are no surrogates.
        // Copied in pieces of fixed sizes, which compilers keep inline.
        std::uint8_t last[sizeof(std::uint64_t)] = {};
        std::size_t i = 0;
        if (size - at >= 4) {
            std::memcpy(last, bytes + at, 4);
            i = 4;
        }
        if (size - at - i >= 2) {
            std::memcpy(last + i, bytes + at + i, 2);
            i += 2;
        }
        if (size - at - i >= 1)
            last[i] = bytes[at + i];
        std::uint64_t word = 0;
        std::memcpy(&word, last, sizeof word);
        add(word);
    }
    return NameKey { hash, lanes_zero == 0 };
}

NameKey nameKey(const LayerRecord& record, const std::vector<std::uint8_t>& names)
{
    const std::uint8_t* bytes = names.data() + record.name.offset;
    if (record.name.utf16)
        return wideNameKey(bytes, 2 * utf16TextUnits(bytes, record.name.size));
    // A Pascal name holds at most 255 bytes.
    std::uint8_t wide[2 * 255];
    const std::size_t size = std::min<std::size_t>(record.name.size, 255);
    bool ascii = true;
    for (std::size_t i = 0; i < size; ++i) {
        ascii = ascii && bytes[i] < 0x80;
        wide[2 * i] = 0;
        wide[2 * i + 1] = bytes[i];
    }
    const NameKey key = wideNameKey(wide, 2 * size);
    return NameKey { key.hash, ascii };
}

// Whether two plain names have the same units.
bool sameUnits(const LayerRecord& a, const LayerRecord& b, const std::vector<std::uint8_t>& names)
{
    const std::uint8_t* a_bytes = names.data() + a.name.offset;
    const std::uint8_t* b_bytes = names.data() + b.name.offset;
    const std::size_t units = nameUnits(a, names);
    if (units != nameUnits(b, names))
        return false;
    // std::equal, unlike memcmp, takes the empty range an unnamed document's
    // empty (null) buffer gives.
    if (a.name.utf16 && b.name.utf16)
        return std::equal(a_bytes, a_bytes + 2 * units, b_bytes);
    for (std::size_t i = 0; i < units; ++i) {
        if (unitAt(a, a_bytes, i) != unitAt(b, b_bytes, i))
            return false;
    }
    return true;
}

// Calls visit(i, group) for every node from the top of the stack down, with the
// folder record of the group it lies in (kNoGroup at the top level). A folder
// record opens a group and a divider closes the innermost one; a divider with no
// open group is ignored, and a folder whose divider is missing swallows every
// record below it. The stack lives on the heap, so any nesting depth costs only
// memory.
template <typename Visit>
void forEachNode(
    const std::vector<LayerRecord>& records, std::vector<std::size_t>& open, const Visit& visit)
{
    open.clear();
    for (std::size_t i = records.size(); i-- > 0;) {
        const LayerRecord& record = records[i];
        if (record.divider()) {
            if (!open.empty())
                open.pop_back();
            continue;
        }
        visit(i, open.empty() ? kNoGroup : open.back());
        if (record.folder())
            open.push_back(i);
    }
}

// Sibling names hashed into a table sized for every record of the document, so
// that each name goes in as its node is met. Slots are taken from the top bits of
// a product, which every bit of the key reaches.
class SiblingNames {
public:
    SiblingNames(std::vector<NameSlot>& slots, std::uint32_t& document, std::size_t records)
        : m_slots(slots)
    {
        unsigned bits = 4;
        while ((std::size_t { 1 } << bits) < 2 * records)
            ++bits;
        m_shift = 64 - bits;
        m_mask = (std::size_t { 1 } << bits) - 1;
        if (m_slots.size() <= m_mask)
            m_slots.resize(m_mask + 1);
        // Once in four billion documents the numbers come round again, and slots
        // left from the last round must not seem taken.
        if (++document == 0) {
            std::fill(m_slots.begin(), m_slots.end(), NameSlot {});
            document = 1;
        }
        m_document = document;
    }

    // Adds the name of the record at position i in group; true when a sibling
    // has the same units already.
    bool addAndFindEqual(std::uint64_t hash, std::size_t group, std::size_t i,
        const std::vector<LayerRecord>& records, const std::vector<std::uint8_t>& names)
    {
        const std::uint64_t key = hash ^ (group * kMultiplier);
        for (std::size_t slot = slotOf(key);; slot = (slot + 1) & m_mask) {
            NameSlot& at = m_slots[slot];
            if (at.document != m_document) {
                at = NameSlot { key, group, i, m_document };
                return false;
            }
            if (at.key == key && at.group == group
                && sameUnits(records[at.record], records[i], names))
                return true;
        }
    }

private:
    std::size_t slotOf(std::uint64_t key) const
    {
        return static_cast<std::size_t>(((key ^ (key >> 32)) * kMultiplier) >> m_shift);
    }

    std::vector<NameSlot>& m_slots;
    std::uint32_t m_document = 0;
    unsigned m_shift = 60;
    std::size_t m_mask = 15;
};

// What one pass over a document's nodes finds.
struct NodeSurvey {
    std::uint32_t nodes = 0;
    std::uint8_t problems = 0; // Problem bits, all but those of IDs and names
    bool plain_names = true; // the names met were compared as they are stored
    bool equal_names = false; // two siblings with equal names were found
};

// One pass from the top of the stack looks at each node and finds the group it
// lies in. Siblings share their group. Names are compared as they are stored
// where that is the same as comparing the texts they decode to, which spares
// decoding every name of every document: only names with equal hashes are
// compared in full, and none once two are found equal or one is not plain.
// The layer IDs go to scratch.ids, and with keep_tree every node to
// scratch.siblings.
NodeSurvey surveyNodes(const std::vector<LayerRecord>& records,
    const std::vector<std::uint8_t>& names, bool keep_tree, LayerScratch& scratch)
{
    std::vector<std::uint32_t>& ids = scratch.ids;
    std::vector<SiblingName>& siblings = scratch.siblings;
    ids.clear();
    siblings.clear();
    SiblingNames sibling_names(scratch.names, scratch.document, records.size());
    NodeSurvey survey;
    forEachNode(records, scratch.open_groups, [&](std::size_t i, std::size_t group) {
        const LayerRecord& record = records[i];
        ++survey.nodes;
        if (!record.visible())
            survey.problems |= static_cast<std::uint8_t>(Problem::HiddenLayers);
        if (record.has_id)
            ids.push_back(record.id);
        if (!hasArea(record) && kindOf(record) == LayerKind::Pixel)
            survey.problems |= static_cast<std::uint8_t>(Problem::EmptyLayers);
        if (keep_tree)
            siblings.push_back(SiblingName { group, i });
        if (survey.equal_names || !survey.plain_names)
            return;
        const NameKey key = nameKey(record, names);
        survey.plain_names = key.plain;
        survey.equal_names = survey.plain_names
            && sibling_names.addAndFindEqual(key.hash, group, i, records, names);
    });
    return survey;
}

// Whether two siblings' names decode to the same text, for the documents whose
// names cannot all be compared as they are stored.
bool siblingTextsEqual(const std::vector<LayerRecord>& records,
    const std::vector<std::uint8_t>& names, std::vector<std::size_t>& open_groups)
{
    std::vector<std::pair<std::size_t, std::string>> texts;
    forEachNode(records, open_groups, [&](std::size_t i, std::size_t group) {
        texts.emplace_back(group, decodeName(records[i], names));
    });
    std::sort(texts.begin(), texts.end());
    return std::adjacent_find(texts.begin(), texts.end()) != texts.end();
}

// Appends every node to tree, a group before its children, the children in stored
// order; `siblings` holds every node with its group, from the top of the stack down.
// The lists it works in are the scratch's, kept from one document to the next.
void buildTree(const std::vector<LayerRecord>& records, const std::vector<std::uint8_t>& names,
    LayerScratch& scratch, std::vector<LayerNode>& tree)
{
    const std::vector<SiblingName>& siblings = scratch.siblings;
    // Each group's children in stored order, as index lists end to end: children of
    // the group at record g are child_index[child_begin[g] .. child_begin[g + 1]).
    // The top level is counted as one more "group" at position records.size().
    // The nodes were found from the top down, so they are taken in reverse.
    const std::size_t top = records.size();
    const auto groupOf
        = [top](const SiblingName& node) { return node.group == kNoGroup ? top : node.group; };
    std::vector<std::size_t>& child_begin = scratch.child_begin;
    child_begin.assign(records.size() + 2, 0);
    for (const SiblingName& node : siblings)
        ++child_begin[groupOf(node) + 1];
    for (std::size_t g = 1; g < child_begin.size(); ++g)
        child_begin[g] += child_begin[g - 1];
    std::vector<std::size_t>& child_index = scratch.child_index;
    child_index.resize(child_begin.back());
    {
        std::vector<std::size_t>& filled = scratch.filled;
        filled.assign(child_begin.begin(), child_begin.end() - 1);
        for (auto node = siblings.rbegin(); node != siblings.rend(); ++node)
            child_index[filled[groupOf(*node)]++] = node->record;
    }

    // A group before its children, the children in stored order: depth first from
    // the top level, with the stack on the heap.
    std::vector<PendingNode>& pending = scratch.pending;
    pending.clear();
    const auto pushChildren = [&](std::size_t group, std::uint32_t depth, bool visible) {
        // Pushed last child first, so that the first comes off the stack first.
        for (std::size_t c = child_begin[group + 1]; c-- > child_begin[group];)
            pending.push_back({ child_index[c], depth, visible });
    };
    tree.reserve(siblings.size());
    pushChildren(top, 0, true);
    while (!pending.empty()) {
        const PendingNode next = pending.back();
        pending.pop_back();
        const LayerRecord& record = records[next.record];
        LayerNode node = makeNode(record, decodeName(record, names), next.depth);
        node.effective_visible = next.parent_visible && node.visible;
        const bool visible = node.effective_visible;
        tree.push_back(std::move(node));
        if (record.folder())
            pushChildren(next.record, next.depth + 1, visible);
    }
}

} // namespace

std::size_t LayerScratch::largestBuffer() const
{
    return std::max({ open_groups.capacity() * sizeof(std::size_t),
        child_begin.capacity() * sizeof(std::size_t), child_index.capacity() * sizeof(std::size_t),
        filled.capacity() * sizeof(std::size_t), pending.capacity() * sizeof(PendingNode),
        ids.capacity() * sizeof(std::uint32_t), siblings.capacity() * sizeof(SiblingName),
        table.capacity() * sizeof(std::size_t), names.capacity() * sizeof(NameSlot) });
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
    bool keep_tree, LayerScratch& scratch, DocumentDetails& details)
{
    NodeSurvey survey = surveyNodes(records, names, keep_tree, scratch);
    details.layer_count = survey.nodes;
    const std::vector<std::uint32_t>& ids = scratch.ids;
    if (anyEqual(
            ids.size(), scratch.table, [&ids](std::size_t k) { return ids[k] * kMultiplier; },
            [&ids](std::size_t a, std::size_t b) { return ids[a] == ids[b]; }))
        survey.problems |= static_cast<std::uint8_t>(Problem::DuplicateIds);
    if (!survey.plain_names && !survey.equal_names)
        survey.equal_names = siblingTextsEqual(records, names, scratch.open_groups);
    if (survey.equal_names)
        survey.problems |= static_cast<std::uint8_t>(Problem::DuplicateNames);
    details.problems |= survey.problems;
    if (keep_tree)
        buildTree(records, names, scratch, details.tree);
}

} // namespace stratavue::psd::detail
