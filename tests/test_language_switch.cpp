// Switching the interface language with the App Settings page's button, from
// the states a user can leave the window in.

#include "analysis/analyze_image.h"
#include "app/instances.h"
#include "app/setup_settings.h"
#include "gui_session.h"
#include "pages/create_file_filter_tab.h"
#include "psd_writer.h"
#include "widgets/new_widget.h"
#include "window/main_window.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <vector>

using stratavue::testing::document;
using stratavue::testing::layer;
using stratavue::testing::LayerSpec;
using stratavue::testing::PsdSpec;

namespace {

// Unescapes one quoted string of a PO file line.
QString poString(const QString& line)
{
    // The text lies between the first and the last quote of the line, so the keyword in front is
    // ignored. With one quote or none the loop has nothing to walk and the result is empty.
    const int first = static_cast<int>(line.indexOf(QLatin1Char('"')));
    const int last = static_cast<int>(line.lastIndexOf(QLatin1Char('"')));
    QString text;
    for (int at = first + 1; at < last; ++at) {
        QChar c = line.at(at);
        // The bound keeps a backslash just before the closing quote from swallowing that quote.
        // Stepping over the escaped character matters too: in a\\n the first backslash consumes
        // the second, leaving a backslash and an n instead of a line break.
        if (c == QLatin1Char('\\') && at + 1 < last) {
            const QChar escaped = line.at(++at);
            if (escaped == QLatin1Char('n'))
                c = QLatin1Char('\n');
            else if (escaped == QLatin1Char('t'))
                c = QLatin1Char('\t');
            else
                c = escaped;
        }
        text += c;
    }
    return text;
}

// What the window should show in one language, taken from the catalogue's
// source file rather than from the compiled catalogue the program reads.
class Language {
public:
    // Reads the file in one pass: a msgid line stores the entry before it and starts a new one,
    // msgstr and quoted continuation lines fill it. A long text written as msgid "" with its parts
    // on the following lines ends up under the joined text.
    explicit Language(const QString& language_code) : code(language_code)
    {
        QFile file(QStringLiteral(STRATAVUE_SOURCE_DIR "/data/locales/%1/Stratavue.po").arg(code));
        // Ends the whole test program. Going on with an empty table would make tr() return its
        // source for every text and turn a missing file into misleading comparisons.
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            qFatal("cannot read the %s catalogue source", qPrintable(code));
        QString id;
        QString str;
        // The string that a following quoted line extends; null while no field is open, so a stray
        // quoted line is dropped.
        QString* field = nullptr;
        // The header entry has an empty msgid and is left out of the table. Clearing both strings
        // keeps an entry that has no msgstr line from inheriting the previous translation.
        const auto flush = [&] {
            if (!id.isEmpty())
                m_table.insert(id, str);
            id.clear();
            str.clear();
        };
        for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
            if (line.startsWith(QLatin1String("msgid "))) {
                flush();
                field = &id;
                id = poString(line);
            } else if (line.startsWith(QLatin1String("msgstr "))) {
                // The blank after the keyword is part of the match, so plural lines such as
                // msgstr[0] fall to the last branch and are not read.
                field = &str;
                str = poString(line);
            } else if (line.startsWith(QLatin1Char('"')) && field != nullptr) {
                *field += poString(line);
            } else {
                // Comments, obsolete entries and blank lines end a field.
                field = nullptr;
            }
        }
        // No msgid follows the last entry, so the loop itself has not stored it.
        flush();
    }

    // The empty text stays empty; an entry without translation shows its source.
    QString tr(const QString& source) const
    {
        if (source.isEmpty())
            return QString();
        // A text absent from the table yields an empty value as well, so it falls back to its
        // source just like an entry whose msgstr is empty.
        const QString translated = m_table.value(source);
        return translated.isEmpty() ? source : translated;
    }

    const QString code;

private:
    QHash<QString, QString> m_table;
};

// Both catalogues are parsed on the first call, whichever is asked for, and then live until the
// program ends, so callers may keep the reference. A code other than "ja" gives English.
const Language& language(const QString& code)
{
    static const Language english(QStringLiteral("en"));
    static const Language japanese(QStringLiteral("ja"));
    return code == QLatin1String("ja") ? japanese : english;
}

// One document of the test tree together with what the results view should say about it. The spec
// both writes the file and supplies the expected cells, so the two cannot drift apart.
struct Fixture {
    const char* name;
    // Source text of the colour mode cell; verifyRows() translates it before comparing.
    const char* mode_text;
    PsdSpec spec;
};

