/*
 * Turns a PsdSpec into the bytes of a PSD or PSB document, in memory or on disk. PsdBuilder
 * flattens the layer tree into a list of records, then writes the sections in file order into an
 * Output, which holds short data as bytes and long zero runs as bare counts. A length not known in
 * advance is reserved as zeros and patched once the content behind it has been written, inner
 * fields before outer ones. On the way the builder notes field offsets in a PsdLayout. buildPsd
 * expands the chunks into one vector, while writePsdFile seeks over the zero runs.
 */
#include "psd_writer.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace stratavue::testing {

namespace {

// Zero runs longer than this stay holes in writePsdFile.
constexpr std::uint64_t kInlineZeros = 4096;

std::uint64_t checkedAdd(std::uint64_t a, std::uint64_t b)
{
    // Tested by subtraction before adding, because the unsigned sum would wrap silently.
    if (b > std::numeric_limits<std::uint64_t>::max() - a)
        throw std::length_error("PSD spec: sizes overflow 64 bits");
    return a + b;
}

std::uint64_t checkedMul(std::uint64_t a, std::uint64_t b)
{
    // The zero test guards the division. With both factors 2^32 the quotient is 2^32 - 1, so b
    // exceeds it and the product is refused.
    if (a != 0 && b > std::numeric_limits<std::uint64_t>::max() / a)
        throw std::length_error("PSD spec: sizes overflow 64 bits");
    return a * b;
}

// The document as byte chunks and zero runs, with big-endian writers and back-patching.
class Output {
public:
    // A chunk uses one of its two members: where zeros is above 0, bytes is empty. byteAt and
    // writePsdFile look at zeros alone to tell the two sorts apart.
    struct Chunk {
        std::vector<std::uint8_t> bytes;
        std::uint64_t zeros = 0; // a zero run in place of bytes
    };

    std::uint64_t size() const { return m_size; }
    const std::vector<Chunk>& chunks() const { return m_chunks; }

