#include "pages/create_apps_settings_tab.h"

#include "app/change_language.h"
#include "app/translator.h"

#include <QComboBox>
#include <QGridLayout>
#include <QPushButton>

#include <algorithm>

namespace {

// The height the spacer row asks for where the screen leaves room for it.
constexpr int kPadHeight = 500;

} // namespace

const char* const about_text = N_("\n"
                                  "Stratavue\n"
                                  "© 2026 the Stratavue developers\n"
                                  "https://stratavue.example.org\n"
                                  "\n"
                                  "\n"
                                  "Contact me for bug reports / feature requests");

CreateAppsSettingsTab::CreateAppsSettingsTab(QWidget* parent)
    : CreateTab(parent)
    , sett_row_indexes { QString(), QStringLiteral("change_lang_title"),
        QStringLiteral("change_lang"), QStringLiteral("about_title"), QStringLiteral("about"),
        QStringLiteral("pad_label") }
{
    // The spacer row keeps the language choice and the About section at the top
    // of the page: it takes whatever height the page has to spare.
    for (int index = 0; index < sett_row_indexes.size(); ++index) {
        if (sett_row_indexes.at(index).contains(QLatin1String("pad_label"))) {
            tab_layout->setRowMinimumHeight(index, kPadHeight);
            tab_layout->setRowStretch(index, 1);
        }
    }

    NewTitle(at("change_lang_title", 0).widgetText(N_("Change the language")).colSpan(4));
    // The click handler holds the language list for as long as the window lives.
    auto list_lang_ui = std::make_shared<NewComboBox>(
        at("change_lang", 1).widgetText(QStringList { N_("English"), N_("Japanese") }));
    // As wide as the names in the language in force: a language switch gives
    // the list new items, and "English" is wider than its Japanese name.
    list_lang_ui->widget()->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    apply_lang_ui
        = std::make_unique<NewPushButton>(at("change_lang", 2).widgetText(N_("Change language")));
    connect(apply_lang_ui->widget(), &QPushButton::clicked, this,
        [list_lang_ui] { ChangeLanguage { list_lang_ui->currentText() }; });
    NewTitle(at("about_title", 1).widgetText(N_("About Stratavue")).colSpan(2));
    NewLabel(at("about", 0).widgetText(about_text).colSpan(3));
    NewTitle(at("pad_label", 0));
}

CreateAppsSettingsTab::~CreateAppsSettingsTab() = default;

void CreateAppsSettingsTab::fitPadTo(int page_height)
{
    const int row = static_cast<int>(sett_row_indexes.indexOf(QLatin1String("pad_label")));
    const QLayoutItem* pad = tab_layout->itemAtPosition(row, 0);
    const int pad_now = std::max(
        tab_layout->rowMinimumHeight(row), pad != nullptr ? pad->minimumSize().height() : 0);
    const int rest = minimumSizeHint().height() - pad_now;
    const int fitted = std::clamp(page_height - rest, 0, kPadHeight);
    if (fitted != tab_layout->rowMinimumHeight(row))
        tab_layout->setRowMinimumHeight(row, fitted);
}

WidgetParameters CreateAppsSettingsTab::at(const char* row_name, int column) const
{
    return WidgetParameters()
        .tabLayout(tab_layout)
        .rowNum(static_cast<int>(sett_row_indexes.indexOf(QLatin1String(row_name))))
        .colNum(column);
}
