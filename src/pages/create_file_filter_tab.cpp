/*
 * Builds a grid of filter controls and turns a button click or the Return key into a call on the
 * global analyze_image. The constructor sizes the rows, places the controls through at(), which
 * finds a row by its name, and then connects the signals. Return in a text field or a number box
 * ends in a click of the apply button, so applying has a single path. No values are passed along
 * with filterapply() or filterremove(); the controls stay reachable as public members.
 */
#include "pages/create_file_filter_tab.h"

#include "analysis/analyze_image.h"
#include "app/instances.h"
#include "app/translator.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

// The list of row names must be filled before the body runs, since at() searches it for each
// control. A name's position is its grid row, so inserting a name moves all later rows down
// without any other change. The three empty names, at rows 2, 5 and 10, are the gaps.
CreateFileFilterTab::CreateFileFilterTab(QWidget* parent)
    : CreateTab(parent)
    , filter_row_indexes { QStringLiteral("file_name_title"), QStringLiteral("file_name"),
        QString(), QStringLiteral("color_profile_title"), QStringLiteral("color_profile"),
        QString(), QStringLiteral("height_title"), QStringLiteral("height"),
        QStringLiteral("width_title"), QStringLiteral("width"), QString(),
        QStringLiteral("layer_name_title"), QStringLiteral("layer_name"),
        QStringLiteral("hidden_layers"), QStringLiteral("layer_show_title"),
        QStringLiteral("layer_show"), QStringLiteral("execution_buttons") }
    , color_profile_text([] {
        // Takes the first kFilterBoxCount entries of kColorModes, so the modes that have a box
        // must come first in that table.
        QStringList texts;
        for (std::size_t box = 0; box < stratavue::kFilterBoxCount; ++box)
            texts << QString::fromUtf8(stratavue::kColorModes[box].box);
        return texts;
    }())
{
    // The gaps between the sections and the room around the buttons need only a
    // little height, so that the page fits a window on a 1280 x 720 screen; a
    // taller page shares its spare height among the gaps alone, and the
    // controls keep their own heights.
    for (int index = 0; index < filter_row_indexes.size(); ++index) {
        const QString& name = filter_row_indexes.at(index);
        int height = 10;
        int stretch = 0;
        // The minimum heights add up to 210: six title rows at 5, three gaps at 20, the button row
        // at 50 and seven other rows at 10. The row layer_show_title gets no widget and only adds
        // its 5.
        if (name.contains(QLatin1String("title"))) {
            height = 5;
        } else if (name.isEmpty()) {
            height = 20;
            stretch = 1;
        } else if (name == QLatin1String("execution_buttons")) {
            height = 50;
        }
        tab_layout->setRowMinimumHeight(index, height);
        tab_layout->setRowStretch(index, stretch);
    }

    NewTitle(at("file_name_title", 0).widgetText(N_("File Name Contains")).colSpan(6));
    NewLabel(at("file_name", 0).widgetText(N_("Select files containing the string")).colSpan(3));
    file_name_filter_ui = std::make_unique<NewLineEdit>(at("file_name", 3).colSpan(3));

    NewTitle(at("color_profile_title", 0).widgetText(N_("Color Profile")).colSpan(6));
    // The position in the list serves as both the grid column and the index in
    // color_profile_widgets_ui, so box, text and column stay in step.
    for (int column = 0; column < color_profile_text.size(); ++column) {
        color_profile_widgets_ui.push_back(std::make_unique<NewCheckBox>(
            at("color_profile", column).widgetText(color_profile_text.at(column))));
    }

    NewTitle(at("height_title", 0).widgetText(N_("Height")).colSpan(6));
    NewLabel(at("height", 0).widgetText(N_("From")));
    NewLabel(at("height", 3).widgetText(N_("To")));
    min_height_resolution_ui = std::make_unique<NewPxSpinBox>(at("height", 1));
    max_height_resolution_ui = std::make_unique<NewPxSpinBox>(at("height", 4).spinBoxValue(10000));

    NewTitle(at("width_title", 0).widgetText(N_("Width")).colSpan(6));
    NewLabel(at("width", 0).widgetText(N_("From")));
    min_width_resolution_ui = std::make_unique<NewPxSpinBox>(at("width", 1));
    NewLabel(at("width", 3).widgetText(N_("To")));
    max_width_resolution_ui = std::make_unique<NewPxSpinBox>(at("width", 4).spinBoxValue(10000));

    NewTitle(at("layer_name_title", 0).widgetText(N_("Layer settings")).colSpan(6));
    NewLabel(at("layer_name", 0)
                 .widgetText(N_("Select files with the following layer name"))
                 .colSpan(3));
    layer_name_field_ui = std::make_unique<NewLineEdit>(at("layer_name", 3).colSpan(3));
    NewLabel(
        at("hidden_layers", 0).widgetText(N_("Show only files with hidden layers")).colSpan(3));
    hidden_layers_ui = std::make_unique<NewCheckBox>(at("hidden_layers", 4).isChecked(false));
    NewLabel(at("layer_show", 0).widgetText(N_("Show all layer names")).colSpan(3));
    layer_names_shown_ui = std::make_unique<NewCheckBox>(at("layer_show", 4));

    apply_filter = std::make_unique<NewPushButton>(
        at("execution_buttons", 0).widgetText(N_("Apply Filter")).colSpan(2));
    remove_filter = std::make_unique<NewPushButton>(
        at("execution_buttons", 4).widgetText(N_("Reset all filters")).colSpan(2));

    // The order is minimum height, maximum height, minimum width, maximum width. These are plain
    // pointers taken from the wrappers above, so those must be created first.
    height_width_info = { min_height_resolution_ui->widget(), max_height_resolution_ui->widget(),
        min_width_resolution_ui->widget(), max_width_resolution_ui->widget() };

    // Looked up at each click: a language switch replaces the analysis.
    connect(
        apply_filter->widget(), &QPushButton::clicked, this, [] { analyze_image->filterapply(); });
    // Return in a field applies the filters: the button's click.
    connect(file_name_filter_ui->widget(), &QLineEdit::returnPressed, apply_filter->widget(),
        &QPushButton::click);
    connect(layer_name_field_ui->widget(), &QLineEdit::returnPressed, apply_filter->widget(),
        &QPushButton::click);
    for (QSpinBox* spin_box : height_width_info)
        spin_box->installEventFilter(this);
    connect(remove_filter->widget(), &QPushButton::clicked, this,
        [] { analyze_image->filterremove(); });
}

CreateFileFilterTab::~CreateFileFilterTab() = default;

bool CreateFileFilterTab::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // The cast gives null for an object that is not a spin box, and its key press then goes on
        // to the base class. Key_Return is the main key, Key_Enter the one on the keypad.
        auto* spin_box = qobject_cast<QSpinBox*>(watched);
        if (spin_box != nullptr && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
            // The number typed counts, also before the box has taken it.
            spin_box->interpretText();
            apply_filter->widget()->click();
            // Ends the key press here, so the spin box does not handle it as well.
            return true;
        }
    }
    return CreateTab::eventFilter(watched, event);
}

int CreateFileFilterTab::row(const char* name) const
{
    // Compares whole names, so "height" gives 7 and is not confused with "height_title" at 6. A
    // name that is not in the list gives -1, so a row renamed in the constructor must be renamed
    // in its at() calls too.
    return static_cast<int>(filter_row_indexes.indexOf(QLatin1String(name)));
}

WidgetParameters CreateFileFilterTab::at(const char* row_name, int column) const
{
    return WidgetParameters().tabLayout(tab_layout).rowNum(row(row_name)).colNum(column);
}
