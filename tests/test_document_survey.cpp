// Documents are read by a few threads at once but must reach the table in the
// order of the walk, each with its own result.

#include "analysis/document_survey.h"
#include "psd_writer.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#ifdef Q_OS_LINUX
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>
#endif

using stratavue::testing::document;
using stratavue::testing::layer;

// Builds small trees and lists of documents in temporary folders, then checks what the survey
// functions and the reader hand back. Most tests let the callbacks append to local variables and
// compare those with the expected order once the call has returned, so a lost, doubled or swapped
// result shows as a wrong size or index. The tests of known documents and of listing aside first
// run the plain variant and take its outcome as the reference. The two Linux tests watch the file
// system through inotify to prove that work happens ahead of the caller, which the results alone
// could not show.
class TestDocumentSurvey : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs each private slot as a test, except that a slot ending in _data supplies the
    // rows for the slot of the same name without the ending.
    void keepsOrderAndResults_data();
    void keepsOrderAndResults();
    void stopsWhenAsked_data();
    void stopsWhenAsked();
#ifdef Q_OS_LINUX
    // Linux only, because it learns of the reads through inotify.
    void readsWhilePathsAreAdded();
#endif
    void endsUnconsumed();
    void listsAsideInWalkOrder_data();
    void listsAsideInWalkOrder();
    void answersKnownDocumentsOnOneThread();
#ifdef Q_OS_LINUX
    void listsAheadOfTheCaller();
#endif
};

namespace {

// Folders with documents, others, and a few without any: every folder's
// documents are numbered by their place in a depth-first walk.
void makeTree(const QString& top)
{
    const QDir root(top);
    // mkpath also makes missing parents, so "d" exists without being listed. With the top itself
    // that makes eight folders, the number listsAsideInWalkOrder expects.
    for (const char* folder : { "a", "a/deep", "a/deep/er", "b", "c-empty", "d/e" })
        QVERIFY(root.mkpath(QString::fromLatin1(folder)));
    // A folder's own documents come before those of its subfolders, as a/2.psd comes before
    // a/deep/3.psd. Seven documents in all; the expected counts further down depend on this list.
    for (const char* name : { "top.psd", "a/1.psd", "a/2.psd", "a/deep/3.psd", "a/deep/er/4.psd",
             "b/5.psd", "d/e/6.psd" }) {
        QVERIFY(stratavue::testing::writePsdFile(
            root.filePath(QString::fromLatin1(name)).toStdString(), document(3, 1, 1)));
    }
    // Not a document: a walk that took it in would report eight documents instead of seven.
    QFile other(root.filePath(QStringLiteral("b/notes.txt")));
    QVERIFY(other.open(QIODevice::WriteOnly));
}

// What one walk showed its caller, kept in a form that two walks can be compared by.
struct Walked {
    std::vector<std::string> folders;
    std::vector<std::string> documents;
    // Results consumed so far, and therefore also the index the next result must have.
    std::size_t read = 0;
    bool other_thread = false; // a callback ran elsewhere than on the caller's thread
};

// Recalls every other document it is asked of, and notes what it is told and
// from which threads.
class EveryOtherKnown final : public stratavue::KnownDocuments {
public:
    // The documents of makeTree are one pixel wide, so this width can only come from recall, never
    // from a file.
    static constexpr std::uint32_t kRecalledWidth = 7777;

