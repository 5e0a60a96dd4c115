#include "analysis/survey_filter.h"

#include "analysis/color_modes.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace stratavue {

namespace {

bool equalIgnoringCase(std::string_view left, std::string_view right)
{
    return std::equal(left.begin(), left.end(), right.begin(), right.end(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a))
            == std::tolower(static_cast<unsigned char>(b));
    });
}

// Only digits, the whole text: from_chars alone would also take a sign or a
// number followed by other characters.
template <typename Number> std::optional<Number> parseNumber(std::string_view text)
{
    if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) {
            return std::isdigit(static_cast<unsigned char>(c));
        }))
        return std::nullopt;
    Number value {};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

} // namespace

bool SurveyFilter::match(const SurveyRecord& record) const
{
    if (record.name.find(name_contains) == std::string::npos)
        return false;
    if (color_modes
        && std::find(color_modes->begin(), color_modes->end(), record.color_mode_number)
            == color_modes->end())
        return false;
    if (!width.contains(record.width) || !height.contains(record.height))
        return false;
    if (!layer_contains.empty()
        && std::none_of(
            record.layers.begin(), record.layers.end(), [this](const std::string& layer) {
                return layer.find(layer_contains) != std::string::npos;
            }))
        return false;
    return !hidden_only || record.hidden;
}

std::optional<std::uint16_t> parseColorMode(std::string_view text)
{
    // The names Photoshop's menus use, then the window's own texts.
    for (const ColorMode& mode : kColorModes) {
        if (equalIgnoringCase(text, mode.name))
            return mode.number;
    }
    for (const ColorMode& mode : kColorModes) {
        if (equalIgnoringCase(text, mode.shown))
            return mode.number;
    }
    return parseNumber<std::uint16_t>(text);
}

std::optional<PixelRange> parsePixelRange(std::string_view text)
{
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos)
        return std::nullopt;
    PixelRange range;
    const std::string_view minimum = text.substr(0, colon);
    const std::string_view maximum = text.substr(colon + 1);
    if (!minimum.empty()) {
        const std::optional<std::int64_t> value = parseNumber<std::int64_t>(minimum);
        if (!value)
            return std::nullopt;
        range.minimum = *value;
    }
    if (!maximum.empty()) {
        const std::optional<std::int64_t> value = parseNumber<std::int64_t>(maximum);
        if (!value)
            return std::nullopt;
        range.maximum = *value;
    }
    return range;
}

} // namespace stratavue
