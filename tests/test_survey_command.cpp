// stratavue-survey run as a user runs it: the real executable on documents
// written by the test writer, then on the shared corpus against its expected
// values.

#include "corpus.h"
#include "psd_blocks.h"
#include "psd_writer.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

#include <cstdio>
#include <string>
#include <vector>

using stratavue::testing::document;
using stratavue::testing::group;
using stratavue::testing::layer;
using stratavue::testing::Writer;

namespace {

// The path comes from a macro set by the build, so the tests run the executable of this build tree
// and not one found on PATH.
const QString kCommand = QStringLiteral(STRATAVUE_BINARY_DIR "/program/stratavue-survey");

// What one run of the command left behind. A status of -1 stands for a run that did not start or
// did not exit normally; out and err are then empty, so a comparison with an expected status of 0
// to 3 fails.
struct Run {
    int status = -1;
    QByteArray out;
    QByteArray err;
};

// Starts the command directly, without a shell, so arguments with spaces, tabs or an empty value
// arrive as they are given. Blocks until the process ends and keeps stdout and stderr apart, which
// the tests rely on to tell rows from messages.
Run survey(const QStringList& arguments, const QString& command = kCommand)
{
    QProcess process;
    process.start(command, arguments);
    Run run;
    // -1 turns off QProcess's 30-second limit, which a slow survey of the corpus could exceed. The
    // exit code means something only after a normal exit, so a crash leaves the status at -1.
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit)
        return run;
    run.status = process.exitCode();
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

// The "name" of every object of a JSON array, sorted.
QStringList jsonNames(const QByteArray& json)
{
    // Text that does not parse as a JSON array gives an empty list, the same as an array without
    // rows, so callers compare the exit status first.
    QStringList names;
    for (const QJsonValue& row : QJsonDocument::fromJson(json).array())
        names << row.toObject().value(QStringLiteral("name")).toString();
    names.sort();
    return names;
}

// Splits on the line feed alone, so a CSV line keeps its carriage return. Output that ends in a
// line feed yields a last empty entry, which is why the expected lists carry one too; wholly empty
// output yields a list of one empty string.
QStringList sortedLines(const QByteArray& text)
{
    QStringList lines = QString::fromUtf8(text).split(QLatin1Char('\n'));
    lines.sort();
    return lines;
}

} // namespace

// Qt Test calls the private slots: initTestCase once before the rest, then the tests in the order
// declared. A slot ending in _data fills a table, and the test it is named after runs once per
// row. The tests share the documents that initTestCase puts in m_tree and leave those unchanged,
// because exact row sets are expected of them.
class TestSurveyCommand : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void command_data();
    void command();
    void invalidUtf8FileName();
    void speaksTheWindowsLanguage();
    void progressOnlyOnATerminal();
    void corpusMatchesExpected();
    void preflight_data();
    void preflight();
    void preflightDetails();
    void checks_data();
    void checks();
    void checkColumns();
    void badProfiles_data();
    void badProfiles();
    void reports();
    void shippedProfilesOnCorpus();

private:
    QString writeProfile(const QString& name, const QByteArray& text);
    // Holds good/, bad/, preflight/ and profiles/. The directory is deleted with the test object,
    // so its path differs from run to run and expected values cannot spell it out.
    QTemporaryDir m_tree;
};

// good/ holds readable documents only; bad/ one readable and one damaged.
void TestSurveyCommand::initTestCase()
{
    // When a check fails in this function Qt Test runs none of the other tests, so a command that
    // was not built is reported once, here.
    QVERIFY(QFileInfo::exists(kCommand));
    QVERIFY(m_tree.isValid());
    QVERIFY(QDir(m_tree.path()).mkpath(QStringLiteral("good/sub")));
    QVERIFY(QDir(m_tree.path()).mkpath(QStringLiteral("bad")));
    // Takes a path relative to the tree, whose folders must exist already; hence the mkpath calls
    // come first.
    const auto write = [this](const char* relative, const stratavue::testing::PsdSpec& spec) {
        return stratavue::testing::writePsdFile(
            m_tree.filePath(QString::fromUtf8(relative)).toStdString(), spec);
    };
    // Mode 3, 100 wide and 50 high. The second argument of layer() hides Sky, which makes this the
    // one document in good/ that --hidden selects.
    QVERIFY(write("good/a.psd", document(3, 100, 50, { layer("Background"), layer("Sky", true) })));
    // The names test the writers of the three formats: text outside ASCII, a tab that would split
    // a TSV cell, and a leading equals sign that a spreadsheet would take for a formula.
    QVERIFY(write("good/sub/b.psd",
        document(4, 2000, 10, { layer("日本語"), layer("x\ty"), layer("=SUM(1)") })));
    // An empty layer list, so the layers cell of its row is empty.
    QVERIFY(write("good/sub/c.psd", document(8, 300, 300, {})));
    // The upper-case extension keeps this document out of a survey by default; the tables expect
    // no row for it.
    QVERIFY(write("good/skip.PSD", document(3, 1, 1)));
    QVERIFY(write("bad/ok.psd", document(1, 1, 1)));
    // The text is 55 bytes, more than the 26 of a PSD header, so it is refused for what it says
    // and not for being short. The data is flushed when the QFile goes out of scope, before a test
    // reads it.
    QFile broken(m_tree.filePath(QStringLiteral("bad/broken.psd")));
    QVERIFY(broken.open(QIODevice::WriteOnly));
    broken.write("not a document at all, but long enough to hold a header");

    // preflight/ holds a clean document and one made to have each problem.
    using stratavue::testing::ImageResourceSpec;
    using stratavue::testing::PsdSpec;
    using stratavue::testing::TaggedBlockSpec;
    QVERIFY(QDir(m_tree.path()).mkpath(QStringLiteral("preflight")));
    // Image resource 1005 stores the resolution as 16.16 fixed point, so whole pixels per inch go
    // in the upper half: 350 becomes 350 * 65536 = 22937600. The same value is written for both
    // directions.
    const auto resolution = [](std::uint32_t ppi) {
        return ImageResourceSpec { 1005,
            Writer().u32(ppi << 16).u16(1).u16(2).u32(ppi << 16).u16(1).u16(2).done() };
    };
    // The byte after the version number says whether the file holds a real merged image. Writing 0
    // makes the survey report no-composite.
    const auto composite = [](bool stored) {
        return ImageResourceSpec { 1057,
            Writer().u32(1).u8(stored ? 1 : 0).unicode("").unicode("").u32(1).done() };
    };
    // Embeds an ICC profile with one description, the text that the --profile filter searches and
    // that --details prints as icc_profile.
    const auto profile = [](const std::string& description) {
        return ImageResourceSpec { 1039, stratavue::testing::iccProfile({ { "", description } }) };
    };
    // Builds a 64 x 64 RGB document in preflight/. By default it is an 8-bit PSD; version 2 makes
    // the large-document format, whose file name should then end in .psb.
    const auto made = [&](const char* name, std::vector<stratavue::testing::LayerSpec> layers,
                          std::vector<ImageResourceSpec> resources, std::uint16_t depth = 8,
                          std::uint16_t version = 1) {
        PsdSpec spec = document(3, 64, 64, std::move(layers));
        spec.resources = std::move(resources);
        spec.depth = depth;
        spec.version = version;
        return write((std::string("preflight/") + name).c_str(), spec);
    };
    // Resources that raise no document-level problem. Documents built on them differ in their
    // layers, extension or links, so a row that turns up under a filter points to that one
    // difference.
    const std::vector<ImageResourceSpec> sound
        = { resolution(350), profile("sRGB IEC61966-2.1"), composite(true) };
    // The name A appears twice but under different parents, so neither the duplicate-names problem
    // nor the siblings rule of house.ini may report it.
    QVERIFY(made("clean.psd", { layer("A"), group("G", { layer("A") }) }, sound));
    // The hidden layer sits inside a visible group, so finding it takes a walk of the whole tree
    // and not just the top level.
    QVERIFY(made("hidden.psd", { group("G", { layer("deep", true) }) }, sound));
    QVERIFY(made("twins.psd", { group("G", { layer("x"), layer("x") }) }, sound));
    stratavue::testing::LayerSpec one = layer("one");
    stratavue::testing::LayerSpec other = layer("other");
    // Both layers get the id 9 while their names differ, so duplicate-ids is the problem this
    // document shows and duplicate-names is not.
    one.layer_id = other.layer_id = 9;
    QVERIFY(made("ids.psd", { one, other }, sound));
    // 72 ppi, no ICC profile and a composite marked as not stored: it answers the no-composite,
    // low-resolution and empty-profile cases at once.
    QVERIFY(made("flat.psd", { layer("A") }, { resolution(72), composite(false) }));
    stratavue::testing::LayerSpec blank = layer("blank");
    // Gives the layer no pixels, which is what empty-layers looks for; the ordinary layer beside
    // it must not be reported.
    blank.no_pixels = true;
    QVERIFY(made("blank.psd", { layer("A"), blank }, sound));
    // Carries neither a resolution nor a composite resource, so both are unknown rather than bad.
    // It also has 16-bit depth, a print profile and a layer, Logo, one level down.
    QVERIFY(made("deep16.psd", { layer("Background"), group("Brand", { layer("Logo") }) },
        { profile("Japan Color 2001 Coated") }, 16));
    // Takes part in a survey only with --include-psb. The tables that leave that option out expect
    // no row for it.
    QVERIFY(made("big.psb", { layer("A") }, sound, 8, 2));
    // Listed only under --ignore-case, like good/skip.PSD.
    QVERIFY(made("UPPER.PSD", { layer("A") }, sound));
    // The linked-file block goes after the layer data and names a path that does not exist, so the
    // survey has to look on disk to report missing-links.
    PsdSpec linked = document(3, 64, 64, { layer("Placed") });
    linked.resources = sound;
    linked.section_blocks_after = { TaggedBlockSpec { "8BIM", "lnk2",
        stratavue::testing::linkedFileItem(
            "liFE", "gone.png", "file:///nowhere/gone.png", "gone.png"),
        0 } };
    QVERIFY(write("preflight/linked.psd", linked));

    // A house's own rules, one of each severity.
    writeProfile(QStringLiteral("house.ini"),
        "# Our own rules.\n[Profile]\nid = house\nname = House rules\n\n"
        "[no-hidden]\nseverity = error\ntext = No hidden layers.\ntest = hidden-layers\n\n"
        "[unique]\nseverity = warning\ntext = Names unique among siblings.\n"
        "test = unique-names\nscope = siblings\n");
}

