#include "app/ini_document.h"

#include "core/utf8.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace stratavue::ini {

namespace {

// A reference chain deeper than this is taken for a cycle (the same cap as
// Python's configparser, whose files these are).
constexpr int kMaxInterpolationDepth = 10;

// How many bytes an interpolation may produce beyond the length of the value
// itself. A few references that each name a value full of references multiply
// quickly; past this the value counts as unreadable instead of eating memory
// and time. Real values are folder paths and language codes, far below this.
constexpr std::size_t kMaxExpansion = static_cast<std::size_t>(64) << 10;

// Names quoted in error messages are cut to this many bytes.
constexpr std::size_t kMaxQuoted = 80;

// Byte length of the whitespace character that starts at s[i], or 0. The set is
// that of Python's str.isspace() (ASCII controls, the separators 0x1c-0x1f and the
// Unicode spaces), so that "  soft_lang = ja\u3000" strips as it does there.
std::size_t spaceAt(std::string_view s, std::size_t i)
{
    const auto byte = [&](std::size_t k) {
        return i + k < s.size() ? static_cast<unsigned char>(s[i + k]) : 0u;
    };
    const unsigned b0 = byte(0);
    if ((b0 >= 0x09 && b0 <= 0x0d) || (b0 >= 0x1c && b0 <= 0x20)) {
        return 1;
    }
    if (b0 == 0xc2 && (byte(1) == 0x85 || byte(1) == 0xa0)) {
        return 2;
    }
    const unsigned b1 = byte(1);
    const unsigned b2 = byte(2);
    if (b0 == 0xe1 && b1 == 0x9a && b2 == 0x80) {
        return 3; // U+1680
    }
    if (b0 == 0xe2 && b1 == 0x80
        && ((b2 >= 0x80 && b2 <= 0x8a) || b2 == 0xa8 || b2 == 0xa9 || b2 == 0xaf)) {
        return 3; // U+2000..U+200A, U+2028, U+2029, U+202F
    }
    if ((b0 == 0xe2 && b1 == 0x81 && b2 == 0x9f) || (b0 == 0xe3 && b1 == 0x80 && b2 == 0x80)) {
        return 3; // U+205F, U+3000
    }
    return 0;
}

// Byte length of the whitespace character that ends just before s[end], or 0.
// The text is valid UTF-8, so a match that begins with a lead byte is a whole
// character and never the tail of a longer one.
std::size_t spaceBefore(std::string_view s, std::size_t end)
{
    for (std::size_t length = 1; length <= 3 && length <= end; ++length) {
        if (spaceAt(s, end - length) == length) {
            return length;
        }
    }
    return 0;
}

std::string_view stripLeft(std::string_view s, std::size_t* characters = nullptr)
{
    std::size_t i = 0;
    std::size_t count = 0;
    while (std::size_t n = spaceAt(s, i)) {
        i += n;
        ++count;
    }
    if (characters != nullptr) {
        *characters = count;
    }
    return s.substr(i);
}

std::string_view stripRight(std::string_view s)
{
    std::size_t end = s.size();
    while (std::size_t n = spaceBefore(s, end)) {
        end -= n;
    }
    return s.substr(0, end);
}

std::string_view strip(std::string_view s)
{
    return stripRight(stripLeft(s));
}

// Keys are folded to lower case for ASCII letters only; other letters keep their
// case (Python folds every Unicode letter, which no key of ours needs).
std::string lowerAscii(std::string_view s)
{
    std::string out(s);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

std::string quoted(std::string_view s)
{
    if (s.size() <= kMaxQuoted) {
        return std::string(s);
    }
    std::size_t cut = kMaxQuoted;
    while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xc0) == 0x80) {
        --cut; // never split a UTF-8 character
    }
    return std::string(s.substr(0, cut)) + "...";
}

