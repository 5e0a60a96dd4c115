#pragma once

#include "analysis/psd/byte_cursor.h"
#include "analysis/psd/failure.h"
#include "analysis/psd/four_cc.h"
#include "analysis/psd/tagged_block.h"
#include "analysis/psd_reader.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace stratavue::psd::detail {

// Where a record's name lies among the name bytes of its document: the `luni`
// text as UTF-16BE, or else the legacy Pascal bytes. Names are decoded only once
// it is known which are wanted; a survey lists only the top-level ones.
struct NameBytes {
    std::uint32_t offset = 0;
    std::uint32_t size = 0;
    bool utf16 = false;
};

// What the tagged blocks of a record say about its kind.
enum KindMark : std::uint8_t {
    kMarkText = 1 << 0, // TySh, tySh
    kMarkSmartObject = 1 << 1, // SoLd, SoLE, PlLd, plLd
    kMarkFill = 1 << 2, // SoCo, GdFl, PtFl
    kMarkAdjustment = 1 << 3,
    kMarkVectorMask = 1 << 4, // vmsk, vsms
    kMarkVectorData = 1 << 5, // vogk, vstk, vscg: drawn from a path
};

// What a tagged block of a record tells its reader.
enum class BlockRole : std::uint8_t {
    Other,
    UnicodeName, // luni
    Divider, // lsct
    NestedDivider, // lsdk
    LayerId, // lyid
    FillOpacity, // iOpa
    ColorLabel, // lclr
    Text,
    SmartObject,
    Fill,
    Adjustment,
    VectorMask,
    VectorData,
};

// The role of every key a record's reading looks at, found in one step: the keys
// are hashed into a table of their own with no two in one slot, which the compiler
// checks, so each of a record's dozen blocks costs a multiplication and a
// comparison to place.
class BlockRoles final {
public:
    struct Entry {
        const char* key;
        BlockRole role;
    };

    template <std::size_t N> constexpr explicit BlockRoles(const Entry (&entries)[N])
    {
        for (const Entry& entry : entries) {
            const std::uint32_t key
                = (std::uint32_t { static_cast<unsigned char>(entry.key[0]) } << 24)
                | (std::uint32_t { static_cast<unsigned char>(entry.key[1]) } << 16)
                | (std::uint32_t { static_cast<unsigned char>(entry.key[2]) } << 8)
                | std::uint32_t { static_cast<unsigned char>(entry.key[3]) };
            Slot& slot = m_slots[slotOf(key)];
            if (slot.key != 0)
                throw "two keys share a slot: choose another multiplier";
            slot = Slot { key, entry.role };
        }
    }

    constexpr BlockRole roleOf(std::uint32_t key) const
    {
        const Slot& slot = m_slots[slotOf(key)];
        return slot.key == key ? slot.role : BlockRole::Other;
    }

private:
    static constexpr std::uint32_t kMultiplier = 0x94000919;

    static constexpr std::size_t slotOf(std::uint32_t key)
    {
        return static_cast<std::uint32_t>(key * kMultiplier) >> 26;
    }

    struct Slot {
        std::uint32_t key = 0;
        BlockRole role = BlockRole::Other;
    };
    Slot m_slots[64] {};
};

// clang-format off
inline constexpr BlockRoles::Entry kBlockRoleEntries[] = {
    { "luni", BlockRole::UnicodeName }, { "lsct", BlockRole::Divider },
    { "lsdk", BlockRole::NestedDivider }, { "lyid", BlockRole::LayerId },
    { "iOpa", BlockRole::FillOpacity }, { "lclr", BlockRole::ColorLabel },
    { "TySh", BlockRole::Text }, { "tySh", BlockRole::Text },
    { "SoLd", BlockRole::SmartObject }, { "SoLE", BlockRole::SmartObject },
    { "PlLd", BlockRole::SmartObject }, { "plLd", BlockRole::SmartObject },
    { "SoCo", BlockRole::Fill }, { "GdFl", BlockRole::Fill }, { "PtFl", BlockRole::Fill },
    { "levl", BlockRole::Adjustment }, { "curv", BlockRole::Adjustment },
    { "brit", BlockRole::Adjustment }, { "CgEd", BlockRole::Adjustment },
    { "blnc", BlockRole::Adjustment }, { "hue2", BlockRole::Adjustment },
    { "hue ", BlockRole::Adjustment }, { "selc", BlockRole::Adjustment },
    { "thrs", BlockRole::Adjustment }, { "nvrt", BlockRole::Adjustment },
    { "post", BlockRole::Adjustment }, { "mixr", BlockRole::Adjustment },
    { "grdm", BlockRole::Adjustment }, { "phfl", BlockRole::Adjustment },
    { "expA", BlockRole::Adjustment }, { "vibA", BlockRole::Adjustment },
    { "clrL", BlockRole::Adjustment }, { "blwh", BlockRole::Adjustment },
    { "vmsk", BlockRole::VectorMask }, { "vsms", BlockRole::VectorMask },
    { "vogk", BlockRole::VectorData }, { "vstk", BlockRole::VectorData },
    { "vscg", BlockRole::VectorData },
};
// clang-format on
inline constexpr BlockRoles kBlockRoles(kBlockRoleEntries);

