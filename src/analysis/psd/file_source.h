#pragma once

#include "analysis/psd/byte_source.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace stratavue::psd::detail {

// A regular file opened for reading: the only place the reader talks to the
// operating system.
class DiskFile final {
public:
    DiskFile() = default;
    DiskFile(const DiskFile&) = delete;
    DiskFile& operator=(const DiskFile&) = delete;
    ~DiskFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }

    // Opens path; returns why that failed, or an empty text.
    std::string open(const std::string& path)
    {
        // O_NONBLOCK keeps a FIFO that happens to carry a document's name from
        // blocking the open; it is rejected as not a regular file just below.
        m_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (m_fd < 0)
            return std::string("cannot open the file: ") + std::strerror(errno);
        struct stat info { };
        if (::fstat(m_fd, &info) != 0)
            return std::string("cannot query the file: ") + std::strerror(errno);
        if (!S_ISREG(info.st_mode))
            return "not a regular file";
        m_size = static_cast<std::uint64_t>(info.st_size);
        return {};
    }

    std::uint64_t size() const { return m_size; }

    // Reads up to n bytes at offset into buffer; fewer only where the file ends.
    // Nothing when the disk reports an error.
    std::optional<std::size_t> readAt(std::uint64_t offset, std::uint8_t* buffer, std::size_t n)
    {
        if (offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()))
            return 0;
        std::size_t done = 0;
        while (done < n) {
            const ssize_t got
                = ::pread(m_fd, buffer + done, n - done, static_cast<off_t>(offset + done));
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                return std::nullopt;
            if (got == 0)
                break;
            done += static_cast<std::size_t>(got);
        }
        return done;
    }

private:
    int m_fd = -1;
    std::uint64_t m_size = 0;
};

// A document on disk, read through a window of recent bytes. Copying bytes out of the
// page cache is most of what reading a cached document costs, so windows start
// small: the first holds the header and the section lengths, and a read that jumps
// ahead (to the layer records, past the image resources' tens of kilobytes of
// thumbnail and XMP, or to a tagged block past a skipped one) takes a little more.
// Only reading on where the last window ended asks for four times more each time,
// so a document with thousands of records still takes only a few preads, while
// one with many large blocks to skip never reads more than a little of each.
class FileSource final : public ByteSource {
public:
    static constexpr std::size_t kFirstWindow = 4 * 1024;
    static constexpr std::size_t kJumpWindow = 16 * 1024;
    static constexpr std::size_t kLargestWindow = 1024 * 1024;

    // Returns why the file cannot be read, or an empty text.
    std::string open(const std::string& path) { return m_file.open(path); }

    std::uint64_t size() const override { return m_file.size(); }

protected:
    // Reads a window of at least the n bytes at offset, and up to the window's size
    // when the file has them, then copies the n bytes out of it.
    FetchStatus fetch(std::uint64_t offset, std::uint8_t* out, std::size_t n) override
    {
        if (offset > size() || n > size() - offset)
            return FetchStatus::PastEnd;
        if (m_window_size == 0)
            m_window_size = kFirstWindow;
        else if (continuesHeld(offset))
            m_window_size = std::min(m_window_size * 4, kLargestWindow);
        else
            m_window_size = kJumpWindow;
        const std::uint64_t wanted = std::max<std::uint64_t>(n, m_window_size);
        const auto length = static_cast<std::size_t>(std::min(wanted, size() - offset));
        hold(nullptr, 0, 0);
        // Every byte copied out is one pread wrote, so the window is left
        // uninitialised: clearing it for each document can cost more than parsing
        // its records.
        if (length > m_capacity) {
            m_window.reset(new std::uint8_t[length]);
            m_capacity = length;
        }
        const std::optional<std::size_t> got = m_file.readAt(offset, m_window.get(), length);
        if (!got)
            return FetchStatus::IoError;
        hold(m_window.get(), offset, *got);
        if (*got < n)
            return FetchStatus::PastEnd;
        std::memcpy(out, m_window.get(), n);
        return FetchStatus::Ok;
    }

private:
    DiskFile m_file;
    std::unique_ptr<std::uint8_t[]> m_window;
    std::size_t m_capacity = 0;
    std::size_t m_window_size = 0; // what the last load asked for
};

} // namespace stratavue::psd::detail
