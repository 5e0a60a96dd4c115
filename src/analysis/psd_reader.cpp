#include "analysis/psd_reader.h"

#include "analysis/psd/byte_cursor.h"
#include "analysis/psd/byte_source.h"
#include "analysis/psd/failure.h"
#include "analysis/psd/file_source.h"
#include "analysis/psd/layer_record.h"
#include "analysis/psd/layer_section.h"
#include "analysis/psd/layer_structure.h"
#include "analysis/psd/sections.h"
#include "analysis/psd/text_decoding.h"
#include "platform/directory.h"
#include "platform/path.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace stratavue::psd {

struct ReadBuffers::Held {
    std::vector<std::uint8_t> window; // bytes last read from the file
    std::vector<std::uint8_t> names; // the name bytes of the document's records
    std::vector<detail::LayerRecord> records;
    detail::LayerScratch scratch;
    platform::FileBatch batch; // the files readFiles has open
    std::vector<std::optional<detail::FileSource::Wanted>> wanted; // by readFiles
};

namespace {

using detail::ByteCursor;
using detail::ByteSource;
using detail::Failure;
using detail::LayerRecord;
using detail::SourceCursor;

constexpr std::uint16_t kResolutionResource = 1005;
constexpr std::uint16_t kIccProfileResource = 1039;
constexpr std::uint16_t kVersionInfoResource = 1057;

// A description longer than this is no description.
constexpr std::uint32_t kLongestDescription = 4096;

// The 16.16 fixed-point resolution in hundredths of a pixel per inch, rounded.
std::uint32_t hundredths(std::uint32_t fixed)
{
    return static_cast<std::uint32_t>((std::uint64_t { fixed } * 100 + 0x8000) >> 16);
}

// The tag that the first `desc` entry of an ICC profile's tag table points at, as
// its entry sizes it and as far as the profile holds it: a tag's texts are found
// by offsets from its start.
template <typename Cursor> std::optional<Cursor> descriptionTag(const Cursor& profile)
{
    Cursor table = profile;
    std::uint32_t tags = 0;
    if (!table.skip(128) || !table.readU32(tags))
        return std::nullopt;
    for (std::uint32_t i = 0; i < tags && table.remaining() >= 12; ++i) {
        std::array<std::uint8_t, 12> entry;
        if (!table.readBytes(entry.data(), entry.size()))
            return std::nullopt;
        if (detail::loadBigEndianAt<std::uint32_t, 0>(entry) != detail::fourCC("desc"))
            continue;
        Cursor at_tag = profile;
        if (!at_tag.skip(detail::loadBigEndianAt<std::uint32_t, 4>(entry)))
            return std::nullopt;
        return at_tag.ahead(0,
            std::min<std::uint64_t>(
                detail::loadBigEndianAt<std::uint32_t, 8>(entry), at_tag.remaining()));
    }
    return std::nullopt;
}

// The text of a version 2 `desc` tag, whose body stands at the text's length:
// ASCII, up to its first NUL.
template <typename Cursor> std::optional<std::string> asciiDescription(Cursor& body)
{
    std::uint32_t length = 0;
    if (!body.readU32(length) || length > kLongestDescription)
        return std::nullopt;
    std::optional<std::string> description;
    // The text is taken where it lies, as a profile's bytes nearly always are.
    body.readLent(length, [&description, length](ByteCursor text) {
        const std::uint8_t* bytes = text.view(0, length);
        const std::uint8_t* end = std::find(bytes, bytes + length, 0);
        std::string out;
        detail::appendLegacyName(out,
            std::string_view(
                reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(end - bytes)));
        description = std::move(out);
    });
    return description;
}

// The text of a version 4 `mluc` tag, whose body stands at its record count: a
// table of localised UTF-16 texts, of which the American English one is taken,
// or else the first. Their offsets count from the start of the tag.
template <typename Cursor>
std::optional<std::string> localizedDescription(const Cursor& tag, Cursor& body)
{
    std::uint32_t records = 0;
    std::uint32_t record_size = 0;
    if (!body.readU32(records) || !body.readU32(record_size) || record_size < 12)
        return std::nullopt;
    std::optional<std::pair<std::uint32_t, std::uint32_t>> chosen; // length, offset
    for (std::uint32_t r = 0; r < records && body.remaining() >= record_size; ++r) {
        std::array<std::uint8_t, 12> record;
        if (!body.readBytes(record.data(), record.size()) || !body.skip(record_size - 12))
            return std::nullopt;
        const bool american = detail::loadBigEndianAt<std::uint16_t, 0>(record) == 0x656E // "en"
            && detail::loadBigEndianAt<std::uint16_t, 2>(record) == 0x5553; // "US"
        if (!chosen || american)
            chosen = std::make_pair(detail::loadBigEndianAt<std::uint32_t, 4>(record),
                detail::loadBigEndianAt<std::uint32_t, 8>(record));
        if (american)
            break;
    }
    Cursor at = tag;
    if (!chosen || chosen->first > kLongestDescription * 2 || !at.skip(chosen->second))
        return std::nullopt;
    const std::uint32_t length = chosen->first;
    std::optional<std::string> description;
    at.readLent(length, [&description, length](ByteCursor text) {
        description = detail::utf16BigEndianToUtf8(text.view(0, length), length);
    });
    return description;
}

// The description of an ICC profile: its `desc` tag, an ASCII text in version 2
// profiles and a table of localised texts (`mluc`) in version 4.
template <typename Cursor> std::optional<std::string> iccDescription(const Cursor& profile)
{
    const std::optional<Cursor> tag = descriptionTag(profile);
    if (!tag)
        return std::nullopt;
    Cursor body = *tag;
    std::uint32_t type = 0;
    if (!body.readU32(type) || !body.skip(4))
        return std::nullopt;
    if (type == detail::fourCC("desc"))
        return asciiDescription(body);
    if (type == detail::fourCC("mluc"))
        return localizedDescription(*tag, body);
    return std::nullopt;
}

// Resolution, colour profile and whether the composite is real, from the image
// resources. Only the blocks' headers are read on the way, and the three blocks.
template <typename Cursor>
void readResourceProperties(const Cursor& resources, DocumentDetails& details)
{
    detail::forEachResource(resources, [&details](std::uint16_t id, Cursor data) {
        switch (id) {
        case kResolutionResource: {
            std::uint32_t fixed = 0;
            if (data.readU32(fixed))
                details.resolution = hundredths(fixed);
            break;
        }
        case kIccProfileResource:
            details.icc_profile = iccDescription(data);
            break;
        case kVersionInfoResource: {
            std::uint32_t version = 0;
            std::uint8_t has_real_merged_data = 0;
            if (data.readU32(version) && data.readU8(has_real_merged_data))
                details.composite = has_real_merged_data != 0;
            break;
        }
        default:
            break;
        }
        return true;
    });
}

void readProperties(const SourceCursor& resources, DocumentDetails& details)
{
    // The first read of a document nearly always brings in all of its resources,
    // and walking them where they lie spares a copy for every field of every block.
    if (!resources.lendRestIfHeld(
            [&details](const ByteCursor& held) { readResourceProperties(held, details); }))
        readResourceProperties(resources, details);
    if (details.composite == false)
        details.problems |= static_cast<std::uint8_t>(Problem::NoComposite);
}

class FontCollector final : public detail::TextBlockSink {
public:
    explicit FontCollector(std::vector<std::string>& fonts) : m_fonts(fonts) { }
    void textBlock(ByteCursor data) override { detail::addFontsOfTextBlock(data, m_fonts); }

private:
    std::vector<std::string>& m_fonts;
};

ReadResult readDocument(ByteSource& source, ReadBuffers& buffers, const ReadOptions& options,
    const std::string& document_path)
{
    ReadResult result;
    Failure failure;
    ReadBuffers::Held& held = buffers.held();
    held.records.clear();
    held.names.clear();
    Document& document = result.document;
    detail::Sections sections;
    SourceCursor file = detail::cursorOver(source);
    // Filled where it is returned; a document that fails keeps none.
    std::optional<DocumentDetails>& details = document.details;
    bool located = detail::locateResources(file, document, sections, failure);
    if (located && options.anyDetails()) {
        details.emplace();
        readProperties(*sections.resources, *details);
    }
    located = located && detail::locateLayers(file, document.version == 2, sections, failure);
    result.header_read = sections.header_read;
    if (located) {
        const bool psb = document.version == 2;
        std::optional<FontCollector> fonts;
        std::vector<detail::StoredLink> links;
        if (details) {
            details->file_size = source.size();
            if (options.fonts)
                fonts.emplace(details->fonts);
        }
        bool records_read = true;
        if (sections.layers) {
            detail::LayerSectionReader reader(psb, failure, held.names, fonts ? &*fonts : nullptr,
                options.links ? &links : nullptr);
            records_read = reader.read(*sections.layers, held.records);
            if (details)
                details->transparency = reader.transparency();
        }
        if (records_read) {
            document.layers = detail::topLevelEntries(held.records, held.names);
            if (details) {
                detail::describeLayers(
                    held.records, held.names, options.tree, held.scratch, *details);
                for (detail::StoredLink& stored : links) {
                    LinkedFile link;
                    link.name = std::move(stored.name);
                    link.path = stored.full_path.empty() ? stored.relative_path : stored.full_path;
                    link.relative_path = std::move(stored.relative_path);
                    link.full_path = std::move(stored.full_path);
                    link.found = linkFound(link, document_path);
                    if (!link.found)
                        details->problems |= static_cast<std::uint8_t>(Problem::MissingLinks);
                    details->links.push_back(std::move(link));
                }
            }
            return result;
        }
    }
    details.reset();
    result.error = failure.error;
    result.detail = std::move(failure.detail);
    return result;
}

} // namespace