// One layer record, as far as any reading of the document needs it.
struct LayerRecord {
    std::int32_t top = 0;
    std::int32_t left = 0;
    std::int32_t bottom = 0;
    std::int32_t right = 0;
    std::uint32_t blend_mode = 0;
    std::uint32_t section_type = 0; // 1, 2 folder; 3 end of a group; anything else a layer
    std::uint32_t section_blend_mode = 0; // the divider block's own key; 0 when it has none
    std::uint32_t id = 0;
    bool has_id = false;
    bool mask = false; // the record carries layer mask data
    std::uint8_t opacity = 255;
    std::uint8_t fill_opacity = 255;
    std::uint8_t clipping = 0;
    std::uint8_t flags = 0;
    std::uint8_t marks = 0; // KindMark bits
    std::uint16_t color_label = 0;
    NameBytes name;

    bool visible() const { return (flags & 0x02) == 0; }
    bool folder() const { return section_type == 1 || section_type == 2; }
    bool divider() const { return section_type == 3; }
};

// The smallest record: a bounding box, a zero channel count, the blend-mode fields
// and an extra-data length of 0.
constexpr std::uint64_t kMinimumRecordSize = 34;

// Called with the data of each text layer's TySh block when fonts are wanted.
class TextBlockSink {
public:
    virtual void textBlock(ByteCursor data) = 0;

protected:
    ~TextBlockSink() = default;
};

class LayerRecordParser final {
public:
    // `names` collects the name bytes of the document's records; it only ever grows.
    LayerRecordParser(
        bool psb, Failure& failure, std::vector<std::uint8_t>& names, TextBlockSink* text_blocks)
        : m_psb(psb), m_failure(failure), m_names(names), m_text_blocks(text_blocks)
    {
    }

    // Reads the record at the cursor and moves the cursor to the next one. The fixed
    // fields come straight from the document; the extra data, where the name and
    // the tagged blocks live, is parsed where the source holds it in memory.
    bool parse(SourceCursor& records, std::uint32_t index, LayerRecord& out)
    {
        m_index = index;
        out = LayerRecord {};
        // Bounding box and channel count, then 6 (PSB: 10) bytes per channel, then
        // the blend-mode signature and key, opacity, clipping, flags, filler and the
        // extra data length. Most records have a handful of channels, and their fixed
        // fields are read in one go, to the end of `fixed`: so the blending fields
        // lie at one place whatever the channel count.
        std::array<std::uint8_t, kBoxAndChannelCount> box;
        if (!records.peek(0, box.data(), box.size()))
            return failRead(m_failure, records, what());
        out.top = static_cast<std::int32_t>(loadBigEndianAt<std::uint32_t, 0>(box));
        out.left = static_cast<std::int32_t>(loadBigEndianAt<std::uint32_t, 4>(box));
        out.bottom = static_cast<std::int32_t>(loadBigEndianAt<std::uint32_t, 8>(box));
        out.right = static_cast<std::int32_t>(loadBigEndianAt<std::uint32_t, 12>(box));
        const std::uint64_t channel_bytes
            = std::uint64_t { loadBigEndianAt<std::uint16_t, 16>(box) } * (m_psb ? 10 : 6);
        const std::uint64_t fixed_size = box.size() + channel_bytes + kBlendingSize;
        Fixed fixed;
        const bool in_one_go = fixed_size <= fixed.size()
            && records.readBytes(fixed.data() + (fixed.size() - fixed_size), fixed_size);
        if (!in_one_go) {
            // Field by field, so that damage is named where it lies.
            if (!records.skip(box.size() + channel_bytes)
                || !records.readBytes(fixed.data() + kBlendingAt, 4))
                return failRead(m_failure, records, what());
        }
        if (!blendSignature(fixed))
            return damagedSignature();
        if (!in_one_go && !records.readBytes(fixed.data() + kBlendingAt + 4, kBlendingSize - 4))
            return failRead(m_failure, records, what());
        out.blend_mode = loadBigEndianAt<std::uint32_t, kBlendingAt + 4>(fixed);
        out.opacity = std::get<kBlendingAt + 8>(fixed);
        out.clipping = std::get<kBlendingAt + 9>(fixed);
        out.flags = std::get<kBlendingAt + 10>(fixed);
        const auto extra_length = loadBigEndianAt<std::uint32_t, kBlendingAt + 12>(fixed);
        bool parsed = false;
        if (!records.readLent(
                extra_length, [&](ByteCursor extra) { parsed = parseExtraData(extra, out); }))
            return failRead(m_failure, records, what() + " extra data");
        return parsed;
    }

private:
    // The bounding box and the channel count.
    static constexpr std::size_t kBoxAndChannelCount = 18;
    // A record's fixed fields, when they are few enough to be read in one go,
    // with the blending fields at their end.
    using Fixed = std::array<std::uint8_t, 128>;
    static constexpr std::size_t kBlendingSize = 16;
    static constexpr std::size_t kBlendingAt = std::tuple_size_v<Fixed> - kBlendingSize;

