/*
 * Drives the whole program inside a test as a user would: it lays out a program folder, starts the
 * window on it, presses buttons, types, walks menus and answers dialogs. StartedWindow ties this
 * together, from ProgramDirectory's files through Session's startup to launch(). Modal dialogs and
 * menus block the call that opens them, so their answers are set up first and run from the nested
 * event loop. The helpers share the global ::window, and many return false when an action did not
 * take effect, so that a test can check each step.
 */
#include "gui_session.h"

#include "app/instances.h"
#include "app/mo_catalog.h"
#include "app/setup_settings.h"
#include "app/startup.h"
#include "app/startup_error.h"
#include "pages/create_apps_settings_tab.h"
#include "pages/create_file_filter_tab.h"
#include "psd_writer.h"
#include "widgets/new_widgets.h"
#include "window/create_results_menu.h"
#include "window/main_window.h"
#include "window/open_and_reveal.h"

#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDialog>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <memory>
#include <string_view>

namespace {

// Copies the texts out, since the box may be gone by the time the test looks at them. The shown
// flag tells a box that was read from a record filled in for a failure.
MessageBoxSeen readMessageBox(const QMessageBox* box)
{
    MessageBoxSeen seen;
    seen.shown = true;
    seen.title = box->windowTitle();
    seen.text = box->text();
    seen.detailed_text = box->detailedText();
    return seen;
}

// Types path into a file dialog's file name field and accepts it (an empty
// path cancels). A whole path is taken as it stands: nothing the dialog's file
// list has or has not loaded in its own thread yet changes what it answers.
void answerFileDialog(QFileDialog* dialog, const QString& path)
{
    // The object name belongs to the dialog that Qt draws itself; a dialog of the system has no
    // such child and ends in the cancel branch.
    auto* name_field = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (path.isEmpty() || name_field == nullptr) {
        // Without the field there is no way to answer as a user would; the
        // caller sees the dialog cancelled.
        QTest::keyClick(dialog, Qt::Key_Escape);
        return;
    }
    // Rows selected in the list win over the typed text; start from none.
    for (auto* view : dialog->findChildren<QAbstractItemView*>()) {
        // A view that has no model yet has no selection model either.
        if (view->selectionModel() != nullptr)
            view->selectionModel()->clear();
    }
    name_field->setText(QDir::toNativeSeparators(path));
    // Accepted directly, not through the default button: the dialog enables
    // that button from its file list, which may still be loading.
    static_cast<QDialog*>(dialog)->accept(); // QFileDialog hides accept() as protected
}

} // namespace

// A filter on the application sees the events of every widget, so the dialog need not exist yet,
// nor does the test need a pointer to it.
ModalAnswer::ModalAnswer(const QMetaObject* kind, std::function<void(QWidget*)> handle, Times times)
    : m_kind(kind), m_handle(std::move(handle)), m_times(times)
{
    qApp->installEventFilter(this);
}

ModalAnswer::~ModalAnswer()
{
    qApp->removeEventFilter(this);
}

bool ModalAnswer::eventFilter(QObject* watched, QEvent* event)
{
    // Only the showing of a widget of the wanted class, or of one derived from it, goes on from
    // here.
    if (event->type() != QEvent::Show || !watched->isWidgetType()
        || m_kind->cast(watched) == nullptr)
        return false;
    auto* widget = static_cast<QWidget*>(watched);
    // Leaves out a matching widget embedded in another. With Times::Once, m_pending covers the
    // time between the show and the queued call, when m_answered is still 0, so a second dialog
    // shown in that gap is not queued too.
    if (!widget->isWindow() || (m_times == Times::Once && (m_pending || m_answered > 0)))
        return false;
    // Handled from the event loop, not here: a dialog's exec() has not entered
    // its loop yet while it is being shown, and closing it now would leave that
    // loop running with nothing to end it. The call goes with this answer.
    m_pending = true;
    // Giving this as the context drops the queued call if the answer is destroyed first. The
    // QPointer becomes null if the dialog is deleted before the call runs.
    QMetaObject::invokeMethod(
        this,
        [this, dialog = QPointer<QWidget>(widget)] {
            // Cleared before the checks, so a dialog that has already closed does not use up a
            // Times::Once answer: the next one shown is still taken.
            m_pending = false;
            if (dialog == nullptr || !dialog->isVisible()
                || (m_times == Times::Once && m_answered > 0))
                return;
            // Counted before the handler runs, because the handler may itself cause another dialog
            // to open, and a Times::Once answer must leave that one alone.
            ++m_answered;
            m_handle(dialog);
        },
        Qt::QueuedConnection);
    // The event is only watched; returning true would keep it from the dialog.
    return false;
}

