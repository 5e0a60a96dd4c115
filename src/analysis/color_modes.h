#pragma once

#include "app/source_text.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace stratavue {

// A colour mode of the PSD header, with every name the program gives it.
struct ColorMode {
    std::uint16_t number;
    const char* shown; // the window's text, a source text of the catalogues ("Duo Tone")
    const char* name; // Photoshop's own name, which the survey command also takes ("Duotone")
    const char* box; // the text of the Filters page's box for it; none when it has no box
    std::uint8_t planes; // colour planes a picture of the composite is made of; 0 for none
};

// Every mode with a name, the ones with a box on the Filters page first, in box
// order. Numbers 5 and 6 and anything above 9 are no mode.
inline constexpr ColorMode kColorModes[] = {
    { 3, N_("RGB"), "RGB", N_("RGB"), 3 },
    { 4, N_("CMYK"), "CMYK", N_("CMYK"), 4 },
    { 0, N_("Bitmap"), "Bitmap", N_("Bitmap"), 0 },
    { 1, N_("Grayscale"), "Grayscale", N_("Grayscale"), 1 },
    { 7, N_("Multi Channel"), "Multichannel", N_("Multi Channel"), 0 },
    { 8, N_("Duo Tone"), "Duotone", N_("Duotone"), 0 },
    { 2, N_("Indexed"), "Indexed", nullptr, 0 },
    { 9, N_("Color Lab"), "Lab", nullptr, 0 },
};

// The mode of a header number, or null for a number that is no mode.
constexpr const ColorMode* colorModeOf(std::uint16_t number)
{
    for (const ColorMode& mode : kColorModes) {
        if (mode.number == number)
            return &mode;
    }
    return nullptr;
}

// The modes that have a box on the Filters page, in box order.
constexpr std::size_t kFilterBoxCount = 6;

constexpr bool boxesComeFirst()
{
    std::size_t index = 0;
    for (const ColorMode& mode : kColorModes) {
        if ((mode.box != nullptr) != (index++ < kFilterBoxCount))
            return false;
    }
    return true;
}
static_assert(boxesComeFirst(), "the modes with a box come first, and only they have one");

constexpr std::array<int, kFilterBoxCount> filterBoxModes()
{
    std::array<int, kFilterBoxCount> modes {};
    for (std::size_t box = 0; box < kFilterBoxCount; ++box)
        modes[box] = kColorModes[box].number;
    return modes;
}

} // namespace stratavue
