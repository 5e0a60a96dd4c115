#pragma once

#include "widgets/widget_parameters.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

class QGridLayout;
class QTabWidget;
class QWidget;

// The base of every widget wrapper: it holds the named parameters, places the
// Qt widget in its grid cell and records it in the widget registry, so that a
// language switch can show its source text again in the new language.
class NewWidget {
public:
    // One registry record. The widget is referenced, never owned.
    struct thiswidgetsinfo {
        QWidget* this_widget = nullptr;
        QString widget_type;
        WidgetText widget_text;
    };

    // The tab widget of the tab wrapper made last; the language switch
    // retitles the tabs through it.
    static QTabWidget* tabs_widget_all;

    explicit NewWidget(const WidgetParameters& widget_parameters);
    virtual ~NewWidget() = default;
    NewWidget(const NewWidget&) = delete;
    NewWidget& operator=(const NewWidget&) = delete;

    void addwidget();
    virtual void gettingWidgetInfo();
    QString currentText() const;
    void finalSettings(const QString& type);

    QGridLayout* tab_layout;
    std::optional<int> row_num;
    std::optional<int> col_num;
    int row_span;
    int col_span;
    WidgetText widget_text;
    QWidget* create_tab;
    QTabWidget* tabs_widget;
    QWidget* this_widget = nullptr;
    QString widget_type;
};

// The widget registry: every wrapped widget in registration order, and the
// source titles of the tabs in tab order.
extern std::vector<NewWidget::thiswidgetsinfo> all_widgets_info;
extern QStringList all_tabs_list;