namespace detail {

ReadResult readDocument(ByteSource& source, ReadBuffers& buffers)
{
    return psd::readDocument(source, buffers, ReadOptions {}, std::string());
}

} // namespace detail

bool linkFound(const LinkedFile& link, const std::string& document_path)
{
    const auto isFile = [](const std::string& path) {
        return !path.empty() && platform::pathKind(path) == platform::PathKind::NotFolder;
    };
    const std::string_view name = platform::fileName(document_path);
    const std::string folder = document_path.substr(0, document_path.size() - name.size());
    if (!document_path.empty() && !link.name.empty() && isFile(folder + link.name))
        return true;
    if (!document_path.empty() && !link.relative_path.empty()
        && isFile(folder + link.relative_path))
        return true;
    return isFile(link.full_path);
}

ReadBuffers::ReadBuffers() : m_held(std::make_unique<Held>()) { }

ReadBuffers::~ReadBuffers() = default;

void ReadBuffers::trim()
{
    // The largest window a regular read asks for; only a single outsized record
    // makes a buffer larger.
    constexpr std::size_t kKeptBytes = detail::FileSource::kLargestWindow;
    for (std::vector<std::uint8_t>* buffer : { &m_held->window, &m_held->names }) {
        if (buffer->capacity() > kKeptBytes)
            std::vector<std::uint8_t>().swap(*buffer);
    }
    if (m_held->records.capacity() * sizeof(detail::LayerRecord) > kKeptBytes)
        std::vector<detail::LayerRecord>().swap(m_held->records);
    if (m_held->scratch.largestBuffer() > kKeptBytes)
        m_held->scratch = detail::LayerScratch {};
}

