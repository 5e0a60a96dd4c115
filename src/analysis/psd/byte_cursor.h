#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>

#include "analysis/psd/byte_source.h"

namespace stratavue::psd::detail {

// The big-endian number of type T that bytes starts with.
template <typename T> T loadBigEndian(const std::uint8_t* bytes)
{
    T value = 0;
    // Spelled out per width: the compiler keeps a loop here, and this runs for every
    // field of every layer record.
    if constexpr (sizeof(T) >= 8)
        value = static_cast<T>((std::uint64_t { loadBigEndian<std::uint32_t>(bytes) } << 32)
            | loadBigEndian<std::uint32_t>(bytes + 4));
    else if constexpr (sizeof(T) == 4)
        value = static_cast<T>((std::uint32_t { bytes[0] } << 24)
            | (std::uint32_t { bytes[1] } << 16) | (std::uint32_t { bytes[2] } << 8) | bytes[3]);
    else if constexpr (sizeof(T) == 2)
        value = static_cast<T>((bytes[0] << 8) | bytes[1]);
    else
        value = bytes[0];
    return value;
}

// A read position inside one byte range of a source. Every read is checked against
// the range end first and consumes nothing when it fails, so a damaged length can
// never move a cursor outside the structure that holds it.
class ByteCursor {
public:
    enum class Fault {
        None,
        PastEnd, // the range ends before the bytes asked for
        Io, // the source could not deliver bytes it holds
    };

    // ends_at_file_end: the range stops where the file stops rather than where a
    // declared length says, so a read past it means the file is cut short.
    ByteCursor(ByteSource& source, std::uint64_t begin, std::uint64_t end, bool ends_at_file_end)
        : source_(&source), pos_(begin), end_(end), ends_at_file_end_(ends_at_file_end)
    {
    }

    std::uint64_t position() const { return pos_; }
    std::uint64_t remaining() const { return end_ - pos_; }
    bool endsAtFileEnd() const { return ends_at_file_end_; }
    Fault fault() const { return fault_; }

    bool skip(std::uint64_t n)
    {
        if (n > remaining())
            return failWith(Fault::PastEnd);
        pos_ += n;
        return true;
    }

    bool readBytes(std::uint8_t* out, std::size_t n)
    {
        if (!peek(0, out, n))
            return false;
        pos_ += n;
        return true;
    }

    // Copies n bytes that start `offset` bytes ahead, without moving.
    bool peek(std::uint64_t offset, std::uint8_t* out, std::size_t n)
    {
        if (n == 0)
            return offset <= remaining() || failWith(Fault::PastEnd);
        const std::uint8_t* bytes = view(offset, n);
        if (bytes == nullptr)
            return false;
        std::memcpy(out, bytes, n);
        return true;
    }

    // The n bytes (n > 0) that start `offset` bytes ahead, in place and without moving;
    // null when they are not all there. The pointer lasts until the next read through
    // any cursor of the same source.
    const std::uint8_t* view(std::uint64_t offset, std::size_t n)
    {
        if (offset > remaining() || n > remaining() - offset) {
            failWith(Fault::PastEnd);
            return nullptr;
        }
        if (pinned_ != nullptr)
            return pinned_ + (pos_ + offset - pinned_origin_);
        if (const std::uint8_t* bytes = source_->held(pos_ + offset, n))
            return bytes;
        switch (source_->load(pos_ + offset, n)) {
        case FetchStatus::Ok:
            break;
        case FetchStatus::PastEnd:
            failWith(Fault::PastEnd);
            return nullptr;
        case FetchStatus::IoError:
            failWith(Fault::Io);
            return nullptr;
        }
        const std::uint8_t* bytes = source_->held(pos_ + offset, n);
        if (bytes == nullptr)
            failWith(Fault::PastEnd);
        return bytes;
    }

    bool readU8(std::uint8_t& out) { return readBytes(&out, 1); }
    bool readU16(std::uint16_t& out) { return readBigEndian(out); }
    bool readU32(std::uint32_t& out) { return readBigEndian(out); }
    bool readU64(std::uint64_t& out) { return readBigEndian(out); }

    bool readI16(std::int16_t& out)
    {
        std::uint16_t raw = 0;
        if (!readU16(raw))
            return false;
        out = static_cast<std::int16_t>(raw);
        return true;
    }

    // A length field that is 4 bytes wide in PSD and 8 bytes wide in PSB.
    bool readLength(bool wide, std::uint64_t& out)
    {
        if (wide)
            return readU64(out);
        std::uint32_t narrow = 0;
        if (!readU32(narrow))
            return false;
        out = narrow;
        return true;
    }

    // The next n bytes as a range of their own; this cursor moves past them.
    std::optional<ByteCursor> child(std::uint64_t n)
    {
        if (n > remaining()) {
            failWith(Fault::PastEnd);
            return std::nullopt;
        }
        ByteCursor inner(*source_, pos_, pos_ + n, false);
        inner.pinned_ = pinned_;
        inner.pinned_origin_ = pinned_origin_;
        pos_ += n;
        return inner;
    }

    // Like child(), and when the n bytes can be had in one piece (they are in memory, or
    // few enough to load), the inner cursor and its children read them in place without
    // asking the source again. A layer record's extra data is read this way, field by
    // field. The pinned bytes last only until the source loads again, so the inner
    // cursor must be done with before any other cursor of the source reads.
    std::optional<ByteCursor> pinnedChild(std::uint64_t n)
    {
        std::optional<ByteCursor> inner = child(n);
        if (!inner || n == 0 || inner->pinned_ != nullptr)
            return inner;
        const std::uint64_t begin = inner->pos_;
        const auto size = static_cast<std::size_t>(n);
        const std::uint8_t* bytes = source_->held(begin, size);
        if (bytes == nullptr && n <= kMaxPinnedLoad
            && source_->load(begin, size) == FetchStatus::Ok)
            bytes = source_->held(begin, size);
        inner->pinned_ = bytes;
        inner->pinned_origin_ = begin;
        return inner;
    }

    // Like child(), except that a section this cursor's file cut short is kept as far
    // as the file goes: the layer records at its start may all be there even though
    // the channel data behind them is missing.
    std::optional<ByteCursor> section(std::uint64_t n)
    {
        if (n <= remaining() || !ends_at_file_end_)
            return child(n);
        ByteCursor inner(*source_, pos_, end_, true);
        pos_ = end_;
        return inner;
    }

private:
    template <typename T> bool readBigEndian(T& out)
    {
        const std::uint8_t* bytes = view(0, sizeof(T));
        if (bytes == nullptr)
            return false;
        out = loadBigEndian<T>(bytes);
        pos_ += sizeof(T);
        return true;
    }

    bool failWith(Fault fault)
    {
        fault_ = fault;
        return false;
    }

    // A pinned child loads the rest of a small range at once rather than field by field;
    // a large one (rare, and mostly skipped) is read through the source as it goes.
    static constexpr std::uint64_t kMaxPinnedLoad = 64 * 1024;

    ByteSource* source_;
    std::uint64_t pos_;
    std::uint64_t end_;
    bool ends_at_file_end_;
    Fault fault_ = Fault::None;
    const std::uint8_t* pinned_ = nullptr; // the byte at pinned_origin_, when pinned
    std::uint64_t pinned_origin_ = 0;
};

} // namespace stratavue::psd::detail
