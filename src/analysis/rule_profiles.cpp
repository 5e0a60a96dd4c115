/*
 * Reads rule profiles from ini text, finds them on disk and says what a document must be read for
 * to be judged by them. loadProfile reads a file of limited size and passes it to parseProfile,
 * which parses the ini syntax and lets readProfile build the profile, one rule for each section
 * besides [Profile]. The helpers throw Fault at the first thing wrong, and parseProfile turns it
 * into a ProfileError, so a profile is returned whole or not at all. The tables of test ids, keys
 * and settings have to agree with each other and with Checker.
 */
#include "analysis/rule_profiles.h"

#include "analysis/survey_filter.h"
#include "app/ini_document.h"
#include "app/source_text.h"
#include "platform/directory.h"
#include "platform/file.h"
#include "platform/path.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace stratavue::rules {

namespace {

constexpr const char* kProfileSection = "Profile";

// A fault found while reading a profile: thrown inside the reader, caught at
// its top, never past it.
struct Fault {
    // Counted as the ini parser counts it; 0 means that no single line is to blame, and errorLine
    // then leaves the number out.
    std::size_t line;
    // Points to a string literal, so it can be handed on in a ProfileError after the exception is
    // gone. The arguments fill %1, %2 and so on in their order.
    const char* message;
    std::vector<std::string> arguments;
};

// Texts quoted in messages are cut to this many bytes, never inside a character.
std::string quoted(std::string_view text)
{
    constexpr std::size_t kLongest = 80;
    if (text.size() <= kLongest)
        return std::string(text);
    // In UTF-8 a byte of the form 10xxxxxx continues a character. If a three-byte character starts
    // at byte 79, text[80] is such a byte, so the cut moves back to 79 and the whole character is
    // dropped.
    std::size_t cut = kLongest;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    return std::string(text.substr(0, cut)) + "...";
}

std::string_view trimmed(std::string_view text)
{
    // Only spaces and tabs count as blank. The result is a view into the caller's text and lives
    // no longer than that.
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

bool equalIgnoringCase(std::string_view left, std::string_view right)
{
    // The form of std::equal with both ends gives false for different lengths, so "colo" does not
    // pass for "color". The casts are needed because tolower is undefined for negative char
    // values, and bytes above 127 may be negative.
    return std::equal(left.begin(), left.end(), right.begin(), right.end(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a))
            == std::tolower(static_cast<unsigned char>(b));
    });
}

// Ids of profiles and rules: a letter or digit, then letters, digits, '.', '_'
// or '-', so that they stand in lists, file names and reports as they are.
bool validId(std::string_view id)
{
    // The emptiness test comes first because id[0] is read in the same condition.
    if (id.empty() || id.size() > kLongestId || !std::isalnum(static_cast<unsigned char>(id[0])))
        return false;
    return std::all_of(id.begin(), id.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-';
    });
}

// The items of a comma-separated list, each trimmed; none may be empty.
std::vector<std::string_view> listItems(const ini::Entry& entry)
{
    std::vector<std::string_view> items;
    std::string_view rest = entry.value;
    for (;;) {
        // Without a further comma the position is npos, and substr then takes all that is left as
        // the last item. "a,,b", "a," and an empty value all fail on an empty item. The views lead
        // into entry.value, so the ini document must outlive them.
        const std::size_t comma = rest.find(',');
        const std::string_view item = trimmed(rest.substr(0, comma));
        if (item.empty())
            throw Fault { entry.line, N_("the list '%1' has an empty item"),
                { quoted(entry.value) } };
        // Tested before the push, so a list of exactly kMostListItems is still accepted.
        if (items.size() == kMostListItems)
            throw Fault { entry.line, N_("the list of '%1' holds more than %2 items"),
                { entry.key, std::to_string(kMostListItems) } };
        items.push_back(item);
        if (comma == std::string_view::npos)
            return items;
        rest.remove_prefix(comma + 1);
    }
}

std::optional<std::uint64_t> wholeNumber(std::string_view text)
{
    // The digits are checked first so that signs, blanks and decimal points are refused.
    if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) {
            return std::isdigit(static_cast<unsigned char>(c));
        }))
        return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars reports a number past 64 bits as an error: 18446744073709551616 gives no value
    // instead of a wrapped one.
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// What kind of quantity a range counts, for reading its bounds and naming it.
enum class Quantity { Count, Pixels, Percent, Resolution };

