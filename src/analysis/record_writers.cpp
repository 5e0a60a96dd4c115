#include "analysis/record_writers.h"

#include "analysis/rule_check.h"
#include "core/utf8.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <utility>

namespace stratavue {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

} // namespace

std::string validUtf8(std::string_view bytes)
{
    std::string text;
    text.reserve(bytes.size());
    while (!bytes.empty()) {
        const std::size_t bad = utf8::invalidAt(bytes);
        text.append(bytes.substr(0, bad));
        if (bad == std::string_view::npos)
            break;
        // Each byte that does not start a well-formed sequence goes, in turn;
        // the check then starts again after it.
        text.append(kReplacement);
        bytes.remove_prefix(bad + 1);
    }
    return text;
}

void appendJsonString(std::string& out, std::string_view text)
{
    static const char kHex[] = "0123456789abcdef";
    out += '"';
    for (const char character : text) {
        const auto code = static_cast<unsigned char>(character);
        switch (character) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        default:
            if (code < 0x20) {
                out += "\\u00";
                out += kHex[code >> 4];
                out += kHex[code & 0xF];
            } else {
                out += character;
            }
        }
    }
    out += '"';
}

void appendCsvField(std::string& out, std::string_view text, bool guard_formulas, char separator)
{
    // What spreadsheets take for the start of a formula; tab and carriage return
    // too, since some strip them and look again.
    const bool guard = guard_formulas && !text.empty()
        && std::string_view("=+-@\t\r").find(text.front()) != std::string_view::npos;
    const char needs_quotes[] = { separator, '"', '\r', '\n', '\0' };
    const bool quote = guard || text.find_first_of(needs_quotes) != std::string_view::npos;
    if (!quote) {
        out += text;
        return;
    }
    out += '"';
    if (guard)
        out += '\'';
    for (const char character : text) {
        if (character == '"')
            out += '"';
        out += character;
    }
    out += '"';
}

