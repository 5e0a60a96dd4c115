#pragma once

#include "analysis/document_survey.h"
#include "analysis/psd_reader.h"
#include "analysis/results_table.h"
#include "index/survey_index.h"

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class ProblemFinder;
class Progress;

// One document found by a scan; its full path is the row's key.
using PsdFileRecord = stratavue::FoundDocument;

// One document the reader could not read, and why.
struct UnreadableDocument {
    std::string full_path;
    stratavue::psd::ReadError error;
};

// What the filters left out when they were last applied: how many rows each
// filter leaves out, a row counted under every filter it fails.
struct FilterCounts {
    enum Filter { FileName, ColorMode, Width, Height, LayerName, HiddenLayers, Problem, kFilters };
    bool applied = false; // false: the rows shown are the whole list
    std::array<std::size_t, kFilters> left_out {};
    // Of the rows the colour mode leaves out, those in a mode that has no box
    // on the Filters page, which no choice of boxes shows.
    std::size_t without_box = 0;
};

// The analysis: finds the documents under the current folder, reads them into
// a results table and shows that table through the filters.
//
// Reading runs on a worker, which has all_psd_files and hashed_data to itself
// until it ends: the window's thread waits for it inside the click and leaves
// them alone. A table the view shows is read for painting meanwhile, so the
// worker stores into a copy of it.
class AnalyzeImage final {
public:
    AnalyzeImage();
    ~AnalyzeImage();
    AnalyzeImage(const AnalyzeImage&) = delete;
    AnalyzeImage& operator=(const AnalyzeImage&) = delete;

    // Walks the current folder into all_psd_files and adds each document to
    // reader as its folder is listed. progress, when given, is told of each
    // folder walked and can stop the walk.
    void findPSDImages(stratavue::DocumentReader& reader, Progress* progress = nullptr);
    // The translated text of a header colour mode, or none for a mode without one.
    static std::optional<QString> colorDataDecoder(int raw_profile);
    void run();

    // Stores the results of reader, which findPSDImages filled, into
    // hashed_data; gives the documents that could not be read. Shows nothing.
    // progress, when given, is told of each document read and can stop the
    // reading.
    std::vector<UnreadableDocument> readDocuments(
        stratavue::DocumentReader& reader, Progress* progress = nullptr);

    void filterread();
    void filterapply();
    void filterremove();

    // Shows table (hashed_data, or a table selected from it) again with the
    // optional columns now chosen; when they need facts some rows lack, those
    // rows' documents are read first, behind the progress dialog.
    void showColumns(std::shared_ptr<const stratavue::ResultsTable> table);

    // Called each time the results view has been given a new model; the
    // window installs it.
    static void setModelShownHook(std::function<void()> hook);
    // Called each time what the analysis tells of its list changes: rows
    // shown, problems found. The window installs it.
    static void setFiguresHook(std::function<void()> hook);
    // Called with what the person is to be told as it happens: the survey
    // index checked against the tree, and what went wrong with the index.
    // The window installs it.
    static void setTellHook(std::function<void(const QString&)> hook);

    // What the survey index did at the last survey: the documents it
    // answered, unchanged since they were stored, and those read; and what
    // the person was told of the index, in their language.
    struct IndexUse {
        bool used = false;
        std::size_t unchanged = 0;
        std::size_t read = 0;
        QStringList notices;
    };
    const IndexUse& indexUse() const { return m_index_use; }
    // While a survey checks the tree against the index.
    bool checkingIndex() const { return m_checking_index; }

    // The folders the list's documents come from, in the order surveyed.
    const std::vector<std::string>& surveyedFolders() const { return m_folders; }
    // The names the walks of those folders passed over, at each one's last survey.
    stratavue::PassedOver passedOver() const;
    // The documents of the list's folders that could not be read when last
    // surveyed, by path.
    const std::map<std::string, stratavue::psd::ReadError>& unreadable() const
    {
        return m_unreadable;
    }
    const FilterCounts& filterCounts() const { return m_filter_counts; }
    // The problems of the list's documents, found beside the window once a
    // survey's rows are shown.
    const ProblemFinder& problems() const { return *m_problems; }

