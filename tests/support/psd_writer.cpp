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
    if (b > std::numeric_limits<std::uint64_t>::max() - a)
        throw std::length_error("PSD spec: sizes overflow 64 bits");
    return a + b;
}

std::uint64_t checkedMul(std::uint64_t a, std::uint64_t b)
{
    if (a != 0 && b > std::numeric_limits<std::uint64_t>::max() / a)
        throw std::length_error("PSD spec: sizes overflow 64 bits");
    return a * b;
}

// The document as byte chunks and zero runs, with big-endian writers and back-patching.
class Output {
public:
    struct Chunk {
        std::vector<std::uint8_t> bytes;
        std::uint64_t zeros = 0; // a zero run in place of bytes
    };

    std::uint64_t size() const { return size_; }
    const std::vector<Chunk>& chunks() const { return chunks_; }

    void bytes(const std::uint8_t* data, std::size_t n)
    {
        std::vector<std::uint8_t>& tail = tailBytes();
        tail.insert(tail.end(), data, data + n);
        size_ += n;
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
        if (wide)
            return u64(v);
        if (v > std::numeric_limits<std::uint32_t>::max())
            throw std::length_error("PSD spec: a length does not fit in 32 bits");
        u32(static_cast<std::uint32_t>(v));
    }

    void zeros(std::uint64_t n)
    {
        if (n <= kInlineZeros) {
            std::vector<std::uint8_t>& tail = tailBytes();
            tail.insert(tail.end(), static_cast<std::size_t>(n), 0);
        } else {
            chunks_.push_back(Chunk { {}, n });
        }
        size_ = checkedAdd(size_, n);
    }

    std::uint64_t placeholder(bool wide)
    {
        const std::uint64_t at = size_;
        zeros(wide ? 8 : 4);
        return at;
    }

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
        if (chunks_.empty() || chunks_.back().zeros > 0)
            chunks_.emplace_back();
        return chunks_.back().bytes;
    }

    void unsignedBigEndian(std::uint64_t v, int width)
    {
        std::uint8_t buffer[8];
        for (int i = 0; i < width; ++i)
            buffer[i] = static_cast<std::uint8_t>(v >> (8 * (width - 1 - i)));
        bytes(buffer, static_cast<std::size_t>(width));
    }

    std::uint8_t& byteAt(std::uint64_t at)
    {
        std::uint64_t start = 0;
        for (Chunk& chunk : chunks_) {
            const std::uint64_t length = chunk.zeros > 0 ? chunk.zeros : chunk.bytes.size();
            if (at < start + length && chunk.zeros == 0)
                return chunk.bytes[static_cast<std::size_t>(at - start)];
            start += length;
        }
        throw std::logic_error("PSD writer: patch outside the written bytes");
    }

    std::vector<Chunk> chunks_;
    std::uint64_t size_ = 0;
};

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

std::u32string decodeUtf8(const std::string& text)
{
    std::u32string out;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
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
    return out.substr(0, 31);
}

enum class RecordKind { Layer, Folder, Divider };

struct FlatRecord {
    const LayerSpec* spec;
    RecordKind kind;
};

