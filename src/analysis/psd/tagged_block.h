#pragma once

#include "analysis/psd/byte_cursor.h"
#include "analysis/psd/four_cc.h"

#include <cstdint>
#include <optional>

namespace stratavue::psd::detail {

// Whether a tagged block's signature starts `offset` bytes ahead.
template <typename Cursor> bool blockStartsAt(Cursor& cursor, std::uint64_t offset)
{
    std::uint8_t signature[4];
    return cursor.peek(offset, signature, sizeof signature)
        && isBlockSignature(loadBigEndian<std::uint32_t>(signature));
}

struct BlockHeader {
    std::uint32_t signature = 0;
    std::uint32_t key = 0;
    std::uint64_t length = 0;
};

enum class NextBlock {
    Found, // the header was read and the cursor stands at the block's data
    End, // the bytes ahead are no block: the blocks end here
    Damaged, // a block signature, but its header does not fit
};

// Reads the header of the block ahead in one look: a list of blocks ends where the
// bytes stop looking like one, and records hold about ten blocks each.
template <typename Cursor> NextBlock nextBlock(Cursor& cursor, bool psb, BlockHeader& out)
{
    std::uint8_t head[16];
    if (!cursor.peek(0, head, 4))
        return NextBlock::End;
    out.signature = loadBigEndian<std::uint32_t>(head);
    if (!isBlockSignature(out.signature))
        return NextBlock::End;
    // A failed read leaves its fault on the cursor, which names the damage.
    if (!cursor.peek(4, head + 4, 8))
        return NextBlock::Damaged;
    out.key = loadBigEndian<std::uint32_t>(head + 4);
    if (psb && hasWideLength(out.signature, out.key)) {
        if (!cursor.peek(12, head + 12, 4))
            return NextBlock::Damaged;
        out.length = loadBigEndian<std::uint64_t>(head + 8);
        cursor.skip(16);
    } else {
        out.length = loadBigEndian<std::uint32_t>(head + 8);
        cursor.skip(12);
    }
    return NextBlock::Found;
}

// The tagged blocks of bytes in memory (a layer record's extra data), walked in
// place. A record holds about ten blocks and a survey reads them all, so the walk
// keeps to plain offsets into the bytes a cursor covers, each checked against
// their end, and makes a cursor only for the blocks that are read.
class InPlaceBlocks final {
public:
    // The blocks from where `bytes` stands to its end.
    explicit InPlaceBlocks(const ByteCursor& bytes)
        : m_bytes(bytes)
        , m_size(static_cast<std::size_t>(bytes.remaining()))
        , m_data(m_bytes.view(0, m_size))
    {
    }

    // Moves to the block ahead and gives its key and length, or End where the bytes
    // stop looking like a block, or Damaged when its header or data does not fit.
    NextBlock next(bool psb, std::uint32_t& key, std::uint64_t& length)
    {
        if (!signatureAt(m_at))
            return NextBlock::End;
        const std::size_t left = m_size - m_at;
        if (left < 12)
            return NextBlock::Damaged;
        const std::uint8_t* head = m_data + m_at;
        key = loadBigEndian<std::uint32_t>(head + 4);
        std::size_t header = 12;
        if (psb && hasWideLength(loadBigEndian<std::uint32_t>(head), key)) {
            if (left < 16)
                return NextBlock::Damaged;
            length = loadBigEndian<std::uint64_t>(head + 8);
            header = 16;
        } else {
            length = loadBigEndian<std::uint32_t>(head + 8);
        }
        if (length > left - header)
            return NextBlock::Damaged;
        m_block = m_at + header;
        m_block_length = static_cast<std::size_t>(length);
        m_at = m_block + m_block_length;
        // Blocks in a record advance by their exact length: the pad Photoshop adds
        // is counted in it, and other writers pad to 2 or not at all. An odd length
        // followed by an uncounted pad byte is recognised by the signature after it.
        if (length % 2 == 1 && !signatureAt(m_at) && signatureAt(m_at + 1))
            ++m_at;
        return NextBlock::Found;
    }

    // The data of the block next() last found, exactly.
    ByteCursor data() const { return m_bytes.ahead(m_block, m_block_length); }

    // The number that the data of the block next() last found starts with, when
    // it holds one: the single fields that most blocks a record reads carry need
    // no cursor of their own.
    template <typename T> std::optional<T> leading() const
    {
        if (m_block_length < sizeof(T))
            return std::nullopt;
        return loadBigEndian<T>(m_data + m_block);
    }

private:
    // m_at never passes m_size by more than the one pad byte.
    bool signatureAt(std::size_t at) const
    {
        return at + 4 <= m_size && isBlockSignature(loadBigEndian<std::uint32_t>(m_data + at));
    }

    ByteCursor m_bytes;
    std::size_t m_size;
    const std::uint8_t* m_data; // the bytes m_bytes covers, in place
    std::size_t m_at = 0;
    std::size_t m_block = 0;
    std::size_t m_block_length = 0;
};

} // namespace stratavue::psd::detail
