#include "window/create_tab.h"

#include <QGridLayout>

CreateTab::CreateTab(QWidget* parent) : QWidget(parent), tab_layout(new QGridLayout)
{
    tab_layout->setSpacing(20);
    tab_layout->setContentsMargins(10, 10, 10, 10);
    setLayout(tab_layout);
}
