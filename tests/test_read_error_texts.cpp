// From a damaged document to the reason the "Unreadable documents" box gives for it,
// in both languages, as the built catalogues translate it.

#include "analysis/psd_reader.h"
#include "analysis/survey_record.h"
#include "app/mo_catalog.h"
#include "failing_source.h"
#include "gui_session.h"
#include "psd_writer.h"

#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

using stratavue::psd::ReadError;
using stratavue::psd::ReadResult;
using stratavue::testing::layer;
using stratavue::testing::PsdLayout;
using stratavue::testing::PsdSpec;
using Bytes = std::vector<std::uint8_t>;

// Reads a damaged document; the folder is there for the cases that need a file.
using Damage = std::function<ReadResult(const QTemporaryDir&)>;

// Both types travel through QVariant as test data, in addColumn and QFETCH, so they must be
// registered as metatypes. The macro specialises a global Qt template and therefore has to stand
// outside the anonymous namespace.
Q_DECLARE_METATYPE(Damage)
Q_DECLARE_METATYPE(ReadError)

namespace {

PsdSpec twoLayers()
{
    PsdSpec spec;
    spec.layers = { layer("Background"), layer("Top") };
    return spec;
}

// Reads the two-layer document after `change` has damaged its bytes.
Damage damaged(std::function<void(Bytes&, const PsdLayout&)> change)
{
    // `change` is captured by value because the returned function runs later, in reasons(), when
    // the arguments given to damaged() are gone. The document is built afresh on each call, so one
    // row's damage cannot reach another.
    return [change](const QTemporaryDir&) {
        PsdLayout layout;
        Bytes bytes = stratavue::testing::buildPsd(twoLayers(), &layout);
        change(bytes, layout);
        return stratavue::psd::readBytes(bytes.data(), bytes.size());
    };
}

// Writes high byte first, the byte order of PSD files: 32767 becomes 0x7F, 0xFF. at() throws on an
// offset outside the document, so a wrong layout offset cannot write past the buffer.
void put16(Bytes& bytes, std::uint64_t at, std::uint16_t value)
{
    bytes.at(at) = static_cast<std::uint8_t>(value >> 8);
    bytes.at(at + 1) = static_cast<std::uint8_t>(value);
}

} // namespace

class TestReadErrorTexts : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void reasons_data();
    void reasons();

private:
    // Filled once in initTestCase(), which Qt Test runs before the first row, and then shared by
    // all rows.
    stratavue::mo::Catalog m_english;
    stratavue::mo::Catalog m_japanese;
};

void TestReadErrorTexts::initTestCase()
{
    std::string error;
    QVERIFY2(loadBuiltCatalog(QStringLiteral("en"), &m_english, &error), error.c_str());
    QVERIFY2(loadBuiltCatalog(QStringLiteral("ja"), &m_japanese, &error), error.c_str());
}

