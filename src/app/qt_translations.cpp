#include "app/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include <memory>

namespace {

// Only one language is in force at a time; its translator lives until the next switch.
std::unique_ptr<QTranslator> qt_translator;

} // namespace

void installQtTranslations(const QString& language_code)
{
    if (QCoreApplication::instance() == nullptr)
        return;
    if (qt_translator) {
        QCoreApplication::removeTranslator(qt_translator.get());
        qt_translator.reset();
    }
    if (language_code.isEmpty() || language_code == QLatin1String("en"))
        return;
    auto translator = std::make_unique<QTranslator>();
    if (translator->load(QStringLiteral("qtbase_") + language_code,
            QLibraryInfo::path(QLibraryInfo::TranslationsPath))
        && QCoreApplication::installTranslator(translator.get()))
        qt_translator = std::move(translator);
}