// Gives the config text with each '%' in the folder doubled: "/tmp/50%" is written as "/tmp/50%%".
// Both values go in through a single arg() call, which replaces the markers in one pass, so text
// like "%2" inside a value is left as it is.
QByteArray ProgramDirectory::defaultConfig(const QString& language, const QString& folder)
{
    QString escaped = folder;
    escaped.replace(QLatin1Char('%'), QLatin1String("%%"));
    return QStringLiteral("[Default]\nsoft_lang = %1\ncurrent_folder = %2\n\n")
        .arg(language, escaped)
        .toUtf8();
}

// Builds the program's folder afresh in a temporary place, so a test can change or remove files
// without touching the build's own. Leaving out the catalogues or the style sheet gives a folder
// in which those files are absent.
ProgramDirectory::ProgramDirectory(const QByteArray& config, bool catalogues, bool style_sheet)
{
    writeConfig(config);
    const QString built = QStringLiteral(STRATAVUE_BINARY_DIR "/program");
    if (style_sheet)
        QFile::copy(
            built + QStringLiteral("/style.qss"), m_dir.filePath(QStringLiteral("style.qss")));
    if (catalogues) {
        for (const char* language : { "en", "ja" }) {
            const QString relative
                = QStringLiteral("locales/%1/LC_MESSAGES").arg(QLatin1String(language));
            // QFile::copy() makes no folders, so the path must exist before the copy.
            QDir(m_dir.path()).mkpath(relative);
            QFile::copy(built + QLatin1Char('/') + relative + QStringLiteral("/Stratavue.mo"),
                m_dir.filePath(relative + QStringLiteral("/Stratavue.mo")));
        }
    }
    // The profiles that come with the program, as the build lays them out.
    QDir(m_dir.path()).mkpath(QStringLiteral("profiles"));
    const QDir profiles(built + QStringLiteral("/profiles"));
    for (const QString& name : profiles.entryList({ QStringLiteral("*.ini") }, QDir::Files))
        QFile::copy(profiles.filePath(name), m_dir.filePath(QStringLiteral("profiles/") + name));
}

QString ProgramDirectory::configPath() const
{
    return m_dir.filePath(QStringLiteral("config.ini"));
}