// The expected row lists in the tests below follow from these values. duo.psd and gray.psd have a
// hidden layer, only gray.psd is wider than 64, and indexed.psd is filtered out even with the six
// colour boxes checked, so it shows only in the unfiltered table. A change here means going
// through those lists again.
const std::vector<Fixture> documents = {
    { "plain.psd", "RGB",
        document(3, 64, 64, { layer("Background"), layer("Text"), layer("Logo") }) },
    { "duo.psd", "Duo Tone", document(8, 32, 32, { layer("Ink"), layer("Spot", true) }) },
    { "gray.psd", "Grayscale", document(1, 200, 100, { layer("Shade", true) }) },
    { "indexed.psd", "Indexed", document(2, 16, 16, { layer("Index") }) },
};

// The fixtures as the tree a window starts over.
DocumentTree fixtureTree()
{
    DocumentTree tree;
    for (const Fixture& fixture : documents)
        tree.emplace_back(QString::fromUtf8(fixture.name), fixture.spec);
    return tree;
}

// Null when no fixture has that name, which verifyRows() turns into a failure.
const Fixture* fixtureNamed(const QString& name)
{
    for (const Fixture& fixture : documents) {
        if (name == QString::fromUtf8(fixture.name))
            return &fixture;
    }
    return nullptr;
}

// The label Qt itself gives a message box's Cancel button, in the language Qt speaks now.
QString qtCancelText()
{
    // The box is built but not shown, so no dialog has to be answered. A new one for each call
    // picks up the translation installed at that moment.
    QMessageBox box;
    box.setStandardButtons(QMessageBox::Cancel);
    return box.button(QMessageBox::Cancel)->text();
}

// Reads the settings file itself and not the settings object in memory, so it tells what the next
// start would find. Empty when the key is missing.
QString storedLanguage(const ProgramDirectory& directory)
{
    // The multiline option lets ^ match at the start of a line inside the file and not just at its
    // very beginning.
    const QRegularExpression key(
        QStringLiteral("^soft_lang\\s*=\\s*(\\S*)"), QRegularExpression::MultilineOption);
    return key.match(QString::fromUtf8(directory.readConfig())).captured(1);
}

// The translated column headers in the order of columnSources(); verifyRows() compares them with
// the shown ones, so that order must be the table's.
QStringList labelsIn(const Language& target)
{
    QStringList labels;
    for (const QString& source : columnSources())
        labels << target.tr(source);
    return labels;
}

// Every text the window shows a user: labels, buttons, line edits, list items,
// tab titles, the window title and the results view's labels and cells.
QStringList allTexts()
{
    QStringList texts { ::window->windowTitle() };
    // findChildren() descends through the whole tree and includes hidden widgets, so the page that
    // is not in front is covered too. The title is not a child widget and is put in first.
    for (const QWidget* widget : ::window->findChildren<QWidget*>()) {
        if (const auto* label = qobject_cast<const QLabel*>(widget))
            texts << label->text();
        else if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
            texts << button->text();
        else if (const auto* edit = qobject_cast<const QLineEdit*>(widget))
            texts << edit->text();
        else if (const auto* combo = qobject_cast<const QComboBox*>(widget))
            for (int item = 0; item < combo->count(); ++item)
                texts << combo->itemText(item);
        else if (const auto* bar = qobject_cast<const QTabBar*>(widget))
            for (int tab = 0; tab < bar->count(); ++tab)
                texts << bar->tabText(tab);
    }
    // Headers and cells of the results are not widgets of their own, so they are read from the
    // table.
    const ShownTable shown = shownTable();
    texts << shown.headers;
    for (const QStringList& row : shown.rows)
        texts << row;
    return texts;
}

// One character within these inclusive ranges is enough: kana with CJK punctuation, the common
// ideographs, and the full-width and half-width forms. For example キ, U+30AD, falls in the first
// range.
bool hasJapanese(const QString& text)
{
    for (const QChar c : text) {
        const ushort unit = c.unicode();
        if ((unit >= 0x3000 && unit <= 0x30FF) || (unit >= 0x4E00 && unit <= 0x9FFF)
            || (unit >= 0xFF00 && unit <= 0xFFEF))
            return true;
    }
    return false;
}

// The values the Filters page's controls hold.
struct Controls {
    QString file_text;
    QString layer_text;
    QList<bool> checks; // six colour boxes, hidden layers, show all layer names
    QList<int> spins; // minimum height, maximum height, minimum width, maximum width

