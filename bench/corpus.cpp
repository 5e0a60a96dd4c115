/*
 * Makes folder trees of PSD documents for which the result of a correct survey is known
 * beforehand. DocumentPool writes synthetic documents and realDocuments copies real ones; both
 * give a TreeSources that holds the expected figures of each document. buildTree then deals these
 * sources out in turn over a tree of folders, as hard links or copies, and adds up the figures.
 * TreeChanges plans a set of edits to the files of such a tree: apply carries them out, and undo
 * relies on the state that apply leaves.
 */
#include "corpus.h"

#include "analysis/color_modes.h"
#include "analysis/psd_reader.h"
#include "bench_error.h"
#include "psd_writer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <system_error>

#include <sys/stat.h>

namespace bench {

namespace {

namespace fs = std::filesystem;
using stratavue::testing::LayerSpec;
using stratavue::testing::PsdSpec;
using stratavue::testing::TaggedBlockSpec;

constexpr std::size_t kRecordsPerDocument = 40;
constexpr std::size_t kGroups = 3;
constexpr std::size_t kFilesPerFolder = 50;
// ext4 refuses more links to one inode than this; more documents need more distinct ones.
constexpr std::size_t kMaxLinksPerFile = 60000;

const std::vector<std::string> kJapaneseNames
    = { "背景", "線画", "影", "ハイライト", "塗り", "肌", "髪の毛", "目", "服", "テキスト", "ロゴ",
          "効果", "下書き", "ラフ", "色調補正", "トーンカーブ", "グラデーション", "光彩" };
const std::vector<std::string> kEnglishNames
    = { "Background", "Layer", "Shadow", "Highlight", "Title", "Logo", "Color Fill", "Curves",
          "Levels", "Hue/Saturation", "Texture overlay", "Sketch", "Retouch", "Dodge and burn" };
const std::vector<std::string> kGroupNames
    = { "キャラクター", "Effects", "テキスト類", "Background elements", "小物", "Adjustments" };

// The filters the window starts with: the colour modes with a box, and width and
// height up to 10000 pixels.
bool shownByDefault(int color_mode, std::uint64_t width, std::uint64_t height)
{
    constexpr std::array<int, stratavue::kFilterBoxCount> modes = stratavue::filterBoxModes();
    return std::find(modes.begin(), modes.end(), color_mode) != modes.end() && width <= 10000
        && height <= 10000;
}

TaggedBlockSpec block(const char* key, std::vector<std::uint8_t> data)
{
    TaggedBlockSpec spec;
    spec.key = key;
    spec.data = std::move(data);
    return spec;
}

// The small blocks Photoshop stores in every record ahead of the Unicode name,
// which a reader has to step over.
std::vector<TaggedBlockSpec> recordBlocks(std::uint32_t id)
{
    // PSD numbers are big-endian, so the highest byte goes first: id 258 becomes 0, 0, 1, 2.
    std::vector<std::uint8_t> id_bytes
        = { static_cast<std::uint8_t>(id >> 24), static_cast<std::uint8_t>(id >> 16),
              static_cast<std::uint8_t>(id >> 8), static_cast<std::uint8_t>(id) };
    // The first four bytes form a big-endian 1, and the eight characters fill bytes 4 to 11;
    // everything after them stays zero.
    std::vector<std::uint8_t> metadata(72, 0);
    std::copy_n("8BIMcust", 8, metadata.begin() + 4);
    metadata[3] = 1;
    return { block("lyid", id_bytes), block("clbl", { 1, 0, 0, 0 }), block("infx", { 0, 0, 0, 0 }),
        block("knko", { 0, 0, 0, 0 }), block("lspf", { 0, 0, 0, 0 }),
        block("lclr", std::vector<std::uint8_t>(8, 0)), block("shmd", std::move(metadata)),
        block("fxrp", std::vector<std::uint8_t>(16, 0)) };
}

// Makes the layers and header values of one document from its index. All draws come from the
// single generator m_random, so their order is part of the result: a pick added, removed or moved
// shifts every later draw, and with it the names, sizes and layer counts of the whole corpus.
class DocumentMaker {
public:
    // The same index always makes the same document.
    explicit DocumentMaker(std::size_t index)
        : m_index(index), m_random(static_cast<std::uint32_t>(index * 7919 + 17))
    {
    }

