#include "analysis/psd_reader.h"

#include "analysis/psd/byte_cursor.h"
#include "analysis/psd/byte_source.h"
#include "analysis/psd/failure.h"
#include "analysis/psd/file_header.h"
#include "analysis/psd/file_source.h"
#include "analysis/psd/layer_record.h"
#include "analysis/psd/tagged_block.h"
#include "analysis/psd/top_level.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace stratavue::psd {

namespace detail {

namespace {

// The largest values Photoshop writes into the header.
constexpr std::uint16_t kMaxChannels = 56;
constexpr std::uint32_t kMaxPsdSide = 30000;
constexpr std::uint32_t kMaxPsbSide = 300000;

} // namespace

bool decodeHeader(
    const std::uint8_t* bytes, std::size_t available, Document& document, Failure& failure)
{
    static const std::uint8_t kSignature[4] = { '8', 'B', 'P', 'S' };
    if (std::memcmp(bytes, kSignature, std::min<std::size_t>(available, 4)) != 0)
        return fail(failure, ReadError::BadSignature, "file does not start with 8BPS");
    if (available < kHeaderSize)
        return fail(failure, ReadError::Truncated, "file ends inside the file header");

    document.version = loadBigEndian<std::uint16_t>(bytes + 4);
    document.channels = loadBigEndian<std::uint16_t>(bytes + 12);
    document.height = loadBigEndian<std::uint32_t>(bytes + 14);
    document.width = loadBigEndian<std::uint32_t>(bytes + 18);
    document.depth = loadBigEndian<std::uint16_t>(bytes + 22);
    document.color_mode = loadBigEndian<std::uint16_t>(bytes + 24);

    if (document.version != 1 && document.version != 2)
        return fail(failure, ReadError::BadVersion,
            "version " + std::to_string(document.version) + " is neither 1 nor 2");
    if (document.channels < 1 || document.channels > kMaxChannels)
        return fail(failure, ReadError::BadHeader,
            "channel count " + std::to_string(document.channels) + " outside 1.."
                + std::to_string(kMaxChannels));
    const std::uint32_t max_side = document.version == 2 ? kMaxPsbSide : kMaxPsdSide;
    if (document.width < 1 || document.width > max_side || document.height < 1
        || document.height > max_side)
        return fail(failure, ReadError::BadHeader,
            "size " + std::to_string(document.width) + "x" + std::to_string(document.height)
                + " outside 1.." + std::to_string(max_side));
    const std::uint16_t depth = document.depth;
    if (depth != 1 && depth != 8 && depth != 16 && depth != 32)
        return fail(failure, ReadError::BadHeader,
            "depth " + std::to_string(depth) + " is not 1, 8, 16 or 32");
    return true;
}

} // namespace detail

namespace {

using detail::ByteSource;
using detail::Failure;
using detail::loadBigEndian;
using detail::RecordSummary;
using detail::SourceCursor;

using detail::kHeaderSize;

bool parseHeader(SourceCursor& file, Document& document, Failure& failure)
{
    std::uint8_t header[kHeaderSize] = {};
    const auto available
        = static_cast<std::size_t>(std::min<std::uint64_t>(file.remaining(), kHeaderSize));
    if (!file.peek(0, header, available))
        return detail::failRead(failure, file, "the file header");
    if (!detail::decodeHeader(header, available, document, failure))
        return false;
    file.skip(kHeaderSize);
    return true;
}

// Reads the layer records of the layer and mask section (the cursor starts right
// after its length field) and stops after the last one.
class LayerSectionReader {
public:
    LayerSectionReader(bool psb, Failure& failure, std::vector<std::uint8_t>& extra)
        : m_psb(psb), m_failure(failure), m_extra(extra)
    {
    }

    bool read(SourceCursor section, std::vector<RecordSummary>& records)
    {
        std::uint64_t info_length = 0;
        if (!section.readLength(m_psb, info_length))
            return detail::failRead(m_failure, section, "the layer info length");
        std::optional<SourceCursor> info = section.section(info_length);
        if (!info)
            return detail::failRead(m_failure, section, "the layer info");
        if (info_length > 0) {
            if (!readRecords(*info, info_length, records))
                return false;
            // Records in the layer info are taken as they stand: a second set in an
            // Lr16/Lr32 block would lie behind all of their channel data, and no writer
            // is known to store both.
            if (!records.empty())
                return true;
        }
        // An odd layer info length may or may not be followed by its pad byte; it only
        // matters here when the layer info held no records, so one is skipped if present.
        if (info_length % 2 == 1)
            section.skip(std::min<std::uint64_t>(1, section.remaining()));
        return readFromGlobalBlocks(section, records);
    }

private:
    // A layer info body without its length field: layer count, then the records.
    bool readRecords(
        SourceCursor body, std::uint64_t declared_length, std::vector<RecordSummary>& records)
    {
        std::int16_t stored_count = 0;
        if (!body.readI16(stored_count))
            return detail::failRead(m_failure, body, "the layer count");
        // A negative count flags the composite's transparency; its magnitude is the
        // count, and int keeps -32768 representable.
        const auto count = static_cast<std::uint32_t>(std::abs(int { stored_count }));
        if (std::uint64_t { count } * detail::kMinimumRecordSize > declared_length - 2)
            return detail::fail(m_failure, ReadError::ImpossibleCount,
                std::to_string(count) + " layer records cannot fit in "
                    + std::to_string(declared_length) + " bytes of layer info");
        // The count is a claim; the bytes actually present bound what is set aside.
        records.reserve(static_cast<std::size_t>(
            std::min<std::uint64_t>(count, body.remaining() / detail::kMinimumRecordSize)));
        detail::LayerRecordParser parser(m_psb, m_failure, m_extra);
        for (std::uint32_t i = 0; i < count; ++i) {
            RecordSummary record;
            if (!parser.parse(body, i, record))
                return false;
            records.push_back(std::move(record));
        }
        return true;
    }

