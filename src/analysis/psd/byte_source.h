#pragma once

#include "analysis/psd_reader.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace stratavue::psd::detail {

enum class FetchStatus {
    Ok,
    PastEnd, // the source holds fewer bytes than asked for (a file that shrank while read)
    IoError,
};

// The bytes of one document. A source keeps some run of the document in memory
// (all of it, or a window); reads inside that run are copied right here, which
// spares a virtual call for each of the small fields a document's walk reads.
// Reads copy out, so whatever a source keeps stays its own business; the one way
// to reach its memory is lend(), for exactly as long as the borrower runs.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual std::uint64_t size() const = 0;

    // Copies the n bytes at offset to out. Callers keep offset + n within size().
    FetchStatus read(std::uint64_t offset, std::uint8_t* out, std::size_t n)
    {
        // offset + n cannot wrap: both stay within size(), far below 2^64.
        if (!holds(offset, n)) {
            const FetchStatus status = load(offset, n);
            if (status != FetchStatus::Ok)
                return status;
        }
        std::memcpy(out, m_held + (offset - m_held_start), n);
        return FetchStatus::Ok;
    }

    // Calls use(bytes) with the n bytes at offset in place, bringing them into
    // memory first. A layer record's tagged blocks are parsed this way instead of
    // being copied out. While they are lent the source loads nothing else, so they
    // cannot move under their borrower: a read that would need a load meanwhile
    // fails. Callers keep offset + n within size().
    template <typename Use> FetchStatus lend(std::uint64_t offset, std::size_t n, Use use)
    {
        if (!holds(offset, n)) {
            const FetchStatus status = load(offset, n);
            if (status != FetchStatus::Ok)
                return status;
        }
        useHeld(offset, use);
        return FetchStatus::Ok;
    }

    // Calls use(bytes) with the n bytes at offset in place when they are in memory
    // already, and says whether it did. It never loads: for a walk over a run of
    // bytes that the first read has most likely brought in, such as the image
    // resources, which would be wasted reading in full when they are not.
    template <typename Use> bool lendHeld(std::uint64_t offset, std::size_t n, Use use)
    {
        if (!holds(offset, n))
            return false;
        useHeld(offset, use);
        return true;
    }

protected:
    // Brings bytes that are not held into memory as the source sees fit, holding
    // at least the n bytes at offset afterwards (hold()), unless it fails.
    virtual FetchStatus fetch(std::uint64_t offset, std::size_t n) = 0;

    // Whether a read at offset goes on from the held bytes: it starts inside them or
    // right where they end.
    bool continuesHeld(std::uint64_t offset) const
    {
        return m_held != nullptr && offset >= m_held_start && offset <= m_held_end;
    }

    // The bytes at start..start + size are in memory at bytes from now on.
    void hold(const std::uint8_t* bytes, std::uint64_t start, std::size_t size)
    {
        m_held = bytes;
        m_held_start = start;
        m_held_end = bytes == nullptr ? start : start + size;
    }

private:
    bool holds(std::uint64_t offset, std::size_t n) const
    {
        return offset >= m_held_start && offset + n <= m_held_end;
    }

    // Lends held bytes; a lend inside another leaves the outer one in force.
    template <typename Use> void useHeld(std::uint64_t offset, Use use)
    {
        const bool lent = m_lent;
        m_lent = true;
        use(m_held + (offset - m_held_start));
        m_lent = lent;
    }

    FetchStatus load(std::uint64_t offset, std::size_t n)
    {
        if (m_lent)
            return FetchStatus::IoError;
        return fetch(offset, n);
    }

    const std::uint8_t* m_held = nullptr;
    std::uint64_t m_held_start = 0;
    std::uint64_t m_held_end = 0;
    bool m_lent = false;
};

class MemorySource final : public ByteSource {
public:
    MemorySource(const std::uint8_t* data, std::size_t size) : m_size(size) { hold(data, 0, size); }

    std::uint64_t size() const override { return m_size; }

protected:
    // Everything is held from the start, so a miss means the bytes do not exist.
    FetchStatus fetch(std::uint64_t, std::size_t) override { return FetchStatus::PastEnd; }

private:
    std::size_t m_size;
};

// Reads the document the source holds; readFile and readBytes come here, and tests
// hand it sources that fail on purpose.
ReadResult readDocument(ByteSource& source, ReadBuffers& buffers);

inline ReadResult readDocument(ByteSource& source)
{
    ReadBuffers buffers;
    return readDocument(source, buffers);
}

} // namespace stratavue::psd::detail
