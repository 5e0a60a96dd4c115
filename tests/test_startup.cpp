/*
 * Checks what the program does with its settings, message catalogues and style sheet as it starts,
 * in two ways. Some tests copy the built executable into a temporary program directory, run it as
 * a separate process with the user's folder redirected, and judge it by the files it leaves, its
 * exit status and its error output. The others open a Session inside the test process and read the
 * global settings objects and the window. In both, the folders have to be arranged before the
 * start, and listings taken before it are compared with listings taken afterwards, so a stray or
 * missing file shows. The process helpers report failures with QtTest macros, which return from
 * the helper alone, so a test that must not go on asks currentTestFailed() after the call.
 */
#include "analysis/results_display_abstract_table.h"
#include "app/instances.h"
#include "app/mo_catalog.h"
#include "app/setup_settings.h"
#include "app/view_settings.h"
#include "gui_session.h"
#include "psd_writer.h"
#include "window/main_window.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <csignal>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#ifndef Q_OS_WIN
#include <sys/resource.h>
#endif

namespace {

// STRATAVUE_BINARY_DIR has to be defined by the build as a string literal, because it is joined to
// "/program" by literal concatenation.
const QString built_program = QStringLiteral(STRATAVUE_BINARY_DIR "/program");
#ifdef Q_OS_WIN
const QString program_name = QStringLiteral("stratavue.exe");
#else
const QString program_name = QStringLiteral("stratavue");
#endif

// Hidden and system entries are listed too, so a temporary file left behind by a rewrite shows
// even under a dotted name. Sorting by name lets two listings be compared directly. A path that is
// no folder gives an empty list.
QStringList entriesOf(const QString& directory)
{
    return QDir(directory).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// A file that cannot be opened reads as empty, the same as an empty file. The wait in
// settingsPerUser relies on this: until the user's file exists, the result simply differs from the
// text waited for.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Replaces what the file held and makes no folders, so callers create the parent first. The file
// is closed on return, so a program started afterwards finds the bytes in place.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        && file.write(bytes) == bytes.size();
}

// The variable that names the folder under which a user's settings go, and
// the folder the program makes in it.
#ifdef Q_OS_WIN
const char* const user_folder_variable = "APPDATA";
const QString user_settings_folder = QStringLiteral("Stratavue");
#else
const char* const user_folder_variable = "XDG_CONFIG_HOME";
const QString user_settings_folder = QStringLiteral("stratavue");
#endif

// Gives a file or folder back the permissions it had, so that its temporary
// folder can be removed.
class RestorePermissions {
public:
    // Create it before changing the permissions, since it records the ones in force at that
    // moment, and after the object that owns the temporary folder, so that it is destroyed first
    // and the folder can still be removed.
    explicit RestorePermissions(QString path)
        : m_path(std::move(path)), m_permissions(QFile::permissions(m_path))
    {
    }
    ~RestorePermissions() { QFile::setPermissions(m_path, m_permissions); }
    RestorePermissions(const RestorePermissions&) = delete;
    RestorePermissions& operator=(const RestorePermissions&) = delete;

private:
    // Declared before m_permissions because members are initialised in this order and the
    // permissions are read through m_path, the constructor's argument having been moved from by
    // then.
    QString m_path;
    QFileDevice::Permissions m_permissions;
};

// The file an installed program's folder holds.
const QString per_user_marker = QStringLiteral("settings-per-user");

// Points the user's configuration folder of this process somewhere else for
// as long as it lives.
class UserFolderVariable {
public:
    // Has to exist before a Session is opened and outlive it. The environment belongs to the whole
    // process, so two of these objects may only be nested, never overlap in another order.
    explicit UserFolderVariable(const QString& folder)
        : m_had(qEnvironmentVariableIsSet(user_folder_variable))
        , m_before(qgetenv(user_folder_variable))
    {
        qputenv(user_folder_variable, QDir::toNativeSeparators(folder).toLocal8Bit());
    }
    ~UserFolderVariable()
    {
        if (m_had)
            qputenv(user_folder_variable, m_before);
        else
            qunsetenv(user_folder_variable);
    }
    UserFolderVariable(const UserFolderVariable&) = delete;
    UserFolderVariable& operator=(const UserFolderVariable&) = delete;

private:
    // Tells a variable that was unset from one that was set but empty; qgetenv() gives an empty
    // array for both, and the destructor has to restore them differently.
    bool m_had;
    QByteArray m_before;
};

// A program directory holding a copy of the built executable: the program
// finds its data beside its own resolved path, so a link would not do.
class InstalledProgram {
public:
    // A missing executable or a failed copy ends the whole test run through qFatal(), so a test
    // that gets an object has a program to start. The config text is in place before the program
    // is copied beside it.
    explicit InstalledProgram(const QByteArray& config) : m_directory(config)
    {
        const QString source = built_program + QLatin1Char('/') + program_name;
        if (!QFile::exists(source))
            qFatal("the program has not been built: %s", qPrintable(source));
        if (!QFile::copy(source, executable()))
            qFatal("cannot copy the program into %s", qPrintable(path()));
        // Keeps the source's permissions and adds the owner's read and execute bits, without which
        // the copy might not start.
        QFile::setPermissions(
            executable(), QFile::permissions(source) | QFile::ExeOwner | QFile::ReadOwner);
    }