std::size_t lineOfOffset(std::string_view text, std::size_t offset)
{
    std::size_t line = 1;
    for (std::size_t i = 0; i < offset; ++i) {
        if (text[i] == '\n' || (text[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n'))) {
            ++line;
        }
    }
    return line;
}

// The reader proper: one pass over the lines, no recursion, every step linear
// in the length of its line.
class Parser {
public:
    std::optional<std::vector<Section>> run(std::string_view text, ParseError* error);

private:
    bool fail(std::string message)
    {
        m_error = ParseError { m_line, std::move(message) };
        return false;
    }
    bool readLine(std::string_view line);
    bool readSectionHeader(std::string_view name);
    bool readKeyLine(std::string_view stripped);

    std::vector<Section> m_sections;
    std::unordered_set<std::string> m_section_names;
    std::unordered_set<std::string> m_keys_of_section; // of the last section only
    bool m_key_open = false;
    std::size_t m_indent = 0; // of the last key or section line
    std::size_t m_line = 0;
    ParseError m_error;
};

std::optional<std::vector<Section>> Parser::run(std::string_view text, ParseError* error)
{
    const auto failed = [&]() -> std::optional<std::vector<Section>> {
        if (error != nullptr) {
            *error = m_error;
        }
        return std::nullopt;
    };
    // Python refuses to decode a settings file that is not strict UTF-8, so it is
    // unreadable here too.
    const std::size_t bad = utf8::invalidAt(text);
    if (bad != std::string_view::npos) {
        m_line = lineOfOffset(text, bad);
        fail("the text is not valid UTF-8");
        return failed();
    }
    // Lines end at "\n", "\r\n" or a lone "\r", as in a file read in text mode.
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find_first_of("\r\n", start);
        std::size_t next = text.size();
        if (end == std::string_view::npos) {
            end = text.size();
        } else {
            next = end
                + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
        }
        ++m_line;
        if (!readLine(text.substr(start, end - start))) {
            return failed();
        }
        start = next;
    }
    // Empty lines kept inside a value do not survive at its end.
    for (Section& section : m_sections) {
        for (Entry& entry : section.entries) {
            entry.value.resize(stripRight(entry.value).size());
        }
    }
    return std::move(m_sections);
}

bool Parser::readLine(std::string_view line)
{
    std::size_t indent = 0;
    const std::string_view stripped = stripRight(stripLeft(line, &indent));
    if (stripped.empty()) {
        if (m_key_open) {
            m_sections.back().entries.back().value += '\n';
        }
        return true;
    }
    if (stripped.front() == '#' || stripped.front() == ';') {
        return true;
    }
    // A line indented deeper than the key above continues its value, whatever it
    // looks like, even "[section]".
    if (m_key_open && indent > m_indent) {
        std::string& value = m_sections.back().entries.back().value;
        value += '\n';
        value += stripped;
        return true;
    }
    m_indent = indent;
    const std::size_t close = stripped.rfind(']');
    if (stripped.front() == '[' && close != std::string_view::npos && close >= 2) {
        return readSectionHeader(stripped.substr(1, close - 1));
    }
    if (m_sections.empty()) {
        return fail("text before the first section header");
    }
    return readKeyLine(stripped);
}

bool Parser::readSectionHeader(std::string_view name)
{
    if (!m_section_names.insert(std::string(name)).second) {
        return fail("duplicate section [" + quoted(name) + "]");
    }
    m_sections.push_back(Section { std::string(name), {}, m_line });
    m_keys_of_section.clear();
    m_key_open = false;
    return true;
}

bool Parser::readKeyLine(std::string_view stripped)
{
    const std::size_t delimiter = stripped.find_first_of("=:");
    if (delimiter == std::string_view::npos) {
        return fail("line is neither a section header nor a 'key = value' line");
    }
    const std::string_view raw_key = stripRight(stripped.substr(0, delimiter));
    if (raw_key.empty()) {
        return fail("key name missing before '" + std::string(1, stripped[delimiter]) + "'");
    }
    std::string key = lowerAscii(raw_key);
    Section& section = m_sections.back();
    if (!m_keys_of_section.insert(key).second) {
        return fail(
            "duplicate key '" + quoted(key) + "' in section [" + quoted(section.name) + "]");
    }
    section.entries.push_back(
        Entry { std::move(key), std::string(strip(stripped.substr(delimiter + 1))), m_line });
    m_key_open = true;
    return true;
}

// Expands "%%" and "%(key)s" without recursion: a stack of the values being
// read, at most kMaxInterpolationDepth deep. Every byte read or written is
// charged against a budget, so the work done before giving up is bounded too.
class Interpolator {
public:
    explicit Interpolator(const Section& section)
    {
        for (const Entry& entry : section.entries) {
            m_keys.emplace(entry.key, &entry.value);
        }
    }

    ValueResult expand(std::string_view raw)
    {
        m_budget = raw.size() + kMaxExpansion;
        m_stack.push_back(Frame { raw, 1 });
        while (!m_stack.empty()) {
            if (!step()) {
                return ValueResult { std::nullopt, std::move(m_error) };
            }
        }
        return ValueResult { std::move(m_out), {} };
    }

private:
    struct Frame {
        std::string_view rest;
        int depth;
    };

    bool fail(std::string message)
    {
        m_error = std::move(message);
        return false;
    }

    bool charge(std::size_t bytes)
    {
        m_spent += bytes;
        return m_spent <= m_budget || fail("the value expands to more than 64 KiB");
    }

    bool append(std::string_view text)
    {
        if (!charge(text.size())) {
            return false;
        }
        m_out += text;
        return true;
    }

    bool step();
    bool reference(std::string_view name, int depth);

    std::unordered_map<std::string_view, const std::string*> m_keys;
    std::vector<Frame> m_stack;
    std::string m_out;
    std::string m_error;
    std::size_t m_budget = 0;
    std::size_t m_spent = 0;
};

bool Interpolator::step()
{
    Frame& frame = m_stack.back();
    std::string_view& rest = frame.rest;
    if (rest.empty()) {
        m_stack.pop_back();
        return true;
    }
    const std::size_t percent = rest.find('%');
    if (percent == std::string_view::npos) {
        const bool ok = append(rest);
        m_stack.pop_back();
        return ok;
    }
    if (!append(rest.substr(0, percent))) {
        return false;
    }
    rest.remove_prefix(percent);
    if (rest.size() >= 2 && rest[1] == '%') {
        rest.remove_prefix(2);
        return charge(1) && append("%");
    }
    if (rest.size() < 2 || rest[1] != '(') {
        return fail("'%' must be followed by '%' or '(', found: '" + quoted(rest) + "'");
    }
    const std::size_t close = rest.find(')', 2);
    if (close == std::string_view::npos || close == 2 || close + 1 >= rest.size()
        || rest[close + 1] != 's') {
        return fail("bad reference '" + quoted(rest) + "'");
    }
    const std::string_view name = rest.substr(2, close - 2);
    const int depth = frame.depth;
    rest.remove_prefix(close + 2);
    // frame and rest are not used past this point: reference() may grow the stack.
    return charge(close + 2) && reference(name, depth);
}

bool Interpolator::reference(std::string_view name, int depth)
{
    const auto found = m_keys.find(lowerAscii(name));
    if (found == m_keys.end()) {
        return fail("reference to the missing key '" + quoted(name) + "'");
    }
    const std::string& value = *found->second;
    if (value.find('%') == std::string::npos) {
        return append(value);
    }
    if (depth + 1 > kMaxInterpolationDepth) {
        return fail("references nested more than " + std::to_string(kMaxInterpolationDepth)
            + " deep (a reference cycle?)");
    }
    m_stack.push_back(Frame { value, depth + 1 });
    return true;
}

} // namespace

