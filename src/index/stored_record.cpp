/*
 * Turns one document's read result, and a folder's list of such results, into compact bytes and
 * back. The put functions append fields to a string and Cursor takes them off the front of a view
 * in the same order, so an encode function and its decode partner must change together. The bytes
 * of encodeResult travel as one opaque field of an entry, and entries follow one another in a
 * folder's record until it is used up. A decoded result is cut down to the parts asked for by
 * narrowResult, and checksumOf gives the number by which a changed record is noticed.
 */
#include "index/stored_record.h"

#include <cstring>
#include <limits>

namespace stratavue::index {

namespace {

// Numbers as LEB128: most of them are small (depths, counts, sizes in
// pixels), and a document's record is mostly its names.
void putNumber(std::string& out, std::uint64_t value)
{
    // Seven bits go out at a time, lowest first, and the top bit says that more follow: 300 is
    // 0x12C, which gives 0xAC and then 0x02. Anything below 128 takes one byte.
    while (value >= 0x80) {
        out.push_back(static_cast<char>((value & 0x7F) | 0x80));
        value >>= 7;
    }
    out.push_back(static_cast<char>(value));
}

void putSigned(std::string& out, std::int64_t value)
{
    // Zigzag: small negative numbers stay short.
    const auto bits = static_cast<std::uint64_t>(value);
    // Maps 0, -1, 1, -2 to 0, 1, 2, 3. The shift is done on the unsigned copy, so the lowest int64
    // does not overflow.
    putNumber(out, (bits << 1) ^ (value < 0 ? ~std::uint64_t { 0 } : 0));
}

void putText(std::string& out, std::string_view text)
{
    // The length goes first, so the text may hold any byte, zero included, without an end mark.
    putNumber(out, text.size());
    out.append(text);
}

void putByte(std::string& out, std::uint8_t value)
{
    out.push_back(static_cast<char>(value));
}

// Reads what the put functions wrote, checking every length against what
// remains; once a read fails, every later one does too.
class Cursor final {
public:
    // Keeps only a view: the bytes must outlive the cursor and whatever view() hands out.
    explicit Cursor(std::string_view bytes) : m_bytes(bytes) { }

    bool ok() const { return m_ok; }
    // Also empty after a failed read, so an empty rest means the end only while ok() holds.
    std::string_view rest() const { return m_bytes; }

    std::uint64_t number()
    {
        std::uint64_t value = 0;
        // Ten bytes at most, at shifts 0, 7 and so on to 63. If the tenth still says that more
        // follow, the loop runs out and the read fails.
        for (unsigned shift = 0; shift < 64; shift += 7) {
            if (m_bytes.empty())
                return failed();
            const auto byte = static_cast<std::uint8_t>(m_bytes.front());
            m_bytes.remove_prefix(1);
            // Widened to 64 bits before the shift, or the higher groups would be lost: 0xAC, 0x02
            // gives 44 + (2 << 7) = 300.
            value |= std::uint64_t { byte & 0x7Fu } << shift;
            if ((byte & 0x80) == 0)
                return value;
        }
        return failed();
    }

    // A number that must fit T.
    template <typename T> T small()
    {
        const std::uint64_t value = number();
        // A number too large for T counts as damage and is not cut down: 65536 would otherwise
        // pass as 0 in 16 bits.
        if (value > std::numeric_limits<T>::max())
            return static_cast<T>(failed());
        return static_cast<T>(value);
    }

    std::int64_t signedNumber()
    {
        const std::uint64_t value = number();
        // The right side is 0 for an even value and all ones for an odd one, which undoes
        // putSigned: 3 becomes 1 with every bit flipped, which is -2.
        return static_cast<std::int64_t>((value >> 1) ^ (~(value & 1) + 1));
    }

    std::uint8_t byte()
    {
        if (m_bytes.empty())
            return static_cast<std::uint8_t>(failed());
        const auto value = static_cast<std::uint8_t>(m_bytes.front());
        m_bytes.remove_prefix(1);
        return value;
    }

    std::string_view view()
    {
        const std::uint64_t size = number();
        // The size is compared in 64 bits before it is narrowed to size_t, so a huge length cannot
        // wrap to a small one where size_t is shorter.
        if (!m_ok || size > m_bytes.size()) {
            failed();
            return {};
        }
        const std::string_view text = m_bytes.substr(0, static_cast<std::size_t>(size));
        m_bytes.remove_prefix(static_cast<std::size_t>(size));
        return text;
    }

    // A copy, for results that outlive the bytes they came from.
    std::string text() { return std::string(view()); }

