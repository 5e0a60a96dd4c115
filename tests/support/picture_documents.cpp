/*
 * Builds specs and resources whose decoded picture is known in advance, and compares colours read
 * back from them. A thumbnail travels from a filled image through an in-memory JPEG into a
 * resource body, while a composite is described as plain samples in a spec. JPEG is lossy, so
 * thumbnail colours need the tolerant comparison rather than equality.
 */
#include "picture_documents.h"

#include "psd_blocks.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>

#include <cstdlib>

namespace stratavue::testing {

namespace {

// A JPEG of one flat colour, as a thumbnail resource's stream.
Bytes flatJpeg(int width, int height, QColor color)
{
    QImage image(width, height, QImage::Format_RGB888);
    image.fill(color);
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 95);
    return Bytes(data.begin(), data.end());
}

} // namespace

ImageResourceSpec flatThumbnail(std::uint16_t id, int width, int height, QColor color)
{
    const Bytes stream = flatJpeg(width, height, color);
    // Rows of 24-bit pixels are padded to a multiple of four bytes: width 5 needs 15 bytes and
    // gives (120 + 31) / 32 * 4 = 16.
    const auto row_bytes = static_cast<std::uint32_t>((width * 24 + 31) / 32 * 4);
    Writer data;
    data.u32(1)
        .u32(static_cast<std::uint32_t>(width))
        .u32(static_cast<std::uint32_t>(height))
        .u32(row_bytes)
        .u32(row_bytes * static_cast<std::uint32_t>(height))
        .u32(static_cast<std::uint32_t>(stream.size()))
        .u16(24)
        .u16(1)
        .bytes(stream);
    return { id, data.done() };
}

PsdSpec flatComposite(std::uint16_t mode, std::uint32_t width, std::uint32_t height,
    std::uint16_t depth, std::vector<std::uint16_t> channel_values)
{
    PsdSpec spec = document(mode, width, height);
    spec.channels = static_cast<std::uint16_t>(channel_values.size());
    spec.depth = depth;
    spec.composite_compression = 1;
    // Samples are planar, one whole channel after another: 2 by 1 with values 10, 20, 30 gives 10,
    // 10, 20, 20, 30, 30. Widening before the multiplication keeps the count from wrapping at 32
    // bits.
    for (const std::uint16_t value : channel_values)
        spec.composite.insert(
            spec.composite.end(), static_cast<std::size_t>(width) * height, value);
    return spec;
}

ImageResourceSpec versionInfo(bool real_composite)
{
    Writer data;
    data.u32(1)
        .u8(real_composite ? 1 : 0)
        .unicode("Adobe Photoshop")
        .unicode("Adobe Photoshop 2024")
        .u32(1);
    return { 1057, data.done() };
}

bool near(QColor seen, QColor expected, int tolerance)
{
    // The bound is inclusive and alpha is ignored: with tolerance 8, 200 matches 208 but not 209.
    return std::abs(seen.red() - expected.red()) <= tolerance
        && std::abs(seen.green() - expected.green()) <= tolerance
        && std::abs(seen.blue() - expected.blue()) <= tolerance;
}

} // namespace stratavue::testing
