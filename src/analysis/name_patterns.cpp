/*
 * Compiles a shell-style pattern into a flat list of tokens and walks names against it, and tells
 * wide characters from half-width ones with a sorted table of ranges. Parsing keeps the ranges of
 * all sets in one vector, of which a set token names a slice; matching only reads the two vectors.
 * Pattern, name and width test decode through the same helper, so they agree on what one character
 * is. A pattern must be valid UTF-8, whereas a name may hold stray bytes, so validity travels with
 * each character up to the token test.
 */
#include "analysis/name_patterns.h"

#include "core/utf8.h"

#include <algorithm>
#include <iterator>

namespace stratavue {

namespace {

// The code point at text[at] and the bytes it takes; a byte that starts no
// well-formed sequence is taken alone, and reported invalid.
struct Character {
    std::uint32_t code_point;
    std::size_t length;
    // The flag, not the code point, marks a bad byte: a well-formed U+FFFD in the text carries the
    // same code point with valid set.
    bool valid;
};

Character characterAt(std::string_view text, std::size_t at)
{
    const auto lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80)
        return { lead, 1, true };
    const std::size_t length = utf8::sequenceAt(text, at);
    if (length == 0)
        return { 0xFFFD, 1, false };
    // The mask strips the length marker from the lead byte, and each later byte adds six bits. For
    // the bytes C3 A9 the length is 2, the mask 0x1F leaves 3, and (3 << 6) | 0x29 gives 0xE9.
    std::uint32_t code_point = lead & (0xFF >> (length + 1));
    for (std::size_t k = 1; k < length; ++k)
        code_point = (code_point << 6) | (static_cast<unsigned char>(text[at + k]) & 0x3F);
    return { code_point, length, true };
}

// Unicode 15.0's EastAsianWidth.txt, the code points of width W or F, merged
// into ranges.
constexpr std::pair<std::uint32_t, std::uint32_t> kWideRanges[] = { { 0x1100, 0x115F },
    { 0x231A, 0x231B }, { 0x2329, 0x232A }, { 0x23E9, 0x23EC }, { 0x23F0, 0x23F0 },
    { 0x23F3, 0x23F3 }, { 0x25FD, 0x25FE }, { 0x2614, 0x2615 }, { 0x2648, 0x2653 },
    { 0x267F, 0x267F }, { 0x2693, 0x2693 }, { 0x26A1, 0x26A1 }, { 0x26AA, 0x26AB },
    { 0x26BD, 0x26BE }, { 0x26C4, 0x26C5 }, { 0x26CE, 0x26CE }, { 0x26D4, 0x26D4 },
    { 0x26EA, 0x26EA }, { 0x26F2, 0x26F3 }, { 0x26F5, 0x26F5 }, { 0x26FA, 0x26FA },
    { 0x26FD, 0x26FD }, { 0x2705, 0x2705 }, { 0x270A, 0x270B }, { 0x2728, 0x2728 },
    { 0x274C, 0x274C }, { 0x274E, 0x274E }, { 0x2753, 0x2755 }, { 0x2757, 0x2757 },
    { 0x2795, 0x2797 }, { 0x27B0, 0x27B0 }, { 0x27BF, 0x27BF }, { 0x2B1B, 0x2B1C },
    { 0x2B50, 0x2B50 }, { 0x2B55, 0x2B55 }, { 0x2E80, 0x2E99 }, { 0x2E9B, 0x2EF3 },
    { 0x2F00, 0x2FD5 }, { 0x2FF0, 0x2FFB }, { 0x3000, 0x303E }, { 0x3041, 0x3096 },
    { 0x3099, 0x30FF }, { 0x3105, 0x312F }, { 0x3131, 0x318E }, { 0x3190, 0x31E3 },
    { 0x31F0, 0x321E }, { 0x3220, 0x3247 }, { 0x3250, 0x4DBF }, { 0x4E00, 0xA48C },
    { 0xA490, 0xA4C6 }, { 0xA960, 0xA97C }, { 0xAC00, 0xD7A3 }, { 0xF900, 0xFAFF },
    { 0xFE10, 0xFE19 }, { 0xFE30, 0xFE52 }, { 0xFE54, 0xFE66 }, { 0xFE68, 0xFE6B },
    { 0xFF01, 0xFF60 }, { 0xFFE0, 0xFFE6 }, { 0x16FE0, 0x16FE4 }, { 0x16FF0, 0x16FF1 },
    { 0x17000, 0x187F7 }, { 0x18800, 0x18CD5 }, { 0x18D00, 0x18D08 }, { 0x1AFF0, 0x1AFF3 },
    { 0x1AFF5, 0x1AFFB }, { 0x1AFFD, 0x1AFFE }, { 0x1B000, 0x1B122 }, { 0x1B132, 0x1B132 },
    { 0x1B150, 0x1B152 }, { 0x1B155, 0x1B155 }, { 0x1B164, 0x1B167 }, { 0x1B170, 0x1B2FB },
    { 0x1F004, 0x1F004 }, { 0x1F0CF, 0x1F0CF }, { 0x1F18E, 0x1F18E }, { 0x1F191, 0x1F19A },
    { 0x1F200, 0x1F202 }, { 0x1F210, 0x1F23B }, { 0x1F240, 0x1F248 }, { 0x1F250, 0x1F251 },
    { 0x1F260, 0x1F265 }, { 0x1F300, 0x1F320 }, { 0x1F32D, 0x1F335 }, { 0x1F337, 0x1F37C },
    { 0x1F37E, 0x1F393 }, { 0x1F3A0, 0x1F3CA }, { 0x1F3CF, 0x1F3D3 }, { 0x1F3E0, 0x1F3F0 },
    { 0x1F3F4, 0x1F3F4 }, { 0x1F3F8, 0x1F43E }, { 0x1F440, 0x1F440 }, { 0x1F442, 0x1F4FC },
    { 0x1F4FF, 0x1F53D }, { 0x1F54B, 0x1F54E }, { 0x1F550, 0x1F567 }, { 0x1F57A, 0x1F57A },
    { 0x1F595, 0x1F596 }, { 0x1F5A4, 0x1F5A4 }, { 0x1F5FB, 0x1F64F }, { 0x1F680, 0x1F6C5 },
    { 0x1F6CC, 0x1F6CC }, { 0x1F6D0, 0x1F6D2 }, { 0x1F6D5, 0x1F6D7 }, { 0x1F6DC, 0x1F6DF },
    { 0x1F6EB, 0x1F6EC }, { 0x1F6F4, 0x1F6FC }, { 0x1F7E0, 0x1F7EB }, { 0x1F7F0, 0x1F7F0 },
    { 0x1F90C, 0x1F93A }, { 0x1F93C, 0x1F945 }, { 0x1F947, 0x1F9FF }, { 0x1FA70, 0x1FA7C },
    { 0x1FA80, 0x1FA88 }, { 0x1FA90, 0x1FABD }, { 0x1FABF, 0x1FAC5 }, { 0x1FACE, 0x1FADB },
    { 0x1FAE0, 0x1FAE8 }, { 0x1FAF0, 0x1FAF8 }, { 0x20000, 0x2FFFD }, { 0x30000, 0x3FFFD } };

} // namespace

