#pragma once

#include "widgets/new_widget.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableView;
class RowHeader;
class RowSizer;

// Gives a wrapper typed access to the Qt widget it made.
template <typename QtWidget> class TypedWidget : public NewWidget {
public:
    using NewWidget::NewWidget;
    QtWidget* widget() const { return static_cast<QtWidget*>(this_widget); }
};

class NewLabel : public TypedWidget<QLabel> {
public:
    explicit NewLabel(const WidgetParameters& widget_parameters);
};

// A section title: a label that style sheets select as QLabel#Title.
class NewTitle final : public NewLabel {
public:
    explicit NewTitle(const WidgetParameters& widget_parameters);
};

class NewLineEdit final : public TypedWidget<QLineEdit> {
public:
    explicit NewLineEdit(const WidgetParameters& widget_parameters);
};

class NewCheckBox final : public TypedWidget<QCheckBox> {
public:
    explicit NewCheckBox(const WidgetParameters& widget_parameters);
};

class NewPushButton final : public TypedWidget<QPushButton> {
public:
    explicit NewPushButton(const WidgetParameters& widget_parameters);
};

class NewComboBox final : public TypedWidget<QComboBox> {
public:
    explicit NewComboBox(const WidgetParameters& widget_parameters);
};

class NewSpinBox : public TypedWidget<QSpinBox> {
public:
    explicit NewSpinBox(const WidgetParameters& widget_parameters);
};

// A pixel spin box: starts within 0..10000 like every spin box, then accepts
// values up to 100000000 and shows them with " px".
class NewPxSpinBox final : public NewSpinBox {
public:
    explicit NewPxSpinBox(const WidgetParameters& widget_parameters);
};

class NewTableView final : public TypedWidget<QTableView> {
public:
    explicit NewTableView(const WidgetParameters& widget_parameters);

    // Columns: file names 350 pixels wide, the others 120; then the rows.
    void resize_columns();
    // Rows: tall enough for the whole layer list, or row_height pixels high
    // when the last filter snapshot asked for compact rows. Tall rows are sized
    // the rows on screen first, the others while the event loop turns.
    void rowstocontent(int row_height);

    // Sizes the rows to their contents as they are shown, and keeps their
    // heights as the model moves them.
    RowSizer* row_sizer = nullptr; // owned by the view

private:
    RowHeader* row_header = nullptr; // owned by the view
};

// A tab page: it takes the page it is given, adds it as the last tab and
// records its source title.
class NewTab final : public NewWidget {
public:
    explicit NewTab(const WidgetParameters& widget_parameters);
    void gettingWidgetInfo() override;
};
