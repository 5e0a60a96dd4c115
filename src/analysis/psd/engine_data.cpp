/*
 * Turns the text into a tree of values by recursive descent, then walks the tree to collect font
 * names. The parser's functions share one read position and call each other for nested
 * dictionaries and arrays; a failure at any depth passes up as false, and the partly built tree is
 * dropped. The walk goes from a run's style sheet to an index, from the index to a font set entry
 * and from there to its name, with a null pointer standing for whatever is absent.
 */
#include "analysis/psd/engine_data.h"

#include "analysis/psd/text_decoding.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>
#include <utility>

namespace stratavue::psd::detail {

namespace {

// Nesting in engine data stays within a dozen levels; deeper is damage.
constexpr int kMaxDepth = 64;

// One value of the engine data's PostScript-like text.
struct Value {
    // Other covers names and words that are not numbers, such as true: they are read past and
    // their content is not kept.
    enum class Kind { Other, Number, Text, Dictionary, Array };
    Kind kind = Kind::Other;
    double number = 0;
    std::string text; // Text: UTF-8
    std::vector<std::pair<std::string, Value>> entries; // Dictionary, in stored order
    std::vector<Value> items; // Array

    // Can be asked of a value of any kind, so lookups chain without a check of the kind first.
    // When a key is stored twice, the first entry wins.
    const Value* find(std::string_view key) const
    {
        if (kind != Kind::Dictionary)
            return nullptr;
        for (const auto& [name, value] : entries) {
            if (name == key)
                return &value;
        }
        return nullptr;
    }

    // The index stays a double, as parsed, and loses its fraction: 1.7 picks item 1. In an array
    // of two items, 2 and -1 both give null.
    const Value* at(double index) const
    {
        if (kind != Kind::Array || index < 0 || index >= static_cast<double>(items.size()))
            return nullptr;
        return &items[static_cast<std::size_t>(index)];
    }
};

class Parser {
public:
    Parser(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) { }

    bool parse(Value& out) { return value(out, 0); }

private:
    static bool isSpace(std::uint8_t byte)
    {
        return byte == ' ' || byte == '\t' || byte == '\n' || byte == '\r' || byte == 0;
    }

    static bool isDelimiter(std::uint8_t byte)
    {
        return isSpace(byte) || byte == '/' || byte == '[' || byte == ']' || byte == '<'
            || byte == '>' || byte == '(' || byte == ')';
    }

    void skipSpace()
    {
        while (m_at < m_size && isSpace(m_data[m_at]))
            ++m_at;
    }