std::size_t ReadBuffers::largestBuffer() const
{
    return std::max({ m_held->window.capacity(), m_held->names.capacity(),
        m_held->records.capacity() * sizeof(detail::LayerRecord),
        m_held->scratch.largestBuffer() });
}

ReadResult readFile(const std::string& path, const ReadOptions& options)
{
    ReadBuffers buffers;
    return readFile(path, buffers, ReadAccess::Cached, options);
}

namespace {

// Reads the document in a file that open() or a FileBatch opened.
ReadResult readOpened(detail::FileSource& source, const std::string& path, ReadBuffers& buffers,
    const ReadOptions& options)
{
    ReadResult result = readDocument(source, buffers, options, path);
    if (result.document.details)
        result.document.details->modified = source.modified();
    buffers.trim();
    return result;
}

ReadResult cannotOpen(const std::string& error)
{
    ReadResult result;
    result.error = ReadError::CannotOpen;
    result.detail = error;
    return result;
}

} // namespace

ReadResult readFile(
    const std::string& path, ReadBuffers& buffers, ReadAccess access, const ReadOptions& options)
{
    platform::ReadOnlyFile file;
    detail::FileSource source(file, buffers.held().window);
    if (const std::string error = source.open(path, access); !error.empty())
        return cannotOpen(error);
    return readOpened(source, path, buffers, options);
}