// Writes one profile into profiles/, replacing a file of that name, and returns its full path for
// use with --check. The path is returned even when the file could not be written; the command's
// own message then shows that in the test using it.
QString TestSurveyCommand::writeProfile(const QString& name, const QByteArray& text)
{
    // mkpath succeeds when the folder is there already, so calls may come in any order and number.
    QDir(m_tree.path()).mkpath(QStringLiteral("profiles"));
    const QString path = m_tree.filePath(QStringLiteral("profiles/") + name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(text);
    return path;
}

// One row per command line. The exit statuses in the table are 0 for success, 1 for a document
// that could not be read, 2 for a wrong command line and 3 when --fail-if-any finds a row.
void TestSurveyCommand::command_data()
{
    QTest::addColumn<QStringList>("arguments"); // {T} stands for the tree
    QTest::addColumn<int>("status");
    QTest::addColumn<QStringList>("out"); // its lines in any order; {T} for the tree
    QTest::addColumn<QString>("err"); // what stderr starts with; empty: stderr is empty

    const QString header = QStringLiteral("path\tname\twidth\theight\tcolor_mode\tcolor_mode_"
                                          "number\tlayers\thidden\tpsb\tdepth\tchannels");
    // The doubled backslash is meant: in a TSV cell the command joins layer names with a backslash
    // and the letter n, not with a line break. The yes comes from the hidden Sky layer.
    const QString a
        = QStringLiteral("{T}/good/a.psd\ta.psd\t100\t50\tRGB\t3\tBackground\\nSky\tyes\tno\t8\t3");
    // The tab inside the second layer name comes out as a backslash and a t, so the row keeps its
    // eleven cells. The formula is printed unchanged.
    const QString b = QStringLiteral(
        "{T}/good/sub/b.psd\tb.psd\t2000\t10\tCMYK\t4\t日本語\\nx\\ty\\n=SUM(1)\tno\tno\t8\t3");
    // Two tabs in a row after the 8 are the empty layers cell of a document without layers.
    const QString c
        = QStringLiteral("{T}/good/sub/c.psd\tc.psd\t300\t300\tDuo Tone\t8\t\tno\tno\t8\t3");
    const QString ok
        = QStringLiteral("{T}/bad/ok.psd\tok.psd\t1\t1\tGrayscale\t1\tBackground\tno\tno\t8\t3");
    const QString usage = QStringLiteral("stratavue-survey: ");
    using L = QStringList;

    // Also shows that the search goes down into sub/. The last empty entry stands for the line
    // feed that ends the output.
    QTest::newRow("every document, .PSD left out")
        << L { "{T}/good" } << 0 << L { header, a, b, c, "" } << "";
    // A damaged document does not stop the survey: the three readable ones are still written, the
    // broken one goes to stderr and the status becomes 1.
    QTest::newRow("two folders") << L { "{T}/good/sub", "{T}/bad" } << 1
                                 << L { header, b, c, ok, "" }
                                 << "{T}/bad/broken.psd: not a Photoshop document";
    // The filter matches part of the file name: a.psd contains "a." while b.psd and c.psd do not.
    QTest::newRow("name") << L { "--name", "a.", "{T}/good" } << 0 << L { header, a, "" } << "";
    // The header line is written even when no document passes the filters.
    QTest::newRow("name is case-sensitive")
        << L { "--name=A", "{T}/good" } << 0 << L { header, "" } << "";
    QTest::newRow("layer, part of one name")
        << L { "--layer", "本", "{T}/good" } << 0 << L { header, b, "" } << "";
    // A list may mix names and numbers; rgb matches the mode printed as RGB, so case does not
    // matter here.
    QTest::newRow("mode names and numbers")
        << L { "--mode", "rgb,8", "{T}/good" } << 0 << L { header, a, c, "" } << "";
    QTest::newRow("mode by the window's text")
        << L { "--mode=Duo Tone", "{T}/good" } << 0 << L { header, c, "" } << "";
    // Both ends count. a.psd is 100 wide and 50 high and sits on two limits, b.psd at 2000 wide
    // sits on the upper one, and c.psd drops out because its height of 300 is above 50.
    QTest::newRow("width and height, inclusive, open sides")
        << L { "--width", "100:2000", "--height", ":50", "{T}/good" } << 0 << L { header, a, b, "" }
        << "";
    QTest::newRow("hidden") << L { "--hidden", "{T}/good" } << 0 << L { header, a, "" } << "";
    // Filters must all hold: a.psd is hidden but RGB, b.psd is CMYK but shows its layers, so
    // nothing is left.
    QTest::newRow("filters combine")
        << L { "--hidden", "--mode", "cmyk", "{T}/good" } << 0 << L { header, "" } << "";
    QTest::newRow("fail-if-any, found")
        << L { "--hidden", "--fail-if-any", "{T}/good" } << 3 << L { header, a, "" } << "";
    // The option looks at the rows that pass the filters, not at the documents visited, so a
    // filter that matches nothing gives 0.
    QTest::newRow("fail-if-any, none found")
        << L { "--fail-if-any", "--name", "zzz", "{T}/good" } << 0 << L { header, "" } << "";
    // Both reasons for a non-zero status apply here. The found row decides, giving 3 instead of 1,
    // and the damaged document is still named on stderr.
    QTest::newRow("fail-if-any before unreadable") << L { "--fail-if-any",
        "{T}/bad" } << 3 << L { header, ok, "" } << "{T}/bad/broken.psd: not a Photoshop document";
    // broken.psd does not match zzz either, yet it is reported: filters do not silence a document
    // that cannot be read.
    QTest::newRow("unreadable, filtered out or not") << L { "--name", "zzz",
        "{T}/bad" } << 1 << L { header, "" } << "{T}/bad/broken.psd: not a Photoshop document";
    // In CSV the layer names are joined by real line feeds inside a quoted cell, so this one
    // record appears as three lines here. A carriage return stands only at the end of a record,
    // not at the breaks within the cell, and the tab is left as it is.
    QTest::newRow("csv") << L { "--format", "csv", "--mode", "cmyk", "{T}/good" } << 0
                         << L { QStringLiteral("path,name,width,height,color_mode,"
                                               "color_mode_number,layers,hidden,psb,depth,"
                                               "channels\r"),
                                "{T}/good/sub/b.psd,b.psd,2000,10,CMYK,4,\"日本語", "x\ty",
                                "=SUM(1)\",no,no,8,3\r", "" }
                         << "";
    // The guard must leave harmless cells alone: the path, the numbers and the header come out the
    // same as without it.
    QTest::newRow("csv, formulas guarded")
        << L { "--format=csv", "--guard-formulas", "--name", "c.psd", "--layer", "", "{T}/good" }
        << 0
        << L { "path,name,width,height,color_mode,color_mode_number,layers,hidden,psb,depth,"
               "channels\r",
               "{T}/good/sub/c.psd,c.psd,300,300,Duo Tone,8,,no,no,8,3\r", "" }
        << "";
    // The array has its brackets on lines of their own and one object per line. Layers become a
    // JSON array, and hidden and psb real booleans instead of yes and no.
    QTest::newRow("json")
        << L { "--format", "json", "--name", "a.psd", "{T}/good" } << 0
        << L { "[",
               "{\"path\":\"{T}/good/a.psd\",\"name\":\"a.psd\",\"width\":100,\"height\":50,"
               "\"color_mode\":\"RGB\",\"color_mode_number\":3,\"layers\":[\"Background\",\"Sky\"],"
               "\"hidden\":true,\"psb\":false,\"depth\":8,\"channels\":3}",
               "]", "" }
        << "";
    // Without rows the array is a single line, so the output still parses as JSON.
    QTest::newRow("json, nothing passes")
        << L { "--format", "json", "--name", "zzz", "{T}/good" } << 0 << L { "[]", "" } << "";
    // The same folder reached by two spellings is surveyed twice, and paths are printed as the
    // folder was given, with the dots kept. The copy of the row is needed because replace()
    // changes the string it is called on.
    QTest::newRow("options after folders, -- before a folder")
        << L { "{T}/good", "--name", "a.", "--", "{T}/bad/../good" } << 0
        << L { header, a, QString(a).replace("{T}/good", "{T}/bad/../good"), "" } << "";

    // The empty list is not compared; command() treats this row apart by its tag.
    QTest::newRow("help") << L { "--help" } << 0 << L {} << "";
    QTest::newRow("version") << L { "--version" } << 0
                             << L { "stratavue-survey " STRATAVUE_VERSION_TEXT, "" } << "";
    // Command lines refused before a survey starts. The message is the part between the program
    // name and the usage text.
    const struct {
        const char* name;
        QStringList arguments;
        const char* message;
    } usage_errors[] = {
        { "no folder", {}, "no FOLDER given" },
        { "missing folder", { "{T}/nothing" }, "no such folder: {T}/nothing" },
        { "a file for a folder", { "{T}/good/a.psd" }, "not a folder: {T}/good/a.psd" },
        { "missing folder beside a good one", { "{T}/good", "{T}/nothing" },
            "no such folder: {T}/nothing" },
        { "unknown option", { "--colour", "{T}" }, "unknown option --colour" },
        { "unknown format", { "--format", "xml", "{T}" },
            "--format wants tsv, csv or json, not 'xml'" },
        { "unknown mode", { "--mode", "rgb,purple", "{T}" },
            "unknown colour mode 'purple' in --mode" },
        { "empty mode", { "--mode", "", "{T}" }, "unknown colour mode '' in --mode" },
        { "range without colon", { "--width", "100", "{T}" },
            "--width wants MIN:MAX in whole pixels, not '100'" },
        { "negative range", { "--height=-1:5", "{T}" },
            "--height wants MIN:MAX in whole pixels, not '-1:5'" },
        { "value missing", { "{T}", "--name" }, "--name needs a value" },
        { "value on a flag", { "--hidden=yes", "{T}" }, "--hidden takes no value" },
    };
    // The plus signs bind tighter than the stream operators, so the three pieces form one string
    // for the err column. The empty out list is fitting because command() demands an empty stdout
    // for status 2.
    for (const auto& row : usage_errors) {
        QTest::newRow(row.name) << row.arguments << 2 << L {}
                                << usage + QString::fromUtf8(row.message)
                + "\n\nUsage: stratavue-survey [options] FOLDER...";
    }
}

// Runs one row of the table: fills in the tree's path, runs the command and compares status,
// stdout and stderr in that order.
void TestSurveyCommand::command()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QStringList, out);
    QFETCH(QString, err);
    const QString tree = m_tree.path();
    for (QString& argument : arguments)
        argument.replace(QStringLiteral("{T}"), tree);
    for (QString& line : out)
        line.replace(QStringLiteral("{T}"), tree);
    err.replace(QStringLiteral("{T}"), tree);

    const Run run = survey(arguments);
    QCOMPARE(run.status, status);
    // The help text is long and changes with the options, so its first line is checked and the
    // row-by-row comparison skipped.
    if (QTest::currentDataTag() == QLatin1String("help")) {
        QVERIFY(run.out.startsWith("Usage: stratavue-survey [options] FOLDER..."));
        QVERIFY(run.err.isEmpty());
        return;
    }
    // Sorting has to follow the replacement of {T}, since the real path can change where a line
    // falls. The output goes through the same sort in sortedLines().
    out.sort();
    // A refused command line must print nothing on stdout. Splitting empty text gives one empty
    // string, hence the list of one instead of an empty list.
    QCOMPARE(sortedLines(run.out), status == 2 ? QStringList { QString() } : out);
    // An expected message is compared as a prefix, because more text such as the usage or a detail
    // may follow it. An expected silence is compared exactly.
    if (err.isEmpty())
        QCOMPARE(QString::fromUtf8(run.err), QString());
    else
        QVERIFY2(QString::fromUtf8(run.err).startsWith(err), run.err.constData());
}