// A file that cannot be opened reads as empty, the same as one without content. The bytes come
// unconverted, so line endings can be compared too.
QByteArray ProgramDirectory::readConfig() const
{
    QFile file(configPath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Replaces the whole file. It can be const because it changes the disk and not this object.
void ProgramDirectory::writeConfig(const QByteArray& text) const
{
    QFile file(configPath());
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(text);
}

void ProgramDirectory::removeCatalogue(const QString& language) const
{
    QFile::remove(
        m_dir.filePath(QStringLiteral("locales/%1/LC_MESSAGES/Stratavue.mo").arg(language)));
}

namespace {

// The windows of a test process keep their survey index in a cache folder of
// the process's own, so that no test meets another's index or the user's. Set
// once, before the first window, whose workers are the only other readers of
// the environment.
void ownCacheFolder()
{
    // Lives until the process ends, so sessions that follow one another in a test program share
    // the folder; it is removed at exit.
    static const QTemporaryDir cache;
    // The initialiser of a static runs once, which keeps later sessions from writing to the
    // environment while worker threads may be reading it.
    static const bool set = qputenv("XDG_CACHE_HOME", QFile::encodeName(cache.path()));
    Q_UNUSED(set);
}

} // namespace

// The order matters: the cache folder must be in the environment before any startup code runs, and
// prepare() is given the program's folder before the interface is built.
Session::Session(const ProgramDirectory& directory)
{
    ownCacheFolder();
    startup::prepare(directory.path());
    startup::buildInterface();
}

Session::~Session()
{
    // The sheet sits on the application, which outlives this session; left there, it would style
    // the next session's window as well.
    if (m_styled)
        qApp->setStyleSheet(QString());
    startup::finish();
}

// Shows the window first and styles it afterwards. False means there is no window, the sheet could
// not be applied, or the window was not exposed in time. m_styled is set only after the sheet is
// applied, so the destructor takes back just what was done.
bool Session::showStyled()
{
    if (::window == nullptr)
        return false;
    ::window->show();
    try {
        startup::applyStyleSheet(*qApp);
    } catch (const StartupError&) {
        return false;
    }
    m_styled = true;
    return QTest::qWaitForWindowExposed(::window);
}

// The caller must keep the returned answer until the box has opened, since destroying it removes
// the filter. seen is reset at once, so an old record cannot pass for a new box, and it must
// outlive the answer.
std::unique_ptr<ModalAnswer> closeNextMessageBox(MessageBoxSeen* seen)
{
    *seen = MessageBoxSeen();
    return whenModalOpens<QMessageBox>([seen](QMessageBox* box) {
        *seen = readMessageBox(box);
        box->accept();
    });
}

// An empty folder cancels the dialog. As with the other answers, the result has to be held while
// the dialog opens.
std::unique_ptr<ModalAnswer> answerNextFolderDialog(const QString& folder)
{
    return whenModalOpens<QFileDialog>(
        [folder](QFileDialog* dialog) { answerFileDialog(dialog, folder); });
}

// seen may be null when only the answer matters; otherwise it must live as long as the returned
// answer.
std::unique_ptr<ModalAnswer> answerNextSaveDialog(const QString& path, FileDialogSeen* seen)
{
    if (seen != nullptr)
        *seen = FileDialogSeen();
    return whenModalOpens<QFileDialog>([path, seen](QFileDialog* dialog) {
        // Read before the dialog is answered, because answering overwrites the proposed file name
        // and closes the dialog.
        if (seen != nullptr) {
            const auto* name_field = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            seen->shown = true;
            seen->title = dialog->windowTitle();
            seen->directory = dialog->directory().absolutePath();
            seen->file_name = name_field != nullptr ? name_field->text() : QString();
        }
        answerFileDialog(dialog, path);
    });
}

MessageBoxCollector::MessageBoxCollector(std::function<void(const MessageBoxSeen&)> on_open)
    : m_on_open(std::move(on_open))
{
    // The handler keeps this, so the collector must stay where it was made. Times::Every matters
    // when one action raises several boxes: one left unanswered would block the test.
    m_answer = whenModalOpens<QMessageBox>(
        [this](QMessageBox* box) {
            // Recorded first, then on_open runs while the box is still open, so the callback can
            // look at the window in that state. Only then is the box closed.
            m_seen.append(readMessageBox(box));
            if (m_on_open)
                m_on_open(m_seen.constLast());
            box->accept();
        },
        ModalAnswer::Times::Every);
}

MessageBoxCollector::~MessageBoxCollector() = default;

// This accessor and those below follow ::window without a check, so they need a built session.
// They look the widget up on each call, and so follow whichever window is current.
QLabel* folderLabel()
{
    return ::window->results_menu->choose_folder_ui->widget();
}

QPushButton* selectFolderButton()
{
    return ::window->results_menu->openfolder_ui->widget();
}

QPushButton* launchButton()
{
    return ::window->results_menu->launchapp_ui->widget();
}

QTableView* resultsView()
{
    return ::window->results_menu->results_field->widget();
}

// The cast is unchecked: it holds only while the file tab's page really is a CreateFileFilterTab.
CreateFileFilterTab* filterPage()
{
    return static_cast<CreateFileFilterTab*>(::window->file_tab->create_tab);
}

QPushButton* applyFilterButton()
{
    return filterPage()->apply_filter->widget();
}

QPushButton* resetFiltersButton()
{
    return filterPage()->remove_filter->widget();
}

CreateAppsSettingsTab* settingsPage()
{
    return static_cast<CreateAppsSettingsTab*>(::window->app_settings_tab->create_tab);
}

QComboBox* languageList()
{
    // Takes the first combo box found on the page, so adding another one there could change which
    // is returned.
    return settingsPage()->findChild<QComboBox*>();
}

QPushButton* changeLanguageButton()
{
    return settingsPage()->apply_lang_ui->widget();
}

QStringList columnSources()
{
    return { QStringLiteral("File Name"), QStringLiteral("Width in px"),
        QStringLiteral("Height in px"), QStringLiteral("Color Mode"), QStringLiteral("Layer list"),
        QStringLiteral("Has hidden layers") };
}

bool showMainWindow()
{
    if (::window == nullptr)
        return false;
    ::window->show();
    return QTest::qWaitForWindowExposed(::window);
}

// A hidden or disabled button is refused, so a button on another tab needs openTab() first. If the
// click opens a modal dialog, this returns only after that has closed, so its answer must be in
// place beforehand. Exactly one clicked signal counts as success.
bool clickButton(QAbstractButton* button)
{
    if (button == nullptr || !button->isVisible() || !button->isEnabled())
        return false;
    QSignalSpy clicked(button, &QAbstractButton::clicked);
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
    return clicked.count() == 1;
}

bool setCheckBox(QCheckBox* box, bool checked)
{
    if (box == nullptr || !box->isVisible())
        return false;
    // A click toggles the box, so one that already has the wanted state must not be clicked.
    if (box->isChecked() != checked) {
        // The indicator is the part of the box that takes clicks, whatever
        // room the grid gives the widget.
        QStyleOptionButton option;
        option.initFrom(box);
        option.text = box->text();
        const QRect indicator
            = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
        QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, indicator.center());
    }
    return box->isChecked() == checked;
}

bool typeText(QLineEdit* edit, const QString& text)
{
    if (edit == nullptr)
        return false;
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    // Typing would replace the selection by itself, but an empty text types nothing, and the old
    // text would then stay.
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, text);
    // False also when the field refused or changed characters, for instance through a validator or
    // a length limit.
    return edit->text() == text;
}