// "MIN:MAX" with either side left out, or one number for exactly that.
Range parseRange(const ini::Entry& entry, Quantity quantity)
{
    const std::string_view text = trimmed(entry.value);
    const auto bound = [&](std::string_view side) -> std::optional<std::uint64_t> {
        if (quantity != Quantity::Resolution)
            return wholeNumber(side);
        // Pixels per inch with up to two decimals, as --resolution takes them.
        const std::optional<ResolutionRange> one = parseResolutionRange(std::string(side) + ":");
        if (!one)
            return std::nullopt;
        return one->minimum;
    };
    // "5" sets both bounds to 5, "10:" only the minimum, ":10" only the maximum, and "1:2:3" is
    // refused for its second colon.
    const std::size_t colon = text.find(':');
    Range range;
    const std::string_view low = trimmed(text.substr(0, colon));
    const std::string_view high
        = colon == std::string_view::npos ? low : trimmed(text.substr(colon + 1));
    const bool wrong_form
        = text.find(':', colon == std::string_view::npos ? 0 : colon + 1) != std::string_view::npos;
    // An empty side and an unreadable one both end up without a value here; the check below tells
    // them apart by looking at the side's text again.
    const std::optional<std::uint64_t> minimum = low.empty() ? std::nullopt : bound(low);
    const std::optional<std::uint64_t> maximum = high.empty() ? std::nullopt : bound(high);
    if (wrong_form || (low.empty() && high.empty()) || (!low.empty() && !minimum)
        || (!high.empty() && !maximum)) {
        const char* form = quantity == Quantity::Resolution
            ? N_("'%1' is not a range: write MIN:MAX in pixels per inch (up to two decimals), "
                 "either side may be left out")
            : N_("'%1' is not a range: write MIN:MAX in whole numbers, either side may be left "
                 "out");
        throw Fault { entry.line, form, { quoted(entry.value) } };
    }
    // A side left out keeps the default bound of Range.
    if (minimum)
        range.minimum = *minimum;
    if (maximum)
        range.maximum = *maximum;
    // Equal bounds are a valid range of one value; "300:72" is refused.
    if (range.minimum > range.maximum)
        throw Fault { entry.line, N_("the range '%1' ends before it starts"),
            { quoted(entry.value) } };
    // A maximum left out still has the default of Range, which may be far above 100, so it is
    // exempt: "50:" passes while "50:101" and "101:" are refused.
    if (quantity == Quantity::Percent
        && (range.minimum > 100 || (range.maximum != Range().maximum && range.maximum > 100)))
        throw Fault { entry.line, N_("the range '%1' goes past 100 percent"),
            { quoted(entry.value) } };
    return range;
}

bool parseFlag(const ini::Entry& entry)
{
    // Numbers such as 1 and 0 are not taken as flags; whatever is not one of these six words is a
    // fault, so a misspelling cannot quietly switch a check off.
    const std::string_view text = trimmed(entry.value);
    for (const char* yes : { "yes", "true", "on" }) {
        if (equalIgnoringCase(text, yes))
            return true;
    }
    for (const char* no : { "no", "false", "off" }) {
        if (equalIgnoringCase(text, no))
            return false;
    }
    throw Fault { entry.line, N_("'%1' is neither yes nor no"), { quoted(entry.value) } };
}

NamePattern parsePattern(const ini::Entry& entry, std::string_view text)
{
    std::string why;
    // The pattern parser says itself what is wrong, and its words become the second argument of
    // the fault.
    std::optional<NamePattern> pattern = NamePattern::parse(text, &why);
    if (!pattern)
        throw Fault { entry.line, N_("'%1' is not a pattern: %2"), { quoted(text), why } };
    return std::move(*pattern);
}

// The key is the four-byte code that Photoshop files store, padded with spaces where it is
// shorter, and the alias is the word a profile may use for it. One key may have several aliases,
// as "lddg" has with linear-dodge and add.
struct BlendModeName {
    const char* key;
    const char* alias;
};

