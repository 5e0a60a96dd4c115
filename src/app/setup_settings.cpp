#include "app/setup_settings.h"

#include "app/qt_translations.h"
#include "app/startup_error.h"
#include "app/translator.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTemporaryFile>

namespace {

QString program_directory;
QString settings_directory;

const char* const default_section = "Default";

// The file that marks a program folder as installed for users who keep their
// own settings.
const char* const per_user_marker = "settings-per-user";

// Empty when the system names no such folder.
QString userSettingsDirectory()
{
#ifdef Q_OS_WIN
    const QString roaming = QDir::fromNativeSeparators(qEnvironmentVariable("APPDATA"));
    return QDir::isAbsolutePath(roaming) ? QDir(roaming).filePath(QStringLiteral("Stratavue"))
                                         : QString();
#else
    // $XDG_CONFIG_HOME when it is an absolute path, ~/.config otherwise.
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return config.isEmpty() ? QString() : QDir(config).filePath(QStringLiteral("stratavue"));
#endif
}

// Whether a new file can be made in the folder, found by making one: neither
// permission bits (which root passes) nor file attributes (which Windows
// does not use for folders) tell it everywhere.
bool canWriteInto(const QString& directory)
{
    QTemporaryFile probe(QDir(directory).filePath(QStringLiteral(".stratavue-probe-XXXXXX")));
    return probe.open();
}

QString chooseSettingsDirectory(const QString& program)
{
    if (!QFileInfo::exists(QDir(program).filePath(QLatin1String(per_user_marker)))
        && canWriteInto(program))
        return program;
    return userSettingsDirectory();
}

QByteArray readSettingsFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw StartupError(
            QStringLiteral("%1: cannot be read: %2").arg(path, file.errorString()).toStdString());
    }
    QByteArray text = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        throw StartupError(
            QStringLiteral("%1: cannot be read: %2").arg(path, file.errorString()).toStdString());
    }
    return text;
}

// The first start with the settings in the user's folder: the file begins as
// a copy of the one the program folder holds, written atomically, so that a
// start stopped half way leaves either no file or the whole copy.
void copyFirstSettings(const QString& from, const QString& to)
{
    const QByteArray text = readSettingsFile(from);
    QString error;
    if (!QDir().mkpath(QFileInfo(to).path()))
        error = QStringLiteral("its folder cannot be made");
    else
        replaceFile(to, text.toStdString(), error);
    if (!error.isEmpty()) {
        throw SettingsWriteError(
            QStringLiteral("%1: cannot be written: %2").arg(to, error).toStdString());
    }
}

// A missing or malformed value of the section the program needs stops start-up.
QString requiredValue(const stratavue::ini::Document& config, const QString& path, const char* key)
{
    // Looked up raw first, so that a missing key and a value that cannot be read give different
    // messages.
    if (config.rawValue(default_section, key) == nullptr) {
        throw StartupError(QStringLiteral("%1: section [%2] has no key '%3'")
                               .arg(path, QLatin1String(default_section), QLatin1String(key))
                               .toStdString());
    }
    const stratavue::ini::ValueResult result = config.value(default_section, key);
    if (!result.value) {
        throw StartupError(QStringLiteral("%1: the value of '%2' in section [%3] is unreadable: %4")
                               .arg(path, QLatin1String(key), QLatin1String(default_section),
                                   QString::fromStdString(result.error))
                               .toStdString());
    }
    return QString::fromStdString(*result.value);
}

// Only Invalid throws. An absent file leaves the catalogue empty, and an empty catalogue answers
// each text with itself, so the program then shows its English source texts.
void loadCatalog(const QString& locales, const char* code, stratavue::mo::Catalog* catalog)
{
    // For "ja" this gives locales/ja/LC_MESSAGES/Stratavue.mo under the program directory.
    const QString path = QDir(locales).filePath(
        QStringLiteral("%1/LC_MESSAGES/Stratavue.mo").arg(QLatin1String(code)));
    std::string error;
    // The core takes paths as UTF-8 everywhere. QFile::encodeName would be wrong
    // here: on Windows it gives the ANSI code page.
    if (stratavue::mo::loadCatalogFile(path.toStdString(), catalog, &error)
        == stratavue::mo::LoadStatus::Invalid) {
        throw StartupError(QStringLiteral("%1: not a readable message catalogue: %2")
                               .arg(path, QString::fromStdString(error))
                               .toStdString());
    }
}

} // namespace

