/*
 * Feeds PSD and PSB documents to the reader and holds the outcome, the header fields and the
 * top-level layer entries against known answers. The documents are real files with a table of
 * expected values, documents built from a PsdSpec, and built ones that are then damaged at offsets
 * taken from PsdLayout, cut short, or served by a source that fails part way. A result is reduced
 * to strings by entries(), and two results are compared by differences(), which is how readings
 * from memory, from disk and through reused buffers are held to one another. Several tests also
 * bound the largest allocation or the bytes read. Files go to one temporary directory that the
 * test functions share.
 */
#include "allocation_probe.h"
#include "analysis/psd/file_source.h"
#include "analysis/psd_reader.h"
#include "corpus.h"
#include "failing_source.h"
#include "psd_writer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>
#include <QtTest>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

#if defined(__SANITIZE_ADDRESS__)
// GCC announces the address sanitizer with a macro, Clang through __has_feature. Either way one
// name results, which readPrefix() tests.
#define STRATAVUE_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// The feature test sits in an #if of its own because a preprocessor without __has_feature could
// not parse the call, even behind a defined() check on the same line.
#define STRATAVUE_ASAN 1
#endif
#endif
#ifdef STRATAVUE_ASAN
#include <sanitizer/asan_interface.h>
#endif

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

using stratavue::psd::ReadError;
using stratavue::psd::ReadResult;
using stratavue::psd::detail::FetchStatus;
using stratavue::testing::group;
using stratavue::testing::layer;
using stratavue::testing::LayerSpec;
using stratavue::testing::PsdLayout;
using stratavue::testing::PsdSpec;
using stratavue::testing::TaggedBlockSpec;
using Bytes = std::vector<std::uint8_t>;

// Damages a built document in place, given where its fields sit.
using Mutation = std::function<void(Bytes&, const PsdLayout&)>;

// Qt Test stores table cells as QVariant, so a type used in addColumn() and QFETCH() has to be
// declared as a metatype. The macro specialises a Qt template and therefore stands outside the
// anonymous namespace.
Q_DECLARE_METATYPE(PsdSpec)
Q_DECLARE_METATYPE(ReadError)
Q_DECLARE_METATYPE(FetchStatus)
Q_DECLARE_METATYPE(Mutation)

namespace {

// An unopenable file and an empty one both come back as no bytes. A caller that needs content has
// to check for that, as truncatedCorpusFiles() does.
Bytes readWholeFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray data = file.readAll();
    return Bytes(data.begin(), data.end());
}

// Succeeds only if the whole size was accepted; a short write counts as failure. A null pointer
// with size 0 is a legal call and leaves an empty file, which unreadableFiles() relies on. The
// file closes when the object goes out of scope, so the caller can read it back at once.
bool writeWholeFile(const QString& path, const std::uint8_t* data, std::size_t size)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly)
        && file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size))
        == static_cast<qint64>(size);
}

// Reads from a heap block of exactly `size` bytes, so that the address sanitizer sees
// any read past the end.
ReadResult readExact(const std::uint8_t* data, std::size_t size)
{
    // An empty document still gets a block of one byte, while the size handed to the reader stays
    // 0.
    std::unique_ptr<std::uint8_t[]> copy(new std::uint8_t[size == 0 ? 1 : size]);
    std::copy(data, data + size, copy.get());
    return stratavue::psd::readBytes(copy.get(), size);
}

ReadResult readExact(const Bytes& bytes)
{
    return readExact(bytes.data(), bytes.size());
}

// Reads the first `size` bytes of `whole`, a heap block owned by the caller. Under the
// address sanitizer the rest of the block is poisoned meanwhile, so any read past the
// prefix is caught without copying the prefix for every cut.
ReadResult readPrefix(std::uint8_t* whole, std::size_t whole_size, std::size_t size)
{
#ifdef STRATAVUE_ASAN
    // With size 0 the whole block is poisoned, so even a look at the first byte is reported. The
    // poison changes no data, which lets the caller go on using the same block.
    ASAN_POISON_MEMORY_REGION(whole + size, whole_size - size);
#else
    // Without the sanitizer the block's full size has no use here; the cast keeps the compiler
    // from warning about it.
    static_cast<void>(whole_size);
#endif
    ReadResult result = stratavue::psd::readBytes(whole, size);
#ifdef STRATAVUE_ASAN
    // The poison has to go before the next call, whose longer prefix covers bytes that are
    // forbidden now and would be reported although they are legitimate then.
    ASAN_UNPOISON_MEMORY_REGION(whole + size, whole_size - size);
#endif
    return result;
}

// Top-level entries as "name", or "!name" when hidden.
QStringList entries(const ReadResult& result)
{
    // Entries keep the order of the document's layers, and a group shows as one entry under its
    // own name. The length is passed to fromUtf8() so that a NUL inside a name survives; one of
    // the writer documents expects a name that ends in one.
    QStringList out;
    for (const auto& layer : result.document.layers)
        out << (layer.visible ? QString() : QStringLiteral("!"))
                + QString::fromUtf8(layer.name.data(), static_cast<qsizetype>(layer.name.size()));
    return out;
}

// Empty when both results say the same about the document.
QString differences(const ReadResult& a, const ReadResult& b)
{
    // Collects each mismatch instead of stopping at the first, so a failure message shows them
    // together. The detail text is not compared here; buffersKeptAcrossDocuments() compares it
    // separately where it must match too.
    QStringList out;
    if (a.error != b.error)
        out << QStringLiteral("error %1 vs %2")
                   .arg(static_cast<int>(a.error))
                   .arg(static_cast<int>(b.error));
    if (a.header_read != b.header_read)
        out << QStringLiteral("header_read differs");
    const auto& x = a.document;
    const auto& y = b.document;
    if (x.version != y.version || x.channels != y.channels || x.width != y.width
        || x.height != y.height || x.depth != y.depth || x.color_mode != y.color_mode)
        out << QStringLiteral("header fields differ");
    // Comparing through entries() covers names, order, number and visibility in one step, since a
    // hidden layer's string starts with an exclamation mark.
    if (entries(a) != entries(b))
        out << QStringLiteral("entries differ: [%1] vs [%2]")
                   .arg(entries(a).join(QLatin1Char('|')), entries(b).join(QLatin1Char('|')));
    return out.join(QStringLiteral("; "));
}

// Leaves the Pascal name as the sole source of the layer's name. The bytes are given raw, so a
// test can store text that is not valid UTF-8. The spec is taken by value and the caller's copy
// stays as it was.
LayerSpec withoutLuni(LayerSpec spec, const std::string& pascal)
{
    spec.write_luni = false;
    spec.pascal_bytes_override = pascal;
    return spec;
}

// The pad defaults to 0. The "Pad ö" layer is the one place that passes 1, behind five bytes of
// data, to set it against the same block without a pad.
TaggedBlockSpec block(
    const std::string& signature, const std::string& key, Bytes data, std::size_t uncounted_pad = 0)
{
    return TaggedBlockSpec { signature, key, std::move(data), uncounted_pad };
}

// Most significant byte first, as the format stores its numbers: be32(3) gives 0, 0, 0, 3.
Bytes be32(std::uint32_t v)
{
    return { static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16),
        static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v) };
}

// Writes the low `width` bytes of the value, highest first, and drops what lies above them. For
// 0x8000 in two bytes, the first round shifts by 8 and stores 0x80, the second shifts by 0 and
// stores 0x00. Since at() checks the index, a wrong offset throws instead of writing outside the
// document.
void putBigEndian(Bytes& bytes, std::uint64_t at, std::uint64_t value, int width)
{
    for (int i = 0; i < width; ++i)
        bytes.at(at + static_cast<std::uint64_t>(i))
            = static_cast<std::uint8_t>(value >> (8 * (width - 1 - i)));
}

// A document with a bit of everything around three records: image resources, a group,
// a hidden layer, image data after the layer and mask section.
PsdSpec sampleSpec(
    std::uint16_t version = 1, PsdSpec::LayerPlace place = PsdSpec::LayerPlace::LayerInfo)
{
    PsdSpec spec;
    spec.version = version;
    spec.place = place;
    // Records in the layer info go with 8 bits per channel; both other places, Lr16 and Lr32, get
    // 16 here, and a test that wants 32 sets it itself.
    spec.depth = place == PsdSpec::LayerPlace::LayerInfo ? 8 : 16;
    spec.width = 3;
    spec.height = 2;
    spec.image_resources_size = 200;
    // A group is written as a divider, its children and then its folder, so these entries make
    // five records: Background, divider, Inside, Group, Top. Several tests depend on that: a count
    // of 6 is one too many, the last record in the layout is Top, and the expected entries are
    // Background, Group and !Top, with the hidden child not listed.
    spec.layers
        = { layer("Background"), group("Group", { layer("Inside", true) }), layer("Top", true) };
    return spec;
}

