#pragma once

#include "analysis/psd/layer_record.h"
#include "analysis/psd_reader.h"

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

namespace stratavue::psd::detail {

// Folds the records (bottom of the stack first) into the document's top-level
// entries. Walking from the top, a folder record opens a group and a divider closes
// the innermost one, so a counter of open groups is all the state needed: no stack,
// and any nesting depth costs nothing. A divider with no open group is ignored; a
// folder whose divider is missing swallows every record below it.
inline std::vector<Layer> topLevelEntries(std::vector<RecordSummary> records)
{
    std::vector<Layer> entries;
    entries.reserve(records.size());
    std::size_t open_groups = 0;
    for (std::size_t i = records.size(); i-- > 0;) {
        RecordSummary& record = records[i];
        const bool folder = record.section_type == 1 || record.section_type == 2;
        const bool divider = record.section_type == 3;
        if (divider) {
            if (open_groups > 0)
                --open_groups;
            continue;
        }
        if (open_groups == 0)
            entries.push_back(Layer { std::move(record.name), record.visible });
        if (folder)
            ++open_groups;
    }
    std::reverse(entries.begin(), entries.end());
    return entries;
}

} // namespace stratavue::psd::detail
