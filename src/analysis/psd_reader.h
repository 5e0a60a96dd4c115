#pragma once

#include <cstddef>
#include <cstdint>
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
};

struct ReadResult {
    Document document;
    bool header_read = false; // document's header fields are valid even when error != None
    ReadError error = ReadError::None;
    std::string detail; // technical detail in English, e.g. "layer record 3 ends past its section"

    bool ok() const { return error == ReadError::None; }
};

// Memory that one thread reading document after document keeps from one to the
// next instead of allocating and freeing it for each: on a cached tree that is a
// few per cent of the reading. It holds nothing of a document once its read has
// returned; give each reading thread its own.
class ReadBuffers {
public:
    std::vector<std::uint8_t> window; // bytes last read from the file
    std::vector<std::uint8_t> extra; // the extra data of the layer record being read

    // Gives back what one outsized document grew, rather than keeping it for the
    // rest of the survey.
    void trim();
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
// and the layer records. Never decodes pixel data. A document cut short after its
// last layer record still reads in full. readBytes treats a null `data` as empty.
ReadResult readFile(const std::string& path);
ReadResult readFile(
    const std::string& path, ReadBuffers& buffers, ReadAccess access = ReadAccess::Cached);
ReadResult readBytes(const std::uint8_t* data, std::size_t size);

} // namespace stratavue::psd
