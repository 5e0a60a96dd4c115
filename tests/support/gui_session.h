#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <string>

class QAbstractButton;
class QAbstractItemModel;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QMessageBox;
class QSpinBox;
class QTimer;

namespace stratavue::mo {
class Catalog;
}

namespace stratavue::testing {
struct PsdSpec;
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
};

// What a modal message box showed before the test closed it.
struct MessageBoxSeen {
    bool shown = false;
    QString title;
    QString text;
    QString detailed_text;
};

// Arranges for the next modal message box to be read and closed as soon as it
// opens; call it right before the action that may show one.
void closeNextMessageBox(MessageBoxSeen* seen);

// Arranges for the next folder dialog to be answered with folder (an empty
// text cancels it).
void answerNextFolderDialog(const QString& folder);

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
    std::unique_ptr<QTimer> m_timer;
    QList<MessageBoxSeen> m_seen;
    std::function<void(const MessageBoxSeen&)> m_on_open;
};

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

// What the results view shows: its model, the horizontal labels and each
// row's display texts.
struct ShownTable {
    const QAbstractItemModel* model = nullptr;
    QStringList headers;
    QList<QStringList> rows;

    QStringList column(int index) const;
};
ShownTable shownTable();

// Writes the document at path, making its folder first; false when either fails.
bool writeDocument(const QString& path, const stratavue::testing::PsdSpec& spec);

// Loads the catalogue of language as the build made it for the program, on its
// own, to know what the window should show; false with the reason in *error
// when it cannot.
bool loadBuiltCatalog(const QString& language, stratavue::mo::Catalog* catalog, std::string* error);

// source as catalog translates it (source itself where the catalogue lacks it).
QString translated(const stratavue::mo::Catalog& catalog, const QString& source);