// Cuts `bytes` at every offset up to `dense_margin` bytes past the first cut that
// reads in full, and at a sparser stride after that. A cut document is either
// rejected as truncated, or read in full: the layer records all come before the
// channel data, and only they are needed; once a cut reads in full, every longer one
// must too.
QString checkEveryTruncation(const Bytes& bytes, std::size_t dense_margin, std::size_t stride)
{
    // The whole document is the reference for the cuts, so it has to read without error before
    // they mean anything.
    const ReadResult full = readExact(bytes);
    if (!full.ok())
        return QStringLiteral("the whole document fails: ") + QString::fromStdString(full.detail);
    // One heap copy serves all the cuts; readPrefix() fences off its tail. Copying the prefix anew
    // would cost time quadratic in the document's size.
    std::unique_ptr<std::uint8_t[]> whole(new std::uint8_t[bytes.size()]);
    std::copy(bytes.begin(), bytes.end(), whole.get());
    // The limit starts at the document's size, which the loop takes to mean that no cut has read
    // in full yet. While it stays there, cuts advance byte by byte.
    std::size_t dense_limit = bytes.size();
    for (std::size_t cut = 0; cut < bytes.size(); cut += cut < dense_limit ? 1 : stride) {
        const ReadResult part = readPrefix(whole.get(), bytes.size(), cut);
        // The first cut that reads in full sets where the dense part ends. Take 20000 bytes, a
        // margin of 4096 and a stride of 509: if the cut at 3000 reads in full, the limit becomes
        // 7096, each offset up to there is tried, and the next cuts are 7605 and 8114. The minimum
        // keeps the limit inside the document.
        if (part.ok() && dense_limit == bytes.size())
            dense_limit = std::min(bytes.size(), cut + dense_margin);
        if (!part.ok() && dense_limit < bytes.size())
            return QStringLiteral("cut at %1 fails after a shorter cut read in full").arg(cut);
        // The header is 26 bytes: signature 4, version 2, reserved 6, channels 2, height 4, width
        // 4, depth 2, colour mode 2. A cut at 25 must therefore leave header_read false and a cut
        // at 26 must set it, whatever happens to the rest.
        if (part.header_read != (cut >= 26))
            return QStringLiteral("cut at %1: header_read is %2").arg(cut).arg(part.header_read);
        if (part.ok()) {
            // A cut that reads without error must still yield the same entries; a shorter list of
            // layers reported as success would be caught here.
            const QString diff = differences(part, full);
            if (!diff.isEmpty())
                return QStringLiteral("cut at %1 reads as a different document: %2")
                    .arg(cut)
                    .arg(diff);
        } else if (part.error != ReadError::Truncated || part.detail.empty()) {
            // A shortened document is not a malformed one. An error such as an impossible count or
            // a damaged record would mean the reader judged the file's end as if it were content,
            // and an empty detail would leave the user without an explanation.
            return QStringLiteral("cut at %1: error %2 (%3), expected Truncated")
                .arg(cut)
                .arg(static_cast<int>(part.error))
                .arg(QString::fromStdString(part.detail));
        }
    }
    return {};
}

} // namespace

// Qt Test runs the private slots in the order declared. A slot whose name ends in _data runs
// before the slot it is named after and supplies its rows; the test body then runs once per row
// and picks up the cells with QFETCH by column name.
class PsdReaderTest : public QObject {
    Q_OBJECT

private slots:
    void corpus_data();
    void corpus();
    void truncatedCorpusFiles_data();
    void truncatedCorpusFiles();

    void writerDocuments_data();
    void writerDocuments();
    void headerChecks_data();
    void headerChecks();
    void damagedLengths_data();
    void damagedLengths();
    void truncatedWriterDocuments_data();
    void truncatedWriterDocuments();
    void channelDataIsNeverRead_data();
    void channelDataIsNeverRead();
    void hugeSparseChannelData_data();
    void hugeSparseChannelData();
    void readsLittleBeyondItsRecords_data();
    void readsLittleBeyondItsRecords();
    void hostileCountsAllocateLittle_data();
    void hostileCountsAllocateLittle();
    void deepNestingWithoutRecursion();
    void negativeCountOfMinus32768();
    void unreadableFiles();
    void failuresAfterOpen_data();
    void failuresAfterOpen();
    void randomDamageFailsCleanly();
    void buffersKeptAcrossDocuments();

private:
    // Lives as long as the test object and deletes its content at the end. Rows of one test reuse
    // a fixed file name and overwrite the file of the row before, so a test has to finish with its
    // file before it returns.
    QTemporaryDir m_temp;
};

// ---------------------------------------------------------------------------------------
// Real documents and their independently obtained expected values.

void PsdReaderTest::corpus_data()
{
    // The order of these columns is the order in which the rows below stream their cells; a cell
    // of the wrong type or in the wrong place is a test failure. Width, height and mode mean
    // something only where has_header is true.
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("damaged");
    QTest::addColumn<bool>("has_header");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<bool>("any_hidden");

    QFile tsv(corpusPath(QStringLiteral("expected.tsv")));
    // Text mode turns CR LF line ends into LF, so the last column carries no stray carriage
    // return, whichever way the table was saved.
    if (!tsv.open(QIODevice::ReadOnly | QIODevice::Text)) {
        // An empty file name marks this row. corpus() recognises it and leaves it to
        // skippedWithoutCorpus() whether the missing table is a reason to skip or to fail.
        QTest::newRow("corpus missing")
            << QString() << false << false << 0 << 0 << 0 << QStringList() << false;
        return;
    }
    const QStringList lines = QString::fromUtf8(tsv.readAll()).split(QLatin1Char('\n'));
    const QStringList columns = lines.value(0).split(QLatin1Char('\t'));
    const auto column
        = [&columns](const char* name) { return columns.indexOf(QLatin1String(name)); };
    const int file = column("file");
    const int mode = column("colour_mode_number");
    const int width = column("width");
    const int height = column("height");
    const int names = column("top_level_layer_names");
    const int hidden = column("any_top_level_hidden");
    const int notes = column("notes");
    // Columns are found by their heading, so the table may be reordered or extended. indexOf()
    // gives -1 for a missing heading, which must not be used as an index below.
    QVERIFY2(file >= 0 && mode >= 0 && width >= 0 && height >= 0 && names >= 0 && hidden >= 0
            && notes >= 0,
        "expected.tsv lacks a column this test reads");
    static const QRegularExpression count_pattern(QStringLiteral("top-level entries: (\\d+)"));
    for (int i = 1; i < lines.size(); ++i) {
        if (lines[i].trimmed().isEmpty())
            continue;
        const QStringList cells = lines[i].split(QLatin1Char('\t'));
        // A missing or an extra tab would shift the cells behind it under the wrong heading, so
        // the number of cells has to match exactly.
        QVERIFY2(cells.size() == columns.size(), qPrintable(QStringLiteral("line %1").arg(i + 1)));
        // The notes cell decides what is expected: one starting with "damaged" demands a failure.
        // A document without that mark must state its number of entries there, because the names
        // cell alone cannot.
        const bool damaged = cells[notes].startsWith(QLatin1String("damaged"));
        const QRegularExpressionMatch count = count_pattern.match(cells[notes]);
        QVERIFY2(damaged || count.hasMatch(), qPrintable(cells[file] + " notes lack the count"));
        // Names are joined by the two characters \n; the count tells "no entry" from
        // "one entry with an empty name".
        QStringList list;
        // Splitting an empty string gives a list with one empty string. With a count of 1 that is
        // right, one nameless entry; with a count of 0 the split is skipped and the list stays
        // empty.
        if (count.hasMatch() && count.captured(1).toInt() > 0)
            list = cells[names].split(QStringLiteral("\\n"));
        // Catches a count that disagrees with the names, including a name that itself contains the
        // separator.
        QVERIFY(!count.hasMatch() || list.size() == count.captured(1).toInt());
        // A filled colour mode cell stands for a readable header. For an empty cell toInt() gives
        // 0, which corpus() does not look at because has_header is then false.
        QTest::newRow(qPrintable(cells[file]))
            << cells[file] << damaged << !cells[mode].isEmpty() << cells[mode].toInt()
            << cells[width].toInt() << cells[height].toInt() << list
            << (cells[hidden] == QLatin1String("yes"));
    }
}

void PsdReaderTest::corpus()
{
    QFETCH(QString, file);
    QFETCH(bool, damaged);
    QFETCH(bool, has_header);
    QFETCH(int, mode);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(QStringList, names);
    QFETCH(bool, any_hidden);
    if (file.isEmpty()) {
        QVERIFY2(skippedWithoutCorpus(), "expected.tsv is there but could not be read");
        return;
    }

    const QString path = corpusPath(file);
    QVERIFY2(QFileInfo::exists(path), qPrintable(path));
    const ReadResult result = stratavue::psd::readFile(path.toStdString());
    const Bytes bytes = readWholeFile(path);
    // The same bytes go through the file reader and the memory reader, and both have to agree, on
    // errors as well as on content. The memory pass uses a block of exact size, so the sanitizer
    // watches it for reads past the end.
    const ReadResult from_memory = readExact(bytes);
    QVERIFY2(
        differences(result, from_memory).isEmpty(), qPrintable(differences(result, from_memory)));

    // A damaged document must fail with an explanation, yet its header may still be good; the
    // table says whether it is, and then the header fields are checked like those of a sound
    // document.
    if (damaged) {
        QVERIFY(!result.ok());
        QVERIFY(!result.detail.empty());
        QCOMPARE(result.header_read, has_header);
    } else {
        QVERIFY2(result.ok(), result.detail.c_str());
    }
    if (has_header) {
        QVERIFY(result.header_read);
        QCOMPARE(static_cast<int>(result.document.color_mode), mode);
        QCOMPARE(static_cast<int>(result.document.width), width);
        QCOMPARE(static_cast<int>(result.document.height), height);
    }
    // What layers a failed reading holds is not laid down, so names and visibility are compared
    // for sound documents alone.
    if (damaged)
        return;
    QStringList read_names;
    bool read_hidden = false;
    for (const auto& entry : result.document.layers) {
        read_names << QString::fromStdString(entry.name);
        read_hidden = read_hidden || !entry.visible;
    }
    QCOMPARE(read_names, names);
    QCOMPARE(read_hidden, any_hidden);
}

void PsdReaderTest::truncatedCorpusFiles_data()
{
    QTest::addColumn<QString>("file");
    // Layers in the layer info, in Lr16 after a non-empty global mask, in Lr32, PSB,
    // lsdk nesting, odd layer info without a global mask, 2-mod-4 luni blocks.
    for (const char* file :
        { "hidden-groups.psd", "argb16-raw-affinityphoto-1.8.5.psd", "4x4_32bit_rgb.psd",
            "4x4_16bit_grayscale.psd", "psb_nocompat.psb", "ag_nested_src.psd", "ag_sai_src.psd",
            "photopea.psd", "transparentbg-gimp.psd", "ag_just-bg_src.psd" })
        QTest::newRow(file) << QString::fromLatin1(file);
}

