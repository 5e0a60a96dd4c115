#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace stratavue::psd::detail {

enum class FetchStatus {
    Ok,
    PastEnd, // the source holds fewer bytes than asked for (a file that shrank while read)
    IoError,
};

// Random access to the bytes of one document. Callers keep offset + n within size().
class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual std::uint64_t size() const = 0;
    virtual FetchStatus fetch(std::uint64_t offset, std::uint8_t* out, std::size_t n) = 0;
};

class MemorySource final : public ByteSource {
public:
    MemorySource(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) { }

    std::uint64_t size() const override { return size_; }

    FetchStatus fetch(std::uint64_t offset, std::uint8_t* out, std::size_t n) override
    {
        if (offset > size_ || n > size_ - offset)
            return FetchStatus::PastEnd;
        if (n > 0)
            std::memcpy(out, data_ + offset, n);
        return FetchStatus::Ok;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
};

} // namespace stratavue::psd::detail
