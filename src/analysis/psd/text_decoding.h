#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace stratavue::psd::detail {

inline void appendUtf8(std::string& out, std::uint32_t code_point)
{
    if (code_point < 0x80) {
        out += static_cast<char>(code_point);
    } else if (code_point < 0x800) {
        out += static_cast<char>(0xC0 | (code_point >> 6));
        out += static_cast<char>(0x80 | (code_point & 0x3F));
    } else if (code_point < 0x10000) {
        out += static_cast<char>(0xE0 | (code_point >> 12));
        out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code_point & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code_point >> 18));
        out += static_cast<char>(0x80 | ((code_point >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code_point & 0x3F));
    }
}

constexpr std::uint32_t kReplacementCharacter = 0xFFFD;

// `luni` text: UTF-16BE code units. Photoshop often counts a terminating U+0000 in
// the length; that one is not part of the name.
inline std::string utf16BigEndianToUtf8(const std::uint8_t* bytes, std::size_t size)
{
    std::size_t units = size / 2;
    auto unit = [bytes](std::size_t i) {
        return static_cast<std::uint32_t>((bytes[2 * i] << 8) | bytes[2 * i + 1]);
    };
    if (units > 0 && unit(units - 1) == 0)
        --units;
    // Each unit takes at most 3 bytes of UTF-8 (a surrogate pair 4 for two units), so
    // the text is written in place and trimmed to its length afterwards.
    std::string out(units * 3, '\0');
    char* end = out.data();
    auto put = [&end](std::uint32_t byte) { *end++ = static_cast<char>(byte); };
    for (std::size_t i = 0; i < units; ++i) {
        std::uint32_t code_point = unit(i);
        const bool high = code_point >= 0xD800 && code_point <= 0xDBFF;
        const bool low = code_point >= 0xDC00 && code_point <= 0xDFFF;
        if (high && i + 1 < units && unit(i + 1) >= 0xDC00 && unit(i + 1) <= 0xDFFF) {
            code_point = 0x10000 + ((code_point - 0xD800) << 10) + (unit(i + 1) - 0xDC00);
            ++i;
        } else if (high || low) {
            code_point = kReplacementCharacter;
        }
        if (code_point < 0x80) {
            put(code_point);
        } else if (code_point < 0x800) {
            put(0xC0 | (code_point >> 6));
            put(0x80 | (code_point & 0x3F));
        } else if (code_point < 0x10000) {
            put(0xE0 | (code_point >> 12));
            put(0x80 | ((code_point >> 6) & 0x3F));
            put(0x80 | (code_point & 0x3F));
        } else {
            put(0xF0 | (code_point >> 18));
            put(0x80 | ((code_point >> 12) & 0x3F));
            put(0x80 | ((code_point >> 6) & 0x3F));
            put(0x80 | (code_point & 0x3F));
        }
    }
    out.resize(static_cast<std::size_t>(end - out.data()));
    return out;
}

inline std::string utf16BigEndianToUtf8(const std::string& bytes)
{
    return utf16BigEndianToUtf8(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
inline bool isValidUtf8(const std::string& text)
{
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = 0;
        std::uint32_t min_value = 0;
        std::uint32_t value = 0;
        if (lead < 0x80) {
            ++i;
            continue;
        }
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            min_value = 0x80;
            value = lead & 0x1Fu;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            min_value = 0x800;
            value = lead & 0x0Fu;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            min_value = 0x10000;
            value = lead & 0x07u;
        } else {
            return false;
        }
        if (length > text.size() - i)
            return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            value = (value << 6) | (next & 0x3Fu);
        }
        if (value < min_value || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}

// The legacy Pascal name's encoding is recorded nowhere. GIMP and ImageMagick write
// UTF-8, and text in a single-byte code page that uses any byte above 0x7F is almost
// never valid UTF-8, so a validity test tells those apart reliably. Everything else
// is read as Windows-1252, the code page of most Western Windows installs (where most
// documents without a `luni` name come from); its five unassigned bytes become U+FFFD.
// Photoshop itself always writes `luni`, so this fallback rarely decides a name.
inline std::string legacyNameToUtf8(const std::string& bytes)
{
    if (isValidUtf8(bytes))
        return bytes;
    // clang-format off
    static constexpr std::uint16_t kHighControlRange[32] = {
        0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
        0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD,
        0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
        0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178,
    };
    // clang-format on
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x80 && byte < 0xA0)
            appendUtf8(out, kHighControlRange[byte - 0x80]);
        else
            appendUtf8(out, byte);
    }
    return out;
}

} // namespace stratavue::psd::detail