void PsdReaderTest::truncatedCorpusFiles()
{
    QFETCH(QString, file);
    if (skippedWithoutCorpus())
        return;
    const Bytes bytes = readWholeFile(corpusPath(file));
    // readWholeFile() returns nothing for a file it cannot open, so a corpus that lacks one of the
    // listed files fails here.
    QVERIFY(!bytes.empty());
    // Byte by byte up to 4096 bytes past the first full reading, then every 509 bytes, which keeps
    // large files affordable. The stride is odd, so the later cuts fall on even and odd offsets in
    // turn.
    const QString problem = checkEveryTruncation(bytes, 4096, 509);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
}

// ---------------------------------------------------------------------------------------
// Documents from the test writer, for what the corpus lacks.

void PsdReaderTest::writerDocuments_data()
{
    // The expected list uses the notation of entries(): bottom layer first, groups as one name, an
    // exclamation mark before hidden ones.
    QTest::addColumn<PsdSpec>("spec");
    QTest::addColumn<QStringList>("expected");

    const auto row = [](const char* name, PsdSpec spec, QStringList expected) {
        QTest::newRow(name) << spec << expected;
    };
    const auto withLayers = [](std::vector<LayerSpec> layers) {
        PsdSpec spec;
        spec.layers = std::move(layers);
        return spec;
    };
    using Place = PsdSpec::LayerPlace;

    // Groups and visibility.
    row("plain layers", withLayers({ layer("Background"), layer("Layer 1", true) }),
        { "Background", "!Layer 1" });
    // Visibility belongs to the entry itself: the group is reported hidden although its children
    // are not, and in the next row a hidden child leaves its group visible.
    row("hidden group with visible children",
        withLayers({ layer("Bottom"), group("Group", { layer("a"), layer("b") }, true) }),
        { "Bottom", "!Group" });
    row("visible group with hidden children",
        withLayers({ group("Group", { layer("a", true) }), layer("Top") }), { "Group", "Top" });
    // A group without children still counts as an entry, and the inner group must not close the
    // outer one early.
    row("nested groups",
        withLayers({ group("Outer", { layer("x"), group("Inner", { layer("y") }), layer("z") }),
            group("Second", {}) }),
        { "Outer", "Second" });
    {
        // Resources past the first read and ~70 KiB of records: the records start in
        // a later read than the header and cross several read boundaries, one of them
        // inside a group.
        PsdSpec spec;
        spec.image_resources_size = 20000;
        QStringList expected;
        for (int i = 0; i < 600; ++i) {
            const std::string name = "Layer " + std::to_string(i) + std::string(80, 'x');
            // Makes groups of layers 50, 150 and so on up to 550; the remaining ones are plain
            // layers, hidden when the number divides by 7.
            spec.layers.push_back(i % 100 == 50 ? group(name, { layer("in"), layer("side") })
                                                : layer(name, i % 7 == 0));
            // Number 350 is why the second condition is needed: it divides by 7, but it is a group
            // and was built visible, so it must not get the mark.
            expected << (i % 7 == 0 && i % 100 != 50 ? "!" : "") + QString::fromStdString(name);
        }
        row("records across several reads", spec, expected);
    }
    {
        // Folder type 1 is an open folder and 2 a closed one. The state matters to a layers panel,
        // not to which records belong to the group.
        LayerSpec closed = group("Closed", { layer("c") });
        closed.folder_type = 2;
        row("closed folder opens a group like an open one",
            withLayers({ layer("Bottom"), closed, layer("Top") }), { "Bottom", "Closed", "Top" });
    }
    {
        // Photoshop marks folders and dividers deeper than six levels with lsdk.
        LayerSpec nested = layer("Deepest");
        // Wraps from the inside out, so Folder12 holds the layer and Folder1 ends up outermost.
        // That one alone is expected between Bottom and Top.
        for (int level = 12; level >= 1; --level) {
            nested = group("Folder" + std::to_string(level), { nested });
            // At level 6 the divider is marked with lsdk while its folder is not, so a pair may
            // mix the two keys. A divider that went unrecognised would upset the nesting count,
            // and inner records would show up at the top level.
            nested.lsdk_on_divider = level >= 6;
            nested.lsdk_on_folder = level >= 7;
        }
        row("lsdk dividers at depth", withLayers({ layer("Bottom"), nested, layer("Top") }),
            { "Bottom", "Folder1", "Top" });
    }
    {
        // The folder carries both keys, and the added lsct says type 0, an ordinary layer. If lsct
        // decided, Both would be a plain layer and "inside" would appear beside it.
        LayerSpec both = group("Both", { layer("inside") });
        both.lsdk_on_folder = true;
        both.lsdk_on_divider = true;
        both.extra_blocks = { block("8BIM", "lsct", be32(0)) };
        row("lsdk wins over lsct", withLayers({ both }), { "Both" });
    }
    {
        // The records from the bottom are A, B, C, Open, D. With no divider to end the group, Open
        // takes in everything beneath it, so A and B vanish from the top level along with its own
        // child C; D lies above and stays.
        LayerSpec open = group("Open", { layer("C") });
        open.write_divider = false;
        row("folder without divider swallows what lies below",
            withLayers({ layer("A"), layer("B"), open, layer("D") }), { "Open", "D" });
    }
    {
        // Section type 3 is the divider that ends a group. Here no folder stands above it, so
        // nothing is open for it to close, and it must neither be listed nor hide the layers
        // around it.
        LayerSpec divider = layer("</Layer group>");
        divider.section_type = 3;
        row("divider without folder is ignored", withLayers({ layer("A"), divider, layer("B") }),
            { "A", "B" });
    }
    {
        // Only types 1, 2 and 3 give a record a role in the nesting. Zero and an arbitrary value
        // both leave it an ordinary layer that keeps its name and visibility.
        LayerSpec odd = layer("Odd");
        odd.section_type = 0xCAFEBABE;
        LayerSpec zero = layer("Zero", true);
        zero.section_type = 0;
        row("unknown and zero section types are layers", withLayers({ zero, odd }),
            { "!Zero", "Odd" });
    }
    {
        // A group has two records with a visibility flag each; the folder's flag is the one that
        // counts.
        LayerSpec g = group("Shown", { layer("in") });
        g.divider_hidden = true;
        row("hidden divider does not hide its group", withLayers({ g }), { "Shown" });
    }

    // Where the records live.
    {
        // The same three entries are moved through each place a PSB can keep its records, so a
        // failing row points at the place and not at the content.
        PsdSpec spec = withLayers({ layer("Back"), group("G", { layer("in") }), layer("Front") });
        spec.version = 2;
        row("PSB records in the layer info", spec, { "Back", "G", "Front" });
        spec.place = Place::Lr16;
        spec.depth = 16;
        row("PSB records in Lr16 under 8BIM", spec, { "Back", "G", "Front" });
        spec.place = Place::Lr32;
        spec.depth = 32;
        // In a PSB certain keys have an 8-byte length and the others a 4-byte one. Reading the
        // wrong width for a single block would put the walk off course before it reaches Lr32. The
        // lengths 21, 7 and 5 are odd, so the padding between blocks is tried as well.
        spec.section_blocks_before = { block("8B64", "cinf", Bytes(502, 1)),
            block("8B64", "lnkE", Bytes(21, 2)), block("8B64", "pths", Bytes(7, 3)),
            block("8BIM", "Patt", Bytes(5, 4)), block("8B64", "Mt32", {}) };
        spec.section_blocks_after = { block("8B64", "FMsk", Bytes(12, 0)) };
        row("PSB Lr32 after wide keys", spec, { "Back", "G", "Front" });
        // The keys the published list misses take 8 bytes under 8BIM too.
        spec.place = Place::Lr16;
        spec.section_blocks_before = { block("8BIM", "cinf", Bytes(17, 1)),
            block("8BIM", "lnkE", Bytes(8, 2)), block("8BIM", "pths", Bytes(4, 3)) };
        row("PSB Lr16 after wide keys under 8BIM", spec, { "Back", "G", "Front" });
    }
    {
        PsdSpec spec = withLayers({ layer("Layer 1"), layer("Layer 2", true) });
        spec.depth = 16;
        spec.place = Place::Lr16;
        spec.section_blocks_before = { block("8BIM", "Mt16", {}) };
        row("Lr16 after Mt16", spec, { "Layer 1", "!Layer 2" });
        // A global mask with content moves the first block away from where an empty one would
        // leave it, and the 333 bytes of Patt add an odd length that has to be padded.
        spec.global_mask_size = 14;
        spec.section_blocks_before = { block("8BIM", "Patt", Bytes(333, 7)) };
        spec.channel_data_bytes = 1; // an odd Lr16 length, padded by the length
        spec.section_blocks_after = { block("8BIM", "FMsk", Bytes(12, 0)) };
        row("Lr16 after a global mask and an odd block", spec, { "Layer 1", "!Layer 2" });
        spec.place = Place::Lr32;
        spec.depth = 32;
        row("Lr32 in a PSD", spec, { "Layer 1", "!Layer 2" });
    }
    {
        PsdSpec spec = withLayers({ layer("Records"), layer("Here") });
        spec.depth = 16;
        spec.section_blocks_after = { block("8BIM", "FMsk", Bytes(12, 0)) };
        row("16-bit records in the layer info", spec, { "Records", "Here" });
        // Resetting the optional leaves out the global mask's length field itself, which differs
        // from a length of 0: the section simply ends after the layer info.
        spec.global_mask_size.reset();
        spec.section_blocks_after.clear();
        spec.depth = 8;
        row("no global mask info (SAI, GIMP)", spec, { "Records", "Here" });
        // Two bytes are too few for the 4-byte length of the global mask, so the reader must not
        // insist on finding one.
        spec.section_tail = { 0, 0 };
        row("two stray bytes for a global mask (Procreate)", spec, { "Records", "Here" });
        spec.section_tail.clear();
        // The sign of the count is a flag about transparency in the merged image; the number of
        // records is its absolute value.
        spec.negative_count = true;
        row("negative layer count", spec, { "Records", "Here" });
    }
    {
        // Four ways to hold no layers: no section, an empty layer info with an unrelated block
        // behind it, a stored count of 0, and an empty layer info with nothing after it. Each is a
        // valid document with an empty list, not an error.
        PsdSpec spec;
        spec.place = Place::None;
        row("no layer and mask section", spec, {});
        spec.place = Place::LayerInfo;
        spec.section_blocks_after = { block("8BIM", "FMsk", Bytes(12, 0)) };
        row("empty layer info and a block that is not Lr16", spec, {});
        spec.count_override = 0;
        row("count field of 0", spec, {});
        spec.count_override.reset();
        spec.global_mask_size.reset();
        spec.section_blocks_after.clear();
        row("empty layer info and nothing after it", spec, {});
    }
    {
        // A record spends 6 bytes per channel in a PSD and 10 in a PSB. With 65535 channels that
        // is 393210 or 655350 bytes to step over before the blend-mode signature, far more than a
        // small fixed-size read would hold.
        LayerSpec none = layer("No channels");
        none.channel_count = 0;
        LayerSpec many = layer("All channels");
        many.channel_count = 65535;
        row("0 and 65535 channels", withLayers({ none, many }), { "No channels", "All channels" });
        PsdSpec spec = withLayers({ none, many });
        spec.version = 2;
        row("0 and 65535 channels in PSB", spec, { "No channels", "All channels" });
    }

    // Names.
    row("luni names", withLayers({ layer("👽 Alien"), layer("표준"), layer(std::string(300, 'n')) }),
        { "👽 Alien", "표준", QString(300, QLatin1Char('n')) });
    // The Pascal name says "ignored", so a reader that missed the luni block would give itself
    // away by that word.
    const auto unicodeName = [](std::u16string units) {
        LayerSpec spec = layer("ignored");
        spec.luni_units = std::move(units);
        return spec;
    };
    // The explicit length of 5 is what keeps the NULs, as a plain literal would end at the first
    // one. "Name" plus one NUL reads as Name; "Two" plus two NULs keeps the first of them, since a
    // single terminator is removed.
    row("one trailing NUL is dropped",
        withLayers({ unicodeName(std::u16string(u"Name\0", 5)),
            unicodeName(std::u16string(u"Two\0\0", 5)) }),
        { "Name", QStringLiteral("Two") + QChar(0) });
    // Covers a high surrogate at the end, a low one at the start, a high one followed by an
    // ordinary letter, which must survive, and a correct pair, which becomes one emoji. The
    // literals are split because B and C would otherwise be read as further hex digits of the
    // escape.
    row("unpaired surrogates become U+FFFD",
        withLayers({ unicodeName(u"A\xD83D"),
            unicodeName(u"\xDC00"
                        u"B"),
            unicodeName(u"\xD800"
                        u"C"),
            unicodeName(u"\xD83D\xDE00") }),
        { QStringLiteral("A\uFFFD"), QStringLiteral("\uFFFDB"), QStringLiteral("\uFFFDC"),
            QStringLiteral("😀") });
    {
        // A luni with a count of 0 is a valid empty name and beats the Pascal name "Legacy".
        LayerSpec empty = withoutLuni(layer("x"), "Legacy");
        empty.extra_blocks = { block("8BIM", "luni", be32(0)) };
        // The count claims 3 units but the block holds 2, so the block is not usable and the
        // Pascal name applies.
        LayerSpec overlong = withoutLuni(layer("x"), "Pascal");
        overlong.extra_blocks = { block("8BIM", "luni", { 0, 0, 0, 3, 0, 'a', 0, 'b' }) };
        // Two bytes cannot even hold the 4-byte count, with the same consequence: the Pascal name
        // is used, and the document is not rejected.
        LayerSpec stub = withoutLuni(layer("x"), "Stub");
        stub.extra_blocks = { block("8BIM", "luni", { 0, 0 }) };
        row("luni with no units, a count past its block, no count",
            withLayers({ empty, overlong, stub }), { "", "Pascal", "Stub" });
    }
    {
        // Non-ASCII names, so that a missed luni shows as the Pascal name's '?'.
        LayerSpec after_odd = layer("Odd ä");
        // Five bytes of data with no pad here and with one uncounted pad byte in the next layer.
        // Writers differ in this, so the scan has to find the following signature in both cases.
        after_odd.extra_blocks = { block("8BIM", "abcd", Bytes(5, 9)) };
        LayerSpec after_pad = layer("Pad ö");
        after_pad.extra_blocks = { block("8BIM", "abcd", Bytes(5, 9), 1) };
        // luni of 10 bytes with no pad (Procreate); the group's lsct follows unaligned.
        LayerSpec unaligned = group("ignored", { layer("inside") });
        // This luni has 4 bytes of count and 3 units of 2 bytes, 10 in all. Rounding that up to 12
        // would step over the start of the next block, the one that makes this record a folder.
        unaligned.write_luni = false;
        unaligned.extra_blocks = { block("8BIM", "luni", { 0, 0, 0, 3, 0, 'A', 0, 'b', 0, 'c' }) };
        row("record blocks with odd and 2-mod-4 lengths",
            withLayers({ after_odd, after_pad, unaligned }), { "Odd ä", "Pad ö", "Abc" });
    }
    {
        // The name field is padded to a multiple of 4 including its length byte: 1 + 2 bytes would
        // get 1 more. Leaving it out makes the first block start one byte earlier than the rule
        // says.
        LayerSpec unpadded = layer("Aé"); // Pascal "A?": a pad of 1 that is left out
        unpadded.pad_pascal_name = false;
        LayerSpec garbage = withoutLuni(layer("x"), "Before garbage");
        // The luni behind the bad signature holds an empty name. Had the scan gone on past XXXX,
        // the expected "Before garbage" would have turned into an empty string.
        garbage.extra_blocks
            = { block("XXXX", "junk", Bytes(4, 0)), block("8BIM", "luni", be32(0)) };
        row("unpadded Pascal name; scan stops at a bad signature",
            withLayers({ unpadded, garbage }), { "Aé", "Before garbage" });
    }
    // Bytes that are not valid UTF-8 are taken as Windows-1252: C9 is É, E9 is é, 80 is €, and 81
    // has no character there and becomes U+FFFD. The pair C0 AF is an overlong form that UTF-8
    // forbids, so it reads as the two characters À¯. A Pascal name ends at 255 bytes, the most its
    // length byte can express.
    row("Pascal names: UTF-8, Windows-1252, overlong UTF-8",
        withLayers({ withoutLuni(layer("x"), "Слой 1"),
            withoutLuni(layer("x"), "\xC9t\xE9 \x80\x81"), withoutLuni(layer("x"), "\xC0\xAF"),
            withoutLuni(layer("x"), ""), withoutLuni(layer("x"), std::string(255, 'p')) }),
        { "Слой 1", QStringLiteral("Été €\uFFFD"), QStringLiteral("À¯"), "",
            QString(255, QLatin1Char('p')) });
}

