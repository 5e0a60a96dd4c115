#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

// A copy of the Filters page's controls, taken each time the filters are
// applied.
class CurrentSettings final {
public:
    CurrentSettings();

    void reset_settings();
    void fetchsettings();

    QString file_name_filter;
    QStringList color_modes_filter;
    // Minimum height, maximum height, minimum width, maximum width.
    std::vector<std::int64_t> resolution_filter;
    QString layer_names_filter;
    QString show_hidden_layers_filter;
    bool show_layer_names_filter = true;
};
