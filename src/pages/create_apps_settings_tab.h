#pragma once

#include "widgets/new_widgets.h"
#include "window/create_tab.h"

#include <QStringList>

#include <memory>

// The App Settings page: the language choice and the About section.
class CreateAppsSettingsTab final : public CreateTab {
    Q_OBJECT

public:
    explicit CreateAppsSettingsTab(QWidget* parent = nullptr);
    ~CreateAppsSettingsTab() override;

    // Grid rows by name; a widget's row is the position of its row's name.
    const QStringList sett_row_indexes;

    std::unique_ptr<NewPushButton> apply_lang_ui;

    // Lowers the spacer row's minimum height, never above its 500 pixels, as far
    // as it takes for the page's minimum height to be at most page_height, and
    // raises it again as far as page_height allows.
    void fitPadTo(int page_height);

private:
    WidgetParameters at(const char* row_name, int column) const;
};

// The About section's text: one catalogue entry of seven lines.
extern const char* const about_text;