    const ProgramDirectory& directory() const { return m_directory; }
    QString path() const { return m_directory.path(); }
    QString executable() const { return path() + QLatin1Char('/') + program_name; }
    QString filePath(const QString& relative) const { return path() + QLatin1Char('/') + relative; }
    // Has to be called before the program is started. The text differs from what
    // viewSettingsBesideConfig writes into the same file, so the tests count on its name and not
    // on its content.
    bool markInstalled() const
    {
        return writeFile(filePath(per_user_marker), "installed for several users\n");
    }

    // The user's configuration folder as the started program sees it: a
    // folder of the test's own, so that no start touches the real one.
    QString userFolder() const { return m_user_folder; }
    // Call it before prepareProcess(), which copies the path into the process environment; a later
    // change would move userConfigPath() but not the folder the program sees.
    void setUserFolder(const QString& folder) { m_user_folder = folder; }
    // With the user folder /tmp/u this gives /tmp/u/stratavue/config.ini outside Windows. Both
    // arguments go into one arg() call, so a '%1' or '%2' inside the folder's path is not taken
    // for a placeholder.
    QString userConfigPath() const
    {
        return QStringLiteral("%1/%2/config.ini").arg(m_user_folder, user_settings_folder);
    }

    // Sets everything up but does not start the process, so a caller can still add to it, as
    // settingsCannotBeWritten does with a child process modifier.
    void prepareProcess(QProcess* process) const
    {
        // Begins with the test's own environment, so that library paths and the like carry over,
        // and then overrides single variables.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(
            QLatin1String(user_folder_variable), QDir::toNativeSeparators(m_user_folder));
        // The survey index of a Launch goes there too.
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), m_user_folder);
        // Lets the program create its windows on a machine without a display.
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // Qt's own notes about the offscreen screen are no part of the program's report.
        environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("*.warning=false"));
        process->setProcessEnvironment(environment);
        process->setProgram(executable());
        // Somewhere else, so nothing depends on the working directory.
        process->setWorkingDirectory(QDir::tempPath());
    }

private:
    ProgramDirectory m_directory;
    // Owns the folder on disk and removes it at the end, even after setUserFolder() has pointed
    // the program elsewhere. It has to be declared before m_user_folder, whose initialiser reads
    // its path.
    QTemporaryDir m_user;
    QString m_user_folder = m_user.path();
};

// The initial values describe a program that never started: finished is false, and the other
// fields then carry no meaning. That is why verifyRefused looks at finished before anything else.
struct Outcome {
    bool finished = false;
    int exit_code = 0;
    QProcess::ExitStatus exit_status = QProcess::NormalExit;
    QByteArray error_output;
};

// Runs a start that must fail: the program is expected to end by itself.
Outcome runToEnd(QProcess& process)
{
    // The process must have been through prepareProcess() already; otherwise it has no program to
    // run and would see the user's real folders.
    process.start();
    Outcome outcome;
    if (!process.waitForStarted(30000))
        return outcome;
    // A generous limit only so that a hang fails the test instead of stalling it.
    outcome.finished = process.waitForFinished(30000);
    // After a kill, finished stays false and so marks the hang. The second wait lets the process
    // end, so that whatever it had written to its error output can still be collected below.
    if (!outcome.finished) {
        process.kill();
        process.waitForFinished(10000);
    }
    outcome.exit_code = process.exitCode();
    outcome.exit_status = process.exitStatus();
    outcome.error_output = process.readAllStandardError();
    return outcome;
}

} // namespace

// QtTest runs the private slots in the order they are declared, and before each test it calls the
// slot of the same name ending in _data for its rows. A helper has to stay out of the slots
// section, or it would be run as a test.
class TestStartup : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void settingsRewrittenAtStart_data();
    void settingsRewrittenAtStart();
    void settingsReplacedAtomically();
    void refusesToStart_data();
    void refusesToStart();
    void settingsCannotBeWritten_data();
    void settingsCannotBeWritten();
    void settingsPerUser_data();
    void settingsPerUser();
    void perUserSettingsRefused_data();
    void perUserSettingsRefused();
    void viewSettingsBesideConfig_data();
    void viewSettingsBesideConfig();

    void languageAtStart_data();
    void languageAtStart();
    void folderValueRead_data();
    void folderValueRead();
    void launchScansFolderWithPercentSign();
    void closingWindowLeavesSettingsAlone();

private:
    // Starts the program, waits until it has rewritten its settings beside it
    // and is still running a while later, then stops it (it has no quit option).
    void runUntilUp(const InstalledProgram& program);
    // The same, waiting until started() holds instead.
    void runUntil(const InstalledProgram& program, const std::function<bool()>& started);
    // The program ended by itself with a one-line report that names the file at path.
    void verifyRefused(const Outcome& outcome, const QString& path);

    // Loaded once by initTestCase. languageAtStart_data already needs it while it builds its rows,
    // so it cannot be loaded inside the test itself.
    stratavue::mo::Catalog m_japanese;
};

void TestStartup::initTestCase()
{
    std::string error;
    // A failure here makes QtTest skip all the test functions, so none of them compares against an
    // empty catalogue.
    QVERIFY2(loadBuiltCatalog(QStringLiteral("ja"), &m_japanese, &error), error.c_str());
}