void PsdReaderTest::writerDocuments()
{
    QFETCH(PsdSpec, spec);
    QFETCH(QStringList, expected);
    const Bytes bytes = stratavue::testing::buildPsd(spec);
    const ReadResult result = readExact(bytes);
    QVERIFY2(result.ok(), result.detail.c_str());
    QCOMPARE(entries(result), expected);
    QCOMPARE(result.document.version, spec.version);
    QCOMPARE(result.document.depth, spec.depth);

    QVERIFY(m_temp.isValid());
    const QString path = m_temp.filePath(QStringLiteral("writer.psd"));
    // The spec is written a second time, straight to a file. Size and bytes have to match the
    // document built in memory; otherwise a difference between the two readings could be the
    // writer's doing and not the reader's.
    QVERIFY(stratavue::testing::writePsdFile(path.toStdString(), spec));
    QCOMPARE(QFileInfo(path).size(), static_cast<qint64>(bytes.size()));
    QVERIFY(readWholeFile(path) == bytes);
    const ReadResult from_file = stratavue::psd::readFile(path.toStdString());
    QVERIFY2(differences(from_file, result).isEmpty(), qPrintable(differences(from_file, result)));
}

void PsdReaderTest::headerChecks_data()
{
    // Each row overwrites part of an otherwise sound header: `value` replaces the bytes from
    // `offset` on, and `error` says how the reader must judge it.
    QTest::addColumn<std::uint16_t>("version");
    QTest::addColumn<int>("offset");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<ReadError>("error");

    const auto row
        = [](const char* name, std::uint16_t version, int offset, QByteArray value,
              ReadError error) { QTest::newRow(name) << version << offset << value << error; };
    // Builds the bytes one by one because most of these values contain zeros, at which a
    // QByteArray made from a C string would end.
    const auto bigEndian = [](std::uint32_t v, int width) {
        QByteArray out;
        for (int i = width - 1; i >= 0; --i)
            out.append(static_cast<char>(v >> (8 * i)));
        return out;
    };
    const auto u16 = [&bigEndian](std::uint32_t v) { return bigEndian(v, 2); };
    const auto u32 = [&bigEndian](std::uint32_t v) { return bigEndian(v, 4); };
    row("signature", 1, 0, "8BPX", ReadError::BadSignature);
    row("version 0", 1, 4, u16(0), ReadError::BadVersion);
    row("version 3", 1, 4, u16(3), ReadError::BadVersion);
    row("reserved bytes set", 1, 6, "\x01\x02\x03\x04\x05\x06", ReadError::None);
    // Channels are valid from 1 to 56, and both ends are tried from either side.
    row("0 channels", 1, 12, u16(0), ReadError::BadHeader);
    row("56 channels", 1, 12, u16(56), ReadError::None);
    row("57 channels", 1, 12, u16(57), ReadError::BadHeader);
    row("height 0", 1, 14, u32(0), ReadError::BadHeader);
    row("width 0", 1, 18, u32(0), ReadError::BadHeader);
    // The limit on the sides depends on the version: 30000 for a PSD, 300000 for a PSB. One step
    // beyond is refused in each, and a side of 0 is refused as well.
    row("PSD width 30000", 1, 18, u32(30000), ReadError::None);
    row("PSD width 30001", 1, 18, u32(30001), ReadError::BadHeader);
    row("PSD height 30001", 1, 14, u32(30001), ReadError::BadHeader);
    row("PSB height 300000", 2, 14, u32(300000), ReadError::None);
    row("PSB width 300001", 2, 18, u32(300001), ReadError::BadHeader);
    // The depth is checked against a set and not a range: 1 and 32 pass, while 17 lies between
    // valid values and is still refused.
    row("depth 0", 1, 22, u16(0), ReadError::BadHeader);
    row("depth 1", 1, 22, u16(1), ReadError::None);
    row("depth 17", 1, 22, u16(17), ReadError::BadHeader);
    row("depth 32", 1, 22, u16(32), ReadError::None);
    row("depth 64", 1, 22, u16(64), ReadError::BadHeader);
    // The colour mode is not a reason to refuse a document, not even a number that no mode has;
    // the reader passes it on for others to interpret.
    row("mode 5", 1, 24, u16(5), ReadError::None);
    row("mode 6", 1, 24, u16(6), ReadError::None);
    row("mode 10", 1, 24, u16(10), ReadError::None);
    row("mode 65535", 1, 24, u16(65535), ReadError::None);
}

