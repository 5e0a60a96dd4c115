#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "analysis/psd/byte_source.h"
#include "platform/file.h"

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
    static constexpr std::size_t kFirstWindow = 4 * 1024;
    static constexpr std::size_t kJumpWindow = 16 * 1024;
    static constexpr std::size_t kLargestWindow = 1024 * 1024;

    FileSource() = default;
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;

    // On failure returns false and leaves a technical reason in error().
    bool open(const std::string& path)
    {
        if (!file_.open(path)) {
            error_ = file_.error();
            return false;
        }
        size_ = file_.size();
        return true;
    }

    const std::string& error() const { return error_; }

    std::uint64_t size() const override { return size_; }

    // Reads at least n bytes at offset, and up to a window's size when the file has them.
    FetchStatus load(std::uint64_t offset, std::size_t n) override
    {
        if (offset > size_ || n > size_ - offset)
            return FetchStatus::PastEnd;
        if (window_size_ == 0)
            window_size_ = kFirstWindow;
        else if (continuesHeld(offset))
            window_size_ = std::min(window_size_ * 4, kLargestWindow);
        else
            window_size_ = kJumpWindow;
        const std::uint64_t wanted = std::max<std::uint64_t>(n, window_size_);
        const std::size_t length = static_cast<std::size_t>(std::min(wanted, size_ - offset));
        // Every byte handed out is one pread wrote, so the buffer is left uninitialised:
        // clearing it for each document can cost more than parsing its records.
        if (length > capacity_) {
            hold(nullptr, 0, 0);
            window_.reset(new std::uint8_t[length]);
            capacity_ = length;
        }
        const std::optional<std::size_t> got = file_.readAt(offset, window_.get(), length);
        if (!got) {
            hold(nullptr, 0, 0);
            return FetchStatus::IoError;
        }
        const std::size_t done = *got;
        hold(window_.get(), offset, done);
        return done >= n ? FetchStatus::Ok : FetchStatus::PastEnd;
    }

private:
    platform::ReadOnlyFile file_;
    std::uint64_t size_ = 0;
    std::unique_ptr<std::uint8_t[]> window_;
    std::size_t capacity_ = 0;
    std::size_t window_size_ = 0; // what the last load asked for
    std::string error_;
};

} // namespace stratavue::psd::detail
