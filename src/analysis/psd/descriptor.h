#pragma once

#include "analysis/psd/byte_cursor.h"
#include "analysis/psd/four_cc.h"
#include "analysis/psd/text_decoding.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Photoshop's descriptors ("action descriptors"): the typed key-value structures
// inside type layers, linked-file blocks and many others. Only a few top-level
// items are ever wanted, so values are walked past by their types, never built.
namespace stratavue::psd::detail::descriptor {

// Nesting Photoshop writes stays within a handful of levels; deeper is damage,
// and walking it would only cost stack.
constexpr int kMaxDepth = 32;

// A Unicode string: a count of UTF-16 units, then the units.
template <typename Cursor> std::optional<std::string> readUnicode(Cursor& cursor)
{
    std::uint32_t units = 0;
    if (!cursor.readU32(units) || units > cursor.remaining() / 2)
        return std::nullopt;
    std::vector<std::uint8_t> bytes(std::size_t { units } * 2);
    if (!cursor.readBytes(bytes.data(), bytes.size()))
        return std::nullopt;
    return utf16BigEndianToUtf8(bytes.data(), bytes.size());
}

template <typename Cursor> bool skipUnicode(Cursor& cursor)
{
    std::uint32_t units = 0;
    return cursor.readU32(units) && cursor.skip(std::uint64_t { units } * 2);
}

// A key or class ID: a length, and that many bytes, or four when the length is 0.
template <typename Cursor> std::optional<std::string> readKey(Cursor& cursor)
{
    std::uint32_t length = 0;
    if (!cursor.readU32(length))
        return std::nullopt;
    const std::uint64_t size = length == 0 ? 4 : length;
    if (size > cursor.remaining())
        return std::nullopt;
    std::string key(static_cast<std::size_t>(size), '\0');
    if (!cursor.readBytes(reinterpret_cast<std::uint8_t*>(key.data()), key.size()))
        return std::nullopt;
    return key;
}

template <typename Cursor> bool skipKey(Cursor& cursor)
{
    std::uint32_t length = 0;
    return cursor.readU32(length) && cursor.skip(length == 0 ? 4 : length);
}

template <typename Cursor> bool skipBody(Cursor& cursor, int depth);
template <typename Cursor> bool skipValue(Cursor& cursor, std::uint32_t type, int depth);

// A list of values, each with its type. Every value starts with its 4-byte type,
// so a count the bytes cannot hold ends the loop on the cursor, not on the count.
template <typename Cursor> bool skipList(Cursor& cursor, int depth)
{
    std::uint32_t count = 0;
    if (!cursor.readU32(count))
        return false;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t item = 0;
        if (!cursor.readU32(item) || !skipValue(cursor, item, depth + 1))
            return false;
    }
    return true;
}

// A reference: a list of items, each in one of the forms a reference takes.
template <typename Cursor> bool skipReference(Cursor& cursor)
{
    std::uint32_t count = 0;
    if (!cursor.readU32(count))
        return false;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t form = 0;
        if (!cursor.readU32(form))
            return false;
        bool ok = false;
        switch (form) {
        case fourCC("prop"):
            ok = skipUnicode(cursor) && skipKey(cursor) && skipKey(cursor);
            break;
        case fourCC("Clss"):
            ok = skipUnicode(cursor) && skipKey(cursor);
            break;
        case fourCC("Enmr"):
            ok = skipUnicode(cursor) && skipKey(cursor) && skipKey(cursor) && skipKey(cursor);
            break;
        case fourCC("rele"):
            ok = skipUnicode(cursor) && skipKey(cursor) && cursor.skip(4);
            break;
        case fourCC("Idnt"):
        case fourCC("indx"):
            ok = cursor.skip(4);
            break;
        case fourCC("name"):
            ok = skipUnicode(cursor) && skipKey(cursor) && skipUnicode(cursor);
            break;
        default:
            break;
        }
        if (!ok)
            return false;
    }
    return true;
}

// Moves past one value of the given type.
template <typename Cursor> bool skipValue(Cursor& cursor, std::uint32_t type, int depth)
{
    if (depth > kMaxDepth)
        return false;
    std::uint32_t count = 0;
    switch (type) {
    case fourCC("Objc"):
    case fourCC("GlbO"):
        return skipBody(cursor, depth + 1);
    case fourCC("ObAr"):
        return cursor.readU32(count) && skipBody(cursor, depth + 1);
    case fourCC("VlLs"):
        return skipList(cursor, depth);
    case fourCC("obj "):
        return skipReference(cursor);
    case fourCC("doub"):
    case fourCC("comp"):
        return cursor.skip(8);
    case fourCC("UntF"):
        return cursor.skip(12);
    case fourCC("UnFl"):
        return cursor.skip(4) && cursor.readU32(count) && cursor.skip(std::uint64_t { count } * 8);
    case fourCC("TEXT"):
        return skipUnicode(cursor);
    case fourCC("enum"):
        return skipKey(cursor) && skipKey(cursor);
    case fourCC("long"):
        return cursor.skip(4);
    case fourCC("bool"):
        return cursor.skip(1);
    case fourCC("type"):
    case fourCC("GlbC"):
        return skipUnicode(cursor) && skipKey(cursor);
    case fourCC("alis"):
    case fourCC("tdta"):
    case fourCC("Pth "):
        return cursor.readU32(count) && cursor.skip(count);
    default:
        return false;
    }
}

// Walks the items of a descriptor body (name, class ID, item count, items),
// calling visit(key, type, value) for each item at this level with a cursor that
// starts at its value. False when the descriptor is damaged; the items visited
// before stand.
template <typename Cursor, typename Visit> bool forEachItem(Cursor& cursor, Visit visit)
{
    std::uint32_t count = 0;
    if (!skipUnicode(cursor) || !skipKey(cursor) || !cursor.readU32(count))
        return false;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::optional<std::string> key = readKey(cursor);
        std::uint32_t type = 0;
        if (!key || !cursor.readU32(type))
            return false;
        visit(*key, type, Cursor(cursor));
        if (!skipValue(cursor, type, 1))
            return false;
    }
    return true;
}

template <typename Cursor> bool skipBody(Cursor& cursor, int depth)
{
    std::uint32_t count = 0;
    if (!skipUnicode(cursor) || !skipKey(cursor) || !cursor.readU32(count))
        return false;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t type = 0;
        if (!skipKey(cursor) || !cursor.readU32(type) || !skipValue(cursor, type, depth))
            return false;
    }
    return true;
}

} // namespace stratavue::psd::detail::descriptor