    // Shows only the rows with problem, or that break the rule at that
    // position of problems().findings()->rules, with the filters in force; or
    // again all the filters let through. False when the user stopped the
    // filtering. At most one of them is shown at a time.
    bool showProblem(std::optional<stratavue::psd::Problem> problem);
    // kAnyRule stands for the rows that break any rule.
    static constexpr std::size_t kAnyRule = static_cast<std::size_t>(-1);
    bool showRule(std::optional<std::size_t> rule);
    std::optional<stratavue::psd::Problem> problemShown() const { return m_problem_shown; }
    std::optional<std::size_t> ruleShown() const { return m_rule_shown; }

    // Checks the rows listed again, against the profiles chosen now
    // (checkProfiles).
    void checkAgain();

    std::vector<PsdFileRecord> all_psd_files;
    QStringList column_names;
    std::shared_ptr<stratavue::ResultsTable> hashed_data;
    std::shared_ptr<stratavue::ResultsTable> filt_data;
    bool has_been_run = false;

private:
    // The texts of the row cells that depend on the language, taken once in
    // the language the analysis is made in: the colour modes' by number (none
    // for a number without one), and the hidden flag's.
    struct RowTexts {
        std::vector<std::optional<std::string>> color_modes;
        std::string yes;
        std::string no;
    };

    // What a survey found, beside the rows it stored.
    struct Surveyed {
        std::size_t read = 0;
        bool stopped = false;
        stratavue::PassedOver passed_over;
        IndexUse index_use;
        std::vector<stratavue::index::Notice> notices; // of the index
    };

    void walk(const std::string& top, stratavue::DocumentReader& reader, Progress* progress,
        stratavue::PassedOver* passed_over = nullptr);
    // The walk and the reading, on a worker behind progress.
    Surveyed survey(Progress& progress);
    // Makes hashed_data a table of the analysis's own, copying one the view
    // shows, so that it can be stored into beside the window's thread.
    void ownTable();
    // What a run reads of each document: details too while an optional column
    // is shown.
    stratavue::psd::ReadOptions readOptions() const;
    // Reads the details of every row of hashed_data without them, until the
    // user stops it; gives shown, unless it is hashed_data, with its rows as
    // hashed_data then holds them, or none when no row lacked them.
    std::shared_ptr<stratavue::ResultsTable> readMissingFacts(
        const std::shared_ptr<const stratavue::ResultsTable>& shown);

    // filterread, telling progress how it gets on; false when the user
    // stopped it, and filt_data is then as it was.
    bool filterread(Progress& progress);
    // filterread and show; false when the user stopped the filtering.
    bool showFiltered();
    // Shows only the rows with problem, or only those breaking rule (at most
    // one of the two), with the filters in force; as it was when the user
    // stops the filtering, and false then.
    bool showOnly(std::optional<stratavue::psd::Problem> problem, std::optional<std::size_t> rule);
    void showTable(std::shared_ptr<const stratavue::ResultsTable> table);

    static void figuresChanged();
    static void tell(const QString& text);

    RowTexts m_row_texts;
    std::size_t m_documents_read = 0; // by the last readDocuments
    std::vector<std::string> m_folders;
    std::map<std::string, stratavue::PassedOver> m_passed_over; // by folder
    std::map<std::string, stratavue::psd::ReadError> m_unreadable;
    FilterCounts m_filter_counts;
    std::unique_ptr<ProblemFinder> m_problems;
    std::optional<stratavue::psd::Problem> m_problem_shown;
    std::optional<std::size_t> m_rule_shown;
    stratavue::ProfileNames m_profiles;
    IndexUse m_index_use;
    bool m_checking_index = false;
};
