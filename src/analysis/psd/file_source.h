#pragma once

#include "analysis/psd/byte_source.h"
#include "platform/file.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace stratavue::psd::detail {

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
    // Reads `file`, opened by open() or already open. Windows are read into
    // `window`, which outlives the source and is grown only when a read needs
    // more: a thread reading one document after another clears and allocates it
    // once, not for every document.
    FileSource(platform::ReadOnlyFile& file, std::vector<std::uint8_t>& window)
        : m_file(file), m_window(window)
    {
    }

    static constexpr std::size_t kFirstWindow = std::size_t { 4 } * 1024;
    // When every read waits, one more round trip costs far more than the bytes.
    static constexpr std::size_t kWaitingFirstWindow = std::size_t { 64 } * 1024;
    static constexpr std::size_t kJumpWindow = std::size_t { 16 } * 1024;
    static constexpr std::size_t kLargestWindow = std::size_t { 1024 } * 1024;

    // Returns why the file cannot be read, or an empty text.
    std::string open(const std::string& path, ReadAccess access = ReadAccess::Cached)
    {
        const bool waiting = access == ReadAccess::Waiting;
        if (!m_file.open(path,
                waiting ? platform::ReadOnlyFile::Reads::Scattered
                        : platform::ReadOnlyFile::Reads::Ahead))
            return m_file.error();
        m_first_window = waiting ? kWaitingFirstWindow : kFirstWindow;
        return {};
    }

    // For a file opened for cached reads whose first window, `head`, was read
    // already (kFirstWindow bytes, or fewer where the file ends): the source goes
    // on from it as if it had read it itself. An empty head reads as usual.
    void startWith(platform::ReadAhead head)
    {
        if (head.empty())
            return;
        m_window_size = m_first_window;
        hold(head.data, 0, head.size);
    }

    // A read the source would make: its window.
    struct Wanted {
        std::uint64_t offset = 0;
        std::size_t length = 0;
    };

    // For a first look at a document through bytes already held: the source
    // reads nothing, and its first read is noted (wanted()) and fails instead.
    void readNothing() { m_read_nothing = true; }
    const std::optional<Wanted>& wanted() const { return m_wanted; }

    // Bytes read elsewhere for the read a first look wanted: the source takes
    // them (the bytes there, fewer where the file ends) for that read when it
    // comes to ask for exactly that window. Empty bytes are not taken.
    void readAhead(const Wanted& wanted, platform::ReadAhead bytes)
    {
        if (!bytes.empty()) {
            m_ahead = wanted;
            m_ahead_bytes = bytes;
        }
    }

    std::uint64_t size() const override { return m_file.size(); }
    std::optional<std::int64_t> modified() const { return m_file.modified(); }

protected:
    // Reads a window of at least the n bytes at offset, and up to the window's size
    // when the file has them.
    FetchStatus fetch(std::uint64_t offset, std::size_t n) override
    {
        if (offset > size() || n > size() - offset)
            return FetchStatus::PastEnd;
        if (m_window_size == 0)
            m_window_size = m_first_window;
        else if (continuesHeld(offset))
            m_window_size = std::min(m_window_size * 4, kLargestWindow);
        else
            m_window_size = kJumpWindow;
        const std::uint64_t wanted = std::max<std::uint64_t>(n, m_window_size);
        const auto length = static_cast<std::size_t>(std::min(wanted, size() - offset));
        hold(nullptr, 0, 0);
        if (m_ahead && m_ahead->offset == offset && m_ahead->length == length) {
            m_ahead.reset();
            hold(m_ahead_bytes.data, offset, m_ahead_bytes.size);
            return m_ahead_bytes.size < n ? FetchStatus::PastEnd : FetchStatus::Ok;
        }
        if (m_read_nothing) {
            if (!m_wanted)
                m_wanted = Wanted { offset, length };
            return FetchStatus::IoError;
        }
        if (length > m_window.size())
            m_window.resize(length);
        const std::optional<std::size_t> got = m_file.readAt(offset, m_window.data(), length);
        if (!got)
            return FetchStatus::IoError;
        hold(m_window.data(), offset, *got);
        return *got < n ? FetchStatus::PastEnd : FetchStatus::Ok;
    }

private:
    platform::ReadOnlyFile& m_file;
    std::size_t m_first_window = kFirstWindow;
    std::vector<std::uint8_t>& m_window;
    std::size_t m_window_size = 0; // what the last load asked for
    bool m_read_nothing = false;
    std::optional<Wanted> m_wanted;
    std::optional<Wanted> m_ahead;
    platform::ReadAhead m_ahead_bytes;
};

} // namespace stratavue::psd::detail