// Photoshop's blend modes by the names its menu gives them.
constexpr BlendModeName kBlendModes[] = { { "pass", "pass-through" }, { "norm", "normal" },
    { "diss", "dissolve" }, { "dark", "darken" }, { "mul ", "multiply" }, { "idiv", "color-burn" },
    { "lbrn", "linear-burn" }, { "dkCl", "darker-color" }, { "lite", "lighten" },
    { "scrn", "screen" }, { "div ", "color-dodge" }, { "lddg", "linear-dodge" }, { "lddg", "add" },
    { "lgCl", "lighter-color" }, { "over", "overlay" }, { "sLit", "soft-light" },
    { "hLit", "hard-light" }, { "vLit", "vivid-light" }, { "lLit", "linear-light" },
    { "pLit", "pin-light" }, { "hMix", "hard-mix" }, { "diff", "difference" },
    { "smud", "exclusion" }, { "fsub", "subtract" }, { "fdiv", "divide" }, { "hue ", "hue" },
    { "sat ", "saturation" }, { "colr", "color" }, { "lum ", "luminosity" } };

// Only the kinds in this table can be named in a profile; takeSetting searches it by the ids that
// psd::layerKindId gives. A kind added here also belongs in the message that lists them.
constexpr psd::LayerKind kKinds[] = { psd::LayerKind::Pixel, psd::LayerKind::Group,
    psd::LayerKind::Text, psd::LayerKind::SmartObject, psd::LayerKind::Shape, psd::LayerKind::Fill,
    psd::LayerKind::Adjustment };

// The keys a test takes beside those of every rule.
std::vector<const char*> keysOf(TestKind test)
{
    // readRule refuses a key that is not listed here and shows the list in its message. Each key
    // listed also needs a branch in takeSetting, which ignores keys it has no branch for. There is
    // no default, so that a compiler that checks switches over enums can point out a test without
    // an entry.
    switch (test) {
    case TestKind::ColorMode:
        return { "modes" };
    case TestKind::Depth:
        return { "depths" };
    case TestKind::IccProfile:
        return { "contains", "equals" };
    case TestKind::Width:
    case TestKind::Height:
        return { "range", "even" };
    case TestKind::FileName:
        return { "half-width", "pattern" };
    case TestKind::Resolution:
    case TestKind::ExtraChannels:
    case TestKind::LayerCount:
    case TestKind::GroupDepth:
    case TestKind::Opacity:
    case TestKind::FillOpacity:
        return { "range" };
    case TestKind::UniqueNames:
        return { "scope" };
    case TestKind::BlendModes:
    case TestKind::Kinds:
    case TestKind::Fonts:
        return { "allowed" };
    case TestKind::LayerNames:
        return { "pattern" };
    case TestKind::Composite:
    case TestKind::LinkedFiles:
    case TestKind::LayerMasks:
    case TestKind::VectorMasks:
    case TestKind::Clipping:
    case TestKind::HiddenLayers:
    case TestKind::EmptyLayers:
        return {};
    }
    return {};
}

std::string joined(const std::vector<const char*>& words)
{
    std::string text;
    for (const char* word : words)
        text += (text.empty() ? "" : ", ") + std::string(word);
    return text;
}

