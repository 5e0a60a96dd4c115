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

// The bytes of one document. Reads copy out, so whatever a source keeps in memory
// stays its own business and no caller can hold on to it. A source keeps some run of
// the document in memory (all of it, or a window); reads inside that run are copied
// right here, which spares a virtual call for each of the small fields a document's
// walk reads.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual std::uint64_t size() const = 0;

    // Copies the n bytes at offset to out. Callers keep offset + n within size().
    FetchStatus read(std::uint64_t offset, std::uint8_t* out, std::size_t n)
    {
        // offset + n cannot wrap: both stay within size(), far below 2^64.
        if (offset < m_held_start || offset + n > m_held_end)
            return fetch(offset, out, n);
        std::memcpy(out, m_held + (offset - m_held_start), n);
        return FetchStatus::Ok;
    }

protected:
    // Copies bytes that are not held, bringing them into memory as the source sees fit.
    virtual FetchStatus fetch(std::uint64_t offset, std::uint8_t* out, std::size_t n) = 0;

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
    const std::uint8_t* m_held = nullptr;
    std::uint64_t m_held_start = 0;
    std::uint64_t m_held_end = 0;
};

class MemorySource final : public ByteSource {
public:
    MemorySource(const std::uint8_t* data, std::size_t size) : m_size(size) { hold(data, 0, size); }

    std::uint64_t size() const override { return m_size; }

protected:
    // Everything is held from the start, so a miss means the bytes do not exist.
    FetchStatus fetch(std::uint64_t, std::uint8_t*, std::size_t) override
    {
        return FetchStatus::PastEnd;
    }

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
