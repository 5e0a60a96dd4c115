#pragma once

#include "analysis/psd/byte_cursor.h"
#include "analysis/psd/failure.h"
#include "analysis/psd/four_cc.h"
#include "analysis/psd_reader.h"

#include <cstdint>
#include <optional>

namespace stratavue::psd::detail {

// Where the sections of one document lie. Every reader of a document (the layer
// reader, the preview reader, the details) starts from one walk that reads the
// header and the section lengths and seeks past everything else.
struct Sections {
    bool header_read = false; // the header was read and passed its checks
    // The image resource blocks, once the colour mode data was skipped and the
    // resources lie within the file.
    std::optional<SourceCursor> resources;
    // The layer and mask section as far as the file holds it: its records may all
    // be there even though the channel data behind them is cut off. None when the
    // document has no layer section (length 0), or the walk stopped before it.
    std::optional<SourceCursor> layers;
    // Where the image data (the composite) begins, when the layer and mask section
    // lies whole within the file.
    std::optional<std::uint64_t> image_data;
};

// Reads and checks the header into document's header fields and locates the
// sections behind it. False at the first thing that stops the walk, with failure
// naming it; what was located before it stays in `out`.
bool locateSections(SourceCursor file, Document& document, Sections& out, Failure& failure);

// The same walk in its two steps, for a reader that wants the image resources:
// read between the steps, they come from the bytes the first step brought in,
// before the walk jumps past them to the layer and mask section. Each step leaves
// `file` where the next one starts.
bool locateResources(SourceCursor& file, Document& document, Sections& out, Failure& failure);
bool locateLayers(SourceCursor& file, bool psb, Sections& out, Failure& failure);

// Walks the image resource blocks in stored order, calling visit(id, data) for
// each, where data covers exactly the block's data; visit returns whether to go
// on. A block whose header or data does not fit, or an unknown signature, ends the
// walk quietly: the blocks before it stand, and nothing after it is trusted.
template <typename Cursor, typename Visit> void forEachResource(Cursor resources, Visit visit)
{
    while (resources.remaining() >= 12) {
        // Signature, ID and the name's length byte, and when the name is empty (as
        // nearly always), its pad byte and the data size: twelve bytes in one read.
        std::uint8_t head[12];
        if (!resources.peek(0, head, sizeof head))
            return;
        const auto signature = loadBigEndian<std::uint32_t>(head);
        if (signature != fourCC("8BIM") && signature != fourCC("MeSa")
            && signature != fourCC("AgHg") && signature != fourCC("PHUT")
            && signature != fourCC("DCSR"))
            return;
        const auto id = loadBigEndian<std::uint16_t>(head + 4);
        const std::uint8_t name_length = head[6];
        std::uint32_t size = loadBigEndian<std::uint32_t>(head + 8);
        // The name's length byte and text together are padded to an even size.
        if (name_length == 0)
            resources.skip(sizeof head);
        else if (!resources.skip(7u + name_length + (name_length + 1u) % 2u)
            || !resources.readU32(size))
            return;
        std::optional<Cursor> data = resources.child(size);
        if (!data || !visit(id, *data))
            return;
        if (size % 2 == 1 && resources.remaining() > 0)
            resources.skip(1);
    }
}

} // namespace stratavue::psd::detail
