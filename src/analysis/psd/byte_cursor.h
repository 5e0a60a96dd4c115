#pragma once

#include "analysis/psd/byte_source.h"
#include "core/byte_cursor.h"

#include <cstddef>
#include <cstdint>

namespace stratavue::psd::detail {

using stratavue::BasicCursor;
using stratavue::ByteCursor;
using stratavue::cursorOver;
using stratavue::Fault;
using stratavue::loadBigEndian;
using stratavue::loadBigEndianAt;
using stratavue::MemoryBytes;

// A document read through its source; each read copies, so nothing the cursor hands
// out points into the source's buffers.
class SourceBytes {
public:
    explicit SourceBytes(ByteSource& source) : m_source(&source) { }

    Fault copy(std::uint64_t offset, std::uint8_t* out, std::size_t n) const
    {
        return faultOf(m_source->read(offset, out, n));
    }

    template <typename Use> Fault lend(std::uint64_t offset, std::size_t n, Use use) const
    {
        return faultOf(m_source->lend(offset, n, use));
    }

    template <typename Use> bool lendHeld(std::uint64_t offset, std::size_t n, Use use) const
    {
        return m_source->lendHeld(offset, n, use);
    }

private:
    static Fault faultOf(FetchStatus status)
    {
        switch (status) {
        case FetchStatus::Ok:
            return Fault::None;
        case FetchStatus::PastEnd:
            return Fault::FileShrank;
        case FetchStatus::IoError:
            break;
        }
        return Fault::Io;
    }

    ByteSource* m_source;
};

// Walks the document itself, in order: the header, the section lengths, the layer
// records' fixed fields, the tagged blocks of the layer and mask section.
using SourceCursor = BasicCursor<SourceBytes>;

inline SourceCursor cursorOver(ByteSource& source)
{
    return SourceCursor(SourceBytes(source), 0, source.size(), true);
}

} // namespace stratavue::psd::detail
