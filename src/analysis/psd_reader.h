#pragma once

#include "app/source_text.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace stratavue::psd {

// Why a document could not be read. The reader never throws; every failure
// ends in one of these with a short technical detail.
enum class ReadError {
    None,
    CannotOpen, // the file could not be opened: missing, no permission, not a regular file
    ReadFailed, // the disk reported an error while the open file was read
    Truncated, // the file ends before a structure it announces
    BadSignature, // the file does not start with "8BPS": not a Photoshop document
    BadVersion, // version other than 1 (PSD) or 2 (PSB)
    BadHeader, // impossible header values (channels, size, depth)
    LengthBeyondEnd, // a section or block length points past its parent's end
    ImpossibleCount, // a count that the bytes present cannot hold
    DamagedLayerRecord, // a layer record without its "8BIM" blend-mode signature
};

struct Layer {
    std::string name; // UTF-8
    bool visible = true;
};

// What a layer is, as the Layers panel tells them apart.
enum class LayerKind : std::uint8_t {
    Pixel,
    Group,
    Text, // a type layer (TySh)
    SmartObject, // SoLd, SoLE, PlLd
    Shape, // a fill layer drawn by a vector, as the shape tools make
    Fill, // a solid colour, gradient or pattern fill (SoCo, GdFl, PtFl)
    Adjustment,
};

// One layer or group of the whole tree.
struct LayerNode {
    std::string name; // UTF-8
    std::uint32_t depth = 0; // 0 for the top level; a group's children are one deeper
    LayerKind kind = LayerKind::Pixel;
    bool visible = true; // its own flag
    bool effective_visible = true; // hidden when it or any enclosing group is hidden
    std::uint8_t opacity = 255;
    std::uint8_t fill_opacity = 255;
    char blend_mode[4]
        = { 'n', 'o', 'r', 'm' }; // a group's is its divider's, "pass" for pass-through
    bool clipped = false; // clipped to the layer below
    bool mask = false;
    bool vector_mask = false;
    bool empty = false; // a pixel layer with no area
    std::uint16_t color_label = 0; // 0 none, 1 red ... 7 grey, as Photoshop numbers them
    std::optional<std::uint32_t> id;
};

// Checks of a document that a pipeline cares about, as bits of Document::problems.
enum class Problem : std::uint8_t {
    HiddenLayers = 1 << 0, // a layer or group whose own flag is hidden, at any depth
    DuplicateNames = 1 << 1, // two siblings with equal names
    DuplicateIds = 1 << 2, // two layers with the same layer ID
    NoComposite = 1 << 3, // saved without "Maximize compatibility"
    EmptyLayers = 1 << 4, // a pixel layer with no area
    MissingLinks = 1 << 5, // a linked file not found; only known when links are read
};

// A file a linked smart object shows.
struct LinkedFile {
    std::string name; // the file name it was placed from
    std::string path; // the path the document stores, UTF-8; empty when it stores none
    bool found = false; // beside the document, or at the stored path
    // The two paths the document may store, the one relative to the document
    // and the full one; path is the full one when there is one.
    std::string relative_path;
    std::string full_path;
};

// Whether a linked file is there now: beside the document at document_path
// under its name, at the path stored relative to the document, or at the
// stored full path.
bool linkFound(const LinkedFile& link, const std::string& document_path);

// Beyond the header and the top-level entries: what ReadOptions::details asks for.
struct DocumentDetails {
    std::optional<std::uint32_t> resolution; // pixels per inch in hundredths
    std::optional<std::string> icc_profile; // the embedded profile's description
    std::optional<bool> composite; // whether a real composite is stored; none: not said
    std::uint32_t layer_count = 0; // layers and groups at every depth
    // The layer count is stored negatively: the composite's first channel beyond
    // the colour mode's holds its transparency, not an alpha channel of the user's.
    bool transparency = false;
    std::uint64_t file_size = 0;
    std::optional<std::int64_t> modified; // seconds since 1970-01-01 UTC
    std::uint8_t problems = 0; // Problem bits
    std::vector<LayerNode> tree; // ReadOptions::tree: every node, a group before its children
    std::vector<std::string> fonts; // ReadOptions::fonts: fonts of the text layers' runs
    std::vector<LinkedFile> links; // ReadOptions::links
};

