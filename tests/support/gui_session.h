#pragma once

#include "psd_writer.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class CreateAppsSettingsTab;
class CreateFileFilterTab;
class QAbstractButton;
class QAbstractItemModel;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMessageBox;
class QSpinBox;
class QTableView;
class QToolButton;
class QWidget;

namespace stratavue::mo {
class Catalog;
}

// A program directory of its own for one test: config.ini, style.qss and the
// catalogues built with the program, each of which a test may leave out or
// replace.
class ProgramDirectory {
public:
    static QByteArray defaultConfig(
        const QString& language = QStringLiteral("en"), const QString& folder = QString());

    explicit ProgramDirectory(const QByteArray& config = defaultConfig(), bool catalogues = true,
        bool style_sheet = true);

    QString path() const { return m_dir.path(); }
    QString configPath() const;
    QByteArray readConfig() const;
    void writeConfig(const QByteArray& text) const;
    void removeCatalogue(const QString& language) const;

private:
    QTemporaryDir m_dir;
};

// The program's single instances, made as start-up makes them, in this test
// process (whose QApplication the test main provides); released again at the
// end of the session.
class Session {
public:
    explicit Session(const ProgramDirectory& directory);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Shows the window and then applies the program directory's style sheet,
    // as start-up does, and waits for the window to be exposed; false when
    // either fails. The style sheet goes again with the session.
    bool showStyled();

private:
    bool m_styled = false;
};

// What a modal message box showed before the test closed it.
struct MessageBoxSeen {
    bool shown = false;
    QString title;
    QString text;
    QString detailed_text;
};

// Answers modal dialogs of one kind while it lives: each time a window of that
// kind is shown, handle gets it from the first turn of the event loop after
// the show (for a dialog's exec(), inside its own loop), while it is still
// visible. Destroying the answer ends it, so a handler never runs after the
// test that armed it and never reaches what that test had on its stack.
class ModalAnswer final : public QObject {
    Q_OBJECT

public:
    enum class Times { Once, Every };

    ModalAnswer(const QMetaObject* kind, std::function<void(QWidget*)> handle, Times times);
    ~ModalAnswer() override;
    ModalAnswer(const ModalAnswer&) = delete;
    ModalAnswer& operator=(const ModalAnswer&) = delete;

    int answered() const { return m_answered; } // how many windows handle got

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    const QMetaObject* m_kind;
    std::function<void(QWidget*)> m_handle;
    Times m_times;
    bool m_pending = false; // a call for a shown window is queued
    int m_answered = 0;
};

// Keep the answer alive until the action that opens the dialog has returned:
//     const auto answer = whenModalOpens<QProgressDialog>([](QProgressDialog* d) { ... });
template <typename Dialog>
[[nodiscard]] std::unique_ptr<ModalAnswer> whenModalOpens(
    std::function<void(Dialog*)> handle, ModalAnswer::Times times = ModalAnswer::Times::Once)
{
    return std::make_unique<ModalAnswer>(
        &Dialog::staticMetaObject,
        [handle = std::move(handle)](QWidget* widget) { handle(static_cast<Dialog*>(widget)); },
        times);
}

// Reads and closes the next message box that opens while the answer lives;
// seen->shown stays false when none does.
[[nodiscard]] std::unique_ptr<ModalAnswer> closeNextMessageBox(MessageBoxSeen* seen);

// Answers the next folder dialog with folder (an empty text cancels it) by
// typing the whole path into the dialog's file name field and accepting, so
// the answer never depends on how much of its file list the dialog has loaded.
[[nodiscard]] std::unique_ptr<ModalAnswer> answerNextFolderDialog(const QString& folder);

// What a file dialog proposed before the test answered it.
struct FileDialogSeen {
    bool shown = false;
    QString title;
    QString directory; // the folder it opened in
    QString file_name; // the text its file name field held
};

// Answers the next file dialog, to save or to open, with path (an empty text
// cancels it) the same way, typing the whole path into the file name field; seen, when given,
// receives what the dialog proposed.
[[nodiscard]] std::unique_ptr<ModalAnswer> answerNextSaveDialog(
    const QString& path, FileDialogSeen* seen = nullptr);