    // The data must not point into this Output, since the insert can reallocate the buffer it
    // would be reading from.
    void bytes(const std::uint8_t* data, std::size_t n)
    {
        std::vector<std::uint8_t>& tail = tailBytes();
        tail.insert(tail.end(), data, data + n);
        m_size += n;
    }
    void bytes(const std::vector<std::uint8_t>& data) { bytes(data.data(), data.size()); }
    void text(const std::string& s)
    {
        bytes(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
    }
    void u8(std::uint8_t v) { bytes(&v, 1); }
    void u16(std::uint16_t v) { unsignedBigEndian(v, 2); }
    void u32(std::uint32_t v) { unsignedBigEndian(v, 4); }
    void u64(std::uint64_t v) { unsignedBigEndian(v, 8); }

    // A length field 8 bytes wide if `wide`, else 4; a value that does not fit is an error.
    void length(bool wide, std::uint64_t v)
    {
        // PSB widens many of its length fields to 8 bytes, so callers mostly pass m_psb here;
        // fields that stay at 4 bytes in both versions pass false.
        if (wide)
            return u64(v);
        if (v > std::numeric_limits<std::uint32_t>::max())
            throw std::length_error("PSD spec: a length does not fit in 32 bits");
        u32(static_cast<std::uint32_t>(v));
    }

    void zeros(std::uint64_t n)
    {
        // Short runs become real bytes and join the current chunk, which is what lets a
        // placeholder be overwritten later. A longer run gets a chunk of its own and costs no
        // memory for its length.
        if (n <= kInlineZeros) {
            std::vector<std::uint8_t>& tail = tailBytes();
            tail.insert(tail.end(), static_cast<std::size_t>(n), 0);
        } else {
            m_chunks.push_back(Chunk { {}, n });
        }
        m_size = checkedAdd(m_size, n);
    }

    // Reserves a length field and returns its offset for patchLength. At 4 or 8 bytes it is far
    // below kInlineZeros, so it is stored as bytes and not as a run.
    std::uint64_t placeholder(bool wide)
    {
        const std::uint64_t at = m_size;
        zeros(wide ? 8 : 4);
        return at;
    }

    // Overwrites a field reserved by placeholder, leaving the size as it is. The caller must pass
    // the same `wide` as before: a wider patch would run over the bytes that follow.
    void patchLength(std::uint64_t at, bool wide, std::uint64_t v)
    {
        if (!wide && v > std::numeric_limits<std::uint32_t>::max())
            throw std::length_error("PSD spec: a length does not fit in 32 bits");
        const int width = wide ? 8 : 4;
        for (int i = 0; i < width; ++i)
            byteAt(at + static_cast<std::uint64_t>(i))
                = static_cast<std::uint8_t>(v >> (8 * (width - 1 - i)));
    }

private:
    std::vector<std::uint8_t>& tailBytes()
    {
        // A zero run closes the chunk before it, so bytes written after one need a fresh chunk;
        // appending to the run's own chunk would lose their order. The reference returned holds
        // only until another chunk is added.
        if (m_chunks.empty() || m_chunks.back().zeros > 0)
            m_chunks.emplace_back();
        return m_chunks.back().bytes;
    }

    void unsignedBigEndian(std::uint64_t v, int width)
    {
        std::uint8_t buffer[8];
        // The most significant byte goes first: 0x0102 at width 2 is shifted by 8 and then by 0,
        // giving 01 02.
        for (int i = 0; i < width; ++i)
            buffer[i] = static_cast<std::uint8_t>(v >> (8 * (width - 1 - i)));
        bytes(buffer, static_cast<std::size_t>(width));
    }

    // Finds a byte by adding up chunk lengths from the front. After 100 bytes and a run of 5000
    // zeros, offset 5104 is index 4 of the third chunk. Offsets come from placeholder, so they lie
    // in byte chunks.
    std::uint8_t& byteAt(std::uint64_t at)
    {
        std::uint64_t start = 0;
        for (Chunk& chunk : m_chunks) {
            const std::uint64_t length = chunk.zeros > 0 ? chunk.zeros : chunk.bytes.size();
            if (at < start + length && chunk.zeros == 0)
                return chunk.bytes[static_cast<std::size_t>(at - start)];
            start += length;
        }
        throw std::logic_error("PSD writer: patch outside the written bytes");
    }

    std::vector<Chunk> m_chunks;
    std::uint64_t m_size = 0;
};

// Tells whether a tagged block has an 8-byte length in PSB; the caller checks the version. The
// signature 8B64 is enough whatever the key is. The keys compare as text, since one side is a
// std::string.
bool hasWideLength(const std::string& signature, const std::string& key)
{
    // clang-format off
    static const char* const kWideKeys[] = {
        "LMsk", "Lr16", "Lr32", "Layr", "Mt16", "Mt32", "Mtrn", "Alph", "FMsk",
        "lnk2", "FEid", "FXid", "PxSD", "cinf", "lnkE", "pths",
    };
    // clang-format on
    return signature == "8B64"
        || std::any_of(std::begin(kWideKeys), std::end(kWideKeys),
            [&key](const char* wide) { return key == wide; });
}

// Expects well-formed UTF-8: the sequence length is taken from the lead byte alone and
// continuation bytes are not checked. A sequence cut off by the end of the text yields the bits
// read so far.
std::u32string decodeUtf8(const std::string& text)
{
    std::u32string out;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        // The shifted mask strips the length marker from the lead byte. For C3 A9 the length is 2,
        // the mask 0x1F leaves 3, and 3 << 6 | 0x29 gives U+00E9.
        char32_t value = length == 1 ? lead : lead & (0x7Fu >> length);
        for (std::size_t k = 1; k < length && i + k < text.size(); ++k)
            value = (value << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3Fu);
        out += value;
        i += length;
    }
    return out;
}

std::u16string utf16Units(const std::string& utf8)
{
    std::u16string out;
    for (const char32_t c : decodeUtf8(utf8)) {
        // Characters beyond 16 bits become a surrogate pair: U+1F600 less 0x10000 is 0xF600, whose
        // upper bits give D83D and whose lower ten give DE00.
        if (c >= 0x10000) {
            out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
    }
    return out;
}

// Photoshop's legacy copy of the name: '?' for what the platform code page lacks
// (taken here as everything beyond ASCII), cut to 31 bytes.
std::string photoshopPascalName(const std::string& utf8)
{
    std::string out;
    for (const char32_t c : decodeUtf8(utf8))
        out += c < 0x80 ? static_cast<char>(c) : '?';
    // Each character is a single byte by now, so the cut cannot split one.
    return out.substr(0, 31);
}

enum class RecordKind { Layer, Folder, Divider };

// The pointer refers into the caller's spec, whose layer vectors must not change while records are
// in use. A group's divider and folder records share one LayerSpec, and `kind` decides which of
// its fields apply.
struct FlatRecord {
    const LayerSpec* spec;
    RecordKind kind;
};

// Stored order: a group is its divider, its children, then the folder record that
// carries its name and flags.
void flatten(const std::vector<LayerSpec>& layers, std::vector<FlatRecord>& out)
{
    // Depth first, keeping the given order: a layer A followed by a group G holding B comes out as
    // A, divider of G, B, folder of G.
    for (const LayerSpec& layer : layers) {
        if (!layer.is_group) {
            out.push_back({ &layer, RecordKind::Layer });
            continue;
        }
        if (layer.write_divider)
            out.push_back({ &layer, RecordKind::Divider });
        flatten(layer.children, out);
        out.push_back({ &layer, RecordKind::Folder });
    }
}

// Good for a single build: records and output pile up in members, and build moves the output away
// at the end. It keeps references, so the spec and the layout must outlive it.
class PsdBuilder {
public:
    PsdBuilder(const PsdSpec& spec, PsdLayout& layout)
        : m_spec(spec), m_layout(layout), m_psb(spec.version == 2)
    {
    }

    Output build()
    {
        // Clears offsets left from an earlier build, so that a field this document lacks reads as
        // 0.
        m_layout = PsdLayout {};
        flatten(m_spec.layers, m_records);
        writeHeader();
        m_layout.color_data_length = m_out.size();
        m_out.u32(static_cast<std::uint32_t>(m_spec.color_data_size));
        m_out.zeros(m_spec.color_data_size);
        // This length is 4 bytes wide in PSB as well. It covers the spec's own resources and the
        // filler together, so it is patched after both.
        m_layout.image_resources_length = m_out.placeholder(false);
        const std::uint64_t resources_start = m_out.size();
        for (const ImageResourceSpec& resource : m_spec.resources)
            writeResource(resource);
        writeImageResources(m_spec.image_resources_size);
        m_out.patchLength(m_layout.image_resources_length, false, m_out.size() - resources_start);
        writeLayerSection();
        if (m_spec.write_image_data)
            writeImageData();
        m_layout.file_size = m_out.size();
        // A member is not moved implicitly on return; without std::move all the chunks would be
        // copied.
        return std::move(m_out);
    }

private:
    // The fields add up to 4 + 2 + 6 + 2 + 4 + 4 + 2 + 2 = 26 bytes, so the colour data length
    // follows at offset 26.
    void writeHeader()
    {
        m_out.text("8BPS");
        m_out.u16(m_spec.version);
        m_out.zeros(6);
        m_out.u16(m_spec.channels);
        m_out.u32(m_spec.height);
        m_out.u32(m_spec.width);
        m_out.u16(m_spec.depth);
        m_out.u16(m_spec.color_mode);
    }

    // A resolution block, then one block taking the rest, as a real file's list would
    // look to a reader that walks it; a size too small for a block is zero-filled.
    void writeImageResources(std::uint64_t size)
    {
        constexpr std::uint64_t kBlockOverhead = 12; // 8BIM, id, empty name, length
        constexpr std::uint64_t kResolutionData = 16;
        // Asks for 40 bytes, not 28, so that the second block still has room for its own 12 bytes
        // of overhead.
        if (size >= 2 * kBlockOverhead + kResolutionData) {
            writeResourceHeader(0x03ED, kResolutionData);
            // Fixed point with 16 fraction bits, so 72 is stored as 0x00480000. The six values
            // take 4 + 2 + 2 + 4 + 2 + 2 bytes and must match kResolutionData.
            m_out.u32(72u << 16);
            m_out.u16(1);
            m_out.u16(2);
            m_out.u32(72u << 16);
            m_out.u16(1);
            m_out.u16(2);
            size -= kBlockOverhead + kResolutionData;
        }
        if (size >= kBlockOverhead) {
            // Rounded down to even, so the block needs no pad byte. With size 101, the resolution
            // block takes 28 and leaves 73; data becomes 60 and one byte remains for the zero fill
            // at the end.
            const std::uint64_t data = (size - kBlockOverhead) & ~std::uint64_t { 1 };
            const std::string head = "<?xpacket begin=\"\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>"
                                     "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"></x:xmpmeta>";
            const std::string tail = "<?xpacket end=\"w\"?>";
            if (data >= head.size() + tail.size()) {
                // An empty XMP packet padded with spaces, as editors leave room to grow.
                writeResourceHeader(0x0424, data);
                m_out.text(head);
                // The spaces take up exactly what head and tail leave, keeping the packet as long
                // as its header has just declared.
                m_out.text(std::string(data - head.size() - tail.size(), ' '));
                m_out.text(tail);
            } else {
                writeResourceHeader(0x0FA0, data); // an opaque plug-in resource
                m_out.zeros(data);
            }
            size -= kBlockOverhead + data;
        }
        // Brings the filler to exactly the size asked for, whether what remains is one odd byte or
        // too little for a block.
        m_out.zeros(size);
    }

    void writeResource(const ImageResourceSpec& resource)
    {
        if (resource.signature.size() != 4)
            throw std::invalid_argument("PSD spec: a resource signature takes 4 bytes");
        m_layout.resource_sizes.push_back(writeResourceHeader(
            resource.id, resource.data.size(), resource.signature, resource.name));
        m_out.bytes(resource.data);
        // Odd data gets one zero byte, which the size field does not count but the section length
        // does.
        m_out.zeros(resource.data.size() % 2);
    }

    // Returns where the size field lies.
    std::uint64_t writeResourceHeader(std::uint16_t id, std::uint64_t data_size,
        const std::string& signature = "8BIM", const std::string& name = {})
    {
        if (name.size() > 255)
            throw std::invalid_argument("PSD spec: a resource name takes at most 255 bytes");
        m_out.text(signature);
        m_out.u16(id);
        // A Pascal name, its length byte and text padded to an even size.
        m_out.u8(static_cast<std::uint8_t>(name.size()));
        m_out.text(name);
        // The length byte counts towards the padding: an empty name takes 2 bytes in all, and
        // "abc" takes 4 with no pad.
        m_out.zeros((name.size() + 1) % 2);
        const std::uint64_t size_field = m_out.size();
        m_out.length(false, data_size);
        return size_field;
    }

    void writeLayerSection()
    {
        m_layout.layer_section_length = m_out.size();
        // Only a zero length is written here. The records, global mask, section blocks and tail of
        // the spec are all left out, and their layout offsets stay 0.
        if (m_spec.place == PsdSpec::LayerPlace::None) {
            m_out.length(m_psb, 0);
            return;
        }
        const std::uint64_t section_field = m_out.placeholder(m_psb);
        const std::uint64_t section_start = m_out.size();

        // Stays zero when the records go into an Lr16 or Lr32 block, or when there are no records
        // and no count is forced.
        m_layout.layer_info_length = m_out.placeholder(m_psb);
        if (m_spec.place == PsdSpec::LayerPlace::LayerInfo
            && (!m_records.empty() || m_spec.count_override)) {
            const std::uint64_t info_start = m_out.size();
            writeLayerInfoBody();
            // The pad to an even size is counted in the layer info length, unlike the pad after an
            // Lr16 or Lr32 block.
            if ((m_out.size() - info_start) % 2 == 1)
                m_out.u8(0);
            m_out.patchLength(m_layout.layer_info_length, m_psb, m_out.size() - info_start);
        }

        // A size of 0 still writes the 4-byte field; only an unset optional leaves it out.
        if (m_spec.global_mask_size) {
            m_layout.global_mask_length = m_out.size();
            m_out.u32(*m_spec.global_mask_size);
            m_out.zeros(*m_spec.global_mask_size);
        }
        for (const TaggedBlockSpec& block : m_spec.section_blocks_before)
            writeSectionBlock(block);
        if (m_spec.place == PsdSpec::LayerPlace::Lr16 || m_spec.place == PsdSpec::LayerPlace::Lr32)
            writeLayerBlock(m_spec.place == PsdSpec::LayerPlace::Lr16 ? "Lr16" : "Lr32");
        for (const TaggedBlockSpec& block : m_spec.section_blocks_after)
            writeSectionBlock(block);
        m_out.bytes(m_spec.section_tail);
        m_out.patchLength(section_field, m_psb, m_out.size() - section_start);
    }

    void writeLayerBlock(const std::string& key)
    {
        // Photoshop marks Lr32 with 8B64 in PSB; Lr16 keeps 8BIM though it is wide too.
        m_out.text(m_psb && key == "Lr32" ? "8B64" : "8BIM");
        m_out.text(key);
        // The width follows the version directly, which agrees with hasWideLength because both
        // keys are in its list.
        m_layout.layer_block_length = m_out.placeholder(m_psb);
        const std::uint64_t start = m_out.size();
        writeLayerInfoBody();
        const std::uint64_t length = m_out.size() - start;
        m_out.patchLength(m_layout.layer_block_length, m_psb, length);
        // The length was patched without this pad: a body of 4098 bytes is declared as 4098 and
        // followed by 2 zeros.
        m_out.zeros((4 - length % 4) % 4);
    }

    // Writes the count, then all records, then all channel data in one go. Both the layer info and
    // the Lr16/Lr32 block use it and add their own length and padding around it.
    void writeLayerInfoBody()
    {
        m_layout.layer_count = m_out.size();
        const auto count = static_cast<std::int16_t>(m_records.size());
        // An override beats negative_count and need not match the records that follow. The cast on
        // writing keeps the two's complement bits, so -3 is stored as FF FD.
        const std::int16_t stored = m_spec.count_override
            ? *m_spec.count_override
            : static_cast<std::int16_t>(m_spec.negative_count ? -count : count);
        m_out.u16(static_cast<std::uint16_t>(stored));
        std::uint64_t channel_data = 0;
        for (const FlatRecord& record : m_records) {
            writeRecord(record);
            // Folders and dividers count too, since their records declare the same channels. With
            // the default 4 channels and no pixel bytes, each record adds 4 * 2 = 8.
            channel_data
                = checkedAdd(channel_data, checkedMul(record.spec->channel_count, channelLength()));
        }
        m_layout.records_end = m_out.size();
        // Every channel is raw (compression 0) with zero pixels: all zero bytes.
        m_out.zeros(channel_data);
    }

    // The 2 bytes are the compression tag, which the length declared in each record includes.
    std::uint64_t channelLength() const { return checkedAdd(2, m_spec.channel_data_bytes); }

    void writeRecord(const FlatRecord& record)
    {
        const LayerSpec& layer = *record.spec;
        RecordLayout where;
        where.start = m_out.size();
        // Only a layer with pixels gets a bounding box, spanning the whole canvas. Folders,
        // dividers and blank layers get an empty one, yet still list their channels.
        const bool pixels = record.kind == RecordKind::Layer && !layer.no_pixels;
        m_out.u32(0);
        m_out.u32(0);
        m_out.u32(pixels ? m_spec.height : 0);
        m_out.u32(pixels ? m_spec.width : 0);
        m_out.u16(layer.channel_count);
        for (std::uint32_t i = 0; i < layer.channel_count; ++i) {
            // Channel ids start at -1, the transparency channel, stored as FF FF; the default four
            // are -1, 0, 1 and 2.
            m_out.u16(static_cast<std::uint16_t>(static_cast<std::int16_t>(i) - 1));
            m_out.length(m_psb, channelLength());
        }
        // A folder's record says "norm" and is never clipped; its real blend mode goes into the
        // section type block.
        const bool own = record.kind == RecordKind::Layer;
        m_out.text("8BIM");
        m_out.text(own ? layer.blend_mode.value_or("norm") : "norm");
        m_out.u8(record.kind == RecordKind::Divider ? 255 : layer.opacity);
        m_out.u8(own && layer.clipped ? 1 : 0);
        m_out.u8(static_cast<std::uint8_t>(
            flags(record) | (record.kind == RecordKind::Divider ? 0 : layer.more_flags)));
        m_out.u8(0);
        where.extra_length = m_out.placeholder(false);
        // Taken after the length field, so the extra length does not count the field itself.
        const std::uint64_t extra_start = m_out.size();

        const bool masked = record.kind != RecordKind::Divider && !layer.mask_data.empty();
        m_out.u32(masked ? static_cast<std::uint32_t>(layer.mask_data.size()) : 0);
        if (masked)
            m_out.bytes(layer.mask_data);
        // Blending ranges, source and destination for the composite and four channels:
        // every value passes.
        static const std::uint8_t kPassAll[4] = { 0x00, 0x00, 0xFF, 0xFF };
        // Ten entries of 4 bytes: a source and a destination range for each of five.
        m_out.u32(40);
        for (int i = 0; i < 10; ++i)
            m_out.bytes(kPassAll, sizeof kPassAll);

        const bool divider = record.kind == RecordKind::Divider;
        const std::string name = divider ? "</Layer group>" : layer.name;
        // The override is for layers and folders; a divider keeps its fixed name.
        const std::string pascal = !divider && layer.pascal_bytes_override
            ? *layer.pascal_bytes_override
            : photoshopPascalName(name);
        if (pascal.size() > 255)
            throw std::length_error("PSD spec: a Pascal name holds at most 255 bytes");
        where.name_length = m_out.size();
        m_out.u8(static_cast<std::uint8_t>(pascal.size()));
        m_out.text(pascal);
        // The length byte is part of the padded size: "Background" takes 11 bytes and gets one
        // zero.
        if (layer.pad_pascal_name)
            m_out.zeros((4 - (1 + pascal.size()) % 4) % 4);

        if (!divider)
            for (const TaggedBlockSpec& block : layer.extra_blocks)
                writeRecordBlock(block);
        // The noted offset skips the block's 4-byte signature and 4-byte key to land on its
        // length. A divider gets a `luni` block too, built from its own name even if the spec sets
        // luni_units.
        if (layer.write_luni) {
            where.luni_length = m_out.size() + 8;
            writeRecordBlock(
                luniBlock(divider || !layer.luni_units ? utf16Units(name) : *layer.luni_units));
        }
        // Counts every record, even one with an id of its own or with none written, so a default
        // id is the record's position in stored order, starting at 1.
        ++m_layer_id;
        const std::uint32_t id
            = record.kind != RecordKind::Divider && layer.layer_id ? *layer.layer_id : m_layer_id;
        if (record.kind == RecordKind::Divider || layer.write_layer_id)
            writeRecordBlock(TaggedBlockSpec { "8BIM", "lyid", bigEndian32(id), 0 });
        writeSectionTypeBlock(record);

        // Comes after the last block, because everything written since extra_start belongs to the
        // extra data.
        m_out.patchLength(where.extra_length, false, m_out.size() - extra_start);
        m_layout.records.push_back(where);
    }

    // Hidden adds 0x02, turning 0x08 into 0x0A and 0x18 into 0x1A. A divider ignores `hidden` and
    // follows divider_hidden, so hiding a group leaves its divider's flags alone.
    std::uint8_t flags(const FlatRecord& record) const
    {
        const LayerSpec& layer = *record.spec;
        // 0x08: bit 4 is meaningful; 0x10: pixel data irrelevant (group records).
        switch (record.kind) {
        case RecordKind::Layer:
            return layer.hidden ? 0x0A : 0x08;
        case RecordKind::Folder:
            return layer.hidden ? 0x1A : 0x18;
        case RecordKind::Divider:
            break;
        }
        return layer.divider_hidden ? 0x1A : 0x18;
    }

    void writeSectionTypeBlock(const FlatRecord& record)
    {
        const LayerSpec& layer = *record.spec;
        std::uint32_t type = 0;
        std::string blend = "norm";
        switch (record.kind) {
        case RecordKind::Layer:
            // An ordinary layer has no section type block at all.
            if (!layer.section_type)
                return;
            type = *layer.section_type;
            break;
        case RecordKind::Folder:
            type = layer.folder_type;
            blend = layer.blend_mode.value_or("pass");
            break;
        case RecordKind::Divider:
            type = 3;
            break;
        }
        // The payload is the type, "8BIM" and the blend key: 12 bytes for a 4-byte key, which
        // needs no padding.
        std::vector<std::uint8_t> data = bigEndian32(type);
        for (const char c : std::string("8BIM") + blend)
            data.push_back(static_cast<std::uint8_t>(c));
        const bool lsdk = (record.kind == RecordKind::Folder && layer.lsdk_on_folder)
            || (record.kind == RecordKind::Divider && layer.lsdk_on_divider);
        writeRecordBlock(TaggedBlockSpec { "8BIM", lsdk ? "lsdk" : "lsct", data, 0 });
    }

    // Photoshop counts the pad to 4 in a `luni` length.
    static TaggedBlockSpec luniBlock(const std::u16string& units)
    {
        // The count is in UTF-16 units, so a surrogate pair counts as two, and it leaves out the
        // padding.
        TaggedBlockSpec block { "8BIM", "luni",
            bigEndian32(static_cast<std::uint32_t>(units.size())), 0 };
        for (const char16_t unit : units) {
            block.data.push_back(static_cast<std::uint8_t>(unit >> 8));
            block.data.push_back(static_cast<std::uint8_t>(unit & 0xFF));
        }
        // Resized before the header is written, so the pad falls inside the length: three units
        // make 4 + 6 = 10 bytes, stored as 12.
        block.data.resize((block.data.size() + 3) & ~std::size_t { 3 }, 0);
        return block;
    }

    void writeRecordBlock(const TaggedBlockSpec& block)
    {
        writeBlockHeader(block);
        m_out.bytes(block.data);
        // These zeros are missing from the block's own length but included in the record's extra
        // length, so a reader that trusts the block length lands on them.
        m_out.zeros(block.uncounted_pad);
    }

    // Section-level blocks are padded to 4 after the data, the pad left out of the length.
    void writeSectionBlock(const TaggedBlockSpec& block)
    {
        writeBlockHeader(block);
        m_out.bytes(block.data);
        m_out.zeros((4 - block.data.size() % 4) % 4);
    }

    void writeBlockHeader(const TaggedBlockSpec& block)
    {
        // Checked because the two are written without a length; any other size would shift
        // everything after them.
        if (block.signature.size() != 4 || block.key.size() != 4)
            throw std::invalid_argument("PSD spec: block signature and key take 4 bytes");
        m_out.text(block.signature);
        m_out.text(block.key);
        m_out.length(m_psb && hasWideLength(block.signature, block.key), block.data.size());
    }

    void writeImageData()
    {
        m_layout.image_data = m_out.size();
        if (m_spec.composite.empty()) {
            m_out.u16(0); // raw
            // Rows are rounded up to whole bytes: 10 pixels at depth 1 take (10 + 7) / 8 = 2
            // bytes.
            const std::uint64_t row = (checkedMul(m_spec.width, m_spec.depth) + 7) / 8;
            m_out.zeros(checkedMul(checkedMul(row, m_spec.height), m_spec.channels));
            return;
        }
        const std::size_t width = m_spec.width;
        // The size check also rules out a zero width here, as the composite is not empty; the row
        // loop below relies on that to advance.
        if (m_spec.composite.size() != checkedMul(checkedMul(width, m_spec.height), m_spec.channels)
            || (m_spec.depth != 8 && m_spec.depth != 16))
            throw std::invalid_argument("PSD spec: composite samples do not fit the header");
        std::vector<std::vector<std::uint8_t>> rows;
        for (std::size_t start = 0; start < m_spec.composite.size(); start += width) {
            std::vector<std::uint8_t> row;
            for (std::size_t x = 0; x < width; ++x) {
                const std::uint16_t sample = m_spec.composite[start + x];
                // 16-bit samples go high byte first; at depth 8 only the low byte of each sample
                // is kept.
                if (m_spec.depth == 16)
                    row.push_back(static_cast<std::uint8_t>(sample >> 8));
                row.push_back(static_cast<std::uint8_t>(sample));
            }
            rows.push_back(m_spec.composite_compression == 1 ? packBits(row) : std::move(row));
        }
        m_out.u16(m_spec.composite_compression);
        // In RLE the packed size of every row, across all channels, comes ahead of the data, so
        // the rows are packed first and kept. The sizes are 4 bytes wide in PSB and 2 in PSD.
        if (m_spec.composite_compression == 1) {
            for (const std::vector<std::uint8_t>& row : rows) {
                if (m_psb)
                    m_out.u32(static_cast<std::uint32_t>(row.size()));
                else
                    m_out.u16(static_cast<std::uint16_t>(row.size()));
            }
        }
        for (const std::vector<std::uint8_t>& row : rows)
            m_out.bytes(row);
    }

    // PackBits as Photoshop writes it: runs of 3 to 128 equal bytes are repeated, the
    // bytes between them go as literals of up to 128.
    static std::vector<std::uint8_t> packBits(const std::vector<std::uint8_t>& row)
    {
        std::vector<std::uint8_t> packed;
        std::size_t at = 0;
        // Counts equal bytes from i on, at least 1 and at most 128, the longest run one header
        // byte can express.
        auto runAt = [&row](std::size_t i) {
            std::size_t run = 1;
            while (i + run < row.size() && run < 128 && row[i + run] == row[i])
                ++run;
            return run;
        };
        while (at < row.size()) {
            const std::size_t run = runAt(at);
            if (run >= 3) {
                // The header for a run of n is 257 - n: 3 gives 254 and 128 gives 129. AA AA AA 01
                // 02 packs to FE AA 01 01 02.
                packed.push_back(static_cast<std::uint8_t>(257 - run));
                packed.push_back(row[at]);
                at += run;
                continue;
            }
            const std::size_t start = at;
            // The literal ends at 128 bytes or where a run worth repeating begins. Its first byte
            // is already known not to start one, so at least one byte is taken and the outer loop
            // advances.
            while (at < row.size() && at - start < 128 && (at == start || runAt(at) < 3))
                ++at;
            // A literal header is the byte count less one, from 0 to 127, which keeps it apart
            // from the run headers.
            packed.push_back(static_cast<std::uint8_t>(at - start - 1));
            packed.insert(packed.end(), row.begin() + static_cast<std::ptrdiff_t>(start),
                row.begin() + static_cast<std::ptrdiff_t>(at));
        }
        return packed;
    }

    static std::vector<std::uint8_t> bigEndian32(std::uint32_t v)
    {
        return { static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16),
            static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v) };
    }

