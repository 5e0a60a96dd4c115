#include "app/mo_catalog.h"

#include "core/byte_cursor.h"
#include "platform/file.h"

#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace stratavue::mo {

namespace {

constexpr std::uint32_t kMagic = 0x950412de;
constexpr std::size_t kMaxFileSize = static_cast<std::size_t>(64) << 20;
constexpr const char* kHeader = "the catalogue header";

bool fail(std::string* error, std::string message)
{
    if (error != nullptr) {
        *error = std::move(message);
    }
    return false;
}

// Every offset in a catalogue counts from the start of the file, so each range
// read ends where the file does, and a read past one is worded as the PSD reader
// words its own: the file ends inside what was read.
bool failRead(std::string* error, const ByteCursor& cursor, const std::string& what)
{
    return fail(error, failedReadText(cursor, what));
}

LoadStatus invalid(std::string* error, std::string message)
{
    fail(error, std::move(message));
    return LoadStatus::Invalid;
}

// The byte order of the rest of the file, from the magic number at its start.
std::optional<ByteOrder> byteOrderOf(const std::array<std::uint8_t, 4>& magic)
{
    if (loadLittleEndian<std::uint32_t>(magic.data()) == kMagic) {
        return ByteOrder::LittleEndian;
    }
    if (loadBigEndian<std::uint32_t>(magic.data()) == kMagic) {
        return ByteOrder::BigEndian;
    }
    return std::nullopt;
}

// What the header says of the rest of the file.
struct Header {
    ByteOrder order = ByteOrder::LittleEndian;
    std::uint32_t count = 0;
    std::uint32_t originals = 0; // the table of source texts' offset
    std::uint32_t translations = 0; // the table of translations' offset
};

// Reads the header the file starts with.
bool readHeader(ByteCursor file, Header& out, std::string* error)
{
    std::array<std::uint8_t, 4> magic;
    if (!file.readBytes(magic.data(), magic.size())) {
        return failRead(error, file, kHeader);
    }
    const std::optional<ByteOrder> order = byteOrderOf(magic);
    if (!order) {
        return fail(error, "not a message catalogue: wrong magic number");
    }
    out.order = *order;
    // Behind the table offsets, the hash table's size and offset; the hash table
    // itself is not needed.
    std::uint32_t revision = 0;
    if (!file.readU32(revision, out.order) || !file.readU32(out.count, out.order)
        || !file.readU32(out.originals, out.order) || !file.readU32(out.translations, out.order)
        || !file.skip(8)) {
        return failRead(error, file, kHeader);
    }
    if (revision >> 16 > 1) {
        return fail(error, "unknown catalogue format revision " + std::to_string(revision >> 16));
    }
    return true;
}

// The table of source texts or the one of translations: an entry for each
// string, its length and then its offset.
class StringTable {
public:
    // `name`: the table's, and `item`: a string's of it, for what a failure says.
    StringTable(const ByteCursor& file, ByteOrder order, const char* name, const char* item)
        : m_file(file), m_entries(file), m_order(order), m_name(name), m_item(item)
    {
    }

    // Goes to the table of count entries at offset, which the file must hold whole.
    bool locate(std::uint32_t offset, std::uint32_t count, std::string* error)
    {
        if (!m_entries.skip(offset)) {
            return failRead(error, m_entries, m_name);
        }
        ByteCursor table = m_entries;
        if (!table.skip(std::uint64_t { count } * 8)) {
            return failRead(error, table, m_name);
        }
        return true;
    }

    // The string of the next entry, the index-th. Room for the terminating NUL is
    // required, as msgfmt always writes it; what stands there is not checked (the
    // cut at the first NUL below makes a missing one harmless).
    bool next(std::uint32_t index, std::string_view* out, std::string* error)
    {
        std::uint32_t length = 0;
        std::uint32_t offset = 0;
        if (!m_entries.readU32(length, m_order) || !m_entries.readU32(offset, m_order)) {
            return failRead(error, m_entries, m_name);
        }
        ByteCursor at = m_file;
        const std::uint8_t* text = at.skip(offset) ? at.view(0, length) : nullptr;
        if (text == nullptr || !at.skip(std::uint64_t { length } + 1)) {
            return failRead(error, at, std::string(m_item) + " " + std::to_string(index));
        }
        *out = std::string_view(reinterpret_cast<const char*>(text), length);
        return true;
    }

private:
    ByteCursor m_file;
    ByteCursor m_entries;
    ByteOrder m_order;
    const char* m_name;
    const char* m_item;
};

std::string_view untilNul(std::string_view s)
{
    return s.substr(0, s.find('\0'));
}

} // namespace

