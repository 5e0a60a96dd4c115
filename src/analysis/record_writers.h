#pragma once

#include "analysis/survey_record.h"

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace stratavue {

// The text of bytes that should be UTF-8, such as a file name: each ill-formed
// sequence (its longest valid beginning, or one stray byte) becomes U+FFFD, so
// nothing is dropped and the rest reads as it was.
std::string validUtf8(std::string_view bytes);

// One JSON string, quotes included; text is taken as valid UTF-8.
void appendJsonString(std::string& out, std::string_view text);
// One CSV field (RFC 4180): quoted when it holds a comma, a quote or a line break.
// guard_formulas puts a ' before text that a spreadsheet would run as a formula.
void appendCsvField(std::string& out, std::string_view text, bool guard_formulas = false);
// One TSV cell: backslash, tab, line feed and carriage return written as \\ \t \n \r.
void appendTsvField(std::string& out, std::string_view text);

enum class RecordField {
    Path,
    Name,
    Width,
    Height,
    ColorMode,
    ColorModeNumber,
    Layers,
    Hidden,
    Psb,
    Depth,
    Channels,
};

// The field's JSON key, also the survey command's column label: "path", "color_mode", ...
const char* fieldKey(RecordField field);

// What the window's export writes: path, name, width, height, color_mode,
// color_mode_number, layers, hidden.
std::vector<RecordField> windowExportFields();
// The same followed by psb, depth and channels, for the survey command.
std::vector<RecordField> surveyCommandFields();

enum class RecordFormat { Tsv, Csv, Json };

struct WriterOptions {
    RecordFormat format = RecordFormat::Tsv;
    std::vector<RecordField> fields = surveyCommandFields();
    // Header labels for TSV and CSV, one per field; empty: the fields' keys.
    std::vector<std::string> labels;
    bool guard_formulas = false; // CSV only
    // How TSV and CSV write the true/false fields; JSON writes booleans.
    std::string yes = "yes";
    std::string no = "no";
};

// Writes records one by one as they come, so a caller never holds more than
// the record at hand. JSON is one array of objects, one object per line; TSV
// and CSV a header line, then a line per record (CSV lines end in CR LF, and
// layer names are joined by line feeds inside the quoted cell; TSV joins them
// by the two characters \n). Text fields go through validUtf8.
class RecordWriter final {
public:
    RecordWriter(std::ostream& out, WriterOptions options);
    RecordWriter(const RecordWriter&) = delete;
    RecordWriter& operator=(const RecordWriter&) = delete;

    void begin();
    void write(const SurveyRecord& record);
    void finish();

private:
    void appendField(const SurveyRecord& record, RecordField field);
    void appendText(std::string_view text);

    std::ostream& m_out;
    WriterOptions m_options;
    std::string m_line; // reused for every record
    std::string m_valid; // scratch for text that was not valid UTF-8
    std::size_t m_written = 0;
};

} // namespace stratavue