    // Lets a test compare the whole page in one QCOMPARE. The lists compare by length as well as
    // by value, so a missing entry counts as a difference.
    bool operator==(const Controls& other) const
    {
        return file_text == other.file_text && layer_text == other.layer_text
            && checks == other.checks && spins == other.spins;
    }
};

// Fills the lists in the order the Controls fields describe; enterControls() relies on the same
// positions, so the two must change together.
Controls readControls()
{
    CreateFileFilterTab& page = *filterPage();
    Controls controls;
    controls.file_text = page.file_name_filter_ui->widget()->text();
    controls.layer_text = page.layer_name_field_ui->widget()->text();
    for (const auto& box : page.color_profile_widgets_ui)
        controls.checks << box->widget()->isChecked();
    controls.checks << page.hidden_layers_ui->widget()->isChecked()
                    << page.layer_names_shown_ui->widget()->isChecked();
    for (const QSpinBox* spin : page.height_width_info)
        controls.spins << spin->value();
    return controls;
}

// Sets the page's controls through the widgets; false when one did not take.
bool enterControls(const Controls& controls)
{
    // Once a control refuses its value, ok stays false and the remaining ones are skipped. The
    // argument must hold eight checks and four spin values, since they are fetched by position.
    CreateFileFilterTab& page = *filterPage();
    bool ok = typeText(page.file_name_filter_ui->widget(), controls.file_text)
        && typeText(page.layer_name_field_ui->widget(), controls.layer_text);
    for (int box = 0; box < 6; ++box)
        ok = ok
            && setCheckBox(page.color_profile_widgets_ui[static_cast<std::size_t>(box)]->widget(),
                controls.checks.at(box));
    ok = ok && setCheckBox(page.hidden_layers_ui->widget(), controls.checks.at(6))
        && setCheckBox(page.layer_names_shown_ui->widget(), controls.checks.at(7));
    for (int spin = 0; spin < 4; ++spin)
        ok = ok
            && typeSpinValue(
                page.height_width_info[static_cast<std::size_t>(spin)], controls.spins.at(spin));
    // The page is read back as a whole because entering a later value may have altered an earlier
    // control, which the single steps would not notice.
    return ok && readControls() == controls;
}

// colours: one character per colour box in page order, "1" checked.
Controls makeControls(const QString& file_text, const QString& layer_text, const QString& colours,
    bool hidden_only, bool show_names, const QList<int>& spins)
{
    // colours must have six characters, or the two flags land in the wrong places: "111110" fills
    // positions 0 to 5 with the last one cleared, then hidden_only becomes position 6 and
    // show_names position 7.
    Controls controls { file_text, layer_text, {}, spins };
    for (const QChar c : colours)
        controls.checks << (c == QLatin1Char('1'));
    controls.checks << hidden_only << show_names;
    return controls;
}

// Every relabelled text of the window in the given language.
void verifyInterface(const Language& target)
{
    // A failing QCOMPARE returns from this helper but not from the test that called it. Callers
    // with further steps therefore ask QTest::currentTestFailed() afterwards; the same holds for
    // verifyRows().
    int without_text = 0;
    for (const NewWidget::thiswidgetsinfo& record : all_widgets_info) {
        // get_if gives null when the record holds something other than a single text. The
        // expectation is then empty, and the combo box branch below builds its own.
        const QString* source = std::get_if<QString>(&record.widget_text);
        const QString expected = source != nullptr ? target.tr(*source) : QString();
        if (record.widget_type == QLatin1String("QLabel")
            || record.widget_type == QLatin1String("QCheckBox")) {
            // Counted so that a label or check box that loses its source text is noticed: its
            // expected and shown texts could both be empty and still compare equal.
            if (expected.isEmpty())
                ++without_text;
        }
        if (const auto* label = qobject_cast<QLabel*>(record.this_widget)) {
            QCOMPARE(label->text(), expected);
        } else if (const auto* button = qobject_cast<QAbstractButton*>(record.this_widget)) {
            // Check boxes and push buttons both arrive here, since both derive from
            // QAbstractButton.
            QCOMPARE(button->text(), expected);
        } else if (const auto* combo = qobject_cast<QComboBox*>(record.this_widget)) {
            QStringList items;
            for (int item = 0; item < combo->count(); ++item)
                items << combo->itemText(item);
            QCOMPARE(items, (QStringList { target.tr("English"), target.tr("Japanese") }));
            // After a switch the list stands on its first item whichever language was chosen, so
            // after switching to Japanese the selection is English again.
            QCOMPARE(combo->currentIndex(), 0);
        }
    }
    // The spacer title and the two boxes beside their own labels.
    QCOMPARE(without_text, 3);
    // The count above does not say which records lack a text, so the two boxes are also checked by
    // name.
    QVERIFY(filterPage()->hidden_layers_ui->widget()->text().isEmpty());
    QVERIFY(filterPage()->layer_names_shown_ui->widget()->text().isEmpty());

    // This list keeps the source texts in either language; the translated titles are found on the
    // tab bar.
    QCOMPARE(all_tabs_list, (QStringList { "Filters", "App Settings" }));
    QTabWidget* tabs = NewWidget::tabs_widget_all;
    QCOMPARE(tabs->tabText(0), target.tr("Filters"));
    QCOMPARE(tabs->tabText(1), target.tr("App Settings"));
    QCOMPARE(::window->windowTitle(), target.tr("Stratavue"));
    QCOMPARE(folderLabel()->text(), target.tr("Choose your Folder"));
    QCOMPARE(changeLanguageButton()->text(), target.tr("Change language"));
    // The name of the language is itself translated, so in Japanese it is the Japanese word for
    // Japanese.
    QCOMPARE(setup_settings->current_language_name,
        target.tr(target.code == QLatin1String("ja") ? "Japanese" : "English"));
}

