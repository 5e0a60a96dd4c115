#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// Writes small PSD and PSB documents the way Photoshop lays them out, with knobs for
// the variations other writers and damaged files bring. Channel data is zero-filled,
// and so is the composite image unless a test gives its pixels.
namespace stratavue::testing {

// An additional layer information block written as given: its length field is the
// data size, 8 bytes wide in PSB for the keys Photoshop writes that way or under 8B64.
// In a record nothing follows the data but `uncounted_pad` zero bytes; at section
// level the data is always padded to 4, the pad left out of the length.
struct TaggedBlockSpec {
    std::string signature = "8BIM";
    std::string key;
    std::vector<std::uint8_t> data;
    std::size_t uncounted_pad = 0;
};

// An image resource block, written as given, ahead of the filler blocks that make
// up image_resources_size.
struct ImageResourceSpec {
    // A constructor rather than an aggregate, so that the fields most blocks leave
    // as they are can go unnamed without a warning.
    ImageResourceSpec(std::uint16_t block_id = 0, std::vector<std::uint8_t> block_data = {},
        std::string block_signature = "8BIM", std::string block_name = {})
        : id(block_id)
        , data(std::move(block_data))
        , signature(std::move(block_signature))
        , name(std::move(block_name))
    {
    }

    std::uint16_t id;
    std::vector<std::uint8_t> data;
    std::string signature;
    std::string name; // Photoshop leaves it empty
};

struct LayerSpec {
    std::string name; // UTF-8
    bool hidden = false;
    bool is_group = false;
    std::vector<LayerSpec> children; // bottom first

    bool write_luni = true;
    std::optional<std::u16string> luni_units; // stored in `luni` instead of the name's own
    // The legacy Pascal name bytes. By default Photoshop's: '?' for each non-ASCII
    // character, cut to 31 bytes.
    std::optional<std::string> pascal_bytes_override;
    bool pad_pascal_name = true;
    std::optional<std::uint32_t> section_type; // a layer: write `lsct` with this type
    std::uint32_t folder_type = 1; // a group: 1 open (expanded), 2 closed (collapsed)
    // A group: mark the folder or the divider with `lsdk` instead of `lsct`, as Photoshop
    // does for dividers from nesting level 6 and folders from level 7 on.
    bool lsdk_on_folder = false;
    bool lsdk_on_divider = false;
    bool write_divider = true; // a group: false leaves the folder without its divider
    bool divider_hidden = false; // a group: set the hidden flag on the divider
    std::uint16_t channel_count = 4;
    std::vector<TaggedBlockSpec> extra_blocks; // in the record, before `luni`

    // A layer: the record's blend-mode key; a group: the key its `lsct` gives
    // ("pass" unless set), its record holding "norm" as Photoshop's do.
    std::optional<std::string> blend_mode;
    std::uint8_t opacity = 255;
    bool clipped = false;
    std::uint8_t more_flags = 0; // or-ed into the record's flags, e.g. 0x10
    std::vector<std::uint8_t> mask_data; // the record's layer mask data; empty: none
    std::optional<std::uint32_t> layer_id; // `lyid`; by default one counted up from 1
    bool write_layer_id = true;
    bool no_pixels = false; // a layer: an empty bounding box, as of a blank layer
};

struct PsdSpec {
    std::uint16_t version = 1; // 2: PSB
    std::uint16_t channels = 3;
    std::uint32_t width = 1;
    std::uint32_t height = 1;
    std::uint16_t depth = 8;
    std::uint16_t color_mode = 3;
    std::vector<LayerSpec> layers; // bottom first

    // Where the records go: the layer info, a section-level Lr16/Lr32 block behind an
    // empty layer info (Photoshop's 16- and 32-bit documents), or nowhere (no layer
    // and mask section at all). Like Photoshop, a layer info without records is left
    // empty, with no count field, unless count_override asks for one.
    enum class LayerPlace { LayerInfo, Lr16, Lr32, None };
    LayerPlace place = LayerPlace::LayerInfo;

    std::size_t color_data_size = 0;
    std::vector<ImageResourceSpec> resources;
    std::size_t image_resources_size = 0; // filled with 8BIM resource blocks
    std::uint64_t channel_data_bytes = 0; // per channel, after its 2-byte compression tag
    bool negative_count = false;
    std::optional<std::int16_t> count_override;
    std::optional<std::uint32_t> global_mask_size = 0u; // none: the field is left out
    std::vector<TaggedBlockSpec> section_blocks_before; // section level, before Lr16/Lr32
    std::vector<TaggedBlockSpec> section_blocks_after;
    std::vector<std::uint8_t> section_tail; // raw bytes closing the layer and mask section
    bool write_image_data = true;
    // The composite image: one sample per pixel of every channel, channel after
    // channel, each top row first; 8- or 16-bit by depth. Empty: all zero, raw.
    std::vector<std::uint16_t> composite;
    std::uint16_t composite_compression = 0; // 0 raw, 1 RLE (PackBits)
};

// A layer or a group as most documents hold them, every other knob at its default.
LayerSpec layer(std::string name, bool hidden = false);
LayerSpec group(std::string name, std::vector<LayerSpec> children, bool hidden = false);

// A document of one colour mode and size; like a new Photoshop document it holds a
// single shown "Background" layer unless given its own layers.
PsdSpec document(std::uint16_t color_mode, std::uint32_t width, std::uint32_t height,
    std::vector<LayerSpec> layers = { layer("Background") });

// Where the fields of a built document sit, for tests that damage them. An offset of
// 0 (the signature) stands for a field the document does not have.
struct RecordLayout {
    std::uint64_t start = 0;
    std::uint64_t extra_length = 0; // offset of the extra data length field
    std::uint64_t name_length = 0; // offset of the Pascal name's length byte
    std::uint64_t luni_length = 0; // offset of the `luni` length field; 0: none
};

struct PsdLayout {
    std::uint64_t color_data_length = 0;
    std::uint64_t image_resources_length = 0;
    std::vector<std::uint64_t> resource_sizes; // the size field of each of `resources`
    std::uint64_t layer_section_length = 0;
    std::uint64_t layer_info_length = 0;
    std::uint64_t layer_block_length = 0; // length field of Lr16/Lr32; 0: none
    std::uint64_t layer_count = 0; // 0: no count field
    std::vector<RecordLayout> records; // stored order
    std::uint64_t records_end = 0;
    std::uint64_t global_mask_length = 0; // 0: left out
    std::uint64_t image_data = 0; // the compression field of the composite; 0: none
    std::uint64_t file_size = 0;
};

// The whole document in memory. Throws std::length_error for a spec whose lengths
// the chosen version cannot store.
std::vector<std::uint8_t> buildPsd(const PsdSpec& spec, PsdLayout* layout = nullptr);

// The same bytes on disk; runs of zeros (channel data, composite image) are left as
// holes, so a document declaring gigabytes of channel data costs no disk space.
// path is UTF-8 on Windows and the file system's bytes elsewhere, as in the program.
bool writePsdFile(const std::string& path, const PsdSpec& spec);

} // namespace stratavue::testing
