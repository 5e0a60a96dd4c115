#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace stratavue::mo {

// A GNU gettext MO catalogue held in memory: source text -> translation.
class Catalog {
public:
    Catalog() = default; // the identity: no entries

    // Parses MO bytes (either byte order, format revisions 0 and 1) and replaces
    // the entries. Returns false, leaves the entries as they were and fills
    // *error (English, when not null) when the bytes are no readable catalogue.
    // Keys are the source texts up to their first NUL (a plural entry is found
    // by its msgid and answers with its first form); the header entry and
    // entries with an empty translation are left out.
    bool load(const std::uint8_t* data, std::size_t size, std::string* error);

    // The translation of source, or source itself when the catalogue lacks it.
    // The empty text is answered with itself, never with the catalogue header.
    // The view points into the catalogue (valid until it is loaded again or
    // destroyed) or is source itself (valid as long as the caller's text).
    std::string_view translate(std::string_view source) const;

    std::size_t size() const { return m_entries.size(); }

private:
    std::unordered_map<std::string, std::string> m_entries;
};

enum class LoadStatus { Loaded, Absent, Invalid };

// Loads the catalogue file at path (UTF-8, as the platform layer takes paths;
// in the program's layout "<locales>/<language>/LC_MESSAGES/<domain>.mo"). A
// path where nothing exists (a missing file or folder, a dangling link) gives
// Absent and leaves the catalogue untouched. Anything else that is no readable
// catalogue (a folder or other non-regular file, a file that cannot be opened
// or read, one larger than 64 MiB, damaged contents) gives Invalid with an
// English reason in *error.
LoadStatus loadCatalogFile(const std::string& path, Catalog* catalog, std::string* error);

// text with each %1 to %9 replaced by that argument, in one pass, so that an
// argument holding "%2" stays as it is; a number with no argument stays too.
std::string fillArguments(std::string_view text, const std::vector<std::string>& arguments);

} // namespace stratavue::mo
