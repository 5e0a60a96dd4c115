/*
 * Checks a directory walk against real temporary folders filled with files, links and a pipe. The
 * walk hands its callback one step per listed folder: the path, then the names of its folders and
 * of its other entries. Small helpers collect those steps, turn them into Qt lists and sets for
 * comparison, and build a second, independent account of the same tree. The tests cover order,
 * links, folders that cannot be opened, unusable starts, path joining and early stopping. Each
 * test builds its own temporary tree, so none relies on another having run.
 */
#include "analysis/directory_walk.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QStringList>
#include <QTemporaryDir>
#include <QtTest>

#include <set>
#include <string>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

using stratavue::WalkStep;

namespace {

// Each step is copied out of the callback, so the result stays usable after the walk. An empty
// result means that no step was reported at all.
std::vector<WalkStep> walk(const std::string& top)
{
    std::vector<WalkStep> steps;
    stratavue::walkDirectory(top, [&](const WalkStep& step) { steps.push_back(step); });
    return steps;
}

QStringList pathsOf(const std::vector<WalkStep>& steps)
{
    QStringList paths;
    for (const auto& step : steps) {
        paths << QString::fromStdString(step.path);
    }
    return paths;
}

QStringList toList(const std::vector<std::string>& names)
{
    QStringList list;
    for (const auto& name : names) {
        list << QString::fromStdString(name);
    }
    return list;
}

// Drops the order for checks that must not depend on the file system. Duplicates vanish too, so a
// name reported twice shows only in the list comparisons. The named list is needed because both
// iterators must come from the same container.
QSet<QString> toSet(const std::vector<std::string>& names)
{
    const QStringList list = toList(names);
    return QSet<QString>(list.begin(), list.end());
}

// The names of a folder exactly as the file system lists them.
std::vector<std::string> listingOf(const std::string& path)
{
    std::vector<std::string> names;
    // A folder that cannot be opened gives an empty list, the same as an empty folder.
    if (DIR* dir = opendir(path.c_str())) {
        while (const dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") {
                names.push_back(name);
            }
        }
        closedir(dir);
    }
    return names;
}

// Paths are compared character by character. The pointer leads into the given vector, so it holds
// only while that vector lives and is not changed; nullptr means the walk reported no such folder.
const WalkStep* stepAt(const std::vector<WalkStep>& steps, const std::string& path)
{
    for (const auto& step : steps) {
        if (step.path == path) {
            return &step;
        }
    }
    return nullptr;
}

// A failed check here records the failure but returns only from this helper, not from the test
// that called it.
void makeFile(const QString& path)
{
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    file.write("x");
}

// The target is stored as given and a relative one is resolved from the link's own folder, so ".."
// in mid/up means the top folder. The target need not exist.
void makeLink(const QString& target, const QString& link)
{
    QVERIFY2(symlink(target.toLocal8Bit().constData(), link.toLocal8Bit().constData()) == 0,
        qPrintable(link));
}

// What the walk must report, built recursively from the real listings and
// from what this test knows it created.
void expectedWalk(const std::string& path, const std::string& relative,
    const std::set<std::string>& realFolders, const std::set<std::string>& linkedFolders,
    std::vector<WalkStep>* out)
{
    WalkStep step { path, {}, {} };
    for (const auto& name : listingOf(path)) {
        // Entries are keyed by their path below the top: "a" found in "mid" becomes "mid/a", while
        // a name in the top folder stays bare.
        const std::string entry = relative.empty() ? name : relative + "/" + name;
        const bool folder = realFolders.count(entry) > 0 || linkedFolders.count(entry) > 0;
        (folder ? step.folders : step.files).push_back(name);
    }
    // Added before the recursion, so a folder comes ahead of everything below it.
    out->push_back(step);
    for (const auto& name : step.folders) {
        const std::string entry = relative.empty() ? name : relative + "/" + name;
        // Linked folders were listed above but are not entered; following "loop" would lead back
        // to the same folder again and again.
        if (realFolders.count(entry) > 0) {
            expectedWalk(path + "/" + name, entry, realFolders, linkedFolders, out);
        }
    }
}

} // namespace