// Takes one of the test's own keys into settings.
void takeSetting(const ini::Entry& entry, TestKind test, TestSettings& settings)
{
    // readRule has already made sure that the key belongs to the test, so the key alone mostly
    // decides the branch. Only "allowed" and the unit of "range" also depend on the test.
    const std::string& key = entry.key;
    if (key == "range") {
        Quantity quantity = Quantity::Count;
        if (test == TestKind::Resolution)
            quantity = Quantity::Resolution;
        else if (test == TestKind::Width || test == TestKind::Height)
            quantity = Quantity::Pixels;
        else if (test == TestKind::Opacity || test == TestKind::FillOpacity)
            quantity = Quantity::Percent;
        settings.range = parseRange(entry, quantity);
    } else if (key == "even") {
        settings.even = parseFlag(entry);
    } else if (key == "half-width") {
        settings.half_width = parseFlag(entry);
    } else if (key == "modes") {
        // Colour modes and bit depths share settings.numbers. They cannot mix, because a rule has
        // one test and no test takes both keys.
        for (const std::string_view item : listItems(entry)) {
            const std::optional<std::uint16_t> mode = parseColorMode(item);
            if (!mode)
                throw Fault { entry.line, N_("unknown colour mode '%1'"), { quoted(item) } };
            settings.numbers.push_back(*mode);
        }
    } else if (key == "depths") {
        for (const std::string_view item : listItems(entry)) {
            const std::optional<std::uint64_t> depth = wholeNumber(item);
            // The four accepted depths fit in 16 bits, so the cast further down loses nothing.
            if (!depth || (*depth != 1 && *depth != 8 && *depth != 16 && *depth != 32))
                throw Fault { entry.line, N_("unknown bit depth '%1': 1, 8, 16 or 32"),
                    { quoted(item) } };
            settings.numbers.push_back(static_cast<std::uint16_t>(*depth));
        }
    } else if (key == "contains" || key == "equals") {
        // Whichever of the two keys comes first fills settings.text, which is never left empty
        // without a fault, so a second one is noticed whatever the order.
        if (!settings.text.empty() || settings.equals)
            throw Fault { entry.line, N_("give either 'contains' or 'equals', not both"), {} };
        settings.text = entry.value;
        settings.equals = key == "equals";
        if (settings.text.empty())
            throw Fault { entry.line, N_("'%1' needs a text"), { key } };
    } else if (key == "scope") {
        const std::string_view scope = trimmed(entry.value);
        if (equalIgnoringCase(scope, "siblings"))
            settings.scope = NameScope::Siblings;
        else if (equalIgnoringCase(scope, "document"))
            settings.scope = NameScope::Document;
        else
            throw Fault { entry.line, N_("unknown scope '%1': siblings or document"),
                { quoted(entry.value) } };
    } else if (key == "pattern") {
        // The whole value is one pattern, commas included; only the fonts' "allowed" below is
        // split at commas into several.
        settings.patterns.push_back(parsePattern(entry, entry.value));
    } else if (key == "allowed" && test == TestKind::BlendModes) {
        for (const std::string_view item : listItems(entry)) {
            // blendModeKey gives the padded four-byte key, the form in which checkRule compares it
            // with a layer's mode.
            std::optional<std::string> blend = blendModeKey(item);
            if (!blend)
                throw Fault { entry.line, N_("unknown blend mode '%1'"), { quoted(item) } };
            settings.blend_modes.push_back(std::move(*blend));
        }
    } else if (key == "allowed" && test == TestKind::Kinds) {
        for (const std::string_view item : listItems(entry)) {
            const auto* kind = std::find_if(std::begin(kKinds), std::end(kKinds),
                [item](psd::LayerKind k) { return equalIgnoringCase(item, psd::layerKindId(k)); });
            if (kind == std::end(kKinds))
                throw Fault { entry.line,
                    N_("unknown layer kind '%1': pixel, group, text, smart-object, shape, fill "
                       "or adjustment"),
                    { quoted(item) } };
            // Bits are added up, so naming a kind twice changes nothing. The shift must stay the
            // same as in checkRule, or the rule would test other kinds than those named.
            settings.kinds |= static_cast<std::uint8_t>(1u << static_cast<unsigned>(*kind));
        }
    } else if (key == "allowed") {
        // Reached for the fonts test alone; the branch has to stay after the two more specific
        // ones for "allowed", which it would otherwise shadow.
        for (const std::string_view item : listItems(entry))
            settings.patterns.push_back(parsePattern(entry, item));
    }
}