void TestSurveyCommand::preflight_data()
{
    QTest::addColumn<QStringList>("arguments"); // the folder is added
    QTest::addColumn<int>("status");
    QTest::addColumn<QStringList>("names"); // of the documents listed, sorted
    using L = QStringList;
    // Pairs by position with documents below: the problem at index i is the one that documents[i]
    // was built to have. Both lists must be changed together.
    const L problems = { "hidden-layers", "duplicate-names", "duplicate-ids", "no-composite",
        "empty-layers", "missing-links" };
    const L documents
        = { "hidden.psd", "twins.psd", "ids.psd", "flat.psd", "blank.psd", "linked.psd" };
    // Each row expects exactly one document, so it also proves that the other documents do not
    // show that problem. Status 3 comes from --fail-if-any finding that one.
    for (int i = 0; i < problems.size(); ++i) {
        QTest::addRow("%s", qPrintable(problems[i]))
            << L { "--problem", problems[i], "--fail-if-any" } << 3 << L { documents[i] };
    }
    // Naming two problems lists a document that has either of them. The names are in sorted order,
    // not in the order of the problems.
    QTest::newRow("any of two problems")
        << L { "--problem", "no-composite,empty-layers" } << 0 << L { "blank.psd", "flat.psd" };
    // Checks clean.psd against the joined list of all six problems; since no row is left,
    // --fail-if-any gives 0.
    QTest::newRow("a clean document passes every check")
        << L { "--problem", problems.join(','), "--name", "clean", "--fail-if-any" } << 0 << L {};
    QTest::newRow("depth") << L { "--depth", "16,32" } << 0 << L { "deep16.psd" };
    // The lower limit is inclusive, as the documents are exactly 350 ppi. flat.psd at 72 falls
    // below it, and deep16.psd stores no resolution.
    QTest::newRow("resolution from")
        << L { "--resolution", "350:" } << 0
        << L { "blank.psd", "clean.psd", "hidden.psd", "ids.psd", "linked.psd", "twins.psd" };
    // A document that does not say is left out of any range.
    QTest::newRow("resolution up to") << L { "--resolution", ":72.00" } << 0 << L { "flat.psd" };
    QTest::newRow("profile") << L { "--profile", "Japan" } << 0 << L { "deep16.psd" };
    // Logo lies inside the group Brand, so this option finds it and the plain --layer of the next
    // row does not.
    QTest::newRow("layer at any depth")
        << L { "--layer-anywhere", "Logo" } << 0 << L { "deep16.psd" };
    QTest::newRow("layer at the top only") << L { "--layer", "Logo" } << 0 << L {};
    // The two options add big.psb and UPPER.PSD to the eight documents of a plain survey. Sorting
    // puts capitals before small letters, so UPPER.PSD comes first.
    QTest::newRow("psb and any case")
        << L { "--include-psb", "--ignore-case" } << 0
        << L { "UPPER.PSD", "big.psb", "blank.psd", "clean.psd", "deep16.psd", "flat.psd",
               "hidden.psd", "ids.psd", "linked.psd", "twins.psd" };
    QTest::newRow("psb") << L { "--include-psb", "--name", "b" } << 0
                         << L { "big.psb", "blank.psd" };
    // --ignore-case widens the file extension but not --name: every other document has a small p
    // in .psd, and still a capital P selects UPPER.PSD alone.
    QTest::newRow("case") << L { "--ignore-case", "--name", "P" } << 0 << L { "UPPER.PSD" };
    // Values the command must refuse: a problem and a depth it does not know, a resolution without
    // a colon, one that is no number, and one with three decimals, where 72.00 above is accepted.
    for (const auto& [option, value] : std::vector<std::pair<const char*, const char*>> {
             { "--problem", "hidden" }, { "--depth", "12" }, { "--resolution", "72" },
             { "--resolution", "7x:" }, { "--resolution", "72.001:" } })
        QTest::addRow("%s %s", option, value) << L { option, value } << 2 << L {};
}