    const PsdSpec& m_spec;
    PsdLayout& m_layout;
    bool m_psb;
    Output m_out;
    std::vector<FlatRecord> m_records;
    // The last id counted; it is raised before use, so the first record gets 1.
    std::uint32_t m_layer_id = 0;
};

} // namespace

LayerSpec layer(std::string name, bool hidden)
{
    LayerSpec spec;
    spec.name = std::move(name);
    spec.hidden = hidden;
    return spec;
}

LayerSpec group(std::string name, std::vector<LayerSpec> children, bool hidden)
{
    LayerSpec spec = layer(std::move(name), hidden);
    spec.is_group = true;
    spec.children = std::move(children);
    return spec;
}

PsdSpec document(std::uint16_t color_mode, std::uint32_t width, std::uint32_t height,
    std::vector<LayerSpec> layers)
{
    PsdSpec spec;
    spec.color_mode = color_mode;
    spec.width = width;
    spec.height = height;
    spec.layers = std::move(layers);
    return spec;
}

std::vector<std::uint8_t> buildPsd(const PsdSpec& spec, PsdLayout* layout)
{
    PsdLayout local;
    // The builder fills the caller's layout directly, or a throwaway one if none is given. The
    // output is moved out, so it outlives the temporary builder.
    const Output output = PsdBuilder(spec, layout ? *layout : local).build();
    std::vector<std::uint8_t> bytes;
    bytes.reserve(static_cast<std::size_t>(output.size()));
    for (const Output::Chunk& chunk : output.chunks()) {
        bytes.insert(bytes.end(), chunk.bytes.begin(), chunk.bytes.end());
        // For every chunk one of the two inserts adds nothing, as a chunk holds either bytes or
        // zeros.
        bytes.insert(bytes.end(), static_cast<std::size_t>(chunk.zeros), 0);
    }
    return bytes;
}

