// Profiles and their checks on documents the test writer makes: for every
// test, a document that keeps the rule and one that breaks it, read with what
// the profile asks to be read, and the layers the violation names; then the
// profiles that cannot be read, each fault with its line and message.

#include "analysis/check_reports.h"
#include "analysis/rule_check.h"
#include "analysis/rule_profiles.h"
#include "check.h"
#include "platform/path.h"
#include "psd_blocks.h"
#include "psd_writer.h"
#include "scratch_folder.h"
#include "survey/survey_messages.h"

#include <string>
#include <vector>

using namespace stratavue;
using check::ScratchFolder;
using testing::Bytes;
using testing::document;
using testing::group;
using testing::ImageResourceSpec;
using testing::layer;
using testing::LayerSpec;
using testing::PsdSpec;
using testing::TaggedBlockSpec;
using testing::Writer;

namespace {

// The default of four zero bytes serves rows where the presence of the block is what matters, such
// as SoCo for a fill layer or curv for an adjustment. Rows that depend on the contents, such as
// iOpa, pass their own bytes.
TaggedBlockSpec block(const char* key, Bytes data = Bytes(4, 0))
{
    return TaggedBlockSpec { "8BIM", key, std::move(data), 0 };
}

// The value is written as 16.16 fixed point: 300 becomes 300 << 16, or 0x012C0000, with the
// fraction left at zero. ppi must stay below 65536, or the shift drops its upper bits. Both axes
// get the same value, so no row covers a document whose horizontal and vertical resolutions
// differ.
ImageResourceSpec resolution(std::uint32_t ppi)
{
    return { 1005, Writer().u32(ppi << 16).u16(1).u16(2).u32(ppi << 16).u16(1).u16(2).done() };
}

ImageResourceSpec profileNamed(const std::string& description)
{
    return { 1039, testing::iccProfile({ { "", description } }) };
}

// The resource is written for both values of stored, with just the flag byte changing. The broken
// composite row therefore shows that the flag itself is read, since a check for the mere presence
// of the resource would pass it.
ImageResourceSpec composite(bool stored)
{
    return { 1057, Writer().u32(1).u8(stored ? 1 : 0).unicode("").unicode("").u32(1).done() };
}

// The arguments after the colour mode are width and then height, as the width and height rows
// show: document(3, 63, 8) breaks the even width and document(3, 7, 63) the even height. The 64 by
// 64 default also sits exactly on the upper bound of the range 32:64, so changing it affects that
// row.
PsdSpec rgb(std::vector<LayerSpec> layers = { layer("A") })
{
    return document(3, 64, 64, std::move(layers));
}

// The list replaces whatever resources the document had, so calling this twice keeps the second
// list alone. The spec is taken by value, which leaves the caller's document unchanged.
PsdSpec with(PsdSpec spec, std::vector<ImageResourceSpec> resources)
{
    spec.resources = std::move(resources);
    return spec;
}

// The change is a plain function pointer, so the lambdas passed in cannot capture; a row writes
// its value inside the lambda. It runs after layer() has filled in the defaults, and so overrides
// them.
LayerSpec styled(const char* name, void (*change)(LayerSpec&))
{
    LayerSpec spec = layer(name);
    change(spec);
    return spec;
}

// The blocks replace any that layer() may have set, and flags is written even when it is left at
// zero.
LayerSpec withBlocks(const char* name, std::vector<TaggedBlockSpec> blocks, std::uint8_t flags = 0)
{
    LayerSpec spec = layer(name);
    spec.extra_blocks = std::move(blocks);
    spec.more_flags = flags;
    return spec;
}

// Two font names go into the text data. The fonts row allows Body-* as well as Title-Bold, so the
// fixed first name cannot break the rule and the verdict rests on the font given here.
LayerSpec textLayer(const char* name, const std::string& font)
{
    return withBlocks(
        name, { block("TySh", testing::typeToolBlock(testing::engineData("Body-Regular", font))) });
}

PsdSpec linkedTo(const std::string& full_path)
{
    PsdSpec spec = rgb({ withBlocks("Placed", { block("SoLE") }) });
    spec.section_blocks_after = { TaggedBlockSpec { "8BIM", "lnk2",
        testing::linkedFileItem("liFE", "linked.png", "file://" + full_path, ""), 0 } };
    return spec;
}

// The rule goes last, so each of its lines falls into the [the-rule] section. It has to bring its
// own test line, and may hold several lines separated by newlines; the final newline is added
// here.
std::string profileText(const std::string& rule)
{
    return "[Profile]\nid = house\nname = House rules\n\n[the-rule]\nseverity = error\ntext = "
           "A rule.\n"
        + rule + "\n";
}

// A profile that does not read is a mistake in the test itself, so it is reported with the
// parser's message and the whole text. check::fail must not return, because the last line
// dereferences the optional.
rules::Profile parsed(const std::string& text)
{
    rules::ProfileError error;
    std::optional<rules::Profile> profile = rules::parseProfile(text, "house.ini", &error);
    if (!profile) {
        // A null message means that the first argument already holds the finished text. Otherwise
        // the message is a template, which survey::Messages fills with the arguments.
        const std::string message = error.message == nullptr
            ? error.arguments.at(0)
            : survey::Messages().text(error.message, error.arguments);
        check::fail(__FILE__, __LINE__, "the profile does not read: " + message + "\n" + text);
    }
    return std::move(*profile);
}

// The names of the layers of each violation of spec's document, written as
// file_name and read as the profiles ask; "" for a broken rule without layers.
std::vector<std::string> brokenLayers(const std::vector<rules::Profile>& profiles,
    const PsdSpec& spec, const std::string& file_name, const ScratchFolder& scratch)
{
    const std::vector<std::uint8_t> bytes = testing::buildPsd(spec);
    // Building the string from two iterators keeps the zero bytes that a PSD is full of; building
    // it from a character pointer would stop at the first one.
    const std::string path = scratch.write(file_name, std::string(bytes.begin(), bytes.end()));
    // The reader is given just what the profiles ask for, not everything it can read. A rule that
    // uses data its read options do not request therefore shows up here as a wrong verdict.
    const psd::ReadResult result = psd::readFile(path, rules::readOptionsFor(profiles));
    CHECK(result.ok());
    std::vector<std::string> found;
    for (const rules::Violation& violation : rules::violationsOf(profiles, result.document, path)) {
        // The empty string keeps a broken rule that names no layer apart from a rule that is kept:
        // the first gives { "" }, the second an empty list.
        if (violation.layer_names.empty())
            found.emplace_back();
        // Names from separate violations run together in one list, so { "Eye", "Eye" } does not
        // tell whether one violation named both layers or two named one each.
        for (const std::string& name : violation.layer_names)
            found.push_back(name);
    }
    return found;
}

} // namespace