    // Photoshop keeps the layers of 16- and 32-bit documents in an Lr16 or Lr32 block
    // among the tagged blocks after the global layer mask info, and leaves the layer
    // info itself empty.
    bool readFromGlobalBlocks(SourceCursor& section, std::vector<RecordSummary>& records)
    {
        // SAI and GIMP leave the global layer mask info out; Procreate leaves 2 stray
        // bytes. Nothing can follow in either case.
        if (section.remaining() < 4)
            return endOfBlocks(section);
        std::uint32_t mask_length = 0;
        if (!section.readU32(mask_length) || !section.skip(mask_length))
            return detail::failRead(m_failure, section, "the global layer mask info");

        while (section.remaining() > 0 && detail::blockStartsAt(section, 0)) {
            detail::BlockHeader header;
            if (!detail::readBlockHeader(section, m_psb, header))
                return detail::failRead(m_failure, section, "a tagged block of the layer section");
            if (detail::isFourCC(header.key, "Lr16") || detail::isFourCC(header.key, "Lr32")) {
                std::optional<SourceCursor> body = section.section(header.length);
                if (!body)
                    return detail::failRead(m_failure, section, "the 16/32-bit layer info");
                return readRecords(*body, header.length, records);
            }
            if (!section.skip(header.length))
                return detail::failRead(m_failure, section, "a tagged block of the layer section");
            // Blocks at this level are padded to 4 by their length, not by file position.
            const std::uint64_t pad = (4 - header.length % 4) % 4;
            section.skip(std::min(pad, section.remaining()));
        }
        return endOfBlocks(section);
    }

    // Bytes that are not a tagged block end the search, unless the file stopped
    // before the section did: then the layers may simply be missing.
    bool endOfBlocks(const SourceCursor& section)
    {
        if (section.endsAtFileEnd())
            return detail::fail(
                m_failure, ReadError::Truncated, "file ends inside the layer and mask section");
        return true;
    }

    bool m_psb;
    Failure& m_failure;
    std::vector<std::uint8_t>& m_extra;
};

// Seeks past the colour mode data and the image resources, then reads the records.
bool readLayerRecords(SourceCursor& file, bool psb, std::vector<RecordSummary>& records,
    Failure& failure, std::vector<std::uint8_t>& extra)
{
    std::uint32_t color_data_length = 0;
    if (!file.readU32(color_data_length) || !file.skip(color_data_length))
        return detail::failRead(failure, file, "the colour mode data");
    std::uint32_t resources_length = 0;
    if (!file.readU32(resources_length) || !file.skip(resources_length))
        return detail::failRead(failure, file, "the image resources");
    std::uint64_t section_length = 0;
    if (!file.readLength(psb, section_length))
        return detail::failRead(failure, file, "the layer and mask section length");
    if (section_length == 0)
        return true;
    std::optional<SourceCursor> section = file.section(section_length);
    if (!section)
        return detail::failRead(failure, file, "the layer and mask section");
    return LayerSectionReader(psb, failure, extra).read(*section, records);
}

} // namespace

namespace detail {

ReadResult readDocument(ByteSource& source, ReadBuffers& buffers)
{
    ReadResult result;
    Failure failure;
    SourceCursor file = detail::cursorOver(source);
    std::vector<RecordSummary> records;
    if (parseHeader(file, result.document, failure)) {
        result.header_read = true;
        const bool psb = result.document.version == 2;
        if (readLayerRecords(file, psb, records, failure, buffers.extra)) {
            result.document.layers = detail::topLevelEntries(std::move(records));
            return result;
        }
    }
    result.error = failure.error;
    result.detail = std::move(failure.detail);
    return result;
}

} // namespace detail

void ReadBuffers::trim()
{
    // The largest window a regular read asks for; only a single outsized record
    // makes either buffer larger.
    constexpr std::size_t kKeptBytes = detail::FileSource::kLargestWindow;
    if (window.capacity() > kKeptBytes)
        std::vector<std::uint8_t>().swap(window);
    if (extra.capacity() > kKeptBytes)
        std::vector<std::uint8_t>().swap(extra);
}

ReadResult readFile(const std::string& path)
{
    ReadBuffers buffers;
    return readFile(path, buffers);
}

ReadResult readFile(const std::string& path, ReadBuffers& buffers, ReadAccess access)
{
    ReadResult result;
    {
        detail::FileSource source(buffers.window);
        if (std::string error = source.open(path, access); !error.empty()) {
            result.error = ReadError::CannotOpen;
            result.detail = std::move(error);
        } else {
            result = detail::readDocument(source, buffers);
        }
    }
    buffers.trim();
    return result;
}

ReadResult readBytes(const std::uint8_t* data, std::size_t size)
{
    detail::MemorySource source(data, data == nullptr ? 0 : size);
    return detail::readDocument(source);
}

} // namespace stratavue::psd
