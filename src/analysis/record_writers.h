#pragma once

#include "analysis/survey_record.h"

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace stratavue {

namespace rules {
class Violations;
}

// The text of bytes that should be UTF-8, such as a file name: each byte that
// is not part of a well-formed sequence becomes U+FFFD, so nothing is dropped
// and the rest reads as it was.
std::string validUtf8(std::string_view bytes);

// One JSON string, quotes included; text is taken as valid UTF-8.
void appendJsonString(std::string& out, std::string_view text);
// One CSV field (RFC 4180): quoted when it holds the separator, a quote or a
// line break. guard_formulas puts a ' before text that a spreadsheet would run
// as a formula. With a tab as separator it gives the cells spreadsheets paste
// from the clipboard.
void appendCsvField(
    std::string& out, std::string_view text, bool guard_formulas = false, char separator = ',');
// One TSV cell: backslash, tab, line feed and carriage return written as \\ \t \n \r.
void appendTsvField(std::string& out, std::string_view text);

enum class RecordFormat { Tsv, Csv, Json };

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
    // The document's details, empty (null in JSON) in a record without them.
    Resolution,
    IccProfile,
    Composite,
    LayerCount,
    FileSize,
    Modified,
    Tree, // JSON only: every layer and group, nested
    Problems,
    Fonts,
    Links,
    MissingLinks, // TSV and CSV: the names of the linked files not found
    // The rules of the profiles checked that the document breaks: JSON objects,
    // TSV and CSV their ids as PROFILE/RULE, comma-separated.
    Violations,
};

// The field's JSON key, also the survey command's column label: "path", "color_mode", ...
const char* fieldKey(RecordField field);

// What the window's export writes: path, name, width, height, color_mode,
// color_mode_number, layers, hidden.
std::vector<RecordField> windowExportFields();
// The same followed by psb, depth and channels, for the survey command.
std::vector<RecordField> surveyCommandFields();
// What --details adds: resolution, icc_profile, composite, layer_count,
// file_size, modified, then tree (JSON) and problems.
std::vector<RecordField> detailFields(RecordFormat format);

// Seconds since 1970-01-01 UTC as ISO 8601 in UTC: "2026-12-16T10:15:48Z".
std::string isoUtcTime(std::int64_t seconds);
void appendIsoUtcTime(std::string& out, std::int64_t seconds);
// Hundredths as a decimal with two places: 35000 is "350.00".
std::string hundredthsText(std::uint64_t hundredths);
void appendHundredths(std::string& out, std::uint64_t hundredths);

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
    // With the rules the document breaks, for RecordField::Violations; their
    // layers are positions in record.details->tree.
    void write(const SurveyRecord& record, const rules::Violations& violations);
    void finish();

private:
    void appendField(const SurveyRecord& record, RecordField field);
    void appendDetail(const psd::DocumentDetails& details, RecordField field);
    // JSON true or false; TSV and CSV yes or no as the options spell them.
    void appendFlag(bool value);
    // JSON null; TSV and CSV leave the cell empty.
    void appendNull();
    void appendLayers(const std::vector<std::string>& layers);
    void appendProblems(std::uint8_t problems);
    void appendLinks(const std::vector<psd::LinkedFile>& links);
    void appendTree(const std::vector<psd::LayerNode>& tree);
    void appendViolations(const SurveyRecord& record);
    // Several texts in one field: a JSON array, or a TSV or CSV cell joined by
    // kLayerSeparator.
    template <typename Texts> void appendList(const Texts& texts);
    void appendText(std::string_view text);

    std::ostream& m_out;
    WriterOptions m_options;
    std::string m_line; // reused for every record
    std::string m_valid; // scratch for text that was not valid UTF-8
    std::string m_cell; // scratch for a cell made of several values
    std::size_t m_written = 0;
    const rules::Violations* m_violations = nullptr; // of the record being written
};

} // namespace stratavue