    // The index of the first new path must equal the number of paths already added, so the batches
    // join without gap or overlap. After a batch of 4, for instance, the next must start at 4.
    void adding(std::size_t first, const std::vector<std::string>& paths) override
    {
        noteThread();
        if (first != added.size())
            out_of_order = true;
        added.insert(added.end(), paths.begin(), paths.end());
    }
    // Even indexes are answered from here, odd ones return false and have to be read. Breaches are
    // noted in flags, since the checking macros return without a value and cannot be used in a
    // function returning bool.
    bool recall(std::size_t document, const std::string& path,
        const std::optional<stratavue::platform::FileStatus>& status,
        stratavue::psd::ReadResult& result) override
    {
        noteThread();
        // The order of the tests matters: the index is checked before the path is looked up, and
        // the status before its size is taken. The size on disk proves that the status belongs to
        // this very path.
        if (document >= added.size() || added[document] != path || !status
            || status->size
                != static_cast<std::uint64_t>(QFileInfo(QString::fromStdString(path)).size()))
            wrong_status = true;
        if (document % 2 == 1)
            return false;
        // Only the width is set; the test still expects the result to count as ok.
        result.document.width = kRecalledWidth;
        return true;
    }
    // Failed results are left out of the list, so a document that could not be read would show as
    // a missing index in the comparison.
    void learn(std::size_t document, const stratavue::psd::ReadResult& result) override
    {
        noteThread();
        if (result.ok())
            learnt.push_back(document);
    }
    // The count doubles as the next expected index: it is compared first and then raised, so the
    // calls must come as 0, 1, 2 and so on, for recalled and read documents alike.
    void handed(std::size_t document) override
    {
        noteThread();
        if (document != handed_count++)
            out_of_order = true;
    }
    void walked(const std::string& top) override
    {
        noteThread();
        walked_tops.push_back(top);
        // Taken at the moment of the call, this shows that all documents of a top were added
        // before the top was reported as walked.
        walked_after.push_back(added.size());
    }

    std::vector<std::string> added;
    std::vector<std::size_t> learnt;
    std::size_t handed_count = 0;
    std::vector<std::string> walked_tops;
    std::vector<std::size_t> walked_after; // documents added when each top was walked
    // The three flags are only ever raised, so a single breach anywhere in the survey is still
    // visible at the end.
    bool out_of_order = false;
    bool wrong_status = false;
    bool other_threads = false;

private:
    // The first call settles the thread and later calls are compared with it. This proves that the
    // calls share one thread, not which thread that is.
    void noteThread()
    {
        if (!thread)
            thread = std::this_thread::get_id();
        other_threads |= *thread != std::this_thread::get_id();
    }
    std::optional<std::thread::id> thread;
};

} // namespace

// Surveys the same tops twice, first without known documents as the reference, then with every
// other document recalled, and compares the two place by place.
void TestDocumentSurvey::answersKnownDocumentsOnOneThread()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    makeTree(folder.path());
    const std::string top = folder.path().toStdString();
    // The tops overlap on purpose: the last one contains the other two, so their documents turn up
    // a second time under new indexes. That gives 4 + 1 + 7 = 12 documents.
    const std::vector<std::string> tops { top + "/a", top + "/b", top };

    struct Taken {
        std::string path;
        std::uint32_t width = 0;
        bool ok = false;
    };
    // With a null pointer nothing is recalled and each width comes from the file.
    const auto survey = [&](stratavue::KnownDocuments* known) {
        std::vector<Taken> taken;
        stratavue::surveyDocuments(
            tops, {}, {},
            [&](stratavue::FoundDocument&& document, stratavue::psd::ReadResult&& result,
                std::size_t) {
                taken.push_back({ document.full_path, result.document.width, result.ok() });
            },
            known);
        return taken;
    };
    const std::vector<Taken> unknown = survey(nullptr);
    EveryOtherKnown known;
    const std::vector<Taken> answered = survey(&known);

    // Every document in walk order, the recalled ones with what was recalled,
    // the others read; each of them learnt from.
    QCOMPARE(answered.size(), unknown.size());
    // Guards against two equally wrong surveys: the same size on both sides would also hold if
    // both had found nothing.
    QCOMPARE(answered.size(), std::size_t { 12 });
    std::vector<std::size_t> read;
    for (std::size_t at = 0; at < answered.size(); ++at) {
        QCOMPARE(answered[at].path, unknown[at].path);
        QCOMPARE(known.added[at], unknown[at].path);
        QVERIFY(unknown[at].ok && answered[at].ok);
        // Must match the rule in recall, where odd indexes are refused.
        if (at % 2 == 0) {
            QCOMPARE(answered[at].width, EveryOtherKnown::kRecalledWidth);
        } else {
            QCOMPARE(answered[at].width, unknown[at].width);
            read.push_back(at);
        }
    }
    // Only the documents really read are learnt from, in walk order: 1, 3, 5, 7, 9 and 11. A
    // recalled one in the list would mean it was learnt again.
    QCOMPARE(known.learnt, read);
    QCOMPARE(known.handed_count, answered.size());
    QCOMPARE(known.walked_tops, tops);
    // Running totals after each top: 4 under a, 4 + 1 = 5 after b, and 5 + 7 = 12 after the whole
    // tree.
    QCOMPARE(known.walked_after, (std::vector<std::size_t> { 4, 5, 12 }));
    QVERIFY(!known.out_of_order);
    QVERIFY(!known.wrong_status);
    QVERIFY(!known.other_threads);
}

