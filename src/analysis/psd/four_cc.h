#pragma once

#include <cstdint>
#include <string>

namespace stratavue::psd::detail {

// A four-letter code of the format (a signature, a block key, a blend mode) as the
// big-endian number its bytes spell, so that codes compare as one integer and a
// switch can dispatch on them.
constexpr std::uint32_t fourCC(const char (&text)[5])
{
    return (std::uint32_t { static_cast<unsigned char>(text[0]) } << 24)
        | (std::uint32_t { static_cast<unsigned char>(text[1]) } << 16)
        | (std::uint32_t { static_cast<unsigned char>(text[2]) } << 8)
        | std::uint32_t { static_cast<unsigned char>(text[3]) };
}

// The four bytes of a code, as stored.
inline std::string fourCCText(std::uint32_t code)
{
    return { static_cast<char>(code >> 24), static_cast<char>((code >> 16) & 0xFF),
        static_cast<char>((code >> 8) & 0xFF), static_cast<char>(code & 0xFF) };
}

constexpr bool isBlockSignature(std::uint32_t signature)
{
    return signature == fourCC("8BIM") || signature == fourCC("8B64");
}

// Keys whose length field is 8 bytes wide in PSB. The published list misses cinf,
// lnkE and pths, which Photoshop writes that way too; the 8B64 signature is not a
// reliable sign on its own either, since Photoshop writes Lr16, LMsk and lnk2 wide
// under 8BIM.
constexpr bool hasWideLength(std::uint32_t signature, std::uint32_t key)
{
    if (signature == fourCC("8B64"))
        return true;
    switch (key) {
    case fourCC("LMsk"):
    case fourCC("Lr16"):
    case fourCC("Lr32"):
    case fourCC("Layr"):
    case fourCC("Mt16"):
    case fourCC("Mt32"):
    case fourCC("Mtrn"):
    case fourCC("Alph"):
    case fourCC("FMsk"):
    case fourCC("lnk2"):
    case fourCC("FEid"):
    case fourCC("FXid"):
    case fourCC("PxSD"):
    case fourCC("cinf"):
    case fourCC("lnkE"):
    case fourCC("pths"):
    case fourCC("lnk3"):
    case fourCC("extd"):
    case fourCC("extn"):
    case fourCC("artd"):
    case fourCC("FELS"):
        return true;
    default:
        return false;
    }
}

} // namespace stratavue::psd::detail
