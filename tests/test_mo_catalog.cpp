/*
 * Exercises the message catalogue reader through its three visible entry points: load on bytes in
 * memory, loadCatalogFile on a path, and translate. Input comes from two sources: initTestCase has
 * msgfmt compile a small PO text in both byte orders, and handMade builds little-endian catalogues
 * byte by byte for layouts that need exact control. The damaged rows overwrite single words or cut
 * bytes, then compare the exact error text. Apart from the lookup test, each check starts from a
 * catalogue already holding one entry, so a successful load must replace it and a failed one must
 * leave it alone. Rows built on msgfmt output are skipped when that tool is missing.
 */
#include "app/mo_catalog.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include <string>
#include <string_view>
#include <utility>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

using stratavue::mo::Catalog;
using stratavue::mo::LoadStatus;

namespace {

// Covers a plain entry, a plural, a context and an entry with no translation. The plural rule
// declares one form, so msgstr[0] alone satisfies the --check option passed to msgfmt.
const QByteArray kPo = R"(msgid ""
msgstr ""
"Project-Id-Version: Stratavue tests\n"
"PO-Revision-Date: 2024-01-01 00:00+0000\n"
"Last-Translator: Tests <tests@example.org>\n"
"Language-Team: Japanese\n"
"Language: ja\n"
"MIME-Version: 1.0\n"
"Content-Type: text/plain; charset=UTF-8\n"
"Content-Transfer-Encoding: 8bit\n"
"Plural-Forms: nplurals=1; plural=0;\n"

msgid "Launch"
msgstr "起動"

msgid "Please select a folder containing PSD files"
msgstr "PSDファイルを含むフォルダを選択してください"

msgid "%d file"
msgid_plural "%d files"
msgstr[0] "%d個のファイル"

msgctxt "menu"
msgid "Open"
msgstr "開く"

msgid "Untranslated"
msgstr ""
)";

using Pairs = QList<std::pair<QByteArray, QByteArray>>;

// A little-endian catalogue laid out as msgfmt does: header, the two tables,
// then every string once with its NUL.
QByteArray handMade(const Pairs& entries, quint32 revision = 0)
{
    const quint32 count = static_cast<quint32>(entries.size());
    // The header is seven 32-bit words, so the first table starts at byte 28. Each table row takes
    // 8 bytes, a length and then an offset.
    const quint32 originals = 28;
    const quint32 translations = originals + 8 * count;
    QByteArray tables;
    QByteArray strings;
    // Offset in the finished file where the next string will land. For the single pair
    // Launch/before, the tables sit at 28 and 36, the strings start at 44 and 51, and the file is
    // 58 bytes long.
    quint32 next = translations + 8 * count;
    const auto put = [](QByteArray* out, quint32 value) {
        char bytes[4];
        qToLittleEndian(value, bytes);
        out->append(bytes, 4);
    };
    const auto addString = [&](const QByteArray& text) {
        // The stored length leaves out the NUL, while the running offset below counts it.
        put(&tables, static_cast<quint32>(text.size()));
        put(&tables, next);
        strings += text + '\0';
        next += static_cast<quint32>(text.size()) + 1;
    };
    // All source texts go first and all translations second. The rows are appended to one buffer,
    // so this order is what puts the second table at the offset computed above.
    for (const auto& entry : entries) {
        addString(entry.first);
    }
    for (const auto& entry : entries) {
        addString(entry.second);
    }
    QByteArray header;
    // The last two words are the size and offset of the optional hash table. The size is 0, and by
    // now next equals the length of the whole file. The list must stay after the loops, or that
    // offset would point at the start of the strings.
    for (quint32 word : { 0x950412deu, revision, count, originals, translations, 0u, next }) {
        put(&header, word);
    }
    return header + tables + strings;
}

// Reads little-endian only, so it suits m_little and handMade output but not m_big. There is no
// bounds check: the caller must make sure four bytes exist at the offset.
quint32 wordAt(const QByteArray& bytes, qsizetype offset)
{
    return qFromLittleEndian<quint32>(bytes.constData() + offset);
}