CORE_TEST(everyTestOnDocumentsThatKeepAndBreakIt)
{
    const ScratchFolder scratch;
    // The linked-files row needs a file that exists, and its contents do not matter: the text
    // written here is no picture, yet the rule must be kept.
    const std::string present = scratch.write("there.png", "not really a picture");
    // Both documents have four channels where RGB needs three. A negative layer count marks the
    // first extra channel as the transparency of the merged image, so with range = 0 this one
    // passes, while alpha below, with the same channel count, has one extra channel and fails.
    PsdSpec transparent = rgb();
    transparent.channels = 4;
    transparent.negative_count = true;
    PsdSpec alpha = rgb();
    alpha.channels = 4;
    const struct {
        const char* name;
        std::string rule; // the test and its settings
        // Opacity is stored from 0 to 255 but compared in percent. The kept 128 is 128 / 255,
        // about 50.2 percent, and meets 50:100; the broken 100 is about 39.2 percent. For the
        // fill, 64 is about 25.1 percent and fails range = 100, while a layer with no iOpa block
        // counts as full and is not named.
        PsdSpec keeps;
        PsdSpec breaks;
        // Order and repeats count in the comparison. With siblings as the scope, the top-level Eye
        // is not named, because the two inside Face clash only with each other. For group depth,
        // Deep is the third level and is named, but neither the layer inside it nor the shallow
        // group Flat is.
        std::vector<std::string> layers; // named by the violation; "" for none
        // Just the file-name rows replace these two names. The others share them, so each row
        // writes over the documents of the row before.
        std::string keeps_file = "kept.psd";
        std::string breaks_file = "broken.psd";
    } rows[] = {
        { "colour mode", "test = color-mode\nmodes = rgb, 4", rgb(), document(1, 8, 8), { "" } },
        { "depth", "test = depth\ndepths = 8", rgb(),
            [] {
                // The spec is built in a lambda called on the spot because depth has to change
                // after rgb() has made the document, and an initialiser has no room for a
                // statement.
                PsdSpec deep = rgb();
                deep.depth = 16;
                return deep;
            }(),
            { "" } },
        { "resolution range", "test = resolution\nrange = 350:400.5",
            with(rgb(), { resolution(400) }), with(rgb(), { resolution(300) }), { "" } },
        { "resolution not recorded",
            "test = resolution\nrange = 72:", with(rgb(), { resolution(72) }), rgb(), { "" } },
        { "profile contains", "test = icc-profile\ncontains = sRGB",
            with(rgb(), { profileNamed("sRGB IEC61966-2.1") }),
            with(rgb(), { profileNamed("Adobe RGB (1998)") }), { "" } },
        { "profile equals", "test = icc-profile\nequals = sRGB IEC61966-2.1",
            with(rgb(), { profileNamed("sRGB IEC61966-2.1") }),
            with(rgb(), { profileNamed("sRGB IEC61966-2.1 (Linear)") }), { "" } },
        { "no profile", "test = icc-profile\ncontains = sRGB",
            with(rgb(), { profileNamed("sRGB") }), rgb(), { "" } },
        { "composite", "test = composite", with(rgb(), { composite(true) }),
            with(rgb(), { composite(false) }), { "" } },
        { "extra channels, transparency aside", "test = extra-channels\nrange = 0", transparent,
            alpha, { "" } },
        { "width range", "test = width\nrange = 32:64", rgb(), document(3, 65, 8), { "" } },
        { "even width", "test = width\neven = yes", document(3, 64, 7), document(3, 63, 8),
            { "" } },
        { "height range and even", "test = height\nrange = :100\neven = yes", document(3, 7, 64),
            document(3, 7, 63), { "" } },
        { "half-width file name", "test = file-name\nhalf-width = yes", rgb(), rgb(), { "" },
            "Ko_ha-ku 1.psd", "コハク.psd" },
        { "full-width digits", "test = file-name\nhalf-width = yes", rgb(), rgb(), { "" },
            "page01.psd", "page\xEF\xBC\x90\xEF\xBC\x91.psd" },
        { "file-name pattern", "test = file-name\npattern = [a-z]*_t[0-9][0-9][0-9].psd", rgb(),
            rgb(), { "" }, "hero_t012.psd", "Hero_t012.psd" },
        { "layer count", "test = layer-count\nrange = 1:2", rgb({ layer("A"), layer("B") }),
            rgb({ layer("A"), group("G", { layer("B") }) }), { "" } },
        { "group depth", "test = group-depth\nrange = :2",
            rgb({ group("Outer", { group("Inner", { layer("L") }) }) }),
            rgb({ group("Outer", { group("Inner", { group("Deep", { layer("L") }) }) }),
                group("Flat", {}) }),
            { "Deep" } },
        { "names unique among siblings", "test = unique-names\nscope = siblings",
            rgb({ group("Left", { layer("Eye") }), group("Right", { layer("Eye") }) }),
            rgb({ layer("Eye"), group("Face", { layer("Eye"), layer("Mouth"), layer("Eye") }) }),
            { "Eye", "Eye" } },
        { "names unique in the document", "test = unique-names\nscope = document",
            rgb({ group("Left", { layer("Eye L") }), group("Right", { layer("Eye R") }) }),
            rgb({ group("Left", { layer("Eye") }), group("Right", { layer("Eye") }) }),
            { "Eye", "Eye" } },
        { "blend modes", "test = blend-modes\nallowed = normal, multiply, add, pass-through",
            rgb({ styled("Shade", [](LayerSpec& l) { l.blend_mode = "mul "; }),
                styled("Glow", [](LayerSpec& l) { l.blend_mode = "lddg"; }),
                group("G", { layer("In") }) }),
            rgb({ styled("Screen", [](LayerSpec& l) { l.blend_mode = "scrn"; }), layer("Plain"),
                [] {
                    // styled() makes plain layers, so a group with its own blend mode is put
                    // together by hand. The group must be judged by its own mode: Dissolving is
                    // named, while the normal layer inside it is not.
                    LayerSpec dissolving = group("Dissolving", { layer("In") });
                    dissolving.blend_mode = "diss";
                    return dissolving;
                }() }),
            { "Screen", "Dissolving" } },
        { "blend modes by key", "test = blend-modes\nallowed = norm, mul",
            rgb({ styled("Shade", [](LayerSpec& l) { l.blend_mode = "mul "; }) }),
            rgb({ styled("Overlay", [](LayerSpec& l) { l.blend_mode = "over"; }) }),
            { "Overlay" } },
        { "opacity", "test = opacity\nrange = 50:100",
            rgb({ styled("Half", [](LayerSpec& l) { l.opacity = 128; }) }),
            rgb({ layer("Full"), styled("Faint", [](LayerSpec& l) { l.opacity = 100; }) }),
            { "Faint" } },
        { "fill opacity", "test = fill-opacity\nrange = 100",
            rgb({ withBlocks("Filled", { block("iOpa", { 255, 0, 0, 0 }) }) }),
            rgb({ withBlocks("Thin", { block("iOpa", { 64, 0, 0, 0 }) }), layer("Plain") }),
            { "Thin" } },
        { "layer masks", "test = layer-masks", rgb(),
            rgb({ layer("Bare"),
                styled("Masked", [](LayerSpec& l) { l.mask_data = Bytes(20, 0); }) }),
            { "Masked" } },
        { "vector masks", "test = vector-masks", rgb({ withBlocks("Plain", { block("lyid") }) }),
            rgb({ withBlocks("Cut", { block("vmsk", Bytes(12, 0)) }) }), { "Cut" } },
        { "clipping", "test = clipping", rgb({ layer("Base"), layer("Top") }),
            rgb({ layer("Base"), styled("Clipped", [](LayerSpec& l) { l.clipped = true; }) }),
            { "Clipped" } },
        { "hidden layers at any depth", "test = hidden-layers",
            rgb({ group("G", { layer("In") }) }),
            rgb({ group("G", { layer("In", true) }), layer("Hidden top", true) }),
            { "In", "Hidden top" } },
        { "empty layers", "test = empty-layers", rgb({ withBlocks("Fill", { block("SoCo") }) }),
            rgb({ styled("Blank", [](LayerSpec& l) { l.no_pixels = true; }) }), { "Blank" } },
        { "kinds", "test = kinds\nallowed = pixel, group", rgb({ group("G", { layer("Pixels") }) }),
            rgb({ textLayer("Title", "Title-Bold"), withBlocks("Curves", { block("curv") }),
                withBlocks("Placed", { block("SoLd") }), layer("Pixels") }),
            { "Title", "Curves", "Placed" } },
        { "linked files found", "test = linked-files", linkedTo(present),
            linkedTo(scratch.path() + "/gone.png"), { "" } },
        { "fonts allowed", "test = fonts\nallowed = Body-*, Title-Bold",
            rgb({ textLayer("Title", "Title-Bold") }), rgb({ textLayer("Title", "Comic-Sans") }),
            { "" } },
        { "layer-name pattern", "test = layer-names\npattern = [!_]*",
            rgb({ layer("Eye"), group("Face", { layer("Mouth") }) }),
            rgb({ layer("_guide"), group("Face", { layer("_sketch"), layer("Mouth") }) }),
            { "_guide", "_sketch" } },
    };
    for (const auto& row : rows) {
        // Each rule stands alone in its profile, so a violation can come from no other rule, and
        // the read options are those of this one test.
        const std::vector<rules::Profile> profiles = { parsed(profileText(row.rule)) };
        CHECK_EQ(brokenLayers(profiles, row.keeps, row.keeps_file, scratch),
            std::vector<std::string>(), std::string(row.name) + ", kept");
        CHECK_EQ(brokenLayers(profiles, row.breaks, row.breaks_file, scratch), row.layers,
            std::string(row.name) + ", broken");
    }
}

