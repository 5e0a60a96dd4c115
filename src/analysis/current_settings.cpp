/*
 * Copies the filter controls of the create tab into plain values. The tab is reached through the
 * global window, so both must exist before fetchsettings() runs; construction touches no widget.
 */
#include "analysis/current_settings.h"

#include "app/instances.h"
#include "app/translator.h"
#include "pages/create_file_filter_tab.h"
#include "window/main_window.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QSpinBox>

CurrentSettings::CurrentSettings()
{
    reset_settings();
}

void CurrentSettings::reset_settings()
{
    file_name_filter.clear();
    color_modes_filter.clear();
    resolution_filter.clear();
    layer_names_filter.clear();
    show_hidden_layers_filter.clear();
    show_layer_names_filter = true;
}

void CurrentSettings::fetchsettings()
{
    // The modes and the resolution bounds are appended below, so a second fetch without this would
    // add to the first one's values.
    reset_settings();
    const auto& page = static_cast<const CreateFileFilterTab&>(*::window->file_tab->create_tab);
    file_name_filter = page.file_name_filter_ui->widget()->text();
    for (std::size_t box = 0; box < page.color_profile_widgets_ui.size(); ++box) {
        if (page.color_profile_widgets_ui[box]->widget()->isChecked()) {
            // The box's position picks its mode, so the widgets and color_profile_modes must keep
            // the same order.
            const int mode = CreateFileFilterTab::color_profile_modes[box];
            if (const std::optional<QString> text = colorModeLabel(mode))
                color_modes_filter.append(*text);
        }
    }
    for (const QSpinBox* spin_box : page.height_width_info)
        resolution_filter.push_back(spin_box->value());
    layer_names_filter = page.layer_name_field_ui->widget()->text();
    // An unchecked box gives an empty string, not a translated "No".
    show_hidden_layers_filter
        = page.hidden_layers_ui->widget()->isChecked() ? translate("Yes") : QString();
    show_layer_names_filter = page.layer_names_shown_ui->widget()->isChecked();
}
