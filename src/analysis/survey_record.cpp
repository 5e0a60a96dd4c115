/*
 * Turns a parsed document into a flat record, and rebuilds such a record from a row of the results
 * table. A table row holds the layer names as one joined text, so recordFactsOf keeps beside it
 * what that text cannot tell, and surveyRecord uses both to get the same list of names back. The
 * joining, the splitting and the test for names that would split wrongly must agree on
 * kLayerSeparator. The remaining functions map mode numbers, problems and read errors to English
 * source texts, which are returned untranslated.
 */
#include "analysis/survey_record.h"

#include "analysis/color_modes.h"
#include "app/source_text.h"
#include "platform/path.h"

#include <algorithm>
#include <utility>

namespace stratavue {

const char* colorModeText(std::uint16_t mode)
{
    const ColorMode* known = colorModeOf(mode);
    return known == nullptr ? nullptr : known->shown;
}

SurveyRecord makeSurveyRecord(std::string path, std::string name, psd::Document document)
{
    SurveyRecord record;
    record.path = std::move(path);
    record.name = std::move(name);
    record.width = document.width;
    record.height = document.height;
    record.color_mode_number = document.color_mode;
    if (const char* text = colorModeText(document.color_mode))
        record.color_mode = text;
    record.layers.reserve(document.layers.size());
    // Each name is moved out, so the document's layers are left without usable names afterwards.
    // One invisible entry is enough to set hidden, and later visible ones do not clear it.
    for (psd::Layer& layer : document.layers) {
        record.hidden = record.hidden || !layer.visible;
        record.layers.push_back(std::move(layer.name));
    }
    // Version 2 in the header marks the large document format, PSB; ordinary PSD files have
    // version 1.
    record.psb = document.version == 2;
    record.depth = document.depth;
    record.channels = document.channels;
    record.details = std::move(document.details);
    return record;
}

RecordFacts recordFactsOf(const SurveyRecord& record)
{
    RecordFacts facts;
    // The count tells a document without layers from one whose only layer has an empty name: both
    // join to an empty text.
    facts.layer_count = static_cast<std::uint32_t>(record.layers.size());
    facts.color_mode_number = record.color_mode_number;
    facts.hidden = record.hidden;
    // A name that itself holds the separator would come apart: "a\nb" and "c" join to "a\nb\nc",
    // which splits into three names. In that case the whole list is kept; otherwise
    // layers_with_line_feeds stays empty, which surveyRecord takes as leave to split the cell.
    const bool split_differs = std::any_of(record.layers.begin(), record.layers.end(),
        [](const std::string& name) { return name.find(kLayerSeparator) != std::string::npos; });
    if (split_differs)
        facts.layers_with_line_feeds = record.layers;
    return facts;
}

// The fields psb, depth and channels are not filled in here and keep their defaults, whatever the
// document has.
SurveyRecord surveyRecord(const ResultsTable& table, std::size_t row)
{
    SurveyRecord record;
    record.path = table.key(row);
    // On Windows a folder typed with slashes meets names the walk joined with backslashes.
    record.name = std::string(platform::fileName(record.path));
    // The cell must hold a std::int64_t, as std::get throws for another type.
    record.width
        = static_cast<std::uint32_t>(std::get<std::int64_t>(table.cell(row, kWidthColumn)));
    record.height
        = static_cast<std::uint32_t>(std::get<std::int64_t>(table.cell(row, kHeightColumn)));
    const RecordFacts& facts = table.recordFacts(row);
    record.color_mode_number = facts.color_mode_number;
    if (const char* text = colorModeText(facts.color_mode_number))
        record.color_mode = text;
    record.hidden = facts.hidden;
    // With a count of 0 the kept list is empty too, so copying it gives no layers, where splitting
    // the empty cell would give one nameless layer.
    if (!facts.layers_with_line_feeds.empty() || facts.layer_count == 0) {
        record.layers = facts.layers_with_line_feeds;
        return record;
    }
    const std::string& names = std::get<std::string>(table.cell(row, kLayersColumn));
    record.layers.reserve(facts.layer_count);
    std::size_t start = 0;
    // For "a\nb", end is 1 and "a" is taken; start becomes 2 before the next search, which finds
    // nothing and ends the loop.
    for (std::size_t end = names.find(kLayerSeparator); end != std::string::npos;
         start = end + 1, end = names.find(kLayerSeparator, start))
        record.layers.push_back(names.substr(start, end - start));
    // No separator follows the last name, so it is taken here; a single layer's name comes wholly
    // from this line.
    record.layers.push_back(names.substr(start));
    return record;
}

const char* problemText(psd::Problem problem)
{
    // There is no default label, so compilers that check switches over enums can report an
    // enumerator without a text.
    switch (problem) {
    case psd::Problem::HiddenLayers:
        return N_("Hidden layers at any depth");
    case psd::Problem::DuplicateNames:
        return N_("Layers with the same name side by side");
    case psd::Problem::DuplicateIds:
        return N_("Layers with the same ID");
    case psd::Problem::NoComposite:
        return N_("No composite image");
    case psd::Problem::EmptyLayers:
        return N_("Empty layers");
    case psd::Problem::MissingLinks:
        return N_("Linked files missing");
    }
    return "";
}

const char* unreadableReason(psd::ReadError error)
{
    switch (error) {
    case psd::ReadError::None:
        break;
    case psd::ReadError::CannotOpen:
        return N_("the file cannot be opened");
    case psd::ReadError::ReadFailed:
        return N_("an error occurred while reading the file");
    case psd::ReadError::Truncated:
        return N_("the file ends too early");
    case psd::ReadError::BadSignature:
        return N_("not a Photoshop document");
    case psd::ReadError::BadVersion:
        return N_("unknown document version");
    case psd::ReadError::BadHeader:
        return N_("the document header is invalid");
    case psd::ReadError::LengthBeyondEnd:
        return N_("a length points past the end of its section");
    case psd::ReadError::ImpossibleCount:
        return N_("the layer count does not fit the file");
    case psd::ReadError::DamagedLayerRecord:
        return N_("a layer record is damaged");
    }
    return "";
}

std::string joinedLayerNames(const std::vector<std::string>& layers)
{
    std::string joined;
    for (std::size_t index = 0; index < layers.size(); ++index) {
        // Putting the separator before every name but the first keeps empty names countable: "",
        // "" gives one separator, which splits back into two names.
        if (index > 0)
            joined += kLayerSeparator;
        joined += layers[index];
    }
    return joined;
}

} // namespace stratavue