bool wideCharacter(std::uint32_t code_point)
{
    // Finds the first range that starts beyond the code point, so only the range before it can
    // hold the code point. This needs the table sorted and free of overlaps. For 0x1160 the search
    // stops at 0x231A, and the range before ends at 0x115F, so the answer is no; below 0x1100
    // there is no range before.
    const auto* after = std::upper_bound(std::begin(kWideRanges), std::end(kWideRanges), code_point,
        [](std::uint32_t value, const auto& range) { return value < range.first; });
    return after != std::begin(kWideRanges) && code_point <= std::prev(after)->second;
}

bool halfWidthText(std::string_view text)
{
    for (std::size_t at = 0; at < text.size();) {
        const Character character = characterAt(text, at);
        // Validity needs its own test, since the U+FFFD that stands for a bad byte is in none of
        // the wide ranges. Empty text never gets here and counts as half-width.
        if (!character.valid || wideCharacter(character.code_point))
            return false;
        at += character.length;
    }
    return true;
}

std::optional<NamePattern> NamePattern::parse(std::string_view text, std::string* error)
{
    // Gives nullopt so that a failing step can report and return in one statement; *error is
    // written on failure only.
    const auto fail = [error](const char* why) {
        if (error != nullptr)
            *error = why;
        return std::nullopt;
    };
    // Checked before anything else, so the steps below can ignore the valid flag. They can also
    // compare single bytes with `*`, `[` or `]`, because an ASCII byte never occurs inside a
    // longer UTF-8 sequence.
    if (utf8::invalidAt(text) != std::string_view::npos)
        return fail("the pattern is not valid UTF-8");
    NamePattern pattern;
    pattern.m_text = std::string(text);
    std::size_t at = 0;
    // The character at `at`, after a `\` if one stands there; false at the end.
    const auto literalAt = [&](std::uint32_t& code_point) {
        // Reads text[at] unchecked, so callers make sure that at is before the end; only the step
        // past a `\` is checked here.
        if (text[at] == '\\') {
            ++at;
            if (at == text.size())
                return false;
        }
        const Character character = characterAt(text, at);
        at += character.length;
        code_point = character.code_point;
        return true;
    };
    while (at < text.size()) {
        Token token;
        const char next = text[at];
        if (next == '*') {
            ++at;
            // A run of stars is one star.
            if (pattern.m_tokens.empty() || pattern.m_tokens.back().kind != Token::Any) {
                token.kind = Token::Any;
                pattern.m_tokens.push_back(token);
            }
            continue;
        }
        if (next == '?') {
            ++at;
            token.kind = Token::One;
            pattern.m_tokens.push_back(token);
            continue;
        }
        if (next == '[') {
            ++at;
            token.kind = Token::Set;
            // An index rather than a pointer, because m_ranges may move as it grows and the
            // pattern itself is moved or copied.
            token.first_range = static_cast<std::uint32_t>(pattern.m_ranges.size());
            if (at < text.size() && (text[at] == '!' || text[at] == '^')) {
                token.negated = true;
                ++at;
            }
            // A `]` right after the opening stands for itself, as in the shell.
            bool first = true;
            for (;;) {
                // Since a leading `]` is a member of the set, `[]` alone ends up here as unclosed,
                // while `[]a]` matches `]` or `a`.
                if (at == text.size())
                    return fail("a '[' in the pattern is not closed by ']'");
                if (text[at] == ']' && !first) {
                    ++at;
                    break;
                }
                first = false;
                std::uint32_t low = 0;
                if (!literalAt(low))
                    return fail("the pattern ends in a '\\'");
                // A single character is stored as a range whose ends are equal, so matching knows
                // one form only.
                std::uint32_t high = low;
                // A `-` makes a range only between two characters. In `[a-]` it is followed by the
                // closing bracket, so the next round takes it as a member; in `[a\-z]` the escape
                // hides it, which gives the three members `a`, `-` and `z`.
                if (at + 1 < text.size() && text[at] == '-' && text[at + 1] != ']') {
                    ++at;
                    if (!literalAt(high))
                        return fail("the pattern ends in a '\\'");
                    if (high < low)
                        return fail("a range in '[...]' runs backwards");
                }
                pattern.m_ranges.emplace_back(low, high);
            }
            token.ranges = static_cast<std::uint32_t>(pattern.m_ranges.size()) - token.first_range;
            pattern.m_tokens.push_back(token);
            continue;
        }
        // Whatever opened no special form is a literal, including a `]` outside a set and any
        // character after a `\`.
        token.kind = Token::Literal;
        if (!literalAt(token.code_point))
            return fail("the pattern ends in a '\\'");
        pattern.m_tokens.push_back(token);
    }
    return pattern;
}

