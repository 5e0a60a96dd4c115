#include "analysis/psd/layer_section.h"

#include "analysis/psd/descriptor.h"
#include "analysis/psd/engine_data.h"
#include "analysis/psd/four_cc.h"
#include "analysis/psd/tagged_block.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <optional>
#include <utility>

namespace stratavue::psd::detail {

namespace {

// The files of one linked-file block (lnk2, lnk3, lnkD, lnkE): a run of items,
// each with its 8-byte length and padded to 4. Only files outside the document
// count; embedded ones (liFD) are part of it. Damage ends the run.
void readLinkedFiles(SourceCursor block, std::vector<StoredLink>& links)
{
    while (block.remaining() >= 8) {
        std::uint64_t length = 0;
        block.readU64(length);
        std::optional<SourceCursor> item = block.child(length);
        if (!item)
            return;
        block.skip(std::min<std::uint64_t>((4 - length % 4) % 4, block.remaining()));

        std::uint32_t kind = 0;
        std::uint32_t version = 0;
        std::uint8_t id_length = 0;
        if (!item->readU32(kind) || !item->readU32(version) || !item->readU8(id_length)
            || !item->skip(id_length))
            return;
        std::optional<std::string> name = descriptor::readUnicode(*item);
        std::uint8_t open_descriptor = 0;
        // File type and creator, the embedded data's length, whether a descriptor
        // of how to open it follows.
        if (!name || !item->skip(16) || !item->readU8(open_descriptor))
            return;
        if (kind != fourCC("liFE") && kind != fourCC("liFA"))
            continue;
        StoredLink link;
        link.name = std::move(*name);
        // Photoshop pads names with U+0000 units now and then.
        link.name.erase(std::find(link.name.begin(), link.name.end(), '\0'), link.name.end());
        if (open_descriptor != 0 && !(item->skip(4) && descriptor::skipBody(*item, 1))) {
            links.push_back(std::move(link));
            return;
        }
        if (kind == fourCC("liFE") && item->skip(4)) {
            descriptor::forEachItem(
                *item, [&link](const std::string& key, std::uint32_t type, SourceCursor value) {
                    if (type != fourCC("TEXT"))
                        return;
                    std::string* target = key == "fullPath" ? &link.full_path
                        : key == "relPath"                  ? &link.relative_path
                                                            : nullptr;
                    if (target == nullptr)
                        return;
                    if (std::optional<std::string> text = descriptor::readUnicode(value)) {
                        text->erase(std::find(text->begin(), text->end(), '\0'), text->end());
                        *target = std::move(*text);
                    }
                });
            // A file URL: "file:///Users/a.png", or "file:///C:/Users/a.png" for
            // a path with a drive letter, which keeps no slash before it.
            const std::string kScheme = "file://";
            std::string& path = link.full_path;
            if (path.compare(0, kScheme.size(), kScheme) == 0)
                path.erase(0, kScheme.size());
            if (path.size() >= 3 && path[0] == '/'
                && std::isalpha(static_cast<unsigned char>(path[1])) && path[2] == ':')
                path.erase(0, 1);
        }
        links.push_back(std::move(link));
    }
}

} // namespace

bool LayerSectionReader::read(SourceCursor section, std::vector<LayerRecord>& records)
{
    std::uint64_t info_length = 0;
    if (!section.readLength(m_psb, info_length))
        return failRead(m_failure, section, "the layer info length");
    std::optional<SourceCursor> info = section.section(info_length);
    if (!info)
        return failRead(m_failure, section, "the layer info");
    if (info_length > 0) {
        if (!readRecords(*info, info_length, records))
            return false;
        // Records in the layer info are taken as they stand: a second set in an
        // Lr16/Lr32 block would lie behind all of their channel data, and no writer
        // is known to store both.
        if (!records.empty()) {
            if (m_links == nullptr)
                return true;
            m_records_read = true;
        }
    }
    // An odd layer info length may or may not be followed by its pad byte; one is
    // skipped if present, as the blocks behind it are only looked for by signature.
    if (info_length % 2 == 1)
        section.skip(std::min<std::uint64_t>(1, section.remaining()));
    return readGlobalBlocks(section, records);
}

// A layer info body without its length field: layer count, then the records.
bool LayerSectionReader::readRecords(
    SourceCursor body, std::uint64_t declared_length, std::vector<LayerRecord>& records)
{
    std::int16_t stored_count = 0;
    if (!body.readI16(stored_count))
        return failRead(m_failure, body, "the layer count");
    // A negative count flags the composite's transparency; its magnitude is the
    // count, and int keeps -32768 representable.
    const auto count = static_cast<std::uint32_t>(std::abs(int { stored_count }));
    m_transparency = stored_count < 0;
    if (std::uint64_t { count } * kMinimumRecordSize > declared_length - 2)
        return fail(m_failure, ReadError::ImpossibleCount,
            std::to_string(count) + " layer records cannot fit in "
                + std::to_string(declared_length) + " bytes of layer info");
    // The count is a claim; the bytes actually present bound what is set aside.
    records.reserve(static_cast<std::size_t>(
        std::min<std::uint64_t>(count, body.remaining() / kMinimumRecordSize)));
    LayerRecordParser parser(m_psb, m_failure, m_names, m_text_blocks);
    for (std::uint32_t i = 0; i < count; ++i) {
        records.emplace_back();
        if (!parser.parse(body, i, records.back()))
            return false;
    }
    return true;
}

// Photoshop keeps the layers of 16- and 32-bit documents in an Lr16 or Lr32 block
// among the tagged blocks after the global layer mask info, and leaves the layer
// info itself empty. The linked files are described there too.
bool LayerSectionReader::readGlobalBlocks(SourceCursor& section, std::vector<LayerRecord>& records)
{
    // Once the records are in, damage further on costs only the links.
    const auto damaged
        = [&](const char* what) { return m_records_read || failRead(m_failure, section, what); };
    // SAI and GIMP leave the global layer mask info out; Procreate leaves 2 stray
    // bytes. Nothing can follow in either case.
    if (section.remaining() < 4)
        return endOfBlocks(section);
    std::uint32_t mask_length = 0;
    if (!section.readU32(mask_length) || !section.skip(mask_length))
        return damaged("the global layer mask info");

    for (;;) {
        BlockHeader header;
        const NextBlock next = nextBlock(section, m_psb, header);
        if (next == NextBlock::End)
            break;
        if (next == NextBlock::Damaged)
            return damaged("a tagged block of the layer section");
        const bool layers = header.key == fourCC("Lr16") || header.key == fourCC("Lr32");
        if (layers && !m_records_read) {
            std::optional<SourceCursor> body = section.section(header.length);
            if (!body)
                return failRead(m_failure, section, "the 16/32-bit layer info");
            if (!readRecords(*body, header.length, records) || m_links == nullptr)
                return m_failure.error == ReadError::None;
            m_records_read = true;
        } else {
            std::optional<SourceCursor> body = section.child(header.length);
            if (!body)
                return damaged("a tagged block of the layer section");
            const bool linked = header.key == fourCC("lnk2") || header.key == fourCC("lnk3")
                || header.key == fourCC("lnkD") || header.key == fourCC("lnkE");
            if (linked && m_links != nullptr)
                readLinkedFiles(*body, *m_links);
        }
        // Blocks at this level are padded to 4 by their length, not by file position.
        const std::uint64_t pad = (4 - header.length % 4) % 4;
        section.skip(std::min(pad, section.remaining()));
    }
    return endOfBlocks(section);
}

// Bytes that are not a tagged block end the search, unless the file stopped
// before the section did and no records were found: then the layers may simply be
// missing.
bool LayerSectionReader::endOfBlocks(const SourceCursor& section)
{
    if (!m_records_read && section.endsAtFileEnd())
        return fail(m_failure, ReadError::Truncated, "file ends inside the layer and mask section");
    return true;
}

void addFontsOfTextBlock(ByteCursor data, std::vector<std::string>& fonts)
{
    // Version, transform (six doubles), text version, descriptor version, then the
    // text's descriptor, whose EngineData holds the runs and the font set.
    if (!data.skip(2 + 48 + 2 + 4))
        return;
    descriptor::forEachItem(
        data, [&fonts](const std::string& key, std::uint32_t type, ByteCursor value) {
            std::uint32_t length = 0;
            if (key != "EngineData" || type != fourCC("tdta") || !value.readU32(length))
                return;
            const std::uint8_t* bytes = value.view(0, length);
            if (bytes == nullptr)
                return;
            for (std::string& font : fontsOfEngineData(bytes, length)) {
                if (std::find(fonts.begin(), fonts.end(), font) == fonts.end())
                    fonts.push_back(std::move(font));
            }
        });
}

} // namespace stratavue::psd::detail