void TestStartup::runUntilUp(const InstalledProgram& program)
{
    const QString config = program.directory().configPath();
#ifdef Q_OS_WIN
    // Windows replaces no file that is open, so learning the file's identity,
    // which opens it, would make the program's rewrite fail; its modification
    // time is read without opening it.
    const QDateTime before = QFileInfo(config).lastModified();
    QVERIFY(before.isValid());
    const auto replaced = [&] { return QFileInfo(config).lastModified() != before; };
#else
    // The identity is compared rather than the text because a rewrite can produce the very bytes
    // that were there, as in settingsReplacedAtomically. It has to be read before the program
    // starts.
    const quint64 before = fileIdentity(config);
    // Zero stands for an identity that could not be read. With it as the starting value, the first
    // successful reading would pass for a rewrite.
    QVERIFY(before != 0);
    const auto replaced = [&] { return fileIdentity(config) != before; };
#endif
    runUntil(program, replaced);
}

// Polls started() while events are processed and also stops waiting when the program ends, so an
// early failure is reported at once and not after the full limit. A failure returns from this
// method only, so callers with further steps check for it.
void TestStartup::runUntil(const InstalledProgram& program, const std::function<bool()>& started)
{
    QProcess process;
    program.prepareProcess(&process);
    process.start();
    QVERIFY2(process.waitForStarted(30000), qPrintable(process.errorString()));
    const auto stop = [&process] {
#ifdef Q_OS_WIN
        // terminate() asks the process's windows to close, and on the offscreen
        // platform it has none.
        process.kill();
        process.waitForFinished(10000);
#else
        // Asks politely first and kills only after ten seconds without an end. Waiting in both
        // cases means the program no longer touches its files when this method returns, so callers
        // can read them.
        process.terminate();
        if (!process.waitForFinished(10000)) {
            process.kill();
            process.waitForFinished(10000);
        }
#endif
    };
    // A generous limit only so that a hang fails the test instead of stalling it.
    if (!QTest::qWaitFor(
            [&] { return started() || process.state() == QProcess::NotRunning; }, 60000)) {
        // Has to come before QFAIL, which returns from the method and would leave the program
        // running.
        stop();
        QFAIL("the program kept running without reaching the state waited for");
    }
    // Still running a second later: start-up went on past the settings file
    // into the event loop instead of failing. waitForFinished() is false for a
    // program that had already ended.
    const bool ended = process.state() == QProcess::NotRunning || process.waitForFinished(1000);
    if (ended) {
        QFAIL(qPrintable(QStringLiteral("the program ended on its own (status %1): %2")
                             .arg(process.exitCode())
                             .arg(QString::fromLocal8Bit(process.readAllStandardError()))));
    }
    stop();
}

// Each row pairs the config.ini found at the start with the exact bytes expected afterwards. The
// written form has lower-case keys, " = " between key and value, and a blank line after every
// section, the last one included.
void TestStartup::settingsRewrittenAtStart_data()
{
    QTest::addColumn<QByteArray>("config");
    QTest::addColumn<QByteArray>("written");

    // Lines that begin with '#' or ';' are dropped, but the same signs later in a line belong to
    // the value. So "CURRENT_FOLDER   :   /srv/pictures # part..." becomes "current_folder =
    // /srv/pictures # part...", with the spaces around the ':' gone.
    QTest::newRow("comments, ':' and mixed-case keys, further section")
        << QByteArray("# Stratavue settings\n"
                      "; kept by hand\n"
                      "\n"
                      "[Default]\n"
                      "Soft_Lang: en\n"
                      "CURRENT_FOLDER   :   /srv/pictures # part of the value ; too\n"
                      "\n"
                      "[Recent]\n"
                      "Zeta=last\n"
                      "alpha : first\n")
        << QByteArray("[Default]\n"
                      "soft_lang = en\n"
                      "current_folder = /srv/pictures # part of the value ; too\n"
                      "\n"
                      "[Recent]\n"
                      "zeta = last\n"
                      "alpha = first\n"
                      "\n");
    // An indented line continues the value above it. Four spaces come back as one tab, so the kind
    // of indent is not kept, only the line break and the text.
    QTest::newRow("continuation lines") << QByteArray("[Default]\n"
                                                      "soft_lang = en\n"
                                                      "current_folder = /srv/pictures\n"
                                                      "[Notes]\n"
                                                      "text = first line\n"
                                                      "    second line\n"
                                                      "\tthird line\n"
                                                      "after = x\n")
                                        << QByteArray("[Default]\n"
                                                      "soft_lang = en\n"
                                                      "current_folder = /srv/pictures\n"
                                                      "\n"
                                                      "[Notes]\n"
                                                      "text = first line\n"
                                                      "\tsecond line\n"
                                                      "\tthird line\n"
                                                      "after = x\n"
                                                      "\n");
    // Values go back unexpanded. Written expanded, the last line would hold "/srv/100%/pics %2",
    // whose single '%' signs the next start would refuse.
    QTest::newRow("'%%' and a reference kept as written")
        << QByteArray("[Default]\n"
                      "base=/srv/100%%\n"
                      "soft_lang=ja\n"
                      "current_folder=%(base)s/pics %%2\n")
        << QByteArray("[Default]\n"
                      "base = /srv/100%%\n"
                      "soft_lang = ja\n"
                      "current_folder = %(base)s/pics %%2\n"
                      "\n");
    // Sections keep the order they were read in, so [Default] is not moved to the front. An empty
    // value keeps the space after its '=', and a section without keys is still written.
    QTest::newRow("Default after another section, CRLF line ends, empty section")
        << QByteArray(
               "[Other]\r\nk = v\r\n[Default]\r\nsoft_lang = en\r\ncurrent_folder =\r\n[Empty]\r\n")
        << QByteArray(
               "[Other]\nk = v\n\n[Default]\nsoft_lang = en\ncurrent_folder = \n\n[Empty]\n\n");
    // Codes are compared exactly; an unknown one is written back as read.
    for (const char* code : { "fr", "EN", "" }) {
        // The key is given in capitals so that the rewrite changes something: SOFT_LANG becomes
        // soft_lang while the code EN stays EN.
        QTest::addRow("soft_lang '%s'", code)
            << QByteArray("[Default]\nSOFT_LANG=") + code + "\ncurrent_folder=/srv\n"
            << QByteArray("[Default]\nsoft_lang = ") + code + "\ncurrent_folder = /srv\n\n";
    }
}