bool NamePattern::tokenMatches(const Token& token, std::uint32_t code_point, bool valid) const
{
    switch (token.kind) {
    case Token::Literal:
        // Without the valid test, a U+FFFD written in the pattern would match a stray byte of the
        // name.
        return valid && token.code_point == code_point;
    case Token::One:
    case Token::Any:
        return true;
    case Token::Set: {
        bool inside = false;
        // For an invalid byte the loop does not run and inside stays false, so only a negated set
        // accepts it.
        for (std::uint32_t r = 0; r < token.ranges && valid; ++r) {
            const auto& [low, high] = m_ranges[token.first_range + r];
            inside = inside || (low <= code_point && code_point <= high);
        }
        return inside != token.negated;
    }
    }
    return false;
}

bool NamePattern::matches(std::string_view name) const
{
    // The classic walk: on a mismatch, the last star takes one character more
    // and the rest of the pattern is tried again from there.
    constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    std::size_t token = 0;
    std::size_t at = 0;
    std::size_t star = kNone;
    std::size_t star_at = 0;
    // With `*ab` against `aab`, the star first takes nothing, `a` matches and `b` fails on the
    // second `a`. The star then takes one character, the walk resumes at offset 1, and `ab`
    // matches to the end.
    while (at < name.size()) {
        if (token < m_tokens.size() && m_tokens[token].kind == Token::Any) {
            // A later star replaces the earlier one: what came before it has matched as early as
            // it could, so giving the earlier star more would gain nothing.
            star = token++;
            star_at = at;
            continue;
        }
        const Character character = characterAt(name, at);
        if (token < m_tokens.size()
            && tokenMatches(m_tokens[token], character.code_point, character.valid)) {
            ++token;
            at += character.length;
            continue;
        }
        // Without a star behind it the match is tied to the start of the name, so a mismatch is
        // final. This also covers a pattern that has run out while name is left.
        if (star == kNone)
            return false;
        token = star + 1;
        // Steps over a whole character, so the retry cannot begin in the middle of a UTF-8
        // sequence.
        star_at += characterAt(name, star_at).length;
        at = star_at;
    }
    // The name is used up, and only stars can match nothing. An empty pattern therefore matches
    // just the empty name.
    while (token < m_tokens.size() && m_tokens[token].kind == Token::Any)
        ++token;
    return token == m_tokens.size();
}

} // namespace stratavue