class TestDirectoryWalk : public QObject {
    Q_OBJECT

private slots:
    void walksTopDownInListingOrder()
    {
        QTemporaryDir tmp;
        QVERIFY(tmp.isValid());
        const QString top = tmp.path();
        QDir dir(top);

        // Created out of alphabetical order: whether the file system lists by
        // creation, its reverse or a hash, a sorting walk would almost surely differ.
        for (const char* folder :
            { "zeta", "zeta/inner", "alpha", "mid", "empty", "mid/b", "mid/a" }) {
            QVERIFY(dir.mkpath(folder));
        }
        for (const char* file : { "b.psd", "A.txt", "c", "zeta/z1.psd", "zeta/inner/i1.psd",
                 "alpha/a1", "mid/m2", "mid/m1", "mid/a/deep.psd" }) {
            makeFile(top + "/" + file);
        }
        makeLink("zeta", top + "/link-to-zeta");
        makeLink(".", top + "/loop");
        makeLink("..", top + "/mid/up");
        makeLink("b.psd", top + "/link-to-file");
        makeLink("missing-target", top + "/broken");
        // A pipe is neither a folder nor a regular file, and the walk has to report it among the
        // files.
        QVERIFY(mkfifo((top + "/pipe").toLocal8Bit().constData(), 0600) == 0);

        const std::set<std::string> realFolders { "zeta", "zeta/inner", "alpha", "mid", "empty",
            "mid/b", "mid/a" };
        const std::set<std::string> linkedFolders { "link-to-zeta", "loop", "mid/up" };
        std::vector<WalkStep> expected;
        // This listing and the walk read the same folders separately, so the tree must stay
        // unchanged between them for their orders to agree.
        expectedWalk(top.toStdString(), "", realFolders, linkedFolders, &expected);

        const std::vector<WalkStep> steps = walk(top.toStdString());

        // Compared first because a mismatch ends the test here, which keeps expected[i] within
        // range in the loop below.
        QCOMPARE(pathsOf(steps), pathsOf(expected));
        for (std::size_t i = 0; i < steps.size(); ++i) {
            QCOMPARE(toList(steps[i].folders), toList(expected[i].folders));
            QCOMPARE(toList(steps[i].files), toList(expected[i].files));
        }

        // The same facts stated without the help of the listing: links to
        // folders are folders that are never entered, every other link is a file.
        const WalkStep* root = stepAt(steps, top.toStdString());
        QVERIFY(root != nullptr);
        QCOMPARE(toSet(root->folders),
            QSet<QString>({ "zeta", "alpha", "mid", "empty", "link-to-zeta", "loop" }));
        QCOMPARE(toSet(root->files),
            QSet<QString>({ "b.psd", "A.txt", "c", "link-to-file", "broken", "pipe" }));
        // Seven real folders and the top make eight steps; the three links to folders add none.
        QCOMPARE(steps.size(), realFolders.size() + 1);
        QCOMPARE(pathsOf(steps).front(), top);
        const QStringList paths = pathsOf(steps);
        // zeta holds a single folder, so inner must follow it directly whatever the listing order.
        QCOMPARE(paths.indexOf(top + "/zeta/inner"), paths.indexOf(top + "/zeta") + 1);
        const int mid = paths.indexOf(top + "/mid");
        QVERIFY(mid > 0);
        // Either of the two may come first, hence the sets. value() gives an empty string past the
        // end, so a short walk fails the comparison instead of reading out of range.
        QCOMPARE(QSet<QString>({ paths.value(mid + 1), paths.value(mid + 2) }),
            QSet<QString>({ top + "/mid/a", top + "/mid/b" }));
    }

    void foldersThatCannotBeOpenedAreSkipped()
    {
        QTemporaryDir tmp;
        QVERIFY(tmp.isValid());
        const std::string top = tmp.path().toStdString();
        QDir dir(tmp.path());
        for (const char* folder : { "first", "gone", "gone/below", "last" }) {
            QVERIFY(dir.mkpath(folder));
        }

        // The folder disappears between its parent's listing and its own turn,
        // which fails its opening for every user, root included.
        std::vector<WalkStep> steps;
        stratavue::walkDirectory(top, [&](const WalkStep& step) {
            // The top's step already carries the names of its folders, so "gone" is removed after
            // being listed and before being entered.
            if (step.path == top) {
                QDir(tmp.path() + "/gone").removeRecursively();
            }
            steps.push_back(step);
        });

        // The top, first and last remain; neither gone nor gone/below gives a step.
        QCOMPARE(steps.size(), std::size_t { 3 });
        QVERIFY(toList(steps.front().folders).contains("gone"));
        QVERIFY(stepAt(steps, top + "/first") != nullptr);
        QVERIFY(stepAt(steps, top + "/last") != nullptr);
        QVERIFY(stepAt(steps, top + "/gone") == nullptr);
    }

