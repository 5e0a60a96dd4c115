#pragma once

#include "analysis/document_facts.h"
#include "app/ini_document.h"

#include <QString>

#include <vector>

// How the user set up the results view beyond what config.ini holds: which
// optional columns are shown, whether the rows show as a list or a grid of
// pictures, the grid's size, and the folders the dialogs start in. Kept in a
// file of its own beside config.ini, so that config.ini keeps exactly its
// form, and a view setting that cannot be read costs only that setting, never
// the start. A write keeps whatever else the file holds.
class ViewSettings final {
public:
    // The file beside config.ini, in the settings folder (settingsDirectory).
    static QString defaultPath();

    // Reads the file at path; a missing or unreadable file holds no setting.
    explicit ViewSettings(QString path);

    const std::vector<stratavue::OptionalColumn>& shownColumns() const { return m_shown; }
    bool isShown(stratavue::OptionalColumn column) const;

    // Shows or hides a column and writes the file at once, replacing it whole.
    // On a failed write the choice still holds for this run; false, with the
    // reason in *error.
    bool setShown(stratavue::OptionalColumn column, bool shown, QString* error);

    // The rows as a grid of pictures rather than the table; written at once,
    // as setShown does.
    bool gridShown() const { return m_grid_shown; }
    bool setGridShown(bool shown, QString* error);
    // The grid's size, from 0 (the smallest) to kGridSizes - 1.
    static constexpr int kGridSizes = 3;
    int gridSize() const { return m_grid_size; }
    bool setGridSize(int size, QString* error);

    // The folders last used: where the folder dialog and the export dialog
    // open. Empty when none was kept. A folder the file cannot be written
    // with is kept for this run only, and nothing more is said of it.
    enum class Folder { Surveyed, Exported };
    QString lastFolder(Folder which) const;
    void setLastFolder(Folder which, const QString& folder);

    // The profile the rows are checked against, as the survey command's
    // --check takes one: a shipped profile's id or the path of a file. Empty
    // when none is; written at once, as setShown does.
    QString checkedProfile() const;
    bool setCheckedProfile(const QString& profile, QString* error);

    // Whether surveys keep what they found in the survey index and answer
    // unchanged documents from it: [Index] enabled, true unless it says
    // false (or no, off, 0). Set by hand only.
    bool indexEnabled() const;

private:
    // Writes the file whole; false with the reason in *error.
    bool write(QString* error);

    QString m_path;
    stratavue::ini::Document m_document;
    std::vector<stratavue::OptionalColumn> m_shown; // in column order
    bool m_grid_shown = false;
    int m_grid_size = 1;
};
