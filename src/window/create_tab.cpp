#include "window/create_tab.h"

#include <QGridLayout>

CreateTab::CreateTab(QWidget* parent) : QWidget(parent), tab_layout(new QGridLayout)
{
    // Rows and columns 10 pixels apart: so the App Settings page keeps its
    // 500-pixel spacer row in an 800-pixel window, and the Filters page fits a
    // window on a 1280 x 720 screen.
    tab_layout->setSpacing(10);
    tab_layout->setContentsMargins(10, 10, 10, 10);
    setLayout(tab_layout);
}
