/*
 * Decides whether a survey record passes the filter, and reads the filter's bounds and colour
 * modes from text. match() lets a record through only when every criterion that is set holds; it
 * tests the record's own fields first and turns to its details only when a criterion needs them.
 * The parse functions are strict and give no value for text they cannot take whole. Both kinds of
 * range go through parseRange(), and differ only in how a bound is read.
 */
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
    // Digits alone can still fail: 70000 does not fit a 16-bit number and gives no value.
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

} // namespace

bool SurveyFilter::match(const SurveyRecord& record) const
{
    if (record.name.find(name_contains) == std::string::npos)
        return false;
    // A list that is set but empty rejects every record; only an unset one lets all modes through.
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
    if (hidden_only && !record.hidden)
        return false;
    if (depths && std::find(depths->begin(), depths->end(), record.depth) == depths->end())
        return false;
    // The criteria below need details, so a record without them passes only if none of these is
    // set.
    if (problems == 0 && !resolution && !profile_contains && layer_anywhere.empty())
        return true;
    if (!record.details)
        return false;
    const psd::DocumentDetails& details = *record.details;
    // One shared bit is enough: a filter of binary 101 takes a document with 100.
    if (problems != 0 && (details.problems & problems) == 0)
        return false;
    if (resolution
        && (!details.resolution || *details.resolution < resolution->minimum
            || *details.resolution > resolution->maximum))
        return false;
    // Unlike the plain texts, an empty but set text still filters: it keeps only the documents
    // that have a profile.
    if (profile_contains
        && (!details.icc_profile
            || details.icc_profile->find(*profile_contains) == std::string::npos))
        return false;
    return layer_anywhere.empty()
        || std::any_of(
            details.tree.begin(), details.tree.end(), [this](const psd::LayerNode& node) {
                return node.name.find(layer_anywhere) != std::string::npos;
            });
}

// All names are tried before any shown text, so a name wins over another mode's shown text. A
// number need not belong to a known mode: anything from 0 to 65535 is taken.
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

namespace {

// A number of pixels per inch with up to two decimals, in hundredths.
std::optional<std::uint64_t> parseHundredths(std::string_view text)
{
    const std::size_t point = text.find('.');
    const std::string_view whole = text.substr(0, point);
    std::string_view fraction
        = point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
    // 72. and 72.125 are refused here; .5 fails below, since its empty whole part is no number.
    if (point != std::string_view::npos && (fraction.empty() || fraction.size() > 2))
        return std::nullopt;
    const std::optional<std::uint64_t> units = parseNumber<std::uint64_t>(whole);
    std::optional<std::uint64_t> hundredths = std::uint64_t { 0 };
    if (!fraction.empty())
        hundredths = parseNumber<std::uint64_t>(fraction);
    // The limit leaves room for the two decimals, so units * 100 + 99 cannot overflow.
    if (!units || !hundredths || *units > std::numeric_limits<std::uint64_t>::max() / 100 - 1)
        return std::nullopt;
    // A single decimal counts tenths: 72.5 gives 7250, 72.05 gives 7205.
    return *units * 100 + *hundredths * (fraction.size() == 1 ? 10 : 1);
}

} // namespace

namespace {

// "MIN:MAX", each side empty or a bound that parse takes.
template <typename Range, typename Parse>
std::optional<Range> parseRange(std::string_view text, Parse parse)
{
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos)
        return std::nullopt;
    // An empty side keeps the bound the range starts with. A second colon lands in the maximum,
    // where the digits-only parsing refuses it.
    Range range;
    const std::string_view minimum = text.substr(0, colon);
    const std::string_view maximum = text.substr(colon + 1);
    if (!minimum.empty()) {
        const auto value = parse(minimum);
        if (!value)
            return std::nullopt;
        range.minimum = *value;
    }
    if (!maximum.empty()) {
        const auto value = parse(maximum);
        if (!value)
            return std::nullopt;
        range.maximum = *value;
    }
    return range;
}

} // namespace

std::optional<ResolutionRange> parseResolutionRange(std::string_view text)
{
    return parseRange<ResolutionRange>(text, parseHundredths);
}

std::optional<PixelRange> parsePixelRange(std::string_view text)
{
    return parseRange<PixelRange>(text, parseNumber<std::int64_t>);
}

} // namespace stratavue
