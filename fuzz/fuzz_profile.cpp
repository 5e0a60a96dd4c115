// Profiles are written by hand and handed about, so the reader of them meets
// every kind of text. Beyond not crashing: a refused profile says where and
// why, and an accepted one is whole (every rule with its id, severity, text
// and test), asks to read what its tests need, and names only layers that
// the documents it checks have.

#include "analysis/rule_check.h"
#include "analysis/rule_profiles.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

[[noreturn]] void fail(const char* what, std::string_view text)
{
    std::fprintf(
        stderr, "%s\n--- profile ---\n%.*s\n", what, static_cast<int>(text.size()), text.data());
    std::abort();
}

// Documents with something for every test to judge: a deep tree with repeated
// names, masks, clipping, blends, fills and kinds, and one with nothing at all.
std::vector<stratavue::psd::Document> documents()
{
    using namespace stratavue::psd;
    Document layered;
    layered.version = 1;
    layered.channels = 5;
    layered.width = 101;
    layered.height = 64;
    layered.depth = 8;
    layered.color_mode = 3;
    layered.layers = { { "Group", true } };
    DocumentDetails details;
    details.resolution = 35000;
    details.icc_profile = "sRGB IEC61966-2.1";
    details.composite = false;
    details.fonts = { "Body-Regular" };
    details.links = { { "a.png", "/nowhere/a.png", false, "", "/nowhere/a.png" } };
    const auto node = [](const char* name, std::uint32_t depth, LayerKind kind) {
        LayerNode made;
        made.name = name;
        made.depth = depth;
        made.kind = kind;
        return made;
    };
    details.tree = { node("Group", 0, LayerKind::Group), node("Eye", 1, LayerKind::Pixel),
        node("Eye", 1, LayerKind::Text), node("Inner", 1, LayerKind::Group),
        node("Eye", 2, LayerKind::Pixel), node("", 0, LayerKind::Adjustment) };
    details.tree[1].mask = details.tree[1].clipped = details.tree[2].vector_mask = true;
    details.tree[2].visible = false;
    details.tree[4].fill_opacity = 100;
    details.tree[4].opacity = 0;
    details.tree[4].empty = true;
    std::copy_n("scrn", 4, details.tree[5].blend_mode);
    details.layer_count = static_cast<std::uint32_t>(details.tree.size());
    layered.details = details;
    Document bare;
    bare.version = 2;
    bare.channels = 1;
    bare.width = bare.height = 1;
    bare.depth = 1;
    bare.color_mode = 0;
    bare.details = DocumentDetails {};
    return { layered, bare, Document {} };
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace stratavue;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    rules::ProfileError error;
    const std::optional<rules::Profile> profile = rules::parseProfile(text, "fuzz.ini", &error);
    if (!profile) {
        const std::size_t lines
            = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'))
            + static_cast<std::size_t>(std::count(text.begin(), text.end(), '\r')) + 1;
        if (error.file != "fuzz.ini" || error.line > lines)
            fail("a refused profile names the wrong place", text);
        if ((error.message == nullptr && error.arguments.empty())
            || (error.message != nullptr && *error.message == '\0'))
            fail("a refused profile without a reason", text);
        return 0;
    }
    if (profile->id.empty() || profile->name.empty() || profile->rules.empty()
        || profile->rules.size() > rules::kMostRules)
        fail("an accepted profile that is not whole", text);
    bool about_layers = false;
    for (const rules::Rule& rule : profile->rules) {
        if (rule.id.empty() || rule.text.empty() || rule.line == 0)
            fail("an accepted rule that is not whole", text);
        about_layers = about_layers || rule.aboutLayers();
    }
    const std::vector<rules::Profile> profiles = { *profile };
    if (about_layers && !rules::readOptionsFor(profiles).tree)
        fail("rules about layers that do not ask for the tree", text);
    rules::Checker checker(profiles);
    rules::Violations violations;
    for (const psd::Document& document : documents()) {
        checker.check(document, "folder/ファイル 1.psd", violations);
        const std::size_t nodes = document.details ? document.details->tree.size() : 0;
        for (std::size_t i = 0; i < violations.size(); ++i) {
            for (const std::uint32_t position : violations.layers(i)) {
                if (position >= nodes)
                    fail("a violation names a layer the document does not have", text);
            }
        }
    }
    return 0;
}
