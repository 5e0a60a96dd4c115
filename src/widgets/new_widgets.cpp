#include "widgets/new_widgets.h"

#include "analysis/current_settings.h"
#include "analysis/survey_record.h"
#include "app/instances.h"
#include "app/translator.h"
#include "widgets/line_cache_delegate.h"
#include "widgets/preview_tooltip.h"
#include "widgets/row_header.h"
#include "widgets/row_sizer.h"
#include "widgets/table_view.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSizePolicy>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>

namespace {

// The rows resizeColumnsToContents looks at: more than a screen shows, from the
// top down, and a tenth of Qt's default.
constexpr int kContentsSizedRows = 100;

} // namespace

NewLabel::NewLabel(const WidgetParameters& widget_parameters) : TypedWidget(widget_parameters)
{
    this_widget = new QLabel(translatedText(widget_text));
    finalSettings(QStringLiteral("QLabel"));
}

NewTitle::NewTitle(const WidgetParameters& widget_parameters) : NewLabel(widget_parameters)
{
    this_widget->setObjectName(QStringLiteral("Title"));
}

NewLineEdit::NewLineEdit(const WidgetParameters& widget_parameters) : TypedWidget(widget_parameters)
{
    this_widget = new QLineEdit(translatedText(widget_text));
    finalSettings(QStringLiteral("QLineEdit"));
}

NewCheckBox::NewCheckBox(const WidgetParameters& widget_parameters) : TypedWidget(widget_parameters)
{
    auto* box = new QCheckBox(translatedText(widget_text));
    box->setChecked(widget_parameters.is_checked);
    this_widget = box;
    finalSettings(QStringLiteral("QCheckBox"));
}

NewPushButton::NewPushButton(const WidgetParameters& widget_parameters)
    : TypedWidget(widget_parameters)
{
    auto* button = new QPushButton(translatedText(widget_text));
    button->setMinimumWidth(150);
    this_widget = button;
    finalSettings(QStringLiteral("QPushButton"));
}

NewComboBox::NewComboBox(const WidgetParameters& widget_parameters) : TypedWidget(widget_parameters)
{
    auto* combo = new QComboBox;
    if (const QStringList* items = std::get_if<QStringList>(&widget_text)) {
        for (const QString& item : *items)
            combo->addItem(translate(item));
    }
    this_widget = combo;
    finalSettings(QStringLiteral("QComboBox"));
}

NewSpinBox::NewSpinBox(const WidgetParameters& widget_parameters) : TypedWidget(widget_parameters)
{
    auto* spin = new QSpinBox;
    spin->setMaximum(10000);
    spin->setValue(widget_parameters.spin_box_value);
    this_widget = spin;
    finalSettings(QStringLiteral("QSpinBox"));
}

NewPxSpinBox::NewPxSpinBox(const WidgetParameters& widget_parameters)
    : NewSpinBox(widget_parameters)
{
    widget()->setMaximum(100000000);
    widget()->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    widget()->setSuffix(QStringLiteral(" px"));
}

NewTableView::NewTableView(const WidgetParameters& widget_parameters)
    : TypedWidget(widget_parameters)
{
    auto* view = new TableView;
    // Sizing rows to a layer list per row lays out thousands of names, most of
    // them repeats; the delegate measures each distinct name once.
    view->setItemDelegate(new LineCacheDelegate(view));
    row_header = new RowHeader(view);
    view->setVerticalHeader(row_header);
    row_sizer = new RowSizer(view, row_header);
    new PreviewToolTip(view);
    // resize_columns sizes the optional columns to their contents; Qt's default
    // looks at a thousand rows for them.
    view->horizontalHeader()->setResizeContentsPrecision(kContentsSizedRows);
    // A highlighted column title asks whether its whole column is selected,
    // which Qt answers by asking every row: a large table, once selected,
    // would take that long to paint its header each time.
    view->horizontalHeader()->setHighlightSections(false);
    this_widget = view;
    finalSettings(QStringLiteral("QTableView"));
}

void NewTableView::resize_columns()
{
    auto* view = static_cast<TableView*>(widget());
    constexpr int columns = stratavue::kWindowColumnCount;
    view->sizeKeepingFixedColumns(columns, [view] {
        view->resizeColumnsToContents();
        for (int column = 0; column < columns; ++column)
            view->setColumnWidth(column, column == 0 ? 350 : 120);
    });
    rowstocontent(10);
}

void NewTableView::rowstocontent(int row_height)
{
    QTableView* view = widget();
    if (!current_settings->show_layer_names_filter) {
        row_sizer->stop();
        // The header would otherwise raise every height to its font's minimum.
        // Giving the header the height as its default sizes every row at
        // once, rows sized to their contents before included; sizing row after
        // row grows with the square of the row count, and even asking every
        // row for its height takes a good part of a second on a million. The
        // view hears of it once rather than once per row.
        QHeaderView* header = view->verticalHeader();
        {
            const QSignalBlocker blocker(header);
            header->setMinimumSectionSize(row_height);
            header->setDefaultSectionSize(row_height);
        }
        view->doItemsLayout();
        header->viewport()->update();
    } else {
        row_sizer->sizeAll();
    }
}

NewTab::NewTab(const WidgetParameters& widget_parameters) : NewWidget(widget_parameters)
{
    this_widget = create_tab;
    tabs_widget->addTab(create_tab, translatedText(widget_text));
    widget_type = QStringLiteral("Tab");
    gettingWidgetInfo();
}

void NewTab::gettingWidgetInfo()
{
    tabs_widget_all = tabs_widget;
    all_tabs_list.append(std::get<QString>(widget_text));
    NewWidget::gettingWidgetInfo();
}