    bool startsWith(std::string_view text) const
    {
        // Subtracting cannot wrap, since the read position never passes the size.
        return m_size - m_at >= text.size()
            && std::equal(text.begin(), text.end(), m_data + m_at,
                [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
    }

    std::string word()
    {
        const std::size_t begin = m_at;
        while (m_at < m_size && !isDelimiter(m_data[m_at]))
            ++m_at;
        return std::string(reinterpret_cast<const char*>(m_data + begin), m_at - begin);
    }

    // Expects a fresh `out`, because the kind is set only where one is recognized. The root has
    // depth 0 and each container adds one, which bounds the recursion on damaged input.
    bool value(Value& out, int depth)
    {
        if (depth > kMaxDepth)
            return false;
        skipSpace();
        if (m_at >= m_size)
            return false;
        if (startsWith("<<"))
            return dictionary(out, depth);
        const std::uint8_t lead = m_data[m_at];
        if (lead == '[')
            return array(out, depth);
        if (lead == '(')
            return text(out);
        if (lead == '/') {
            ++m_at;
            word();
            return true;
        }
        const std::string token = word();
        // An empty word means a delimiter that starts no value, such as a stray ']' or a single
        // '<'. Nothing was consumed, so success here would keep array() looping on the same byte.
        if (token.empty())
            return false;
        char* end = nullptr;
        const double number = std::strtod(token.c_str(), &end);
        // The whole word has to convert: 12 becomes a number, while 12pt stays Other and still
        // counts as read.
        if (end != nullptr && *end == '\0') {
            out.kind = Value::Kind::Number;
            out.number = number;
        }
        return true;
    }

    bool dictionary(Value& out, int depth)
    {
        out.kind = Value::Kind::Dictionary;
        m_at += 2;
        for (;;) {
            skipSpace();
            if (m_at >= m_size)
                return false;
            if (startsWith(">>")) {
                m_at += 2;
                return true;
            }
            if (m_data[m_at] != '/')
                return false;
            ++m_at;
            // The key ends at the next delimiter, so /Font[ needs no space between key and value.
            std::string key = word();
            Value entry;
            if (!value(entry, depth + 1))
                return false;
            out.entries.emplace_back(std::move(key), std::move(entry));
        }
    }

    bool array(Value& out, int depth)
    {
        out.kind = Value::Kind::Array;
        ++m_at;
        for (;;) {
            skipSpace();
            if (m_at >= m_size)
                return false;
            if (m_data[m_at] == ']') {
                ++m_at;
                return true;
            }
            Value item;
            if (!value(item, depth + 1))
                return false;
            out.items.push_back(std::move(item));
        }
    }

    // A string in parentheses: UTF-16BE after a byte order mark, with the bytes
    // '(', ')' and '\' escaped by a backslash.
    bool text(Value& out)
    {
        ++m_at;
        std::vector<std::uint8_t> bytes;
        while (m_at < m_size && m_data[m_at] != ')') {
            // The byte after a backslash is stored unexamined, so the pair 5C 29 yields 29 and
            // does not close the string.
            if (m_data[m_at] == '\\' && m_at + 1 < m_size)
                ++m_at;
            bytes.push_back(m_data[m_at++]);
        }
        if (m_at >= m_size)
            return false;
        ++m_at;
        out.kind = Value::Kind::Text;
        // The mark only selects the decoding and is left out of the text.
        if (bytes.size() >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF)
            out.text = utf16BigEndianToUtf8(bytes.data() + 2, bytes.size() - 2);
        else
            out.text = legacyNameToUtf8(std::string(bytes.begin(), bytes.end()));
        return true;
    }

    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_at = 0;
};

// The font a style sheet's data names, as an index into the font set.
const Value* fontOfSheet(const Value* sheet)
{
    const Value* data = sheet == nullptr ? nullptr : sheet->find("StyleSheetData");
    const Value* font = data == nullptr ? nullptr : data->find("Font");
    // The kind matters because add() reads the number unchecked: any other kind holds 0 there and
    // would pick the first font.
    return font != nullptr && font->kind == Value::Kind::Number ? font : nullptr;
}

} // namespace

std::vector<std::string> fontsOfEngineData(const std::uint8_t* data, std::size_t size)
{
    Value root;
    // Only the first value is parsed; bytes after it are not looked at.
    if (!Parser(data, size).parse(root))
        return {};
    const Value* resources = root.find("ResourceDict");
    if (resources == nullptr)
        resources = root.find("DocumentResources");
    const Value* font_set = resources == nullptr ? nullptr : resources->find("FontSet");
    if (font_set == nullptr)
        return {};

    // A run without a font of its own takes the normal style sheet's.
    const Value* normal_font = nullptr;
    if (const Value* normal = resources->find("TheNormalStyleSheet");
        normal != nullptr && normal->kind == Value::Kind::Number) {
        if (const Value* sheets = resources->find("StyleSheetSet"))
            normal_font = fontOfSheet(sheets->at(normal->number));
    }

    std::vector<std::string> fonts;
    // Skips a null index, an index outside the set and a name already listed. Runs with the
    // indices 2, 0, 2 give the names of fonts 2 and 0, in that order.
    const auto add = [&](const Value* index) {
        const Value* font = index == nullptr ? nullptr : font_set->at(index->number);
        const Value* name = font == nullptr ? nullptr : font->find("Name");
        if (name != nullptr && name->kind == Value::Kind::Text
            && std::find(fonts.begin(), fonts.end(), name->text) == fonts.end())
            fonts.push_back(name->text);
    };
    const Value* engine = root.find("EngineDict");
    const Value* style_run = engine == nullptr ? nullptr : engine->find("StyleRun");
    const Value* runs = style_run == nullptr ? nullptr : style_run->find("RunArray");
    // Without any runs, the normal style sheet's font is the only candidate.
    if (runs != nullptr && runs->kind == Value::Kind::Array && !runs->items.empty()) {
        for (const Value& run : runs->items) {
            const Value* font = fontOfSheet(run.find("StyleSheet"));
            add(font != nullptr ? font : normal_font);
        }
    } else {
        add(normal_font);
    }
    return fonts;
}

} // namespace stratavue::psd::detail
