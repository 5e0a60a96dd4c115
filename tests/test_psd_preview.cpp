// The picture a tooltip shows: the embedded thumbnail, or the composite image
// decoded small, against real documents, documents with known pixels and
// damaged ones.

#include "allocation_probe.h"
#include "analysis/psd_preview.h"
#include "corpus.h"
#include "psd_writer.h"

#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using stratavue::psd::Preview;
using stratavue::testing::ImageResourceSpec;
using stratavue::testing::PsdLayout;
using stratavue::testing::PsdSpec;
using Bytes = std::vector<std::uint8_t>;
using Kind = Preview::Kind;
using Mutation = std::function<void(Bytes&, const PsdLayout&)>;

Q_DECLARE_METATYPE(PsdSpec)
Q_DECLARE_METATYPE(Kind)
Q_DECLARE_METATYPE(Mutation)

namespace {

constexpr std::uint32_t kSide = 256;

// Reads from a heap block of exactly the document's size, so that the address
// sanitizer sees any read past its end.
Preview previewOf(const Bytes& bytes, std::uint32_t max_side = kSide)
{
    std::unique_ptr<std::uint8_t[]> copy(new std::uint8_t[bytes.empty() ? 1 : bytes.size()]);
    std::copy(bytes.begin(), bytes.end(), copy.get());
    return stratavue::psd::readPreviewBytes(copy.get(), bytes.size(), max_side);
}

void putBigEndian(Bytes& bytes, std::uint64_t at, std::uint64_t value, int width)
{
    for (int i = 0; i < width; ++i)
        bytes.at(at + static_cast<std::uint64_t>(i))
            = static_cast<std::uint8_t>(value >> (8 * (width - 1 - i)));
}

Bytes be32(std::uint32_t v)
{
    return { static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16),
        static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v) };
}

// A thumbnail resource as Photoshop lays it out: 28-byte header, then the stream.
ImageResourceSpec thumbnailResource(std::uint16_t id, std::uint32_t width, std::uint32_t height,
    const Bytes& stream, std::uint32_t format = 1)
{
    Bytes data;
    for (const std::uint32_t field : { format, width, height, (width * 24 + 31) / 32 * 4,
             (width * 24 + 31) / 32 * 4 * height, static_cast<std::uint32_t>(stream.size()) }) {
        const Bytes bytes = be32(field);
        data.insert(data.end(), bytes.begin(), bytes.end());
    }
    data.insert(data.end(), { 0, 24, 0, 1 });
    data.insert(data.end(), stream.begin(), stream.end());
    return { id, data };
}

// Not a decodable picture, but shaped as a JPEG stream is: only Qt decodes it.
const Bytes kFakeJpeg = { 0xFF, 0xD8, 0xFF, 0xE0, 1, 2, 3, 4, 0xFF, 0xD9 };

// A document whose composite holds the given samples, channel after channel.
PsdSpec compositeSpec(std::uint16_t mode, std::uint16_t channels, std::uint32_t width,
    std::uint32_t height, std::uint16_t depth, std::uint16_t compression,
    std::vector<std::uint16_t> samples, std::uint16_t version = 1)
{
    PsdSpec spec = stratavue::testing::document(mode, width, height);
    spec.version = version;
    spec.channels = channels;
    spec.depth = depth;
    spec.composite = std::move(samples);
    spec.composite_compression = compression;
    spec.image_resources_size = 120;
    return spec;
}

// A 300 × 3 RGB document with long runs (which RLE repeats) and noise (which it
// keeps literal), so that both kinds of packet cross sampled columns.
std::vector<std::uint16_t> wideSamples(std::uint16_t scale)
{
    std::vector<std::uint16_t> samples;
    for (int channel = 0; channel < 3; ++channel)
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 300; ++x)
                samples.push_back(static_cast<std::uint16_t>(
                    scale * (x < 150 ? 40 * channel + y : (x * 7 + channel * 13 + y) % 251)));
    return samples;
}

} // namespace

class PsdPreviewTest : public QObject {
    Q_OBJECT

private slots:
    void corpusDocuments_data();
    void corpusDocuments();
    void knownPixels_data();
    void knownPixels();
    void reducesToTheRowsAndColumnsItSamples_data();
    void reducesToTheRowsAndColumnsItSamples();
    void thumbnailChoice();
    void damaged_data();
    void damaged();
    void everyTruncation();
};