    // A count of items of at least one byte each, which the bytes left must hold.
    std::size_t count()
    {
        // Callers resize a vector by this, so the bound keeps a damaged count from asking for vast
        // memory. With 20 bytes left, a count of 1000 fails and gives 0, and the loop over the
        // items does not run.
        const std::uint64_t value = number();
        if (value > m_bytes.size())
            return static_cast<std::size_t>(failed());
        return static_cast<std::size_t>(value);
    }

private:
    std::uint64_t failed()
    {
        // Emptying the view is what makes later reads fail, since each of them starts by finding
        // no bytes. The 0 returned lets decoders run on and test ok() once at the end.
        m_ok = false;
        m_bytes = {};
        return 0;
    }

    std::string_view m_bytes;
    bool m_ok = true;
};

// The version of a result's bytes, first in each: a reader that changes what
// it finds changes it, and results of another version are read again.
constexpr std::uint8_t kResultVersion = 1;

// Flags of a result and of its details.
enum : std::uint8_t {
    // These bits are stored, so their values are part of the layout. All eight are taken: one more
    // flag needs another byte.
    kHeaderRead = 1 << 0,
    kHasDetails = 1 << 1,
    kHasResolution = 1 << 2,
    kHasProfile = 1 << 3,
    // An optional bool needs two bits: this one says whether the value is known, kComposite what
    // it is.
    kHasComposite = 1 << 4,
    kComposite = 1 << 5,
    kHasModified = 1 << 6,
    kTransparency = 1 << 7,
};

// Flags of a layer node.
enum : std::uint8_t {
    kVisible = 1 << 0,
    kEffectiveVisible = 1 << 1,
    kClipped = 1 << 2,
    kMask = 1 << 3,
    kVectorMask = 1 << 4,
    kEmpty = 1 << 5,
    kHasId = 1 << 6,
};

void encodeDetails(const psd::DocumentDetails& details, std::string& out)
{
    // Resolution and time are written as 0 when absent, but the profile is left out altogether.
    // Only the flags byte from encodeResult tells the decoder which case it has.
    putNumber(out, details.resolution.value_or(0));
    if (details.icc_profile)
        putText(out, *details.icc_profile);
    putNumber(out, details.layer_count);
    putNumber(out, details.file_size);
    putSigned(out, details.modified.value_or(0));
    putByte(out, details.problems);
    putNumber(out, details.tree.size());
    for (const psd::LayerNode& node : details.tree) {
        putText(out, node.name);
        putNumber(out, node.depth);
        putByte(out, static_cast<std::uint8_t>(node.kind));
        putByte(out,
            static_cast<std::uint8_t>((node.visible ? kVisible : 0)
                | (node.effective_visible ? kEffectiveVisible : 0) | (node.clipped ? kClipped : 0)
                | (node.mask ? kMask : 0) | (node.vector_mask ? kVectorMask : 0)
                | (node.empty ? kEmpty : 0) | (node.id ? kHasId : 0)));
        putByte(out, node.opacity);
        putByte(out, node.fill_opacity);
        // Written raw with no length, as the array's size is fixed; the decoder reads the same
        // number of bytes.
        out.append(node.blend_mode, sizeof node.blend_mode);
        putNumber(out, node.color_label);
        if (node.id)
            putNumber(out, *node.id);
    }
    putNumber(out, details.fonts.size());
    for (const std::string& font : details.fonts)
        putText(out, font);
    putNumber(out, details.links.size());
    // A link's path and found are not stored: decodeDetails derives the first again and
    // narrowResult looks up the second.
    for (const psd::LinkedFile& link : details.links) {
        putText(out, link.name);
        putText(out, link.relative_path);
        putText(out, link.full_path);
    }
}

bool decodeDetails(Cursor& in, std::uint8_t flags, psd::DocumentDetails& details)
{
    // Read even when the flag is off, because the encoder wrote a 0 in its place and skipping it
    // would shift every field after it.
    const auto resolution = in.small<std::uint32_t>();
    if ((flags & kHasResolution) != 0)
        details.resolution = resolution;
    if ((flags & kHasProfile) != 0)
        details.icc_profile = in.text();
    if ((flags & kHasComposite) != 0)
        details.composite = (flags & kComposite) != 0;
    details.transparency = (flags & kTransparency) != 0;
    details.layer_count = in.small<std::uint32_t>();
    details.file_size = in.number();
    const std::int64_t modified = in.signedNumber();
    if ((flags & kHasModified) != 0)
        details.modified = modified;
    details.problems = in.byte();
    details.tree.resize(in.count());
    for (psd::LayerNode& node : details.tree) {
        node.name = in.text();
        node.depth = in.small<std::uint32_t>();
        const std::uint8_t kind = in.byte();
        // Checked before the cast so that no value beyond the enum gets through. A kind numbered
        // after Adjustment is refused until this bound is moved.
        if (kind > static_cast<std::uint8_t>(psd::LayerKind::Adjustment))
            return false;
        node.kind = static_cast<psd::LayerKind>(kind);
        const std::uint8_t bits = in.byte();
        node.visible = (bits & kVisible) != 0;
        node.effective_visible = (bits & kEffectiveVisible) != 0;
        node.clipped = (bits & kClipped) != 0;
        node.mask = (bits & kMask) != 0;
        node.vector_mask = (bits & kVectorMask) != 0;
        node.empty = (bits & kEmpty) != 0;
        node.opacity = in.byte();
        node.fill_opacity = in.byte();
        for (char& letter : node.blend_mode)
            letter = static_cast<char>(in.byte());
        node.color_label = in.small<std::uint16_t>();
        if ((bits & kHasId) != 0)
            node.id = in.small<std::uint32_t>();
    }
    details.fonts.resize(in.count());
    for (std::string& font : details.fonts)
        font = in.text();
    details.links.resize(in.count());
    for (psd::LinkedFile& link : details.links) {
        link.name = in.text();
        link.relative_path = in.text();
        link.full_path = in.text();
        // The full path wins when there is one.
        link.path = link.full_path.empty() ? link.relative_path : link.full_path;
    }
    // One test covers all reads above, since a failure sticks.
    return in.ok();
}

} // namespace

std::uint8_t readParts(const psd::ReadOptions& options)
{
    // Uses the low four bits only, which leaves the top bit free for kSettled in a stored entry.
    return static_cast<std::uint8_t>((options.anyDetails() ? kDetailsPart : 0)
        | (options.tree ? kTreePart : 0) | (options.fonts ? kFontsPart : 0)
        | (options.links ? kLinksPart : 0));
}

bool serves(std::uint8_t stored, std::uint8_t wanted, bool read_ok)
{
    // A good read with details and tree (3) serves a wish for details (1), as 3 & 1 is 1, but not
    // the other way round. A failed read stored with 3 serves only 3.
    return read_ok ? (stored & wanted) == wanted : stored == wanted;
}

void encodeResult(const psd::ReadResult& result, std::string& out)
{
    const psd::Document& document = result.document;
    const psd::DocumentDetails* details = document.details ? &*document.details : nullptr;
    std::uint8_t flags = (result.header_read ? kHeaderRead : 0) | (details ? kHasDetails : 0);
    if (details != nullptr) {
        // An absent composite sets neither of its bits, a false one only kHasComposite.
        flags |= (details->resolution ? kHasResolution : 0)
            | (details->icc_profile ? kHasProfile : 0) | (details->composite ? kHasComposite : 0)
            | (details->composite.value_or(false) ? kComposite : 0)
            | (details->modified ? kHasModified : 0) | (details->transparency ? kTransparency : 0);
    }
    // Version and flags lead because the decoder needs both before it can make sense of the rest.
    putByte(out, kResultVersion);
    putByte(out, flags);
    putByte(out, static_cast<std::uint8_t>(result.error));
    putText(out, result.detail);
    putNumber(out, document.version);
    putNumber(out, document.channels);
    putNumber(out, document.height);
    putNumber(out, document.width);
    putNumber(out, document.depth);
    putNumber(out, document.color_mode);
    putNumber(out, document.layers.size());
    for (const psd::Layer& layer : document.layers) {
        putText(out, layer.name);
        putByte(out, layer.visible ? 1 : 0);
    }
    if (details != nullptr)
        encodeDetails(*details, out);
}

bool decodeResult(std::string_view bytes, psd::ReadResult& result)
{
    Cursor in(bytes);
    // Empty input is refused here too: a failed byte() gives 0, which is not the version.
    if (in.byte() != kResultVersion)
        return false;
    const std::uint8_t flags = in.byte();
    const std::uint8_t error = in.byte();
    // The highest error accepted; one numbered after it needs this bound moved. Whenever false is
    // returned, the result may be partly filled and is not to be used.
    if (error > static_cast<std::uint8_t>(psd::ReadError::DamagedLayerRecord))
        return false;
    result.header_read = (flags & kHeaderRead) != 0;
    result.error = static_cast<psd::ReadError>(error);
    result.detail = in.text();
    psd::Document& document = result.document;
    document.version = in.small<std::uint16_t>();
    document.channels = in.small<std::uint16_t>();
    document.height = in.small<std::uint32_t>();
    document.width = in.small<std::uint32_t>();
    document.depth = in.small<std::uint16_t>();
    document.color_mode = in.small<std::uint16_t>();
    document.layers.resize(in.count());
    for (psd::Layer& layer : document.layers) {
        layer.name = in.text();
        layer.visible = in.byte() != 0;
    }
    // A result object used before must not keep its old details when these bytes have none.
    document.details.reset();
    if ((flags & kHasDetails) != 0 && !decodeDetails(in, flags, document.details.emplace()))
        return false;
    // Bytes left over mean that writer and reader disagree about the layout, so they count as
    // damage.
    return in.ok() && in.rest().empty();
}

void narrowResult(psd::ReadResult& result, std::uint8_t wanted, const std::string& path)
{
    std::optional<psd::DocumentDetails>& details = result.document.details;
    if (!details)
        return;
    if ((wanted & kDetailsPart) == 0) {
        details.reset();
        return;
    }
    if ((wanted & kTreePart) == 0)
        details->tree.clear();
    if ((wanted & kFontsPart) == 0)
        details->fonts.clear();
    const auto missing = static_cast<std::uint8_t>(psd::Problem::MissingLinks);
    // Cleared before the links are considered, so a caller that did not ask for links gets no word
    // of missing ones, and an old finding does not outlast the file's return.
    details->problems &= static_cast<std::uint8_t>(~missing);
    if ((wanted & kLinksPart) == 0) {
        details->links.clear();
        return;
    }
    for (psd::LinkedFile& link : details->links) {
        link.found = psd::linkFound(link, path);
        if (!link.found)
            details->problems |= missing;
    }
}

namespace {

// Shares the byte that holds an entry's ReadPart bits, so no part may ever take bit 7.
enum : std::uint8_t { kSettled = 1 << 7 };

} // namespace

void encodeEntry(const StoredEntry& entry, std::string& out)
{
    putText(out, entry.name);
    putNumber(out, entry.size);
    putSigned(out, entry.modified_ns);
    putNumber(out, entry.device);
    putNumber(out, entry.file_id);
    putByte(out, static_cast<std::uint8_t>(entry.parts | (entry.settled ? kSettled : 0)));
    putText(out, entry.result);
}

bool decodeEntry(std::string_view& record, StoredEntry& entry)
{
    // The entry's views point into the record's buffer, which must outlive it. On failure record
    // stays where it was. An empty record fails as well, so a caller must test for the end before
    // calling.
    Cursor in(record);
    entry.name = in.view();
    entry.size = in.number();
    entry.modified_ns = in.signedNumber();
    entry.device = in.number();
    entry.file_id = in.number();
    const std::uint8_t flags = in.byte();
    entry.parts = flags & static_cast<std::uint8_t>(~kSettled);
    entry.settled = (flags & kSettled) != 0;
    entry.result = in.view();
    if (!in.ok())
        return false;
    // What was used up is the old size less the rest: 100 bytes with 60 left make an entry of 40.
    // This has to come after the ok() test, as a failed cursor has no rest, and before record
    // moves on.
    entry.bytes = record.substr(0, record.size() - in.rest().size());
    record = in.rest();
    return true;
}

std::uint64_t checksumOf(std::string_view bytes)
{
    // FNV-1a over eight bytes at a time, mixed at the end: a damaged page of
    // the index changes it, and it is quick beside reading the record.
    // std::hash would do as well but is not promised to stay the same from
    // one build of the program to the next, which a stored value must.
    constexpr std::uint64_t kPrime = 0x100000001B3ULL;
    // The length is part of the start value. Changing any constant or step here makes every
    // checksum already stored fail.
    std::uint64_t hash = 0xCBF29CE484222325ULL ^ bytes.size();
    std::size_t at = 0;
    for (; at + 8 <= bytes.size(); at += 8) {
        std::uint64_t word = 0;
        // Copies from any alignment, in the machine's own byte order. Of 20 bytes, two words are
        // taken here and the last four one by one below.
        std::memcpy(&word, bytes.data() + at, 8);
        hash = (hash ^ word) * kPrime;
    }
    for (; at < bytes.size(); ++at)
        hash = (hash ^ static_cast<std::uint8_t>(bytes[at])) * kPrime;
    // Multiplying carries a difference only towards higher bits; these shifts bring it back down
    // to the low ones.
    hash ^= hash >> 29;
    hash *= 0xBF58476D1CE4E5B9ULL;
    return hash ^ (hash >> 32);
}

} // namespace stratavue::index