    // Gives the number of top-level entries in top_level.
    PsdSpec make(std::size_t& top_level)
    {
        PsdSpec spec;
        // Of ten documents in a row, seven are RGB (mode 3), two CMYK (4) and one greyscale (1),
        // each with the channel count that goes with its mode.
        switch (m_index % 10) {
        case 7:
        case 8:
            spec.color_mode = 4;
            spec.channels = 4;
            break;
        case 9:
            spec.color_mode = 1;
            spec.channels = 1;
            break;
        default:
            spec.color_mode = 3;
            spec.channels = 3;
        }
        // Widths run from 1200 to 3999 and heights from 900 to 3499. Both stay under the 10000
        // pixel limit of shownByDefault, so for synthetic documents the colour mode alone decides
        // whether a row is shown.
        spec.width = 1200 + pick(2800);
        spec.height = 900 + pick(2600);
        // A thumbnail (8-40 KiB), an XMP packet (6-24 KiB) and a few small resources;
        // the writer stores them as one resolution block and one padded XMP block.
        spec.image_resources_size = (8 + pick(32)) * 1024 + (6 + pick(18)) * 1024 + 1024;
        // As compressed channels of layers covering part of the canvas would take.
        spec.channel_data_bytes = static_cast<std::uint64_t>(spec.width) * spec.height / 64;

        std::size_t children[kGroups];
        std::size_t child_total = 0;
        for (std::size_t& count : children) {
            count = 4 + pick(6);
            child_total += count;
        }
        // A group takes two records, its own and the divider that closes it in the file. With 4 to
        // 9 children in each of three groups, child_total is 12 to 27, which leaves 7 to 22 plain
        // layers; the unsigned subtraction thus cannot wrap. Raising the group or child counts
        // needs a new look at this.
        const std::size_t plain = kRecordsPerDocument - 2 * kGroups - child_total;
        // In about one document of four the second group, the one with index 1, is hidden.
        const bool hidden_group = pick(4) == 0;
        // The groups sit between plain layers, as artists stack them.
        const std::size_t group_every = plain / (kGroups + 1) + 1;
        std::size_t group = 0;
        // Layer 0 is the background. With 22 plain layers group_every is 6, so groups follow the
        // 6th, 12th and 18th layers.
        for (std::size_t layer = 0; layer < plain; ++layer) {
            spec.layers.push_back(makeLayer(layer == 0));
            if ((layer + 1) % group_every == 0 && group < kGroups) {
                LayerSpec folder = makeGroup(children[group], hidden_group && group == 1);
                spec.layers.push_back(std::move(folder));
                ++group;
            }
        }
        // Rounding can leave a group over: with 8 plain layers group_every is 3, so groups follow
        // the 3rd and 6th layers and the last one is added here. Without this loop the document
        // would fall short of its record count.
        while (group < kGroups) {
            spec.layers.push_back(makeGroup(children[group], false));
            ++group;
        }
        // Children lie inside their groups and are not counted. With 19 children there are 15
        // plain layers, and top_level is 15 + 3 = 18.
        top_level = spec.layers.size();
        return spec;
    }

private:
    // Gives 0 to below - 1, so below must not be zero.
    std::uint32_t pick(std::uint32_t below) { return m_random() % below; }

    // Names need not be unique within a document: about a third of the layers get no number, and
    // the word lists are short.
    std::string name(bool background)
    {
        if (background)
            return pick(2) == 0 ? "背景" : "Background";
        const std::vector<std::string>& names = pick(3) == 0 ? kEnglishNames : kJapaneseNames;
        std::string text = names[pick(static_cast<std::uint32_t>(names.size()))];
        if (pick(3) != 0)
            text += " " + std::to_string(1 + pick(40));
        // Now and then a long descriptive name, longer than the legacy 31-byte field.
        if (pick(8) == 0)
            text += pick(2) == 0 ? "（最終調整・クライアント確認済み）"
                                 : " - final, approved by client";
        return text;
    }

    // Only layers other than the background can be hidden; for the background the test stops
    // before the draw.
    LayerSpec makeLayer(bool background)
    {
        LayerSpec layer;
        layer.name = name(background);
        layer.hidden = !background && pick(12) == 0;
        layer.extra_blocks = recordBlocks(++m_layer_id);
        return layer;
    }

    // The folder takes its id before its children take theirs. Both count up m_layer_id, so ids
    // start at 1 and are never repeated within a document.
    LayerSpec makeGroup(std::size_t children, bool hidden)
    {
        LayerSpec folder;
        folder.name = kGroupNames[pick(static_cast<std::uint32_t>(kGroupNames.size()))];
        folder.is_group = true;
        folder.hidden = hidden;
        folder.folder_type = 1 + pick(2);
        folder.channel_count = 4;
        folder.extra_blocks = recordBlocks(++m_layer_id);
        for (std::size_t child = 0; child < children; ++child)
            folder.children.push_back(makeLayer(false));
        return folder;
    }