// What a test needs beyond its keys being well formed.
void checkSettingsComplete(const Rule& rule, std::size_t line)
{
    // Runs once all entries of the section are taken, since what is missing shows only then.
    // Checker relies on it, for example when it takes the first pattern of a layer-names rule.
    const TestSettings& settings = rule.settings;
    const char* test = testId(rule.test);
    // Throws, so the breaks after its calls are reached only when the settings suffice. The fault
    // carries the section's line, as there is no entry to point at.
    const auto missing = [&](const char* keys) {
        throw Fault { line, N_("the test '%1' needs %2"), { test, keys } };
    };
    switch (rule.test) {
    case TestKind::ColorMode:
    case TestKind::Depth:
        if (settings.numbers.empty())
            missing(rule.test == TestKind::ColorMode ? "modes" : "depths");
        break;
    case TestKind::IccProfile:
        if (settings.text.empty())
            missing("contains or equals");
        break;
    case TestKind::Width:
    case TestKind::Height:
        // "even = no" on its own would leave the rule with nothing to check, so it counts as
        // missing; "half-width = no" is treated the same way below.
        if (!settings.range && !settings.even)
            missing("range or even = yes");
        break;
    case TestKind::FileName:
        if (!settings.half_width && settings.patterns.empty())
            missing("half-width = yes or a pattern");
        break;
    case TestKind::Resolution:
    case TestKind::ExtraChannels:
    case TestKind::LayerCount:
    case TestKind::GroupDepth:
    case TestKind::Opacity:
    case TestKind::FillOpacity:
        if (!settings.range)
            missing("range");
        break;
    case TestKind::BlendModes:
        if (settings.blend_modes.empty())
            missing("allowed");
        break;
    case TestKind::Kinds:
        if (settings.kinds == 0)
            missing("allowed");
        break;
    case TestKind::Fonts:
    case TestKind::LayerNames:
        if (settings.patterns.empty())
            missing(rule.test == TestKind::Fonts ? "allowed" : "pattern");
        break;
    // The other tests either take no settings or, like unique-names, can do with the default of
    // theirs.
    default:
        break;
    }
}

const ini::Entry* entryOf(const ini::Section& section, const char* key)
{
    // Gives the first entry with exactly this key, case included, as a pointer into the section,
    // or null when there is none.
    for (const ini::Entry& entry : section.entries) {
        if (entry.key == key)
            return &entry;
    }
    return nullptr;
}

// A key every rule or the profile must have, with text in it.
const ini::Entry& required(const ini::Section& section, const char* key)
{
    const ini::Entry* entry = entryOf(section, key);
    // A blank value is treated like an absent key and reported at the section's line; a value that
    // is too long is reported at its own. The reference returned leads into the section, so that
    // must outlive it.
    if (entry == nullptr || trimmed(entry->value).empty())
        throw Fault { section.line, N_("[%1] has no '%2'"), { quoted(section.name), key } };
    if (entry->value.size() > kLongestText)
        throw Fault { entry->line, N_("'%1' is longer than %2 bytes"),
            { key, std::to_string(kLongestText) } };
    return *entry;
}

Rule readRule(const ini::Section& section)
{
    Rule rule;
    rule.id = section.name;
    rule.line = section.line;
    // The section's name is the rule's id. The name of the head section is refused in any mix of
    // cases, so no rule can pass for the head.
    if (!validId(rule.id) || equalIgnoringCase(rule.id, kProfileSection))
        throw Fault { section.line,
            N_("'%1' is no rule id: letters, digits, '.', '_' and '-', starting with a letter or "
               "digit, at most 64 of them"),
            { quoted(rule.id) } };
    const ini::Entry& severity = required(section, "severity");
    if (equalIgnoringCase(trimmed(severity.value), "error"))
        rule.severity = Severity::Error;
    else if (equalIgnoringCase(trimmed(severity.value), "warning"))
        rule.severity = Severity::Warning;
    else
        throw Fault { severity.line, N_("unknown severity '%1': error or warning"),
            { quoted(severity.value) } };
    rule.text = required(section, "text").value;
    const ini::Entry& test = required(section, "test");
    // The test is matched against allTests through testId, so a test absent from that list cannot
    // be used in a profile. The same list supplies the names for the message when nothing matches.
    const std::vector<TestKind>& tests = allTests();
    const auto known = std::find_if(tests.begin(), tests.end(),
        [&test](TestKind kind) { return equalIgnoringCase(trimmed(test.value), testId(kind)); });
    if (known == tests.end()) {
        std::vector<const char*> names;
        names.reserve(tests.size());
        for (const TestKind kind : tests)
            names.push_back(testId(kind));
        throw Fault { test.line, N_("unknown test '%1' (the tests are: %2)"),
            { quoted(test.value), joined(names) } };
    }
    rule.test = *known;
    // The allowed keys depend on the test, while a section may give its keys in any order. The
    // test is therefore settled first, and the entries are gone through only afterwards.
    const std::vector<const char*> own = keysOf(rule.test);
    for (const ini::Entry& entry : section.entries) {
        // These three have been read above and must not be taken for settings of the test.
        if (entry.key == "severity" || entry.key == "text" || entry.key == "test")
            continue;
        if (entry.key == "source") {
            rule.source = entry.value;
            continue;
        }
        // The comparison is between a std::string and a C string, so it is by content and is
        // case-sensitive: "Range" is refused as an unknown key.
        if (std::find_if(
                own.begin(), own.end(), [&entry](const char* key) { return entry.key == key; })
            == own.end())
            throw Fault { entry.line,
                own.empty() ? N_("unknown key '%1': the test '%2' takes no settings")
                            : N_("unknown key '%1' for the test '%2' (it takes: %3)"),
                { quoted(entry.key), testId(rule.test), joined(own) } };
        takeSetting(entry, rule.test, rule.settings);
    }
    checkSettingsComplete(rule, section.line);
    return rule;
}

