#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace stratavue::psd::detail {

// The fonts a type layer's runs of text are set in, in the order the runs first
// use them, from the layer's engine data (the PostScript-like text inside its
// TySh descriptor): each run's style sheet names a font of the resources' font
// set, or else the normal style sheet's does. Empty when the data is damaged.
std::vector<std::string> fontsOfEngineData(const std::uint8_t* data, std::size_t size);

} // namespace stratavue::psd::detail