namespace {

// Word-at-a-time tests on eight bytes of text, the classic ones: a mask with the
// high bit set in bytes that are zero (only the lowest such byte is sure to be
// marked, which is all a yes or no needs), and the same for bytes equal to byte.
constexpr std::uint64_t kOnes = 0x0101010101010101;
constexpr std::uint64_t kHighs = 0x8080808080808080;
// Eight bytes are loaded into a word with the first of them lowest, so the lowest
// marked byte is the first in the text.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__);

std::uint64_t zeroBytes(std::uint64_t word)
{
    return (word - kOnes) & ~word & kHighs;
}

std::uint64_t bytesEqual(std::uint64_t word, unsigned char byte)
{
    return zeroBytes(word ^ (kOnes * byte));
}

// What TSV writes for a byte it escapes, or null for one it keeps.
const char* tsvEscape(char character)
{
    switch (character) {
    case '\\':
        return "\\\\";
    case '\t':
        return "\\t";
    case '\n':
        return "\\n";
    case '\r':
        return "\\r";
    default:
        return nullptr;
    }
}

// The bytes of the eight that TSV escapes, by their high bits: the lowest one
// marked is the first such byte, which is all the caller uses.
std::uint64_t tsvSpecials(std::uint64_t word)
{
    return bytesEqual(word, '\\') | bytesEqual(word, '\t') | bytesEqual(word, '\n')
        | bytesEqual(word, '\r');
}

// Appends text escaped for TSV in one pass over it. With kCheckUtf8 the same
// pass checks that the text is valid UTF-8, as nearly every cell is and most
// hold some non-ASCII text; at the first byte that breaks it, out is left as it
// was and the answer is false. Without, bytes from 0x80 up pass as they are.
template <bool kCheckUtf8> bool appendTsvText(std::string& out, std::string_view text)
{
    const std::size_t size_before = out.size();
    // Bytes from 0x80 up stop the word-at-a-time pass only when they are checked.
    constexpr std::uint64_t high_stops = kCheckUtf8 ? kHighs : 0;
    std::size_t run = 0; // where the bytes not yet appended start
    std::size_t at = 0;
    while (at < text.size()) {
        const char character = text[at];
        if (kCheckUtf8 && static_cast<unsigned char>(character) >= 0x80) {
            const std::size_t length = utf8::sequenceAt(text, at);
            if (length == 0) {
                out.resize(size_before);
                return false;
            }
            at += length;
            continue;
        }
        // Bytes that need no escape or check are passed a word at a time, up to
        // the first one that does.
        if (text.size() - at >= sizeof(std::uint64_t)) {
            std::uint64_t word = 0;
            std::memcpy(&word, text.data() + at, sizeof word);
            const std::uint64_t stops = (word & high_stops) | tsvSpecials(word);
            const std::size_t plain = stops == 0
                ? sizeof(std::uint64_t)
                : static_cast<std::size_t>(__builtin_ctzll(stops)) / 8;
            if (plain > 0) {
                at += plain;
                continue;
            }
        }
        if (const char* escaped = tsvEscape(character)) {
            out.append(text, run, at - run);
            out += escaped;
            run = at + 1;
        }
        ++at;
    }
    out.append(text, run, std::string_view::npos);
    return true;
}

// Whether every byte is printable ASCII other than '"' and '\\': such a text is
// valid UTF-8 that JSON takes as it stands, so most texts need neither the
// UTF-8 check nor the escaping scan.
bool plainAscii(std::string_view text)
{
    // Bytes from 0x80 up; then, on bytes below 0x80, those below 0x20, the quote
    // and the backslash.
    const auto plain = [](std::uint64_t word) {
        return ((word & kHighs) | ((word - kOnes * 0x20) & ~word & kHighs) | bytesEqual(word, '"')
                   | bytesEqual(word, '\\'))
            == 0;
    };
    std::size_t at = 0;
    for (; text.size() - at >= sizeof(std::uint64_t); at += sizeof(std::uint64_t)) {
        std::uint64_t word = 0;
        std::memcpy(&word, text.data() + at, sizeof word);
        if (!plain(word))
            return false;
    }
    // The last bytes, after letters, which are plain.
    char last[sizeof(std::uint64_t)] = { 'a', 'a', 'a', 'a', 'a', 'a', 'a', 'a' };
    std::copy(text.begin() + at, text.end(), last);
    std::uint64_t word = 0;
    std::memcpy(&word, last, sizeof word);
    return plain(word);
}

} // namespace

void appendTsvField(std::string& out, std::string_view text)
{
    appendTsvText<false>(out, text);
}

// Numbers without a string of their own each.
void appendNumber(std::string& out, std::uint64_t value)
{
    char digits[std::numeric_limits<std::uint64_t>::digits10 + 1];
    const std::to_chars_result end = std::to_chars(std::begin(digits), std::end(digits), value);
    out.append(digits, end.ptr);
}

const char* fieldKey(RecordField field)
{
    switch (field) {
    case RecordField::Path:
        return "path";
    case RecordField::Name:
        return "name";
    case RecordField::Width:
        return "width";
    case RecordField::Height:
        return "height";
    case RecordField::ColorMode:
        return "color_mode";
    case RecordField::ColorModeNumber:
        return "color_mode_number";
    case RecordField::Layers:
        return "layers";
    case RecordField::Hidden:
        return "hidden";
    case RecordField::Psb:
        return "psb";
    case RecordField::Depth:
        return "depth";
    case RecordField::Channels:
        return "channels";
    case RecordField::Resolution:
        return "resolution";
    case RecordField::IccProfile:
        return "icc_profile";
    case RecordField::Composite:
        return "composite";
    case RecordField::LayerCount:
        return "layer_count";
    case RecordField::FileSize:
        return "file_size";
    case RecordField::Modified:
        return "modified";
    case RecordField::Tree:
        return "tree";
    case RecordField::Problems:
        return "problems";
    case RecordField::Fonts:
        return "fonts";
    case RecordField::Links:
        return "links";
    case RecordField::MissingLinks:
        return "missing_links";
    case RecordField::Violations:
        return "violations";
    }
    return "";
}