// Documents made to have each problem, and the new filters, through the real
// command; the rows are read as JSON, which every option combines with.
void TestSurveyCommand::preflight()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QStringList, names);
    // The stream operator appends to the fetched copy of the list, so the row's own options come
    // first and the folder last.
    const Run run = survey(arguments << QStringLiteral("--format=json")
                                     << m_tree.filePath(QStringLiteral("preflight")));
    QCOMPARE(run.status, status);
    // A refused command line prints no rows, so there is nothing to compare.
    if (status != 2)
        QCOMPARE(jsonNames(run.out), names);
}

// --details writes every property and the tree nested as the groups are;
// --links adds the linked files; TSV gains the document-level columns.
void TestSurveyCommand::preflightDetails()
{
    const QString folder = m_tree.filePath(QStringLiteral("preflight"));
    // The name filter leaves one document, so the row at index 0 is the one wanted.
    const Run json
        = survey({ "--format=json", "--details", "--links", "--name", "deep16", folder });
    QCOMPARE(json.status, 0);
    const QJsonObject row = QJsonDocument::fromJson(json.out).array().at(0).toObject();
    // A missing key would give Undefined, which does not equal Null, so this demands that the key
    // is written and its value null: unknown, not zero.
    QCOMPARE(row.value("resolution"), QJsonValue(QJsonValue::Null));
    QCOMPARE(row.value("icc_profile").toString(), QStringLiteral("Japan Color 2001 Coated"));
    QCOMPARE(row.value("composite"), QJsonValue(QJsonValue::Null));
    // Background, Brand and Logo: a group counts as a layer of its own and nested ones are
    // included.
    QCOMPARE(row.value("layer_count").toInt(), 3);
    QCOMPARE(row.value("file_size").toInteger(),
        QFileInfo(folder + QStringLiteral("/deep16.psd")).size());
    // The time must be UTC to the second, marked with a Z, so it does not depend on the machine's
    // time zone.
    QVERIFY(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ$"))
                .match(row.value("modified").toString())
                .hasMatch());
    // A document that does not say whether it has a composite is not charged with no-composite.
    QCOMPARE(row.value("problems").toArray(), QJsonArray());
    QCOMPARE(row.value("links").toArray(), QJsonArray());
    // Two entries at the top, in the order the document was built with; Logo must appear under
    // Brand and not beside it.
    const QJsonArray tree = row.value("tree").toArray();
    QCOMPARE(tree.size(), 2);
    QCOMPARE(tree.at(0).toObject().value("name").toString(), QStringLiteral("Background"));
    const QJsonObject brand = tree.at(1).toObject();
    QCOMPARE(brand.value("kind").toString(), QStringLiteral("group"));
    QCOMPARE(brand.value("blend_mode").toString(), QStringLiteral("pass"));
    const QJsonArray children = brand.value("children").toArray();
    QCOMPARE(children.size(), 1);
    const QJsonObject logo = children.at(0).toObject();
    QCOMPARE(logo.value("name").toString(), QStringLiteral("Logo"));
    // A plain layer carries the same keys as a group, children included, so a reader of the JSON
    // need not test for them.
    for (const char* key : { "kind", "visible", "effective_visible", "opacity", "fill_opacity",
             "blend_mode", "clipped", "mask", "vector_mask", "color_label", "id", "children" })
        QVERIFY2(logo.contains(QLatin1String(key)), key);

    // The file URL in the document comes out as a plain path, and found is false because nothing
    // exists there.
    const Run linked = survey({ "--format=json", "--links", "--name", "linked", folder });
    const QJsonArray links
        = QJsonDocument::fromJson(linked.out).array().at(0).toObject().value("links").toArray();
    QCOMPARE(links.size(), 1);
    QCOMPARE(links.at(0).toObject().value("name").toString(), QStringLiteral("gone.png"));
    QCOMPARE(links.at(0).toObject().value("path").toString(), QStringLiteral("/nowhere/gone.png"));
    QCOMPARE(links.at(0).toObject().value("found").toBool(), false);

    // Here the same details go to the flat format, where the extra columns are appended so that
    // the positions of the first eleven stay the same.
    const Run tsv = survey({ "--details", "--name", "flat", folder });
    const QStringList lines = QString::fromUtf8(tsv.out).split(QLatin1Char('\n'));
    QVERIFY2(lines.at(0).endsWith(QStringLiteral(
                 "\tchannels\tresolution\ticc_profile\tcomposite\tlayer_count\tfile_size\t"
                 "modified\tproblems")),
        qPrintable(lines.at(0)));
    // Read from left to right: resolution with two decimals, an empty cell for the absent ICC
    // profile, composite no, and a layer count of 1.
    QVERIFY2(lines.at(1).contains(QStringLiteral("\t72.00\t\tno\t1\t")), qPrintable(lines.at(1)));
    // The problems column is last, and flat.psd has a single problem, so the line ends with its
    // name.
    QVERIFY2(lines.at(1).endsWith(QStringLiteral("\tno-composite")), qPrintable(lines.at(1)));
}