// What the program needs of one document: header fields and the top-level
// entries (layers and groups) in stored order, bottom of the stack first.
struct Document {
    std::uint16_t version = 0;
    std::uint16_t channels = 0;
    std::uint32_t height = 0;
    std::uint32_t width = 0;
    std::uint16_t depth = 0;
    std::uint16_t color_mode = 0;
    std::vector<Layer> layers;
    std::optional<DocumentDetails> details; // when asked for
};

struct ReadResult {
    Document document;
    bool header_read = false; // document's header fields are valid even when error != None
    ReadError error = ReadError::None;
    std::string detail; // technical detail in English, e.g. "layer record 3 ends past its section"

    bool ok() const { return error == ReadError::None; }
};

// What a read takes beyond the header and the top-level entries. Each part costs
// reading or decoding the survey does not need.
struct ReadOptions {
    // Document::details: resolution, profile, composite, counts, size, time and
    // problems. The image resources are walked for them.
    bool details = false;
    bool tree = false; // and every layer and group (implies details)
    bool fonts = false; // and the fonts of text layers (implies details)
    bool links = false; // and the linked files, looked for on disk (implies details)

    bool anyDetails() const { return details || tree || fonts || links; }
};

// Memory that one thread reading document after document keeps from one to the
// next instead of allocating and freeing it for each: reading a cached document
// is quick enough that its allocations would be a share of it worth sparing. It
// holds nothing of a document once its read has returned; give each reading
// thread its own.
class ReadBuffers {
public:
    ReadBuffers();
    ~ReadBuffers();
    ReadBuffers(const ReadBuffers&) = delete;
    ReadBuffers& operator=(const ReadBuffers&) = delete;

    // Gives back what one outsized document grew, rather than keeping it for the
    // rest of the survey.
    void trim();
    // The capacity of the largest buffer kept, in bytes.
    std::size_t largestBuffer() const;

    struct Held; // what the reader keeps; its own business
    Held& held() { return *m_held; }

private:
    std::unique_ptr<Held> m_held;
};

// How the reader asks for a document's bytes.
enum class ReadAccess {
    // Small reads, as suits documents in the page cache, where copying the bytes
    // is most of the cost.
    Cached,
    // For reads that wait for a disk or a server: a larger first read, which
    // mostly holds the header, the image resources and the layer records at once,
    // and nothing read ahead of what is asked.
    Waiting,
};

// Reads only the bytes it needs: the header, the section lengths it seeks past,
// and the layer records; with details also the image resources' block headers and
// the blocks asked for. Never decodes pixel data. A document cut short after its
// last layer record still reads in full. readBytes treats a null `data` as empty.
ReadResult readFile(const std::string& path, const ReadOptions& options = {});
ReadResult readFile(const std::string& path, ReadBuffers& buffers,
    ReadAccess access = ReadAccess::Cached, const ReadOptions& options = {});
// Reads each of paths as readFile does with cached access, appending the results
// to `results` in order. The files are opened, their first bytes read and closed
// a batch at a time (platform::FileBatch), which on a cached tree spares most of
// the calls into the system that reading documents one by one makes.
void readFiles(const std::vector<std::string>& paths, ReadBuffers& buffers,
    const ReadOptions& options, std::vector<ReadResult>& results);
ReadResult readBytes(const std::uint8_t* data, std::size_t size, const ReadOptions& options = {});

// The stable identifier of a problem ("hidden-layers", ...), and the problem of an
// identifier; every problem in the order they are listed.
const char* problemId(Problem problem);
std::optional<Problem> problemOfId(const std::string& id);
const std::vector<Problem>& allProblems();

// The blend mode as its four letters ("norm", "pass", "mul ").
inline std::string blendModeText(const LayerNode& node)
{
    return std::string(node.blend_mode, sizeof node.blend_mode);
}

// Photoshop's colour labels by number: the identifier the survey writes and the
// name the window shows.
struct ColorLabel {
    const char* id;
    const char* name;
};
inline constexpr ColorLabel kColorLabels[] = { { "none", N_("None") }, { "red", N_("Red") },
    { "orange", N_("Orange") }, { "yellow", N_("Yellow") }, { "green", N_("Green") },
    { "blue", N_("Blue") }, { "violet", N_("Violet") }, { "gray", N_("Gray") } };

// The colour label's identifier from kColorLabels, or the number for one
// Photoshop does not have.
std::string colorLabelId(std::uint16_t label);

// The kind's identifier: "pixel", "group", "text", "smart-object", "shape", "fill",
// "adjustment".
const char* layerKindId(LayerKind kind);

} // namespace stratavue::psd