Profile readProfile(const ini::Document& document)
{
    Profile profile;
    const ini::Section* head = document.section(kProfileSection);
    if (head == nullptr)
        throw Fault { 0, N_("the file has no [Profile] section"), {} };
    // Unknown keys are looked for before the required ones, so a misspelt "nmae" is reported
    // itself instead of as a missing name.
    for (const ini::Entry& entry : head->entries) {
        if (entry.key != "id" && entry.key != "name" && entry.key != "source")
            throw Fault { entry.line,
                N_("unknown key '%1' in [Profile] (it takes: id, name, source)"),
                { quoted(entry.key) } };
    }
    profile.id = std::string(trimmed(required(*head, "id").value));
    // The entry is sure to exist here, because required() would have thrown without it.
    if (!validId(profile.id))
        throw Fault { entryOf(*head, "id")->line,
            N_("'%1' is no profile id: letters, digits, '.', '_' and '-', starting with a letter "
               "or digit, at most 64 of them"),
            { quoted(profile.id) } };
    profile.name = required(*head, "name").value;
    if (const ini::Entry* source = entryOf(*head, "source"))
        profile.source = source->value;
    for (const ini::Section& section : document.sections()) {
        // The head is told apart by its address, not its name. Another section with that name
        // would go to readRule, which refuses it.
        if (&section == head)
            continue;
        // Tested before the rule is read, so a profile with exactly kMostRules rules is accepted
        // and the fault names the first section too many.
        if (profile.rules.size() == kMostRules)
            throw Fault { section.line, N_("the profile holds more than %1 rules"),
                { std::to_string(kMostRules) } };
        profile.rules.push_back(readRule(section));
    }
    if (profile.rules.empty())
        throw Fault { head->line, N_("the profile has no rules"), {} };
    return profile;
}

} // namespace

const char* severityId(Severity severity)
{
    return severity == Severity::Error ? "error" : "warning";
}

const std::vector<TestKind>& allTests()
{
    // Built on first use and kept for the whole run, so the reference stays valid. The order is
    // the one in which the message about an unknown test lists them. A new test has to be added
    // here, in testId and in keysOf.
    static const std::vector<TestKind> kTests = { TestKind::ColorMode, TestKind::Depth,
        TestKind::Resolution, TestKind::IccProfile, TestKind::Composite, TestKind::ExtraChannels,
        TestKind::Width, TestKind::Height, TestKind::FileName, TestKind::LayerCount,
        TestKind::LinkedFiles, TestKind::Fonts, TestKind::GroupDepth, TestKind::UniqueNames,
        TestKind::BlendModes, TestKind::Opacity, TestKind::FillOpacity, TestKind::LayerMasks,
        TestKind::VectorMasks, TestKind::Clipping, TestKind::HiddenLayers, TestKind::EmptyLayers,
        TestKind::Kinds, TestKind::LayerNames };
    return kTests;
}