// Works on its own by-value copy, so many damaged variants can be derived from one good catalogue
// without changing it. The value is written little-endian.
QByteArray patched(QByteArray bytes, qsizetype offset, quint32 value)
{
    qToLittleEndian(value, bytes.data() + offset);
    return bytes;
}

std::string_view view(const QByteArray& bytes)
{
    return std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// Copies the result, because on a miss translate hands back the view it was given, which points
// into source.
QByteArray translated(const Catalog& catalog, const QByteArray& source)
{
    const std::string_view result = catalog.translate(view(source));
    return QByteArray(result.data(), static_cast<qsizetype>(result.size()));
}

bool load(Catalog* catalog, const QByteArray& bytes, std::string* error)
{
    return catalog->load(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
        static_cast<std::size_t>(bytes.size()), error);
}

// A catalogue that already holds one entry, to show that a failed load keeps it.
Catalog preloaded()
{
    Catalog catalog;
    std::string error;
    // QVERIFY returns from the enclosing function without a value, which this one cannot do, so a
    // refusal here aborts the run instead.
    if (!load(&catalog, handMade({ { "Launch", "before" } }), &error)) {
        qFatal("hand-made catalogue refused: %s", error.c_str());
    }
    return catalog;
}

} // namespace

class TestMoCatalog : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void lookup_data();
    void lookup();
    void handMadeAccepted_data();
    void handMadeAccepted();
    void damaged_data();
    void damaged();
    void loadFile_data();
    void loadFile();

private:
    QByteArray compile(const QString& endianness);

    // Holds the PO file and both compiled catalogues, and is deleted together with the test
    // object.
    QTemporaryDir m_dir;
    // Left empty when msgfmt is not installed; REQUIRE_MSGFMT relies on that.
    QByteArray m_little;
    QByteArray m_big;
};

// Returns the bytes of the compiled catalogue, or an empty array if any step fails. The PO file is
// rewritten on each call, while the output name carries the byte order.
QByteArray TestMoCatalog::compile(const QString& endianness)
{
    const QString po = m_dir.filePath(QStringLiteral("test.po"));
    const QString mo = m_dir.filePath(QStringLiteral("test-%1.mo").arg(endianness));
    QFile poFile(po);
    if (!poFile.open(QIODevice::WriteOnly) || poFile.write(kPo) != kPo.size()) {
        return {};
    }
    // Closing flushes the buffered text to disk before msgfmt opens the file.
    poFile.close();
    QProcess msgfmt;
    msgfmt.start(QStringLiteral("msgfmt"),
        { QStringLiteral("--check"), QStringLiteral("--endianness=") + endianness,
            QStringLiteral("-o"), mo, po });
    // The wait also returns false when the process could not start or took longer than 60 seconds.
    if (!msgfmt.waitForFinished(60000) || msgfmt.exitStatus() != QProcess::NormalExit
        || msgfmt.exitCode() != 0) {
        qWarning() << "msgfmt failed:" << msgfmt.readAllStandardError();
        return {};
    }
    QFile moFile(mo);
    return moFile.open(QIODevice::ReadOnly) ? moFile.readAll() : QByteArray();
}

void TestMoCatalog::initTestCase()
{
    QVERIFY(m_dir.isValid());
    if (QStandardPaths::findExecutable(QStringLiteral("msgfmt")).isEmpty()) {
        return; // the tests that need real catalogues skip themselves
    }
    m_little = compile(QStringLiteral("little"));
    m_big = compile(QStringLiteral("big"));
    // With msgfmt present, an empty result is a failure and not a reason to skip. A failure here
    // stops the remaining tests from running.
    QVERIFY(!m_little.isEmpty());
    QVERIFY(!m_big.isEmpty());
    // Both files carry the magic number 0x950412de. Checking its raw bytes proves that the two
    // byte orders really differ.
    QCOMPARE(m_little.left(4), QByteArray("\xde\x12\x04\x95"));
    QCOMPARE(m_big.left(4), QByteArray("\x95\x04\x12\xde"));
}

// QSKIP spelled out: the macro's empty variadic part draws a pedantic warning from clang.
#define REQUIRE_MSGFMT()                                                                           \
    do {                                                                                           \
        if (m_little.isEmpty()) {                                                                  \
            QTest::qSkip("msgfmt (GNU gettext) is not installed: no catalogues to read", __FILE__, \
                __LINE__);                                                                         \
            return;                                                                                \
        }                                                                                          \
    } while (false)

