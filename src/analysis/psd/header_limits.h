#pragma once

#include <cstddef>
#include <cstdint>

namespace stratavue::psd::detail {

// The file header's size and the largest values Photoshop writes into it: the
// layer reader and the preview reader both refuse a header beyond these.
constexpr std::size_t kHeaderSize = 26;
constexpr std::uint16_t kMaxChannels = 56;
constexpr std::uint32_t kMaxPsdSide = 30000;
constexpr std::uint32_t kMaxPsbSide = 300000;

} // namespace stratavue::psd::detail