void TestStartup::settingsRewrittenAtStart()
{
    QFETCH(QByteArray, config);
    QFETCH(QByteArray, written);

    const InstalledProgram program(config);
    runUntilUp(program);
    // The program has been stopped by now, so this reads the finished file and cannot meet a
    // rewrite halfway.
    QCOMPARE(program.directory().readConfig(), written);
    // A folder the program can write keeps the settings: the user's folder stays empty.
    QCOMPARE(entriesOf(program.userFolder()), QStringList());
}

void TestStartup::settingsReplacedAtomically()
{
    // Already in written form: only the file's identity can show the rewrite.
    const QByteArray config
        = ProgramDirectory::defaultConfig(QStringLiteral("en"), QStringLiteral("/srv"));
    const InstalledProgram program(config);
    // Listed before the start, so a temporary file that the rewrite left beside config.ini would
    // show as an extra entry in the comparison at the end.
    const QStringList entries = entriesOf(program.path());
    const quint64 before = fileIdentity(program.directory().configPath());

    runUntilUp(program);

    QCOMPARE(program.directory().readConfig(), config);
    // A new identity under the same name means the file was swapped for another one and not
    // overwritten in place.
    QVERIFY(fileIdentity(program.directory().configPath()) != before);
    QCOMPARE(entriesOf(program.path()), entries);
}

// Each row must make the program end by itself, name the file at fault and leave the folder's
// listing as it was. The rows differ in how config.ini or another file is spoiled.
void TestStartup::refusesToStart_data()
{
    QTest::addColumn<QByteArray>("config");
    QTest::addColumn<QString>("arrangement");
    QTest::addColumn<QString>("named"); // the file the report names, relative
    QTest::addColumn<int>("line"); // 0: the report names no line
    QTest::addColumn<QByteArray>("config_after");

    const QString config_ini = QStringLiteral("config.ini");
    // Passes the text as both input and expected result, because a config.ini that is refused has
    // to stay as it was, byte for byte.
    const auto broken = [&](const char* name, const QByteArray& text, int line) {
        QTest::newRow(name) << text << QString() << config_ini << line << text;
    };
    broken("duplicate section",
        "[Default]\nsoft_lang = en\ncurrent_folder = \n\n[Default]\nx = 1\n", 5);
    broken("duplicate key, other case",
        "[Default]\nsoft_lang = en\nSoft_Lang = ja\ncurrent_folder = \n", 3);
    broken("duplicate key in a further section",
        "[Default]\nsoft_lang = en\ncurrent_folder = \n[Other]\na = 1\nA: 2\n", 6);
    broken("key before the first section", "# note\nsoft_lang = en\n[Default]\ncurrent_folder = \n",
        2);
    broken(
        "line without delimiter", "[Default]\nsoft_lang = en\ncurrent_folder = \nstray words\n", 4);
    // Unlike keys, section names are compared with their case, so [default] does not supply the
    // required section. The error concerns something absent, hence no line number.
    broken("section 'default'", "[default]\nsoft_lang = en\ncurrent_folder = \n", 0);
    broken("empty file", "", 0);
    broken("no soft_lang", "[Default]\ncurrent_folder = \n", 0);
    // A required key is looked for in [Default] alone; the same key in [Other] does not stand in
    // for it.
    broken("current_folder only in another section",
        "[Default]\nsoft_lang = en\n[Other]\ncurrent_folder = /srv\n", 0);
    broken("stray '%' in soft_lang", "[Default]\nsoft_lang = e%n\ncurrent_folder = \n", 0);
    // A literal '%' has to be doubled, so "/srv/100%" is refused where "/srv/100%%" would be read
    // as /srv/100%.
    broken("stray '%' in current_folder", "[Default]\nsoft_lang = en\ncurrent_folder = /srv/100%\n",
        0);
    broken("reference to a missing key",
        "[Default]\nsoft_lang = en\ncurrent_folder = %(base)s/pics\n", 0);

    // Not in written form, so a rewrite before the failure would show.
    const QByteArray hand_written("[Default]\nSoft_Lang: ja\ncurrent_folder=/srv\n");
    // The empty config_after stands for a config.ini that cannot be read back. That no file was
    // created in its place is shown by the folder listing.
    QTest::newRow("no settings file")
        << QByteArray() << QStringLiteral("no config") << config_ini << 0 << QByteArray();
    QTest::newRow("settings file is a folder")
        << QByteArray() << QStringLiteral("config folder") << config_ini << 0 << QByteArray();
    // The settings still being hand-written afterwards shows that the catalogues are read before
    // config.ini is rewritten.
    QTest::newRow("damaged Japanese catalogue")
        << hand_written << QStringLiteral("garbage ja")
        << QStringLiteral("locales/ja/LC_MESSAGES/Stratavue.mo") << 0 << hand_written;
    // The settings ask for Japanese here, so this row also shows that a damaged English catalogue
    // stops the start whichever language is chosen.
    QTest::newRow("empty English catalogue")
        << hand_written << QStringLiteral("empty en")
        << QStringLiteral("locales/en/LC_MESSAGES/Stratavue.mo") << 0 << hand_written;
    // The sheet is read after the settings were rewritten and the window shown.
    QTest::newRow("no style sheet")
        << hand_written << QStringLiteral("no style") << QStringLiteral("style.qss") << 0
        << QByteArray("[Default]\nsoft_lang = ja\ncurrent_folder = /srv\n\n");
}

