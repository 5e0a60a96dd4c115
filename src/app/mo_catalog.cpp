#include "app/mo_catalog.h"

#include "platform/file.h"

#include <optional>
#include <utility>
#include <vector>

namespace stratavue::mo {

namespace {

constexpr std::uint32_t kMagic = 0x950412de;
constexpr std::size_t kHeaderSize = 28; // magic, revision, count, two tables, hash table
constexpr std::size_t kMaxFileSize = static_cast<std::size_t>(64) << 20;

class Reader {
public:
    Reader(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) { }

    // Reads the magic number at the start and with it the byte order of the rest.
    bool detectByteOrder()
    {
        if (word(0, false) == kMagic) {
            m_big_endian = false;
            return true;
        }
        if (word(0, true) == kMagic) {
            m_big_endian = true;
            return true;
        }
        return false;
    }

    std::uint32_t word(std::size_t offset) const { return word(offset, m_big_endian); }

    // A string of the table at tableOffset, or false when it lies outside the
    // data. Room for the terminating NUL is required, as msgfmt always writes
    // it; what stands there is not checked (the cut at the first NUL below
    // makes a missing one harmless).
    bool string(std::uint64_t tableOffset, std::uint32_t index, std::string_view* out) const
    {
        const std::uint64_t entry = tableOffset + static_cast<std::uint64_t>(index) * 8;
        const std::uint32_t length = word(entry);
        const std::uint32_t offset = word(entry + 4);
        if (static_cast<std::uint64_t>(offset) + length + 1 > m_size) {
            return false;
        }
        *out = std::string_view(reinterpret_cast<const char*>(m_data) + offset, length);
        return true;
    }

private:
    std::uint32_t word(std::size_t offset, bool bigEndian) const
    {
        const std::uint8_t* p = m_data + offset;
        if (bigEndian) {
            return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16
                | static_cast<std::uint32_t>(p[2]) << 8 | static_cast<std::uint32_t>(p[3]);
        }
        return static_cast<std::uint32_t>(p[3]) << 24 | static_cast<std::uint32_t>(p[2]) << 16
            | static_cast<std::uint32_t>(p[1]) << 8 | static_cast<std::uint32_t>(p[0]);
    }

    const std::uint8_t* m_data;
    std::size_t m_size;
    bool m_big_endian = false;
};

std::string_view untilNul(std::string_view s)
{
    return s.substr(0, s.find('\0'));
}

bool fail(std::string* error, std::string message)
{
    if (error != nullptr) {
        *error = std::move(message);
    }
    return false;
}

LoadStatus invalid(std::string* error, std::string message)
{
    fail(error, std::move(message));
    return LoadStatus::Invalid;
}

} // namespace

bool Catalog::load(const std::uint8_t* data, std::size_t size, std::string* error)
{
    if (size < 4) {
        return fail(
            error, "too short for a message catalogue (" + std::to_string(size) + " bytes)");
    }
    Reader reader(data, size);
    if (!reader.detectByteOrder()) {
        return fail(error, "not a message catalogue: wrong magic number");
    }
    if (size < kHeaderSize) {
        return fail(error, "truncated catalogue header");
    }
    const std::uint32_t revision = reader.word(4);
    if (revision >> 16 > 1) {
        return fail(error, "unknown catalogue format revision " + std::to_string(revision >> 16));
    }
    const std::uint32_t count = reader.word(8);
    const std::uint64_t originals = reader.word(12);
    const std::uint64_t translations = reader.word(16);
    const std::uint64_t table_bytes = static_cast<std::uint64_t>(count) * 8;
    if (originals + table_bytes > size) {
        return fail(error, "the table of source texts lies outside the file");
    }
    if (translations + table_bytes > size) {
        return fail(error, "the table of translations lies outside the file");
    }

    // msgfmt writes every string once, so together they are never longer than
    // the file. Strings shared by many entries could make the copies (and the
    // time to make them) many times the file size; such a file is refused.
    std::uint64_t string_bytes = 0;
    std::unordered_map<std::string, std::string> entries;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::string_view original;
        std::string_view translation;
        if (!reader.string(originals, i, &original)) {
            return fail(error, "source text " + std::to_string(i) + " lies outside the file");
        }
        if (!reader.string(translations, i, &translation)) {
            return fail(error, "translation " + std::to_string(i) + " lies outside the file");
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

} // namespace stratavue::mo