void PsdReaderTest::headerChecks()
{
    QFETCH(std::uint16_t, version);
    QFETCH(int, offset);
    QFETCH(QByteArray, value);
    QFETCH(ReadError, error);
    Bytes bytes = stratavue::testing::buildPsd(sampleSpec(version));
    std::copy(value.begin(), value.end(), bytes.begin() + offset);
    const ReadResult result = readExact(bytes);
    QCOMPARE(result.error, error);
    QCOMPARE(result.ok(), result.detail.empty());
    // The rows damage nothing behind the header, so a header the reader accepts means the whole
    // document reads, and one it refuses must leave header_read false.
    const bool valid_header = error == ReadError::None;
    QCOMPARE(result.header_read, valid_header);
    if (!valid_header)
        return;
    // A valid header is reported as stored, whatever its colour mode.
    const auto stored16
        = [&bytes](int at) { return static_cast<std::uint16_t>(bytes[at] << 8 | bytes[at + 1]); };
    const auto stored32 = [&stored16](int at) {
        return static_cast<std::uint32_t>(stored16(at)) << 16 | stored16(at + 2);
    };
    QCOMPARE(result.document.channels, stored16(12));
    QCOMPARE(result.document.height, stored32(14));
    QCOMPARE(result.document.width, stored32(18));
    QCOMPARE(result.document.depth, stored16(22));
    QCOMPARE(result.document.color_mode, stored16(24));
    // Finding the layers does not depend on depth, size or colour mode, so the entries stay the
    // same in all the accepted rows.
    QCOMPARE(entries(result), QStringList({ "Background", "Group", "!Top" }));
}

void PsdReaderTest::damagedLengths_data()
{
    QTest::addColumn<PsdSpec>("spec");
    QTest::addColumn<Mutation>("mutation");
    QTest::addColumn<ReadError>("error");

    using Place = PsdSpec::LayerPlace;
    const auto row = [](const char* name, PsdSpec spec, Mutation mutation, ReadError error) {
        QTest::newRow(name) << spec << mutation << error;
    };
    // Where a field sits is known only once the document is built, so this names the field by a
    // pointer to member and returns a function that looks up its offset later. The value and width
    // are captured by copy, as the lambda outlives this call.
    const auto setField = [](std::uint64_t PsdLayout::*field, std::uint64_t value, int width) {
        return Mutation([=](Bytes& bytes, const PsdLayout& layout) {
            putBigEndian(bytes, layout.*field, value, width);
        });
    };
    // Damages the top record, relative to its extra data length field.
    const auto setInRecord = [](int from_extra_length, std::uint64_t value, int width) {
        // The length field of the extra data is the anchor: the blend-mode signature starts 12
        // bytes before it, the mask length follows 4 bytes after its start and, the mask being
        // empty, the blending ranges length at 8.
        return Mutation([=](Bytes& bytes, const PsdLayout& layout) {
            putBigEndian(
                bytes, layout.records.back().extra_length + from_extra_length, value, width);
        });
    };
    const PsdSpec psd = sampleSpec(1);
    const PsdSpec psb = sampleSpec(2);
    const PsdSpec lr16 = sampleSpec(1, Place::Lr16);
    const std::uint64_t all = ~std::uint64_t { 0 };

    // Unlike the channel data, the sections before the layers have to be stepped over to get
    // anywhere. If one claims to run past the end of the file, the records cannot be reached and
    // the document counts as truncated.
    row("colour mode data past the file", psd, setField(&PsdLayout::color_data_length, 1u << 30, 4),
        ReadError::Truncated);
    row("image resources past the file", psd,
        setField(&PsdLayout::image_resources_length, 0xFFFFFFFF, 4), ReadError::Truncated);
    // The records are all there; only the channel data behind them would be missing.
    row("layer and mask section past the file", psd,
        setField(&PsdLayout::layer_section_length, 0xFFFFFFFF, 4), ReadError::None);
    // A length of 2^64-1 added to an offset wraps round to a small number. The row passes only if
    // the section's end is worked out without that sum going wrong.
    row("PSB layer and mask section of 2^64-1", psb,
        setField(&PsdLayout::layer_section_length, all, 8), ReadError::None);
    row("PSB layer info of 2^64-1 in a section of 2^64-1", psb,
        Mutation([](Bytes& bytes, const PsdLayout& layout) {
            putBigEndian(bytes, layout.layer_section_length, ~std::uint64_t { 0 }, 8);
            putBigEndian(bytes, layout.layer_info_length, ~std::uint64_t { 0 }, 8);
        }),
        ReadError::None);
    // Two bytes of section cannot contain the 4-byte length of the layer info that should open it.
    row("layer and mask section too short for its layer info length", psd,
        setField(&PsdLayout::layer_section_length, 2, 4), ReadError::LengthBeyondEnd);
    row("layer info past its section", psd, Mutation([](Bytes& bytes, const PsdLayout& layout) {
        const auto at = layout.layer_info_length;
        // The first byte is widened before the shift because moving it 24 places in an int could
        // reach the sign bit. Adding a little to the stored length, in place of a huge value,
        // tests the boundary itself.
        const std::uint64_t length = static_cast<std::uint64_t>(bytes[at]) << 24
            | bytes[at + 1] << 16 | bytes[at + 2] << 8 | bytes[at + 3];
        putBigEndian(bytes, at, length + 5, 4);
    }),
        ReadError::LengthBeyondEnd);
    // Compare the row above where the section claims just as much: there the lengths agree with
    // one another, here the section keeps its true size and the layer info inside it cannot be
    // larger.
    row("PSB layer info of 2^64-1", psb, setField(&PsdLayout::layer_info_length, all, 8),
        ReadError::LengthBeyondEnd);
    // The bytes of the layer info could not hold that many records at their smallest, so the count
    // is refused before records are read. 0x8000 stands for -32768, whose absolute value no longer
    // fits a signed 16-bit number.
    row("count 32767 in a small layer info", psd, setField(&PsdLayout::layer_count, 32767, 2),
        ReadError::ImpossibleCount);
    row("count -32768 in a small layer info", psd, setField(&PsdLayout::layer_count, 0x8000, 2),
        ReadError::ImpossibleCount);
    row("count -32768 in a small Lr16", lr16, setField(&PsdLayout::layer_count, 0x8000, 2),
        ReadError::ImpossibleCount);
    // The bytes after the last record are taken for another one and make no sense as one.
    row("count beyond the records present", psd, setField(&PsdLayout::layer_count, 6, 2),
        ReadError::DamagedLayerRecord);
    row("channel count 65535 past the layer info", psd,
        Mutation([](Bytes& bytes, const PsdLayout& layout) {
            // A record opens with four 4-byte edges, 16 bytes, and the channel count comes next.
            putBigEndian(bytes, layout.records.back().start + 16, 65535, 2);
        }),
        ReadError::LengthBeyondEnd);
    // The signature is the fixed point that tells a record from arbitrary bytes; without it the
    // record counts as damaged.
    row("blend-mode signature missing", psd, setInRecord(-12, 0x41424344, 4),
        ReadError::DamagedLayerRecord);
    // MIB8 is 8BIM with its bytes reversed, and the reader accepts it as well.
    row("blend-mode signature MIB8", psd, setInRecord(-12, 0x4D494238, 4), ReadError::None);
    {
        // Too many channels for the fixed fields to be read in one go.
        PsdSpec many_channels = psd;
        many_channels.layers.back().channel_count = 20;
        row("blend-mode signature missing behind 20 channels", many_channels,
            setInRecord(-12, 0x41424344, 4), ReadError::DamagedLayerRecord);
        row("blend-mode signature MIB8 behind 20 channels", many_channels,
            setInRecord(-12, 0x4D494238, 4), ReadError::None);
    }
    row("extra data past the layer info", psd, setInRecord(0, 0x7FFFFFFF, 4),
        ReadError::LengthBeyondEnd);
    // With no extra data there is no room for the mask length that must come first.
    row("extra data of 0 bytes", psd, setInRecord(0, 0, 4), ReadError::LengthBeyondEnd);
    // The two lengths take 8 of the 10 bytes. The name Top needs its length byte and 3 letters, 4
    // in all, and 2 are left.
    row("extra data too short for the name", psd, setInRecord(0, 10, 4),
        ReadError::LengthBeyondEnd);
    row("mask data past the extra data", psd, setInRecord(4, 0xFFFF, 4),
        ReadError::LengthBeyondEnd);
    row("blending ranges past the extra data", psd, setInRecord(8, 0xFFFF, 4),
        ReadError::LengthBeyondEnd);
    row("Pascal name past the extra data", psd, Mutation([](Bytes& bytes, const PsdLayout& layout) {
        bytes.at(layout.records.back().name_length) = 255;
    }),
        ReadError::LengthBeyondEnd);
    row("luni past the extra data", psd, Mutation([](Bytes& bytes, const PsdLayout& layout) {
        putBigEndian(bytes, layout.records.back().luni_length, 0xFFFFFF, 4);
    }),
        ReadError::LengthBeyondEnd);
    // A count that lies inside an intact block spoils the Unicode name alone. The Pascal name
    // takes over, and as Top is plain ASCII the entries come out the same, which damagedLengths()
    // checks.
    row("luni count past its block", psd, Mutation([](Bytes& bytes, const PsdLayout& layout) {
        putBigEndian(bytes, layout.records.back().luni_length + 4, 0x7FFFFFFF, 4);
    }),
        ReadError::None);
    row("Lr16 past its section", lr16, setField(&PsdLayout::layer_block_length, 0xFFFFFF, 4),
        ReadError::LengthBeyondEnd);
    row("global mask info past its section, before Lr16", lr16,
        setField(&PsdLayout::global_mask_length, 0xFFFFFF, 4), ReadError::LengthBeyondEnd);
    // With the records in the layer info the global mask info is never needed.
    row("global mask info past its section, records already read", psd,
        setField(&PsdLayout::global_mask_length, 0xFFFFFF, 4), ReadError::None);
    {
        PsdSpec spec = lr16;
        spec.section_blocks_before = { block("8BIM", "Mt16", {}) };
        row("section-level block past its section", spec,
            Mutation([](Bytes& bytes, const PsdLayout& layout) {
                // Behind the 4 bytes of the global mask length come the block's signature and key,
                // 8 bytes together, and then the length to be damaged.
                putBigEndian(bytes, layout.global_mask_length + 4 + 8, 0xFFFFFF, 4);
            }),
            ReadError::LengthBeyondEnd);
    }
}