// Bytes that are not UTF-8 in a file name come out replaced, in the path and
// the name, and the document is still read.
void TestSurveyCommand::invalidUtf8FileName()
{
    // Uses a folder of its own, so the odd name does not turn up in the rows that other tests
    // expect from the shared tree.
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    // The path is built as bytes because a QString cannot carry the lone 0xFF. The escape ends at
    // the m, which is not a hexadecimal digit; a letter from a to f there would become part of it.
    const std::string path = QFile::encodeName(folder.path()).toStdString() + "/na\xFFme.psd";
    QVERIFY(stratavue::testing::writePsdFile(path, document(3, 2, 2)));
    const Run run = survey({ QStringLiteral("--format=json"), folder.path() });
    QCOMPARE(run.status, 0);
    // EF BF BD is the UTF-8 form of U+FFFD, the replacement character, and it must stand in both
    // the path and the name.
    QVERIFY2(run.out.contains("/na\xEF\xBF\xBDme.psd\",\"name\":\"na\xEF\xBF\xBDme.psd\""),
        run.out.constData());
    // QTemporaryDir cannot name the file to remove it.
    QCOMPARE(std::remove(path.c_str()), 0);
}

// A copy of the command beside a config.ini that chose Japanese speaks
// Japanese to the person; its rows stay as scripts expect them.
void TestSurveyCommand::speaksTheWindowsLanguage()
{
    const QString catalogue
        = QStringLiteral(STRATAVUE_BINARY_DIR "/program/locales/ja/LC_MESSAGES/Stratavue.mo");
    if (!QFileInfo::exists(catalogue))
        QSKIP("this build makes no catalogues (STRATAVUE_FORMATS_ONLY)");
    // The command is copied out of the build tree so that the config.ini written here cannot
    // change the language of the runs in the other tests.
    QTemporaryDir program;
    QVERIFY(program.isValid());
    const QString command = program.filePath(QStringLiteral("stratavue-survey"));
    QVERIFY(QFile::copy(kCommand, command));
    // Repeats the layout of the build's program folder, with the catalogue under locales/ beside
    // the executable.
    QVERIFY(QDir(program.path()).mkpath(QStringLiteral("locales/ja/LC_MESSAGES")));
    QVERIFY(QFile::copy(
        catalogue, program.filePath(QStringLiteral("locales/ja/LC_MESSAGES/Stratavue.mo"))));
    QFile config(program.filePath(QStringLiteral("config.ini")));
    QVERIFY(config.open(QIODevice::WriteOnly));
    config.write("[Default]\nsoft_lang = ja\ncurrent_folder = \n");
    // Closing flushes the text to disk; the command started below has to find it there.
    config.close();

    // The sentence and the usage heading are translated, while the program name and the option
    // stay as typed.
    const Run wrong = survey({ QStringLiteral("--bogus") }, command);
    QCOMPARE(wrong.status, 2);
    QVERIFY2(wrong.err.startsWith("stratavue-survey: 不明なオプション --bogus\n\n使い方: "),
        wrong.err.constData());

    const Run run = survey({ m_tree.filePath(QStringLiteral("bad")) }, command);
    QCOMPARE(run.status, 1);
    // The mode still reads Grayscale and the flags no, so a script that parses the rows works in
    // whatever language the person chose.
    QVERIFY2(run.out.contains("\tok.psd\t1\t1\tGrayscale\t1\tBackground\tno\tno\t8\t3\n"),
        run.out.constData());
    // Takes the text before the first space, which is the path and its colon. It must come before
    // the translated reason, as it does in English.
    QCOMPARE(QString::fromUtf8(run.err).section(QLatin1Char(' '), 0, 0),
        m_tree.filePath(QStringLiteral("bad/broken.psd:")));
    QVERIFY2(run.err.contains(": Photoshop ドキュメントではありません ("), run.err.constData());
}

// The progress line goes to stderr only when that is a terminal: here a
// pseudo-terminal that script(1) makes. The table above shows stderr empty
// when it is a pipe.
void TestSurveyCommand::progressOnlyOnATerminal()
{
    const QString script = QStandardPaths::findExecutable(QStringLiteral("script"));
    if (script.isEmpty())
        QSKIP("script(1) is not installed");
    // script hands this line to a shell, so both paths are quoted. The rows go to /dev/null, which
    // leaves stderr as the one stream on the terminal.
    const QString line = QStringLiteral("'%1' '%2' >/dev/null")
                             .arg(kCommand, m_tree.filePath(QStringLiteral("good")));
    QProcess process;
    // The option letters ask for no banner, the exit status of the child, and a command to run;
    // the last argument throws the typescript file away. What the pseudo-terminal shows arrives on
    // script's own stdout.
    process.start(script, { QStringLiteral("-qec"), line, QStringLiteral("/dev/null") });
    QVERIFY(process.waitForFinished(-1));
    const QByteArray terminal = process.readAllStandardOutput();
    // Three documents: a.psd, b.psd and c.psd. skip.PSD is not even counted in the total.
    QVERIFY2(terminal.contains("Surveyed 3 of 3 documents"), terminal.constData());
}