bool typeSpinValue(QSpinBox* spin, int value)
{
    if (spin == nullptr)
        return false;
    // Selecting everything first makes the typed digits replace the old number instead of joining
    // it.
    QTest::keyClick(spin, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(spin, QString::number(value));
    // Taken as the user's leaving the box takes it: Return would apply the filters.
    QFocusEvent leave(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(spin, &leave);
    // A number outside the box's range shows up here: with a maximum of 100, typing 1000 cannot
    // end as 1000, so the result is false.
    return spin->value() == value;
}

bool chooseComboItem(QComboBox* combo, int index)
{
    if (combo == nullptr || index < 0 || index >= combo->count())
        return false;
    // Moves one entry for each key, as a user would: from index 0 to 2 takes two presses of Down.
    // The step limit ends the loop if a key does not move the choice.
    for (int step = 0; combo->currentIndex() != index && step < combo->count(); ++step)
        QTest::keyClick(combo, combo->currentIndex() < index ? Qt::Key_Down : Qt::Key_Up);
    return combo->currentIndex() == index;
}

// Clicks the tab itself rather than setting the index, then checks that the page is both current
// and visible.
bool openTab(int index)
{
    QTabWidget* tabs = NewWidget::tabs_widget_all;
    if (tabs == nullptr || index < 0 || index >= tabs->count())
        return false;
    QTabBar* bar = tabs->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(index).center());
    return tabs->currentIndex() == index && tabs->widget(index)->isVisible();
}

bool chooseFolder(const QString& folder)
{
    if (::window == nullptr)
        return false;
    // Held in a named variable so that it lives through the click below, which returns only after
    // the dialog has closed. A discarded result would remove the filter before the dialog opened.
    const auto answer = answerNextFolderDialog(folder);
    if (!clickButton(selectFolderButton()))
        return false;
    // Kept with the system's separators, as the walk joins names.
    return setup_settings->current_folder == QDir::toNativeSeparators(folder);
}

// Returns the boxes in the order they opened, each already accepted. If a step before them fails,
// the list holds a single entry whose shown is false and whose title says what went wrong, so a
// caller should look at shown first.
QList<MessageBoxSeen> switchLanguage(int index, std::function<void(const MessageBoxSeen&)> on_box)
{
    if (!openTab(1) || !chooseComboItem(languageList(), index))
        return { MessageBoxSeen {
            false, QStringLiteral("could not choose the language"), {}, {} } };
    // Made before the button is pressed, since the boxes open during the click and would block it.
    MessageBoxCollector boxes(std::move(on_box));
    if (!clickButton(changeLanguageButton()))
        return { MessageBoxSeen { false, QStringLiteral("could not press the button"), {}, {} } };
    return boxes.seen();
}

// The point is in the viewport's coordinates, so events for it go to the viewport and not to the
// view. Nothing is scrolled here: the row has to be in sight already.
QPoint cellCentre(int row, int column)
{
    QTableView* view = resultsView();
    return view->visualRect(view->model()->index(row, column)).center();
}

void clickRow(int row, Qt::KeyboardModifiers modifiers)
{
    QTest::mouseClick(resultsView()->viewport(), Qt::LeftButton, modifiers, cellCentre(row, 0));
}

// Walks a chain of menus by the texts in path. open must block until the menu closes, as
// QMenu::exec() does: the timer runs inside that nested loop and ends when this function returns.
// With path { "Check Against", "Profile File…" }, the first click opens a submenu and step becomes
// 1; the second hits an entry without a submenu, which stops the timer and sets chosen.
bool chooseFromMenus(const std::function<void()>& open, const QStringList& path)
{
    bool chosen = false;
    int step = 0;
    const QMenu* last = nullptr; // the menu whose entry was clicked last
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        // After an entry with a submenu is clicked, the old menu can remain the active popup for
        // some ticks. Without last it would be searched for the next entry, which it does not
        // have, and everything would be closed.
        if (menu == nullptr || menu == last)
            return;
        for (QAction* action : menu->actions()) {
            // The text is compared whole, including any '&' that marks a shortcut letter. A
            // disabled entry counts as not found.
            if (action->text() != path.value(step) || !action->isEnabled())
                continue;
            // Set before the click, because the click may run an event loop in which this timer
            // fires again.
            last = menu;
            QTest::mouseClick(
                menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(action).center());
            // An entry with a submenu opens it, and the next entry is looked
            // for there.
            if (action->menu() == nullptr || ++step == path.size()) {
                poll.stop();
                chosen = action->menu() == nullptr;
            }
            return;
        }
        // The entry is not in this menu. Closing every popup ends the menu's loop, so open()
        // returns and the result is false instead of a test that hangs.
        poll.stop();
        while (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
    });
    // Started before open(), which does not come back until the menu is closed.
    poll.start();
    open();
    return chosen;
}

