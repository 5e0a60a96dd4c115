#pragma once

#include <cstddef>
#include <cstdint>

namespace stratavue::psd::detail {

enum class FetchStatus {
    Ok,
    PastEnd, // the source holds fewer bytes than asked for (a file that shrank while read)
    IoError,
};

// Random access to the bytes of one document. Callers keep offset + n within size().
// A source keeps some run of the document in memory (all of it, or a window); bytes
// inside that run are read in place, which spares a virtual call and a copy for each
// of the many small fields a layer record is made of.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual std::uint64_t size() const = 0;

    // Brings at least the n bytes at offset into memory, so held() finds them.
    virtual FetchStatus load(std::uint64_t offset, std::size_t n) = 0;

    // The n bytes at offset when they are in memory already, else null. The pointer
    // stays valid until the next load().
    const std::uint8_t* held(std::uint64_t offset, std::size_t n) const
    {
        // offset + n cannot wrap: both stay within size(), far below 2^64.
        if (offset < held_start_ || offset + n > held_end_ || held_bytes_ == nullptr)
            return nullptr;
        return held_bytes_ + (offset - held_start_);
    }

protected:
    // Whether a read at offset goes on from the held bytes: it starts inside them or
    // right where they end.
    bool continuesHeld(std::uint64_t offset) const
    {
        return held_bytes_ != nullptr && offset >= held_start_ && offset <= held_end_;
    }

    void hold(const std::uint8_t* bytes, std::uint64_t start, std::size_t size)
    {
        held_bytes_ = bytes;
        held_start_ = start;
        held_end_ = bytes == nullptr ? start : start + size;
    }

private:
    const std::uint8_t* held_bytes_ = nullptr;
    std::uint64_t held_start_ = 0;
    std::uint64_t held_end_ = 0;
};

class MemorySource final : public ByteSource {
public:
    MemorySource(const std::uint8_t* data, std::size_t size) : size_(size) { hold(data, 0, size); }

    std::uint64_t size() const override { return size_; }

    // Everything is held from the start, so a miss means the bytes do not exist.
    FetchStatus load(std::uint64_t, std::size_t) override { return FetchStatus::PastEnd; }

private:
    std::size_t size_;
};

} // namespace stratavue::psd::detail
