#include "analysis/psd_preview.h"

#include "analysis/color_modes.h"
#include "analysis/psd/byte_cursor.h"
#include "analysis/psd/byte_source.h"
#include "analysis/psd/file_source.h"
#include "analysis/psd/sections.h"
#include "analysis/psd_reader.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace stratavue::psd {

namespace {

using Bytes = std::vector<std::uint8_t>;
using detail::ByteCursor;
using detail::ByteSource;
using detail::SourceCursor;

constexpr std::uint16_t kThumbnailResource = 1036;
constexpr std::uint16_t kOldThumbnailResource = 1033; // Photoshop 4: colours in B, G, R order
// Version info: a version number, then whether a real composite is stored.
constexpr std::uint16_t kVersionInfoResource = 1057;
constexpr std::size_t kThumbnailHeaderSize = 28;
// Photoshop's thumbnails are at most 160 px on a side; anything far larger is damage.
constexpr std::uint32_t kMaxThumbnailSide = 4096;
// Row-length table entries read at a time: the table of a tall document runs to
// megabytes, and only its running sum is needed.
constexpr std::size_t kTableEntriesPerRead = std::size_t { 16 } * 1024;

struct Thumbnail {
    SourceCursor data;
    std::uint16_t id = 0;
};

// Evenly spread source positions for `count` picture positions over `extent`, each
// at the centre of the stretch it stands for; ascending and distinct.
std::vector<std::uint32_t> samplePositions(std::uint32_t extent, std::uint32_t count)
{
    std::vector<std::uint32_t> positions(count);
    for (std::uint32_t i = 0; i < count; ++i)
        positions[i] = static_cast<std::uint32_t>(
            (std::uint64_t { 2 } * i + 1) * extent / (std::uint64_t { 2 } * count));
    return positions;
}

// Decodes one PackBits row that unpacks to exactly row_bytes bytes, keeping only the
// bytes at `wanted` (ascending offsets in the unpacked row) into `picked`. False when
// the row is damaged: a count runs past the input or past the row.
bool unpackRow(const Bytes& packed, std::uint64_t row_bytes,
    const std::vector<std::uint64_t>& wanted, Bytes& picked)
{
    std::size_t in = 0;
    std::uint64_t out = 0;
    std::size_t next = 0;
    while (out < row_bytes) {
        if (in >= packed.size())
            return false;
        const auto header = static_cast<std::int8_t>(packed[in++]);
        if (header == -128)
            continue;
        if (header >= 0) {
            const std::size_t count = static_cast<std::size_t>(header) + 1;
            if (count > packed.size() - in || count > row_bytes - out)
                return false;
            for (; next < wanted.size() && wanted[next] < out + count; ++next)
                picked[next] = packed[in + static_cast<std::size_t>(wanted[next] - out)];
            in += count;
            out += count;
        } else {
            const std::size_t count = static_cast<std::size_t>(1 - header);
            if (in >= packed.size() || count > row_bytes - out)
                return false;
            const std::uint8_t value = packed[in++];
            for (; next < wanted.size() && wanted[next] < out + count; ++next)
                picked[next] = value;
            out += count;
        }
    }
    return true;
}

class PreviewReader {
public:
    PreviewReader(ByteSource& source, std::uint32_t max_side)
        : m_file(detail::cursorOver(source))
        , m_max_side(std::clamp<std::uint32_t>(max_side, 1, kMaxPreviewSide))
    {
    }