// What a profile has read depends on its tests alone.
CORE_TEST(readingFollowsTheTests)
{
    // The flags in each row are given by position, in the order in which psd::ReadOptions declares
    // them, so reordering its fields would silently change what the rows expect. An empty pair of
    // braces leaves the defaults. The clipping row sets two flags because the layer tree is
    // reached through the details.
    const struct {
        const char* name;
        std::string rule;
        psd::ReadOptions reading;
    } rows[] = {
        { "header only", "test = color-mode\nmodes = rgb", {} },
        { "file name", "test = file-name\nhalf-width = yes", {} },
        { "details", "test = resolution\nrange = 72:", { true, false, false, false } },
        { "layers", "test = clipping", { true, true, false, false } },
        { "fonts", "test = fonts\nallowed = *", { false, false, true, false } },
        { "links", "test = linked-files", { false, false, false, true } },
    };
    for (const auto& row : rows) {
        const psd::ReadOptions reading = rules::readOptionsFor({ parsed(profileText(row.rule)) });
        // The fields are compared one by one, so a field added to psd::ReadOptions stays unchecked
        // until it gets a line here.
        CHECK_EQ(reading.details, row.reading.details, row.name);
        CHECK_EQ(reading.tree, row.reading.tree, row.name);
        CHECK_EQ(reading.fonts, row.reading.fonts, row.name);
        CHECK_EQ(reading.links, row.reading.links, row.name);
    }
}