// The results view shows exactly the expected documents, in the target language.
void verifyRows(const Language& target, const QStringList& expected)
{
    // Both name lists are sorted, so the order of the rows does not matter, while a missing, extra
    // or repeated document still fails.
    const ShownTable shown = shownTable();
    QCOMPARE(shown.headers, labelsIn(target));
    QStringList names = shown.column(0);
    names.sort();
    QStringList wanted = expected;
    wanted.sort();
    QCOMPARE(names, wanted);
    for (const QStringList& row : shown.rows) {
        const Fixture* fixture = fixtureNamed(row.at(0));
        QVERIFY(fixture != nullptr);
        QStringList layers;
        // One hidden layer is enough for "Yes": duo.psd with a visible Ink and a hidden Spot
        // expects the layer cell "Ink", line break, "Spot" and the translated "Yes".
        bool hidden = false;
        for (const LayerSpec& entry : fixture->spec.layers) {
            layers << QString::fromStdString(entry.name);
            hidden = hidden || entry.hidden;
        }
        // The row is compared as a whole, so an additional column fails too. The layer names are
        // expected in full even when the box for showing them is cleared.
        QCOMPARE(row,
            (QStringList { row.at(0), QString::number(fixture->spec.width),
                QString::number(fixture->spec.height), target.tr(fixture->mode_text),
                layers.join(QLatin1Char('\n')), target.tr(hidden ? "Yes" : "No") }));
    }
}

} // namespace

// Lets QTest::addColumn and QFETCH carry Controls in a QVariant. It has to stand outside the
// unnamed namespace, because the macro specialises a Qt template at global scope.
Q_DECLARE_METATYPE(Controls)

class TestLanguageSwitch : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this slot once before the others and skips them if it fails. A slot ending in
    // _data supplies the rows for the test of the same name and is not a test itself.
    void initTestCase();
    void fromStartingStates_data();
    void fromStartingStates();
    void languageInForceChangesNothing_data();
    void languageInForceChangesNothing();
    void thereAndBackLeavesNoJapanese();
    void noLanguageSetAtStart_data();
    void noLanguageSetAtStart();
    void unwritableSettingsFile();
    void rerunWithoutDocuments_data();
    void rerunWithoutDocuments();
    void switchBeforeAnyRun_data();
    void switchBeforeAnyRun();
    void onlyTheLastFolderAfterSwitch();
};

void TestLanguageSwitch::initTestCase()
{
    // The checks below compare against the Japanese catalogue; make sure it
    // really differs from the source texts.
    const Language& japanese = language(QStringLiteral("ja"));
    // tr() falls back to the source text, so without these translations an interface that was not
    // relabelled at all would pass.
    for (const char* source : { "Apply Filter", "Duo Tone", "Yes", "No", "Filters", "Japanese" })
        QVERIFY2(japanese.tr(source) != QLatin1String(source), source);
}