void readFiles(const std::vector<std::string>& paths, ReadBuffers& buffers,
    const ReadOptions& options, std::vector<ReadResult>& results)
{
    // The most read ahead for one document; a larger read is made as usual.
    constexpr std::size_t kLargestAhead = 4 * detail::FileSource::kJumpWindow;
    ReadBuffers::Held& held = buffers.held();
    platform::FileBatch& batch = held.batch;
    batch.open(paths, detail::FileSource::kFirstWindow);
    const std::size_t first = results.size();
    results.resize(first + paths.size());
    // Each document is first read through the bytes read ahead from its start.
    // Most need one read more, since their layer records lie past the image
    // resources' thumbnail and XMP: those reads are made together, and those
    // documents read again from the start with them.
    std::vector<std::optional<detail::FileSource::Wanted>>& wanted = held.wanted;
    wanted.assign(paths.size(), std::nullopt);
    bool asked = false;
    for (std::size_t at = 0; at < paths.size(); ++at) {
        if (!batch.opened(at)) {
            results[first + at] = cannotOpen(batch.file(at).error());
            continue;
        }
        detail::FileSource source(batch.file(at), held.window);
        source.startWith(batch.head(at));
        if (!batch.head(at).empty())
            source.readNothing();
        ReadResult result = readOpened(source, paths[at], buffers, options);
        if (!source.wanted()) {
            results[first + at] = std::move(result);
            continue;
        }
        wanted[at] = source.wanted();
        if (wanted[at]->length <= kLargestAhead) {
            batch.ask(at, wanted[at]->offset, wanted[at]->length);
            asked = true;
        }
    }
    if (asked)
        batch.readAsked();
    for (std::size_t at = 0; at < paths.size(); ++at) {
        if (!wanted[at])
            continue;
        detail::FileSource source(batch.file(at), held.window);
        source.startWith(batch.head(at));
        source.readAhead(*wanted[at], batch.more(at));
        results[first + at] = readOpened(source, paths[at], buffers, options);
    }
    batch.close();
}

ReadResult readBytes(const std::uint8_t* data, std::size_t size, const ReadOptions& options)
{
    detail::MemorySource source(data, data == nullptr ? 0 : size);
    ReadBuffers buffers;
    return readDocument(source, buffers, options, std::string());
}

const std::vector<Problem>& allProblems()
{
    static const std::vector<Problem> kProblems = { Problem::HiddenLayers, Problem::DuplicateNames,
        Problem::DuplicateIds, Problem::NoComposite, Problem::EmptyLayers, Problem::MissingLinks };
    return kProblems;
}

const char* problemId(Problem problem)
{
    switch (problem) {
    case Problem::HiddenLayers:
        return "hidden-layers";
    case Problem::DuplicateNames:
        return "duplicate-names";
    case Problem::DuplicateIds:
        return "duplicate-ids";
    case Problem::NoComposite:
        return "no-composite";
    case Problem::EmptyLayers:
        return "empty-layers";
    case Problem::MissingLinks:
        return "missing-links";
    }
    return "";
}

std::optional<Problem> problemOfId(const std::string& id)
{
    for (const Problem problem : allProblems()) {
        if (id == problemId(problem))
            return problem;
    }
    return std::nullopt;
}

std::string colorLabelId(std::uint16_t label)
{
    if (label < std::size(kColorLabels))
        return kColorLabels[label].id;
    return std::to_string(label);
}

const char* layerKindId(LayerKind kind)
{
    switch (kind) {
    case LayerKind::Pixel:
        return "pixel";
    case LayerKind::Group:
        return "group";
    case LayerKind::Text:
        return "text";
    case LayerKind::SmartObject:
        return "smart-object";
    case LayerKind::Shape:
        return "shape";
    case LayerKind::Fill:
        return "fill";
    case LayerKind::Adjustment:
        return "adjustment";
    }
    return "";
}

} // namespace stratavue::psd
