#pragma once

#include "analysis/psd/byte_cursor.h"
#include "analysis/psd/failure.h"
#include "analysis/psd/tagged_block.h"
#include "analysis/psd/text_decoding.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace stratavue::psd::detail {

// What one layer record contributes to the top-level list.
struct RecordSummary {
    std::string name; // UTF-8
    bool visible = true;
    std::uint32_t section_type = 0; // 1, 2 folder; 3 end of a group; anything else a layer
};

// The smallest record: a bounding box, a zero channel count, the blend-mode fields
// and an extra-data length of 0.
constexpr std::uint64_t kMinimumRecordSize = 34;

class LayerRecordParser final {
public:
    // `extra` holds each record's extra data in turn; it only ever grows.
    LayerRecordParser(bool psb, Failure& failure, std::vector<std::uint8_t>& extra)
        : m_psb(psb), m_failure(failure), m_extra(extra)
    {
    }

    // Reads the record at the cursor and moves the cursor to the next one. The fixed
    // fields come straight from the document; the extra data, where the name and
    // section type live among a dozen tagged blocks, is copied out once and parsed
    // in memory.
    bool parse(SourceCursor& records, std::uint32_t index, RecordSummary& out)
    {
        m_index = index;
        // Bounding box and channel count, then 6 (PSB: 10) bytes per channel.
        std::uint8_t box_and_channels[18];
        if (!records.readBytes(box_and_channels, sizeof box_and_channels))
            return failRead(m_failure, records, what());
        const auto channels = loadBigEndian<std::uint16_t>(box_and_channels + 16);
        if (!records.skip(std::uint64_t { channels } * (m_psb ? 10 : 6)))
            return failRead(m_failure, records, what());

        FourCC blend_signature {};
        if (!readFourCC(records, blend_signature))
            return failRead(m_failure, records, what());
        // MIB8 comes from layer data embedded in TIFF files, 8B64 from GIMP.
        if (!isFourCC(blend_signature, "8BIM") && !isFourCC(blend_signature, "MIB8")
            && !isFourCC(blend_signature, "8B64"))
            return fail(m_failure, ReadError::DamagedLayerRecord,
                what() + " lacks its blend-mode signature");

        // Blend mode key, opacity, clipping, flags, filler, extra data length.
        std::uint8_t blending[12];
        if (!records.readBytes(blending, sizeof blending))
            return failRead(m_failure, records, what());
        const std::uint8_t flags = blending[6];
        const auto extra_length = loadBigEndian<std::uint32_t>(blending + 8);
        if (!records.readInto(m_extra, extra_length))
            return failRead(m_failure, records, what() + " extra data");

        out = RecordSummary {};
        out.visible = (flags & 0x02) == 0;
        ByteCursor extra = cursorOver(m_extra.data(), extra_length);
        return parseExtraData(extra, out);
    }

private:
    std::string what() const { return "layer record " + std::to_string(m_index); }

    bool parseExtraData(ByteCursor& extra, RecordSummary& out)
    {
        std::uint32_t mask_length = 0;
        std::uint32_t blending_length = 0;
        std::uint8_t name_length = 0;
        // Most records carry a `luni` name, so the Pascal bytes become a string only
        // when none turns up.
        std::uint8_t pascal_name[255];
        if (!extra.readU32(mask_length) || !extra.skip(mask_length)
            || !extra.readU32(blending_length) || !extra.skip(blending_length)
            || !extra.readU8(name_length) || !extra.readBytes(pascal_name, name_length))
            return failRead(m_failure, extra, "the fields of " + what() + " extra data");

        // Length byte and name are padded to a multiple of 4; some writers leave the
        // pad out, which shows as a block signature right after the name.
        const std::uint64_t pad = (4 - (1 + name_length) % 4) % 4;
        if (pad > 0 && !(blockStartsAt(extra, 0) && !blockStartsAt(extra, pad)))
            extra.skip(std::min(pad, extra.remaining()));

        std::optional<std::string> unicode_name;
        std::optional<std::uint32_t> lsct_type;
        std::optional<std::uint32_t> lsdk_type;
        // Writers order the blocks differently, so all of them are looked at.
        while (extra.remaining() > 0 && blockStartsAt(extra, 0)) {
            BlockHeader header;
            if (!readBlockHeader(extra, m_psb, header))
                return failRead(m_failure, extra, what() + " tagged block");
            std::optional<ByteCursor> data = extra.child(header.length);
            if (!data)
                return failRead(m_failure, extra, what() + " tagged block");
            if (isFourCC(header.key, "luni"))
                unicode_name = readUnicodeName(*data);
            else if (isFourCC(header.key, "lsct"))
                lsct_type = readSectionType(*data);
            else if (isFourCC(header.key, "lsdk"))
                lsdk_type = readSectionType(*data);
            // Blocks in a record advance by their exact length: the pad Photoshop adds
            // is counted in it, and other writers pad to 2 or not at all. An odd length
            // followed by an uncounted pad byte is recognised by the signature after it.
            if (header.length % 2 == 1 && !blockStartsAt(extra, 0) && blockStartsAt(extra, 1))
                extra.skip(1);
        }

        out.name = unicode_name ? std::move(*unicode_name)
                                : legacyNameToUtf8(std::string(
                                    reinterpret_cast<const char*>(pascal_name), name_length));
        // lsdk, the divider Photoshop writes past six levels of nesting, wins when both appear.
        out.section_type = lsdk_type.value_or(lsct_type.value_or(0));
        return true;
    }

    // The name when the block is well-formed; otherwise the Pascal name stands.
    static std::optional<std::string> readUnicodeName(ByteCursor& data)
    {
        std::uint32_t units = 0;
        if (!data.readU32(units) || units > data.remaining() / 2)
            return std::nullopt;
        if (units == 0)
            return std::string();
        const std::uint8_t* bytes = data.view(0, std::size_t { units } * 2);
        if (bytes == nullptr)
            return std::nullopt;
        return utf16BigEndianToUtf8(bytes, std::size_t { units } * 2);
    }

    static std::optional<std::uint32_t> readSectionType(ByteCursor& data)
    {
        std::uint32_t type = 0;
        if (!data.readU32(type))
            return std::nullopt;
        return type;
    }

    bool m_psb;
    Failure& m_failure;
    std::uint32_t m_index = 0;
    std::vector<std::uint8_t>& m_extra; // the current record's extra data
};

} // namespace stratavue::psd::detail