    void unreadableFolderIsSkipped()
    {
        QTemporaryDir tmp;
        QVERIFY(tmp.isValid());
        const std::string top = tmp.path().toStdString();
        QDir dir(tmp.path());
        for (const char* folder : { "open", "locked", "locked/inside" }) {
            QVERIFY(dir.mkpath(folder));
        }
        const std::string locked = top + "/locked";
        QVERIFY(chmod(locked.c_str(), 0) == 0);
        // Gives the mode back on every way out, including a failed check or a skip. Being declared
        // after tmp, it is destroyed first, so the temporary folder can then be cleaned up.
        struct Restore {
            std::string path;
            ~Restore() { chmod(path.c_str(), 0700); }
        } restore { locked };

        if (DIR* probe = opendir(locked.c_str())) {
            closedir(probe);
            QSKIP("A folder with mode 000 can still be opened here (running as root?), so an "
                  "unreadable folder cannot be made; the skipping itself is covered by "
                  "foldersThatCannotBeOpenedAreSkipped.");
        }

        const std::vector<WalkStep> steps = walk(top);
        // Only the top and "open" give steps. The locked folder is still named in its parent's
        // step, but nothing inside it is reached.
        QCOMPARE(pathsOf(steps).size(), 2);
        QVERIFY(toList(steps.front().folders).contains("locked"));
        QVERIFY(stepAt(steps, top + "/open") != nullptr);

        QVERIFY(walk(locked).empty());
    }

    void startThatCannotBeListedGivesNothing_data()
    {
        QTest::addColumn<QString>("start"); // relative to a fresh temporary folder
        QTest::addColumn<bool>("absolute");

        QTest::newRow("missing folder") << "no-such-folder" << false;
        QTest::newRow("a file") << "file.psd" << false;
        QTest::newRow("a path through a file") << "file.psd/below" << false;
        QTest::newRow("a broken link") << "broken" << false;
        QTest::newRow("empty path") << "" << true;
    }

    void startThatCannotBeListedGivesNothing()
    {
        QFETCH(QString, start);
        QFETCH(bool, absolute);

        QTemporaryDir tmp;
        QVERIFY(tmp.isValid());
        makeFile(tmp.path() + "/file.psd");
        makeLink("nowhere", tmp.path() + "/broken");

        // A start marked absolute is used as it stands; the others are placed in the fresh folder,
        // beside the file and the broken link just made.
        const QString path = absolute ? start : tmp.path() + "/" + start;
        QVERIFY(walk(path.toStdString()).empty());
    }

    void pathsAreJoinedWithoutNormalising_data()
    {
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QString>("firstFolder"); // the sub-folder's path after the temporary one

        QTest::newRow("plain") << ""
                               << "/s";
        QTest::newRow("trailing separator doubles") << "/"
                                                    << "//s";
        QTest::newRow("dot component kept") << "/."
                                            << "/./s";
    }

    // Each path is the parent's path, a slash and the name, with nothing cleaned up: a start of
    // "T/" gives "T//s" and then "T//s/t". Every folder has one child at most, so the whole list
    // can be compared in order.
    void pathsAreJoinedWithoutNormalising()
    {
        QFETCH(QString, suffix);
        QFETCH(QString, firstFolder);

        QTemporaryDir tmp;
        QVERIFY(tmp.isValid());
        QVERIFY(QDir(tmp.path()).mkpath("s/t"));

        const QString start = tmp.path() + suffix;
        const QString sub = tmp.path() + firstFolder;
        QCOMPARE(pathsOf(walk(start.toStdString())), QStringList({ start, sub, sub + "/t" }));
    }

    void stopsWhenAsked_data()
    {
        QTest::addColumn<int>("stop_after");
        QTest::newRow("before the start folder") << 0;
        QTest::newRow("after two folders") << 2;
    }

    void stopsWhenAsked()
    {
        QFETCH(int, stop_after);
        QTemporaryDir tmp;
        QVERIFY(tmp.isValid());
        QVERIFY(QDir(tmp.path()).mkpath("a/b/c/d"));
        std::vector<WalkStep> steps;
        // The last argument is asked whether to stop, and it judges by the steps collected so far.
        // With 0 it is true from the outset, so not even the start is reported; with 2 the walk
        // ends after "a" and never reports "a/b".
        stratavue::walkDirectory(
            tmp.path().toStdString(), [&](const WalkStep& step) { steps.push_back(step); },
            [&] { return steps.size() >= static_cast<std::size_t>(stop_after); });
        // Cuts the list to the steps allowed: none for 0, both for 2. A larger count in a new row
        // would need more paths here.
        const QStringList expected
            = QStringList({ tmp.path(), tmp.path() + "/a" }).mid(0, stop_after);
        QCOMPARE(pathsOf(steps), expected);
    }
};

// Runs the tests without a GUI application. The moc output is included below because the Q_OBJECT
// class is defined in a source file, not a header.
QTEST_GUILESS_MAIN(TestDirectoryWalk)
#include "test_directory_walk.moc"
