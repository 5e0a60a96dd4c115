#pragma once

#include "analysis/psd_reader.h"
#include "analysis/results_table.h"
#include "analysis/survey_record.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <string>
#include <vector>

// One document found by a scan.
struct PsdFileRecord {
    std::string file_name; // as the directory listing gives it
    std::string full_path; // as the scan builds it; the row's key
};

// One document the reader could not read, and why.
struct UnreadableDocument {
    std::string full_path;
    stratavue::psd::ReadError error;
};

// The analysis: finds the documents under the current folder, reads them into
// a results table and shows that table through the filters.
class AnalyzeImage final {
public:
    AnalyzeImage();
    AnalyzeImage(const AnalyzeImage&) = delete;
    AnalyzeImage& operator=(const AnalyzeImage&) = delete;

    void findPSDImages();
    // The translated text of a header colour mode, or none for a mode without one.
    static std::optional<QString> colorDataDecoder(int raw_profile);
    void run();

    // Reads every document of all_psd_files into hashed_data; gives those that
    // could not be read. Shows nothing.
    std::vector<UnreadableDocument> readDocuments();

    void filterread();
    void filterapply();
    void filterremove();

    std::vector<PsdFileRecord> all_psd_files;
    QStringList column_names;
    std::shared_ptr<stratavue::ResultsTable> hashed_data;
    std::shared_ptr<stratavue::ResultsTable> filt_data;
    bool has_been_run = false;

private:
    void show(std::shared_ptr<const stratavue::ResultsTable> table);
};
