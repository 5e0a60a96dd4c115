#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <variant>

class QGridLayout;
class QTabWidget;
class QWidget;

// What a wrapper shows, untranslated: nothing, one source text, or (combo
// boxes) the ordered list of its items' source texts.
using WidgetText = std::variant<std::monostate, QString, QStringList>;

// The named parameters of every wrapper. Each setter names its parameter, so a
// construction reads like a call with named arguments; anything not set keeps
// its default.
struct WidgetParameters {
    QGridLayout* tab_layout = nullptr;
    std::optional<int> row_num;
    std::optional<int> col_num;
    int row_span = 1;
    int col_span = 1;
    WidgetText widget_text;
    QWidget* create_tab = nullptr;
    QTabWidget* tabs_widget = nullptr;
    bool is_checked = true;
    int spin_box_value = 0;

    WidgetParameters& tabLayout(QGridLayout* layout)
    {
        tab_layout = layout;
        return *this;
    }
    WidgetParameters& rowNum(int row)
    {
        row_num = row;
        return *this;
    }
    WidgetParameters& colNum(int column)
    {
        col_num = column;
        return *this;
    }
    WidgetParameters& rowSpan(int span)
    {
        row_span = span;
        return *this;
    }
    WidgetParameters& colSpan(int span)
    {
        col_span = span;
        return *this;
    }
    WidgetParameters& widgetText(const QString& text)
    {
        widget_text = text;
        return *this;
    }
    WidgetParameters& widgetText(const char* text)
    {
        widget_text = QString::fromUtf8(text);
        return *this;
    }
    WidgetParameters& widgetText(const QStringList& items)
    {
        widget_text = items;
        return *this;
    }
    WidgetParameters& createTab(QWidget* page)
    {
        create_tab = page;
        return *this;
    }
    WidgetParameters& tabsWidget(QTabWidget* tabs)
    {
        tabs_widget = tabs;
        return *this;
    }
    WidgetParameters& isChecked(bool checked)
    {
        is_checked = checked;
        return *this;
    }
    WidgetParameters& spinBoxValue(int value)
    {
        spin_box_value = value;
        return *this;
    }
};

// The translation of a single source text; no text gives the empty text
// without any catalogue lookup.
QString translatedText(const WidgetText& text);
