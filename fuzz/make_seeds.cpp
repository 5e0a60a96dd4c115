// Writes the PSD seeds of fuzz_psd: a few small documents that reach every
// part of the reader, and a few damaged copies that reach its error paths.
// Each seed is read back, so a seed that no longer means what its name says
// is noticed when the seeds are regenerated.
//
//   make_seeds <output-directory>

#include "analysis/psd_reader.h"
#include "psd_writer.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

using stratavue::testing::group;
using stratavue::testing::layer;
using stratavue::testing::LayerSpec;
using stratavue::testing::PsdLayout;
using stratavue::testing::PsdSpec;
using stratavue::testing::TaggedBlockSpec;

// Checked in main after the seed is written: a larger seed still lands on disk, but it is reported
// and the exit status becomes 1.
constexpr std::size_t kMaxSeedBytes = 4096;

// One channel a layer keeps each seed well under kMaxSeedBytes.
void useOneChannel(std::vector<LayerSpec>* layers)
{
    // Walks by reference and recurses into the children, so layers at every depth change in place;
    // "Deep" in groupsDocument, two groups down, is reached as well.
    for (LayerSpec& entry : *layers) {
        entry.channel_count = 1;
        useOneChannel(&entry.children);
    }
}

// Everything but the layers keeps the PsdSpec defaults; callers adjust the returned spec before
// they hand it to buildPsd.
PsdSpec document(std::vector<LayerSpec> layers)
{
    PsdSpec built;
    built.layers = std::move(layers);
    useOneChannel(&built.layers);
    return built;
}

// Callers index the top level: 0 is "Background", 1 "Shown group", 2 "Hidden group", 3 "Top".
// "Deep" carries no hidden flag of its own, only an outer group that does.
PsdSpec groupsDocument()
{
    return document({ layer("Background"),
        group("Shown group", { layer("Hidden inside", true), layer("Shown inside") }),
        group("Hidden group", { group("Nested", { layer("Deep") }) }, true), layer("Top", true) });
}

// A one-layer document whose composite is packed with RLE, each sample given by its
// index across all channels.
PsdSpec packedComposite(std::uint16_t mode, std::uint16_t channels, std::uint16_t depth,
    std::uint32_t width, std::uint32_t height,
    const std::function<std::uint16_t(std::uint32_t)>& sample)
{
    PsdSpec built = document({ layer("Pixels") });
    built.color_mode = mode;
    built.channels = channels;
    built.depth = depth;
    built.width = width;
    built.height = height;
    built.composite_compression = 1;
    // The index runs through one whole channel before the next: with 4 channels of 12 by 3,
    // samples 0 to 35 are the first channel and 143 is the last sample.
    for (std::uint32_t i = 0; i < std::uint32_t { channels } * width * height; ++i)
        built.composite.push_back(sample(i));
    return built;
}

// Overwrites four bytes in place, highest byte first, so 0x7fffffff becomes 7f ff ff ff. Nothing
// is inserted, so other offsets stay valid; offset + 3 must lie inside the vector.
void putU32(std::vector<std::uint8_t>* bytes, std::uint64_t offset, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i) {
        (*bytes)[offset + static_cast<std::uint64_t>(i)]
            = static_cast<std::uint8_t>(value >> (24 - 8 * i));
    }
}

// What the reader must make of a seed. A damaged length whose records still
// fit may be forgiven: files cut short by a copy are common and worth listing.
enum class Expect { Accept, Reject, Either };

// The name doubles as the file name in the output directory, and main compares expect with what
// the reader makes of the bytes.
struct Seed {
    std::string name;
    std::vector<std::uint8_t> bytes;
    Expect expect;
};