void TestStartup::refusesToStart()
{
    QFETCH(QByteArray, config);
    QFETCH(QString, arrangement);
    QFETCH(QString, named);
    QFETCH(int, line);
    QFETCH(QByteArray, config_after);

    const InstalledProgram program(config);
    const QString config_path = program.directory().configPath();
    // Hides the file-level writeFile within this test: it takes a path relative to the program
    // folder and checks the result itself.
    const auto writeFile = [&](const QString& relative, const QByteArray& bytes) {
        QFile file(program.filePath(relative));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(file.write(bytes), bytes.size());
    };
    if (arrangement == QLatin1String("no config")
        || arrangement == QLatin1String("config folder")) {
        // The file has to go in both cases, since a folder cannot be made under a name that is
        // still taken.
        QVERIFY(QFile::remove(config_path));
        if (arrangement == QLatin1String("config folder"))
            QVERIFY(QDir(program.path()).mkdir(QStringLiteral("config.ini")));
    } else if (arrangement == QLatin1String("garbage ja")) {
        writeFile(named, QByteArray("this is no message catalogue, just some text\n").repeated(4));
    } else if (arrangement == QLatin1String("empty en")) {
        writeFile(named, QByteArray());
    } else if (arrangement == QLatin1String("no style")) {
        QVERIFY(QFile::remove(program.filePath(named)));
    }
    // Taken after the arrangement, so the removed file or the new folder is already part of the
    // state that the start must not change.
    const QStringList entries = entriesOf(program.path());

    QProcess process;
    program.prepareProcess(&process);
    const Outcome outcome = runToEnd(process);

    verifyRefused(outcome, program.filePath(named));
    // A failed check in verifyRefused returns from that method only; without this test the
    // remaining checks would run on and add failures of their own.
    if (QTest::currentTestFailed())
        return;
    if (line > 0) {
        QVERIFY2(outcome.error_output.contains(QStringLiteral("line %1").arg(line).toUtf8()),
            outcome.error_output.constData());
    }

    QCOMPARE(program.directory().readConfig(), config_after);
    QCOMPARE(entriesOf(program.path()), entries);
}

void TestStartup::settingsCannotBeWritten_data()
{
    QTest::addColumn<QString>("obstacle");

    QTest::newRow("read-only settings file") << QStringLiteral("file");
#ifndef Q_OS_WIN
    // Stops writes for every user, root included.
    QTest::newRow("no room to write any byte") << QStringLiteral("size limit");
#endif
}

void TestStartup::settingsCannotBeWritten()
{
    QFETCH(QString, obstacle);

    // Not in written form, so a rewrite that did get through would change the bytes, to "soft_lang
    // = en" for one.
    const QByteArray config("[Default]\nSoft_Lang: en\ncurrent_folder=/srv\n");
    const InstalledProgram program(config);
    const QString config_path = program.directory().configPath();
    const QStringList entries = entriesOf(program.path());

    // Placed after the program and before the permissions are changed: it records the original
    // ones and gives them back before the temporary folder is removed.
    const RestorePermissions restore(config_path);

    QProcess process;
    program.prepareProcess(&process);
    if (obstacle == QLatin1String("file")) {
        QVERIFY(QFile::setPermissions(config_path, QFile::ReadOwner | QFile::ReadGroup));
        QFile probe(config_path);
        // Opening for append does not truncate, so the probe leaves the text alone. If it opens,
        // the permissions do not bind this user and the case cannot be arranged.
        if (probe.open(QIODevice::WriteOnly | QIODevice::Append))
            QSKIP("permissions do not stop this user from writing (running as root)");
    } else {
#ifndef Q_OS_WIN
        // Runs in the child between fork and exec, so the limit binds the started program and not
        // the test. Only async-signal-safe calls belong here. An ignored signal stays ignored
        // across exec, whereas a handler function would be lost.
        process.setChildProcessModifier([] {
            // Ignored, a write past the limit fails with EFBIG instead of killing.
            std::signal(SIGXFSZ, SIG_IGN);
            struct rlimit limit { };
            ::getrlimit(RLIMIT_FSIZE, &limit);
            // Lowers the soft limit alone and passes the hard limit back as it was read. The limit
            // applies to regular files, so the report can still go through the pipe of the error
            // output.
            limit.rlim_cur = 0;
            ::setrlimit(RLIMIT_FSIZE, &limit);
        });
#endif
    }

    const Outcome outcome = runToEnd(process);

    // verifyRefused checks the same, but a program that went on running may have changed the file,
    // and this message shows what it then holds.
    QVERIFY2(outcome.finished,
        qPrintable(QStringLiteral("the program did not end by itself; config.ini now holds: \"%1\"")
                       .arg(QString::fromUtf8(program.directory().readConfig()))));
    verifyRefused(outcome, config_path);
    QCOMPARE(program.directory().readConfig(), config);
    QCOMPARE(entriesOf(program.path()), entries);
    // A program folder that can be written keeps the settings even when the
    // file cannot be: they never move to the user's folder.
    QCOMPARE(entriesOf(program.userFolder()), QStringList());
}