void TestDocumentSurvey::listsAsideInWalkOrder_data()
{
    QTest::addColumn<int>("stop_after"); // folders walked before should_stop says so; -1 never
    QTest::newRow("whole tree") << -1;
    QTest::newRow("stopped before the first folder") << 0;
    QTest::newRow("stopped after the first folder") << 1;
    QTest::newRow("stopped midway") << 3;
}

void TestDocumentSurvey::listsAsideInWalkOrder()
{
    // The number of folders to walk before stopping, or a negative value to walk the whole tree.
    QFETCH(int, stop_after);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    makeTree(folder.path());
    const std::string top = folder.path().toStdString();

    // The walk in place is the reference: listing aside changes where the
    // folders are listed, nothing of what the caller sees.
    const auto walk = [&](bool aside) {
        // Each walk has its own reader and record, so nothing carries over from the walk in place
        // to the one aside.
        Walked walked;
        stratavue::DocumentReader reader;
        std::vector<stratavue::FoundDocument> documents;
        const auto caller = std::this_thread::get_id();
        const auto folderWalked = [&](const std::string& path) {
            walked.other_thread |= std::this_thread::get_id() != caller;
            walked.folders.push_back(path);
        };
        const auto shouldStop = [&] {
            walked.other_thread |= std::this_thread::get_id() != caller;
            // Asks for the stop as soon as enough folders were reported. With 0 this is true at
            // the first question, so no folder may be reported at all; a negative value never
            // stops.
            return stop_after >= 0 && walked.folders.size() >= static_cast<std::size_t>(stop_after);
        };
        if (aside) {
            stratavue::findDocumentsListedAside(top, reader, &documents, folderWalked, shouldStop,
                [&] { walked.other_thread |= std::this_thread::get_id() != caller; });
        } else {
            stratavue::findDocuments(top, reader, &documents, folderWalked, shouldStop);
        }
        for (const stratavue::FoundDocument& document : documents)
            walked.documents.push_back(document.full_path);
        // A stopped walk is consumed as well: the documents found before the stop were already
        // given to the reader and must all yield a result.
        reader.consumeAll([&](std::size_t index, stratavue::psd::ReadResult&& result) {
            QCOMPARE(index, walked.read);
            QVERIFY(result.ok());
            ++walked.read;
        });
        return walked;
    };
    const Walked in_place = walk(false);
    const Walked aside = walk(true);
    QCOMPARE(aside.folders, in_place.folders);
    QCOMPARE(aside.documents, in_place.documents);
    // Every document listed was also queued for reading, and none beyond those.
    QCOMPARE(aside.read, aside.documents.size());
    QVERIFY(!aside.other_thread);
    if (stop_after < 0) {
        QCOMPARE(aside.documents.size(), std::size_t { 7 });
        QCOMPARE(aside.folders.size(), std::size_t { 8 });
    } else {
        // The stop takes effect at once: not one folder more is reported than was allowed, even if
        // others have already been listed aside.
        QCOMPARE(aside.folders.size(), static_cast<std::size_t>(stop_after));
    }
}