std::vector<Seed> makeSeeds()
{
    using stratavue::testing::buildPsd;
    std::vector<Seed> seeds;

    PsdSpec noLayers;
    noLayers.place = PsdSpec::LayerPlace::None;
    seeds.push_back({ "no_layer_section.psd", buildPsd(noLayers), Expect::Accept });

    PsdSpec names = document({ layer("Sky"), layer("背景"), layer("Hidden", true) });
    // Only the first layer goes without its luni block; the other two keep the default.
    names.layers[0].write_luni = false;
    names.layers[1].pad_pascal_name = false;
    seeds.push_back({ "luni_and_pascal_names.psd", buildPsd(names), Expect::Accept });

    seeds.push_back({ "groups_lsct.psd", buildPsd(groupsDocument()), Expect::Accept });

    PsdSpec lsdk = groupsDocument();
    // Only the four top-level entries are changed; "Nested", inside "Hidden group", keeps its
    // defaults, so both styles of group meet in one file.
    for (auto& entry : lsdk.layers) {
        entry.lsdk_on_folder = true;
        entry.lsdk_on_divider = true;
        entry.folder_type = 2;
    }
    // Index 1 is "Shown group". Its missing divider must not make the reader refuse the document.
    lsdk.layers[1].write_divider = false;
    seeds.push_back({ "groups_lsdk_missing_divider.psd", buildPsd(lsdk), Expect::Accept });

    PsdSpec lr16 = groupsDocument();
    lr16.depth = 16;
    lr16.place = PsdSpec::LayerPlace::Lr16;
    seeds.push_back({ "lr16.psd", buildPsd(lr16), Expect::Accept });

    PsdSpec lr32 = document({ layer("One"), layer("Two", true) });
    lr32.depth = 32;
    lr32.place = PsdSpec::LayerPlace::Lr32;
    seeds.push_back({ "lr32.psd", buildPsd(lr32), Expect::Accept });

    PsdSpec psb = groupsDocument();
    psb.version = 2;
    seeds.push_back({ "groups.psb", buildPsd(psb), Expect::Accept });

    // Copied after lr32 has its depth and place, so the two seeds differ in the version alone.
    PsdSpec psbLr32 = lr32;
    psbLr32.version = 2;
    seeds.push_back({ "lr32_8b64.psb", buildPsd(psbLr32), Expect::Accept });

    PsdSpec extras = document({ layer("Tagged") });
    extras.color_mode = 2;
    extras.channels = 1;
    // An indexed palette is 256 entries for each of three colours, 768 bytes in all.
    extras.color_data_size = 768;
    extras.image_resources_size = 48;
    extras.negative_count = true;
    extras.layers[0].extra_blocks.push_back(TaggedBlockSpec { "8BIM", "lyid", { 0, 0, 0, 7 }, 0 });
    extras.layers[0].extra_blocks.push_back(TaggedBlockSpec { "8BIM", "shmd", { 1, 2, 3 }, 1 });
    extras.section_blocks_after.push_back(TaggedBlockSpec { "8BIM", "Patt", { 0, 0, 0, 0 }, 0 });
    seeds.push_back({ "indexed_resources_blocks.psd", buildPsd(extras), Expect::Accept });

    // Pictures for the tooltip: thumbnails, and composites packed with RLE.
    PsdSpec thumbnails = document({ layer("Pictured") });
    thumbnails.channels = 1;
    thumbnails.color_mode = 1;
    thumbnails.width = 6;
    thumbnails.height = 3;
    thumbnails.composite
        = { 0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120, 130, 140, 150, 160, 170 };
    for (const std::uint16_t id : { 1033, 1036 }) {
        // A 28-byte header, then the JPEG bytes. The numbers must agree: 6 pixels of 24 bits are
        // 18 bytes, padded to a row of 20; 3 rows make 60; and the compressed size, 6, counts the
        // bytes from 0xFF 0xD8 to 0xFF 0xD9.
        std::vector<std::uint8_t> data = { 0, 0, 0, 1, 0, 0, 0, 6, 0, 0, 0, 3, 0, 0, 0, 20, 0, 0, 0,
            60, 0, 0, 0, 6, 0, 24, 0, 1, 0xFF, 0xD8, 0xFF, 0xE0, 0xFF, 0xD9 };
        thumbnails.resources.push_back({ id, std::move(data) });
    }
    seeds.push_back({ "thumbnails.psd", buildPsd(thumbnails), Expect::Accept });

    // 16-bit CMYK with no ink in cyan, and 8-bit RGB with alpha in a PSB, whose rows
    // mix runs with literal bytes.
    PsdSpec cmyk = packedComposite(4, 4, 16, 12, 3,
        [](std::uint32_t i) { return static_cast<std::uint16_t>(i < 36 ? 65535 : i * 300); });
    seeds.push_back({ "rle_composite_cmyk16.psd", buildPsd(cmyk), Expect::Accept });

    PsdSpec rgba = packedComposite(3, 4, 8, 10, 2,
        [](std::uint32_t i) { return static_cast<std::uint16_t>(i % 10 < 5 ? 200 : i); });
    rgba.version = 2;
    seeds.push_back({ "rle_composite_rgba.psb", buildPsd(rgba), Expect::Accept });

    // Damaged copies of a document with groups.
    PsdLayout layout;
    // The layout receives the offsets of this build, and they hold only for copies of these bytes;
    // intact itself is never changed.
    const std::vector<std::uint8_t> intact = buildPsd(groupsDocument(), &layout);

    std::vector<std::uint8_t> cut(
        intact.begin(), intact.begin() + static_cast<long>(layout.records[2].start + 20));
    seeds.push_back({ "truncated_in_record.psd", cut, Expect::Reject });

    std::vector<std::uint8_t> longSection = intact;
    putU32(&longSection, layout.layer_section_length, 0x7fffffff);
    seeds.push_back({ "section_length_past_end.psd", longSection, Expect::Either });

    std::vector<std::uint8_t> longExtra = intact;
    // Close to the top of 32 bits, so a sum kept in 32 bits would wrap: 0xfffffff0 + 0x20 gives
    // 0x10, which looks in range.
    putU32(&longExtra, layout.records[1].extra_length, 0xfffffff0);
    seeds.push_back({ "extra_length_past_record.psd", longExtra, Expect::Reject });

    PsdSpec manyLayers = document({ layer("Only") });
    // The count is a signed 16-bit number, so 30000 stays positive while only one record follows.
    manyLayers.count_override = 30000;
    seeds.push_back({ "count_beyond_records.psd", buildPsd(manyLayers), Expect::Reject });

    PsdSpec wideHeader = document({});
    wideHeader.place = PsdSpec::LayerPlace::None;
    wideHeader.width = 300001; // beyond what either version allows
    // A single raw row this wide would already exceed kMaxSeedBytes.
    wideHeader.write_image_data = false;
    seeds.push_back({ "impossible_width.psd", buildPsd(wideHeader), Expect::Reject });

    return seeds;
}

} // namespace