void TestMoCatalog::lookup_data()
{
    REQUIRE_MSGFMT();
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("little-endian") << m_little;
    QTest::newRow("big-endian") << m_big;
}

void TestMoCatalog::lookup()
{
    QFETCH(QByteArray, bytes);

    Catalog catalog;
    std::string error;
    QVERIFY2(load(&catalog, bytes, &error), error.c_str());
    // The file also holds the header entry, so 4 shows that the header is not counted either.
    QCOMPARE(
        catalog.size(), static_cast<std::size_t>(4)); // msgfmt leaves the untranslated entry out

    QCOMPARE(translated(catalog, "Launch"), QByteArray("起動"));
    QCOMPARE(translated(catalog, "Please select a folder containing PSD files"),
        QByteArray("PSDファイルを含むフォルダを選択してください"));
    // The file stores singular and plural as one source text with a NUL between them; the singular
    // alone must find it.
    QCOMPARE(translated(catalog, "%d file"), QByteArray("%d個のファイル"));
    // The context and the text are joined by byte 4 in the key. The hex escape ends here because O
    // is not a hex digit; a text starting with A to F would be swallowed into it.
    QCOMPARE(translated(catalog, QByteArray("menu\x04Open")), QByteArray("開く"));
    // Without its context the entry must not match, and a miss returns the source text.
    QCOMPARE(translated(catalog, "Open"), QByteArray("Open"));
    QCOMPARE(translated(catalog, "Untranslated"), QByteArray("Untranslated"));
    QCOMPARE(translated(catalog, "launch"), QByteArray("launch"));
    // The empty key must not expose the header text stored under it.
    QCOMPARE(translated(catalog, ""), QByteArray());

    const std::string source = "Not in the catalogue";
    // Compares addresses, not characters: a miss must return the caller's own buffer.
    QCOMPARE(static_cast<const void*>(catalog.translate(source).data()),
        static_cast<const void*>(source.data()));
}

void TestMoCatalog::handMadeAccepted_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("source");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<int>("size");

    // The high half of the revision word is the major number and the low half the minor, so
    // 0x00010001 is 1.1.
    QTest::newRow("revision 1.1") << handMade(
        { { "", "Content-Type: text/plain\n" }, { "a", "x" } }, 0x00010001)
                                  << QByteArray("a") << QByteArray("x") << 1;
    QTest::newRow("header alone") << handMade({ { "", "Content-Type: text/plain\n" } })
                                  << QByteArray("") << QByteArray("") << 0;
    QTest::newRow("empty translation not stored")
        << handMade({ { "a", "" }, { "b", "y" } }) << QByteArray("a") << QByteArray("a") << 1;
    // The explicit length of 3 keeps the embedded NUL, which would otherwise end the array after
    // x.
    QTest::newRow("translation cut at its first NUL")
        << handMade({ { "a", QByteArray("x\0y", 3) } }) << QByteArray("a") << QByteArray("x") << 1;
    QTest::newRow("no entries") << handMade({}) << QByteArray("a") << QByteArray("a") << 0;
}

void TestMoCatalog::handMadeAccepted()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, source);
    QFETCH(QByteArray, expected);
    QFETCH(int, size);

    Catalog catalog = preloaded();
    std::string error;
    QVERIFY2(load(&catalog, bytes, &error), error.c_str());
    QCOMPARE(static_cast<int>(catalog.size()), size);
    QCOMPARE(translated(catalog, source), expected);
    QCOMPARE(translated(catalog, "Launch"), QByteArray("Launch")); // replaced, not merged
}