#ifdef Q_OS_LINUX
// Holds the caller inside its own callback until the listing of another folder is seen. If the
// folders were listed on the caller's thread, that listing could not happen during the wait.
void TestDocumentSurvey::listsAheadOfTheCaller()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QDir root(folder.path());
    for (const char* sub : { "one", "two", "last" })
        QVERIFY(root.mkdir(QString::fromLatin1(sub)));
    QVERIFY(stratavue::testing::writePsdFile(
        root.filePath(QStringLiteral("last/d.psd")).toStdString(), document(3, 1, 1)));

    // The kernel tells of every folder opened for listing. While the caller
    // is held in its first folder_walked, the last folder is listed all the
    // same, so a slow listing never holds the caller up.
    const int watch = inotify_init1(IN_CLOEXEC);
    QVERIFY(watch >= 0);
    // Set before the walk starts, or the opening could be missed. A watch covers a folder and its
    // direct children only, which is enough as "last" lies right under the top.
    QVERIFY(inotify_add_watch(watch, QFile::encodeName(folder.path()).constData(), IN_OPEN) >= 0);
    bool last_listed = false;
    bool held = false;
    stratavue::DocumentReader reader;
    std::vector<stratavue::FoundDocument> documents;
    stratavue::findDocumentsListedAside(folder.path().toStdString(), reader, &documents,
        [&](const std::string&) {
            // Only the first call waits; later ones return at once, so the walk can finish.
            if (std::exchange(held, true))
                return;
            // Aligned because the bytes are read in place as event records, and large enough for
            // many of them in one read.
            alignas(inotify_event) char events[4096];
            while (!last_listed) {
                pollfd wait { watch, POLLIN, 0 };
                // After a minute without an event the wait is given up. last_listed then stays
                // false and the test fails instead of hanging.
                if (::poll(&wait, 1, 60000) != 1)
                    return;
                const ssize_t got = ::read(watch, events, sizeof events);
                for (ssize_t at = 0; at < got;) {
                    const auto* event = reinterpret_cast<const inotify_event*>(events + at);
                    // Records vary in length: a fixed part followed by len bytes of padded name.
                    // With 16 bytes of each, the next record starts 32 bytes on.
                    at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
                    // Events about the watched folder itself carry no name, so the length is
                    // checked before the name is compared.
                    if ((event->mask & IN_ISDIR) && event->len > 0
                        && std::strcmp(event->name, "last") == 0)
                        last_listed = true;
                }
            }
        },
        {}, {});
    ::close(watch);
    QVERIFY2(last_listed, "the folders were listed on the caller's thread");
    QCOMPARE(documents.size(), std::size_t { 1 });
    reader.consumeAll([](std::size_t, stratavue::psd::ReadResult&&) {});
}
#endif

void TestDocumentSurvey::keepsOrderAndResults_data()
{
    QTest::addColumn<int>("documents");
    QTest::addColumn<int>("threads");
    // Chooses the threshold passed as the last argument of readDocuments: 0 when true, one
    // millisecond otherwise.
    QTest::addColumn<bool>("all_slow"); // every read counts as waiting, so the pool grows
    QTest::newRow("none") << 0 << 4 << false;
    QTest::newRow("one thread") << 150 << 1 << false;
    QTest::newRow("fewer than the read-ahead") << 10 << 4 << false;
    QTest::newRow("beyond the read-ahead") << 2500 << 4 << false;
    QTest::newRow("default pool") << 300 << 0 << false;
    QTest::newRow("default pool grown at the first result") << 500 << 0 << true;
}

