#include "analysis/record_writers.h"

#include <utility>

namespace stratavue {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// The sequence at the start of bytes: how many bytes it takes, and whether they
// are a whole well-formed character. An ill-formed one takes its longest
// beginning that could still have been valid, and at least one byte.
struct Sequence {
    std::size_t length;
    bool valid;
};

Sequence sequenceAt(std::string_view bytes)
{
    const auto byte
        = [&bytes](std::size_t index) { return static_cast<unsigned char>(bytes[index]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80)
        return { 1, true };
    std::size_t need = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        need = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        need = 2;
        low = lead == 0xE0 ? 0xA0 : 0x80; // no overlong forms
        high = lead == 0xED ? 0x9F : 0xBF; // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        need = 3;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF; // nothing above U+10FFFF
    } else {
        return { 1, false };
    }
    for (std::size_t index = 1; index <= need; ++index) {
        const bool fits = index < bytes.size() && byte(index) >= low && byte(index) <= high;
        if (!fits)
            return { index, false };
        low = 0x80;
        high = 0xBF;
    }
    return { need + 1, true };
}

bool isValidUtf8(std::string_view bytes)
{
    for (std::size_t at = 0; at < bytes.size();) {
        // ASCII runs are the common case in names and paths.
        if (static_cast<unsigned char>(bytes[at]) < 0x80) {
            ++at;
            continue;
        }
        const Sequence sequence = sequenceAt(bytes.substr(at));
        if (!sequence.valid)
            return false;
        at += sequence.length;
    }
    return true;
}

} // namespace

std::string validUtf8(std::string_view bytes)
{
    std::string text;
    text.reserve(bytes.size());
    for (std::size_t at = 0; at < bytes.size();) {
        const Sequence sequence = sequenceAt(bytes.substr(at));
        if (sequence.valid)
            text.append(bytes.substr(at, sequence.length));
        else
            text.append(kReplacement);
        at += sequence.length;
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

void appendCsvField(std::string& out, std::string_view text, bool guard_formulas)
{
    // What spreadsheets take for the start of a formula; tab and carriage return
    // too, since some strip them and look again.
    const bool guard = guard_formulas && !text.empty()
        && std::string_view("=+-@\t\r").find(text.front()) != std::string_view::npos;
    const bool quote = guard || text.find_first_of(",\"\r\n") != std::string_view::npos;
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

void appendTsvField(std::string& out, std::string_view text)
{
    for (const char character : text) {
        switch (character) {
        case '\\':
            out += "\\\\";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            out += character;
        }
    }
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
        m_line += std::to_string(record.width);
        return;
    case RecordField::Height:
        m_line += std::to_string(record.height);
        return;
    case RecordField::ColorMode:
        if (json && !record.color_mode)
            m_line += "null";
        else
            appendText(record.color_mode.value_or(""));
        return;
    case RecordField::ColorModeNumber:
        m_line += std::to_string(record.color_mode_number);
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
        } else {
            appendText(joinedLayerNames(record.layers));
        }
        return;
    case RecordField::Hidden:
        return flag(record.hidden);
    case RecordField::Psb:
        return flag(record.psb);
    case RecordField::Depth:
        m_line += std::to_string(record.depth);
        return;
    case RecordField::Channels:
        m_line += std::to_string(record.channels);
        return;
    }
}

// Every text goes out through here: made valid UTF-8 first, then escaped or
// quoted the way the format wants.
void RecordWriter::appendText(std::string_view text)
{
    if (!isValidUtf8(text)) {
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
