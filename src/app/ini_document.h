#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace stratavue::ini {

struct Entry {
    std::string key; // lower case
    // Raw, as held: "%%" and references uninterpreted; continuation lines joined by '\n'.
    std::string value;
    std::size_t line = 0; // 1-based, of the key; 0 for one set in memory
};

struct Section {
    std::string name;
    std::vector<Entry> entries;
    std::size_t line = 0; // 1-based, of the header; 0 for one set in memory
};

struct ParseError {
    std::size_t line = 0; // 1-based; 0 when the error has no line
    std::string message; // English, e.g. "duplicate key 'soft_lang' in section [Default]"
};

// Outcome of interpolating a value ("%%" and "%(key)s" references).
struct ValueResult {
    std::optional<std::string> value; // empty when unreadable
    std::string error; // English reason when unreadable
};

// A settings file held in memory, read and written by the rules of Python's
// configparser with its defaults (strict, basic interpolation), with two
// narrowings: keys are folded to lower case for ASCII letters only, and the
// text must be valid UTF-8. "DEFAULT" is an ordinary section here.
class Document {
public:
    // Parses the whole text; on failure returns std::nullopt and fills *error
    // (when not null) with the first fault found. Lines end at "\n", "\r\n" or "\r".
    static std::optional<Document> parse(std::string_view text, ParseError* error);

    // The whole file in written form: "[name]\n", "key = value\n" per entry
    // (continued lines after "\n\t"), one empty line after each section.
    std::string serialize() const;

    const std::vector<Section>& sections() const { return m_sections; }
    const Section* section(std::string_view name) const; // exact name
    // key compared case-insensitively; nullptr when the section or key is missing.
    const std::string* rawValue(std::string_view section, std::string_view key) const;
    // Sets an existing key's raw value in place or appends the key (and the
    // section when missing). key must be a valid key: not empty, no '=', ':' or
    // line break, no blanks at its ends; value must hold no '\r'.
    void setRawValue(std::string_view section, std::string_view key, std::string value);
    // Interpolated value of a key of a section; unreadable on a stray '%',
    // a reference to a missing key, a reference cycle (references nested more
    // than 10 deep), or runaway expansion (more than 64 KiB beyond the value's
    // own length). A missing section or key is unreadable too.
    ValueResult value(std::string_view section, std::string_view key) const;

private:
    std::vector<Section> m_sections;
};

} // namespace stratavue::ini