// A damaged or wrong profile is refused whole, at the line of its fault.
CORE_TEST(badProfilesAreRefusedAtTheirLine)
{
    const std::string head = "[Profile]\nid = p\nname = P\n\n";
    const std::string rule = "[r]\nseverity = error\ntext = T\n";
    const struct {
        const char* name;
        std::string text;
        std::size_t line;
        // Messages are compared in full, so a new test, layer kind or profile key also changes the
        // rows whose message lists the accepted ones.
        std::string message;
    } rows[] = {
        { "a line of the wrong form", head + rule + "test = composite\nno equals sign here\n", 9,
            "line is neither a section header nor a 'key = value' line" },
        { "key before any section", "id = p\n", 1, "text before the first section header" },
        { "duplicate key", head + rule + "test = composite\ntest = depth\n", 9,
            "duplicate key 'test' in section [r]" },
        { "no [Profile]", rule + "test = composite\n", 0, "the file has no [Profile] section" },
        { "no id", "[Profile]\nname = P\n\n" + rule + "test = composite\n", 1,
            "[Profile] has no 'id'" },
        { "a bad id", "[Profile]\nid = a b\nname = P\n\n" + rule + "test = composite\n", 2,
            "'a b' is no profile id: letters, digits, '.', '_' and '-', starting with a letter "
            "or digit, at most 64 of them" },
        { "unknown profile key", "[Profile]\nid = p\nname = P\nauthor = me\n", 4,
            "unknown key 'author' in [Profile] (it takes: id, name, source)" },
        { "no rules", head, 1, "the profile has no rules" },
        { "unknown test", head + rule + "test = colour-mode\n", 8,
            "unknown test 'colour-mode' (the tests are: color-mode, depth, resolution, "
            "icc-profile, composite, extra-channels, width, height, file-name, layer-count, "
            "linked-files, fonts, group-depth, unique-names, blend-modes, opacity, fill-opacity, "
            "layer-masks, vector-masks, clipping, hidden-layers, empty-layers, kinds, "
            "layer-names)" },
        { "no test", head + rule, 5, "[r] has no 'test'" },
        { "no text", head + "[r]\nseverity = error\ntest = composite\n", 5, "[r] has no 'text'" },
        { "unknown severity", head + "[r]\nseverity = fatal\ntext = T\ntest = composite\n", 6,
            "unknown severity 'fatal': error or warning" },
        { "unknown value", head + rule + "test = color-mode\nmodes = rgb, purple\n", 9,
            "unknown colour mode 'purple'" },
        { "empty list item", head + rule + "test = depth\ndepths = 8,,16\n", 9,
            "the list '8,,16' has an empty item" },
        { "unknown depth", head + rule + "test = depth\ndepths = 12\n", 9,
            "unknown bit depth '12': 1, 8, 16 or 32" },
        { "bad number", head + rule + "test = layer-count\nrange = 1:lots\n", 9,
            "'1:lots' is not a range: write MIN:MAX in whole numbers, either side may be left "
            "out" },
        { "negative number", head + rule + "test = width\nrange = -5:\n", 9,
            "'-5:' is not a range: write MIN:MAX in whole numbers, either side may be left "
            "out" },
        { "range backwards", head + rule + "test = height\nrange = 10:5\n", 9,
            "the range '10:5' ends before it starts" },
        { "range without bounds", head + rule + "test = height\nrange = :\n", 9,
            "':' is not a range: write MIN:MAX in whole numbers, either side may be left out" },
        { "too many decimals", head + rule + "test = resolution\nrange = 72.001:\n", 9,
            "'72.001:' is not a range: write MIN:MAX in pixels per inch (up to two decimals), "
            "either side may be left out" },
        { "opacity past 100", head + rule + "test = opacity\nrange = 50:150\n", 9,
            "the range '50:150' goes past 100 percent" },
        { "a key of another test", head + rule + "test = depth\nmodes = rgb\n", 9,
            "unknown key 'modes' for the test 'depth' (it takes: depths)" },
        { "a key on a test without any", head + rule + "test = clipping\nrange = 1\n", 9,
            "unknown key 'range': the test 'clipping' takes no settings" },
        { "a test without its setting", head + rule + "test = blend-modes\n", 5,
            "the test 'blend-modes' needs allowed" },
        { "unknown blend mode", head + rule + "test = blend-modes\nallowed = normal, glow\n", 9,
            "unknown blend mode 'glow'" },
        { "unknown kind", head + rule + "test = kinds\nallowed = pixel, vector\n", 9,
            "unknown layer kind 'vector': pixel, group, text, smart-object, shape, fill or "
            "adjustment" },
        { "not yes or no", head + rule + "test = width\neven = maybe\n", 9,
            "'maybe' is neither yes nor no" },
        { "unclosed bracket", head + rule + "test = layer-names\npattern = [abc\n", 9,
            "'[abc' is not a pattern: a '[' in the pattern is not closed by ']'" },
        { "both contains and equals",
            head + rule + "test = icc-profile\ncontains = s\nequals = sRGB\n", 10,
            "give either 'contains' or 'equals', not both" },
        { "unknown scope", head + rule + "test = unique-names\nscope = group\n", 9,
            "unknown scope 'group': siblings or document" },
        { "a bad rule id", head + "[a/b]\nseverity = error\ntext = T\ntest = composite\n", 5,
            "'a/b' is no rule id: letters, digits, '.', '_' and '-', starting with a letter or "
            "digit, at most 64 of them" },
        { "invalid UTF-8", head + rule + "test = layer-names\npattern = \xFF\n", 9,
            "the text is not valid UTF-8" },
    };
    for (const auto& row : rows) {
        rules::ProfileError error;
        CHECK(!rules::parseProfile(row.text, "house.ini", &error));
        const std::string message = error.message == nullptr
            ? error.arguments.at(0)
            : survey::Messages().text(error.message, error.arguments);
        CHECK_EQ(message, row.message, row.name);
        CHECK_EQ(error.line, row.line, row.name);
        CHECK_EQ(error.file, std::string("house.ini"), row.name);
    }
    // Outside input is bounded before it is read.
    const ScratchFolder scratch;
    // 300 << 10 is 307200 characters, beyond the limit of 262144. The rule also lacks its test, so
    // parsing the text would bring a different message; getting the one about size shows that the
    // size is judged first.
    const std::string huge
        = scratch.write("huge.ini", head + rule + std::string(300 << 10, '#') + "\n");
    // This one object is reused by the three calls below, so each failure has to overwrite what
    // the one before it left.
    rules::ProfileError error;
    CHECK(!rules::loadProfile(huge, &error));
    CHECK_EQ(survey::Messages().text(error.message, error.arguments),
        std::string("the file is larger than 256 KiB, which no profile is"), "huge");
    CHECK(!rules::loadProfile(scratch.path() + "/missing.ini", &error));
    // A file that cannot be found has no line to point to, so the path is followed directly by the
    // message.
    CHECK_EQ(rules::errorLine(error, survey::Messages().text(error.message, error.arguments)),
        scratch.path() + "/missing.ini: there is no such file", "missing");
    std::string many = head;
    for (int i = 0; i <= 500; ++i)
        many += "[r" + std::to_string(i) + "]\nseverity = warning\ntext = T\ntest = composite\n";
    CHECK(!rules::parseProfile(many, "many.ini", &error));
    CHECK_EQ(error.line, static_cast<std::size_t>(5 + 500 * 4), "too many rules");
}

