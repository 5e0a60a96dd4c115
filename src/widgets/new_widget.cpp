/*
 * Puts wrapped Qt widgets into their grid cells and records them, with their source text, in a
 * registry shared by all wrappers. A wrapper's constructor creates this_widget and then calls
 * finalSettings, which places and registers it.
 */
#include "widgets/new_widget.h"

#include "app/translator.h"

#include <QComboBox>
#include <QGridLayout>
#include <QWidget>

std::vector<NewWidget::thiswidgetsinfo> all_widgets_info;
QStringList all_tabs_list;
QTabWidget* NewWidget::tabs_widget_all = nullptr;

QString translatedText(const WidgetText& text)
{
    // A list of texts yields an empty string here; NewComboBox translates its items itself.
    if (const QString* source = std::get_if<QString>(&text))
        return translate(*source);
    return QString();
}

NewWidget::NewWidget(const WidgetParameters& widget_parameters)
    : tab_layout(widget_parameters.tab_layout)
    , row_num(widget_parameters.row_num)
    , col_num(widget_parameters.col_num)
    , row_span(widget_parameters.row_span)
    , col_span(widget_parameters.col_span)
    , widget_text(widget_parameters.widget_text)
    , create_tab(widget_parameters.create_tab)
    , tabs_widget(widget_parameters.tabs_widget)
{
}

void NewWidget::addwidget()
{
    tab_layout->addWidget(this_widget, row_num.value_or(0), col_num.value_or(0), row_span, col_span,
        Qt::AlignJustify);
}

void NewWidget::gettingWidgetInfo()
{
    all_widgets_info.push_back({ this_widget, widget_type, widget_text });
}

QString NewWidget::currentText() const
{
    if (auto* combo = qobject_cast<QComboBox*>(this_widget))
        return combo->currentText();
    return QString();
}

void NewWidget::finalSettings(const QString& type)
{
    // Set before registering, because the record takes a copy of widget_type and would miss a
    // later change.
    widget_type = type;
    addwidget();
    gettingWidgetInfo();
}