void TestLanguageSwitch::fromStartingStates_data()
{
    QTest::addColumn<QString>("start"); // language in config.ini
    QTest::addColumn<bool>("launch"); // "Launch" pressed before the switch
    QTest::addColumn<bool>("use_dialog"); // folder chosen with the dialog, not from config.ini
    QTest::addColumn<bool>("whole_table"); // "Reset all filters" pressed before the switch
    QTest::addColumn<Controls>("controls"); // entered on the Filters page first
    QTest::addColumn<int>("choice"); // language list index pressed
    QTest::addColumn<QString>("target");
    QTest::addColumn<QStringList>("expected"); // rows of the filtered display

    // Minimum and maximum height, then minimum and maximum width, wide enough to let every fixture
    // through.
    const QList<int> wide_open = { 0, 10000, 0, 10000 };
    QTest::newRow("English, nothing run")
        << "en" << false << false << false << makeControls("", "", "111111", false, true, wide_open)
        << 1 << "ja" << QStringList { "plain.psd", "duo.psd", "gray.psd" };
    // "S" matches the layers Spot and Shade, which leaves duo.psd and gray.psd; no layer of
    // plain.psd contains it.
    QTest::newRow("English, run over a chosen folder, layer text typed")
        << "en" << true << true << false << makeControls("", "S", "111111", false, true, wide_open)
        << 1 << "ja" << QStringList { "duo.psd", "gray.psd" };
    // The whole table is on view before the switch, but the expected rows are the filtered ones:
    // the new table is filtered by the controls, whose sixth colour box is cleared.
    QTest::newRow("English, whole table shown, Duotone cleared")
        << "en" << true << false << true << makeControls("", "", "111110", false, true, wide_open)
        << 1 << "ja" << QStringList { "plain.psd", "gray.psd" };
    // Height 50 to 100 and width 100 to 300 leave only gray.psd, 200 wide and 100 high, which also
    // shows that the upper bound is inclusive. plain.psd at 64 by 64 is too narrow.
    QTest::newRow("English, run with narrow ranges")
        << "en" << true << false << false
        << makeControls("", "", "111111", false, true, { 50, 100, 100, 300 }) << 1 << "ja"
        << QStringList { "gray.psd" };
    QTest::newRow("Japanese, run, hidden only, compact rows")
        << "ja" << true << true << false << makeControls("", "", "111111", true, false, wide_open)
        << 0 << "en" << QStringList { "duo.psd", "gray.psd" };
    // The four range values all differ, so a mix-up between the fields would show. gray.psd has an
    // "a" in its name, but its layer Shade has no "n"; plain.psd passes through Background.
    QTest::newRow("Japanese, nothing run, folder chosen, every control set")
        << "ja" << false << true << false
        << makeControls("a", "n", "100101", false, false, { 1, 500, 2, 600 }) << 0 << "en"
        << QStringList { "plain.psd" };
}

void TestLanguageSwitch::fromStartingStates()
{
    QFETCH(QString, start);
    QFETCH(bool, launch);
    QFETCH(bool, use_dialog);
    QFETCH(bool, whole_table);
    QFETCH(Controls, controls);
    QFETCH(int, choice);
    QFETCH(QString, target);
    QFETCH(QStringList, expected);
    const Language& before_language = language(start);
    const Language& after_language = language(target);

    const StartedWindow program(
        fixtureTree(), WindowOptions().language(start).treeInConfig(!use_dialog));
    QVERIFY(program.started());
    const ProgramDirectory& directory = program.directory();
    if (use_dialog) {
        QVERIFY(chooseFolder(program.path()));
        QCOMPARE(folderLabel()->text(), QDir::toNativeSeparators(program.path()));
    }
    QVERIFY(enterControls(controls));
    if (launch) {
        QVERIFY(program.launch());
        verifyRows(before_language, expected);
        // Without this the test would go on after a failure inside the helper and bury its message
        // under later ones.
        if (QTest::currentTestFailed())
            return;
        if (whole_table) {
            QVERIFY(clickButton(filterPage()->remove_filter->widget()));
            // Resetting brings back indexed.psd as well, so all four fixtures are on view.
            QCOMPARE(shownTable().rows.size(), static_cast<int>(documents.size()));
        }
    }
    // Both addresses are kept for comparison and must not be followed after the switch, which
    // replaces the analysis object.
    const QAbstractItemModel* model_before = shownTable().model;
    const AnalyzeImage* analysis_before = analyze_image.get();
    QCOMPARE(storedLanguage(directory), start);

    const QList<MessageBoxSeen> boxes = switchLanguage(choice);
    QCOMPARE(boxes.size(), 0);

    verifyInterface(after_language);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(storedLanguage(directory), target);
    QCOMPARE(readControls(), controls);
    // A folder from the dialog is kept with the system's separators, one from
    // the settings file as it is written there.
    QCOMPARE(setup_settings->current_folder,
        use_dialog ? QDir::toNativeSeparators(program.path()) : program.path());
    // The analysis object is replaced even when nothing had been scanned; has_been_run then tells
    // whether the switch also repeated a scan.
    QVERIFY(analyze_image.get() != analysis_before);
    QCOMPARE(analyze_image->has_been_run, launch);
    if (launch) {
        QVERIFY(shownTable().model != model_before);
        verifyRows(after_language, expected);
    } else {
        // Without an earlier scan the switch must not start one: the view keeps the model it had
        // and the new analysis is empty.
        QCOMPARE(shownTable().model, model_before);
        QCOMPARE(analyze_image->hashed_data->rowCount(), static_cast<std::size_t>(0));
        // The next scan builds its table in the new language and filters it.
        QVERIFY(program.launch());
        verifyRows(after_language, expected);
    }
}

