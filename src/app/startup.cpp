#include "app/startup.h"

#include "analysis/analyze_image.h"
#include "analysis/current_settings.h"
#include "analysis/progress.h"
#include "app/background.h"
#include "app/instances.h"
#include "app/qt_translations.h"
#include "app/setup_settings.h"
#include "app/startup_error.h"
#include "app/translator.h"
#include "app/view_settings.h"
#include "platform/program.h"
#include "widgets/new_widget.h"
#include "widgets/standard_icon_cache.h"
#include "window/main_window.h"
#include "window/survey_progress.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QPointer>

#include <cstdio>

namespace startup {

QString executableDirectory(const char* argv0)
{
    const QString executable = QString::fromStdString(stratavue::platform::executablePath(argv0));
    return QFileInfo(executable).absolutePath();
}

void prepare(const QString& program_directory)
{
    setCurrentTranslator(nullptr);
    setProgramDirectory(program_directory);
    setup_settings = std::make_unique<SetupSettings>();
    setup_settings->setLanguage(setup_settings->current_language_setting);
    view_settings = std::make_unique<ViewSettings>(ViewSettings::defaultPath());
    all_widgets_info.clear();
    all_tabs_list.clear();
}

void buildInterface()
{
#if !defined(Q_OS_WIN) && !defined(Q_OS_MACOS)
    // Elsewhere exporting shows the system's own save dialog; here it is Qt's,
    // made at each export from the style's standard icons.
    static QPointer<StandardIconCache> icons;
    if (icons == nullptr) {
        icons = new StandardIconCache;
        QApplication::setStyle(icons);
    }
    icons->prepareFileDialogIcons();
#endif
    window = new MainWindow;
    // The analysis tells of long work through the window's progress dialog.
    SurveyProgress::setDialogParent(window);
    installProgress([] { return std::make_unique<SurveyProgress>(); });
    analyze_image = std::make_unique<AnalyzeImage>();
    current_settings = std::make_unique<CurrentSettings>();
}

void applyStyleSheet(QApplication& app)
{
    QFile file(setup_settings->qss_sheet_path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        throw StartupError(QStringLiteral("%1: cannot be read: %2")
                               .arg(setup_settings->qss_sheet_path, file.errorString())
                               .toStdString());
    }
    app.setStyleSheet(QString::fromLocal8Bit(file.readAll()));
}

void finish()
{
    // Results that would come back to the window are not waited for; the
    // work itself ends before the window goes.
    background::finish();
    installProgress({});
    current_settings.reset();
    analyze_image.reset();
    delete window;
    window = nullptr;
    NewWidget::tabs_widget_all = nullptr;
    all_widgets_info.clear();
    all_tabs_list.clear();
    setCurrentTranslator(nullptr);
    installQtTranslations(QString());
    view_settings.reset();
    setup_settings.reset();
}

namespace {

int report(const StartupError& error)
{
    std::fprintf(stderr, "stratavue: %s\n", error.what());
    return 1;
}

#ifdef Q_OS_WIN
// Windows' UI face has no Japanese. Left to the fallback, kanji may come from
// a Chinese face: the characters are shared, their shapes are not. Japanese UI
// faces from the newest Windows down come first; the fallback only after them.
void preferJapaneseFaces()
{
    QFont font = QApplication::font();
    font.setFamilies({ font.family(), QStringLiteral("Yu Gothic UI"), QStringLiteral("Meiryo UI"),
        QStringLiteral("Meiryo"), QStringLiteral("MS UI Gothic") });
    QApplication::setFont(font);
}
#endif

} // namespace

int run(int& argc, char** argv)
{
    try {
        prepare(executableDirectory(argc > 0 ? argv[0] : nullptr));
    } catch (const StartupError& error) {
        finish();
        return report(error);
    }
    QApplication app(argc, argv);
#ifdef Q_OS_WIN
    preferJapaneseFaces();
#endif
    // The language was chosen before Qt's own texts could be given one.
    installQtTranslations(setup_settings->current_language_code);
    int status = 0;
    try {
        buildInterface();
        window->show();
        applyStyleSheet(app);
        app.exec();
    } catch (const StartupError& error) {
        status = report(error);
    }
    // The widgets go while the application object still exists.
    finish();
    return status;
}

} // namespace startup
