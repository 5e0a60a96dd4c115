#pragma once

#include "analysis/psd_reader.h"
#include "analysis/rule_profiles.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace stratavue::rules {

// The rules one document breaks, in the order of the profiles and their rules,
// each with the layers that break it as positions in the document's
// details->tree. Kept by a caller from one document to the next and cleared by
// each check, so that checking a survey allocates only while a document breaks
// more than any before it.
class Violations {
public:
    struct Entry {
        const Profile* profile;
        const Rule* rule;
        std::size_t first_layer; // in layers()
        std::size_t layer_count;
    };

    // The positions in details->tree of one violation's layers, in tree order.
    struct Layers {
        const std::uint32_t* first;
        const std::uint32_t* last;
        const std::uint32_t* begin() const { return first; }
        const std::uint32_t* end() const { return last; }
        std::size_t size() const { return static_cast<std::size_t>(last - first); }
        bool empty() const { return first == last; }
    };

    std::size_t size() const { return m_entries.size(); }
    bool empty() const { return m_entries.empty(); }
    const Entry& operator[](std::size_t i) const { return m_entries[i]; }
    const Profile& profile(std::size_t i) const { return *m_entries[i].profile; }
    const Rule& rule(std::size_t i) const { return *m_entries[i].rule; }
    Layers layers(std::size_t i) const;
    // Whether an error-severity rule is broken.
    bool anyError() const;

    void clear();
    void add(const Profile& profile, const Rule& rule);
    // Adds a layer to the violation added last.
    void addLayer(std::uint32_t position);

private:
    std::vector<Entry> m_entries;
    std::vector<std::uint32_t> m_layers;
};

// Checks documents against profiles. A document must have been read with what
// readOptionsFor(profiles) asks for: a rule whose facts the document was not
// read for (its details, its tree) is not judged, and so not broken. The
// profiles must outlive the checker and the violations it fills.
class Checker {
public:
    explicit Checker(const std::vector<Profile>& profiles) : m_profiles(profiles) { }

    // path is the document's as the walk gives it; its last component is the
    // file name that file-name rules judge.
    void check(const psd::Document& document, std::string_view path, Violations& out);

private:
    void checkRule(const Profile& profile, const Rule& rule, const psd::Document& document,
        std::string_view path, Violations& out);
    // Adds the violation when some layer breaks the rule, naming those for
    // which breaks(node) is true.
    template <typename Breaks>
    void checkLayers(const Profile& profile, const Rule& rule,
        const std::vector<psd::LayerNode>& tree, Violations& out, const Breaks& breaks);
    void checkUniqueNames(const Profile& profile, const Rule& rule,
        const std::vector<psd::LayerNode>& tree, Violations& out);

    const std::vector<Profile>& m_profiles;
    // Kept from one document to the next.
    struct NameAt {
        std::uint32_t group; // position of the enclosing group; the tree's size at the top
        std::string_view name;
        std::uint32_t position;
    };
    std::vector<NameAt> m_names;
    std::vector<std::uint32_t> m_open_groups;
    std::vector<char> m_marked;
};

// One broken rule, owning everything it says: what a window keeps for the
// document it shows.
struct Violation {
    std::string profile; // the profile's id
    std::string rule; // the rule's id
    Severity severity = Severity::Error;
    std::string text; // the rule's English source text
    std::vector<std::uint32_t> layers; // positions in details->tree
    std::vector<std::string> layer_names; // their names, in the same order
};

std::vector<Violation> violationsOf(
    const std::vector<Profile>& profiles, const psd::Document& document, std::string_view path);

// The names of the groups around the node at position in tree, outermost first,
// then its own.
std::vector<std::string> layerPath(const std::vector<psd::LayerNode>& tree, std::size_t position);

// The percentage Photoshop shows for an opacity stored as 0 to 255.
inline std::uint32_t opacityPercent(std::uint8_t stored)
{
    return (std::uint32_t { stored } * 100 + 127) / 255;
}

// The channels beyond the colour mode's own and the composite's transparency:
// alpha channels and spot colours the user keeps.
std::uint32_t extraChannels(const psd::Document& document);

} // namespace stratavue::rules