void TestLanguageSwitch::languageInForceChangesNothing_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<int>("choice");
    QTest::newRow("English chosen while English is in force") << "en" << 0;
    QTest::newRow("Japanese chosen while Japanese is in force") << "ja" << 1;
}

void TestLanguageSwitch::languageInForceChangesNothing()
{
    QFETCH(QString, start);
    QFETCH(int, choice);

    const StartedWindow program(fixtureTree(), WindowOptions().language(start));
    QVERIFY(program.started());
    const ProgramDirectory& directory = program.directory();
    QVERIFY(typeText(filterPage()->layer_name_field_ui->widget(), QStringLiteral("S")));
    QVERIFY(program.launch());
    QVERIFY(openTab(1));
    // The list entry is chosen before the state is recorded, so that pressing the button is the
    // only step between the two readings.
    QVERIFY(chooseComboItem(languageList(), choice));

    const QByteArray config = directory.readConfig();
    // Dated a day back, so that any rewrite shows in the modification time
    // however coarse the file system's clock and however fast the machine.
    const QDateTime modified = QDateTime::currentDateTimeUtc().addDays(-1);
    {
        // ReadWrite opens the file without truncating it. The braces close it before its time is
        // read again below.
        QFile file(directory.configPath());
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(modified, QFileDevice::FileModificationTime));
    }
    // Confirms that the file system kept the time exactly as set; otherwise the comparison after
    // the button press could fail without any rewrite.
    QCOMPARE(QFileInfo(directory.configPath()).lastModified(), modified);
    // Catches a file replaced by another with the same bytes and time, which the other two
    // comparisons would miss.
    const quint64 inode = fileIdentity(directory.configPath());
    const AnalyzeImage* analysis = analyze_image.get();
    const QAbstractItemModel* model = shownTable().model;
    const QStringList texts = allTexts();
    const Controls controls = readControls();

    // Lives across the press so that an unexpected box is answered and reported, where otherwise
    // it would wait for a user.
    MessageBoxCollector boxes;
    QVERIFY(clickButton(changeLanguageButton()));
    QCOMPARE(boxes.seen().size(), 0);
    QCOMPARE(directory.readConfig(), config);
    QCOMPARE(QFileInfo(directory.configPath()).lastModified(), modified);
    QCOMPARE(fileIdentity(directory.configPath()), inode);
    QCOMPARE(analyze_image.get(), analysis);
    QCOMPARE(shownTable().model, model);
    QCOMPARE(allTexts(), texts);
    QCOMPARE(readControls(), controls);
    // In the Japanese row this tells a real switch apart, because relabelling would have put the
    // list back on index 0.
    QCOMPARE(languageList()->currentIndex(), choice);
}