// Every corpus document against the values that independent readers agreed
// on; the damaged ones named on stderr.
void TestSurveyCommand::corpusMatchesExpected()
{
    if (skippedWithoutCorpus())
        return;
    const QString corpus = corpusDir();
    QFile expected_file(corpusPath(QStringLiteral("expected.tsv")));
    QVERIFY(expected_file.open(QIODevice::ReadOnly));
    const QStringList expected_lines
        = QString::fromUtf8(expected_file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);

    const Run run = survey({ corpus });
    // The corpus has damaged documents on purpose, so a complete survey of it ends with 1.
    QCOMPARE(run.status, 1);
    QMap<QString, QStringList> rows; // file name -> its TSV cells
    // Drops the header line; skipping empty parts removes the one after the last line feed.
    for (const QString& line :
        QString::fromUtf8(run.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts).mid(1)) {
        const QStringList cells = line.split(QLatin1Char('\t'));
        // A tab or line break in a layer name that was not escaped would change the number of
        // cells, so this checks the escaping on real names too.
        QCOMPARE(cells.size(), 11);
        // The expected table knows documents by file name alone, so two rows with one name could
        // not be told apart.
        QVERIFY2(!rows.contains(cells[1]), qPrintable(cells[1]));
        rows.insert(cells[1], cells);
    }

    int damaged = 0;
    int listed = 0;
    const QStringList columns = expected_lines.first().split(QLatin1Char('\t'));
    // The column is looked up by its heading, so others may be added before it. The check that
    // follows rules out both a missing heading, which gives -1, and the first column, which is the
    // file name.
    const int notes = static_cast<int>(columns.indexOf(QStringLiteral("notes")));
    QVERIFY(notes > 0);
    for (const QString& line : expected_lines.mid(1)) {
        const QStringList cells = line.split(QLatin1Char('\t'));
        const QString& file = cells[0];
        // The survey takes names ending in ".psd" only, as the window does.
        if (!file.endsWith(QLatin1String(".psd")))
            continue;
        // A damaged document has to be absent from the rows and named on stderr with its full
        // path; either one alone is a failure.
        if (cells[notes].startsWith(QLatin1String("damaged"))) {
            ++damaged;
            QVERIFY2(!rows.contains(file), qPrintable(file));
            QVERIFY2(run.err.contains((corpus + "/" + file + ": ").toUtf8()), qPrintable(file));
            continue;
        }
        QVERIFY2(rows.contains(file), qPrintable(file));
        // The lookup is made after contains() has passed. On a missing key operator[] would insert
        // an empty row and spoil the count compared after the loop.
        const QStringList& got = rows[file];
        // colour_mode_number, width, height, layer names (joined by \n as the TSV
        // writes them), hidden.
        QCOMPARE(QStringList({ got[5], got[2], got[3], got[6], got[7] }), cells.mid(1, 5));
        // Depth and channels are required to be filled in but are not compared with a value here.
        QVERIFY(!got[9].isEmpty() && !got[10].isEmpty());
        ++listed;
    }
    // The loop shows that each expected document has a row; equal counts show that there is no row
    // beyond those.
    QCOMPARE(rows.size(), listed);
    // Guards against a table without damaged entries, which would leave that branch untested
    // without a failure.
    QVERIFY(damaged > 0);
}

// name -> what a survey says of it.
using ByName = QMap<QString, QStringList>;

namespace {

// name -> "PROFILE/RULE" or "PROFILE/RULE:layer|layer" for each violation, of
// the rows of a JSON survey.
QMap<QString, QStringList> violationsByName(const QByteArray& json)
{
    // Gives, for example, "house/unique:x|x" for a rule broken by two layers named x, and
    // "live2d/depth" for a rule that names no layers.
    QMap<QString, QStringList> found;
    for (const QJsonValue& row : QJsonDocument::fromJson(json).array()) {
        const QJsonObject object = row.toObject();
        // operator[] creates the entry even when the row has no violations, so the map also
        // records which documents were listed.
        QStringList& list = found[object.value("name").toString()];
        for (const QJsonValue& value : object.value("violations").toArray()) {
            const QJsonObject violation = value.toObject();
            QString text
                = violation.value("profile").toString() + "/" + violation.value("rule").toString();
            QStringList layers;
            for (const QJsonValue& layer : violation.value("layers").toArray())
                layers << layer.toObject().value("name").toString();
            if (!layers.isEmpty())
                text += ":" + layers.join(QLatin1Char('|'));
            list << text;
        }
    }
    return found;
}

// Runs the schema check of a report; false with the reason, or skips.
bool reportValid(const QString& kind, const QString& report, const QString& schema, QString* why)
{
    // Prefers the interpreter in /usr/bin and falls back to whichever python3 the PATH gives.
    const QString python
        = QStandardPaths::findExecutable(QStringLiteral("python3"), { QStringLiteral("/usr/bin") });
    QProcess process;
    process.start(python.isEmpty() ? QStringLiteral("python3") : python,
        { QStringLiteral(STRATAVUE_SOURCE_DIR "/tests/report_schema_check.py"), kind, report,
            QStringLiteral(STRATAVUE_SOURCE_DIR "/tests/schemas/") + schema });
    if (!process.waitForFinished(-1))
        return false;
    *why = QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError());
    // 77 is the usual exit code for a skipped test. Under CI it counts as a failure, so that a
    // missing tool there cannot pass for a valid report.
    if (process.exitCode() == 77) {
        if (qgetenv("CI") == "true")
            return false;
        // The QSKIP macro returns without a value, which does not compile in a function returning
        // bool, so the function behind it is called. Returning true then keeps the caller from
        // adding a failure to the skip.
        QTest::qSkip(qPrintable(*why), __FILE__, __LINE__);
        return true;
    }
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

} // namespace

void TestSurveyCommand::checks_data()
{
    QTest::addColumn<QStringList>("arguments"); // preflight/ and --format=json are added
    QTest::addColumn<int>("status");
    QTest::addColumn<ByName>("violations"); // of the rows listed
    using L = QStringList;
    // initTestCase wrote this file. Its no-hidden rule is an error and its unique rule a warning,
    // and the expected statuses below turn on that difference.
    const QString house = m_tree.filePath(QStringLiteral("profiles/house.ini"));
    const L none;
    // Lets a row write its expectation as pairs. A document paired with an empty list must be
    // listed and break no rule; one that is left out must not be listed.
    const auto rows = [](std::initializer_list<std::pair<const char*, L>> items) {
        QMap<QString, QStringList> map;
        for (const auto& [name, list] : items)
            map.insert(QString::fromUtf8(name), list);
        return map;
    };
    // One document breaking an error rule is enough for status 3. twins.psd breaks only the
    // warning, as the next row shows on its own.
    QTest::newRow("an error rule broken")
        << L { "--check", house } << 3
        << rows({ { "clean.psd", none }, { "hidden.psd", { "house/no-hidden:deep" } },
               { "twins.psd", { "house/unique:x|x" } }, { "ids.psd", none }, { "flat.psd", none },
               { "blank.psd", none }, { "deep16.psd", none }, { "linked.psd", none } });
    QTest::newRow("warnings alone pass") << L { "--check", house, "--name", "twins" } << 0
                                         << rows({ { "twins.psd", { "house/unique:x|x" } } });
    // --problem takes the id of a checked rule as well as the built-in problems, and keeps the
    // documents that break it.
    QTest::newRow("--problem by rule id") << L { "--check", house, "--problem", "no-hidden" } << 3
                                          << rows({ { "hidden.psd", { "house/no-hidden:deep" } } });
    QTest::newRow("--problem by profile and rule") << L { "--check=" + house,
        "--problem=house/unique" } << 0 << rows({ { "twins.psd", { "house/unique:x|x" } } });
    // flat.psd passes the filter through its no-composite problem, which is not a rule, so its
    // list is empty. hidden.psd is filtered out, and its error with it, hence 0.
    QTest::newRow("--problem with rules and problems")
        << L { "--check", house, "--problem", "unique,no-composite" } << 0
        << rows({ { "twins.psd", { "house/unique:x|x" } }, { "flat.psd", none } });
    // The option counts listed rows, not broken rules, so a document without violations still
    // gives 3.
    QTest::newRow("--fail-if-any still counts") << L { "--check", house, "--name", "clean",
        "--fail-if-any" } << 3 << rows({ { "clean.psd", none } });
    // hidden.psd breaks an error rule in the same folder, but the name filter removes it, so it
    // does not affect the status.
    QTest::newRow("documents filtered out do not count")
        << L { "--check", house, "--name", "clean" } << 0 << rows({ { "clean.psd", none } });
    // One --check can mix shipped ids and files, separated by commas. deep16.psd breaks two live2d
    // rules, with its 16-bit depth and its print profile, and none of the house rules.
    QTest::newRow("a shipped profile by id, beside a file") << L { "--check", "live2d," + house,
        "--name", "deep16" } << 3 << rows({ { "deep16.psd", { "live2d/depth", "live2d/srgb" } } });
}