const char* testId(TestKind kind)
{
    // These words are what a profile writes after "test =", so changing one makes existing
    // profiles fail to load.
    switch (kind) {
    case TestKind::ColorMode:
        return "color-mode";
    case TestKind::Depth:
        return "depth";
    case TestKind::Resolution:
        return "resolution";
    case TestKind::IccProfile:
        return "icc-profile";
    case TestKind::Composite:
        return "composite";
    case TestKind::ExtraChannels:
        return "extra-channels";
    case TestKind::Width:
        return "width";
    case TestKind::Height:
        return "height";
    case TestKind::FileName:
        return "file-name";
    case TestKind::LayerCount:
        return "layer-count";
    case TestKind::LinkedFiles:
        return "linked-files";
    case TestKind::Fonts:
        return "fonts";
    case TestKind::GroupDepth:
        return "group-depth";
    case TestKind::UniqueNames:
        return "unique-names";
    case TestKind::BlendModes:
        return "blend-modes";
    case TestKind::Opacity:
        return "opacity";
    case TestKind::FillOpacity:
        return "fill-opacity";
    case TestKind::LayerMasks:
        return "layer-masks";
    case TestKind::VectorMasks:
        return "vector-masks";
    case TestKind::Clipping:
        return "clipping";
    case TestKind::HiddenLayers:
        return "hidden-layers";
    case TestKind::EmptyLayers:
        return "empty-layers";
    case TestKind::Kinds:
        return "kinds";
    case TestKind::LayerNames:
        return "layer-names";
    }
    // Reached only for a value that is none of the enumerators handled above.
    return "";
}

std::optional<std::string> blendModeKey(std::string_view word)
{
    // Aliases are tried before keys and without regard to case, so "hue" is found here and comes
    // back padded as "hue ".
    for (const BlendModeName& mode : kBlendModes) {
        std::string alias = mode.alias;
        // Photoshop's menus spell "color"; the British spelling is taken too.
        const bool british = word.size() >= 6 && equalIgnoringCase(word.substr(0, 6), "colour");
        // Only the leading word is respelled: "colour-burn" becomes "color-burn", and "colour"
        // alone becomes "color". The substr is valid because british implies at least six bytes.
        const std::string spelled
            = british ? "color" + std::string(word.substr(6)) : std::string(word);
        if (equalIgnoringCase(spelled, alias))
            return std::string(mode.key);
    }
    // A key is at most four bytes, so a longer word that is no alias cannot be one.
    if (word.empty() || word.size() > 4)
        return std::nullopt;
    std::string key(word);
    // Padding lets a profile write "mul" for "mul ". Unlike aliases, keys are compared with their
    // case, so "dkcl" is not accepted for "dkCl".
    key.resize(4, ' ');
    for (const BlendModeName& mode : kBlendModes) {
        if (key == mode.key)
            return key;
    }
    return std::nullopt;
}

std::string errorLine(const ProfileError& error, const std::string& text)
{
    // Gives "house.ini:12: text", or "house.ini: text" when the line is 0.
    std::string line = error.file;
    if (error.line > 0)
        line += ":" + std::to_string(error.line);
    return line + ": " + text;
}

std::optional<Profile> parseProfile(
    std::string_view text, const std::string& file, ProfileError* error)
{
    // Fills the error only if the caller wants one, and gives the empty result in either case. On
    // success the error is left as it was.
    const auto failed = [&](std::size_t line, const char* message,
                            std::vector<std::string> arguments) -> std::optional<Profile> {
        if (error != nullptr)
            *error = ProfileError { file, line, message, std::move(arguments) };
        return std::nullopt;
    };
    ini::ParseError syntax;
    const std::optional<ini::Document> document = ini::Document::parse(text, &syntax);
    // The ini parser's message is already a finished text, not one of the templates used here. It
    // therefore travels as the only argument, with a null message to tell the two cases apart.
    if (!document)
        return failed(syntax.line, nullptr, { syntax.message });
    // Only Fault is caught; other exceptions, such as a failed allocation, go on to the caller.
    // The document stays alive throughout, as the views used while reading lead into it.
    try {
        Profile profile = readProfile(*document);
        profile.file = file;
        return profile;
    } catch (const Fault& fault) {
        return failed(fault.line, fault.message, fault.arguments);
    }
}

