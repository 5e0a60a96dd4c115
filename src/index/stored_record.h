#pragma once

#include "analysis/psd_reader.h"

#include <cstdint>
#include <string>
#include <string_view>

// How the survey index keeps what a read found: one document's result as
// bytes, and a folder's documents as one record of entries.
namespace stratavue::index {

// The parts of a read that its options ask for, as bits: a result read with
// some parts serves a read that asks for fewer.
enum ReadPart : std::uint8_t {
    kDetailsPart = 1 << 0,
    kTreePart = 1 << 1,
    kFontsPart = 1 << 2,
    kLinksPart = 1 << 3,
};
std::uint8_t readParts(const psd::ReadOptions& options);

// Whether a result read with the parts stored is what a read with the parts
// wanted gives, once narrowed: a document read whole serves a read of fewer
// parts, but one that could not be read only a read of the same parts, since
// a part not read cannot fail.
bool serves(std::uint8_t stored, std::uint8_t wanted, bool read_ok);

// Appends the result's bytes to out.
void encodeResult(const psd::ReadResult& result, std::string& out);
// The result of bytes from encodeResult; false when they are damaged.
bool decodeResult(std::string_view bytes, psd::ReadResult& result);

// Makes a result that a read with more parts gave what a read with the parts
// wanted gives, and looks for its linked files again as they are now beside
// the document at path: whether they are there changes without the document.
void narrowResult(psd::ReadResult& result, std::uint8_t wanted, const std::string& path);

// One document of a folder's record.
struct StoredEntry {
    std::string_view name; // the file name's bytes
    std::uint64_t size = 0;
    std::int64_t modified_ns = 0;
    std::uint64_t device = 0;
    std::uint64_t file_id = 0;
    std::uint8_t parts = 0; // ReadPart bits the result was read with
    // Whether size and time tell the file's changes: false when the file was
    // written so shortly before it was read that another write within the
    // same tick of the file system's clock would keep both.
    bool settled = false;
    std::string_view result; // encodeResult's bytes
    std::string_view bytes; // the whole entry, to be stored again as it is
};

// Appends an entry to a folder's record.
void encodeEntry(const StoredEntry& entry, std::string& out);
// Takes the next entry from the front of record; false when it is damaged.
bool decodeEntry(std::string_view& record, StoredEntry& entry);

// The checksum stored beside a folder's record, which a damaged record fails.
std::uint64_t checksumOf(std::string_view bytes);

} // namespace stratavue::index
