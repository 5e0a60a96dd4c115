#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "analysis/psd/byte_source.h"

namespace stratavue::psd::detail {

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

    bool readString(std::size_t n, std::string& out)
    {
        if (n > remaining())
            return failWith(Fault::PastEnd);
        std::string bytes(n, '\0');
        if (!readBytes(reinterpret_cast<std::uint8_t*>(bytes.data()), n))
            return false;
        out = std::move(bytes);
        return true;
    }

    // Copies n bytes that start `offset` bytes ahead, without moving.
    bool peek(std::uint64_t offset, std::uint8_t* out, std::size_t n)
    {
        if (offset > remaining() || n > remaining() - offset)
            return failWith(Fault::PastEnd);
        switch (source_->fetch(pos_ + offset, out, n)) {
        case FetchStatus::Ok:
            return true;
        case FetchStatus::PastEnd:
            return failWith(Fault::PastEnd);
        case FetchStatus::IoError:
            break;
        }
        return failWith(Fault::Io);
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
        pos_ += n;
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
        std::uint8_t bytes[sizeof(T)];
        if (!readBytes(bytes, sizeof(T)))
            return false;
        T value = 0;
        for (std::uint8_t byte : bytes)
            value = static_cast<T>((value << 8) | byte);
        out = value;
        return true;
    }

    bool failWith(Fault fault)
    {
        fault_ = fault;
        return false;
    }

    ByteSource* source_;
    std::uint64_t pos_;
    std::uint64_t end_;
    bool ends_at_file_end_;
    Fault fault_ = Fault::None;
};

} // namespace stratavue::psd::detail