    std::string what() const { return "layer record " + std::to_string(m_index); }

    // MIB8 comes from layer data embedded in TIFF files, 8B64 from GIMP.
    static bool blendSignature(const Fixed& fixed)
    {
        const auto signature = loadBigEndianAt<std::uint32_t, kBlendingAt>(fixed);
        return signature == fourCC("8BIM") || signature == fourCC("MIB8")
            || signature == fourCC("8B64");
    }

    bool damagedSignature()
    {
        return fail(
            m_failure, ReadError::DamagedLayerRecord, what() + " lacks its blend-mode signature");
    }

    // A divider block of a record (lsct, lsdk): the section type and, when present,
    // the group's own blend mode.
    struct Divider {
        std::uint32_t type = 0;
        std::uint32_t blend = 0;
        bool found = false;
    };

    // What a record's tagged blocks say beyond the fields they set in it directly.
    struct BlockFindings {
        // A cursor always stands on some bytes; unicode_name counts only once
        // unicode_found.
        explicit BlockFindings(const ByteCursor& extra) : unicode_name(extra) { }

        ByteCursor unicode_name; // standing on the units of the last well-formed luni
        std::uint32_t unicode_units = 0;
        bool unicode_found = false;
        Divider lsct;
        Divider lsdk;
    };

    bool parseExtraData(ByteCursor& extra, LayerRecord& out)
    {
        // Most records carry a `luni` name, so the Pascal bytes are only remembered.
        ByteCursor pascal_name = extra;
        std::uint8_t name_length = 0;
        if (!readFieldsBeforeBlocks(extra, out, pascal_name, name_length))
            return failRead(m_failure, extra, "the fields of " + what() + " extra data");
        BlockFindings found(extra);
        if (!readBlocks(extra, out, found))
            return fail(m_failure, ReadError::LengthBeyondEnd,
                what() + " tagged block runs past the end of the structure that holds it");
        // lsdk, the divider Photoshop writes past six levels of nesting, wins when
        // both appear.
        const Divider& divider = found.lsdk.found ? found.lsdk : found.lsct;
        if (divider.found) {
            out.section_type = divider.type;
            out.section_blend_mode = divider.blend;
        }
        out.name.offset = static_cast<std::uint32_t>(m_names.size());
        out.name.utf16 = found.unicode_found;
        if (found.unicode_found)
            keepName(found.unicode_name, std::size_t { found.unicode_units } * 2, out.name);
        else
            keepName(pascal_name, name_length, out.name);
        return true;
    }

