#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace stratavue::platform {

// A regular file opened for reading only. Others may read, write, rename or
// delete it meanwhile (on Windows a document open in Photoshop stays readable).
class ReadOnlyFile final {
public:
    ReadOnlyFile() = default;
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;
    ~ReadOnlyFile();

    // How the file is going to be read. Scattered asks the system to read no
    // further ahead than each request: when every read waits for a disk or a
    // server, what it would read ahead of a reader that jumps is wasted transfer.
    enum class Reads { Ahead, Scattered };

    // path is UTF-8. On failure returns false and leaves a technical reason in
    // English in error(); anything but a regular file fails.
    bool open(const std::string& path, Reads reads = Reads::Ahead);
    const std::string& error() const { return m_error; }
    // After a failed open: nothing exists at path (a missing file, a missing
    // folder on the way, a dangling link), as opposed to something that cannot
    // be read.
    bool notFound() const { return m_not_found; }

    // The size when the file was opened.
    std::uint64_t size() const { return m_size; }
    // When the file was last written, in seconds since 1970-01-01 UTC, as it was
    // when opened; none when the system did not say.
    std::optional<std::int64_t> modified() const { return m_modified; }

    // Reads up to n bytes at offset into buffer; fewer only at the end of the
    // file. None on a read error.
    std::optional<std::size_t> readAt(std::uint64_t offset, void* buffer, std::size_t n);

private:
    std::intptr_t m_handle = -1; // a descriptor, or a Windows HANDLE
    std::uint64_t m_size = 0;
    std::optional<std::int64_t> m_modified;
    std::string m_error;
    bool m_not_found = false;
};

} // namespace stratavue::platform