// Call it with the outcome of runToEnd() and the path as the program should spell it. Its checks
// return from this method only, so a caller with more to check looks at currentTestFailed() next.
void TestStartup::verifyRefused(const Outcome& outcome, const QString& path)
{
    QVERIFY2(outcome.finished, "the program did not end by itself");
    // Rules out a crash, which could also leave an exit code other than zero and so pass the next
    // check.
    QCOMPARE(outcome.exit_status, QProcess::NormalExit);
    QVERIFY2(outcome.exit_code != 0, outcome.error_output.constData());
    const QString report = QString::fromLocal8Bit(outcome.error_output);
    // Both conditions are needed: "a\nb\n" ends with a line break but has two, and "a" without one
    // was never finished as a line.
    QVERIFY2(report.endsWith(QLatin1Char('\n')) && report.count(QLatin1Char('\n')) == 1,
        qPrintable(QStringLiteral("expected one line, got: ") + report));
    QVERIFY2(report.contains(path), qPrintable(report));
}

void TestStartup::settingsPerUser_data()
{
    QTest::addColumn<QString>("obstacle"); // what keeps the settings from the program folder
    QTest::addColumn<QByteArray>("user_config"); // the user's file before the start; empty: none
    QTest::addColumn<QByteArray>("written");

    // Hand-written, so that only a rewrite after the copy gives the written form.
    const QByteArray hand_written("[Default]\nSoft_Lang: ja\ncurrent_folder=/srv/art\n");
    // This is 52 bytes against 48 for the hand-written text, so on Windows the size alone tells
    // the rewritten file from the fresh copy.
    const QByteArray from_program("[Default]\nsoft_lang = ja\ncurrent_folder = /srv/art\n\n");
    // The user has no file yet, so the one in the program folder serves as the source: its
    // language and folder have to appear in the user's file.
    QTest::newRow("installed folder, first start")
        << QStringLiteral("installed") << QByteArray() << from_program;
    // An existing user's file wins over the program folder's: en and /home/me stay, and nothing of
    // ja or /srv/art is mixed in.
    QTest::newRow("installed folder, the user's own file")
        << QStringLiteral("installed")
        << QByteArray("[Default]\nsoft_lang=en\ncurrent_folder=/home/me\n[Mine]\nK : v\n")
        << QByteArray("[Default]\nsoft_lang = en\ncurrent_folder = /home/me\n\n[Mine]\nk = v\n\n");
    // No marker file is placed here; a program folder that takes no new files has to lead to the
    // same result on its own.
    QTest::newRow("read-only program folder, first start")
        << QStringLiteral("read-only") << QByteArray() << from_program;
}

void TestStartup::settingsPerUser()
{
    QFETCH(QString, obstacle);
    QFETCH(QByteArray, user_config);
    QFETCH(QByteArray, written);

    const QByteArray config("[Default]\nSoft_Lang: ja\ncurrent_folder=/srv/art\n");
    const InstalledProgram program(config);
    if (!user_config.isEmpty()) {
        QVERIFY(QDir(program.userFolder()).mkpath(user_settings_folder));
        QVERIFY(writeFile(program.userConfigPath(), user_config));
    }
    const RestorePermissions restore(program.path());
    if (obstacle == QLatin1String("installed")) {
        QVERIFY(program.markInstalled());
    } else {
        // The execute bits stay, because without them the program could not be reached inside the
        // folder. Only creating and replacing entries is prevented.
        QVERIFY(QFile::setPermissions(program.path(),
            QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup));
        // Tries to create a new file, which is what the folder's permissions govern. If that
        // works, the file is removed again and the row is skipped.
        QFile probe(program.filePath(QStringLiteral("probe")));
        if (probe.open(QIODevice::WriteOnly)) {
            probe.remove();
            QSKIP("permissions do not stop this user from writing (running as root, or on "
                  "Windows, where a read-only folder still takes new files)");
        }
    }
    const QStringList entries = entriesOf(program.path());

#ifdef Q_OS_WIN
    // Windows replaces no file that is open, so reading the file while the
    // program rewrites it would make the rewrite fail: the wait looks at its
    // size alone, which the copy and the rewrite differ in, and the text is
    // compared once the program has stopped.
    const auto rewritten
        = [&] { return QFileInfo(program.userConfigPath()).size() == written.size(); };
#else
    // Waits for the final text and not merely for the file, since the copy in hand-written form
    // comes before the rewrite.
    const auto rewritten = [&] { return readFile(program.userConfigPath()) == written; };
#endif
    runUntil(program, rewritten);
    // If the wait failed, runUntil has already reported why, and comparing the files would only
    // bury that message.
    if (QTest::currentTestFailed())
        return;

    QCOMPARE(readFile(program.userConfigPath()), written);
    // Nothing but config.ini may be in the user's settings folder, which excludes leftovers of
    // both the copy and the rewrite.
    QCOMPARE(entriesOf(QFileInfo(program.userConfigPath()).path()),
        QStringList { QStringLiteral("config.ini") });
    // The program folder's file stays in its hand-written form, so it is only read and can serve
    // the next user's first start unchanged.
    QCOMPARE(program.directory().readConfig(), config);
    QCOMPARE(entriesOf(program.path()), entries);
}