bool Catalog::load(const std::uint8_t* data, std::size_t size, std::string* error)
{
    const ByteCursor file = cursorOverFile(data, size);
    Header header;
    if (!readHeader(file, header, error)) {
        return false;
    }
    StringTable sources(file, header.order, "the table of source texts", "source text");
    StringTable targets(file, header.order, "the table of translations", "translation");
    if (!sources.locate(header.originals, header.count, error)
        || !targets.locate(header.translations, header.count, error)) {
        return false;
    }

    // msgfmt writes every string once, so together they are never longer than
    // the file. Strings shared by many entries could make the copies (and the
    // time to make them) many times the file size; such a file is refused.
    std::uint64_t string_bytes = 0;
    std::unordered_map<std::string, std::string> entries;
    for (std::uint32_t i = 0; i < header.count; ++i) {
        std::string_view original;
        std::string_view translation;
        if (!sources.next(i, &original, error) || !targets.next(i, &translation, error)) {
            return false;
        }
        string_bytes += original.size() + translation.size();
        if (string_bytes > size) {
            return fail(error, "the strings overlap: together they are longer than the file");
        }
        // A plural entry holds "msgid\0msgid_plural" and "msgstr[0]\0msgstr[1]...":
        // it is found by its msgid and answers with its first form, as gettext() does.
        const std::string_view key = untilNul(original);
        const std::string_view value = untilNul(translation);
        if (key.empty() || value.empty()) {
            continue; // the header entry, or an entry without translation
        }
        entries[std::string(key)] = std::string(value);
    }
    m_entries = std::move(entries);
    return true;
}

std::string_view Catalog::translate(std::string_view source) const
{
    if (source.empty()) {
        return source;
    }
    const auto found = m_entries.find(std::string(source));
    return found == m_entries.end() ? source : std::string_view(found->second);
}

LoadStatus loadCatalogFile(const std::string& path, Catalog* catalog, std::string* error)
{
    // Through the platform layer, which takes path as UTF-8 on every system: the C
    // library's fopen would read it in the ANSI code page on Windows and miss a
    // catalogue installed under a folder whose name that code page cannot spell.
    platform::ReadOnlyFile file;
    if (!file.open(path)) {
        if (file.notFound()) {
            return LoadStatus::Absent;
        }
        return invalid(error, file.error());
    }
    // A catalogue is small: its size is checked before anything is set aside for it.
    if (file.size() > kMaxFileSize) {
        return invalid(error, "larger than 64 MiB");
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(file.size()));
    const std::optional<std::size_t> got = file.readAt(0, bytes.data(), bytes.size());
    if (!got) {
        return invalid(error, "cannot read the file");
    }
    // A file cut short since it was opened is parsed as far as it goes; the
    // parser rejects what is missing.
    bytes.resize(*got);
    if (!catalog->load(bytes.data(), bytes.size(), error)) {
        return LoadStatus::Invalid;
    }
    return LoadStatus::Loaded;
}

std::string fillArguments(std::string_view text, const std::vector<std::string>& arguments)
{
    std::string result;
    result.reserve(text.size());
    for (std::size_t at = 0; at < text.size(); ++at) {
        const char next = at + 1 < text.size() ? text[at + 1] : '\0';
        if (text[at] == '%' && next >= '1' && next <= '9'
            && static_cast<std::size_t>(next - '1') < arguments.size()) {
            result += arguments[static_cast<std::size_t>(next - '1')];
            ++at;
            continue;
        }
        result += text[at];
    }
    return result;
}

} // namespace stratavue::mo