void TestReadErrorTexts::reasons_data()
{
    // The names must match those in QFETCH, and the order must match the `<<` chain in `row`.
    QTest::addColumn<Damage>("damage");
    QTest::addColumn<ReadError>("error");
    QTest::addColumn<QString>("english");
    QTest::addColumn<QString>("japanese");

    // Taking `damage` as a Damage turns each lambda into the column's exact type, which `<<` on a
    // test row requires.
    const auto row = [](const char* name, Damage damage, ReadError error, const char* english,
                         const char* japanese) {
        QTest::newRow(name) << damage << error << QString::fromUtf8(english)
                            << QString::fromUtf8(japanese);
    };
    const auto missingFile = [](const QTemporaryDir& folder) {
        return stratavue::psd::readFile(folder.filePath(QStringLiteral("gone.psd")).toStdString());
    };
    // A failing read must be reported as ReadFailed, apart from the Truncated that a short
    // document gives.
    const auto diskErrorAfterHeader = [](const QTemporaryDir&) {
        stratavue::testing::FailingSource source(stratavue::testing::buildPsd(twoLayers()), 40,
            stratavue::psd::detail::FetchStatus::IoError);
        return stratavue::psd::detail::readDocument(source);
    };

    row("no such file", missingFile, ReadError::CannotOpen, "the file cannot be opened",
        "ファイルを開けません");
    row("disk error after the header", diskErrorAfterHeader, ReadError::ReadFailed,
        "an error occurred while reading the file", "ファイルの読み込み中にエラーが発生しました");
    row("cut inside the last record", damaged([](Bytes& bytes, const PsdLayout& layout) {
        bytes.resize(static_cast<std::size_t>(layout.records_end - 1));
    }),
        ReadError::Truncated, "the file ends too early", "ファイルが途中で終わっています");
    row("a GIF named .psd", damaged([](Bytes& bytes, const PsdLayout&) {
        const char gif[] = "GIF89a";
        // Copies six characters and leaves out the terminating zero. "GIF8" replaces the signature
        // and "9a" the version at offset 4, so the row also needs the signature to be judged
        // before the version.
        std::copy(gif, gif + 6, bytes.begin());
    }),
        ReadError::BadSignature, "not a Photoshop document",
        "Photoshop ドキュメントではありません");
    row("version 3", damaged([](Bytes& bytes, const PsdLayout&) { put16(bytes, 4, 3); }),
        ReadError::BadVersion, "unknown document version",
        "対応していないドキュメントのバージョンです");
    row("depth 17", damaged([](Bytes& bytes, const PsdLayout&) { put16(bytes, 22, 17); }),
        ReadError::BadHeader, "the document header is invalid", "ドキュメントのヘッダーが不正です");
    row("extra data past the layer info", damaged([](Bytes& bytes, const PsdLayout& layout) {
        // The length field has four bytes and only the upper two are overwritten, which makes it
        // at least 0x7FFF0000, about 2 GB, far more than the small document holds.
        put16(bytes, layout.records.back().extra_length, 0x7FFF);
    }),
        ReadError::LengthBeyondEnd, "a length points past the end of its section",
        "長さの値がセクションの終わりを超えています");
    row("count 32767", damaged([](Bytes& bytes, const PsdLayout& layout) {
        // The count is a signed 16-bit value whose sign has a meaning of its own in PSD; 32767 is
        // the largest that stays positive.
        put16(bytes, layout.layer_count, 32767);
    }),
        ReadError::ImpossibleCount, "the layer count does not fit the file",
        "レイヤー数がファイルの内容と合いません");
    row("blend-mode signature missing", damaged([](Bytes& bytes, const PsdLayout& layout) {
        // The blend-mode signature starts 12 bytes before the extra-data length: four for itself,
        // four for the blend key, four for opacity, clipping, flags and filler. Writing 0x41, 0x42
        // turns "8BIM" into "ABIM".
        put16(bytes, layout.records.front().extra_length - 12, 0x4142);
    }),
        ReadError::DamagedLayerRecord, "a layer record is damaged",
        "レイヤーのデータが壊れています");
}

// Runs once per row. QCOMPARE returns on a mismatch, so the texts are compared only when the
// reader gave the expected error.
void TestReadErrorTexts::reasons()
{
    QFETCH(Damage, damage);
    QFETCH(ReadError, error);
    QFETCH(QString, english);
    QFETCH(QString, japanese);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const ReadResult result = damage(folder);
    QCOMPARE(result.error, error);
    // The reason is the lookup text for both catalogues; the English wording is also checked
    // through its catalogue, not against this string directly.
    const QString reason = QString::fromUtf8(stratavue::unreadableReason(result.error));
    QCOMPARE(translated(m_english, reason), english);
    QCOMPARE(translated(m_japanese, reason), japanese);
}

// The guiless main creates a QCoreApplication, so the test needs no display. The moc include
// follows because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestReadErrorTexts)
#include "test_read_error_texts.moc"