// Writes documents that can be told apart by index, reads them all and checks each result against
// the index it came with.
void TestDocumentSurvey::keepsOrderAndResults()
{
    QFETCH(int, documents);
    QFETCH(int, threads);
    QFETCH(bool, all_slow);

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    // Each document's width is its position; every seventh path is damaged and
    // every eleventh does not exist, so results cannot be swapped unnoticed.
    std::vector<std::string> paths;
    for (int index = 0; index < documents; ++index) {
        const std::string path
            = folder.filePath(QStringLiteral("d%1.psd").arg(index)).toStdString();
        // Missing is tested before damaged, here and in the checks below. Index 76 meets both
        // rules, 76 = 6 * 11 + 10 = 10 * 7 + 6, and counts as missing in both places.
        if (index % 11 == 10) {
            paths.push_back(path + ".missing");
            continue;
        }
        // The width is the index plus one, so the first document is not zero pixels wide, and the
        // layer name carries the index a second time.
        std::vector<std::uint8_t> bytes = stratavue::testing::buildPsd(document(
            3, static_cast<std::uint32_t>(index + 1), 1, { layer("L" + std::to_string(index)) }));
        // Twenty bytes end inside the 26-byte header of a PSD file, so reading must report
        // Truncated.
        if (index % 7 == 6)
            bytes.resize(20);
        QFile file(QString::fromStdString(path));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
        paths.push_back(path);
    }

    std::vector<std::size_t> seen;
    stratavue::readDocuments(
        paths,
        [&](std::size_t index, stratavue::psd::ReadResult&& result) {
            seen.push_back(index);
            const int position = static_cast<int>(index);
            if (position % 11 == 10) {
                QCOMPARE(result.error, stratavue::psd::ReadError::CannotOpen);
            } else if (position % 7 == 6) {
                QCOMPARE(result.error, stratavue::psd::ReadError::Truncated);
            } else {
                QVERIFY(result.ok());
                QCOMPARE(result.document.width, static_cast<std::uint32_t>(position + 1));
                QCOMPARE(result.document.layers.size(), static_cast<std::size_t>(1));
                QCOMPARE(result.document.layers[0].name, "L" + std::to_string(position));
            }
        },
        static_cast<std::size_t>(threads), {},
        all_slow ? std::chrono::microseconds(0) : std::chrono::milliseconds(1));

    // Checked before the loop, which alone would not notice results missing at the end.
    QCOMPARE(seen.size(), paths.size());
    for (std::size_t index = 0; index < seen.size(); ++index)
        QCOMPARE(seen[index], index);
}

void TestDocumentSurvey::stopsWhenAsked_data()
{
    QTest::addColumn<int>("threads");
    QTest::addColumn<int>("stop_after");
    QTest::newRow("one thread, at once") << 1 << 0;
    QTest::newRow("one thread, midway") << 1 << 37;
    QTest::newRow("pool, at once") << 4 << 0;
    QTest::newRow("pool, midway") << 4 << 37;
    QTest::newRow("pool, beyond the read-ahead") << 4 << 1100;
}

// Reads one file under 1500 indexes, since only the number and order of the results matter here.
void TestDocumentSurvey::stopsWhenAsked()
{
    QFETCH(int, threads);
    QFETCH(int, stop_after);

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const std::string path = folder.filePath(QStringLiteral("d.psd")).toStdString();
    QVERIFY(stratavue::testing::writePsdFile(path, document(3, 1, 1)));
    const std::vector<std::string> paths(1500, path);

    // Once the request comes, not one more result is handed over, and the
    // call returns although most documents were never read.
    std::vector<std::size_t> seen;
    stratavue::readDocuments(
        paths,
        [&](std::size_t index, stratavue::psd::ReadResult&& result) {
            QVERIFY(result.ok());
            seen.push_back(index);
        },
        static_cast<std::size_t>(threads),
        [&] { return seen.size() >= static_cast<std::size_t>(stop_after); });
    // An exact count: a smaller one would mean results lost before the request, a larger one
    // results handed over after it.
    QCOMPARE(seen.size(), static_cast<std::size_t>(stop_after));
    for (std::size_t index = 0; index < seen.size(); ++index)
        QCOMPARE(seen[index], index);
}

