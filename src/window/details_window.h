#pragma once

#include "analysis/psd_reader.h"
#include "analysis/rule_check.h"
#include "app/background.h"

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class ElidedLabel;
class LayerTreeModel;
class QAbstractItemView;
class QGroupBox;
class QItemSelectionModel;
class QLabel;
class QListWidget;
class QModelIndex;
class QSplitter;
class QTreeView;
class QTreeWidget;
class QTreeWidgetItem;

// Everything about one document of the results: its properties, its problems,
// the rules of the profile checked against that it breaks, its whole layer
// tree (the layers that break a rule marked), the fonts of its text layers
// and its linked files. It
// follows the current row of the results view and reads that document again,
// from the file as it is then, on a worker; the results keep none of it. A tool window of the main
// window that closing only hides, kept on the screen, frame and all.
class DetailsWindow final : public QWidget {
    Q_OBJECT

public:
    // Follows the rows of view; parent is the window it belongs to.
    DetailsWindow(QAbstractItemView* view, QWidget* parent);
    ~DetailsWindow() override;

    // Shows the window with the document of row, or of the current row when row
    // is -1; without one, the document shown last is read again.
    void showRow(int row);
    // The view shows other rows, with a new selection, which the window follows
    // from now on. The document shown stays until the user chooses another.
    void rowsShown();

    // Whether a read is under way.
    bool reading() const { return m_reader.running(); }

    // Runs on the reading thread before each read, given the document's path;
    // tests hold reads back with it. An empty function removes it.
    using ReadHook = std::function<void(const std::string&)>;
    static void setReadHook(ReadHook hook);

protected:
    void changeEvent(QEvent* event) override;

private:
    enum class State { NoDocument, Reading, Shown, Unreadable };

    // The parts of the window, made once.
    QWidget* makeContent();
    QWidget* makeProperties();
    QWidget* makeProblems();
    QWidget* makeRules();
    QWidget* makeFonts();
    QWidget* makeLinks();
    QWidget* makeLayerTree();

    void currentRowChanged(const QModelIndex& current);
    // The path of the document at row of the view; empty when there is none.
    std::string pathAt(int row) const;
    void read(std::string path);
    // A document to read, and the profiles to check it against (none: none).
    struct Wish {
        std::string path;
        std::shared_ptr<const std::vector<stratavue::rules::Profile>> profiles;
    };
    struct Read {
        stratavue::psd::ReadResult result;
        std::shared_ptr<const std::vector<stratavue::rules::Profile>> profiles;
        std::vector<stratavue::rules::Violation> violations;
    };
    // On a worker.
    static Read readDocument(const Wish& wish);
    void readDone(Read read);
    void violationActivated(const QTreeWidgetItem* item);
    // Puts the state, the document and every label on screen in the language in force.
    void render();
    void renderProperties();
    void renderLists();
    void renderViolations();

    QAbstractItemView* m_view;
    QPointer<QItemSelectionModel> m_selection;

    State m_state = State::NoDocument;
    std::string m_path; // the document chosen last, as the results hold it
    // The last read that finished for the document chosen then.
    struct Shown {
        std::string path;
        Read read; // the result's tree is in m_layer_model
        std::uint32_t groups = 0;
    };
    std::optional<Shown> m_shown;
    background::Newest<Wish, Read> m_reader;

    ElidedLabel* m_heading;
    QLabel* m_status;
    QSplitter* m_content;
    QGroupBox* m_properties_box;
    std::vector<QLabel*> m_property_titles; // by Property
    std::vector<ElidedLabel*> m_property_values;
    QGroupBox* m_problems_box;
    QListWidget* m_problems;
    QGroupBox* m_rules_box;
    QTreeWidget* m_violations;
    QGroupBox* m_fonts_box;
    QListWidget* m_fonts;
    QGroupBox* m_links_box;
    QTreeWidget* m_links;
    QGroupBox* m_layers_box;
    QTreeView* m_layers;
    LayerTreeModel* m_layer_model;
};