void TestStartup::perUserSettingsRefused_data()
{
    QTest::addColumn<QString>("arrangement");
    QTest::addColumn<bool>("user_file_named"); // else the program folder's config.ini

    // The user has no file either, so there is nothing to copy from, and the report has to name
    // the missing source and not the destination.
    QTest::newRow("no config.ini in the program folder") << QStringLiteral("no config") << false;
    QTest::newRow("the user's folder cannot be made") << QStringLiteral("blocked") << true;
    QTest::newRow("the user's file lacks current_folder")
        << QStringLiteral("broken user file") << true;
}

void TestStartup::perUserSettingsRefused()
{
    QFETCH(QString, arrangement);
    QFETCH(bool, user_file_named);

    // Not const, because the blocked case moves the user folder after construction.
    InstalledProgram program(ProgramDirectory::defaultConfig());
    QVERIFY(program.markInstalled());
    const QByteArray broken("[Default]\nsoft_lang = en\n");
    if (arrangement == QLatin1String("no config")) {
        QVERIFY(QFile::remove(program.directory().configPath()));
    } else if (arrangement == QLatin1String("blocked")) {
        // A file where the folder should be.
        const QString file = program.userFolder() + QStringLiteral("/not a folder");
        QVERIFY(writeFile(file, "x"));
        // The path to report now runs through a plain file, as in ".../not a
        // folder/stratavue/config.ini", under which no folder can be made.
        program.setUserFolder(file);
    } else {
        QVERIFY(QDir(program.userFolder()).mkpath(user_settings_folder));
        QVERIFY(writeFile(program.userConfigPath(), broken));
    }
    const QStringList entries = entriesOf(program.path());
    // In the blocked case the user folder is a file, so this list is empty both before and after
    // the start.
    const QStringList user_entries = entriesOf(program.userFolder());

    QProcess process;
    program.prepareProcess(&process);
    verifyRefused(runToEnd(process),
        user_file_named ? program.userConfigPath() : program.directory().configPath());
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(entriesOf(program.path()), entries);
    QCOMPARE(entriesOf(program.userFolder()), user_entries);
    // A user's file that is refused is kept as it is and not replaced by a copy of the program
    // folder's working one.
    if (arrangement == QLatin1String("broken user file"))
        QCOMPARE(readFile(program.userConfigPath()), broken);
}

void TestStartup::viewSettingsBesideConfig_data()
{
    QTest::addColumn<bool>("installed");

    QTest::newRow("beside the program") << false;
    QTest::newRow("in the user's folder") << true;
}

void TestStartup::viewSettingsBesideConfig()
{
    QFETCH(bool, installed);

    QTemporaryDir user;
    QVERIFY(user.isValid());
    // Set before the session opens, so that the settings folder is worked out from the temporary
    // one, and destroyed after the session has closed.
    const UserFolderVariable variable(user.path());
    const ProgramDirectory directory;
    if (installed)
        QVERIFY(writeFile(directory.path() + QLatin1Char('/') + per_user_marker, "installed\n"));
    const Session session(directory);

    const QString folder = installed ? user.filePath(user_settings_folder) : directory.path();
    // Both sides are made absolute, so the comparison does not depend on how config_path happens
    // to be expressed.
    QCOMPARE(QFileInfo(setup_settings->config_path).absoluteFilePath(),
        QFileInfo(folder + QStringLiteral("/config.ini")).absoluteFilePath());
    QString error;
    // Changing a column's state is what makes the view settings store their file, so the checks
    // below can tell which folder it went to.
    QVERIFY2(
        view_settings->setShown(stratavue::OptionalColumn::Depth, true, &error), qPrintable(error));
    QVERIFY(QFile::exists(folder + QStringLiteral("/view.ini")));
    QCOMPARE(QFile::exists(directory.path() + QStringLiteral("/view.ini")), !installed);
    // For an unmarked folder the user's folder has to be empty; for a marked one it has to hold
    // something. One comparison covers both rows.
    QCOMPARE(entriesOf(user.path()).isEmpty(), !installed);
}

void TestStartup::languageAtStart_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<bool>("japanese_catalogue");
    QTest::addColumn<bool>("japanese_shown");
    QTest::addColumn<QString>("language_name");

    QTest::newRow("ja") << QStringLiteral("ja") << true << true
                        << translated(m_japanese, "Japanese");
    // An absent Japanese catalogue is no error, unlike the damaged one in refusesToStart: the
    // window falls back to the English texts while the setting stays ja.
    QTest::newRow("ja without its catalogue")
        << QStringLiteral("ja") << false << false << QStringLiteral("Japanese");
    QTest::newRow("en") << QStringLiteral("en") << true << false << QStringLiteral("English");
    // For an unknown code the texts are English and the language name is empty, but the code
    // itself is kept. EN counts as unknown too, since codes are compared with their case.
    QTest::newRow("fr") << QStringLiteral("fr") << true << false << QString();
    QTest::newRow("EN") << QStringLiteral("EN") << true << false << QString();
    QTest::newRow("empty") << QString() << true << false << QString();
}