void PsdReaderTest::damagedLengths()
{
    QFETCH(PsdSpec, spec);
    QFETCH(Mutation, mutation);
    QFETCH(ReadError, error);
    PsdLayout layout;
    Bytes bytes = stratavue::testing::buildPsd(spec, &layout);
    // Read before the damage is done, so that an error afterwards can be put down to the mutation,
    // and kept as the reference for rows whose damage must make no difference.
    const ReadResult intact = readExact(bytes);
    QVERIFY2(intact.ok(), intact.detail.c_str());
    mutation(bytes, layout);

    // Starts counting after the document is built and read once, so those allocations do not enter
    // the figure.
    AllocationProbe probe;
    const ReadResult result = readExact(bytes);
    // Taken before the checks below, which allocate strings of their own for their messages.
    const std::size_t largest = probe.largest();
    QCOMPARE(result.error, error);
    // The mutations touch fields behind the 26 bytes of the header, so it has to be reported as
    // read even where the rest fails.
    QVERIFY(result.header_read);
    QCOMPARE(result.ok(), result.detail.empty());
    if (result.ok())
        QCOMPARE(entries(result), entries(intact));
    // readExact() makes a copy as large as the document, and that is part of the measurement. A
    // buffer sized by one of the false lengths would exceed twice the size by far.
    QVERIFY2(largest <= 2 * bytes.size(), qPrintable(QString::number(largest)));
}

void PsdReaderTest::truncatedWriterDocuments_data()
{
    QTest::addColumn<PsdSpec>("spec");
    using Place = PsdSpec::LayerPlace;
    QTest::newRow("PSD with groups") << sampleSpec(1);
    QTest::newRow("PSB with groups") << sampleSpec(2);
    // The walk to the records passes blocks with 8-byte lengths, so cuts also fall inside such a
    // length and inside the skipped data.
    PsdSpec wide = sampleSpec(2, Place::Lr32);
    wide.section_blocks_before = { block("8B64", "cinf", Bytes(30, 1)), block("8B64", "Mt32", {}) };
    wide.section_blocks_after = { block("8B64", "FMsk", Bytes(12, 0)) };
    QTest::newRow("PSB Lr32 after wide keys") << wide;
    // A mask of 14 bytes and channel data of odd length give cuts at boundaries that are not
    // aligned.
    PsdSpec masked = sampleSpec(1, Place::Lr16);
    masked.global_mask_size = 14;
    masked.channel_data_bytes = 3;
    QTest::newRow("Lr16 after a global mask") << masked;
    // Without resources and without a global mask, little lies between the header and the records
    // and little after them.
    PsdSpec bare = sampleSpec(1);
    bare.global_mask_size.reset();
    bare.image_resources_size = 0;
    QTest::newRow("no global mask info") << bare;
}

void PsdReaderTest::truncatedWriterDocuments()
{
    QFETCH(PsdSpec, spec);
    const Bytes bytes = stratavue::testing::buildPsd(spec);
    // With a margin as large as the document and a stride of 1, each offset is tried. These
    // documents are small enough for that.
    const QString problem = checkEveryTruncation(bytes, bytes.size(), 1);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
}

void PsdReaderTest::channelDataIsNeverRead_data()
{
    QTest::addColumn<PsdSpec>("spec");
    using Place = PsdSpec::LayerPlace;
    for (const std::uint16_t version : { 1, 2 }) {
        // Crosses both versions with the three places, six rows in all, because the end of the
        // records is reached by a different path in each.
        for (const Place place : { Place::LayerInfo, Place::Lr16, Place::Lr32 }) {
            PsdSpec spec = sampleSpec(version, place);
            spec.channel_data_bytes = 1000;
            QTest::newRow(qPrintable(
                QStringLiteral("version %1, place %2").arg(version).arg(static_cast<int>(place))))
                << spec;
        }
    }
}

// A document cut right after its last layer record, channel data and everything
// behind it gone, still reads in full, from memory and from disk.
void PsdReaderTest::channelDataIsNeverRead()
{
    QFETCH(PsdSpec, spec);
    PsdLayout layout;
    const Bytes bytes = stratavue::testing::buildPsd(spec, &layout);
    // Makes sure the cut removes something worth the test: more than 4000 bytes have to lie behind
    // the last record.
    QVERIFY(layout.records_end > 0 && layout.records_end + 4000 < bytes.size());
    const auto cut = static_cast<std::size_t>(layout.records_end);
    const ReadResult result = readExact(bytes.data(), cut);
    QVERIFY2(result.ok(), result.detail.c_str());
    QCOMPARE(entries(result), QStringList({ "Background", "Group", "!Top" }));

    const QString path = m_temp.filePath(QStringLiteral("cut.psd"));
    QVERIFY(writeWholeFile(path, bytes.data(), cut));
    const ReadResult from_file = stratavue::psd::readFile(path.toStdString());
    QVERIFY2(differences(from_file, result).isEmpty(), qPrintable(differences(from_file, result)));

    // One byte less and the last record is incomplete.
    QCOMPARE(readExact(bytes.data(), cut - 1).error, ReadError::Truncated);
}

void PsdReaderTest::hugeSparseChannelData_data()
{
    // The names give the total over eight channels: 8 × 500 MiB is 4000 MiB, about 3.9 GiB and
    // just below what a 4-byte length can express, and 8 × 2 GiB is 16 GiB.
    QTest::addColumn<std::uint16_t>("version");
    QTest::addColumn<std::uint64_t>("per_channel");
    // PSD lengths stop at 4 GiB; PSB lengths take 8-byte fields.
    QTest::newRow("PSD, 3.9 GiB") << static_cast<std::uint16_t>(1) << (std::uint64_t { 500 } << 20);
    QTest::newRow("PSB, 16 GiB") << static_cast<std::uint16_t>(2) << (std::uint64_t { 1 } << 31);
}

void PsdReaderTest::hugeSparseChannelData()
{
    QFETCH(std::uint16_t, version);
    QFETCH(std::uint64_t, per_channel);
    PsdSpec spec = sampleSpec(version);
    spec.layers = { layer("Back"), layer("Front", true) };
    spec.channel_data_bytes = per_channel;
    const QString path = m_temp.filePath(QStringLiteral("huge.psd"));
    QVERIFY(stratavue::testing::writePsdFile(path.toStdString(), spec));
    // Confirms that the file really has its claimed size, more than seven channels' worth, before
    // its reading is taken as proof. The size is the logical one; a sparse file occupies far less
    // on disk.
    QVERIFY(QFileInfo(path).size() > static_cast<qint64>(per_channel) * 7);

    const ReadResult result = stratavue::psd::readFile(path.toStdString());
    QVERIFY2(result.ok(), result.detail.c_str());
    QCOMPARE(entries(result), QStringList({ "Back", "!Front" }));
    // Removed at once and not left for the end of the run, so later rows and tests do not share
    // the disk with it.
    QVERIFY(QFile::remove(path));
}

// Bytes this process has read through read and pread so far, or -1.
qint64 bytesReadSoFar()
{
    // Linux counts in rchar what read calls have returned, whether it came from the disk or the
    // page cache. The value covers the whole process, so the caller takes one before and one
    // after. Reading this file adds a few bytes of its own, which the limits leave room for.
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> lines = io.readAll().split('\n');
    for (const QByteArray& line : lines) {
        if (line.startsWith("rchar:"))
            return line.mid(6).trimmed().toLongLong();
    }
    return -1;
}