// Documents made to keep or break the rules, through the real command.
void TestSurveyCommand::checks()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(ByName, violations);
    const Run run = survey(arguments << QStringLiteral("--format=json")
                                     << m_tree.filePath(QStringLiteral("preflight")));
    // preflight/ has no damaged document, so a message here would be a complaint about the profile
    // or the options.
    QVERIFY2(run.err.isEmpty(), run.err.constData());
    QCOMPARE(run.status, status);
    QCOMPARE(violationsByName(run.out), violations);
}

// TSV and CSV gain a column of rule ids; JSON names each layer's place in the
// tree. An unreadable document beside an error broken: 3 wins over 1; with
// warnings only, 1 stands.
void TestSurveyCommand::checkColumns()
{
    const QString house = m_tree.filePath(QStringLiteral("profiles/house.ini"));
    const QString folder = m_tree.filePath(QStringLiteral("preflight"));
    // The letter i selects hidden, twins, ids and linked: rows with an error, with a warning and
    // without violations in one run.
    const Run tsv = survey({ "--check", house, "--name", "i", folder });
    const QStringList lines = sortedLines(tsv.out);
    QVERIFY2(lines.contains(
                 QStringLiteral("path\tname\twidth\theight\tcolor_mode\tcolor_mode_number\tlayers\t"
                                "hidden\tpsb\tdepth\tchannels\tviolations")),
        tsv.out.constData());
    QVERIFY2(std::any_of(lines.begin(), lines.end(),
                 [](const QString& line) {
                     // The cell holds the rule's id alone; layer names are left to the JSON.
                     return line.contains("/hidden.psd\t") && line.endsWith("\thouse/no-hidden");
                 }),
        tsv.out.constData());
    // A document that breaks nothing keeps the column: the line ends with the channel count, a tab
    // and an empty cell.
    QVERIFY(std::any_of(lines.begin(), lines.end(),
        [](const QString& line) { return line.contains("/ids.psd\t") && line.endsWith("\t3\t"); }));
    const Run csv
        = survey({ "--check", "live2d," + house, "--format", "csv", "--name", "deep16", folder });
    // Two ids in one cell are joined by a comma, so CSV has to quote the cell. It is the last of
    // the record, so the line end follows directly.
    QVERIFY2(csv.out.contains(",\"live2d/depth,live2d/srgb\"\r\n"), csv.out.constData());

    const Run json = survey({ "--check", house, "--format", "json", "--name", "twins", folder });
    const QJsonObject violation = QJsonDocument::fromJson(json.out)
                                      .array()
                                      .at(0)
                                      .toObject()
                                      .value("violations")
                                      .toArray()
                                      .at(0)
                                      .toObject();
    QCOMPARE(violation.value("severity").toString(), QStringLiteral("warning"));
    QCOMPARE(violation.value("text").toString(), QStringLiteral("Names unique among siblings."));
    const QJsonArray layers = violation.value("layers").toArray();
    QCOMPARE(layers.size(), 2);
    // The tree is G, x, x: the twins are its second and third nodes.
    QCOMPARE(layers.at(0).toObject().value("index").toInt(), 1);
    // Indexes start at 0 and run through the whole tree with a group before its children: G is 0
    // and the two layers are 1 and 2.
    QCOMPARE(layers.at(1).toObject().value("index").toInt(), 2);

    const QString bad = m_tree.filePath(QStringLiteral("bad"));
    // ok.psd, a 1 x 1 grayscale document, breaks an error rule of live2d, and that outranks the
    // unreadable broken.psd.
    QCOMPARE(survey({ "--check", "live2d", bad }).status, 3);
    // ok.psd breaks no error rule of this profile, so the 1 for broken.psd is what remains.
    QCOMPARE(survey({ "--check", "unity-psd-importer", bad }).status, 1);
}

void TestSurveyCommand::badProfiles_data()
{
    QTest::addColumn<QString>("item"); // for --check
    QTest::addColumn<QString>("message"); // after "stratavue-survey: "
    const QString head = QStringLiteral("[Profile]\nid = p\nname = P\n\n");
    // Writes the profile while the table is being built and returns its path, with which the
    // expected message has to begin.
    const auto bad = [&](const char* name, const QString& text) {
        return writeProfile(QString::fromUtf8(name), text.toUtf8());
    };
    const QString wrong_form
        = bad("wrong-form.ini", head + "[r]\nseverity = error\ntext = T\ntest = composite\nno\n");
    QTest::newRow("a line of the wrong form")
        << wrong_form
        << wrong_form + ":9: line is neither a section header nor a 'key = value' line";
    // The message goes on to list all known tests; the expected text stops at the first, since it
    // is compared as a prefix.
    const QString unknown_test
        = bad("unknown-test.ini", head + "[r]\nseverity = error\ntext = T\ntest = colour\n");
    QTest::newRow("an unknown test")
        << unknown_test << unknown_test + ":8: unknown test 'colour' (the tests are: color-mode";
    const QString bad_value = bad(
        "bad-value.ini", head + "[r]\nseverity = error\ntext = T\ntest = width\nrange = 10:x\n");
    QTest::newRow("a bad number") << bad_value
                                  << bad_value
            + ":9: '10:x' is not a range: write MIN:MAX in whole numbers";
    // No test writes a profile of this name. The full path marks it as a file, while the next
    // row's bare word is taken for the id of a shipped profile.
    const QString missing = m_tree.filePath(QStringLiteral("profiles/none.ini"));
    QTest::newRow("a missing file") << missing << missing + ": there is no such file";
    QTest::newRow("an id that comes with nothing")
        << QStringLiteral("livetwod")
        << QStringLiteral("no profile 'livetwod' comes with the program (those that do: live2d, "
                          "live2d-rigging, print-color, print-mono, unity-psd-importer)");
    // Valid taken alone. It fails because it claims the id of house.ini, and the message has to
    // name both files in the order given.
    const QString twin = bad("twin.ini",
        QStringLiteral("[Profile]\nid = house\nname = Twin\n\n[r]\nseverity = error\ntext = "
                       "T\ntest = composite\n"));
    QTest::newRow("two profiles of one id")
        << m_tree.filePath(QStringLiteral("profiles/house.ini")) + "," + twin
        << QStringLiteral("two profiles have the id 'house': ")
            + m_tree.filePath(QStringLiteral("profiles/house.ini")) + " and " + twin;
}

// A profile that cannot be read stops the command before any document is
// surveyed, and says where and what.
void TestSurveyCommand::badProfiles()
{
    QFETCH(QString, item);
    QFETCH(QString, message);
    const Run run = survey({ "--check", item, m_tree.filePath(QStringLiteral("preflight")) });
    QCOMPARE(run.status, 2);
    // Not even the header line may appear, which shows that profiles are read before output
    // begins.
    QCOMPARE(run.out, QByteArray());
    QVERIFY2(QString::fromUtf8(run.err).startsWith(QStringLiteral("stratavue-survey: ") + message),
        run.err.constData());
}