std::optional<Document> Document::parse(std::string_view text, ParseError* error)
{
    std::optional<std::vector<Section>> sections = Parser().run(text, error);
    if (!sections) {
        return std::nullopt;
    }
    Document document;
    document.m_sections = std::move(*sections);
    return document;
}

std::string Document::serialize() const
{
    std::string out;
    for (const Section& section : m_sections) {
        out += '[';
        out += section.name;
        out += "]\n";
        for (const Entry& entry : section.entries) {
            out += entry.key;
            out += " = ";
            for (const char c : entry.value) {
                out += c;
                if (c == '\n') {
                    out += '\t';
                }
            }
            out += '\n';
        }
        out += '\n';
    }
    return out;
}

const Section* Document::section(std::string_view name) const
{
    const auto found = std::find_if(
        m_sections.begin(), m_sections.end(), [&](const Section& s) { return s.name == name; });
    return found == m_sections.end() ? nullptr : &*found;
}

const std::string* Document::rawValue(std::string_view sectionName, std::string_view key) const
{
    const Section* s = section(sectionName);
    if (s == nullptr) {
        return nullptr;
    }
    const std::string lower = lowerAscii(key);
    for (const Entry& entry : s->entries) {
        if (entry.key == lower) {
            return &entry.value;
        }
    }
    return nullptr;
}

void Document::setRawValue(std::string_view sectionName, std::string_view key, std::string value)
{
    auto found = std::find_if(m_sections.begin(), m_sections.end(),
        [&](const Section& s) { return s.name == sectionName; });
    if (found == m_sections.end()) {
        m_sections.push_back(Section { std::string(sectionName), {} });
        found = std::prev(m_sections.end());
    }
    std::string lower = lowerAscii(key);
    for (Entry& entry : found->entries) {
        if (entry.key == lower) {
            entry.value = std::move(value);
            return;
        }
    }
    found->entries.push_back(Entry { std::move(lower), std::move(value) });
}

ValueResult Document::value(std::string_view sectionName, std::string_view key) const
{
    const Section* s = section(sectionName);
    if (s == nullptr) {
        return ValueResult { std::nullopt, "there is no section [" + quoted(sectionName) + "]" };
    }
    const std::string* raw = rawValue(sectionName, key);
    if (raw == nullptr) {
        return ValueResult { std::nullopt,
            "there is no key '" + quoted(key) + "' in section [" + quoted(sectionName) + "]" };
    }
    if (raw->find('%') == std::string::npos) {
        return ValueResult { *raw, {} };
    }
    return Interpolator(*s).expand(*raw);
}

} // namespace stratavue::ini