void PsdReaderTest::readsLittleBeyondItsRecords_data()
{
    QTest::addColumn<PsdSpec>("spec");
    QTest::addColumn<qint64>("most");
    // The 40 extra layers still fit in a read or two, whereas the resources before them and the
    // channel data behind them are far larger. Reading either in full would break the limit of 24
    // KiB.
    PsdSpec behind_resources = sampleSpec(1);
    behind_resources.image_resources_size = 60000;
    for (int i = 0; i < 40; ++i)
        behind_resources.layers.push_back(layer("Layer " + std::to_string(i)));
    behind_resources.channel_data_bytes = 100000;
    // The header's read, and one at the records that holds them all.
    QTest::newRow("records behind 60 KB of image resources")
        << behind_resources << static_cast<qint64>(24 * 1024);

    // 20 blocks of 300000 bytes have to be stepped over to reach Lr16. The limit of 1 MiB leaves
    // about 52 KB per block, so skipping by reading the data is ruled out.
    PsdSpec behind_blocks = sampleSpec(1, PsdSpec::LayerPlace::Lr16);
    for (int i = 0; i < 20; ++i)
        behind_blocks.section_blocks_before.push_back(block("8BIM", "Patt", Bytes(300000, 7)));
    // A little of each skipped block, not all 6 MB of them.
    QTest::newRow("records behind twenty 300 KB blocks")
        << behind_blocks << static_cast<qint64>(1024 * 1024);
}

// Copying bytes from the page cache is most of what reading a cached document costs,
// so the reader reads the header, the records and little else.
void PsdReaderTest::readsLittleBeyondItsRecords()
{
    QFETCH(PsdSpec, spec);
    QFETCH(qint64, most);
    const QString path = m_temp.filePath(QStringLiteral("spread.psd"));
    QVERIFY(stratavue::testing::writePsdFile(path.toStdString(), spec));
    // Taken after the file is written and directly before the reading, so that nothing but the
    // reader lies between the two samples.
    const qint64 before = bytesReadSoFar();
    if (before < 0)
        QSKIP("/proc/self/io is not available, so bytes read cannot be counted");
    const ReadResult result = stratavue::psd::readFile(path.toStdString());
    const qint64 read = bytesReadSoFar() - before;
    QVERIFY2(result.ok(), result.detail.c_str());
    // Each element of spec.layers, group or layer, makes one top-level entry, so the two numbers
    // have to agree. Without this check, a reader that stopped early would look thrifty.
    QCOMPARE(static_cast<int>(result.document.layers.size()), static_cast<int>(spec.layers.size()));
    QVERIFY2(read <= most,
        qPrintable(QStringLiteral("read %1 of %2 bytes").arg(read).arg(QFileInfo(path).size())));
}

void PsdReaderTest::hostileCountsAllocateLittle_data()
{
    QTest::addColumn<PsdSpec>("spec");
    QTest::addColumn<ReadError>("error");
    // One spec is changed from row to row; a row keeps its own copy, and what the next one should
    // not inherit is reset in between.
    PsdSpec spec;
    spec.layers = { layer("Only") };
    spec.count_override = -32768;
    QTest::newRow("count -32768 with one record") << spec << ReadError::ImpossibleCount;
    spec.count_override = 2; // the second record would run past the layer info
    QTest::newRow("count 2 with one record") << spec << ReadError::LengthBeyondEnd;
    spec.count_override.reset();
    spec.layers[0].write_luni = false;
    // The count claims 2^31-1 units, nearly 4 GiB of text, in a block of 4 bytes. The name is then
    // the Pascal one, and no memory may be set aside for the claim.
    spec.layers[0].extra_blocks = { block("8BIM", "luni", be32(0x7FFFFFFF)) };
    QTest::newRow("luni count 2^31-1") << spec << ReadError::None;
    spec.layers[0].extra_blocks.clear();
    spec.layers[0].channel_count = 65535;
    QTest::newRow("65535 channels") << spec << ReadError::None;
}

// Memory follows the bytes present, never what a count or length claims.
void PsdReaderTest::hostileCountsAllocateLittle()
{
    QFETCH(PsdSpec, spec);
    QFETCH(ReadError, error);
    const Bytes bytes = stratavue::testing::buildPsd(spec);
    const QString path = m_temp.filePath(QStringLiteral("hostile.psd"));
    QVERIFY(writeWholeFile(path, bytes.data(), bytes.size()));
    for (const bool from_file : { false, true }) {
        // A new probe for each way of reading, so that the first does not lend its peak to the
        // second.
        AllocationProbe probe;
        const ReadResult result
            = from_file ? stratavue::psd::readFile(path.toStdString()) : readExact(bytes);
        const std::size_t largest = probe.largest();
        QCOMPARE(result.error, error);
        // The file reader's window is at most 64 KiB or the file, whichever is smaller.
        QVERIFY2(largest <= std::max<std::size_t>(bytes.size(), 4096),
            qPrintable(
                QStringLiteral("%1 bytes for a %2-byte file").arg(largest).arg(bytes.size())));
    }
}

// Each nesting level costs a folder and a divider record; the reader keeps a counter,
// so 10000 levels are as easy as one.
void PsdReaderTest::deepNestingWithoutRecursion()
{
    // Written as a flat list of records, since nesting group() calls this deep would recurse in
    // the test itself. There are 10000 dividers and 10000 folders plus three layers, 20003
    // records, which still fits a positive 16-bit count.
    constexpr int kDepth = 10000;
    PsdSpec spec;
    spec.layers.push_back(layer("Bottom"));
    // The file runs from bottom to top, so the dividers that end the groups come before their
    // content and the folders that name them after it.
    for (int i = 0; i < kDepth; ++i) {
        spec.layers.push_back(layer("</Layer group>"));
        spec.layers.back().section_type = 3;
    }
    spec.layers.push_back(layer("Innermost"));
    // Counts down, which makes Folder 1 the last folder and so the outermost. It alone is hidden,
    // so the expected mark shows that the visibility was taken from the right level.
    for (int i = kDepth; i >= 1; --i) {
        spec.layers.push_back(layer("Folder " + std::to_string(i), i == 1));
        // Alternates open and closed folders, so both types have to match their dividers at depth.
        spec.layers.back().section_type = i % 2 == 0 ? 1 : 2;
    }
    spec.layers.push_back(layer("Top"));
    const ReadResult result = readExact(stratavue::testing::buildPsd(spec));
    QVERIFY2(result.ok(), result.detail.c_str());
    QCOMPARE(entries(result), QStringList({ "Bottom", "!Folder 1", "Top" }));
}

void PsdReaderTest::negativeCountOfMinus32768()
{
    PsdSpec spec;
    for (int i = 0; i < 32768; ++i) {
        // Appended, not "L" + ...: at -O3 GCC 12 warns falsely (-Wrestrict)
        // about the insert that operator+ does there.
        spec.layers.push_back(layer(std::string("L").append(std::to_string(i)), i == 32767));
    }
    // The largest number of layers the field can express, and only as a negative value: -32768 is
    // stored as 80 00, but +32768 does not exist in 16 signed bits. Negating it in that type would
    // go wrong.
    spec.negative_count = true;
    PsdLayout layout;
    const Bytes bytes = stratavue::testing::buildPsd(spec, &layout);
    QCOMPARE(bytes.at(layout.layer_count), static_cast<std::uint8_t>(0x80));
    QCOMPARE(bytes.at(layout.layer_count + 1), static_cast<std::uint8_t>(0x00));
    const ReadResult result = readExact(bytes);
    QVERIFY2(result.ok(), result.detail.c_str());
    const QStringList read = entries(result);
    QCOMPARE(read.size(), 32768);
    QCOMPARE(read.front(), QStringLiteral("L0"));
    QCOMPARE(read.back(), QStringLiteral("!L32767"));
}

