// Writes the sample documents that a new build's first "Launch" lists: a few
// colour modes, a group, hidden layers and Japanese layer names.

#include "psd_writer.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace {

using stratavue::testing::group;
using stratavue::testing::layer;
using stratavue::testing::LayerSpec;
using stratavue::testing::PsdSpec;

// Documents from Photoshop always carry image resources; 2 KiB of them stand in here.
PsdSpec sampleDocument(std::uint16_t color_mode, std::uint16_t channels, std::uint32_t width,
    std::uint32_t height, std::vector<LayerSpec> layers)
{
    // The base spec comes from document(); channels and the resource size are assigned afterwards,
    // so the values here win over whatever it filled in.
    PsdSpec spec = stratavue::testing::document(color_mode, width, height, std::move(layers));
    spec.channels = channels;
    spec.image_resources_size = 2048;
    return spec;
}

// One output file: where it goes and what it holds.
struct Sample {
    // Relative to the output folder, encoded as UTF-8, and may name a subfolder with a forward
    // slash.
    const char* path;
    PsdSpec spec;
};

} // namespace

int main(int argc, char* argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_samples <folder>\n");
        return 2;
    }
    const std::filesystem::path folder = argv[1];

    // Built outside the table because its depth has to change after sampleDocument() returns;
    // bitmap mode stores one bit per pixel.
    PsdSpec bitmap = sampleDocument(0, 1, 320, 240, {});
    bitmap.depth = 1;

    // The first two numbers of each document are the PSD colour mode and its channel count, which
    // must agree: 4, 4 is CMYK, while 8, 1 is duotone, stored as a single channel.
    const std::vector<Sample> samples = {
        { "poster.psd",
            sampleDocument(3, 3, 1200, 800,
                { layer("Background"), layer("Logo"),
                    group("テキスト", { layer("タイトル"), layer("サブタイトル", true) }) }) },
        { "print_cmyk.psd",
            sampleDocument(4, 4, 1240, 1754,
                { layer("Background"), layer("Photo"), layer("Caption", true) }) },
        { "scan_grayscale.psd",
            sampleDocument(1, 1, 640, 480, { layer("Scan"), layer("Dust removal") }) },
        { "stamp_bitmap.psd", bitmap },
        { "cover_duotone.psd", sampleDocument(8, 1, 1000, 1000, { layer("Layer 1") }) },
        { "palette_indexed.psd", sampleDocument(2, 1, 64, 64, {}) },
        { "photo_lab.psd",
            sampleDocument(9, 3, 800, 600, { layer("Background"), layer("Curves") }) },
        { "characters/hero.psd",
            sampleDocument(3, 3, 2048, 2048,
                { layer("下塗り"), layer("線画"),
                    group("ラフ", { layer("ラフ 1"), layer("ラフ 2") }, true), layer("影") }) },
        { "characters/ヒロイン.psd",
            sampleDocument(
                3, 3, 1536, 2048, { layer("背景"), layer("人物"), layer("メモ", true) }) },
    };

    for (const Sample& sample : samples) {
        // u8path decodes the name as UTF-8 whatever the platform's narrow encoding, which the
        // Japanese file name needs.
        const std::filesystem::path path = folder / std::filesystem::u8path(sample.path);
        std::error_code error;
        // For "characters/hero.psd" this creates the characters subfolder. An existing folder
        // makes the call return false without setting error, so error is tested instead of the
        // result.
        std::filesystem::create_directories(path.parent_path(), error);
        if (error || !stratavue::testing::writePsdFile(path.string(), sample.spec)) {
            std::fprintf(stderr, "make_samples: cannot write %s\n", path.string().c_str());
            // The first failure ends the run with 1, distinct from 2 for wrong usage; samples
            // already written stay on disk.
            return 1;
        }
    }
    return 0;
}