bool chooseFromMenu(QWidget* widget, const QPoint& position, const QString& text)
{
    return chooseFromMenus(
        [&] {
            QContextMenuEvent event(
                QContextMenuEvent::Mouse, position, widget->mapToGlobal(position));
            QApplication::sendEvent(widget, &event);
        },
        { text });
}

bool chooseFromContextMenu(int row, const QStringList& path)
{
    QWidget* viewport = resultsView()->viewport();
    const QPoint position = cellCentre(row, 0);
    // The right click lets the view treat the row as it does for a user, selection included; the
    // menu itself is asked for by the event sent below.
    QTest::mouseClick(viewport, Qt::RightButton, Qt::NoModifier, position);
    return chooseFromMenus(
        [&] {
            QContextMenuEvent event(
                QContextMenuEvent::Mouse, position, viewport->mapToGlobal(position));
            QApplication::sendEvent(viewport, &event);
        },
        path);
}

bool chooseFromContextMenu(int row, const QString& text)
{
    return chooseFromContextMenu(row, QStringList { text });
}

// The answer is set up before the menu is walked, as the entry opens the file dialog. The entries
// are looked for by the texts written here, so the window has to show them in that language.
bool chooseProfileFile(const QString& path)
{
    const auto answer = answerNextSaveDialog(path);
    return chooseFromButtonMenu(
        ::window->statusBar()->findChild<QToolButton*>(QStringLiteral("check-against")),
        { QStringLiteral("Check Against"), QStringLiteral("Profile File…") });
}

