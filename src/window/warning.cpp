#include "window/warning.h"

#include "app/translator.h"

#include <QMessageBox>

void warn(const char* title, const QString& text)
{
    QMessageBox box;
    box.setIcon(QMessageBox::Warning);
    box.setWindowTitle(translate(title));
    box.setText(text);
    box.exec();
}