// The reports validate against their schemas and say what the rows say.
void TestSurveyCommand::reports()
{
    QTemporaryDir out;
    QVERIFY(out.isValid());
    const QString junit = out.filePath(QStringLiteral("checks.xml"));
    const QString sarif = out.filePath(QStringLiteral("checks.sarif"));
    const QString house = m_tree.filePath(QStringLiteral("profiles/house.ini"));
    // preflight/ gives eight readable documents; bad/ gives one more and one that cannot be read.
    const QStringList folders
        = { m_tree.filePath(QStringLiteral("preflight")), m_tree.filePath(QStringLiteral("bad")) };
    // --report takes two values, a kind and a file, and the kind may follow an equals sign. Both
    // reports and the JSON rows come from a single run, so they can be compared with one another.
    const Run run = survey(QStringList { "--check", "live2d," + house, "--format", "json",
                               "--report", "junit", junit, "--report=sarif", sarif }
        + folders);
    QCOMPARE(run.status, 3);
    QString why;
    QVERIFY2(reportValid(QStringLiteral("junit"), junit, QStringLiteral("junit-10.xsd"), &why),
        qPrintable(why));
    QVERIFY2(reportValid(
                 QStringLiteral("sarif"), sarif, QStringLiteral("sarif-schema-2.1.0.json"), &why),
        qPrintable(why));

    // Every violation of the rows is one SARIF result, of a rule the driver describes.
    int violations = 0;
    int documents = 0;
    int failing = 0; // documents breaking an error rule, counted once per profile
    for (const QJsonValue& row : QJsonDocument::fromJson(run.out).array()) {
        ++documents;
        // A set, because the JUnit report has one test case per document and profile: breaking two
        // error rules of one profile adds 1 to failing, and breaking only warnings adds 0.
        QSet<QString> profiles;
        for (const QJsonValue& value : row.toObject().value("violations").toArray()) {
            ++violations;
            if (value.toObject().value("severity").toString() == QLatin1String("error"))
                profiles.insert(value.toObject().value("profile").toString());
        }
        failing += static_cast<int>(profiles.size());
    }
    QFile sarif_file(sarif);
    QVERIFY(sarif_file.open(QIODevice::ReadOnly));
    const QJsonObject log_run = QJsonDocument::fromJson(sarif_file.readAll())
                                    .object()
                                    .value("runs")
                                    .toArray()
                                    .at(0)
                                    .toObject();
    // Gathers the rules that the report describes, so that each result can be checked to refer to
    // one of them.
    QSet<QString> rule_ids;
    for (const QJsonValue& rule :
        log_run.value("tool").toObject().value("driver").toObject().value("rules").toArray())
        rule_ids.insert(rule.toObject().value("id").toString());
    QVERIFY(rule_ids.contains(QStringLiteral("live2d/color-mode")));
    QVERIFY(rule_ids.contains(QStringLiteral("house/no-hidden")));
    const QJsonArray results = log_run.value("results").toArray();
    // Counts every violation, warnings included, unlike the failures of the JUnit report further
    // down.
    QCOMPARE(results.size(), violations);
    // Without this flag the detailed checks in the loop would pass unnoticed if the result were
    // missing.
    bool hidden_found = false;
    for (const QJsonValue& value : results) {
        const QJsonObject result = value.toObject();
        QVERIFY(rule_ids.contains(result.value("ruleId").toString()));
        const QString uri = result.value("locations")
                                .toArray()
                                .at(0)
                                .toObject()
                                .value("physicalLocation")
                                .toObject()
                                .value("artifactLocation")
                                .toObject()
                                .value("uri")
                                .toString();
        // Three slashes mean an absolute path on the local machine, without a host name.
        QVERIFY2(uri.startsWith(QStringLiteral("file:///")), qPrintable(uri));
        if (result.value("ruleId").toString() == QLatin1String("house/no-hidden")) {
            hidden_found = true;
            QVERIFY(uri.endsWith(QStringLiteral("/preflight/hidden.psd")));
            QCOMPARE(result.value("level").toString(), QStringLiteral("error"));
            // The message is the rule's text followed by the layer's place, written from the
            // outermost group inwards.
            QCOMPARE(result.value("message").toObject().value("text").toString(),
                QStringLiteral("No hidden layers. Layer: G / deep"));
        }
    }
    QVERIFY(hidden_found);
    const QJsonArray notifications = log_run.value("invocations")
                                         .toArray()
                                         .at(0)
                                         .toObject()
                                         .value("toolExecutionNotifications")
                                         .toArray();
    // One notification, for broken.psd. It belongs to the run and not to a profile, so it is not
    // repeated for the second one.
    QCOMPARE(notifications.size(), 1);

    // JUnit: a test case per document and profile, unreadable ones as errors.
    QFile junit_file(junit);
    QVERIFY(junit_file.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&junit_file);
    int cases = 0;
    int failures = 0;
    int errors = 0;
    // Only opening tags are counted, so an element with a separate closing tag still counts once.
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("testcase"))
            ++cases;
        else if (xml.name() == QLatin1String("failure"))
            ++failures;
        else if (xml.name() == QLatin1String("error"))
            ++errors;
    }
    // The loop also ends when the reader meets malformed XML, and the counts would then be
    // partial, so this comes before they are compared.
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    // Two profiles were checked, and the 1 is broken.psd, which has no JSON row. With nine
    // readable documents that makes 2 * (9 + 1) = 20 cases.
    QCOMPARE(cases, 2 * (documents + 1));
    QCOMPARE(failures, failing);
    // broken.psd is an error once under each of the two profiles.
    QCOMPARE(errors, 2);
}

// The shipped profiles on real documents against an independent reading of
// the same facts (tests/profile_expectations.tsv says how it was made).
void TestSurveyCommand::shippedProfilesOnCorpus()
{
    if (skippedWithoutCorpus())
        return;
    QFile table(QStringLiteral(STRATAVUE_SOURCE_DIR "/tests/profile_expectations.tsv"));
    QVERIFY(table.open(QIODevice::ReadOnly));
    QMap<QString, QStringList> expected;
    for (const QString& line : QString::fromUtf8(table.readAll()).split(QLatin1Char('\n'))) {
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const QStringList cells = line.split(QLatin1Char('\t'));
        // The file name, then one cell of rule ids for each of the three profiles.
        QCOMPARE(cells.size(), 4);
        // Makes an entry even for a file that should break no rule, to match the survey, which
        // lists such documents too.
        QStringList& list = expected[cells[0]];
        const QStringList profiles = { "live2d", "print-color", "print-mono" };
        // Cell 0 is the file name, so profile p is found in cell p + 1.
        for (int p = 0; p < profiles.size(); ++p) {
            for (const QString& rule : cells[p + 1].split(QLatin1Char(','), Qt::SkipEmptyParts))
                list << profiles[p] + "/" + rule;
        }
    }
    // The profiles are named in the same order as in the table, because the lists of violations
    // are compared in order.
    const Run run
        = survey({ "--check", "live2d,print-color,print-mono", "--format", "json", corpusDir() });
    // The damaged documents are named on stderr, but a broken error rule wins.
    QCOMPARE(run.status, 3);
    QVERIFY(!run.err.isEmpty());
    QMap<QString, QStringList> found;
    for (const QJsonValue& row : QJsonDocument::fromJson(run.out).array()) {
        QStringList& list = found[row.toObject().value("name").toString()];
        for (const QJsonValue& value : row.toObject().value("violations").toArray()) {
            const QJsonObject violation = value.toObject();
            list << violation.value("profile").toString() + "/"
                    + violation.value("rule").toString();
        }
    }
    // Compares the set of documents as well as their rules: a document present on one side alone
    // is a failure even when its list is empty.
    QCOMPARE(found, expected);
}

// Runs the tests with a QCoreApplication, so no display is needed. The .moc file is included below
// because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestSurveyCommand)
#include "test_survey_command.moc"