// Reads and closes every modal message box that opens while it lives, in the
// order they open. on_open, when given, sees each box while it still shows, so
// a test can look at the window at that moment.
class MessageBoxCollector {
public:
    explicit MessageBoxCollector(std::function<void(const MessageBoxSeen&)> on_open = {});
    ~MessageBoxCollector();
    MessageBoxCollector(const MessageBoxCollector&) = delete;
    MessageBoxCollector& operator=(const MessageBoxCollector&) = delete;

    const QList<MessageBoxSeen>& seen() const { return m_seen; }

private:
    QList<MessageBoxSeen> m_seen;
    std::function<void(const MessageBoxSeen&)> m_on_open;
    std::unique_ptr<ModalAnswer> m_answer;
};

// The session window's controls that tests reach for. The buttons come whole,
// to be given to clickButton.
QLabel* folderLabel();
QPushButton* selectFolderButton();
QPushButton* launchButton();
QTableView* resultsView();
CreateFileFilterTab* filterPage();
QPushButton* applyFilterButton();
QPushButton* resetFiltersButton();
CreateAppsSettingsTab* settingsPage();
QComboBox* languageList();
QPushButton* changeLanguageButton();

// The results view's six column titles as the sources have them, in column
// order: the English texts.
QStringList columnSources();

// Driving the session's window as a user does. Each gives false when the
// action did not take effect, so callers wrap them in QVERIFY.
bool showMainWindow();
bool clickButton(QAbstractButton* button);
bool setCheckBox(QCheckBox* box, bool checked); // clicks the box when its state differs
bool typeText(QLineEdit* edit, const QString& text); // replaces the whole text
bool typeSpinValue(QSpinBox* spin, int value);
bool chooseComboItem(QComboBox* combo, int index); // with the arrow keys
bool openTab(int index); // clicks the tab of the main window's tab widget
// "Select Folder", with the dialog answered by folder (empty: cancelled).
bool chooseFolder(const QString& folder);

// Presses "Change language" on the App Settings page with the language list
// at index, and gives the message boxes that came up, each read and closed
// (on_box, when given, sees each while it shows). When the page cannot be
// driven so far, the one entry says what failed and is marked not shown.
QList<MessageBoxSeen> switchLanguage(
    int index, std::function<void(const MessageBoxSeen&)> on_box = {});

