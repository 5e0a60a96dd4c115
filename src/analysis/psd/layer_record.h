#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "analysis/psd/byte_cursor.h"
#include "analysis/psd/failure.h"
#include "analysis/psd/tagged_block.h"
#include "analysis/psd/text_decoding.h"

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

class LayerRecordParser {
public:
    LayerRecordParser(bool psb, Failure& failure) : psb_(psb), failure_(failure) { }

    // Reads the record at the cursor and moves the cursor to the next one.
    bool parse(ByteCursor& records, std::uint32_t index, RecordSummary& out)
    {
        index_ = index;
        std::uint16_t channels = 0;
        if (!records.skip(16) || !records.readU16(channels)
            || !records.skip(std::uint64_t { channels } * (psb_ ? 10 : 6)))
            return failRead(failure_, records, what());

        FourCC blend_signature {};
        if (!readFourCC(records, blend_signature))
            return failRead(failure_, records, what());
        // MIB8 comes from layer data embedded in TIFF files, 8B64 from GIMP.
        if (!isFourCC(blend_signature, "8BIM") && !isFourCC(blend_signature, "MIB8")
            && !isFourCC(blend_signature, "8B64"))
            return fail(
                failure_, ReadError::BadSignature, what() + " lacks its blend-mode signature");

        std::uint8_t flags = 0;
        std::uint32_t extra_length = 0;
        if (!records.skip(6) || !records.readU8(flags) || !records.skip(1)
            || !records.readU32(extra_length))
            return failRead(failure_, records, what());
        std::optional<ByteCursor> extra = records.pinnedChild(extra_length);
        if (!extra)
            return failRead(failure_, records, what() + " extra data");

        out = RecordSummary {};
        out.visible = (flags & 0x02) == 0;
        return parseExtraData(*extra, out);
    }

private:
    std::string what() const { return "layer record " + std::to_string(index_); }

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
            return failRead(failure_, extra, "the fields of " + what() + " extra data");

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
            if (!readBlockHeader(extra, psb_, header))
                return failRead(failure_, extra, what() + " tagged block");
            std::optional<ByteCursor> data = extra.child(header.length);
            if (!data)
                return failRead(failure_, extra, what() + " tagged block");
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

    bool psb_;
    Failure& failure_;
    std::uint32_t index_ = 0;
};

} // namespace stratavue::psd::detail
