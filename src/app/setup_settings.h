#pragma once

#include "app/ini_document.h"
#include "app/mo_catalog.h"

#include <QString>

#include <string>

// Where the program keeps its data: style.qss and locales/ lie together in the
// program directory. Set once, before the settings are made; setting it also
// decides the settings folder.
void setProgramDirectory(const QString& directory);
QString programDirectory();
// The folder of config.ini and view.ini. It is the program directory when the
// program can write there, as in an unpacked zip, a build tree or a prefix the
// user owns, unless that folder holds a file named settings-per-user, which
// an installed program's folder does (the Debian package, the Windows
// installer). Otherwise it is the user's own folder, $XDG_CONFIG_HOME/stratavue
// (~/.config/stratavue) or %APPDATA%\Stratavue, whose config.ini is made on
// the first start from the program directory's.
QString settingsDirectory();
// Replaces the file at path with text atomically: the text goes to a temporary
// file beside it, is flushed to disk, and only then renamed over the old one,
// so a crash or a full disk never leaves a truncated settings file behind.
// False with the reason in error when it cannot.
bool replaceFile(const QString& path, const std::string& text, QString& error);

// The program's settings: paths, the settings file, both catalogues and the
// language in force. Construction throws StartupError when the settings file
// or a present catalogue cannot be read.
class SetupSettings final {
public:
    SetupSettings();
    SetupSettings(const SetupSettings&) = delete;
    SetupSettings& operator=(const SetupSettings&) = delete;

    // Makes the catalogue of "en" or "ja" the current translator, with Qt's own
    // texts in the same language, and stores the code; any other code changes
    // nothing. The settings file is rewritten in every case; throws
    // SettingsWriteError when it cannot be.
    void setLanguage(const QString& wanted_language);

    QString soft_path;
    QString config_path;
    QString qss_sheet_path;
    stratavue::ini::Document active_config;
    QString current_language_setting;
    QString current_folder;
    QString current_language_name;
    QString current_language_code; // of the catalogue in force; empty before the first
    stratavue::mo::Catalog en_i18n;
    stratavue::mo::Catalog ja_i18n;

private:
    void writeConfig() const;
};
