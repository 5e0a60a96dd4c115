#pragma once

#include "analysis/document_survey.h"
#include "analysis/psd_reader.h"
#include "analysis/results_table.h"
#include "analysis/survey_record.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class SurveyProgress;

// One document found by a scan; its full path is the row's key.
using PsdFileRecord = stratavue::FoundDocument;

// One document the reader could not read, and why.
struct UnreadableDocument {
    std::string full_path;
    stratavue::psd::ReadError error;
};

// What a row's cells leave out that an export needs: the colour-mode number,
// the hidden flag, and the layer names as a list. The names are kept only when
// one of them holds a line feed, because otherwise the "Layer list" cell splits
// back into exactly these names; so a row costs a few bytes beside its cells.
struct ExportFacts {
    std::vector<std::string> layers_with_line_feeds;
    std::uint32_t layer_count = 0;
    std::uint16_t color_mode_number = 0;
    bool hidden = false;
};

// The analysis: finds the documents under the current folder, reads them into
// a results table and shows that table through the filters.
class AnalyzeImage final {
public:
    AnalyzeImage();
    ~AnalyzeImage();
    AnalyzeImage(const AnalyzeImage&) = delete;
    AnalyzeImage& operator=(const AnalyzeImage&) = delete;

    // Walks the current folder into all_psd_files and adds each document to
    // reader as its folder is listed. progress, when given, is told of each
    // folder walked and can stop the walk.
    void findPSDImages(stratavue::DocumentReader& reader, SurveyProgress* progress = nullptr);
    // The translated text of a header colour mode, or none for a mode without one.
    static std::optional<QString> colorDataDecoder(int raw_profile);
    void run();

    // Stores the results of reader, which findPSDImages filled, into
    // hashed_data; gives the documents that could not be read. Shows nothing.
    // progress, when given, is told of each document read and can stop the
    // reading.
    std::vector<UnreadableDocument> readDocuments(
        stratavue::DocumentReader& reader, SurveyProgress* progress = nullptr);

    // The document at row of table (hashed_data, or a table selected from it)
    // as the survey command gives it; color_mode holds the English text.
    stratavue::SurveyRecord surveyRecord(
        const stratavue::ResultsTable& table, std::size_t row) const;

    void filterread();
    void filterapply();
    void filterremove();

    // Shows table (hashed_data, or a table selected from it) again with the
    // optional columns now chosen; when they need facts some rows lack, those
    // rows' documents are read first, behind the progress dialog.
    void showColumns(std::shared_ptr<const stratavue::ResultsTable> table);

    std::vector<PsdFileRecord> all_psd_files;
    QStringList column_names;
    std::shared_ptr<stratavue::ResultsTable> hashed_data;
    std::shared_ptr<stratavue::ResultsTable> filt_data;
    bool has_been_run = false;

private:
    // By row position in hashed_data.
    std::vector<ExportFacts> m_export_facts;
    stratavue::ProfileNames m_profiles;

    // What a run reads of each document: details too while an optional column
    // is shown.
    stratavue::psd::ReadOptions readOptions() const;
    // Reads the details of every row of hashed_data without them, until the
    // user stops it.
    void readMissingFacts();

    // filterread, telling progress how it gets on; false when the user
    // stopped it, and filt_data is then as it was.
    bool filterread(SurveyProgress& progress);
    // filterread and show; false when the user stopped the filtering.
    bool showFiltered();
    void show(std::shared_ptr<const stratavue::ResultsTable> table);
};
