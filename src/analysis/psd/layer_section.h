#pragma once

#include "analysis/psd/byte_cursor.h"
#include "analysis/psd/failure.h"
#include "analysis/psd/layer_record.h"
#include "analysis/psd_reader.h"

#include <cstdint>
#include <string>
#include <vector>

namespace stratavue::psd::detail {

// A linked smart object's file as its block stores it; whether it is found is
// for the caller, who knows where the document lies.
struct StoredLink {
    std::string name;
    std::string full_path; // "fullPath", without its "file://"
    std::string relative_path; // "relPath"
};

// Reads the layer records of a layer and mask section: those of its layer info,
// or, in 16- and 32-bit documents, those of its Lr16 or Lr32 block. With `links`
// given it also walks the section's tagged blocks behind the records for the
// linked files; damage there loses only the links, never the records.
class LayerSectionReader final {
public:
    LayerSectionReader(bool psb, Failure& failure, std::vector<std::uint8_t>& names,
        TextBlockSink* text_blocks, std::vector<StoredLink>* links)
        : m_psb(psb), m_failure(failure), m_names(names), m_text_blocks(text_blocks), m_links(links)
    {
    }

    // The cursor covers the section after its length field.
    bool read(SourceCursor section, std::vector<LayerRecord>& records);
    // Whether the records read were counted negatively: the composite's first
    // extra channel then holds its transparency.
    bool transparency() const { return m_transparency; }

private:
    bool readRecords(
        SourceCursor body, std::uint64_t declared_length, std::vector<LayerRecord>& records);
    bool readGlobalBlocks(SourceCursor& section, std::vector<LayerRecord>& records);
    bool endOfBlocks(const SourceCursor& section);

    bool m_psb;
    Failure& m_failure;
    std::vector<std::uint8_t>& m_names;
    TextBlockSink* m_text_blocks;
    std::vector<StoredLink>* m_links;
    bool m_records_read = false;
    bool m_transparency = false;
};

// The fonts of one text layer's TySh block, added to fonts unless already there.
void addFontsOfTextBlock(ByteCursor data, std::vector<std::string>& fonts);

} // namespace stratavue::psd::detail