bool chooseFromButtonMenu(QToolButton* button, const QStringList& path)
{
    return chooseFromMenus([button] { QTest::mouseClick(button, Qt::LeftButton); }, path);
}

RecordedOpens::RecordedOpens()
{
    // Both recorders keep this, and the destructor replaces them before the object is gone. They
    // read answer at the time of each call, so a test can change it between two opens.
    setUrlOpener([this](const QUrl& url) {
        urls << url;
        return answer;
    });
    setProgramStarter([this](const QString& program, const QStringList& arguments) {
        // One list for each start, with the program first and its arguments after it.
        programs << (QStringList { program } + arguments);
        return answer;
    });
}

RecordedOpens::~RecordedOpens()
{
    setUrlOpener({});
    setProgramStarter({});
}

QStringList ShownTable::column(int index) const
{
    QStringList cells;
    // A row too short for index gives an empty string, so the result still has one entry for each
    // row.
    for (const QStringList& row : rows)
        cells << row.value(index);
    return cells;
}

// Copies the texts from the model the view shows, in that model's order. Columns or rows hidden
// only in the view are therefore included. Without a window or a model the result has no headers
// and no rows.
ShownTable shownTable()
{
    ShownTable shown;
    if (::window == nullptr)
        return shown;
    shown.model = resultsView()->model();
    if (shown.model == nullptr)
        return shown;
    for (int column = 0; column < shown.model->columnCount(); ++column)
        shown.headers << shown.model->headerData(column, Qt::Horizontal).toString();
    for (int row = 0; row < shown.model->rowCount(); ++row) {
        QStringList cells;
        for (int column = 0; column < shown.model->columnCount(); ++column)
            cells << shown.model->index(row, column).data().toString();
        shown.rows << cells;
    }
    return shown;
}

// Makes the missing parent folders first: for "/tmp/t/a/b.psd" that is "/tmp/t/a". The file is not
// tried if they cannot be made.
bool writeDocument(const QString& path, const stratavue::testing::PsdSpec& spec)
{
    return QDir().mkpath(QFileInfo(path).path())
        && stratavue::testing::writePsdFile(path.toStdString(), spec);
}

WindowOptions& WindowOptions::language(const QString& code)
{
    m_language = code;
    return *this;
}

WindowOptions& WindowOptions::treeInConfig(bool named)
{
    m_tree_in_config = named;
    return *this;
}

// Takes a function because the tree's path is known only once StartedWindow has made its folder.
// When it is set, language() and treeInConfig() have no effect.
WindowOptions& WindowOptions::config(std::function<QByteArray(const QString& tree)> text)
{
    m_config = std::move(text);
    return *this;
}

WindowOptions& WindowOptions::catalogues(bool with)
{
    m_catalogues = with;
    return *this;
}

WindowOptions& WindowOptions::styleSheet(bool with)
{
    m_style_sheet = with;
    return *this;
}

// Asks for the sheet to be applied when the window is shown, whereas styleSheet() decides whether
// its file is put into the program's folder.
WindowOptions& WindowOptions::styled()
{
    m_styled = true;
    return *this;
}

WindowOptions& WindowOptions::viewSettings(const QByteArray& text)
{
    m_view_settings = text;
    return *this;
}