std::optional<Profile> loadProfile(const std::string& path, ProfileError* error)
{
    const auto failed = [&](const char* message, std::vector<std::string> arguments) {
        if (error != nullptr)
            *error = ProfileError { path, 0, message, std::move(arguments) };
        return std::nullopt;
    };
    platform::ReadOnlyFile file;
    if (!file.open(path)) {
        if (file.notFound())
            return failed(N_("there is no such file"), {});
        return failed(N_("the file cannot be opened (%1)"), { file.error() });
    }
    // Checked before the buffer is allocated, so a huge file costs no memory. The shift by 10
    // turns bytes into KiB for the message.
    if (file.size() > kLargestProfileFile)
        return failed(N_("the file is larger than %1 KiB, which no profile is"),
            { std::to_string(kLargestProfileFile >> 10) });
    std::string bytes(static_cast<std::size_t>(file.size()), '\0');
    const std::optional<std::size_t> got = file.readAt(0, bytes.data(), bytes.size());
    if (!got)
        return failed(N_("the file cannot be read"), {});
    // Fewer bytes may have been read than the size promised; cutting the buffer keeps its filler
    // nulls out of the parser.
    bytes.resize(*got);
    return parseProfile(bytes, path, error);
}

std::string shippedProfilesFolder(const std::string& program_folder)
{
    return platform::joinPath(program_folder, "profiles");
}

std::vector<std::string> shippedProfileIds(const std::string& program_folder)
{
    std::vector<platform::DirectoryEntry> entries;
    std::vector<std::string> ids;
    // A folder that cannot be listed gives an empty list and no error.
    if (!platform::listDirectory(shippedProfilesFolder(program_folder), &entries))
        return ids;
    constexpr std::string_view kExtension = ".ini";
    for (const platform::DirectoryEntry& entry : entries) {
        const std::string& name = entry.name;
        // The name must be longer than the extension, so a file called just ".ini" yields no empty
        // id. The extension is compared with its case. Ids come from file names alone: the files
        // are not opened, nor compared with the id in their [Profile] section.
        if (entry.type == platform::EntryType::File && name.size() > kExtension.size()
            && name.compare(name.size() - kExtension.size(), kExtension.size(), kExtension) == 0)
            ids.push_back(name.substr(0, name.size() - kExtension.size()));
    }
    // Makes the result independent of the order in which the directory is listed.
    std::sort(ids.begin(), ids.end());
    return ids;
}

bool namesProfileFile(std::string_view item)
{
    constexpr std::string_view kExtension = ".ini";
    // A forward slash counts on each platform, next to the platform's own separator.
    const bool separator = item.find('/') != std::string_view::npos
        || item.find(platform::kPathSeparator) != std::string_view::npos;
    // "print" means a shipped profile, while "print.ini" and "work/print" mean files. A bare
    // ".ini" counts as a file too, since here the extension alone is enough.
    return separator
        || (item.size() >= kExtension.size()
            && item.compare(item.size() - kExtension.size(), kExtension.size(), kExtension) == 0);
}

std::string profileFile(const std::string& item, const std::string& program_folder)
{
    // A file is returned as it was given, without looking whether it exists. Anything else is
    // taken as an id, so "print" becomes print.ini in the shipped folder, the reverse of what
    // shippedProfileIds does.
    if (namesProfileFile(item))
        return item;
    return platform::joinPath(shippedProfilesFolder(program_folder), item + ".ini");
}

psd::ReadOptions readOptionsFor(const std::vector<Profile>& profiles)
{
    // Collects the needs of all rules together: options are only ever switched on, so the order of
    // profiles and rules does not matter.
    psd::ReadOptions options;
    for (const Profile& profile : profiles) {
        for (const Rule& rule : profile.rules) {
            switch (rule.test) {
            case TestKind::ColorMode:
            case TestKind::Depth:
            case TestKind::Width:
            case TestKind::Height:
            case TestKind::FileName:
                // The header and the path say these.
                break;
            // Fonts and links have switches of their own, so they are read only for profiles that
            // ask about them.
            case TestKind::Fonts:
                options.fonts = true;
                break;
            case TestKind::LinkedFiles:
                options.links = true;
                break;
            // A test not named above gets the details read, which is also what a newly added test
            // falls back to.
            default:
                options.details = true;
                // Keeps a true set by an earlier rule. With a plain assignment, a resolution rule
                // after a blend-modes rule could switch the tree off again, and checkRule would
                // then pass over the layer rules of documents that have layers.
                options.tree = options.tree || rule.aboutLayers();
                break;
            }
        }
    }
    return options;
}

} // namespace stratavue::rules
