/*
 * Walks a document from its start, each step moving one shared cursor: the header is checked, the
 * colour mode data is skipped, and the image resources and then the layer section are handed out
 * as cursors of their own. The version found in the header decides how wide the layer section's
 * length field is, so the resources step has to come before the layer step. Each failure is
 * returned as false with its reason recorded, and results already stored stay in place.
 */
#include "analysis/psd/sections.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace stratavue::psd::detail {

namespace {

constexpr std::size_t kHeaderSize = 26;

// The largest values Photoshop writes into the header.
constexpr std::uint16_t kMaxChannels = 56;
constexpr std::uint32_t kMaxPsdSide = 30000;
constexpr std::uint32_t kMaxPsbSide = 300000;

// Decodes the file header from the first `available` bytes of a file (all of the
// header when the file is at least that long) into `document`'s header fields and
// checks them against what Photoshop writes: signature, version, channel count,
// size for the version, depth.
bool decodeHeader(
    const std::uint8_t* bytes, std::size_t available, Document& document, Failure& failure)
{
    static const std::uint8_t kSignature[4] = { '8', 'B', 'P', 'S' };
    // Only the bytes present are compared, so a file holding just "8B", or nothing at all, passes
    // here and is reported as truncated below rather than as a bad signature.
    if (std::memcmp(bytes, kSignature, std::min<std::size_t>(available, 4)) != 0)
        return fail(failure, ReadError::BadSignature, "file does not start with 8BPS");
    if (available < kHeaderSize)
        return fail(failure, ReadError::Truncated, "file ends inside the file header");

    // The fields are stored before they are checked, so a rejected header still leaves its values
    // in document.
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
    // The limit depends on the version: a width of 40000 passes in version 2 but fails in version
    // 1.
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

} // namespace

bool locateResources(SourceCursor& file, Document& document, Sections& out, Failure& failure)
{
    std::uint8_t header[kHeaderSize] = {};
    const auto available
        = static_cast<std::size_t>(std::min<std::uint64_t>(file.remaining(), kHeaderSize));
    // Peeking leaves the cursor at the start until the header has passed; only then does the skip
    // below move it.
    if (!file.peek(0, header, available))
        return failRead(failure, file, "the file header");
    if (!decodeHeader(header, available, document, failure))
        return false;
    out.header_read = true;
    file.skip(kHeaderSize);

    std::uint32_t color_data_length = 0;
    if (!file.readU32(color_data_length) || !file.skip(color_data_length))
        return failRead(failure, file, "the colour mode data");
    std::uint32_t resources_length = 0;
    if (!file.readU32(resources_length))
        return failRead(failure, file, "the image resources");
    out.resources = file.child(resources_length);
    if (!out.resources)
        return failRead(failure, file, "the image resources");
    return true;
}

bool locateLayers(SourceCursor& file, bool psb, Sections& out, Failure& failure)
{
    std::uint64_t section_length = 0;
    if (!file.readLength(psb, section_length))
        return failRead(failure, file, "the layer and mask section length");
    // With a length of zero the image data follows the length field directly, and layers stays
    // empty although the step succeeds.
    if (section_length == 0) {
        out.image_data = file.position();
        return true;
    }
    // Taken before section() moves the cursor. If the length says 1000 and 600 bytes remain, whole
    // is false: layers can still be set, but image_data stays empty and the step returns true.
    const bool whole = section_length <= file.remaining();
    out.layers = file.section(section_length);
    if (!out.layers)
        return failRead(failure, file, "the layer and mask section");
    if (whole)
        out.image_data = file.position();
    return true;
}

bool locateSections(SourceCursor file, Document& document, Sections& out, Failure& failure)
{
    // The && guarantees that document.version has been filled in before it is read for the second
    // step.
    return locateResources(file, document, out, failure)
        && locateLayers(file, document.version == 2, out, failure);
}

} // namespace stratavue::psd::detail