    std::size_t m_index;
    std::mt19937 m_random;
    std::uint32_t m_layer_id = 0;
};

// Neither call replaces an existing file, so a path that is already taken ends in a BenchError. A
// hard link also needs target and path on the same file system.
void place(const std::string& target, const std::string& path, TreeFiles files)
{
    std::error_code error;
    if (files == TreeFiles::Copies)
        fs::copy_file(target, path, error);
    else
        fs::create_hard_link(target, path, error);
    if (error)
        throw BenchError("cannot link or copy " + target + " to " + path + ": " + error.message());
}

// A folder that is already there is no error, so buildTree can ask for the same parents again and
// again.
void makeFolder(const std::string& path)
{
    std::error_code error;
    fs::create_directories(path, error);
    if (error)
        throw BenchError("cannot make the folder " + path + ": " + error.message());
}

// Every fourth folder gets the Japanese name: 0 gives "set00", 3 gives "作品03".
std::string folderName(std::size_t index)
{
    char text[32];
    std::snprintf(text, sizeof text, "%02zu", index);
    return (index % 4 == 3 ? "作品" : "set") + std::string(text);
}

// index is the document's number in the whole tree, which keeps names unique across folders. It
// picks the source by the same remainder as buildTree, so with keep_names the name belongs to the
// file placed: a source "cover.psd" at index 12 becomes "cover_000012.psd". Without keep_names,
// index 14 gives "イラスト_000014.psd", as 14 is a multiple of 7.
std::string documentName(const TreeSources& sources, std::size_t index)
{
    char number[32];
    std::snprintf(number, sizeof number, "%06zu", index);
    if (sources.keep_names) {
        const std::string& source = sources.documents[index % sources.documents.size()].path;
        return fs::path(source).stem().string() + "_" + number + ".psd";
    }
    return (index % 7 == 0 ? "イラスト_" : "artwork_") + std::string(number) + ".psd";
}

} // namespace

DocumentPool::DocumentPool(const std::string& folder, std::size_t distinct)
{
    makeFolder(folder);
    for (std::size_t index = 0; index < distinct; ++index) {
        std::size_t top_level = 0;
        const PsdSpec spec = DocumentMaker(index).make(top_level);
        const std::string path = folder + "/distinct_" + std::to_string(index) + ".psd";
        if (!stratavue::testing::writePsdFile(path, spec))
            throw BenchError("cannot write " + path);
        struct stat info { };
        if (::stat(path.c_str(), &info) != 0)
            throw BenchError("cannot stat " + path);
        m_sources.bytes += static_cast<std::uint64_t>(info.st_size);
        // st_blocks counts units of 512 bytes whatever the block size of the file system. Holes
        // take no blocks, so this sum can lie far below the sum of the sizes.
        m_disk_bytes += static_cast<std::uint64_t>(info.st_blocks) * 512;
        m_sources.documents.push_back(
            { path, top_level, shownByDefault(spec.color_mode, spec.width, spec.height) });
    }
    // The other files a real artwork folder holds next to its documents.
    for (const char* name : { "notes.txt", "preview.png" }) {
        std::ofstream(folder + "/" + name) << "not a document\n";
        m_sources.others.push_back(folder + "/" + name);
    }
}

// Each candidate is read where it lies, and only those that read without error are copied. The
// figures expected of a copy come from that same read.
TreeSources realDocuments(const std::string& real_folder, const std::string& folder)
{
    TreeSources sources;
    sources.keep_names = true;
    std::error_code error;
    if (!fs::is_directory(real_folder, error))
        return sources;
    std::vector<fs::path> candidates;
    for (const fs::directory_entry& entry : fs::directory_iterator(real_folder, error)) {
        // The extension is compared with case, so "cover.PSD" is left out.
        if (entry.is_regular_file(error) && entry.path().extension() == ".psd")
            candidates.push_back(entry.path());
    }
    // Listing order differs between file systems; the tree should not.
    std::sort(candidates.begin(), candidates.end());
    makeFolder(folder);
    for (const fs::path& candidate : candidates) {
        const stratavue::psd::ReadResult read = stratavue::psd::readFile(candidate.string());
        if (!read.ok())
            continue;
        const std::string copy = folder + "/" + candidate.filename().string();
        place(candidate.string(), copy, TreeFiles::Copies);
        const stratavue::psd::Document& document = read.document;
        sources.documents.push_back({ copy, document.layers.size(),
            shownByDefault(document.color_mode, document.width, document.height) });
        sources.bytes += fs::file_size(copy);
    }
    return sources;
}

// Each source is used in turn, so no source is placed more than documents / distinct times,
// rounded up. With no documents asked for, only the root folder is made.
Tree buildTree(
    const TreeSources& sources, const std::string& root, std::size_t documents, TreeFiles files)
{
    const std::size_t distinct = sources.documents.size();
    // The check uses that rounded-up share: 120001 links to 2 sources would need 60001 of one file
    // and are refused. Copies have no such limit.
    if (distinct == 0
        || (files == TreeFiles::HardLinks
            && (documents + distinct - 1) / distinct > kMaxLinksPerFile))
        throw BenchError("too few distinct documents for " + std::to_string(documents));

    // 120 documents need 3 leaves, as 120 / 50 is rounded up.
    const std::size_t leaves
        = std::max<std::size_t>(1, (documents + kFilesPerFolder - 1) / kFilesPerFolder);
    // The smallest width whose cube holds all leaves: 3 leaves give 2, with room for 8. Taking off
    // 1e-9 keeps an exact cube such as 27 from becoming 4 when cbrt lands a hair above 3.
    const auto branching
        = static_cast<std::size_t>(std::ceil(std::cbrt(static_cast<double>(leaves)) - 1e-9));
    Tree tree;
    tree.root = root;
    tree.documents = documents;
    makeFolder(root);
    std::size_t written = 0;
    std::size_t leaf = 0;
    // All three loops stop once every document is placed, so no empty folders are made. With 3
    // leaves and a width of 2, the first two lie in set00/set00 and the third in set00/set01.
    for (std::size_t a = 0; a < branching && written < documents; ++a) {
        for (std::size_t b = 0; b < branching && written < documents; ++b) {
            for (std::size_t c = 0; c < branching && written < documents; ++c, ++leaf) {
                const std::string folder
                    = root + "/" + folderName(a) + "/" + folderName(b) + "/" + folderName(c);
                makeFolder(folder);
                ++tree.folders;
                // Spread the remaining documents evenly over the remaining leaves.
                const std::size_t left = std::max<std::size_t>(1, leaves - leaf);
                // Rounded up over the leaves still to fill: 101 documents in 3 leaves are shared
                // out as 34, 34 and 33.
                const std::size_t share = (documents - written + left - 1) / left;
                for (std::size_t file = 0; file < share && written < documents; ++file, ++written) {
                    const TreeSources::Source& source = sources.documents[written % distinct];
                    place(source.path, folder + "/" + documentName(sources, written), files);
                    tree.top_level_entries += source.top_level_entries;
                    tree.shown_by_default += source.shown_by_default ? 1 : 0;
                }
                // These are not added to the tree's document count.
                for (const std::string& other : sources.others)
                    place(other, folder + "/" + fs::path(other).filename().string(), files);
            }
        }
    }
    return tree;
}

// Only plans the changes and makes the folder aside; the tree itself stays as it is until apply.
// documents are the paths of the tree's documents, and their order decides which ones are touched.
TreeChanges::TreeChanges(const TreeSources& sources, const std::vector<std::string>& documents,
    const std::string& aside, std::size_t count)
{
    if (count == 0)
        return;
    // Each k needs three neighbours of its own, hence a step of at least 3. With 100 documents and
    // a count of 10 the step is 10, and k = 2 changes document 20, removes 21 and adds a file
    // beside 22.
    const std::size_t step = documents.size() / count;
    if (step < 3 || sources.documents.size() < 2)
        throw BenchError("too few documents to change " + std::to_string(count) + " of each kind");
    fs::create_directories(aside);
    for (std::size_t k = 0; k < count; ++k) {
        const std::string& changed = documents[k * step];
        // Another source, so that size and time differ from the document's.
        std::string other;
        for (const TreeSources::Source& source : sources.documents) {
            if (fs::file_size(source.path) != fs::file_size(changed)) {
                other = source.path;
                break;
            }
        }
        if (other.empty())
            throw BenchError("no source differs in size from " + changed);
        const std::string number = std::to_string(k);
        // An entry with both source and aside is a replacement, one without a source a removal,
        // and one without aside an addition; apply and undo go by this alone.
        m_changes.push_back({ changed, other, aside + "/changed-" + number });
        m_changes.push_back({ documents[k * step + 1], {}, aside + "/removed-" + number });
        const fs::path beside = fs::path(documents[k * step + 2]).parent_path();
        // The additions alternate between the first two sources, which is why at least two are
        // needed.
        m_changes.push_back({ (beside / ("added-" + number + ".psd")).string(),
            sources.documents[k % 2].path, {} });
    }
}

// The document is moved away before the link is made, since a hard link cannot be created at a
// path that exists. A rename keeps the file itself, so its size and modification time are
// unchanged when undo brings it back.
void TreeChanges::apply() const
{
    for (const Change& change : m_changes) {
        if (!change.aside.empty())
            fs::rename(change.path, change.aside);
        if (!change.source.empty())
            fs::create_hard_link(change.source, change.path);
    }
}

// Takes the two steps of apply in reverse for each change. Removing the link drops only that name;
// the source keeps its data.
void TreeChanges::undo() const
{
    for (const Change& change : m_changes) {
        if (!change.source.empty())
            fs::remove(change.path);
        if (!change.aside.empty())
            fs::rename(change.aside, change.path);
    }
}

} // namespace bench
