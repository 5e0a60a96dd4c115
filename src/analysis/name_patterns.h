#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace stratavue {

// A shell-style pattern over a whole name: `*` stands for any run of characters,
// `?` for one, `[abc]`, `[a-z]` and `[!a-z]` (or `[^a-z]`) for one of a set or
// of its complement, and `\` takes the character after it as it is. Characters
// are code points of UTF-8; a byte of a name that is not UTF-8 is one character
// that only `?`, `*` and a complement match. Compiled once, matched without
// allocating, in time bounded by the product of the two lengths.
class NamePattern {
public:
    // None, with the reason in English in *error, for a text that is no pattern:
    // an unclosed `[`, a `\` at the end, or text that is not UTF-8.
    static std::optional<NamePattern> parse(std::string_view text, std::string* error);

    bool matches(std::string_view name) const;
    const std::string& text() const { return m_text; }

private:
    struct Token {
        enum Kind : std::uint8_t { Literal, One, Any, Set } kind = Literal;
        bool negated = false;
        std::uint32_t code_point = 0; // Literal
        std::uint32_t first_range = 0; // Set: its ranges in m_ranges
        std::uint32_t ranges = 0;
    };

    bool tokenMatches(const Token& token, std::uint32_t code_point, bool valid) const;

    std::string m_text;
    std::vector<Token> m_tokens;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> m_ranges; // inclusive
};

// Whether Unicode gives the code point the East Asian Width "Wide" or
// "Fullwidth": the characters that take two columns, as CJK ideographs, kana and
// the full-width forms of ASCII do.
bool wideCharacter(std::uint32_t code_point);

// Whether every character of text is half-width: valid UTF-8 with no wide or
// full-width character.
bool halfWidthText(std::string_view text);

} // namespace stratavue
