#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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
    friend class FileBatch;

    // Closes the file and forgets it, so that the object can open another.
    void reset();
#ifndef _WIN32
    // The parts of open() around the call that opens: a FileBatch opens many
    // files in one call and hands each result over here.
    void failedToOpen(int error);
    bool adopt(int descriptor, Reads reads);
    // Hands the descriptor over to be closed elsewhere.
    int release();
#endif

    std::intptr_t m_handle = -1; // a descriptor, or a Windows HANDLE
    std::uint64_t m_size = 0;
    std::optional<std::int64_t> m_modified;
    std::string m_error;
    bool m_not_found = false;
};

// Bytes a FileBatch read ahead, held by it until its next open() or close().
struct ReadAhead {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;

    bool empty() const { return size == 0; }
};

// Files opened and read a few at a time, by one thread. Where the system takes
// many requests in one call (io_uring on Linux), opening the files, reading the
// start of each and closing them again each cost one call into the system for all
// of them, rather than one for every file. On a cached tree a document costs a
// few such calls and copies a few kilobytes, so the calls themselves are much of
// the time. Elsewhere, or where the system refuses such a queue (a container's
// seccomp filter, a kernel built without it), the files are opened one by one and
// nothing is read ahead.
class FileBatch final {
public:
    FileBatch();
    ~FileBatch();
    FileBatch(const FileBatch&) = delete;
    FileBatch& operator=(const FileBatch&) = delete;

    // Closes the last batch's files, then opens each of paths as
    // ReadOnlyFile::open does (reading ahead) and reads up to head_bytes from
    // the start of each regular file it opened.
    void open(const std::vector<std::string>& paths, std::size_t head_bytes);
    // Closes the batch's files.
    void close();

    std::size_t size() const { return m_count; }
    // When false, file(at).error() says why it did not open.
    bool opened(std::size_t at) const { return m_entries[at].opened; }
    ReadOnlyFile& file(std::size_t at) { return m_entries[at].file; }
    // The bytes read from the start of file(at): head_bytes of them, or fewer
    // where the file ends; empty when nothing was read ahead.
    ReadAhead head(std::size_t at) const { return m_entries[at].head.bytes(); }

    // Asks for the length bytes at offset of file(at), which opened, to be read
    // together with all others asked for, by readAsked(). Then more(at) holds
    // them: length bytes, or fewer where the file ends; none when nothing could
    // be read ahead (no queue, or an error the reader is left to meet itself).
    void ask(std::size_t at, std::uint64_t offset, std::size_t length);
    void readAsked();
    ReadAhead more(std::size_t at) const { return m_entries[at].more.bytes(); }

private:
    // Bytes read ahead from a file. The buffer only grows, since zeroing a few
    // kilobytes for every document only to read over them is wasted work.
    struct Part {
        std::uint64_t offset = 0;
        std::size_t size = 0; // asked for, then read
        std::vector<std::uint8_t> buffer;

        void ask(std::uint64_t at, std::size_t length)
        {
            offset = at;
            size = length;
            if (buffer.size() < length)
                buffer.resize(length);
        }
        ReadAhead bytes() const { return { buffer.data(), size }; }
    };
    struct Entry {
        ReadOnlyFile file;
        bool opened = false;
        Part head;
        Part more;
    };
    struct Queue; // the system's queue of requests, where there is one
#ifndef _WIN32
    bool openRound(const std::vector<std::string>& paths, std::size_t first, std::size_t end,
        std::size_t head_bytes);
    bool readRound(Part Entry::*part, std::size_t first, std::size_t end);
    void giveUpQueue(const std::vector<std::string>& paths, std::size_t first, std::size_t end);
#endif

    std::deque<Entry> m_entries; // grown, never shrunk: its files are reused
    std::size_t m_count = 0;
    std::unique_ptr<Queue> m_queue;
    bool m_queue_refused = false;
};

// Writes bytes to the file at path (UTF-8), replacing what is there only once
// all of them are written: into a new file beside it, then renamed over it. On
// failure returns false with a technical reason in English in *error, and the
// file at path is as it was.
bool writeWholeFile(const std::string& path, std::string_view bytes, std::string* error);

} // namespace stratavue::platform