// The config names the tree's path, so m_options and m_tree must be declared before m_directory,
// whose initialiser reads both. The files are all written before start(), so the window finds them
// whenever it reads them.
StartedWindow::StartedWindow(const DocumentTree& documents, const WindowOptions& options)
    : m_options(options)
    , m_directory(m_options.m_config ? m_options.m_config(m_tree.path())
                                     : ProgramDirectory::defaultConfig(m_options.m_language,
                                         m_options.m_tree_in_config ? m_tree.path() : QString()),
          m_options.m_catalogues, m_options.m_style_sheet)
{
    if (!m_tree.isValid()) {
        qWarning("no folder for the documents: %s", qPrintable(m_tree.errorString()));
        return;
    }
    if (!m_options.m_view_settings.isEmpty()) {
        QFile view(QDir(m_directory.path()).filePath(QStringLiteral("view.ini")));
        // A short write counts as a failure too, so the window does not start on half a settings
        // file.
        if (!view.open(QIODevice::WriteOnly)
            || view.write(m_options.m_view_settings) != m_options.m_view_settings.size()) {
            qWarning("cannot write view.ini: %s", qPrintable(view.errorString()));
            return;
        }
    }
    if (write(documents))
        m_started = start();
}

StartedWindow::~StartedWindow() = default;

// Stops at the first document that cannot be written. The paths are relative to the tree and may
// name subfolders, which writeDocument() makes.
bool StartedWindow::write(const DocumentTree& documents) const
{
    for (const auto& [relative, spec] : documents) {
        if (!writeDocument(m_tree.filePath(relative), spec)) {
            qWarning("cannot write %s", qPrintable(m_tree.filePath(relative)));
            return false;
        }
    }
    return true;
}

bool StartedWindow::launch() const
{
    if (!m_started) {
        qWarning("Launch pressed on a window that did not start");
        return false;
    }
    // Accepts any box that opens, so that the click can return; that a box opened at all is then
    // reported as a failure.
    MessageBoxCollector boxes;
    if (!clickButton(launchButton())) {
        qWarning("Launch did not take the click");
        return false;
    }
    if (!boxes.seen().isEmpty()) {
        qWarning("Launch raised a message box: %s: %s", qPrintable(boxes.seen().at(0).title),
            qPrintable(boxes.seen().at(0).text));
        return false;
    }
    // Looked at as soon as the click has returned, without waiting. No rows is a failure here, so
    // a test that expects an empty result has to press the button itself.
    const QAbstractItemModel* model = resultsView()->model();
    if (model == nullptr || model->rowCount() == 0) {
        qWarning("Launch shows no rows");
        return false;
    }
    return true;
}

bool StartedWindow::restart()
{
    // The old session must finish before the next one prepares, as both work on the same global
    // window. The document tree and the program's folder are kept, so the new window finds the
    // config the old one left.
    m_session.reset();
    m_started = m_tree.isValid() && start();
    return m_started;
}

bool StartedWindow::start()
{
    m_session.emplace(m_directory);
    const bool shown = m_options.m_styled ? m_session->showStyled() : showMainWindow();
    if (!shown)
        qWarning("the window was not shown");
    return shown;
}

// Reads the catalogue from the build and not from a ProgramDirectory, so it needs no session and
// is not affected by removeCatalogue().
bool loadBuiltCatalog(const QString& language, stratavue::mo::Catalog* catalog, std::string* error)
{
    const QString path
        = QStringLiteral(STRATAVUE_BINARY_DIR "/program/locales/%1/LC_MESSAGES/Stratavue.mo")
              .arg(language);
    return stratavue::mo::loadCatalogFile(path.toStdString(), catalog, error)
        == stratavue::mo::LoadStatus::Loaded;
}

QString translated(const stratavue::mo::Catalog& catalog, const QString& source)
{
    // Kept in a variable because the view passed to translate() points into it; a temporary would
    // be gone before the result is copied into the QString below.
    const QByteArray utf8 = source.toUtf8();
    const std::string_view text = catalog.translate(
        std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}