// The middle of a cell of the results view, in its viewport's coordinates.
QPoint cellCentre(int row, int column);
// Clicks row of the results view, with modifiers (Ctrl, Shift) held.
void clickRow(int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
// Sends widget the context menu event a right click at position gives and clicks
// the entry called text once the menu shows; false when there is no such
// enabled entry.
bool chooseFromMenu(QWidget* widget, const QPoint& position, const QString& text);
// Opens the context menu on row of the results view as a right click does and
// clicks the entry called text once the menu shows; false when there is no
// such enabled entry.
bool chooseFromContextMenu(int row, const QString& text);
// The same through submenus: each entry of path opens the next one's menu.
bool chooseFromContextMenu(int row, const QStringList& path);
// Clicks button and the entries of path in the menus it opens, as
// chooseFromContextMenu does.
bool chooseFromButtonMenu(QToolButton* button, const QStringList& path);
// Chooses the profile file at path from the status bar's "Check" menu,
// through the file dialog as a user does.
bool chooseProfileFile(const QString& path);
// Calls open, which shows a menu, and clicks the entries of path in turn once
// each menu shows; false when one is missing or disabled.
bool chooseFromMenus(const std::function<void()>& open, const QStringList& path);

// Records, while it lives, what would have been handed to the system instead
// of starting a program: the documents and folders opened, and the programs
// started with their arguments. Each is answered with answer.
struct RecordedOpens final {
    QList<QUrl> urls;
    QList<QStringList> programs;
    bool answer = true;

    RecordedOpens();
    ~RecordedOpens();
    RecordedOpens(const RecordedOpens&) = delete;
    RecordedOpens& operator=(const RecordedOpens&) = delete;
};

// What the results view shows: its model, the horizontal labels and each
// row's display texts.
struct ShownTable {
    const QAbstractItemModel* model = nullptr;
    QStringList headers;
    QList<QStringList> rows;

    QStringList column(int index) const;
};
ShownTable shownTable();

// Identity of the file behind a path (its inode; on Windows its file index),
// so that a rename over it shows even when the bytes stay the same. 0 when
// there is no such file.
quint64 fileIdentity(const QString& path);

// Writes the document at path, making its folder first; false when either fails.
bool writeDocument(const QString& path, const stratavue::testing::PsdSpec& spec);

// Documents by path below a folder, written in this order.
using DocumentTree = std::vector<std::pair<QString, stratavue::testing::PsdSpec>>;

// How a StartedWindow starts. Each setter gives the options back, so that a
// test names only what differs from a shown English window whose config.ini
// names the tree: WindowOptions().language("ja").treeInConfig(false).
class WindowOptions {
public:
    WindowOptions& language(const QString& code);
    // false: config.ini names no folder, and the test chooses one as a user does.
    WindowOptions& treeInConfig(bool named);
    // config.ini's whole text, made from the tree's path, in place of the one
    // that language and treeInConfig describe.
    WindowOptions& config(std::function<QByteArray(const QString& tree)> text);
    // As ProgramDirectory takes them.
    WindowOptions& catalogues(bool with);
    WindowOptions& styleSheet(bool with);
    // Shown as start-up shows it, with the program directory's style sheet
    // applied (Session::showStyled), rather than without.
    WindowOptions& styled();
    // view.ini's text, written into the program directory before the start.
    WindowOptions& viewSettings(const QByteArray& text);

private:
    friend class StartedWindow;

    QString m_language = QStringLiteral("en");
    bool m_tree_in_config = true;
    std::function<QByteArray(const QString&)> m_config;
    bool m_catalogues = true;
    bool m_style_sheet = true;
    bool m_styled = false;
    QByteArray m_view_settings;
};

// A shown window in a program directory of its own, over a temporary tree of
// the documents the test names. Declared in a test and checked at once:
//     const StartedWindow program({ { "sub/doc.psd", document(3, 1, 1) } });
//     QVERIFY(program.started());
// A test that needs the program directory arranged otherwise (a damaged
// config.ini, a catalogue missing) or the window not shown uses
// ProgramDirectory and Session itself.
class StartedWindow final {
public:
    explicit StartedWindow(
        const DocumentTree& documents = {}, const WindowOptions& options = WindowOptions());
    ~StartedWindow();
    StartedWindow(const StartedWindow&) = delete;
    StartedWindow& operator=(const StartedWindow&) = delete;

    // Whether the tree was made, every document written and the window shown;
    // what failed first is logged.
    bool started() const { return m_started; }

    QString path() const { return m_tree.path(); } // the tree's
    QString filePath(const QString& relative) const { return m_tree.filePath(relative); }
    const ProgramDirectory& directory() const { return m_directory; }

    // Writes more documents into the tree; false, with the path logged, when
    // one cannot be written.
    bool write(const DocumentTree& documents) const;

    // Clicks "Launch", reading and closing any message box; true when the click
    // took, no box came up and the results view shows rows. Otherwise what went
    // wrong, a box's title and text included, is logged.
    bool launch() const;

    // Ends the session and starts another in the same program directory, as
    // the next start of the program does, shown as the first was.
    bool restart();

private:
    bool start();

    QTemporaryDir m_tree;
    WindowOptions m_options;
    ProgramDirectory m_directory;
    std::optional<Session> m_session;
    bool m_started = false;
};

// Loads the catalogue of language as the build made it for the program, on its
// own, to know what the window should show; false with the reason in *error
// when it cannot.
bool loadBuiltCatalog(const QString& language, stratavue::mo::Catalog* catalog, std::string* error);

// source as catalog translates it (source itself where the catalogue lacks it).
QString translated(const stratavue::mo::Catalog& catalog, const QString& source);