void TestLanguageSwitch::thereAndBackLeavesNoJapanese()
{
    const StartedWindow program(fixtureTree(), WindowOptions().treeInConfig(false));
    QVERIFY(program.started());
    const ProgramDirectory& directory = program.directory();
    QVERIFY(chooseFolder(program.path()));
    QVERIFY(program.launch());

    QCOMPARE(qtCancelText(), QStringLiteral("Cancel"));
    QCOMPARE(switchLanguage(1).size(), 0);
    verifyInterface(language(QStringLiteral("ja")));
    if (QTest::currentTestFailed())
        return;
    // Qt's own texts follow: message-box buttons, dialogs, text-field menus.
    QCOMPARE(qtCancelText(), QStringLiteral("キャンセル"));
    const QStringList japanese
        = allTexts().filter(QRegularExpression(QStringLiteral("[\\x{3000}-\\x{9FFF}]")));
    // Shows that the survey really meets the translated texts. Without it, the search for
    // leftovers further down could pass because allTexts() found too little.
    QVERIFY(japanese.size() > 20);

    // The list shows the Japanese name of English first; pressing at once goes back.
    QVERIFY(openTab(1));
    MessageBoxCollector boxes;
    QVERIFY(clickButton(changeLanguageButton()));
    QCOMPARE(boxes.seen().size(), 0);
    verifyInterface(language(QStringLiteral("en")));
    if (QTest::currentTestFailed())
        return;
    // Goes beyond verifyInterface(), which checks the texts it knows of: a leftover in some other
    // widget or in the table is found here.
    for (const QString& text : allTexts())
        QVERIFY2(!hasJapanese(text), qPrintable(text));
    QCOMPARE(qtCancelText(), QStringLiteral("Cancel"));
    QCOMPARE(storedLanguage(directory), QStringLiteral("en"));
    verifyRows(language(QStringLiteral("en")), { "plain.psd", "duo.psd", "gray.psd" });
}

void TestLanguageSwitch::noLanguageSetAtStart_data()
{
    QTest::addColumn<int>("choice");
    QTest::addColumn<QString>("target");
    QTest::newRow("English chosen") << 0 << "en";
    QTest::newRow("Japanese chosen") << 1 << "ja";
}

void TestLanguageSwitch::noLanguageSetAtStart()
{
    QFETCH(int, choice);
    QFETCH(QString, target);

    // "fr" leaves no language in force, as the empty name below shows. Choosing English must then
    // carry out a full switch with a new analysis, unlike the case where English is already in
    // force.
    const StartedWindow program(fixtureTree(), WindowOptions().language(QStringLiteral("fr")));
    QVERIFY(program.started());
    const ProgramDirectory& directory = program.directory();
    QVERIFY(setup_settings->current_language_name.isEmpty());
    QVERIFY(program.launch());
    const AnalyzeImage* analysis = analyze_image.get();

    QCOMPARE(switchLanguage(choice).size(), 0);
    verifyInterface(language(target));
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(storedLanguage(directory), target);
    QVERIFY(analyze_image.get() != analysis);
    verifyRows(language(target), { "plain.psd", "duo.psd", "gray.psd" });
}

void TestLanguageSwitch::unwritableSettingsFile()
{
    const StartedWindow program(fixtureTree());
    QVERIFY(program.started());
    const ProgramDirectory& directory = program.directory();
    QVERIFY(program.launch());

    // Permissions do not stop the superuser; a folder in the file's place does.
    QVERIFY(QFile::remove(directory.configPath()));
    // With a folder at this path the settings can no longer be written there, while the rest of
    // the switch is free to go on.
    QVERIFY(QDir().mkdir(directory.configPath()));

    const Language& japanese = language(QStringLiteral("ja"));
    QString apply_text_at_box;
    QStringList labels_at_box;
    // The callback runs while the box is open and only records what the window shows. The
    // comparisons follow after the call, since a QCOMPARE inside the lambda would return from the
    // lambda alone.
    const QList<MessageBoxSeen> boxes = switchLanguage(1, [&](const MessageBoxSeen&) {
        apply_text_at_box = filterPage()->apply_filter->widget()->text();
        labels_at_box = shownTable().headers;
    });
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes.at(0).title, japanese.tr("Language not saved"));
    QVERIFY(!boxes.at(0).text.isEmpty());
    // The box comes once the whole window speaks the new language.
    QCOMPARE(apply_text_at_box, japanese.tr("Apply Filter"));
    QCOMPARE(labels_at_box, labelsIn(japanese));

    verifyInterface(japanese);
    if (QTest::currentTestFailed())
        return;
    verifyRows(japanese, { "plain.psd", "duo.psd", "gray.psd" });
    // The folder is still there, so the program did not clear the path to get its file written.
    QVERIFY(QFileInfo(directory.configPath()).isDir());
    QVERIFY(::window->isVisible());

    // The program goes on: back to English, with the same warning.
    QCOMPARE(switchLanguage(0).size(), 1);
    verifyInterface(language(QStringLiteral("en")));
}

void TestLanguageSwitch::rerunWithoutDocuments_data()
{
    // Both rows leave the repeated scan without a document, one through an empty folder and the
    // other through no folder at all.
    QTest::addColumn<bool>("cancel_dialog");
    QTest::newRow("the folder emptied") << false;
    QTest::newRow("the folder dialog cancelled") << true;
}