void PsdReaderTest::unreadableFiles()
{
    // A check that fails in a lambda returns from the lambda, not from the test; the failure is
    // recorded all the same and the remaining paths are still tried.
    const auto expectCannotOpen = [](const QString& path) {
        const ReadResult result = stratavue::psd::readFile(path.toStdString());
        QCOMPARE(result.error, ReadError::CannotOpen);
        QVERIFY(!result.header_read);
        QVERIFY(!result.detail.empty());
    };
    expectCannotOpen(m_temp.filePath(QStringLiteral("missing.psd")));
    const QString folder = m_temp.filePath(QStringLiteral("folder.psd"));
    QVERIFY(QDir().mkpath(folder));
    expectCannotOpen(folder);
#ifndef Q_OS_WIN
    // A FIFO must be turned down without waiting for a writer.
    const QString fifo = m_temp.filePath(QStringLiteral("fifo.psd"));
    // The owner may read and write it, so it cannot be turned down for lack of permission; what
    // must be noticed is the kind of file.
    QCOMPARE(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    expectCannotOpen(fifo);
#endif

    // An empty file can be opened, so the error speaks of its content and not of access. A null
    // pointer with size 0 must be accepted as the same case and not be dereferenced.
    const QString empty = m_temp.filePath(QStringLiteral("empty.psd"));
    QVERIFY(writeWholeFile(empty, nullptr, 0));
    QCOMPARE(stratavue::psd::readFile(empty.toStdString()).error, ReadError::Truncated);
    QCOMPARE(stratavue::psd::readBytes(nullptr, 0).error, ReadError::Truncated);
}

void PsdReaderTest::failuresAfterOpen_data()
{
    QTest::addColumn<int>("good_bytes"); // from the end of the records when negative
    QTest::addColumn<FetchStatus>("failure");
    QTest::addColumn<ReadError>("error");
    QTest::addColumn<bool>("header_read");
    // Ten bytes end inside the 26-byte header, so no header is reported. The next rows fail 5
    // bytes before the end of the records, when the header has long been read.
    QTest::newRow("disk error in the header")
        << 10 << FetchStatus::IoError << ReadError::ReadFailed << false;
    QTest::newRow("disk error in the last record")
        << -5 << FetchStatus::IoError << ReadError::ReadFailed << true;
    // The same place as the row before with another cause: a file that became shorter is reported
    // as truncated, a device error as a failed read.
    QTest::newRow("file shrank in the last record")
        << -5 << FetchStatus::PastEnd << ReadError::Truncated << true;
    // Nothing behind the records is read, so nothing there can fail.
    QTest::newRow("disk error behind the records")
        << 0 << FetchStatus::IoError << ReadError::None << true;
}

// A file that opened fine and then fails is named for that, never for its contents.
void PsdReaderTest::failuresAfterOpen()
{
    QFETCH(int, good_bytes);
    QFETCH(FetchStatus, failure);
    QFETCH(ReadError, error);
    QFETCH(bool, header_read);
    PsdLayout layout;
    const Bytes bytes = stratavue::testing::buildPsd(sampleSpec(), &layout);
    // Adding a negative int to an unsigned offset is meant here: -5 converts to 2^64-5, and the
    // sum wraps round to five bytes before the end of the records. A value of 0 gives that end
    // exactly.
    const std::uint64_t good
        = good_bytes > 0 ? static_cast<std::uint64_t>(good_bytes) : layout.records_end + good_bytes;
    stratavue::testing::FailingSource source(bytes, good, failure);
    const ReadResult result = stratavue::psd::detail::readDocument(source);
    QCOMPARE(result.error, error);
    QCOMPARE(result.header_read, header_read);
    QCOMPARE(result.ok(), result.detail.empty());
    if (result.ok())
        QCOMPARE(entries(result), QStringList({ "Background", "Group", "!Top" }));
}

// Random byte damage, mostly in the header and the records: whatever comes out must
// be one of the defined outcomes, and the sanitizer build checks every read.
void PsdReaderTest::randomDamageFailsCleanly()
{
    // Documents and the ends of their records are kept in step by index, and each round damages a
    // fresh copy of one of them.
    std::vector<Bytes> documents;
    std::vector<std::uint64_t> records_end;
    for (const PsdSpec& spec : { sampleSpec(1), sampleSpec(2, PsdSpec::LayerPlace::Lr32),
             sampleSpec(1, PsdSpec::LayerPlace::Lr16) }) {
        PsdLayout layout;
        documents.push_back(stratavue::testing::buildPsd(spec, &layout));
        records_end.push_back(layout.records_end);
    }
    // The standard lays down the sequence of mt19937 for a given seed, and the remainders below
    // use no library distribution. A failing round therefore comes back in each run and on each
    // platform.
    std::mt19937 rng(20240611);
    int outcomes[3] = {}; // ok, failed with a header, failed without one
    for (int round = 0; round < 20000; ++round) {
        const std::size_t which = rng() % documents.size();
        Bytes bytes = documents[which];
        // Limits the damage to the header, what lies before the records, the records and 16 bytes
        // more. Hits in the channel data would change nothing and waste the round.
        const auto span = static_cast<std::uint32_t>(records_end[which] + 16);
        // Overwrites one to four bytes. A byte may be hit twice or receive the value it had, so
        // some rounds leave the document sound.
        for (int flips = 1 + static_cast<int>(rng() % 4); flips > 0; --flips)
            bytes.at(rng() % span) = static_cast<std::uint8_t>(rng());
        const ReadResult result = readExact(bytes);
        QCOMPARE(result.ok(), result.error == ReadError::None);
        QCOMPARE(result.ok(), result.detail.empty());
        if (result.ok())
            QVERIFY(result.header_read);
        if (result.header_read) {
            const auto& document = result.document;
            QVERIFY(document.version == 1 || document.version == 2);
            // The ranges of the header hold whatever was damaged, since a header outside them must
            // not be reported as read.
            QVERIFY(document.channels >= 1 && document.channels <= 56);
            QVERIFY(document.width >= 1 && document.height >= 1);
        }
        ++outcomes[result.ok() ? 0 : result.header_read ? 1 : 2];
    }
    // The damage must have reached every kind of outcome, or it tested too little.
    QVERIFY(outcomes[0] > 0 && outcomes[1] > 0 && outcomes[2] > 0);
}

// A thread reading one document after another keeps its buffers: whatever came
// before, each document reads exactly as it does on its own, whichever way its
// bytes are asked for (one by one or a batch at a time, missing and damaged files
// among them), and what one outsized record grew is not kept for the rest.
void PsdReaderTest::buffersKeptAcrossDocuments()
{
    QVERIFY(m_temp.isValid());
    QStringList paths;
    // Adds the path after a complete write, so the list follows the order of the calls. That order
    // matters at the end, where the first path has to be the outsized document.
    const auto write = [&](const QString& name, const Bytes& bytes) {
        const QString path = m_temp.filePath(name);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.write(
                    reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()))
            == static_cast<qint64>(bytes.size()));
        paths << path;
    };
    // Larger than any window the reader asks for on its own.
    constexpr std::size_t kOutsized = 3 * stratavue::psd::detail::FileSource::kLargestWindow;
    LayerSpec big = layer("After a big block");
    // The block belongs to a single record, so that record's extra data alone is three times the
    // largest window.
    big.extra_blocks = { block("8BIM", "shmd", Bytes(kOutsized, 0x5A)) };
    PsdSpec outsized_spec;
    outsized_spec.layers = { layer("Below"), big };
    const Bytes outsized = stratavue::testing::buildPsd(outsized_spec);
    write(QStringLiteral("outsized.psd"), outsized);
    // Removing as many bytes as the block has makes the file end within its data, while the
    // lengths still claim the whole. The reader meets a large claim with little behind it.
    write(QStringLiteral("outsized-cut.psd"), Bytes(outsized.begin(), outsized.end() - kOutsized));
    PsdSpec small;
    small.layers = { layer("Only"), layer(std::string(300, 'n')) };
    write(QStringLiteral("small.psd"), stratavue::testing::buildPsd(small));
    write(QStringLiteral("not-a-document.psd"), Bytes(5000, 0x38));
    write(QStringLiteral("empty.psd"), Bytes());
    // Thirty bytes hold the header of 26 and four more, so the header is good and everything after
    // it is missing.
    write(QStringLiteral("header-only.psd"), Bytes(outsized.begin(), outsized.begin() + 30));
    paths << m_temp.filePath(QStringLiteral("missing.psd"));
    // A folder with the extension of a document, and above it a path that does not exist: failed
    // openings must not disturb the buffers for the next document either.
    QVERIFY(QDir(m_temp.path()).mkpath(QStringLiteral("a-folder.psd")));
    paths << m_temp.filePath(QStringLiteral("a-folder.psd"));
    if (corpusPresent()) {
        const QFileInfoList corpus
            = QDir(corpusDir())
                  .entryInfoList({ QStringLiteral("*.psd"), QStringLiteral("*.psb") }, QDir::Files,
                      QDir::Name);
        for (const QFileInfo& info : corpus)
            paths << info.filePath();
    }

    // One set of buffers for the whole test, through both ways of access and all the batches, so
    // traces of an earlier document have every chance to show.
    stratavue::psd::ReadBuffers buffers;
    for (const auto access :
        { stratavue::psd::ReadAccess::Cached, stratavue::psd::ReadAccess::Waiting }) {
        for (const QString& path : paths) {
            const ReadResult shared = stratavue::psd::readFile(path.toStdString(), buffers, access);
            const ReadResult alone = stratavue::psd::readFile(path.toStdString());
            const QString diff = differences(shared, alone);
            QVERIFY2(diff.isEmpty(), qPrintable(path + QStringLiteral(": ") + diff));
            // differences() leaves the detail out, so it is compared here: a leftover from the
            // previous document in the message would count as a fault too.
            QCOMPARE(shared.detail, alone.detail);
            // A third of kOutsized is the largest window. The check follows each document, so
            // memory grown for the outsized one has to be given back before the next.
            QVERIFY(buffers.largestBuffer() <= kOutsized / 3);
        }
        // On the second pass each document has a different predecessor. The second reversal
        // restores the original order, which the batches and the last check start from.
        std::reverse(paths.begin(), paths.end());
    }
    std::vector<std::string> all;
    for (const QString& path : std::as_const(paths))
        all.push_back(path.toStdString());
    // One at a time, in eights, and all at once. With 20 paths and batches of 8 the ranges are 0
    // to 8, 8 to 16 and 16 to 20; the minimum shortens the last one.
    for (const std::size_t batch : { std::size_t { 1 }, std::size_t { 8 }, all.size() }) {
        std::vector<ReadResult> results;
        for (std::size_t first = 0; first < all.size(); first += batch) {
            const std::size_t end = std::min(all.size(), first + batch);
            // The same results vector goes into each call and must hold one result per path in the
            // end, so readFiles() has to append, in the order of the paths, failed files included.
            stratavue::psd::readFiles(
                std::vector<std::string>(all.begin() + first, all.begin() + end), buffers, {},
                results);
            QVERIFY(buffers.largestBuffer() <= kOutsized / 3);
        }
        QCOMPARE(results.size(), all.size());
        for (std::size_t at = 0; at < all.size(); ++at) {
            const ReadResult alone = stratavue::psd::readFile(all[at]);
            const QString diff = differences(results[at], alone);
            QVERIFY2(diff.isEmpty(),
                qPrintable(QStringLiteral("batches of %1, %2: %3")
                               .arg(batch)
                               .arg(QString::fromStdString(all[at]), diff)));
            QCOMPARE(results[at].detail, alone.detail);
        }
    }
    // The outsized document did need the big buffers.
    const ReadResult outsized_read = stratavue::psd::readFile(paths.constFirst().toStdString());
    // The first path is the outsized document again, and its second layer is found behind the big
    // block; had it been refused, the buffer limits above would prove little.
    QCOMPARE(entries(outsized_read), QStringList({ "Below", "After a big block" }));
}

// Supplies main() with a QCoreApplication, so no display is needed. The .moc file has to be
// included because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(PsdReaderTest)
#include "test_psd_reader.moc"
