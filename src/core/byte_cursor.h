#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

// Reading outside bytes through a cursor that checks every read against the range
// it covers: the PSD reader and the message catalogue's both read this way, and
// word what went wrong with the same function.
namespace stratavue {

// The big-endian number of type T that bytes starts with.
template <typename T> T loadBigEndian(const std::uint8_t* bytes)
{
    T value = 0;
    // Spelled out per width: the compiler keeps a loop here, and this runs for every
    // field of every PSD layer record.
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

// The big-endian number of type T at byte At of bytes, which the compiler checks to
// lie inside them.
template <typename T, std::size_t At, std::size_t N>
T loadBigEndianAt(const std::array<std::uint8_t, N>& bytes)
{
    static_assert(At + sizeof(T) <= N, "the number lies outside the bytes");
    return loadBigEndian<T>(bytes.data() + At);
}

// The little-endian number of type T that bytes starts with.
template <typename T> T loadLittleEndian(const std::uint8_t* bytes)
{
    T value = 0;
    for (std::size_t i = sizeof(T); i-- > 0;)
        value = static_cast<T>((value << 8) | bytes[i]);
    return value;
}

enum class ByteOrder { BigEndian, LittleEndian };

// Why the last read through a cursor failed.
enum class Fault {
    None,
    PastEnd, // the cursor's range ends before the bytes asked for
    Io, // the disk reported an error
    FileShrank, // the file holds fewer bytes than it did when it was opened
};

// Bytes in memory that a cursor borrows for its whole life.
class MemoryBytes {
public:
    explicit MemoryBytes(const std::uint8_t* data) : m_data(data) { }

    Fault copy(std::uint64_t offset, std::uint8_t* out, std::size_t n) const
    {
        std::memcpy(out, m_data + offset, n);
        return Fault::None;
    }

    const std::uint8_t* at(std::uint64_t offset) const { return m_data + offset; }

    template <typename Use> Fault lend(std::uint64_t offset, std::size_t, Use use) const
    {
        use(m_data + offset);
        return Fault::None;
    }

    template <typename Use> bool lendHeld(std::uint64_t offset, std::size_t, Use use) const
    {
        use(m_data + offset);
        return true;
    }

private:
    const std::uint8_t* m_data;
};

// A read position inside one declared range of bytes. Every read is checked against
// the range end first and consumes nothing when it fails, so a damaged length can
// never move a cursor outside the structure that holds it. A child covers exactly
// the bytes its parent declares for it.
template <typename Bytes> class BasicCursor {
public:
    // ends_at_file_end: the range stops where the file stops rather than where a
    // declared length says, so a read past it means the file is cut short.
    BasicCursor(Bytes bytes, std::uint64_t begin, std::uint64_t end, bool ends_at_file_end)
        : m_bytes(bytes), m_pos(begin), m_end(end), m_ends_at_file_end(ends_at_file_end)
    {
    }

    std::uint64_t remaining() const { return m_end - m_pos; }
    // Where the cursor stands, counted from the start of what its outermost parent
    // covers (the file, or the bytes in memory).
    std::uint64_t position() const { return m_pos; }
    bool endsAtFileEnd() const { return m_ends_at_file_end; }
    Fault fault() const { return m_fault; }

    bool skip(std::uint64_t n)
    {
        if (n > remaining())
            return failWith(Fault::PastEnd);
        m_pos += n;
        return true;
    }

    bool readBytes(std::uint8_t* out, std::size_t n)
    {
        if (!peek(0, out, n))
            return false;
        m_pos += n;
        return true;
    }

    // Copies n bytes that start `offset` bytes ahead, without moving.
    bool peek(std::uint64_t offset, std::uint8_t* out, std::size_t n)
    {
        if (offset > remaining() || n > remaining() - offset)
            return failWith(Fault::PastEnd);
        if (n == 0)
            return true;
        const Fault fault = m_bytes.copy(m_pos + offset, out, n);
        return fault == Fault::None || failWith(fault);
    }

    // The n bytes that start `offset` bytes ahead, in place and without moving, or
    // null when they are not all there. Only a cursor over memory has them in place,
    // and they last as long as the memory it borrows.
    const std::uint8_t* view(std::uint64_t offset, std::size_t n)
    {
        if (offset > remaining() || n > remaining() - offset) {
            failWith(Fault::PastEnd);
            return nullptr;
        }
        return m_bytes.at(m_pos + offset);
    }

    bool readU8(std::uint8_t& out) { return readBytes(&out, 1); }
    bool readU16(std::uint16_t& out) { return readNumber(out, ByteOrder::BigEndian); }
    bool readU32(std::uint32_t& out) { return readNumber(out, ByteOrder::BigEndian); }
    bool readU64(std::uint64_t& out) { return readNumber(out, ByteOrder::BigEndian); }
    // For formats written in either byte order.
    bool readU32(std::uint32_t& out, ByteOrder order) { return readNumber(out, order); }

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

    // Calls use(ByteCursor) over the next n bytes in memory, in place where the
    // bytes allow, and moves past them. The bytes last only while use runs.
    template <typename Use> bool readLent(std::size_t n, Use use);

    // Calls use(ByteCursor) over the rest of the range, without moving, when those
    // bytes are in memory already, and says whether it did. The bytes last only
    // while use runs.
    template <typename Use> bool lendRestIfHeld(Use use) const;

    // The next n bytes as a range of their own; this cursor moves past them.
    std::optional<BasicCursor> child(std::uint64_t n)
    {
        if (n > remaining()) {
            failWith(Fault::PastEnd);
            return std::nullopt;
        }
        BasicCursor inner(m_bytes, m_pos, m_pos + n, false);
        m_pos += n;
        return inner;
    }

    // The n bytes that start `offset` bytes ahead as a range of their own, without
    // moving; an empty range when they are not all there.
    BasicCursor ahead(std::uint64_t offset, std::uint64_t n) const
    {
        if (offset > remaining() || n > remaining() - offset)
            return BasicCursor(m_bytes, m_pos, m_pos, false);
        return BasicCursor(m_bytes, m_pos + offset, m_pos + offset + n, false);
    }

    // Like child(), except that a section this cursor's file cut short is kept as far
    // as the file goes: the layer records at the start of a PSD document's layer
    // section may all be there even though the channel data behind them is missing.
    std::optional<BasicCursor> section(std::uint64_t n)
    {
        if (n <= remaining() || !m_ends_at_file_end)
            return child(n);
        BasicCursor inner(m_bytes, m_pos, m_end, true);
        m_pos = m_end;
        return inner;
    }

private:
    template <typename T> bool readNumber(T& out, ByteOrder order)
    {
        std::uint8_t bytes[sizeof(T)];
        if (!readBytes(bytes, sizeof(T)))
            return false;
        out = order == ByteOrder::BigEndian ? loadBigEndian<T>(bytes) : loadLittleEndian<T>(bytes);
        return true;
    }

    bool failWith(Fault fault)
    {
        m_fault = fault;
        return false;
    }

    Bytes m_bytes;
    std::uint64_t m_pos;
    std::uint64_t m_end;
    bool m_ends_at_file_end;
    Fault m_fault = Fault::None;
};

// Parses bytes in memory, such as a PSD layer record's extra data once it has been
// copied out.
using ByteCursor = BasicCursor<MemoryBytes>;

// The size bytes at data as a range that a declared length gives.
inline ByteCursor cursorOver(const std::uint8_t* data, std::size_t size)
{
    return ByteCursor(MemoryBytes(data), 0, size, false);
}

// A whole file's bytes held in memory: a read past them means the file is cut short.
inline ByteCursor cursorOverFile(const std::uint8_t* data, std::size_t size)
{
    return ByteCursor(MemoryBytes(data), 0, size, true);
}

template <typename Bytes>
template <typename Use>
bool BasicCursor<Bytes>::readLent(std::size_t n, Use use)
{
    if (n > remaining())
        return failWith(Fault::PastEnd);
    const Fault fault
        = m_bytes.lend(m_pos, n, [&](const std::uint8_t* bytes) { use(cursorOver(bytes, n)); });
    if (fault != Fault::None)
        return failWith(fault);
    m_pos += n;
    return true;
}

template <typename Bytes>
template <typename Use>
bool BasicCursor<Bytes>::lendRestIfHeld(Use use) const
{
    const std::uint64_t n = remaining();
    return n <= SIZE_MAX
        && m_bytes.lendHeld(m_pos, static_cast<std::size_t>(n), [&](const std::uint8_t* bytes) {
               use(cursorOver(bytes, static_cast<std::size_t>(n)));
           });
}

// Why a read of `what` through `cursor` failed, in the words every reader gives it:
// past a range that ends where the file ends, the file is cut short; past a range
// that ends where a declared length says, a length inside that range lies.
template <typename Bytes>
std::string failedReadText(const BasicCursor<Bytes>& cursor, const std::string& what)
{
    switch (cursor.fault()) {
    case Fault::Io:
        return "read error in " + what;
    case Fault::FileShrank:
        return "file got shorter while reading " + what;
    case Fault::None:
    case Fault::PastEnd:
        break;
    }
    if (cursor.endsAtFileEnd())
        return "file ends inside " + what;
    return what + " runs past the end of the structure that holds it";
}

} // namespace stratavue