    Preview read()
    {
        detail::Sections sections;
        detail::Failure failure;
        const bool located = detail::locateSections(m_file, m_header, sections, failure);
        if (!sections.resources)
            return failed(Preview::Absence::Unreadable, failure.detail);
        std::optional<Thumbnail> thumbnail;
        std::optional<bool> real_composite;
        // Photoshop 5's thumbnail is preferred to Photoshop 4's. A block that runs
        // past the resources ends the walk but not the read: the composite may still
        // be whole.
        detail::forEachResource(*sections.resources,
            [&thumbnail, &real_composite](std::uint16_t id, SourceCursor data) {
                if (id == kThumbnailResource || (id == kOldThumbnailResource && !thumbnail))
                    thumbnail = Thumbnail { data, id };
                std::uint32_t version = 0;
                std::uint8_t has_real_merged_data = 0;
                if (id == kVersionInfoResource && data.readU32(version)
                    && data.readU8(has_real_merged_data))
                    real_composite = has_real_merged_data != 0;
                return !(thumbnail && thumbnail->id == kThumbnailResource && real_composite);
            });
        // A thumbnail that cannot be used leaves the composite to try.
        if (thumbnail && readThumbnail(*thumbnail))
            return std::move(m_preview);
        if (real_composite == false)
            return failed(Preview::Absence::NoComposite,
                "no thumbnail, and no real composite is stored (saved without Maximize "
                "compatibility)");
        if (!sections.image_data)
            return failed(Preview::Absence::DamagedComposite,
                located ? "the layer and mask section runs past the end of the file"
                        : failure.detail);
        decodeComposite(*sections.image_data);
        return std::move(m_preview);
    }

private:
    bool fail(Preview::Absence absence, std::string reason)
    {
        m_preview = Preview {};
        m_preview.absence = absence;
        m_preview.reason = std::move(reason);
        return false;
    }
    // The composite is damaged, or cut short.
    bool fail(std::string reason)
    {
        return fail(Preview::Absence::DamagedComposite, std::move(reason));
    }
    // No picture is drawn from a composite of this kind.
    bool unsupported(std::string reason)
    {
        return fail(Preview::Absence::UnsupportedComposite, std::move(reason));
    }

    Preview failed(Preview::Absence absence, std::string reason)
    {
        fail(absence, std::move(reason));
        return std::move(m_preview);
    }

    bool psb() const { return m_header.version == 2; }
    std::uint64_t fileSize() const { return m_file.remaining(); }

    // Copies the n bytes at offset into out, sized to them; false when the file
    // does not hold them all. Checked against the file before anything is set aside.
    bool fetch(std::uint64_t offset, std::uint64_t n, Bytes& out)
    {
        SourceCursor at = m_file;
        if (!at.skip(offset) || n > at.remaining())
            return false;
        out.resize(static_cast<std::size_t>(n));
        return at.readBytes(out.data(), out.size());
    }

    // Parses the bytes last fetched, checked against how many there are.
    ByteCursor fetched() const { return detail::cursorOver(m_buffer.data(), m_buffer.size()); }

    // The JPEG of a thumbnail resource: a 28-byte header, then the stream, whose
    // length the block's own size gives more reliably than the header does.
    bool readThumbnail(Thumbnail thumbnail)
    {
        SourceCursor& data = thumbnail.data;
        const std::uint64_t size = data.remaining();
        std::uint8_t header[kThumbnailHeaderSize];
        if (size < kThumbnailHeaderSize + 2 || size - kThumbnailHeaderSize > kMaxThumbnailBytes
            || !data.readBytes(header, sizeof header))
            return false;
        ByteCursor cursor = detail::cursorOver(header, sizeof header);
        std::uint32_t format = 0;
        cursor.readU32(format);
        cursor.readU32(m_preview.width);
        cursor.readU32(m_preview.height);
        if (format != 1 || m_preview.width < 1 || m_preview.width > kMaxThumbnailSide
            || m_preview.height < 1 || m_preview.height > kMaxThumbnailSide)
            return false;
        m_preview.bytes.resize(static_cast<std::size_t>(data.remaining()));
        if (!data.readBytes(m_preview.bytes.data(), m_preview.bytes.size())
            || m_preview.bytes[0] != 0xFF || m_preview.bytes[1] != 0xD8)
            return false;
        m_preview.kind = Preview::Kind::Jpeg;
        m_preview.bgr = thumbnail.id == kOldThumbnailResource;
        return true;
    }

    // Decodes the composite image, which begins at image_data.
    bool decodeComposite(std::uint64_t image_data)
    {
        if (!fetch(image_data, 2, m_buffer))
            return fail("the file has no image data");
        std::uint16_t compression = 0;
        fetched().readU16(compression);

        const ColorMode* mode = colorModeOf(m_header.color_mode);
        m_planes = mode == nullptr ? 0 : mode->planes;
        if (m_planes == 0)
            return unsupported("no picture for colour mode " + std::to_string(m_header.color_mode));
        if (m_header.depth != 8 && m_header.depth != 16)
            return unsupported("no picture for " + std::to_string(m_header.depth) + "-bit samples");
        if (m_header.channels < m_planes)
            return fail("fewer channels than the colour mode has");
        if (compression > 1)
            return unsupported(
                "no picture for image data of compression " + std::to_string(compression));

        // The rows must be in the file before anything is set aside for the picture.
        const std::uint64_t data = image_data + 2;
        const std::uint64_t available = fileSize() - std::min(data, fileSize());
        m_sample_bytes = m_header.depth / 8u;
        m_row_bytes = std::uint64_t { m_header.width } * m_sample_bytes;
        if (compression == 0 && m_row_bytes * m_header.height * m_planes > available)
            return fail("the image data ends before its last row");
        if (compression == 1 && packedTableSize() > available)
            return fail("the RLE row table runs past the end of the file");

        planPicture();
        const bool decoded = compression == 0 ? readRawRows(data) : readPackedRows(data);
        if (!decoded)
            return false;
        composeRgb();
        return true;
    }

