#pragma once

#include "analysis/psd/failure.h"
#include "analysis/psd_reader.h"

#include <cstddef>
#include <cstdint>

namespace stratavue::psd::detail {

constexpr std::size_t kHeaderSize = 26;

// Decodes the file header from the first `available` bytes of a file (all of the
// header when the file is at least that long) into `document`'s header fields and
// checks them against what Photoshop writes: signature, version, channel count, size
// for the version, depth. The layer reader and the preview reader both start here.
bool decodeHeader(
    const std::uint8_t* bytes, std::size_t available, Document& document, Failure& failure);

} // namespace stratavue::psd::detail
