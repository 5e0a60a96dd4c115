/*
 * Judges one document against the rules of a set of profiles and records those it breaks.
 * Checker::check empties the caller's Violations, then passes each rule to checkRule, whose three
 * stages need more and more of the document: first its header and path, then its details, then its
 * layer tree. Rules on single layers go through checkLayers with a predicate; unique names are
 * found by sorting. Violations keeps the layer positions of its entries in one shared array, so an
 * entry must be added before its layers. violationsOf copies the outcome into strings that depend
 * on neither profiles nor document.
 */
#include "analysis/rule_check.h"

#include "platform/path.h"

#include <algorithm>
#include <tuple>

namespace stratavue::rules {

Violations::Layers Violations::layers(std::size_t i) const
{
    // Each entry owns a slice of m_layers: with first_layer 3 and layer_count 2 the result covers
    // elements 3 and 4. The pointers lead into the vector itself, so a later addLayer or clear can
    // invalidate them.
    const Entry& entry = m_entries[i];
    const std::uint32_t* first = m_layers.data() + entry.first_layer;
    return Layers { first, first + entry.layer_count };
}

bool Violations::anyError() const
{
    return std::any_of(m_entries.begin(), m_entries.end(),
        [](const Entry& entry) { return entry.rule->severity == Severity::Error; });
}

void Violations::clear()
{
    m_entries.clear();
    m_layers.clear();
}

void Violations::add(const Profile& profile, const Rule& rule)
{
    // The slice starts at the present end of m_layers with no elements, so a violation of the
    // document as a whole simply stays without layers. Only the addresses of the profile and the
    // rule are kept.
    m_entries.push_back(Entry { &profile, &rule, m_layers.size(), 0 });
}

void Violations::addLayer(std::uint32_t position)
{
    // The position joins the slice of the last entry, which stays contiguous because positions are
    // only ever appended. An add must have come first: back() on an empty vector is undefined.
    m_layers.push_back(position);
    ++m_entries.back().layer_count;
}

std::uint32_t extraChannels(const psd::Document& document)
{
    // The colour channels of each mode; a multichannel document's are all its own.
    std::uint32_t colour = document.channels;
    switch (document.color_mode) {
    case 0: // Bitmap
    case 1: // Grayscale
    case 2: // Indexed
    case 8: // Duotone
        colour = 1;
        break;
    case 3: // RGB
    case 9: // Lab
        colour = 3;
        break;
    case 4: // CMYK
        colour = 4;
        break;
    default:
        break;
    }
    // The composite's transparency takes a channel of its own: an RGB document with 5 channels and
    // transparency has 3 + 1 accounted for and 1 extra.
    if (document.details && document.details->transparency)
        ++colour;
    // The comparison keeps the unsigned subtraction from wrapping when fewer channels are stored
    // than accounted for, as when a multichannel document also reports transparency.
    return document.channels > colour ? document.channels - colour : 0;
}

void Checker::check(const psd::Document& document, std::string_view path, Violations& out)
{
    out.clear();
    for (const Profile& profile : m_profiles) {
        for (const Rule& rule : profile.rules)
            checkRule(profile, rule, document, path, out);
    }
}

template <typename Breaks>
void Checker::checkLayers(const Profile& profile, const Rule& rule,
    const std::vector<psd::LayerNode>& tree, Violations& out, const Breaks& breaks)
{
    // The entry is added at the first breaking layer, so a rule that no layer breaks leaves no
    // trace and addLayer has the right entry to extend.
    bool added = false;
    for (std::size_t i = 0; i < tree.size(); ++i) {
        if (!breaks(tree[i]))
            continue;
        if (!added)
            out.add(profile, rule);
        added = true;
        out.addLayer(static_cast<std::uint32_t>(i));
    }
}

void Checker::checkUniqueNames(const Profile& profile, const Rule& rule,
    const std::vector<psd::LayerNode>& tree, Violations& out)
{
    const bool siblings = rule.settings.scope == NameScope::Siblings;
    // The tree's size is no valid position, so it can stand for the top level without being
    // mistaken for the group at position 0.
    const auto top = static_cast<std::uint32_t>(tree.size());
    m_names.clear();
    m_open_groups.clear();
    for (std::size_t i = 0; i < tree.size(); ++i) {
        const psd::LayerNode& node = tree[i];
        // A group comes before its children, each one level deeper.
        if (m_open_groups.size() > node.depth)
            m_open_groups.resize(node.depth);
        // After the trimming above, a full stack holds exactly one open group per level, and its
        // last element encloses this node. A node deeper than the open groups account for is
        // treated as top level instead of reading an unrelated group.
        const std::uint32_t group
            = node.depth == 0 || m_open_groups.size() < node.depth ? top : m_open_groups.back();
        // With document scope all nodes share one group value, so only the names tell them apart.
        // The name is a view into the tree and is good only for this call.
        m_names.push_back(
            NameAt { siblings ? group : top, node.name, static_cast<std::uint32_t>(i) });
        // Pushing only when the stack is exactly as deep as the node keeps element k the open
        // group at depth k.
        if (node.kind == psd::LayerKind::Group && m_open_groups.size() == node.depth)
            m_open_groups.push_back(static_cast<std::uint32_t>(i));
    }
    const auto key = [](const NameAt& at) { return std::tie(at.group, at.name); };
    // Sorting puts equal names of one group side by side, so comparing neighbours finds them all.
    // Three layers called "a" give two equal pairs, and together these mark all three.
    std::sort(m_names.begin(), m_names.end(),
        [&key](const NameAt& a, const NameAt& b) { return key(a) < key(b); });
    m_marked.assign(tree.size(), 0);
    bool any = false;
    for (std::size_t i = 0; i + 1 < m_names.size(); ++i) {
        if (key(m_names[i]) == key(m_names[i + 1])) {
            m_marked[m_names[i].position] = 1;
            m_marked[m_names[i + 1].position] = 1;
            any = true;
        }
    }
    if (!any)
        return;
    out.add(profile, rule);
    // Marks are read back by position because the sort has lost the tree order in which a
    // violation lists its layers.
    for (std::size_t i = 0; i < tree.size(); ++i) {
        if (m_marked[i] != 0)
            out.addLayer(static_cast<std::uint32_t>(i));
    }
}

void Checker::checkRule(const Profile& profile, const Rule& rule, const psd::Document& document,
    std::string_view path, Violations& out)
{
    const TestSettings& settings = rule.settings;
    // Without a range each value passes, which lets a width or height rule ask for even sizes
    // alone.
    const auto inRange = [&settings](std::uint64_t value) {
        return !settings.range || settings.range->contains(value);
    };
    const auto listed = [&settings](std::uint16_t value) {
        return std::find(settings.numbers.begin(), settings.numbers.end(), value)
            != settings.numbers.end();
    };
    const auto documentBreaks = [&](bool broken) {
        if (broken)
            out.add(profile, rule);
    };
    switch (rule.test) {
    case TestKind::ColorMode:
        return documentBreaks(!listed(document.color_mode));
    case TestKind::Depth:
        return documentBreaks(!listed(document.depth));
    case TestKind::Width:
    case TestKind::Height: {
        const std::uint32_t size = rule.test == TestKind::Width ? document.width : document.height;
        // Both demands belong to one rule, so a size that fails both still gives one violation.
        // With the range 1000:2000 and even set, 1001 breaks the rule by its remainder only.
        return documentBreaks(!inRange(size) || (settings.even && size % 2 != 0));
    }
    case TestKind::FileName: {
        const std::string_view name = platform::fileName(path);
        // A file name has to match each pattern given, unlike a font below, which needs to match
        // just one of the allowed patterns.
        return documentBreaks((settings.half_width && !halfWidthText(name))
            || std::any_of(settings.patterns.begin(), settings.patterns.end(),
                [name](const NamePattern& pattern) { return !pattern.matches(name); }));
    }
    default:
        break;
    }
    // The rules above have returned by now; those left need the details, and without them they are
    // passed over, not counted as broken.
    if (!document.details)
        return;
    const psd::DocumentDetails& details = *document.details;
    switch (rule.test) {
    case TestKind::Resolution:
        // Photoshop opens a document that records none at 72 pixels per inch;
        // a rule on the resolution cannot be kept by one that does not say.
        return documentBreaks(!details.resolution || !inRange(*details.resolution));
    case TestKind::IccProfile: {
        const std::optional<std::string>& description = details.icc_profile;
        const bool kept = description
            && (settings.equals ? *description == settings.text
                                : description->find(settings.text) != std::string::npos);
        return documentBreaks(!kept);
    }
    case TestKind::Composite:
        return documentBreaks(details.composite == false);
    case TestKind::ExtraChannels:
        return documentBreaks(!inRange(extraChannels(document)));
    case TestKind::LayerCount:
        return documentBreaks(!inRange(details.layer_count));
    case TestKind::LinkedFiles:
        return documentBreaks(std::any_of(details.links.begin(), details.links.end(),
            [](const psd::LinkedFile& link) { return !link.found; }));
    case TestKind::Fonts:
        return documentBreaks(
            std::any_of(details.fonts.begin(), details.fonts.end(), [&](const std::string& font) {
                return std::none_of(settings.patterns.begin(), settings.patterns.end(),
                    [&font](const NamePattern& pattern) { return pattern.matches(font); });
            }));
    default:
        break;
    }
    // The rules about layers; a document with layers but no tree was not read for them.
    const std::vector<psd::LayerNode>& tree = details.tree;
    // A document that really has no layers goes on with its empty tree, so a minimum group depth
    // can still be missed.
    if (tree.empty() && details.layer_count > 0)
        return;
    switch (rule.test) {
    case TestKind::GroupDepth: {
        // Depth counts from 0 at the top, so a top-level group is one level deep and a tree
        // without groups is 0. The sum is made in 64 bits so that adding 1 cannot wrap.
        std::uint64_t deepest = 0;
        for (const psd::LayerNode& node : tree) {
            if (node.kind == psd::LayerKind::Group)
                deepest = std::max<std::uint64_t>(deepest, std::uint64_t { node.depth } + 1);
        }
        if (inRange(deepest))
            return;
        out.add(profile, rule);
        // Only groups past the maximum are named: with the range :2 a group at depth 2 makes level
        // 3 and is listed. When the minimum is missed there is no layer to blame, and the
        // violation has none. A failed inRange implies that the range is set.
        for (std::size_t i = 0; i < tree.size(); ++i) {
            if (tree[i].kind == psd::LayerKind::Group
                && std::uint64_t { tree[i].depth } + 1 > settings.range->maximum)
                out.addLayer(static_cast<std::uint32_t>(i));
        }
        return;
    }
    case TestKind::UniqueNames:
        return checkUniqueNames(profile, rule, tree, out);
    case TestKind::BlendModes:
        return checkLayers(profile, rule, tree, out, [&settings](const psd::LayerNode& node) {
            return std::none_of(settings.blend_modes.begin(), settings.blend_modes.end(),
                [&node](const std::string& key) {
                    // Compared by length, since the node's mode is a char array that need not end
                    // in a null. Trailing spaces count, so the allowed key has to be stored
                    // padded, as "mul " is.
                    return key.compare(0, 4, node.blend_mode, sizeof node.blend_mode) == 0;
                });
        });
    case TestKind::Opacity:
        return checkLayers(profile, rule, tree, out,
            [&](const psd::LayerNode& node) { return !inRange(opacityPercent(node.opacity)); });
    case TestKind::FillOpacity:
        return checkLayers(profile, rule, tree, out, [&](const psd::LayerNode& node) {
            return !inRange(opacityPercent(node.fill_opacity));
        });
    case TestKind::LayerMasks:
        return checkLayers(
            profile, rule, tree, out, [](const psd::LayerNode& node) { return node.mask; });
    case TestKind::VectorMasks:
        return checkLayers(
            profile, rule, tree, out, [](const psd::LayerNode& node) { return node.vector_mask; });
    case TestKind::Clipping:
        return checkLayers(
            profile, rule, tree, out, [](const psd::LayerNode& node) { return node.clipped; });
    case TestKind::HiddenLayers:
        return checkLayers(
            profile, rule, tree, out, [](const psd::LayerNode& node) { return !node.visible; });
    case TestKind::EmptyLayers:
        return checkLayers(
            profile, rule, tree, out, [](const psd::LayerNode& node) { return node.empty; });
    case TestKind::Kinds:
        return checkLayers(profile, rule, tree, out, [&settings](const psd::LayerNode& node) {
            // The bit for a kind is 1 shifted by its enumerator, the same mapping takeSetting uses
            // to fill the mask.
            return (settings.kinds & (1u << static_cast<unsigned>(node.kind))) == 0;
        });
    case TestKind::LayerNames:
        return checkLayers(profile, rule, tree, out, [&settings](const psd::LayerNode& node) {
            // checkSettingsComplete refuses a layer-names rule without a pattern, so a rule read
            // from a profile has a front().
            return !settings.patterns.front().matches(node.name);
        });
    default:
        return;
    }
}

std::vector<Violation> violationsOf(
    const std::vector<Profile>& profiles, const psd::Document& document, std::string_view path)
{
    Violations found;
    // The checker is a temporary, but the violations point into profiles, which the caller holds
    // for the whole call.
    Checker(profiles).check(document, path, found);
    std::vector<Violation> violations;
    violations.reserve(found.size());
    for (std::size_t i = 0; i < found.size(); ++i) {
        const Rule& rule = found.rule(i);
        Violation violation;
        violation.profile = found.profile(i).id;
        violation.rule = rule.id;
        violation.severity = rule.severity;
        violation.text = rule.text;
        for (const std::uint32_t position : found.layers(i)) {
            violation.layers.push_back(position);
            // Layers are recorded only after checkRule has found the details, so the pointer is
            // set whenever this loop runs.
            violation.layer_names.push_back(document.details->tree[position].name);
        }
        violations.push_back(std::move(violation));
    }
    return violations;
}

std::vector<std::string> layerPath(const std::vector<psd::LayerNode>& tree, std::size_t position)
{
    std::vector<std::string> path { tree[position].name };
    std::uint32_t depth = tree[position].depth;
    // Walking backwards, the first node with a smaller depth is the enclosing group, because a
    // group comes before its children. From depth 2 past depths 2, 1, 1, 0 it takes the nearer
    // node of depth 1, skips the other and ends at depth 0. The position must be inside the tree.
    for (std::size_t i = position; i-- > 0 && depth > 0;) {
        if (tree[i].depth < depth) {
            path.push_back(tree[i].name);
            depth = tree[i].depth;
        }
    }
    std::reverse(path.begin(), path.end());
    return path;
}

} // namespace stratavue::rules