    // The picture's size, and which source rows and bytes within a row it samples.
    void planPicture()
    {
        const std::uint32_t longer = std::max(m_header.width, m_header.height);
        std::uint32_t width = m_header.width;
        std::uint32_t height = m_header.height;
        if (longer > m_max_side) {
            auto scaled = [this, longer](std::uint32_t side) {
                return std::max<std::uint32_t>(1,
                    static_cast<std::uint32_t>(
                        (std::uint64_t { side } * m_max_side + longer / 2) / longer));
            };
            width = scaled(width);
            height = scaled(height);
        }
        m_preview.width = width;
        m_preview.height = height;
        m_rows = samplePositions(m_header.height, height);
        m_wanted.clear();
        for (const std::uint32_t column : samplePositions(m_header.width, width)) {
            for (std::uint32_t byte = 0; byte < m_sample_bytes; ++byte)
                m_wanted.push_back(std::uint64_t { column } * m_sample_bytes + byte);
        }
        m_picked.assign(m_wanted.size(), 0);
        m_samples.assign(std::size_t { m_planes } * width * height, 0);
    }

    // Raw rows: each needed row is read from its first to its last sampled byte.
    bool readRawRows(std::uint64_t data)
    {
        const std::uint64_t plane_bytes = m_row_bytes * m_header.height;
        const std::uint64_t first = m_wanted.front();
        std::vector<std::uint64_t> wanted = m_wanted;
        for (std::uint64_t& offset : wanted)
            offset -= first;
        for (std::uint32_t plane = 0; plane < m_planes; ++plane) {
            for (std::size_t y = 0; y < m_rows.size(); ++y) {
                const std::uint64_t row = data + plane * plane_bytes + m_rows[y] * m_row_bytes;
                if (!fetch(row + first, wanted.back() + 1, m_buffer))
                    return fail("the image data could not be read");
                for (std::size_t i = 0; i < wanted.size(); ++i)
                    m_picked[i] = m_buffer[static_cast<std::size_t>(wanted[i])];
                keepSamples(plane, y);
            }
        }
        return true;
    }

    // Where one packed row lies in the file.
    struct PackedRow {
        std::uint64_t offset = 0;
        std::uint64_t size = 0;
    };

    // RLE rows: a table of every row's packed length comes first; its running sum
    // says where each needed row starts, so only those rows are read and unpacked.
    bool readPackedRows(std::uint64_t table)
    {
        std::vector<PackedRow> needed(m_planes * m_rows.size());
        if (!locatePackedRows(table, needed))
            return false;
        // A packed row never needs more than a header byte for each unpacked one.
        const std::uint64_t longest_packed = 2 * m_row_bytes + 2;
        for (std::uint32_t plane = 0; plane < m_planes; ++plane) {
            for (std::size_t y = 0; y < m_rows.size(); ++y) {
                const PackedRow& packed = needed[plane * m_rows.size() + y];
                if (packed.size > longest_packed)
                    return fail("an RLE row is longer than any packing of it");
                if (!fetch(packed.offset, packed.size, m_buffer))
                    return fail("the image data could not be read");
                if (!unpackRow(m_buffer, m_row_bytes, m_wanted, m_picked))
                    return fail("an RLE row does not unpack to the image width");
                keepSamples(plane, y);
            }
        }
        return true;
    }

