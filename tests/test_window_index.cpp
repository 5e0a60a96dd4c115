// The window's surveys through the survey index: after a tree has changed in
// any way, a Launch that answers the unchanged documents from the index gives
// the table a survey without it gives, cell for cell, and the status bar says
// the list is current; the index can be turned off in view.ini; a damaged
// index is set aside and said so once, and the table is still right.
#include "app/instances.h"
#include "gui_session.h"
#include "psd_writer.h"
#include "window/main_window.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QStatusBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

using stratavue::testing::document;
using stratavue::testing::layer;

namespace {

// Every cell of the rows shown, row by row.
QStringList tableCells()
{
    QStringList cells;
    const QAbstractItemModel* model = resultsView()->model();
    if (model == nullptr)
        return cells;
    for (int row = 0; row < model->rowCount(); ++row) {
        QStringList line;
        for (int column = 0; column < model->columnCount(); ++column)
            line << model->index(row, column).data().toString();
        cells << line.join(QLatin1Char('\t'));
    }
    return cells;
}

QString documentsTip()
{
    const auto* label = ::window->statusBar()->findChild<QLabel*>(QStringLiteral("documents"));
    return label == nullptr ? QString() : label->toolTip();
}

// Where the windows of this process keep the index: the test session's own
// cache folder, or on Windows the user's local application data.
QString indexFile()
{
#ifdef Q_OS_WIN
    return QDir(qEnvironmentVariable("LOCALAPPDATA"))
        .filePath(QStringLiteral("Stratavue/index.sqlite"));
#else
    return QDir(qEnvironmentVariable("XDG_CACHE_HOME"))
        .filePath(QStringLiteral("stratavue/index.sqlite"));
#endif
}

// Every file below folder made an hour old: the index trusts a stored
// document only once its time is older than the survey's start by more than
// a file system's clock steps, and these were all written a moment ago.
bool ageFiles(const QString& folder)
{
    const QDateTime hour_ago = QDateTime::currentDateTime().addSecs(-3600);
    QDirIterator files(folder, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (!file.open(QIODevice::ReadWrite)
            || !file.setFileTime(hour_ago, QFileDevice::FileModificationTime))
            return false;
    }
    return true;
}

bool writeText(const QString& path, const QByteArray& text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

// What one window saw of folder: its cells, the documents label's tooltip and
// the status bar's message once the Launch is done.
struct Launched {
    bool ok = false;
    QStringList cells;
    QString tip;
    QString message;
};

Launched launchOnce(const QString& folder, bool index)
{
    Launched seen;
    StartedWindow program({},
        WindowOptions()
            .config([&folder](const QString&) {
                return ProgramDirectory::defaultConfig(QStringLiteral("en"), folder);
            })
            .viewSettings(index ? QByteArray() : QByteArray("[Index]\nenabled = false\n")));
    if (!program.started())
        return seen;
    seen.ok = program.launch();
    seen.cells = tableCells();
    seen.tip = documentsTip();
    seen.message = ::window->statusBar()->currentMessage();
    return seen;
}

} // namespace

class TestWindowIndex : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void sameTableAfterChanges_data();
    void sameTableAfterChanges();
    void turnedOff();
    void damagedIndexSetAside();

private:
    QTemporaryDir m_trees;
};

void TestWindowIndex::initTestCase()
{
    QVERIFY(m_trees.isValid());
}

void TestWindowIndex::sameTableAfterChanges_data()
{
    using Change = std::function<bool(const QDir&)>;
    QTest::addColumn<Change>("change");
    QTest::addColumn<int>("unchanged"); // answered from the index at the second Launch
    QTest::addColumn<int>("read");

    QTest::newRow("nothing") << Change([](const QDir&) { return true; }) << 4 << 0;
    QTest::newRow("a document changed") << Change([](const QDir& tree) {
        return writeDocument(tree.filePath(QStringLiteral("a.psd")),
            document(3, 640, 480, { layer("Changed"), layer("Grown") }));
    }) << 3 << 1;
    QTest::newRow("a document added") << Change([](const QDir& tree) {
        return writeDocument(tree.filePath(QStringLiteral("sub/new.psd")), document(4, 9, 9));
    }) << 4 << 1;
    QTest::newRow("a document removed")
        << Change([](const QDir& tree) { return QFile::remove(tree.filePath("b.psd")); }) << 3 << 0;
    QTest::newRow("a document renamed") << Change([](const QDir& tree) {
        return QFile::rename(tree.filePath("b.psd"), tree.filePath("renamed.psd"));
    }) << 3 << 1;
    QTest::newRow("a folder added") << Change([](const QDir& tree) {
        return tree.mkpath(QStringLiteral("later/deep"))
            && writeDocument(tree.filePath(QStringLiteral("later/deep/x.psd")), document(3, 5, 5));
    }) << 4 << 1;
    QTest::newRow("a folder removed") << Change([](const QDir& tree) {
        return QDir(tree.filePath(QStringLiteral("sub"))).removeRecursively();
    }) << 2 << 0;
}