void TestMoCatalog::damaged_data()
{
    REQUIRE_MSGFMT();
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("reason");

    const QByteArray& good = m_little;
    const quint32 size = static_cast<quint32>(good.size());
    // Words 2, 3 and 4 of the header: the number of entries, then the offsets of the two tables.
    const quint32 count = wordAt(good, 8);
    const quint32 originals = wordAt(good, 12);
    const quint32 translations = wordAt(good, 16);
    // Keeps count - 1 from naming entry 0, so the rows for the last translation differ from those
    // for the first entry.
    QVERIFY(count > 1);
    const QByteArray last_translation = "translation " + QByteArray::number(count - 1);

    const QByteArray header_cut = "file ends inside the catalogue header";
    const QByteArray wrong_magic = "not a message catalogue: wrong magic number";
    QTest::newRow("empty file") << QByteArray() << header_cut;
    QTest::newRow("three bytes") << good.left(3) << header_cut;
    QTest::newRow("bad magic") << patched(good, 0, 0x950412df) << wrong_magic;
    // This text is 26 bytes, shorter than the 28-byte header, yet the expected reason is the magic
    // number. The magic therefore has to be checked before the full header length.
    QTest::newRow("text file") << QByteArray("msgid \"Launch\"\nmsgstr \"x\"\n") << wrong_magic;
    QTest::newRow("truncated header") << good.left(24) << header_cut;
    QTest::newRow("major revision 2")
        << patched(good, 4, 0x00020000) << QByteArray("unknown catalogue format revision 2");
    // Read in the wrong byte order, this revision would be taken for 0.512 and pass.
    QByteArray big_revision = m_big;
    // patched writes little-endian, so the big-endian word is stored directly, into a copy that
    // leaves m_big unchanged.
    qToBigEndian<quint32>(0x00020000, big_revision.data() + 4);
    QTest::newRow("big-endian major revision 2")
        << big_revision << QByteArray("unknown catalogue format revision 2");
    QTest::newRow("count huge") << patched(good, 8, 0xffffffff)
                                << QByteArray("file ends inside the table of source texts");
    // The smallest possible overrun: a table of 8 * count bytes starting here ends one byte past
    // the end of the file.
    QTest::newRow("originals table past the end") << patched(
        good, 12, size - 8 * count + 1) << QByteArray("file ends inside the table of source texts");
    // In 32-bit arithmetic the table's end would wrap to a small number. With 5 entries,
    // 0xfffffff8 + 40 gives 32, which looks as if it were inside the file.
    QTest::newRow("translations table offset wraps") << patched(
        good, 16, 0xfffffff8) << QByteArray("file ends inside the table of translations");
    // The second word of a table row is the offset. Entry 0 is the header's empty source text, so
    // even a string of length 0 must have its NUL inside the file.
    QTest::newRow("source text offset past the end")
        << patched(good, static_cast<qsizetype>(originals) + 4, size)
        << QByteArray("file ends inside source text 0");
    // Adding 1 for the NUL to this length would give 0 in 32 bits.
    QTest::newRow("translation length wraps")
        << patched(good, static_cast<qsizetype>(translations) + 8 * (count - 1), 0xffffffff)
        << "file ends inside " + last_translation;
    const qsizetype last = static_cast<qsizetype>(translations) + 8 * (count - 1);
    // Length plus offset is the position of the NUL, here the last byte. This guarantees that the
    // next row removes the NUL and nothing else.
    QCOMPARE(
        wordAt(good, last) + wordAt(good, last + 4), size - 1); // the last string ends the file
    QTest::newRow("no room for the last NUL")
        << good.left(good.size() - 1) << "file ends inside " + last_translation;

    // Twenty entries that all name the same long translation.
    Pairs pairs;
    for (int i = 0; i < 20; ++i) {
        // Starting at 10 keeps all the keys at two digits, so k10 to k29 are already in byte
        // order.
        pairs.append({ "k" + QByteArray::number(i + 10), i == 0 ? QByteArray(1000, 'x') : "y" });
    }
    QByteArray shared = handMade(pairs);
    for (int i = 1; i < 20; ++i) {
        // The translations table starts at 28 + 8 * 20 = 188. Rows 1 to 19 get the length and
        // offset of row 0, so each string is in range by itself, but the translations add up to
        // 20000 bytes in a file of 1467.
        const qsizetype entry = 28 + 8 * 20 + 8 * i;
        shared = patched(patched(shared, entry, 1000), entry + 4, wordAt(shared, 28 + 8 * 20 + 4));
    }
    QTest::newRow("strings shared by many entries")
        << shared << QByteArray("the strings overlap: together they are longer than the file");
}

