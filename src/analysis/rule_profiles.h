#pragma once

#include "analysis/name_patterns.h"
#include "analysis/psd_reader.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Profiles: what a document must be to pass where it goes next (an importer, a
// print shop, a house's own rules), as a small INI file of rules. Read once,
// then checked against each document (rule_check.h).
namespace stratavue::rules {

enum class Severity : std::uint8_t { Error, Warning };

// "error" or "warning".
const char* severityId(Severity severity);

// What a rule looks at. Those from UniqueNames on are about layers, and a
// violation names the layers that break them.
enum class TestKind : std::uint8_t {
    ColorMode,
    Depth,
    Resolution,
    IccProfile,
    Composite,
    ExtraChannels,
    Width,
    Height,
    FileName,
    LayerCount,
    LinkedFiles,
    Fonts,
    GroupDepth,
    UniqueNames,
    BlendModes,
    Opacity,
    FillOpacity,
    LayerMasks,
    VectorMasks,
    Clipping,
    HiddenLayers,
    EmptyLayers,
    Kinds,
    LayerNames,
};

// The test's name in a profile ("color-mode", "blend-modes", ...).
const char* testId(TestKind kind);
// Every test, in the order above.
const std::vector<TestKind>& allTests();

// An inclusive range; a side left out is open.
struct Range {
    std::uint64_t minimum = 0;
    std::uint64_t maximum = std::numeric_limits<std::uint64_t>::max();

    bool contains(std::uint64_t value) const { return minimum <= value && value <= maximum; }
};

enum class NameScope : std::uint8_t { Siblings, Document };

// What a rule's test takes from its keys; each test reads only its own.
struct TestSettings {
    // Resolution in hundredths of a pixel per inch; opacity in percent; pixels,
    // channels, layers and nesting levels as counts.
    std::optional<Range> range;
    bool even = false; // width, height
    bool half_width = false; // file name
    std::vector<std::uint16_t> numbers; // colour-mode numbers, bit depths
    std::vector<std::string> blend_modes; // four-letter keys, "mul " padded
    std::uint8_t kinds = 0; // bits of 1 << psd::LayerKind
    std::string text; // icc-profile: the text looked for
    bool equals = false; // icc-profile: the whole description, not a part
    NameScope scope = NameScope::Document; // unique-names
    std::vector<NamePattern> patterns; // file-name, fonts, layer-names
};

struct Rule {
    std::string id; // the section's name
    Severity severity = Severity::Error;
    std::string text; // English; a shipped profile's has a translation in the catalogues
    std::string source; // the page the rule comes from, when the profile says
    TestKind test = TestKind::ColorMode;
    TestSettings settings;
    std::size_t line = 0; // of the section header, for messages

    // Whether the rule is about layers, which its violations name.
    bool aboutLayers() const { return test >= TestKind::GroupDepth; }
};

struct Profile {
    std::string id;
    std::string name;
    std::string source; // the public page the rules come from; may be empty
    std::string file; // where it was read from
    std::vector<Rule> rules;
};

// Why a profile could not be read: where, and an English source text with %1,
// %2, ... for the arguments, translated where it is shown. A fault of the INI
// syntax has no message of its own: the INI reader's English text is the one
// argument.
struct ProfileError {
    std::string file;
    std::size_t line = 0; // 1-based; 0 when the fault has no line
    const char* message = nullptr;
    std::vector<std::string> arguments;
};

// "FILE:LINE: TEXT" (the line left out when there is none), with the message
// as the caller put it into words.
std::string errorLine(const ProfileError& error, const std::string& text);

// How large a profile, and its parts, may be: profiles are outside input.
inline constexpr std::uint64_t kLargestProfileFile = std::uint64_t { 256 } << 10;
inline constexpr std::size_t kMostRules = 500;
inline constexpr std::size_t kMostListItems = 256;
inline constexpr std::size_t kLongestText = 2000;
inline constexpr std::size_t kLongestId = 64;

// Reads a profile from its text, file naming it in errors. Every fault stops
// the reading: a profile is taken whole or not at all.
std::optional<Profile> parseProfile(
    std::string_view text, const std::string& file, ProfileError* error);
// Reads the profile in the file at path (UTF-8).
std::optional<Profile> loadProfile(const std::string& path, ProfileError* error);

// Where the profiles that come with the program lie: profiles/ in its folder.
std::string shippedProfilesFolder(const std::string& program_folder);
// The ids of the profiles there (the names of their .ini files), sorted.
std::vector<std::string> shippedProfileIds(const std::string& program_folder);
// Whether a --check item names a file of the user's (it holds a path separator
// or ends in ".ini") rather than the id of a shipped profile.
bool namesProfileFile(std::string_view item);
// The file a --check item stands for.
std::string profileFile(const std::string& item, const std::string& program_folder);

// What reading a document must take for these profiles' tests: details for
// nearly all, the tree for those about layers, fonts and linked files only
// for the tests of those.
psd::ReadOptions readOptionsFor(const std::vector<Profile>& profiles);

// The blend mode's key for a profile's word: an alias ("normal", "multiply",
// "linear-dodge" or "add", ...; any case) or the key itself, shorter ones
// padded with spaces ("mul" for "mul "). None for neither.
std::optional<std::string> blendModeKey(std::string_view word);

} // namespace stratavue::rules
