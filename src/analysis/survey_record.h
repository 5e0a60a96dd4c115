#pragma once

#include "analysis/psd_reader.h"
#include "analysis/results_table.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace stratavue {

// What a survey lists of one document, before any translation or formatting:
// the window's table, its export and the survey command all start from this.
struct SurveyRecord {
    std::string path; // as the walk builds it; bytes of the file system
    std::string name; // the file name as the folder listing gives it
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint16_t color_mode_number = 0;
    std::optional<std::string> color_mode; // English text; none for modes without one
    std::vector<std::string> layers; // top-level names, UTF-8, bottom of the stack first
    bool hidden = false; // some top-level entry is hidden
    bool psb = false;
    std::uint16_t depth = 0;
    std::uint16_t channels = 0;
    std::optional<psd::DocumentDetails> details; // when they were read
};

// The English text of a header colour mode, as the window shows it before
// translation, or nullptr for a number without one (5, 6 and anything above 9).
const char* colorModeText(std::uint16_t mode);

// Takes the document by value so that callers done with it can move its layer
// names in instead of copying them.
SurveyRecord makeSurveyRecord(std::string path, std::string name, psd::Document document);

// The columns of the window's results table, in order.
enum WindowColumn : std::size_t {
    kFileNameColumn,
    kWidthColumn,
    kHeightColumn,
    kColorModeColumn,
    kLayersColumn,
    kHiddenColumn,
    kWindowColumnCount
};

// What the window's row of record keeps beside its cells.
RecordFacts recordFactsOf(const SurveyRecord& record);

// The document at row of a table of the window's columns (as the window's
// analysis stores them, or a table selected from that) as the survey command
// gives it; color_mode holds the English text, and there are no details.
SurveyRecord surveyRecord(const ResultsTable& table, std::size_t row);

// The English source text that tells why a document could not be read; empty
// for ReadError::None.
const char* unreadableReason(psd::ReadError error);

// The English source text that tells a person what a problem means.
const char* problemText(psd::Problem problem);

// What stands between two layer names wherever they are written as one text.
inline constexpr char kLayerSeparator = '\n';

// The layer names joined by kLayerSeparator, none after the last.
std::string joinedLayerNames(const std::vector<std::string>& layers);

} // namespace stratavue
