#pragma once

#include "psd_writer.h"

#include <QColor>

#include <cstdint>
#include <vector>

// Documents whose pictures a test knows: a thumbnail or a composite of one flat
// colour, and the resource that says no real composite is stored.
namespace stratavue::testing {

// A thumbnail resource (1036, or Photoshop 4's 1033) holding a JPEG of one
// flat colour, laid out as Photoshop lays it out.
ImageResourceSpec flatThumbnail(std::uint16_t id, int width, int height, QColor color);

// A document of one flat colour in its composite only, given as one sample per
// channel, RLE-compressed.
PsdSpec flatComposite(std::uint16_t mode, std::uint32_t width, std::uint32_t height,
    std::uint16_t depth, std::vector<std::uint16_t> channel_values);

// The version info resource (1057) of a document saved with or without
// "Maximize compatibility": whether a real composite is stored.
ImageResourceSpec versionInfo(bool real_composite);

// Whether two colours are alike within tolerance in each component.
bool near(QColor seen, QColor expected, int tolerance = 8);

} // namespace stratavue::testing
