#pragma once

#include <QWidget>

class QGridLayout;

// The base of a tab page: a widget with its own grid, into which the page's
// wrappers place their widgets.
class CreateTab : public QWidget {
    Q_OBJECT

public:
    explicit CreateTab(QWidget* parent = nullptr);

    QGridLayout* tab_layout;
};
