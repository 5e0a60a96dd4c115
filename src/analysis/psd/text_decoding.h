#pragma once

#include "core/utf8.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace stratavue::psd::detail {

constexpr std::uint32_t kReplacementCharacter = 0xFFFD;

// `luni` text: UTF-16BE code units. Photoshop often counts a terminating U+0000 in
// the length; that one is not part of the name. How many units of size bytes
// make the text.
inline std::size_t utf16TextUnits(const std::uint8_t* bytes, std::size_t size)
{
    std::size_t units = size / 2;
    if (units > 0 && bytes[2 * units - 2] == 0 && bytes[2 * units - 1] == 0)
        --units;
    return units;
}

// Writes the UTF-8 of `units` UTF-16BE code units to out, which has room for
// three bytes a unit (a surrogate pair takes four for its two), and gives the end.
// An unpaired surrogate becomes U+FFFD.
inline char* writeUtf16BigEndianAsUtf8(const std::uint8_t* bytes, std::size_t units, char* out)
{
    auto unit = [bytes](std::size_t i) {
        return static_cast<std::uint32_t>((bytes[2 * i] << 8) | bytes[2 * i + 1]);
    };
    for (std::size_t i = 0; i < units; ++i) {
        std::uint32_t code_point = unit(i);
        if (code_point < 0x80) {
            *out++ = static_cast<char>(code_point);
            continue;
        }
        const bool high = code_point >= 0xD800 && code_point <= 0xDBFF;
        const bool low = code_point >= 0xDC00 && code_point <= 0xDFFF;
        if (high && i + 1 < units && unit(i + 1) >= 0xDC00 && unit(i + 1) <= 0xDFFF) {
            code_point = 0x10000 + ((code_point - 0xD800) << 10) + (unit(i + 1) - 0xDC00);
            ++i;
        } else if (high || low) {
            code_point = kReplacementCharacter;
        }
        out = utf8::encode(code_point, out);
    }
    return out;
}

inline std::string utf16BigEndianToUtf8(const std::uint8_t* bytes, std::size_t size)
{
    const std::size_t units = utf16TextUnits(bytes, size);
    // Names are short, so the text is written on the stack and the string made once
    // at its length: most names then fit in the string itself, with no allocation.
    constexpr std::size_t kStackUnits = 256;
    if (units <= kStackUnits) {
        char stack[kStackUnits * 3];
        return std::string(stack, writeUtf16BigEndianAsUtf8(bytes, units, stack));
    }
    std::string text(units * 3, '\0');
    text.resize(static_cast<std::size_t>(
        writeUtf16BigEndianAsUtf8(bytes, units, text.data()) - text.data()));
    return text;
}

// The same, added to the end of out.
inline void appendUtf16BigEndianAsUtf8(
    std::string& out, const std::uint8_t* bytes, std::size_t size)
{
    const std::size_t units = utf16TextUnits(bytes, size);
    const std::size_t start = out.size();
    out.resize(start + units * 3);
    out.resize(static_cast<std::size_t>(
        writeUtf16BigEndianAsUtf8(bytes, units, out.data() + start) - out.data()));
}

inline std::string utf16BigEndianToUtf8(const std::string& bytes)
{
    return utf16BigEndianToUtf8(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

// The legacy Pascal name's encoding is recorded nowhere. GIMP and ImageMagick write
// UTF-8, and text in a single-byte code page that uses any byte above 0x7F is almost
// never valid UTF-8, so a validity test tells those apart reliably. Everything else
// is read as Windows-1252, the code page of most Western Windows installs (where most
// documents without a `luni` name come from); its five unassigned bytes become U+FFFD.
// Photoshop itself always writes `luni`, so this fallback rarely decides a name.
inline void appendLegacyName(std::string& out, std::string_view bytes);

inline std::string legacyNameToUtf8(const std::string& bytes)
{
    if (utf8::isValid(bytes))
        return bytes;
    std::string out;
    appendLegacyName(out, bytes);
    return out;
}

// The same, added to the end of out.
inline void appendLegacyName(std::string& out, std::string_view bytes)
{
    if (utf8::isValid(bytes)) {
        out += bytes;
        return;
    }
    // clang-format off
    static constexpr std::uint16_t kHighControlRange[32] = {
        0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
        0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD,
        0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
        0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178,
    };
    // clang-format on
    out.reserve(out.size() + bytes.size() * 2);
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x80 && byte < 0xA0)
            utf8::append(out, kHighControlRange[byte - 0x80]);
        else
            utf8::append(out, byte);
    }
}

} // namespace stratavue::psd::detail