void TestWindowIndex::sameTableAfterChanges()
{
    QFETCH(std::function<bool(const QDir&)>, change);
    QFETCH(int, unchanged);
    QFETCH(int, read);

    const QDir tree(m_trees.filePath(QString::fromLatin1(QTest::currentDataTag())));
    QVERIFY(tree.mkpath(QStringLiteral("sub")));
    QVERIFY(writeDocument(tree.filePath("a.psd"), document(3, 100, 50, { layer("Top", true) })));
    QVERIFY(writeDocument(tree.filePath("b.psd"), document(4, 200, 80)));
    QVERIFY(writeDocument(tree.filePath("sub/c.psd"), document(1, 30, 30)));
    QVERIFY(writeDocument(tree.filePath("sub/d.psd"), document(3, 40, 40, { layer("D") })));
    QVERIFY(ageFiles(tree.path()));

    const Launched first = launchOnce(tree.path(), true);
    QVERIFY(first.ok);
    QCOMPARE(first.cells.size(), 4);
    QVERIFY2(first.tip.contains(
                 QStringLiteral("The list is current: 0 unchanged, from the index; 4 read")),
        qPrintable(first.tip));

    QVERIFY(change(tree));
    const Launched again = launchOnce(tree.path(), true);
    QVERIFY(again.ok);
    QVERIFY2(again.message.isEmpty(), qPrintable(again.message));
    QVERIFY2(again.tip.contains(
                 QStringLiteral("The list is current: %1 unchanged, from the index; %2 read")
                     .arg(unchanged)
                     .arg(read)),
        qPrintable(again.tip));

    const Launched without = launchOnce(tree.path(), false);
    QVERIFY(without.ok);
    QCOMPARE(again.cells, without.cells);
}

void TestWindowIndex::turnedOff()
{
    const QDir tree(m_trees.filePath(QStringLiteral("off")));
    QVERIFY(tree.mkpath(QStringLiteral(".")));
    QVERIFY(writeDocument(tree.filePath("a.psd"), document(3, 10, 10)));
    QFile::remove(indexFile());

    const Launched seen = launchOnce(tree.path(), false);
    QVERIFY(seen.ok);
    QCOMPARE(seen.cells.size(), 1);
    QVERIFY(!QFileInfo::exists(indexFile()));
    QVERIFY(seen.message.isEmpty());
    QVERIFY2(!seen.tip.contains(QStringLiteral("from the index")), qPrintable(seen.tip));
}

void TestWindowIndex::damagedIndexSetAside()
{
    const QDir tree(m_trees.filePath(QStringLiteral("damaged")));
    QVERIFY(tree.mkpath(QStringLiteral(".")));
    QVERIFY(writeDocument(tree.filePath("a.psd"), document(3, 10, 10, { layer("L") })));
    QVERIFY(writeDocument(tree.filePath("b.psd"), document(4, 20, 10)));
    QVERIFY(ageFiles(tree.path()));
    QVERIFY(launchOnce(tree.path(), true).ok);
    QVERIFY(QFileInfo::exists(indexFile()));

    QVERIFY(writeText(indexFile(), QByteArray(4096, 'x')));
    const Launched damaged = launchOnce(tree.path(), true);
    QVERIFY(damaged.ok);
    QVERIFY2(damaged.message.contains(QStringLiteral("set aside")), qPrintable(damaged.message));
    QVERIFY2(damaged.tip.contains(damaged.message), qPrintable(damaged.tip));
    const Launched without = launchOnce(tree.path(), false);
    QCOMPARE(damaged.cells, without.cells);
    // Told once: the index made anew answers the next Launch.
    const Launched next = launchOnce(tree.path(), true);
    QVERIFY2(next.message.isEmpty(), qPrintable(next.message));
    QVERIFY2(next.tip.contains(QStringLiteral("The list is current: 2 unchanged")),
        qPrintable(next.tip));
    QCOMPARE(next.cells, without.cells);
}

QTEST_MAIN(TestWindowIndex)
#include "test_window_index.moc"