void TestStartup::languageAtStart()
{
    QFETCH(QString, language);
    QFETCH(bool, japanese_catalogue);
    QFETCH(bool, japanese_shown);
    QFETCH(QString, language_name);

    const QByteArray config = ProgramDirectory::defaultConfig(language, QStringLiteral("/srv"));
    const ProgramDirectory directory(config);
    // Has to happen before the session opens, which is when the catalogues are loaded.
    if (!japanese_catalogue)
        directory.removeCatalogue(QStringLiteral("ja"));
    const Session session(directory);

    // Gives the text expected on screen. The source strings are the English texts, so without
    // Japanese they are expected as they stand.
    const auto shown = [&](const char* source) {
        return japanese_shown ? translated(m_japanese, source) : QString::fromUtf8(source);
    };
    // Makes sure the catalogue really changes this text; if it did not, the comparisons below
    // could pass with the window still in English.
    if (japanese_shown)
        QVERIFY(shown("Choose your Folder") != QLatin1String("Choose your Folder"));

    QCOMPARE(setup_settings->current_language_setting, language);
    QCOMPARE(setup_settings->current_language_name, language_name);
    QCOMPARE(window->windowTitle(), shown("Stratavue"));
    QCOMPARE(folderLabel()->text(), shown("Choose your Folder"));
    QCOMPARE(launchButton()->text(), shown("Launch"));
    QTabWidget* tabs = window->file_tab->tabs_widget;
    QCOMPARE(tabs->tabText(0), shown("Filters"));
    QCOMPARE(tabs->tabText(1), shown("App Settings"));
    // The code in force (or the unknown one read) goes back to the file unchanged.
    QCOMPARE(directory.readConfig(), config);
}

void TestStartup::folderValueRead_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QString>("folder");

    // Each "%%" stands for one '%', so the four signs in the next row make two.
    QTest::newRow("'%%'") << QByteArray("/srv/100%%/pics") << QStringLiteral("/srv/100%/pics");
    QTest::newRow("'%%%%'") << QByteArray("/srv/a%%%%b") << QStringLiteral("/srv/a%%b");
    // The reference is replaced by base after its own expansion: "/srv/50%%" becomes /srv/50%, and
    // "/pics" follows.
    QTest::newRow("reference") << QByteArray("%(base)s/pics") << QStringLiteral("/srv/50%/pics");
    QTest::newRow("empty") << QByteArray() << QString();
}

void TestStartup::folderValueRead()
{
    QFETCH(QByteArray, value);
    QFETCH(QString, folder);

    // Already in written form, so the file must come out of the session with the same bytes.
    const QByteArray config
        = "[Default]\nbase = /srv/50%%\nsoft_lang = en\ncurrent_folder = " + value + "\n\n";
    const ProgramDirectory directory(config);
    const Session session(directory);

    QCOMPARE(setup_settings->current_folder, folder);
    // The expanded value lives in memory only. Had it been written back, the reference row would
    // have lost its "%(base)s".
    QCOMPARE(directory.readConfig(), config);
}

void TestStartup::launchScansFolderWithPercentSign()
{
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString folder = root.filePath(QStringLiteral("100% done"));
    QVERIFY(writeDocument(folder + QStringLiteral("/cover.psd"), stratavue::testing::PsdSpec()));

    // defaultConfig writes the sign doubled, as the file must hold it.
    const ProgramDirectory directory(ProgramDirectory::defaultConfig(QStringLiteral("en"), folder));
    // Confirms that the sign is doubled in the file, without which the launch would not exercise
    // the way back to a single '%'.
    QVERIFY(directory.readConfig().contains("100%% done"));
    const Session session(directory);

    MessageBoxSeen seen;
    // Set up before the click, because a modal message box would keep click() from returning until
    // something closed it.
    const auto answer = closeNextMessageBox(&seen);
    launchButton()->click();
    QVERIFY2(!seen.shown, qPrintable(seen.text));
    const QAbstractItemModel* model = resultsView()->model();
    QVERIFY(model != nullptr);
    // Read straight after click(), so the results have to be in the model by the time the launch
    // returns.
    QCOMPARE(model->rowCount(), 1);
    QCOMPARE(model->index(0, 0).data().toString(), QStringLiteral("cover.psd"));
}

void TestStartup::closingWindowLeavesSettingsAlone()
{
    const QByteArray config
        = ProgramDirectory::defaultConfig(QStringLiteral("en"), QStringLiteral("/srv"));
    const ProgramDirectory directory(config);
    const Session session(directory);
    // Read after the session has opened, so a rewrite during the opening is already included and
    // only a later one would change the identity.
    const quint64 written = fileIdentity(directory.configPath());
    const QStringList entries = entriesOf(directory.path());

    // The event loop as start-up runs it; closing the window must end it.
    QSignalSpy last_closed(qApp, &QGuiApplication::lastWindowClosed);
    // Tells the two ways out of the event loop apart: the timer sets it, while an end caused by
    // closing the window leaves it false.
    bool gave_up = false;
    QTimer give_up;
    give_up.setSingleShot(true);
    connect(&give_up, &QTimer::timeout, qApp, [&gave_up] {
        gave_up = true;
        QCoreApplication::quit();
    });
    give_up.start(60000);
    window->show();
    // With a delay of zero the window closes only once exec() is running. Closed earlier, it could
    // not end a loop that had not begun, and the test would wait for the timer.
    QTimer::singleShot(0, window, [] { window->close(); });
    QApplication::exec();
    give_up.stop();

    QVERIFY2(!gave_up, "closing the main window did not end the event loop");
    // One signal shows that the window really closed and that no other visible window was keeping
    // the loop alive.
    QCOMPARE(last_closed.count(), 1);
    QCOMPARE(fileIdentity(directory.configPath()), written);
    QCOMPARE(directory.readConfig(), config);
    QCOMPARE(entriesOf(directory.path()), entries);
}

// With Qt Widgets in use, the macro creates a QApplication before the tests run, which the
// sessions inside this process and qApp depend on. The include below it is needed because a class
// with Q_OBJECT is defined in a source file.
QTEST_MAIN(TestStartup)
#include "test_startup.moc"