void TestLanguageSwitch::rerunWithoutDocuments()
{
    QFETCH(bool, cancel_dialog);

    const StartedWindow program(fixtureTree(), WindowOptions().treeInConfig(false));
    QVERIFY(program.started());
    QVERIFY(chooseFolder(program.path()));
    QVERIFY(program.launch());
    const ShownTable before = shownTable();
    // Three of the four fixtures, since indexed.psd passes no colour box.
    QCOMPARE(before.rows.size(), 3);

    if (cancel_dialog) {
        QVERIFY(chooseFolder(QString()));
    } else {
        // All four files have to go, including the one the view does not show: the scan would
        // still find it.
        for (const Fixture& fixture : documents)
            QVERIFY(QFile::remove(program.filePath(QString::fromUtf8(fixture.name))));
    }

    const Language& japanese = language(QStringLiteral("ja"));
    QString apply_text_at_box;
    const QList<MessageBoxSeen> boxes = switchLanguage(1, [&](const MessageBoxSeen&) {
        apply_text_at_box = filterPage()->apply_filter->widget()->text();
    });
    QCOMPARE(boxes.size(), 1);
    // The box already speaks Japanese while the widgets behind it are still English, so the
    // language changes before the scan and the scan comes before the relabelling.
    QCOMPARE(boxes.at(0).title, japanese.tr("Select Folder"));
    QCOMPARE(boxes.at(0).text, japanese.tr("Please select a folder containing PSD files"));
    // Shown before the widgets are relabelled.
    QCOMPARE(apply_text_at_box, QStringLiteral("Apply Filter"));

    verifyInterface(japanese);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(!analyze_image->has_been_run);
    const ShownTable after = shownTable();
    // The repeated scan produced nothing to show, so the old table stays in view with its English
    // headers although the rest of the window is Japanese.
    QCOMPARE(after.model, before.model);
    QCOMPARE(after.headers, before.headers);
    QCOMPARE(after.rows, before.rows);
}

void TestLanguageSwitch::switchBeforeAnyRun_data()
{
    QTest::addColumn<bool>("duotone");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("Duotone box checked")
        << true << QStringList { "plain.psd", "duo.psd", "gray.psd" };
    QTest::newRow("Duotone box cleared") << false << QStringList { "plain.psd", "gray.psd" };
}

void TestLanguageSwitch::switchBeforeAnyRun()
{
    QFETCH(bool, duotone);
    QFETCH(QStringList, expected);

    const StartedWindow program(fixtureTree());
    QVERIFY(program.started());
    // Index 5 is the Duotone box. It is set before the switch, and the scan afterwards must still
    // follow it.
    QVERIFY(setCheckBox(filterPage()->color_profile_widgets_ui[5]->widget(), duotone));

    QCOMPARE(switchLanguage(1).size(), 0);
    // Nothing has been scanned, so the view has no model yet and the switch must not give it one.
    QCOMPARE(shownTable().model, nullptr);
    QVERIFY(!analyze_image->has_been_run);

    QVERIFY(program.launch());
    verifyRows(language(QStringLiteral("ja")), expected);
}

void TestLanguageSwitch::onlyTheLastFolderAfterSwitch()
{
    // Declared before the window, so the folder is removed only after the window has gone.
    QTemporaryDir first;
    QVERIFY(writeDocument(
        first.filePath(QStringLiteral("other.psd")), document(3, 10, 10, { layer("Only") })));
    // The second folder is the window's tree.
    const StartedWindow program(fixtureTree(), WindowOptions().treeInConfig(false));
    QVERIFY(program.started());
    QVERIFY(chooseFolder(first.path()));
    QVERIFY(program.launch());
    QVERIFY(chooseFolder(program.path()));
    QVERIFY(program.launch());
    // Scans add up: one row from the first folder and three from the second, where indexed.psd is
    // filtered out.
    QCOMPARE(shownTable().rows.size(), 4);

    QCOMPARE(switchLanguage(1).size(), 0);
    // Again four, but a different four: the unfiltered table now holds the fixtures including
    // indexed.psd, and other.psd is gone. Since the number alone cannot tell the two apart, the
    // names are checked next.
    QCOMPARE(analyze_image->hashed_data->rowCount(), documents.size());
    verifyRows(language(QStringLiteral("ja")), { "plain.psd", "duo.psd", "gray.psd" });
}

// Creates the QApplication that widgets need before the test slots run.
QTEST_MAIN(TestLanguageSwitch)
#include "test_language_switch.moc"
