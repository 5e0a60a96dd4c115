#include "window/unreadable_list.h"

#include "analysis/analyze_image.h"
#include "analysis/record_writers.h"
#include "analysis/results_cells.h"
#include "analysis/survey_record.h"
#include "app/instances.h"
#include "app/translator.h"

#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QDir>
#include <QEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

UnreadableList::UnreadableList(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("unreadable-documents"));
    m_heading = new QLabel;
    m_heading->setWordWrap(true);
    m_lines = new QPlainTextEdit;
    m_lines->setObjectName(QStringLiteral("unreadable-lines"));
    m_lines->setReadOnly(true);
    m_lines->setLineWrapMode(QPlainTextEdit::NoWrap);
    auto* buttons = new QDialogButtonBox;
    m_copy = buttons->addButton(QString(), QDialogButtonBox::ActionRole);
    m_close = buttons->addButton(QString(), QDialogButtonBox::RejectRole);
    connect(m_copy, &QPushButton::clicked, this,
        [this] { QApplication::clipboard()->setText(m_lines->toPlainText() + QLatin1Char('\n')); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_heading);
    layout->addWidget(m_lines, 1);
    layout->addWidget(buttons);
    resize(720, 360);
    refresh();
}

void UnreadableList::refresh()
{
    setWindowTitle(translate("Unreadable documents"));
    m_copy->setText(translate("Copy"));
    m_close->setText(translate("Close"));
    QStringList lines;
    if (analyze_image != nullptr) {
        for (const auto& [path, error] : analyze_image->unreadable()) {
            // With the system's separators, as the rows are copied and exported.
            lines << QStringLiteral("%1: %2").arg(
                QDir::toNativeSeparators(QString::fromStdString(stratavue::validUtf8(path))),
                translate(stratavue::unreadableReason(error)));
        }
    }
    m_heading->setText(translate("These documents could not be read and are not listed: %1")
                           .arg(CellTexts::collationLocale().toString(lines.size())));
    m_lines->setPlainText(lines.join(QLatin1Char('\n')));
    m_copy->setEnabled(!lines.isEmpty());
}

void UnreadableList::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        refresh();
    QDialog::changeEvent(event);
}
