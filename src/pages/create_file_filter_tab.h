#pragma once

#include "analysis/color_modes.h"
#include "widgets/new_widgets.h"
#include "window/create_tab.h"

#include <QStringList>

#include <array>
#include <memory>
#include <vector>

class QSpinBox;

// The Filters page: the file-name text, the colour boxes, the height and width
// ranges, the layer-name text, the hidden-layers box, the row-height box, and
// the "Apply Filter" and "Reset all filters" buttons.
class CreateFileFilterTab final : public CreateTab {
    Q_OBJECT

public:
    // The colour mode that each colour box stands for, in box order.
    static constexpr std::array<int, stratavue::kFilterBoxCount> color_profile_modes
        = stratavue::filterBoxModes();

    explicit CreateFileFilterTab(QWidget* parent = nullptr);
    ~CreateFileFilterTab() override;

    // Grid rows by name; a widget's row is the position of its row's name.
    const QStringList filter_row_indexes;

    std::unique_ptr<NewLineEdit> file_name_filter_ui;
    const QStringList color_profile_text;
    std::vector<std::unique_ptr<NewCheckBox>> color_profile_widgets_ui;
    std::unique_ptr<NewPxSpinBox> min_height_resolution_ui;
    std::unique_ptr<NewPxSpinBox> max_height_resolution_ui;
    std::unique_ptr<NewPxSpinBox> min_width_resolution_ui;
    std::unique_ptr<NewPxSpinBox> max_width_resolution_ui;
    std::vector<QSpinBox*> height_width_info;
    std::unique_ptr<NewLineEdit> layer_name_field_ui;
    std::unique_ptr<NewCheckBox> hidden_layers_ui;
    std::unique_ptr<NewCheckBox> layer_names_shown_ui;
    std::unique_ptr<NewPushButton> apply_filter;
    std::unique_ptr<NewPushButton> remove_filter;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int row(const char* name) const;
    WidgetParameters at(const char* row_name, int column) const;
};
