#include "app/change_language.h"

#include "analysis/analyze_image.h"
#include "app/instances.h"
#include "app/setup_settings.h"
#include "app/startup_error.h"
#include "app/translator.h"
#include "widgets/font_of_its_own.h"
#include "widgets/new_widget.h"
#include "window/main_window.h"
#include "window/survey_progress.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QFontMetricsF>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSet>
#include <QTabWidget>
#include <QTextLayout>

namespace {

void relabel(const NewWidget::thiswidgetsinfo& record)
{
    const QString& type = record.widget_type;
    if (type == QLatin1String("QLabel")) {
        static_cast<QLabel*>(record.this_widget)->setText(translatedText(record.widget_text));
    } else if (type == QLatin1String("QPushButton")) {
        static_cast<QPushButton*>(record.this_widget)->setText(translatedText(record.widget_text));
    } else if (type == QLatin1String("QCheckBox")) {
        static_cast<QCheckBox*>(record.this_widget)->setText(translatedText(record.widget_text));
    } else if (type == QLatin1String("QComboBox")) {
        auto* combo = static_cast<QComboBox*>(record.this_widget);
        combo->clear();
        if (const QStringList* items = std::get_if<QStringList>(&record.widget_text)) {
            for (const QString& item : *items)
                combo->addItem(translate(item));
        }
    }
    // Line edits, spin boxes, the table view and tabs keep what they show.
}

// Lays the window's new texts out in its fonts, plain and bold (style sheets
// make titles and column headers bold), first on another thread. The first text
// of a script in a font has the font system look for fallback fonts, which for
// Japanese takes a good part of a second per font; what it finds is kept for
// the whole program, so the window's own thread then finds it at once.
void prepareFonts()
{
    QString texts;
    QList<QFont> fonts;
    QSet<QString> seen;
    auto addFont = [&](QFont font) {
        for (const bool bold : { false, true }) {
            font.setBold(bold);
            if (!seen.contains(font.key())) {
                seen.insert(font.key());
                fonts << fontOfItsOwn(font);
            }
        }
    };
    for (const NewWidget::thiswidgetsinfo& record : all_widgets_info) {
        texts += translatedText(record.widget_text);
        addFont(record.this_widget->font());
    }
    addFont(::window->font());
    const auto layOut = [&texts](const QFont& font) {
        QTextLayout layout(texts, font);
        layout.beginLayout();
        while (layout.createLine().isValid()) { }
        layout.endLayout();
    };
    const char* const what = N_("Preparing fonts: %1 of %2");
    const auto count = static_cast<std::size_t>(fonts.size());
    SurveyProgress progress;
    const char* const title = N_("Changing the language");
    progress.aside(title, what, 2 * count, [&fonts, &layOut](SurveyProgress::Aside aside) {
        for (const QFont& font : fonts) {
            if (aside.stop)
                return;
            layOut(font);
            ++aside.done;
        }
    });
    // The window's thread keeps font engines of its own, and loading one for a
    // script still costs a good part of a tenth of a second with the fallbacks
    // found. Laid out here as well, a font at a time with the event loop turning
    // in between, the new texts find their engines ready when the window lays
    // itself out again, instead of loading them all in one go.
    for (std::size_t index = 0; index < count && !progress.stopped(); ++index) {
        layOut(fontOfItsOwn(fonts.at(static_cast<qsizetype>(index))));
        progress.working(title, what, count + index + 1, 2 * count);
    }
}

} // namespace

ChangeLanguage::ChangeLanguage(const QString& wanted_lang_full)
{
    if (wanted_lang_full == setup_settings->current_language_name)
        return;

    // The list was filled by the translator in force before the switch, so its
    // items are compared with that translator's names.
    QString save_error;
    try {
        if (wanted_lang_full == translate("English"))
            setup_settings->setLanguage(QStringLiteral("en"));
        else if (wanted_lang_full == translate("Japanese"))
            setup_settings->setLanguage(QStringLiteral("ja"));
    } catch (const SettingsWriteError& error) {
        // The new language is in force already; finish the switch so the
        // whole window speaks it, and tell the user afterwards.
        save_error = QString::fromStdString(error.what());
    }

    prepareFonts();
    const bool had_been_run = analyze_image->has_been_run;
    analyze_image = std::make_unique<AnalyzeImage>();
    if (had_been_run)
        analyze_image->run();

    for (const NewWidget::thiswidgetsinfo& record : all_widgets_info)
        relabel(record);
    for (int index = 0; index < all_tabs_list.size(); ++index)
        NewWidget::tabs_widget_all->setTabText(index, translate(all_tabs_list.at(index)));
    ::window->setWindowTitle(translate("Stratavue"));
    // Windows that translate their own texts (Details) hear of every switch,
    // also where Qt has no catalogue of its own for the language to announce it.
    QCoreApplication::postEvent(QCoreApplication::instance(), new QEvent(QEvent::LanguageChange));

    if (!save_error.isEmpty()) {
        QMessageBox box;
        box.setIcon(QMessageBox::Warning);
        box.setWindowTitle(translate("Language not saved"));
        box.setText(translate("The language choice could not be saved and will not be kept at "
                              "the next start."));
        box.setInformativeText(save_error);
        box.exec();
    }
}
