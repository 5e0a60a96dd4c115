#pragma once

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;

// The documents of the list's folders that could not be read, with why, one
// per line, to read and copy while the window goes on being used. It shows
// what the analysis in force knows at each refresh.
class UnreadableList final : public QDialog {
    Q_OBJECT

public:
    explicit UnreadableList(QWidget* parent);

    void refresh();

protected:
    void changeEvent(QEvent* event) override;

private:
    QLabel* m_heading;
    QPlainTextEdit* m_lines;
    QPushButton* m_copy;
    QPushButton* m_close;
};
