/*
 * Ties each optional column to its settings identifier and label, and converts a document's
 * details to the compact facts kept per row and back. Columns are looked up by identifier through
 * the same list and switch that give them out, so both directions agree. Facts share their profile
 * text through the ProfileNames passed to of().
 */
#include "analysis/document_facts.h"

#include "app/source_text.h"

namespace stratavue {

const std::vector<OptionalColumn>& optionalColumns()
{
    // Built on the first call and kept from then on, so the returned reference stays valid. A
    // column missing here is never found by optionalColumnOfId().
    static const std::vector<OptionalColumn> kColumns
        = { OptionalColumn::Depth, OptionalColumn::Resolution, OptionalColumn::Profile,
              OptionalColumn::Composite, OptionalColumn::Size, OptionalColumn::Modified,
              OptionalColumn::Layers, OptionalColumn::Problems, OptionalColumn::Preview };
    return kColumns;
}

const char* optionalColumnId(OptionalColumn column)
{
    switch (column) {
    case OptionalColumn::Depth:
        return "depth";
    case OptionalColumn::Resolution:
        return "resolution";
    case OptionalColumn::Profile:
        return "profile";
    case OptionalColumn::Composite:
        return "composite";
    case OptionalColumn::Size:
        return "size";
    case OptionalColumn::Modified:
        return "modified";
    case OptionalColumn::Layers:
        return "layers";
    case OptionalColumn::Problems:
        return "problems";
    case OptionalColumn::Preview:
        return "preview";
    }
    return "";
}

std::optional<OptionalColumn> optionalColumnOfId(const std::string& id)
{
    for (const OptionalColumn column : optionalColumns()) {
        if (id == optionalColumnId(column))
            return column;
    }
    // An unknown identifier gives no column; so does an empty one, since each listed column has a
    // non-empty identifier.
    return std::nullopt;
}

const char* optionalColumnLabel(OptionalColumn column)
{
    switch (column) {
    case OptionalColumn::Depth:
        return N_("Depth");
    case OptionalColumn::Resolution:
        return N_("Resolution");
    case OptionalColumn::Profile:
        return N_("Profile");
    case OptionalColumn::Composite:
        return N_("Composite");
    case OptionalColumn::Size:
        return N_("Size");
    case OptionalColumn::Modified:
        return N_("Modified");
    case OptionalColumn::Layers:
        return N_("Layers");
    case OptionalColumn::Problems:
        return N_("Problems");
    case OptionalColumn::Preview:
        return N_("Preview");
    }
    return "";
}

bool optionalColumnHasFacts(OptionalColumn column)
{
    return column != OptionalColumn::Preview;
}

std::shared_ptr<const std::string> ProfileNames::intern(
    const std::optional<std::string>& description)
{
    if (!description)
        return nullptr;
    // A description seen for the first time gets a null entry here, and the reference lets the
    // assignment below fill it in the map. Two documents with the same description thus hold one
    // string.
    std::shared_ptr<const std::string>& text = m_texts[*description];
    if (!text)
        text = std::make_shared<const std::string>(*description);
    return text;
}

DocumentFacts DocumentFacts::of(
    const psd::Document& document, const psd::DocumentDetails& details, ProfileNames& profiles)
{
    DocumentFacts facts;
    facts.file_size = details.file_size;
    // The flag keeps a missing time apart from a real 0, which is 1970-01-01. The resolution works
    // alike: 7200 with its flag set is 72 pixels per inch, 0 without it is none.
    facts.has_modified = details.modified.has_value();
    facts.modified = details.modified.value_or(0);
    facts.has_resolution = details.resolution.has_value();
    facts.resolution = details.resolution.value_or(0);
    facts.layer_count = details.layer_count;
    facts.profile = profiles.intern(details.icc_profile);
    facts.depth = document.depth;
    facts.problems = details.problems;
    facts.composite = details.composite;
    return facts;
}

// Undoes of() for the fields set here; depth came from the document, not its details, so it is not
// among them.
psd::DocumentDetails DocumentFacts::details() const
{
    psd::DocumentDetails details;
    details.file_size = file_size;
    // Set only under the flag, so a missing time comes back missing and not as 0.
    if (has_modified)
        details.modified = modified;
    if (has_resolution)
        details.resolution = resolution;
    details.layer_count = layer_count;
    if (profile)
        details.icc_profile = *profile;
    details.problems = problems;
    details.composite = composite;
    return details;
}

} // namespace stratavue