// Which documents embed a thumbnail and of what size, and the composites of those
// that embed none, as a byte walk of each file found them.
void PsdPreviewTest::corpusDocuments_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    auto row = [](const char* file, Kind kind, int width, int height) {
        QTest::newRow(file) << QString::fromLatin1(file) << kind << width << height;
    };
    row("hidden-groups.psd", Kind::Jpeg, 80, 160);
    row("ag_2026-blend-modes_src.psd", Kind::Jpeg, 160, 133);
    row("0layers.psb", Kind::Jpeg, 160, 120);
    row("ag_psb-test_src.psb", Kind::Jpeg, 102, 160); // grayscale, no real composite
    row("cmyk16bit.psd", Kind::Jpeg, 64, 64);
    row("4x4_1bit_bitmap.psd", Kind::Jpeg, 4, 4);
    row("layer-name-emoji.psd", Kind::Jpeg, 4, 4);
    // Written by Krita, GIMP, SAI, ibisPaint, Photopea: composites only.
    row("0layers.psd", Kind::Rgb, 256, 192); // 1600 × 1200, RLE
    row("ibispaint.psd", Kind::Rgb, 151, 256); // 1080 × 1836, RLE, with alpha
    row("ag_sai_src.psd", Kind::Rgb, 200, 200);
    row("rgb-gimp-2.8.10.psd", Kind::Rgb, 32, 32);
    row("transparentbg-gimp.psd", Kind::Rgb, 40, 40);
    row("photopea.psd", Kind::Rgb, 32, 32);
    row("visibility.psd", Kind::Rgb, 1, 1);
    row("psd-oob-write-overflow.psd", Kind::Rgb, 10, 10); // raw grayscale behind damaged layers
    row("file-empty.psd", Kind::None, 0, 0);
    row("file-signature-invalid.psd", Kind::None, 0, 0);
}