    // Sums the row table at `table` up to the last needed row of the last plane,
    // noting where each needed row lies, plane after plane.
    bool locatePackedRows(std::uint64_t table, std::vector<PackedRow>& needed)
    {
        const std::uint64_t entry_size = psb() ? 4 : 2;
        std::uint64_t offset = table + packedTableSize();
        std::uint32_t plane = 0;
        std::uint32_t row = 0;
        std::size_t next = 0; // the next needed row of this plane
        std::uint64_t entry = 0;
        while (plane < m_planes) {
            const std::uint64_t count = std::min<std::uint64_t>(
                kTableEntriesPerRead, std::uint64_t { m_planes } * m_header.height - entry);
            if (!fetch(table + entry * entry_size, count * entry_size, m_buffer))
                return fail("the RLE row table could not be read");
            ByteCursor cursor = fetched();
            for (std::uint64_t i = 0; i < count && plane < m_planes; ++i, ++entry) {
                std::uint64_t size = 0;
                if (psb()) {
                    std::uint32_t wide = 0;
                    cursor.readU32(wide);
                    size = wide;
                } else {
                    std::uint16_t narrow = 0;
                    cursor.readU16(narrow);
                    size = narrow;
                }
                if (size > fileSize() - offset)
                    return fail("an RLE row runs past the end of the file");
                if (next < m_rows.size() && row == m_rows[next])
                    needed[plane * m_rows.size() + next++] = { offset, size };
                offset += size;
                if (++row == m_header.height || (plane + 1 == m_planes && next == m_rows.size())) {
                    row = 0;
                    next = 0;
                    ++plane;
                }
            }
        }
        return true;
    }

    // One packed length for every row of every channel, alpha and spot channels too.
    std::uint64_t packedTableSize() const
    {
        return std::uint64_t { m_header.channels } * m_header.height * (psb() ? 4 : 2);
    }

    // Stores the picked bytes of one picture row of one plane as 8-bit samples.
    void keepSamples(std::uint32_t plane, std::size_t y)
    {
        const std::size_t width = m_preview.width;
        std::uint8_t* out = m_samples.data() + (plane * m_rows.size() + y) * width;
        for (std::size_t x = 0; x < width; ++x) {
            if (m_sample_bytes == 1) {
                out[x] = m_picked[x];
            } else {
                const std::uint32_t wide
                    = (std::uint32_t { m_picked[2 * x] } << 8) | m_picked[2 * x + 1];
                out[x] = static_cast<std::uint8_t>((wide * 255 + 32767) / 65535);
            }
        }
    }

    void composeRgb()
    {
        const std::size_t pixels = std::size_t { m_preview.width } * m_preview.height;
        const std::uint8_t* planes[4] = {};
        for (std::uint32_t plane = 0; plane < m_planes; ++plane)
            planes[plane] = m_samples.data() + plane * pixels;
        m_preview.bytes.resize(pixels * 3);
        std::uint8_t* out = m_preview.bytes.data();
        for (std::size_t i = 0; i < pixels; ++i, out += 3) {
            if (m_planes == 1) {
                out[0] = out[1] = out[2] = planes[0][i];
            } else if (m_planes == 3) {
                out[0] = planes[0][i];
                out[1] = planes[1][i];
                out[2] = planes[2][i];
            } else {
                // Photoshop stores CMYK inverted, 255 meaning no ink, so each stored
                // colour value times the stored black is the light that gets through.
                const std::uint32_t black = planes[3][i];
                for (int c = 0; c < 3; ++c)
                    out[c] = static_cast<std::uint8_t>((planes[c][i] * black + 127) / 255);
            }
        }
        m_preview.kind = Preview::Kind::Rgb;
    }

    SourceCursor m_file; // the whole document
    std::uint32_t m_max_side;
    Document m_header; // only its header fields
    Preview m_preview;
    Bytes m_buffer;
    // The composite: which rows and which bytes of a row the picture samples.
    std::uint32_t m_planes = 0;
    std::uint32_t m_sample_bytes = 1;
    std::uint64_t m_row_bytes = 0;
    std::vector<std::uint32_t> m_rows;
    std::vector<std::uint64_t> m_wanted;
    Bytes m_picked;
    Bytes m_samples; // plane after plane of 8-bit samples at the picture's size
};

} // namespace

Preview readPreview(const std::string& path, std::uint32_t max_side)
{
    platform::ReadOnlyFile file;
    std::vector<std::uint8_t> window;
    detail::FileSource source(file, window);
    if (std::string error = source.open(path); !error.empty()) {
        Preview preview;
        preview.reason = std::move(error);
        return preview;
    }
    return PreviewReader(source, max_side).read();
}

Preview readPreviewBytes(const std::uint8_t* data, std::size_t size, std::uint32_t max_side)
{
    detail::MemorySource source(data, data == nullptr ? 0 : size);
    return PreviewReader(source, max_side).read();
}

} // namespace stratavue::psd