bool writePsdFile(const std::string& path, const PsdSpec& spec)
{
    PsdLayout layout;
    // Built before the file is opened, so a spec that throws leaves an existing file untouched.
    // Only file errors are reported through the return value.
    const Output output = PsdBuilder(spec, layout).build();
    // On Windows a plain string would be taken in the ANSI code page.
    const std::filesystem::path file_path = std::filesystem::u8path(path);
    {
        // The enclosing block closes the stream, and so flushes it, before the file is resized by
        // path.
        std::ofstream file(file_path, std::ios::binary | std::ios::trunc);
        for (const Output::Chunk& chunk : output.chunks()) {
            if (chunk.zeros > 0) {
                // Moves past the run without writing; the gap reads back as zeros once something
                // is written after it.
                file.seekp(static_cast<std::streamoff>(chunk.zeros), std::ios::cur);
            } else {
                file.write(reinterpret_cast<const char*>(chunk.bytes.data()),
                    static_cast<std::streamsize>(chunk.bytes.size()));
            }
        }
        if (!file.good())
            return false;
    }
    // Extending the file leaves a trailing zero run as a hole too.
    std::error_code error;
    // A seek alone does not lengthen a file, so without this a document ending in a long zero run
    // would come out short.
    std::filesystem::resize_file(file_path, output.size(), error);
    return !error;
}

} // namespace stratavue::testing
