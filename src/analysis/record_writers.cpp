#include "analysis/record_writers.h"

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

// Offset of the first byte at or after `from` that TSV escapes, or the text's size.
// Most cells have none, so the text is searched a word at a time first.
std::size_t nextTsvSpecial(std::string_view text, std::size_t from)
{
    constexpr std::uint64_t kOnes = 0x0101010101010101;
    constexpr std::uint64_t kHighs = 0x8080808080808080;
    // Whether some byte of word equals byte: the classic zero-byte test on word ^ byte.
    const auto holds = [](std::uint64_t word, unsigned char byte) {
        const std::uint64_t x = word ^ (kOnes * byte);
        return ((x - kOnes) & ~x & kHighs) != 0;
    };
    std::size_t at = from;
    for (; text.size() - at >= sizeof(std::uint64_t); at += sizeof(std::uint64_t)) {
        std::uint64_t word = 0;
        std::memcpy(&word, text.data() + at, sizeof word);
        if (holds(word, '\\') || holds(word, '\t') || holds(word, '\n') || holds(word, '\r'))
            break;
    }
    for (; at < text.size(); ++at) {
        const char character = text[at];
        if (character == '\\' || character == '\t' || character == '\n' || character == '\r')
            break;
    }
    return at;
}

} // namespace

void appendTsvField(std::string& out, std::string_view text)
{
    // Runs of plain characters go in at once.
    std::size_t run = 0;
    for (std::size_t at = nextTsvSpecial(text, 0); at < text.size();
         at = nextTsvSpecial(text, run)) {
        out.append(text, run, at - run);
        switch (text[at]) {
        case '\\':
            out += "\\\\";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        default:
            out += "\\r";
        }
        run = at + 1;
    }
    out.append(text, run, std::string_view::npos);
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
    }
    return "";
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

void RecordWriter::finish()
{
    if (m_options.format == RecordFormat::Json)
        m_out << (m_written == 0 ? "[]\n" : "\n]\n");
    m_out.flush();
}

void RecordWriter::appendField(const SurveyRecord& record, RecordField field)
{
    const bool json = m_options.format == RecordFormat::Json;
    const auto flag = [&](bool value) {
        if (json)
            m_line += value ? "true" : "false";
        else
            appendText(value ? m_options.yes : m_options.no);
    };
    switch (field) {
    case RecordField::Path:
        return appendText(record.path);
    case RecordField::Name:
        return appendText(record.name);
    case RecordField::Width:
        appendNumber(m_line, record.width);
        return;
    case RecordField::Height:
        appendNumber(m_line, record.height);
        return;
    case RecordField::ColorMode:
        if (json && !record.color_mode)
            m_line += "null";
        else
            appendText(record.color_mode.value_or(""));
        return;
    case RecordField::ColorModeNumber:
        appendNumber(m_line, record.color_mode_number);
        return;
    case RecordField::Layers:
        if (json) {
            m_line += '[';
            for (std::size_t index = 0; index < record.layers.size(); ++index) {
                if (index > 0)
                    m_line += ',';
                appendText(record.layers[index]);
            }
            m_line += ']';
        } else if (m_options.format == RecordFormat::Tsv) {
            // Escaped one by one, the names need no joined copy.
            for (std::size_t index = 0; index < record.layers.size(); ++index) {
                if (index > 0)
                    appendText(std::string_view(&kLayerSeparator, 1));
                appendText(record.layers[index]);
            }
        } else {
            appendText(joinedLayerNames(record.layers));
        }
        return;
    case RecordField::Hidden:
        return flag(record.hidden);
    case RecordField::Psb:
        return flag(record.psb);
    case RecordField::Depth:
        appendNumber(m_line, record.depth);
        return;
    case RecordField::Channels:
        appendNumber(m_line, record.channels);
        return;
    }
}

// Every text goes out through here: made valid UTF-8 first, then escaped or
// quoted the way the format wants.
void RecordWriter::appendText(std::string_view text)
{
    if (!utf8::isValid(text)) {
        m_valid = validUtf8(text);
        text = m_valid;
    }
    switch (m_options.format) {
    case RecordFormat::Tsv:
        return appendTsvField(m_line, text);
    case RecordFormat::Csv:
        return appendCsvField(m_line, text, m_options.guard_formulas);
    case RecordFormat::Json:
        return appendJsonString(m_line, text);
    }
}

} // namespace stratavue