CORE_TEST(patternsAndWidths)
{
    // A pattern has to match the whole name, and ? takes one character rather than one byte, as
    // a日c shows. A ] placed first in a bracket stands for itself, and a backslash makes the next
    // character literal. The last row has many ways to share out the run of letters before
    // failing, which makes a matcher that tries them all very slow.
    const struct {
        const char* pattern;
        const char* name;
        bool matches;
    } rows[] = {
        { "*.psd", "a.psd", true },
        { "*.psd", "a.psb", false },
        { "a?c", "abc", true },
        { "a?c", "a日c", true },
        { "a?c", "ac", false },
        { "[!_]*", "_x", false },
        { "[^_]*", "x_", true },
        { "[]x]", "]", true },
        { "[a-c]*", "bonus", true },
        { "*x*y*", "axbyc", true },
        { "*x*y*", "ayxb", false },
        { "\\*", "*", true },
        { "\\*", "a", false },
        { "顔_*", "顔_左目", true },
        { "a*a*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false },
    };
    for (const auto& row : rows) {
        std::string why;
        const std::optional<NamePattern> pattern = NamePattern::parse(row.pattern, &why);
        CHECK(pattern.has_value());
        CHECK_EQ(
            pattern->matches(row.name), row.matches, std::string(row.pattern) + " on " + row.name);
    }
    // Half-width does not mean ASCII: half-width katakana and é pass. The three bytes E3 80 80 are
    // the ideographic space, which is full-width although it looks blank, and text that is not
    // valid UTF-8 is refused.
    const struct {
        const char* text;
        bool half_width;
    } widths[] = { { "abc_01-.psd", true }, { "ｱｲｳ.psd", true }, { "あ.psd", false },
        { "ＡＢ.psd", false }, { "漢字", false }, { "\xE3\x80\x80", false }, { "café", true },
        { "a\xFF.psd", false }, { "😀", false } };
    for (const auto& row : widths)
        CHECK_EQ(halfWidthText(row.text), row.half_width, row.text);
}

// The reports name the documents as URIs, and say each violation.
CORE_TEST(reports)
{
    const struct {
        const char* path;
        const char* uri;
    } uris[] = { { "art/a b.psd", "art/a%20b.psd" }, { "/srv/art/x.psd", "file:///srv/art/x.psd" },
        { "日本/x.psd", "%E6%97%A5%E6%9C%AC/x.psd" },
        // A drive letter on Windows, a name like any other elsewhere.
        { "a:b/c#d%.psd",
            platform::kPathSeparator == '\\' ? "file:///a:b/c%23d%25.psd" : "a%3Ab/c%23d%25.psd" },
        { "C:\\art\\x y.psd",
            platform::kPathSeparator == '\\' ? "file:///C:/art/x%20y.psd"
                                             : "C%3A%5Cart%5Cx%20y.psd" } };
    for (const auto& row : uris)
        CHECK_EQ(rules::pathUri(row.path), std::string(row.uri), row.path);

    // The & in the name and the angle brackets in the rule text are there to be escaped. One rule
    // is an error and the other a warning, because the reports treat the two differently.
    const std::vector<rules::Profile> profiles = { parsed(
        "[Profile]\nid = house\nname = House & Co\nsource = https://example.org/rules\n\n"
        "[no-hidden]\nseverity = error\ntext = No <hidden> layers.\ntest = hidden-layers\n\n"
        "[even]\nseverity = warning\ntext = Even width.\ntest = width\neven = yes\n") };
    // The odd width of 63 breaks the warning rule and the hidden Eye inside Head breaks the error
    // rule, so this one document gives both violations.
    const std::vector<std::uint8_t> bytes
        = testing::buildPsd(document(3, 63, 8, { group("Head", { layer("Eye", true) }) }));
    const psd::ReadResult result
        = psd::readBytes(bytes.data(), bytes.size(), rules::readOptionsFor(profiles));
    rules::Violations violations;
    rules::Checker(profiles).check(result.document, "art/odd.psd", violations);
    CHECK_EQ(violations.size(), std::size_t { 2 }, "violations");
    CHECK(violations.anyError());
    rules::CheckReport report(profiles);
    // The tree is passed along so that a violation can be reported with the layer's full path,
    // Head / Eye, and its tree index. The document without violations below passes null instead.
    report.addDocument("art/odd.psd", violations, &result.document.details->tree);
    rules::Violations none;
    report.addDocument("art/fine.psd", none, nullptr);
    report.addUnreadable("art/bad.psd", "not a Photoshop document");
    const std::string junit = report.junit();
    // Just the broken error goes into the failure element; the warning of the same document is
    // expected under system-out. That is why three documents with two violations and one
    // unreadable file add up to one failure and one error.
    const std::string failure = std::string("<failure type=\"error\" message=\"rules broken: ")
        + "no-hidden\">no-hidden (error): No &lt;hidden&gt; layers. Layer: Head / Eye\n</failure>";
    const std::vector<std::string> junit_parts = { "tests=\"3\" failures=\"1\" errors=\"1\"",
        "<property name=\"name\" value=\"House &amp; Co\"/>",
        "<testcase name=\"art/fine.psd\" classname=\"house\"/>", failure,
        "<system-out>even (warning): Even width.\n</system-out>",
        "<error type=\"unreadable\" message=\"not a Photoshop document\"/>" };
    for (const std::string& expected : junit_parts)
        CHECK_EQ(junit.find(expected) != std::string::npos, true, expected + "\n" + junit);
    const std::string sarif = report.sarif("1.2.3", 3);
    // JSON leaves angle brackets as they are, so the rule text appears here unescaped, unlike in
    // the XML above. The exit code 3 passed to sarif() has to come back in the report.
    for (const char* expected :
        { "\"ruleId\": \"house/no-hidden\", \"ruleIndex\": 0, \"level\": \"error\"",
            "\"ruleId\": \"house/even\", \"ruleIndex\": 1, \"level\": \"warning\"",
            "\"text\": \"No <hidden> layers. Layer: Head / Eye\"",
            "\"properties\": {\"treeIndex\": 1}}",
            "{\"name\": \"Eye\", \"fullyQualifiedName\": \"Head / Eye\", \"kind\": \"element\",",
            "\"helpUri\": \"https://example.org/rules\"", "\"exitCode\": 3",
            "\"uri\": \"art/odd.psd\"", "\"text\": \"art/bad.psd: not a Photoshop document\"" })
        CHECK_EQ(sarif.find(expected) != std::string::npos, true, expected + ("\n" + sarif));
}