void setProgramDirectory(const QString& directory)
{
    program_directory = directory;
    settings_directory = chooseSettingsDirectory(directory);
}

QString programDirectory()
{
    return program_directory;
}

QString settingsDirectory()
{
    return settings_directory;
}

SetupSettings::SetupSettings()
    : soft_path(programDirectory())
    , config_path(QDir(settingsDirectory()).filePath(QStringLiteral("config.ini")))
    , qss_sheet_path(QDir(soft_path).filePath(QStringLiteral("style.qss")))
{
    const QString program_config = QDir(soft_path).filePath(QStringLiteral("config.ini"));
    if (settingsDirectory().isEmpty()) {
        throw StartupError(
            QStringLiteral("%1: the settings cannot be kept in the program folder, and the "
                           "system names no folder for the user's settings")
                .arg(program_config)
                .toStdString());
    }
    if (config_path != program_config && !QFileInfo::exists(config_path))
        copyFirstSettings(program_config, config_path);
    const QByteArray text = readSettingsFile(config_path);

    stratavue::ini::ParseError error;
    std::optional<stratavue::ini::Document> parsed = stratavue::ini::Document::parse(
        std::string_view(text.constData(), static_cast<size_t>(text.size())), &error);
    if (!parsed) {
        throw StartupError(QStringLiteral("%1: line %2: %3")
                               .arg(config_path)
                               .arg(error.line)
                               .arg(QString::fromStdString(error.message))
                               .toStdString());
    }
    active_config = std::move(*parsed);
    if (active_config.section(default_section) == nullptr) {
        throw StartupError(QStringLiteral("%1: there is no section [%2]")
                               .arg(config_path, QLatin1String(default_section))
                               .toStdString());
    }
    current_language_setting = requiredValue(active_config, config_path, "soft_lang");
    current_folder = requiredValue(active_config, config_path, "current_folder");

    const QString locales = QDir(soft_path).filePath(QStringLiteral("locales"));
    loadCatalog(locales, "en", &en_i18n);
    loadCatalog(locales, "ja", &ja_i18n);
}

void SetupSettings::setLanguage(const QString& wanted_language)
{
    if (wanted_language == QLatin1String("en")) {
        active_config.setRawValue(default_section, "soft_lang", "en");
        // Switched before the lookup below, so that the language's name is given in the new
        // language.
        setCurrentTranslator(&en_i18n);
        current_language_name = translate("English");
    } else if (wanted_language == QLatin1String("ja")) {
        active_config.setRawValue(default_section, "soft_lang", "ja");
        setCurrentTranslator(&ja_i18n);
        current_language_name = translate("Japanese");
    }
    if (wanted_language == QLatin1String("en") || wanted_language == QLatin1String("ja")) {
        current_language_code = wanted_language;
        installQtTranslations(wanted_language);
    }
    // Comes last: if it throws, the new language is already in force in memory while the file on
    // disk keeps the old one.
    writeConfig();
}

bool replaceFile(const QString& path, const std::string& text, QString& error)
{
    // Leaving without a successful commit() discards the temporary file, so the old file at path
    // stays as it was.
    QSaveFile file(path);
    // QSaveFile buffers the text and commit() does not report a failed final
    // write, so the flush is checked on its own before the rename.
    if (!file.open(QIODevice::WriteOnly)
        || file.write(text.data(), static_cast<qint64>(text.size()))
            != static_cast<qint64>(text.size())
        || !file.flush() || !file.commit()) {
        error = file.errorString();
        return false;
    }
    return true;
}

void SetupSettings::writeConfig() const
{
    // A missing file is no obstacle, since saving creates it; only an existing one without write
    // permission is refused here.
    const QFileInfo info(config_path);
    if (info.exists() && !info.isWritable()) {
        throw SettingsWriteError(QStringLiteral("%1: cannot be written: permission denied")
                                     .arg(config_path)
                                     .toStdString());
    }
    QString error;
    if (!replaceFile(config_path, active_config.serialize(), error)) {
        throw SettingsWriteError(
            QStringLiteral("%1: cannot be written: %2").arg(config_path, error).toStdString());
    }
}