// Returns 2 for wrong usage and 1 for any failure. A failed write ends the run at once, while an
// oversized or misjudged seed only sets the status, so one run reports them all.
int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_seeds <output-directory>\n");
        return 2;
    }
    const std::string directory = argv[1];
    int status = 0;
    for (const Seed& seed : makeSeeds()) {
        const std::string path = directory + "/" + seed.name;
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(seed.bytes.data()),
            static_cast<std::streamsize>(seed.bytes.size()));
        // A directory that does not exist ends up here, since ofstream does not create one.
        if (!file) {
            std::fprintf(stderr, "%s: cannot write\n", path.c_str());
            return 1;
        }
        if (seed.bytes.size() > kMaxSeedBytes) {
            std::fprintf(stderr, "%s: %zu bytes, more than a seed should have\n", seed.name.c_str(),
                seed.bytes.size());
            status = 1;
        }
        const auto result = stratavue::psd::readBytes(seed.bytes.data(), seed.bytes.size());
        // Either passes whatever the reader says. Otherwise both sides must agree: for a Reject
        // seed that fails to read, false == false counts as expected.
        const bool expected
            = seed.expect == Expect::Either || result.ok() == (seed.expect == Expect::Accept);
        if (!expected) {
            std::fprintf(stderr, "%s: the reader %s it (%s)\n", seed.name.c_str(),
                result.ok() ? "accepts" : "rejects", result.detail.c_str());
            status = 1;
        }
    }
    return status;
}
