#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

// UTF-8 as the settings file and the PSD reader need it: layer names decoded
// from UTF-16 or a legacy code page are written with encode(), and text read
// from outside is accepted only when invalidAt() finds nothing wrong.
namespace stratavue::utf8 {

// The longest encoding of one code point.
constexpr std::size_t kMaxBytes = 4;

// Writes code_point (at most U+10FFFF) at out, which has room for kMaxBytes, and
// returns the position after it. Surrogates are the caller's business: decoders
// replace unpaired ones before they get here.
inline char* encode(std::uint32_t code_point, char* out)
{
    const auto put = [&out](std::uint32_t byte) { *out++ = static_cast<char>(byte); };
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
    return out;
}

inline void append(std::string& out, std::uint32_t code_point)
{
    char bytes[kMaxBytes];
    out.append(bytes, static_cast<std::size_t>(encode(code_point, bytes) - bytes));
}

// Whether the eight bytes at `bytes` are all ASCII.
inline bool asciiWord(const char* bytes)
{
    std::uint64_t word = 0;
    std::memcpy(&word, bytes, sizeof word);
    return (word & 0x8080808080808080) == 0;
}

// The length of the well-formed sequence that starts at text[i], a byte from 0x80
// up, or 0 where the bytes there break strict UTF-8: overlong forms, surrogates
// and code points past U+10FFFF are all refused, as Python's decoder (which wrote
// the settings files) and every Unicode-aware writer refuse them. The second
// byte's allowed range already rules those out, so nothing is decoded.
inline std::size_t sequenceAt(std::string_view text, std::size_t i)
{
    const unsigned lead = static_cast<unsigned char>(text[i]);
    std::size_t length = 0;
    unsigned low = 0x80;
    unsigned high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80; // below: overlong
        high = lead == 0xED ? 0x9F : 0xBF; // above: surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80; // below: overlong
        high = lead == 0xF4 ? 0x8F : 0xBF; // above: past U+10FFFF
    } else {
        return 0;
    }
    if (text.size() - i < length)
        return 0;
    const unsigned second = static_cast<unsigned char>(text[i + 1]);
    if (second < low || second > high)
        return 0;
    for (std::size_t k = 2; k < length; ++k) {
        if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
            return 0;
    }
    return length;
}

// Offset of the first byte that breaks strict UTF-8 (see sequenceAt), or npos.
inline std::size_t invalidAt(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size()) {
        // Paths and names are mostly ASCII: such runs are passed a word at a time.
        if (text.size() - i >= sizeof(std::uint64_t) && asciiWord(text.data() + i)) {
            i += sizeof(std::uint64_t);
            continue;
        }
        if (static_cast<unsigned char>(text[i]) < 0x80) {
            ++i;
            continue;
        }
        const std::size_t length = sequenceAt(text, i);
        if (length == 0)
            return i;
        i += length;
    }
    return std::string_view::npos;
}

inline bool isValid(std::string_view text)
{
    return invalidAt(text) == std::string_view::npos;
}

} // namespace stratavue::utf8