#ifdef Q_OS_LINUX
void TestDocumentSurvey::readsWhilePathsAreAdded()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    // Three folders' worth, one of them empty, as a walk adds them.
    const std::vector<int> batches { 40, 0, 60 };
    std::vector<std::vector<std::string>> paths(batches.size());
    int documents = 0;
    for (std::size_t batch = 0; batch < batches.size(); ++batch) {
        for (int index = 0; index < batches[batch]; ++index, ++documents) {
            const std::string path
                = folder.filePath(QStringLiteral("d%1.psd").arg(documents)).toStdString();
            QVERIFY(stratavue::testing::writePsdFile(
                path, document(3, static_cast<std::uint32_t>(documents + 1), 1)));
            paths[batch].push_back(path);
        }
    }
    // The batches are moved into the reader below, so the paths are kept here for removing the
    // files later.
    const std::vector<std::vector<std::string>> added = paths;

    // The kernel tells of every document closed after reading, so the test
    // learns that the readers took the documents before anything was consumed.
    const int watch = inotify_init1(IN_CLOEXEC);
    QVERIFY(watch >= 0);
    // Set only after the files were written, and limited to files closed without having been open
    // for writing, so that only reads are counted.
    QVERIFY(inotify_add_watch(watch, QFile::encodeName(folder.path()).constData(), IN_CLOSE_NOWRITE)
        >= 0);

    stratavue::DocumentReader reader;
    for (std::vector<std::string>& batch : paths)
        reader.add(std::move(batch));
    int closed = 0;
    alignas(inotify_event) char events[4096];
    while (closed < documents) {
        pollfd wait { watch, POLLIN, 0 };
        QVERIFY2(::poll(&wait, 1, 60000) == 1, "the documents were not read while adding");
        const ssize_t got = ::read(watch, events, sizeof events);
        QVERIFY(got > 0);
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(events + at);
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            // One event stands for one document. The names differ, which matters because the
            // kernel merges identical events that follow each other unread.
            ++closed;
        }
    }
    ::close(watch);
    // Gone from the disk, the documents still give their results: they came
    // from the reads made while the paths were being added.
    for (const std::vector<std::string>& batch : added) {
        for (const std::string& path : batch)
            QVERIFY(QFile::remove(QString::fromStdString(path)));
    }

    std::vector<std::uint32_t> widths;
    reader.consumeAll([&](std::size_t index, stratavue::psd::ReadResult&& result) {
        // The number of widths so far is the expected index, and it must run on through the empty
        // batch.
        QCOMPARE(index, widths.size());
        QVERIFY(result.ok());
        widths.push_back(result.document.width);
    });
    QCOMPARE(widths.size(), static_cast<std::size_t>(documents));
    for (std::size_t index = 0; index < widths.size(); ++index)
        QCOMPARE(widths[index], static_cast<std::uint32_t>(index + 1));
}
#endif

// Destroys a reader with 2000 documents queued and nothing consumed, then checks that a new reader
// still works, for each size of pool.
void TestDocumentSurvey::endsUnconsumed()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const std::string path = folder.filePath(QStringLiteral("d.psd")).toStdString();
    QVERIFY(stratavue::testing::writePsdFile(path, document(3, 1, 1)));

    // A survey stopped during its walk never consumes: the readers, held up by
    // the read-ahead or still reading, end with the reader, and reading goes on
    // for the next survey.
    for (const std::size_t threads : { 0, 1, 4 }) {
        {
            // The inner braces end this reader before the next one starts; the test passes only if
            // its destructor returns with work still queued.
            stratavue::DocumentReader reader(threads);
            reader.add(std::vector<std::string>(1500, path));
            reader.add(std::vector<std::string>(500, path));
        }
        std::size_t consumed = 0;
        stratavue::DocumentReader next(threads);
        // The same path twice counts as two documents, each with its own result.
        next.add({ path, path });
        next.consumeAll([&](std::size_t, stratavue::psd::ReadResult&& result) {
            QVERIFY(result.ok());
            ++consumed;
        });
        QCOMPARE(consumed, static_cast<std::size_t>(2));
    }
}

// Runs the tests without a graphical application, so no display is needed. The moc file included
// after it is required because the Q_OBJECT class is defined in this source file and not in a
// header.
QTEST_GUILESS_MAIN(TestDocumentSurvey)
#include "test_document_survey.moc"
