#pragma once

#include "analysis/survey_record.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace stratavue {

// An inclusive range of pixels; a side left out is open.
struct PixelRange {
    std::int64_t minimum = 0;
    std::int64_t maximum = std::numeric_limits<std::int64_t>::max();

    bool contains(std::int64_t value) const { return minimum <= value && value <= maximum; }
};

// An inclusive range of resolutions, in hundredths of a pixel per inch.
struct ResolutionRange {
    std::uint64_t minimum = 0;
    std::uint64_t maximum = std::numeric_limits<std::uint64_t>::max();
};

// Which documents a survey keeps: every test must pass. Texts are matched
// literally and case-sensitively, as the window's filters match them.
struct SurveyFilter {
    std::string name_contains; // the file name contains it; empty: any
    std::string layer_contains; // some top-level layer name contains it; empty: any
    std::optional<std::vector<std::uint16_t>> color_modes; // header mode numbers; none: any
    PixelRange width;
    PixelRange height;
    bool hidden_only = false; // only documents with a hidden top-level entry

    // These need the document's details; a record without them passes none.
    std::uint8_t problems = 0; // psd::Problem bits: documents with any of them; 0: any
    std::optional<std::vector<std::uint16_t>> depths; // bits per channel; none: any
    std::optional<ResolutionRange> resolution; // pixels per inch; none: any
    std::optional<std::string> profile_contains; // the colour profile's description
    std::string layer_anywhere; // a layer or group at any depth; empty: any (needs the tree)

    bool match(const SurveyRecord& record) const;
};

// "MIN:MAX" in pixels per inch, with up to two decimals; either side may be empty.
std::optional<ResolutionRange> parseResolutionRange(std::string_view text);

// A colour mode as a person writes it: a name ("RGB", "cmyk", "Duotone", "Lab", ...,
// or the window's own text such as "Duo Tone"), without regard to case, or its
// header number. None when it is neither.
std::optional<std::uint16_t> parseColorMode(std::string_view text);

// "MIN:MAX" with either side possibly empty, each a whole number of pixels.
// None when the text is not of that form.
std::optional<PixelRange> parsePixelRange(std::string_view text);

} // namespace stratavue