std::vector<RecordField> detailFields(RecordFormat format)
{
    std::vector<RecordField> fields
        = { RecordField::Resolution, RecordField::IccProfile, RecordField::Composite,
              RecordField::LayerCount, RecordField::FileSize, RecordField::Modified };
    if (format == RecordFormat::Json)
        fields.push_back(RecordField::Tree);
    fields.push_back(RecordField::Problems);
    return fields;
}

void appendIsoUtcTime(std::string& out, std::int64_t seconds)
{
    // Days and seconds of the day, then the civil date of the day count: years
    // of 400 are 146097 days, and counting from March puts the leap day last.
    std::int64_t days = seconds / 86400;
    std::int64_t of_day = seconds % 86400;
    if (of_day < 0) {
        of_day += 86400;
        --days;
    }
    const std::int64_t shifted = days + 719468; // from 0000-03-01
    const std::int64_t era = (shifted >= 0 ? shifted : shifted - 146096) / 146097;
    const std::int64_t day_of_era = shifted - era * 146097;
    const std::int64_t year_of_era
        = (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
    const std::int64_t day_of_year
        = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    const std::int64_t month_from_march = (5 * day_of_year + 2) / 153;
    const std::int64_t day = day_of_year - (153 * month_from_march + 2) / 5 + 1;
    const std::int64_t month = month_from_march < 10 ? month_from_march + 3 : month_from_march - 9;
    const std::int64_t year = year_of_era + era * 400 + (month <= 2 ? 1 : 0);
    // Written digit by digit into place, with no string of its own: a survey
    // writes one for every document.
    char text[] = "0000-00-00T00:00:00Z";
    const auto put = [&text](std::size_t end, std::int64_t wide, std::size_t digits) {
        // Every value put has at most four digits.
        auto value = static_cast<std::uint32_t>(wide);
        for (std::size_t i = 0; i < digits; ++i, value /= 10)
            text[end - i] = static_cast<char>('0' + value % 10);
    };
    put(6, month, 2);
    put(9, day, 2);
    put(12, of_day / 3600, 2);
    put(15, of_day / 60 % 60, 2);
    put(18, of_day % 60, 2);
    std::string_view rest(text, sizeof text - 1);
    if (year < 0 || year > 9999) {
        out += std::to_string(year);
        rest.remove_prefix(4);
    } else {
        put(3, year, 4);
    }
    out += rest;
}

std::string isoUtcTime(std::int64_t seconds)
{
    std::string text;
    appendIsoUtcTime(text, seconds);
    return text;
}

void appendHundredths(std::string& out, std::uint64_t hundredths)
{
    appendNumber(out, hundredths / 100);
    const char decimals[] = { '.', static_cast<char>('0' + hundredths / 10 % 10),
        static_cast<char>('0' + hundredths % 10) };
    out.append(decimals, sizeof decimals);
}

std::string hundredthsText(std::uint64_t hundredths)
{
    std::string text;
    appendHundredths(text, hundredths);
    return text;
}

std::vector<RecordField> windowExportFields()
{
    return { RecordField::Path, RecordField::Name, RecordField::Width, RecordField::Height,
        RecordField::ColorMode, RecordField::ColorModeNumber, RecordField::Layers,
        RecordField::Hidden };
}

std::vector<RecordField> surveyCommandFields()
{
    std::vector<RecordField> fields = windowExportFields();
    fields.insert(fields.end(), { RecordField::Psb, RecordField::Depth, RecordField::Channels });
    return fields;
}

RecordWriter::RecordWriter(std::ostream& out, WriterOptions options)
    : m_out(out), m_options(std::move(options))
{
}

void RecordWriter::begin()
{
    if (m_options.format == RecordFormat::Json)
        return;
    m_line.clear();
    for (std::size_t index = 0; index < m_options.fields.size(); ++index) {
        if (index > 0)
            m_line += m_options.format == RecordFormat::Csv ? ',' : '\t';
        const std::string_view label = index < m_options.labels.size()
            ? std::string_view(m_options.labels[index])
            : std::string_view(fieldKey(m_options.fields[index]));
        appendText(label);
    }
    m_line += m_options.format == RecordFormat::Csv ? "\r\n" : "\n";
    m_out << m_line;
}

void RecordWriter::write(const SurveyRecord& record)
{
    m_line.clear();
    const bool json = m_options.format == RecordFormat::Json;
    m_line += json ? (m_written == 0 ? "[\n{" : ",\n{") : "";
    for (std::size_t index = 0; index < m_options.fields.size(); ++index) {
        const RecordField field = m_options.fields[index];
        if (json) {
            m_line += index > 0 ? ",\"" : "\"";
            m_line += fieldKey(field);
            m_line += "\":";
        } else if (index > 0) {
            m_line += m_options.format == RecordFormat::Csv ? ',' : '\t';
        }
        appendField(record, field);
    }
    m_line += json ? "}" : (m_options.format == RecordFormat::Csv ? "\r\n" : "\n");
    m_out << m_line;
    ++m_written;
}

void RecordWriter::write(const SurveyRecord& record, const rules::Violations& violations)
{
    m_violations = &violations;
    write(record);
    m_violations = nullptr;
}

void RecordWriter::finish()
{
    if (m_options.format == RecordFormat::Json)
        m_out << (m_written == 0 ? "[]\n" : "\n]\n");
    m_out.flush();
}

void RecordWriter::appendField(const SurveyRecord& record, RecordField field)
{
    switch (field) {
    case RecordField::Path:
        return appendText(record.path);
    case RecordField::Name:
        return appendText(record.name);
    case RecordField::Width:
        return appendNumber(m_line, record.width);
    case RecordField::Height:
        return appendNumber(m_line, record.height);
    case RecordField::ColorMode:
        if (record.color_mode)
            return appendText(*record.color_mode);
        return appendNull();
    case RecordField::ColorModeNumber:
        return appendNumber(m_line, record.color_mode_number);
    case RecordField::Layers:
        return appendLayers(record.layers);
    case RecordField::Hidden:
        return appendFlag(record.hidden);
    case RecordField::Psb:
        return appendFlag(record.psb);
    case RecordField::Depth:
        return appendNumber(m_line, record.depth);
    case RecordField::Channels:
        return appendNumber(m_line, record.channels);
    case RecordField::Violations:
        return appendViolations(record);
    default:
        break;
    }
    if (record.details)
        return appendDetail(*record.details, field);
    // A record without details: JSON writes the lists empty and the rest null.
    if (m_options.format == RecordFormat::Json)
        m_line += field == RecordField::Tree || field == RecordField::Problems
                || field == RecordField::Fonts || field == RecordField::Links
            ? "[]"
            : "null";
}

void RecordWriter::appendDetail(const psd::DocumentDetails& details, RecordField field)
{
    switch (field) {
    case RecordField::Resolution:
        if (details.resolution)
            return appendHundredths(m_line, *details.resolution);
        return appendNull();
    case RecordField::IccProfile:
        if (details.icc_profile)
            return appendText(*details.icc_profile);
        return appendNull();
    case RecordField::Composite:
        if (details.composite)
            return appendFlag(*details.composite);
        return appendNull();
    case RecordField::LayerCount:
        return appendNumber(m_line, details.layer_count);
    case RecordField::FileSize:
        return appendNumber(m_line, details.file_size);
    case RecordField::Modified:
        if (!details.modified)
            return appendNull();
        m_cell.clear();
        appendIsoUtcTime(m_cell, *details.modified);
        return appendText(m_cell);
    case RecordField::Tree:
        return appendTree(details.tree);
    case RecordField::Problems:
        return appendProblems(details.problems);
    case RecordField::Fonts:
        return appendList(details.fonts);
    case RecordField::Links:
        return appendLinks(details.links);
    case RecordField::MissingLinks: {
        std::vector<std::string_view> names;
        for (const psd::LinkedFile& link : details.links) {
            if (!link.found)
                names.push_back(link.name);
        }
        return appendList(names);
    }
    default:
        return;
    }
}

void RecordWriter::appendFlag(bool value)
{
    if (m_options.format == RecordFormat::Json)
        m_line += value ? "true" : "false";
    else
        appendText(value ? m_options.yes : m_options.no);
}

void RecordWriter::appendNull()
{
    if (m_options.format == RecordFormat::Json)
        m_line += "null";
}

void RecordWriter::appendLayers(const std::vector<std::string>& layers)
{
    if (m_options.format == RecordFormat::Json) {
        m_line += '[';
        for (std::size_t index = 0; index < layers.size(); ++index) {
            if (index > 0)
                m_line += ',';
            appendText(layers[index]);
        }
        m_line += ']';
    } else if (m_options.format == RecordFormat::Tsv) {
        // Escaped one by one, the names need no joined copy; the separator
        // is escaped once.
        static const std::string separator = [] {
            std::string escaped;
            appendTsvField(escaped, std::string_view(&kLayerSeparator, 1));
            return escaped;
        }();
        for (std::size_t index = 0; index < layers.size(); ++index) {
            if (index > 0)
                m_line += separator;
            appendText(layers[index]);
        }
    } else {
        appendText(joinedLayerNames(layers));
    }
}

void RecordWriter::appendProblems(std::uint8_t problems)
{
    const bool json = m_options.format == RecordFormat::Json;
    if (json)
        m_line += '[';
    m_cell.clear();
    for (const psd::Problem problem : psd::allProblems()) {
        if ((problems & static_cast<std::uint8_t>(problem)) == 0)
            continue;
        if (json) {
            m_line += m_line.back() == '[' ? "\"" : ",\"";
            m_line += psd::problemId(problem);
            m_line += '"';
        } else {
            m_cell += m_cell.empty() ? "" : ",";
            m_cell += psd::problemId(problem);
        }
    }
    if (json)
        m_line += ']';
    else
        appendText(m_cell);
}

// JSON: an object for each link; TSV and CSV: the names.
void RecordWriter::appendLinks(const std::vector<psd::LinkedFile>& links)
{
    if (m_options.format != RecordFormat::Json) {
        std::vector<std::string_view> names;
        names.reserve(links.size());
        for (const psd::LinkedFile& link : links)
            names.push_back(link.name);
        return appendList(names);
    }
    m_line += '[';
    for (std::size_t index = 0; index < links.size(); ++index) {
        const psd::LinkedFile& link = links[index];
        m_line += index > 0 ? ",{\"name\":" : "{\"name\":";
        appendText(link.name);
        m_line += ",\"path\":";
        appendText(link.path);
        m_line += link.found ? ",\"found\":true}" : ",\"found\":false}";
    }
    m_line += ']';
}

template <typename Texts> void RecordWriter::appendList(const Texts& texts)
{
    const bool json = m_options.format == RecordFormat::Json;
    if (json)
        m_line += '[';
    std::string joined;
    for (std::size_t index = 0; index < texts.size(); ++index) {
        if (json) {
            if (index > 0)
                m_line += ',';
            appendText(texts[index]);
        } else {
            if (index > 0)
                joined += kLayerSeparator;
            joined += texts[index];
        }
    }
    if (json)
        m_line += ']';
    else
        appendText(joined);
}

// JSON: an object for each broken rule, with its layers by position and name;
// TSV and CSV: the rules' ids.
void RecordWriter::appendViolations(const SurveyRecord& record)
{
    const bool json = m_options.format == RecordFormat::Json;
    if (json)
        m_line += '[';
    m_cell.clear();
    const std::size_t count = m_violations == nullptr ? 0 : m_violations->size();
    for (std::size_t i = 0; i < count; ++i) {
        const rules::Profile& profile = m_violations->profile(i);
        const rules::Rule& rule = m_violations->rule(i);
        if (!json) {
            m_cell += m_cell.empty() ? "" : ",";
            m_cell += profile.id;
            m_cell += '/';
            m_cell += rule.id;
            continue;
        }
        m_line += i > 0 ? ",{\"profile\":" : "{\"profile\":";
        appendText(profile.id);
        m_line += ",\"rule\":";
        appendText(rule.id);
        m_line += ",\"severity\":\"";
        m_line += rules::severityId(rule.severity);
        m_line += "\",\"text\":";
        appendText(rule.text);
        m_line += ",\"layers\":[";
        bool first = true;
        for (const std::uint32_t position : m_violations->layers(i)) {
            m_line += first ? "{\"index\":" : ",{\"index\":";
            first = false;
            appendNumber(m_line, position);
            m_line += ",\"name\":";
            appendText(record.details->tree[position].name);
            m_line += '}';
        }
        m_line += "]}";
    }
    if (json)
        m_line += ']';
    else
        appendText(m_cell);
}

// Nodes come a group before its children, each one level deeper; a node's
// "children" stay open until the next node is no deeper than it.
void RecordWriter::appendTree(const std::vector<psd::LayerNode>& tree)
{
    m_line += '[';
    for (std::size_t index = 0; index < tree.size(); ++index) {
        const psd::LayerNode& node = tree[index];
        if (index > 0) {
            const std::uint32_t previous = tree[index - 1].depth;
            if (node.depth <= previous) {
                for (std::uint32_t level = node.depth; level <= previous; ++level)
                    m_line += "]}";
                m_line += ',';
            }
        }
        m_line += "{\"name\":";
        appendText(node.name);
        m_line += ",\"kind\":\"";
        m_line += psd::layerKindId(node.kind);
        m_line += node.visible ? "\",\"visible\":true" : "\",\"visible\":false";
        m_line += node.effective_visible ? ",\"effective_visible\":true"
                                         : ",\"effective_visible\":false";
        m_line += ",\"opacity\":";
        appendNumber(m_line, node.opacity);
        m_line += ",\"fill_opacity\":";
        appendNumber(m_line, node.fill_opacity);
        m_line += ",\"blend_mode\":";
        appendText(psd::blendModeText(node));
        m_line += node.clipped ? ",\"clipped\":true" : ",\"clipped\":false";
        m_line += node.mask ? ",\"mask\":true" : ",\"mask\":false";
        m_line += node.vector_mask ? ",\"vector_mask\":true" : ",\"vector_mask\":false";
        m_line += ",\"color_label\":";
        appendText(psd::colorLabelId(node.color_label));
        m_line += ",\"id\":";
        if (node.id)
            appendNumber(m_line, *node.id);
        else
            m_line += "null";
        m_line += ",\"children\":[";
    }
    if (!tree.empty()) {
        for (std::uint32_t level = 0; level <= tree.back().depth; ++level)
            m_line += "]}";
    }
    m_line += ']';
}

// Every text goes out through here: made valid UTF-8 first, then escaped or
// quoted the way the format wants.
void RecordWriter::appendText(std::string_view text)
{
    if (m_options.format == RecordFormat::Tsv) {
        if (!appendTsvText<true>(m_line, text))
            appendTsvField(m_line, validUtf8(text));
        return;
    }
    const bool plain = plainAscii(text);
    if (!plain && !utf8::isValid(text)) {
        m_valid = validUtf8(text);
        text = m_valid;
    }
    if (m_options.format == RecordFormat::Csv)
        return appendCsvField(m_line, text, m_options.guard_formulas);
    if (!plain)
        return appendJsonString(m_line, text);
    m_line += '"';
    m_line += text;
    m_line += '"';
}

} // namespace stratavue
