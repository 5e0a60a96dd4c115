#pragma once

#include "analysis/psd/byte_cursor.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>

namespace stratavue::psd::detail {

using FourCC = std::array<char, 4>;

inline bool isFourCC(const FourCC& code, const char* text)
{
    return std::memcmp(code.data(), text, code.size()) == 0;
}

inline bool isBlockSignature(const FourCC& code)
{
    return isFourCC(code, "8BIM") || isFourCC(code, "8B64");
}

// Keys whose length field is 8 bytes wide in PSB. The published list misses cinf,
// lnkE and pths, which Photoshop writes that way too; the 8B64 signature is not a
// reliable sign on its own either, since Photoshop writes Lr16, LMsk and lnk2 wide
// under 8BIM.
inline bool hasWideLength(const FourCC& signature, const FourCC& key)
{
    // clang-format off
    static const char* const kWideKeys[] = {
        "LMsk", "Lr16", "Lr32", "Layr", "Mt16", "Mt32", "Mtrn", "Alph", "FMsk",
        "lnk2", "FEid", "FXid", "PxSD", "cinf", "lnkE", "pths", "lnk3", "extd",
        "extn", "artd", "FELS",
    };
    // clang-format on
    return isFourCC(signature, "8B64")
        || std::any_of(std::begin(kWideKeys), std::end(kWideKeys),
            [&key](const char* wide) { return isFourCC(key, wide); });
}

template <typename Cursor> bool readFourCC(Cursor& cursor, FourCC& out)
{
    return cursor.readBytes(reinterpret_cast<std::uint8_t*>(out.data()), out.size());
}

// Whether a tagged block's signature starts `offset` bytes ahead.
template <typename Cursor> bool blockStartsAt(Cursor& cursor, std::uint64_t offset)
{
    FourCC signature {};
    return cursor.peek(offset, reinterpret_cast<std::uint8_t*>(signature.data()), signature.size())
        && isBlockSignature(signature);
}

struct BlockHeader {
    FourCC signature {};
    FourCC key {};
    std::uint64_t length = 0;
};

// Reads signature, key and length, or nothing when they do not all fit. Records
// hold about ten blocks each, so the common 4-byte length is read in one go with
// the signature and key.
template <typename Cursor> bool readBlockHeader(Cursor& cursor, bool psb, BlockHeader& out)
{
    std::uint8_t head[16];
    if (!cursor.peek(0, head, 12))
        return false;
    std::memcpy(out.signature.data(), head, 4);
    std::memcpy(out.key.data(), head + 4, 4);
    if (psb && hasWideLength(out.signature, out.key)) {
        if (!cursor.readBytes(head, 16))
            return false;
        out.length = loadBigEndian<std::uint64_t>(head + 8);
        return true;
    }
    out.length = loadBigEndian<std::uint32_t>(head + 8);
    return cursor.skip(12);
}

} // namespace stratavue::psd::detail