void PsdPreviewTest::corpusDocuments()
{
    QFETCH(QString, file);
    QFETCH(Kind, kind);
    QFETCH(int, width);
    QFETCH(int, height);
    if (skippedWithoutCorpus())
        return;

    const Preview preview = stratavue::psd::readPreview(corpusPath(file).toStdString(), kSide);
    QCOMPARE(preview.kind, kind);
    QCOMPARE(preview.reason.empty(), kind != Kind::None);
    QCOMPARE(static_cast<int>(preview.width), width);
    QCOMPARE(static_cast<int>(preview.height), height);
    if (kind == Kind::Jpeg) {
        // The whole stream, from its start-of-image to its end-of-image marker.
        QVERIFY(preview.bytes.size() > 4);
        QCOMPARE(preview.bytes[0], 0xFF);
        QCOMPARE(preview.bytes[1], 0xD8);
        QCOMPARE(preview.bytes[preview.bytes.size() - 2], 0xFF);
        QCOMPARE(preview.bytes[preview.bytes.size() - 1], 0xD9);
        QVERIFY(!preview.bgr);
    }
    if (kind == Kind::Rgb)
        QCOMPARE(preview.bytes.size(),
            static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
}

// Small documents decoded at full size: every pixel as the colour mode defines it,
// whatever the depth, the compression, the file version and any extra channel.
void PsdPreviewTest::knownPixels_data()
{
    QTest::addColumn<PsdSpec>("spec");
    QTest::addColumn<Bytes>("expected");

    // 3 × 2 pixels. Grayscale: one plane.
    const std::vector<std::uint16_t> gray = { 0, 50, 100, 150, 200, 255 };
    const Bytes gray_rgb
        = { 0, 0, 0, 50, 50, 50, 100, 100, 100, 150, 150, 150, 200, 200, 200, 255, 255, 255 };
    // RGB: three planes, then an alpha plane the picture leaves out.
    const std::vector<std::uint16_t> rgb = { 255, 0, 0, 10, 20, 30, /* G */ 0, 255, 0, 40, 50, 60,
        /* B */ 0, 0, 255, 70, 80, 90, /* A */ 1, 2, 3, 4, 5, 6 };
    const Bytes rgb_rgb = { 255, 0, 0, 0, 255, 0, 0, 0, 255, 10, 40, 70, 20, 50, 80, 30, 60, 90 };
    // CMYK as Photoshop stores it, inverted (255: no ink): white, full cyan, full
    // black, half cyan under no black, 60 % of each light through 80 % of black...
    const std::vector<std::uint16_t> cmyk = { 255, 0, 255, 128, 153, 255, /* M */ 255, 255, 255,
        255, 153, 0, /* Y */ 255, 255, 255, 255, 153, 255, /* K */ 255, 255, 0, 255, 204, 255 };
    const Bytes cmyk_rgb
        = { 255, 255, 255, 0, 255, 255, 0, 0, 0, 128, 255, 255, 122, 122, 122, 255, 0, 255 };

    auto scaled = [](std::vector<std::uint16_t> samples) {
        for (std::uint16_t& sample : samples)
            sample = static_cast<std::uint16_t>(sample * 257);
        return samples;
    };
    for (const std::uint16_t version : { 1, 2 }) {
        for (const std::uint16_t compression : { 0, 1 }) {
            for (const std::uint16_t depth : { 8, 16 }) {
                const auto samples = [&](const std::vector<std::uint16_t>& eight) {
                    return depth == 16 ? scaled(eight) : eight;
                };
                const QString name
                    = QStringLiteral("%1 %2 %3-bit")
                          .arg(version == 2 ? "PSB" : "PSD", compression == 1 ? "RLE" : "raw")
                          .arg(depth);
                QTest::newRow(qPrintable(name + " gray")) << compositeSpec(1, 1, 3, 2, depth,
                    compression, samples(gray), version) << gray_rgb;
                QTest::newRow(qPrintable(name + " RGB with alpha")) << compositeSpec(3, 4, 3, 2,
                    depth, compression, samples(rgb), version) << rgb_rgb;
                QTest::newRow(qPrintable(name + " CMYK")) << compositeSpec(4, 4, 3, 2, depth,
                    compression, samples(cmyk), version) << cmyk_rgb;
            }
        }
    }
}

void PsdPreviewTest::knownPixels()
{
    QFETCH(PsdSpec, spec);
    QFETCH(Bytes, expected);
    const Preview preview = previewOf(stratavue::testing::buildPsd(spec));
    QVERIFY2(preview.ok(), preview.reason.c_str());
    QCOMPARE(preview.kind, Kind::Rgb);
    QCOMPARE(preview.width, spec.width);
    QCOMPARE(preview.height, spec.height);
    QCOMPARE(preview.bytes, expected);
}

// A document larger than the picture: the picture keeps its proportions and each of
// its pixels comes from the stretch of the document it stands for.
void PsdPreviewTest::reducesToTheRowsAndColumnsItSamples_data()
{
    QTest::addColumn<PsdSpec>("spec");
    QTest::addColumn<int>("max_side");
    for (const std::uint16_t compression : { 0, 1 }) {
        for (const std::uint16_t depth : { 8, 16 }) {
            const QString name
                = QStringLiteral("%1 %2-bit").arg(compression == 1 ? "RLE" : "raw").arg(depth);
            QTest::newRow(qPrintable(name)) << compositeSpec(
                3, 3, 300, 3, depth, compression, wideSamples(depth == 16 ? 257 : 1))
                                            << 100;
        }
    }
}

void PsdPreviewTest::reducesToTheRowsAndColumnsItSamples()
{
    QFETCH(PsdSpec, spec);
    QFETCH(int, max_side);
    const Preview preview
        = previewOf(stratavue::testing::buildPsd(spec), static_cast<std::uint32_t>(max_side));
    QVERIFY2(preview.ok(), preview.reason.c_str());
    QCOMPARE(preview.width, 100u);
    QCOMPARE(preview.height, 1u);
    const std::vector<std::uint16_t> eight = wideSamples(1);
    for (std::uint32_t x = 0; x < preview.width; ++x) {
        for (int channel = 0; channel < 3; ++channel) {
            // The source columns this picture column stands for, any of the three rows.
            bool found = false;
            for (std::uint32_t source = x * 3; source < x * 3 + 3; ++source)
                for (int y = 0; y < 3; ++y)
                    found = found
                        || eight[static_cast<std::size_t>(channel * 900 + y * 300) + source]
                            == preview.bytes[x * 3 + static_cast<std::uint32_t>(channel)];
            QVERIFY2(found, qPrintable(QStringLiteral("column %1 channel %2").arg(x).arg(channel)));
        }
    }
}

// Photoshop 5's thumbnail wins over Photoshop 4's, whose colours are in B, G, R
// order; a thumbnail that is not a JPEG leaves the composite to show.
void PsdPreviewTest::thumbnailChoice()
{
    PsdSpec spec = compositeSpec(3, 3, 2, 1, 8, 1, { 1, 2, 3, 4, 5, 6 });
    const Bytes other_stream = { 0xFF, 0xD8, 9, 9, 0xFF, 0xD9 };

    spec.resources = { thumbnailResource(1033, 7, 5, kFakeJpeg) };
    Preview preview = previewOf(stratavue::testing::buildPsd(spec));
    QCOMPARE(preview.kind, Kind::Jpeg);
    QVERIFY(preview.bgr);
    QCOMPARE(preview.bytes, kFakeJpeg);
    QCOMPARE(preview.width, 7u);
    QCOMPARE(preview.height, 5u);

    for (const bool new_first : { false, true }) {
        spec.resources = { thumbnailResource(1033, 7, 5, other_stream),
            thumbnailResource(1036, 160, 120, kFakeJpeg) };
        if (new_first)
            std::reverse(spec.resources.begin(), spec.resources.end());
        preview = previewOf(stratavue::testing::buildPsd(spec));
        QCOMPARE(preview.kind, Kind::Jpeg);
        QVERIFY(!preview.bgr);
        QCOMPARE(preview.bytes, kFakeJpeg);
        QCOMPARE(preview.width, 160u);
    }

    // Raw thumbnail data, and a stream that does not start as a JPEG does.
    for (const ImageResourceSpec& resource : { thumbnailResource(1036, 2, 1, Bytes(8, 7), 0),
             thumbnailResource(1036, 2, 1, { 1, 2, 3, 4 }) }) {
        spec.resources = { resource };
        preview = previewOf(stratavue::testing::buildPsd(spec));
        QCOMPARE(preview.kind, Kind::Rgb);
        QCOMPARE(preview.bytes, Bytes({ 1, 3, 5, 2, 4, 6 }));
    }
}

// Damage gives no picture, or the picture the undamaged part still holds; never
// a crash, and never an allocation sized by a lying field.
void PsdPreviewTest::damaged_data()
{
    QTest::addColumn<PsdSpec>("spec");
    QTest::addColumn<Mutation>("mutation");
    QTest::addColumn<Kind>("kind");

    PsdSpec rle = compositeSpec(3, 3, 4, 2, 8, 1, std::vector<std::uint16_t>(24, 77));
    rle.resources = { { 1057, Bytes(12, 1) } };
    PsdSpec thumbnail = rle;
    thumbnail.resources.push_back(thumbnailResource(1036, 4, 2, kFakeJpeg));
    auto put = [](std::uint64_t PsdLayout::*field, std::uint64_t offset, std::uint64_t value,
                   int width) {
        return Mutation([=](Bytes& bytes, const PsdLayout& layout) {
            putBigEndian(bytes, layout.*field + offset, value, width);
        });
    };
    auto row = [](const char* name, const PsdSpec& spec, const Mutation& mutation, Kind kind) {
        QTest::newRow(name) << spec << mutation << kind;
    };

    row("image resources past the file", thumbnail,
        put(&PsdLayout::image_resources_length, 0, 0x7FFFFFF0, 4), Kind::None);
    row("thumbnail longer than the resources", thumbnail,
        Mutation([](Bytes& bytes, const PsdLayout& layout) {
            putBigEndian(bytes, layout.resource_sizes[1], 0x7FFFFFF0, 4);
        }),
        Kind::Rgb);
    row("resource before the thumbnail longer than the resources", thumbnail,
        Mutation([](Bytes& bytes, const PsdLayout& layout) {
            putBigEndian(bytes, layout.resource_sizes[0], 0xFFFFFFFF, 4);
        }),
        Kind::Rgb);
    row("thumbnail of impossible size", thumbnail,
        Mutation([](Bytes& bytes, const PsdLayout& layout) {
            putBigEndian(bytes, layout.resource_sizes[1] + 4 + 4, 0xFFFFFFFF, 4);
        }),
        Kind::Rgb);
    row("layer and mask section past the file", rle,
        put(&PsdLayout::layer_section_length, 0, 0x7FFFFFF0, 4), Kind::None);
    row("RLE row past the file", rle, put(&PsdLayout::image_data, 2 + 2, 0xFFFF, 2), Kind::None);
    row("RLE row that unpacks past the width", rle,
        Mutation([](Bytes& bytes, const PsdLayout& layout) {
            // The first row packs to a repeat of 4; make it a repeat of 5.
            bytes.at(layout.image_data + 2 + 6 * 2) = static_cast<std::uint8_t>(-4);
        }),
        Kind::None);
    row("RLE row that ends short of the width", rle,
        Mutation([](Bytes& bytes, const PsdLayout& layout) {
            bytes.at(layout.image_data + 2 + 6 * 2) = static_cast<std::uint8_t>(-2);
        }),
        Kind::None);
    row("ZIP compression", rle, put(&PsdLayout::image_data, 0, 2, 2), Kind::None);
    row("Lab colour mode", rle,
        Mutation([](Bytes& bytes, const PsdLayout&) { putBigEndian(bytes, 24, 9, 2); }),
        Kind::None);
    // A header that claims 300000 × 300000 over a few bytes of data.
    for (const std::uint16_t compression : { 0, 1 }) {
        PsdSpec huge
            = compositeSpec(3, 4, 2, 2, 16, compression, std::vector<std::uint16_t>(16, 9), 2);
        row(compression == 0 ? "huge declared raw PSB" : "huge declared RLE PSB", huge,
            Mutation([](Bytes& bytes, const PsdLayout&) {
                putBigEndian(bytes, 14, 300000, 4);
                putBigEndian(bytes, 18, 300000, 4);
            }),
            Kind::None);
    }
    row("cut inside the RLE row table", rle, Mutation([](Bytes& bytes, const PsdLayout& layout) {
        bytes.resize(static_cast<std::size_t>(layout.image_data + 2 + 5));
    }),
        Kind::None);
}

void PsdPreviewTest::damaged()
{
    QFETCH(PsdSpec, spec);
    QFETCH(Mutation, mutation);
    QFETCH(Kind, kind);
    PsdLayout layout;
    Bytes bytes = stratavue::testing::buildPsd(spec, &layout);
    QVERIFY(previewOf(bytes).ok());
    mutation(bytes, layout);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("damaged.psd"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
    file.close();
    for (const bool from_file : { false, true }) {
        const std::string native_path = path.toStdString();
        Preview preview;
        std::size_t largest = 0;
        {
            AllocationProbe probe;
            preview
                = from_file ? stratavue::psd::readPreview(native_path, kSide) : previewOf(bytes);
            largest = probe.largest();
        }
        QCOMPARE(preview.kind, kind);
        QCOMPARE(preview.reason.empty(), kind != Kind::None);
        // The file reader's first window is 4 KiB; beyond that only what the file holds.
        QVERIFY2(largest <= std::max<std::size_t>(bytes.size(), 4096),
            qPrintable(QString::number(largest)));
    }
}

// A document cut at any byte gives no picture or the whole one, and reads nothing
// past the cut.
void PsdPreviewTest::everyTruncation()
{
    for (const std::uint16_t version : { 1, 2 }) {
        PsdSpec spec
            = compositeSpec(4, 5, 3, 2, 16, 1, std::vector<std::uint16_t>(30, 4000), version);
        const Bytes bytes = stratavue::testing::buildPsd(spec);
        const Preview whole = previewOf(bytes);
        QVERIFY2(whole.ok(), whole.reason.c_str());
        for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
            const Preview part
                = previewOf(Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut)));
            QVERIFY2(!part.ok() || part.bytes == whole.bytes, qPrintable(QString::number(cut)));
        }
    }
}

QTEST_GUILESS_MAIN(PsdPreviewTest)
#include "test_psd_preview.moc"