// Stored order: a group is its divider, its children, then the folder record that
// carries its name and flags.
void flatten(const std::vector<LayerSpec>& layers, std::vector<FlatRecord>& out)
{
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

class PsdBuilder {
public:
    PsdBuilder(const PsdSpec& spec, PsdLayout& layout)
        : spec_(spec), layout_(layout), psb_(spec.version == 2)
    {
    }

    Output build()
    {
        layout_ = PsdLayout {};
        flatten(spec_.layers, records_);
        writeHeader();
        layout_.color_data_length = out_.size();
        out_.u32(static_cast<std::uint32_t>(spec_.color_data_size));
        out_.zeros(spec_.color_data_size);
        layout_.image_resources_length = out_.placeholder(false);
        const std::uint64_t resources_start = out_.size();
        for (const ImageResourceSpec& resource : spec_.resources)
            writeResource(resource);
        writeImageResources(spec_.image_resources_size);
        out_.patchLength(layout_.image_resources_length, false, out_.size() - resources_start);
        writeLayerSection();
        if (spec_.write_image_data)
            writeImageData();
        layout_.file_size = out_.size();
        return std::move(out_);
    }

private:
    void writeHeader()
    {
        out_.text("8BPS");
        out_.u16(spec_.version);
        out_.zeros(6);
        out_.u16(spec_.channels);
        out_.u32(spec_.height);
        out_.u32(spec_.width);
        out_.u16(spec_.depth);
        out_.u16(spec_.color_mode);
    }

    // A resolution block, then one block taking the rest, as a real file's list would
    // look to a reader that walks it; a size too small for a block is zero-filled.
    void writeImageResources(std::uint64_t size)
    {
        constexpr std::uint64_t kBlockOverhead = 12; // 8BIM, id, empty name, length
        constexpr std::uint64_t kResolutionData = 16;
        if (size >= 2 * kBlockOverhead + kResolutionData) {
            writeResourceHeader(0x03ED, kResolutionData);
            out_.u32(72u << 16);
            out_.u16(1);
            out_.u16(2);
            out_.u32(72u << 16);
            out_.u16(1);
            out_.u16(2);
            size -= kBlockOverhead + kResolutionData;
        }
        if (size >= kBlockOverhead) {
            const std::uint64_t data = (size - kBlockOverhead) & ~std::uint64_t { 1 };
            const std::string head = "<?xpacket begin=\"\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>"
                                     "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"></x:xmpmeta>";
            const std::string tail = "<?xpacket end=\"w\"?>";
            if (data >= head.size() + tail.size()) {
                // An empty XMP packet padded with spaces, as editors leave room to grow.
                writeResourceHeader(0x0424, data);
                out_.text(head);
                out_.text(std::string(data - head.size() - tail.size(), ' '));
                out_.text(tail);
            } else {
                writeResourceHeader(0x0FA0, data); // an opaque plug-in resource
                out_.zeros(data);
            }
            size -= kBlockOverhead + data;
        }
        out_.zeros(size);
    }

    void writeResource(const ImageResourceSpec& resource)
    {
        if (resource.signature.size() != 4)
            throw std::invalid_argument("PSD spec: a resource signature takes 4 bytes");
        layout_.resource_sizes.push_back(out_.size() + 8);
        writeResourceHeader(resource.id, resource.data.size(), resource.signature);
        out_.bytes(resource.data);
        out_.zeros(resource.data.size() % 2);
    }

    void writeResourceHeader(
        std::uint16_t id, std::uint64_t data_size, const std::string& signature = "8BIM")
    {
        out_.text(signature);
        out_.u16(id);
        out_.u16(0); // empty Pascal name, padded to even
        out_.length(false, data_size);
    }

    void writeLayerSection()
    {
        layout_.layer_section_length = out_.size();
        if (spec_.place == PsdSpec::LayerPlace::None) {
            out_.length(psb_, 0);
            return;
        }
        const std::uint64_t section_field = out_.placeholder(psb_);
        const std::uint64_t section_start = out_.size();

        layout_.layer_info_length = out_.placeholder(psb_);
        if (spec_.place == PsdSpec::LayerPlace::LayerInfo
            && (!records_.empty() || spec_.count_override)) {
            const std::uint64_t info_start = out_.size();
            writeLayerInfoBody();
            if ((out_.size() - info_start) % 2 == 1)
                out_.u8(0);
            out_.patchLength(layout_.layer_info_length, psb_, out_.size() - info_start);
        }

        if (spec_.global_mask_size) {
            layout_.global_mask_length = out_.size();
            out_.u32(*spec_.global_mask_size);
            out_.zeros(*spec_.global_mask_size);
        }
        for (const TaggedBlockSpec& block : spec_.section_blocks_before)
            writeSectionBlock(block);
        if (spec_.place == PsdSpec::LayerPlace::Lr16 || spec_.place == PsdSpec::LayerPlace::Lr32)
            writeLayerBlock(spec_.place == PsdSpec::LayerPlace::Lr16 ? "Lr16" : "Lr32");
        for (const TaggedBlockSpec& block : spec_.section_blocks_after)
            writeSectionBlock(block);
        out_.bytes(spec_.section_tail);
        out_.patchLength(section_field, psb_, out_.size() - section_start);
    }

    void writeLayerBlock(const std::string& key)
    {
        // Photoshop marks Lr32 with 8B64 in PSB; Lr16 keeps 8BIM though it is wide too.
        out_.text(psb_ && key == "Lr32" ? "8B64" : "8BIM");
        out_.text(key);
        layout_.layer_block_length = out_.placeholder(psb_);
        const std::uint64_t start = out_.size();
        writeLayerInfoBody();
        const std::uint64_t length = out_.size() - start;
        out_.patchLength(layout_.layer_block_length, psb_, length);
        out_.zeros((4 - length % 4) % 4);
    }

    void writeLayerInfoBody()
    {
        layout_.layer_count = out_.size();
        const auto count = static_cast<std::int16_t>(records_.size());
        const std::int16_t stored = spec_.count_override
            ? *spec_.count_override
            : static_cast<std::int16_t>(spec_.negative_count ? -count : count);
        out_.u16(static_cast<std::uint16_t>(stored));
        std::uint64_t channel_data = 0;
        for (const FlatRecord& record : records_) {
            writeRecord(record);
            channel_data
                = checkedAdd(channel_data, checkedMul(record.spec->channel_count, channelLength()));
        }
        layout_.records_end = out_.size();
        // Every channel is raw (compression 0) with zero pixels: all zero bytes.
        out_.zeros(channel_data);
    }

    std::uint64_t channelLength() const { return checkedAdd(2, spec_.channel_data_bytes); }

    void writeRecord(const FlatRecord& record)
    {
        const LayerSpec& layer = *record.spec;
        RecordLayout where;
        where.start = out_.size();
        const bool pixels = record.kind == RecordKind::Layer;
        out_.u32(0);
        out_.u32(0);
        out_.u32(pixels ? spec_.height : 0);
        out_.u32(pixels ? spec_.width : 0);
        out_.u16(layer.channel_count);
        for (std::uint32_t i = 0; i < layer.channel_count; ++i) {
            out_.u16(static_cast<std::uint16_t>(static_cast<std::int16_t>(i) - 1));
            out_.length(psb_, channelLength());
        }
        out_.text("8BIM");
        out_.text("norm");
        out_.u8(255);
        out_.u8(0);
        out_.u8(flags(record));
        out_.u8(0);
        where.extra_length = out_.placeholder(false);
        const std::uint64_t extra_start = out_.size();

        out_.u32(0); // no layer mask
        // Blending ranges, source and destination for the composite and four channels:
        // every value passes.
        static const std::uint8_t kPassAll[4] = { 0x00, 0x00, 0xFF, 0xFF };
        out_.u32(40);
        for (int i = 0; i < 10; ++i)
            out_.bytes(kPassAll, sizeof kPassAll);

        const bool divider = record.kind == RecordKind::Divider;
        const std::string name = divider ? "</Layer group>" : layer.name;
        const std::string pascal = !divider && layer.pascal_bytes_override
            ? *layer.pascal_bytes_override
            : photoshopPascalName(name);
        if (pascal.size() > 255)
            throw std::length_error("PSD spec: a Pascal name holds at most 255 bytes");
        where.name_length = out_.size();
        out_.u8(static_cast<std::uint8_t>(pascal.size()));
        out_.text(pascal);
        if (layer.pad_pascal_name)
            out_.zeros((4 - (1 + pascal.size()) % 4) % 4);

        if (!divider)
            for (const TaggedBlockSpec& block : layer.extra_blocks)
                writeRecordBlock(block);
        if (layer.write_luni) {
            where.luni_length = out_.size() + 8;
            writeRecordBlock(
                luniBlock(divider || !layer.luni_units ? utf16Units(name) : *layer.luni_units));
        }
        writeRecordBlock(TaggedBlockSpec { "8BIM", "lyid", bigEndian32(++layer_id_), 0 });
        writeSectionTypeBlock(record);

        out_.patchLength(where.extra_length, false, out_.size() - extra_start);
        layout_.records.push_back(where);
    }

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
            if (!layer.section_type)
                return;
            type = *layer.section_type;
            break;
        case RecordKind::Folder:
            type = layer.folder_type;
            blend = "pass";
            break;
        case RecordKind::Divider:
            type = 3;
            break;
        }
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
        TaggedBlockSpec block { "8BIM", "luni",
            bigEndian32(static_cast<std::uint32_t>(units.size())), 0 };
        for (const char16_t unit : units) {
            block.data.push_back(static_cast<std::uint8_t>(unit >> 8));
            block.data.push_back(static_cast<std::uint8_t>(unit & 0xFF));
        }
        block.data.resize((block.data.size() + 3) & ~std::size_t { 3 }, 0);
        return block;
    }

    void writeRecordBlock(const TaggedBlockSpec& block)
    {
        writeBlockHeader(block);
        out_.bytes(block.data);
        out_.zeros(block.uncounted_pad);
    }

    // Section-level blocks are padded to 4 after the data, the pad left out of the length.
    void writeSectionBlock(const TaggedBlockSpec& block)
    {
        writeBlockHeader(block);
        out_.bytes(block.data);
        out_.zeros((4 - block.data.size() % 4) % 4);
    }

    void writeBlockHeader(const TaggedBlockSpec& block)
    {
        if (block.signature.size() != 4 || block.key.size() != 4)
            throw std::invalid_argument("PSD spec: block signature and key take 4 bytes");
        out_.text(block.signature);
        out_.text(block.key);
        out_.length(psb_ && hasWideLength(block.signature, block.key), block.data.size());
    }

    void writeImageData()
    {
        layout_.image_data = out_.size();
        if (spec_.composite.empty()) {
            out_.u16(0); // raw
            const std::uint64_t row = (checkedMul(spec_.width, spec_.depth) + 7) / 8;
            out_.zeros(checkedMul(checkedMul(row, spec_.height), spec_.channels));
            return;
        }
        const std::size_t width = spec_.width;
        if (spec_.composite.size() != checkedMul(checkedMul(width, spec_.height), spec_.channels)
            || (spec_.depth != 8 && spec_.depth != 16))
            throw std::invalid_argument("PSD spec: composite samples do not fit the header");
        std::vector<std::vector<std::uint8_t>> rows;
        for (std::size_t start = 0; start < spec_.composite.size(); start += width) {
            std::vector<std::uint8_t> row;
            for (std::size_t x = 0; x < width; ++x) {
                const std::uint16_t sample = spec_.composite[start + x];
                if (spec_.depth == 16)
                    row.push_back(static_cast<std::uint8_t>(sample >> 8));
                row.push_back(static_cast<std::uint8_t>(sample));
            }
            rows.push_back(spec_.composite_compression == 1 ? packBits(row) : std::move(row));
        }
        out_.u16(spec_.composite_compression);
        if (spec_.composite_compression == 1) {
            for (const std::vector<std::uint8_t>& row : rows) {
                if (psb_)
                    out_.u32(static_cast<std::uint32_t>(row.size()));
                else
                    out_.u16(static_cast<std::uint16_t>(row.size()));
            }
        }
        for (const std::vector<std::uint8_t>& row : rows)
            out_.bytes(row);
    }

    // PackBits as Photoshop writes it: runs of 3 to 128 equal bytes are repeated, the
    // bytes between them go as literals of up to 128.
    static std::vector<std::uint8_t> packBits(const std::vector<std::uint8_t>& row)
    {
        std::vector<std::uint8_t> packed;
        std::size_t at = 0;
        auto runAt = [&row](std::size_t i) {
            std::size_t run = 1;
            while (i + run < row.size() && run < 128 && row[i + run] == row[i])
                ++run;
            return run;
        };
        while (at < row.size()) {
            const std::size_t run = runAt(at);
            if (run >= 3) {
                packed.push_back(static_cast<std::uint8_t>(257 - run));
                packed.push_back(row[at]);
                at += run;
                continue;
            }
            const std::size_t start = at;
            while (at < row.size() && at - start < 128 && (at == start || runAt(at) < 3))
                ++at;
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

    const PsdSpec& spec_;
    PsdLayout& layout_;
    bool psb_;
    Output out_;
    std::vector<FlatRecord> records_;
    std::uint32_t layer_id_ = 0;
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
    const Output output = PsdBuilder(spec, layout ? *layout : local).build();
    std::vector<std::uint8_t> bytes;
    bytes.reserve(static_cast<std::size_t>(output.size()));
    for (const Output::Chunk& chunk : output.chunks()) {
        bytes.insert(bytes.end(), chunk.bytes.begin(), chunk.bytes.end());
        bytes.insert(bytes.end(), static_cast<std::size_t>(chunk.zeros), 0);
    }
    return bytes;
}

bool writePsdFile(const std::string& path, const PsdSpec& spec)
{
    PsdLayout layout;
    const Output output = PsdBuilder(spec, layout).build();
    {
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        for (const Output::Chunk& chunk : output.chunks()) {
            if (chunk.zeros > 0) {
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
    std::filesystem::resize_file(path, output.size(), error);
    return !error;
}

} // namespace stratavue::testing