void TestMoCatalog::damaged()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, reason);

    Catalog catalog = preloaded();
    std::string error;
    QVERIFY(!load(&catalog, bytes, &error));
    QCOMPARE(QByteArray::fromStdString(error), reason);
    // A refused load must leave both the old entry and the count untouched.
    QCOMPARE(translated(catalog, "Launch"), QByteArray("before"));
    QCOMPARE(catalog.size(), static_cast<std::size_t>(1));
}

void TestMoCatalog::loadFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<LoadStatus>("status");

    QTest::newRow("catalogue") << "catalogue" << LoadStatus::Loaded;
    QTest::newRow("catalogue padded to 64 MiB") << "padded to cap" << LoadStatus::Loaded;
    QTest::newRow("missing file") << "missing file" << LoadStatus::Absent;
    QTest::newRow("missing folder") << "missing folder" << LoadStatus::Absent;
    QTest::newRow("file in place of a folder") << "file as folder" << LoadStatus::Absent;
#ifndef Q_OS_WIN
    // Windows has neither: QFile::link makes a shortcut file there.
    QTest::newRow("dangling link") << "dangling link" << LoadStatus::Absent;
#endif
    QTest::newRow("folder") << "folder" << LoadStatus::Invalid;
#ifndef Q_OS_WIN
    QTest::newRow("named pipe") << "fifo" << LoadStatus::Invalid;
#endif
    QTest::newRow("damaged catalogue") << "damaged" << LoadStatus::Invalid;
    QTest::newRow("catalogue padded past 64 MiB") << "padded past cap" << LoadStatus::Invalid;
}

void TestMoCatalog::loadFile()
{
    QFETCH(QString, kind);
    QFETCH(LoadStatus, status);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = dir.filePath(QStringLiteral("ja/LC_MESSAGES"));
    const QString path = folder + QStringLiteral("/Stratavue.mo");
    // Its translation of Launch differs from the preloaded one, so the final lookup shows which
    // catalogue is in effect.
    const QByteArray good
        = handMade({ { "", "Content-Type: text/plain\n" }, { "Launch", "起動" } });
    const qint64 cap = static_cast<qint64>(64) << 20;
    // With a plain file named ja, nothing below it can exist. The missing file case creates the
    // folder and then matches no branch further down.
    if (kind == QLatin1String("file as folder")) {
        QFile blocker(dir.filePath(QStringLiteral("ja")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
    } else if (kind != QLatin1String("missing folder")) {
        QVERIFY(QDir().mkpath(folder));
    }
    QFile file(path);
    if (kind == QLatin1String("catalogue") || kind == QLatin1String("damaged")
        || kind.startsWith(QLatin1String("padded"))) {
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Twenty bytes end inside the 28-byte header.
        QVERIFY(file.write(kind == QLatin1String("damaged") ? good.left(20) : good) > 0);
        if (kind.startsWith(QLatin1String("padded"))) {
            // Growing the file appends zero bytes that no table refers to. Exactly 64 MiB must
            // still load, and one byte more must be refused.
            QVERIFY(file.resize(kind == QLatin1String("padded to cap") ? cap : cap + 1));
        }
        file.close();
    } else if (kind == QLatin1String("dangling link")) {
        QVERIFY(QFile::link(dir.filePath(QStringLiteral("nowhere.mo")), path));
    } else if (kind == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(path));
    } else if (kind == QLatin1String("fifo")) {
#ifndef Q_OS_WIN
        // Nothing ever opens the pipe for writing, so a plain blocking open for reading would hang
        // the test instead of failing it.
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
#endif
    }

    Catalog catalog = preloaded();
    std::string error;
    QCOMPARE(stratavue::mo::loadCatalogFile(path.toStdString(), &catalog, &error), status);
    if (status == LoadStatus::Loaded) {
        QCOMPARE(translated(catalog, "Launch"), QByteArray("起動"));
    } else {
        QCOMPARE(translated(catalog, "Launch"), QByteArray("before"));
    }
    // An absent file is not an error: the message stays empty for it, and is filled only for
    // Invalid.
    QCOMPARE(error.empty(), status != LoadStatus::Invalid);
}

// Supplies a main with a core application and no GUI, so no display is needed. The moc output is
// included because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestMoCatalog)
#include "test_mo_catalog.moc"