    // Skips the mask data and the blending ranges and reads the Pascal name's length,
    // leaving pascal_name on the name's bytes and `extra` where the tagged blocks
    // start. False, with the fault on `extra`, when a length runs past it.
    static bool readFieldsBeforeBlocks(
        ByteCursor& extra, LayerRecord& out, ByteCursor& pascal_name, std::uint8_t& name_length)
    {
        std::uint32_t mask_length = 0;
        std::uint32_t blending_length = 0;
        if (!extra.readU32(mask_length) || !extra.skip(mask_length)
            || !extra.readU32(blending_length) || !extra.skip(blending_length)
            || !extra.readU8(name_length))
            return false;
        out.mask = mask_length > 0;
        pascal_name = extra;
        if (!extra.skip(name_length))
            return false;
        // Length byte and name are padded to a multiple of 4; some writers leave the
        // pad out, which shows as a block signature right after the name.
        const std::uint64_t pad = (4 - (1 + name_length) % 4) % 4;
        if (pad > 0 && !(blockStartsAt(extra, 0) && !blockStartsAt(extra, pad)))
            extra.skip(std::min(pad, extra.remaining()));
        return true;
    }

    // Looks at every tagged block from where `extra` stands, since writers order
    // them differently. False when one runs past the extra data. Always inlined
    // into parseExtraData, whose part it is: as a call for every record, it would
    // keep the walk's state in memory.
    [[gnu::always_inline]] bool readBlocks(
        const ByteCursor& extra, LayerRecord& out, BlockFindings& found)
    {
        InPlaceBlocks blocks(extra);
        for (;;) {
            std::uint32_t key = 0;
            std::uint64_t length = 0;
            const NextBlock next = blocks.next(m_psb, key, length);
            if (next != NextBlock::Found)
                return next == NextBlock::End;
            switch (kBlockRoles.roleOf(key)) {
            case BlockRole::Other:
                break;
            case BlockRole::UnicodeName:
                // The last well-formed one names the layer; a damaged one leaves the
                // Pascal name standing.
                found.unicode_name = blocks.data();
                found.unicode_found = readUnicodeName(found.unicode_name, found.unicode_units);
                break;
            case BlockRole::Divider:
                found.lsct = readDivider(blocks.data());
                break;
            case BlockRole::NestedDivider:
                found.lsdk = readDivider(blocks.data());
                break;
            case BlockRole::LayerId: {
                const std::optional<std::uint32_t> id = blocks.leading<std::uint32_t>();
                out.has_id = id.has_value();
                out.id = id.value_or(out.id);
                break;
            }
            case BlockRole::FillOpacity:
                out.fill_opacity = blocks.leading<std::uint8_t>().value_or(out.fill_opacity);
                break;
            case BlockRole::ColorLabel:
                out.color_label = blocks.leading<std::uint16_t>().value_or(out.color_label);
                break;
            case BlockRole::Text:
                out.marks |= kMarkText;
                if (m_text_blocks != nullptr)
                    m_text_blocks->textBlock(blocks.data());
                break;
            case BlockRole::SmartObject:
                out.marks |= kMarkSmartObject;
                break;
            case BlockRole::Fill:
                out.marks |= kMarkFill;
                break;
            case BlockRole::Adjustment:
                out.marks |= kMarkAdjustment;
                break;
            case BlockRole::VectorMask:
                out.marks |= kMarkVectorMask;
                break;
            case BlockRole::VectorData:
                out.marks |= kMarkVectorData;
                break;
            }
        }
    }

    // Copies the size bytes where `at` stands; they were checked to be there.
    void keepName(ByteCursor at, std::size_t size, NameBytes& name)
    {
        if (const std::uint8_t* begin = at.view(0, size))
            m_names.insert(m_names.end(), begin, begin + size);
        name.size = static_cast<std::uint32_t>(size);
    }

    // Whether the block holds a well-formed name: a unit count the block can hold,
    // then the units, which the cursor is left standing on.
    static bool readUnicodeName(ByteCursor& data, std::uint32_t& units)
    {
        return data.readU32(units) && units <= data.remaining() / 2;
    }

    // The type; then, when present, "8BIM" and the group's own blend mode.
    static Divider readDivider(ByteCursor data)
    {
        Divider divider;
        divider.found = data.readU32(divider.type);
        std::uint8_t key[8];
        if (divider.found && data.readBytes(key, sizeof key)
            && loadBigEndian<std::uint32_t>(key) == fourCC("8BIM"))
            divider.blend = loadBigEndian<std::uint32_t>(key + 4);
        return divider;
    }

    bool m_psb;
    Failure& m_failure;
    std::uint32_t m_index = 0;
    std::vector<std::uint8_t>& m_names;
    TextBlockSink* m_text_blocks;
};

} // namespace stratavue::psd::detail
