/*
 * Builds the source of the command's translated texts: the folder's config.ini names a language,
 * the language leads to a catalogue under locales, and that catalogue is loaded into the returned
 * object. Each step needs the one before it, so the first failure returns the object with its
 * default catalogue. Later text() calls only read the catalogue and fill in arguments.
 */
#include "survey/survey_messages.h"

#include "app/ini_document.h"
#include "platform/file.h"
#include "platform/path.h"

#include <optional>
#include <vector>

namespace stratavue::survey {

namespace {

// A settings file is a few lines; anything far larger is not one.
constexpr std::uint64_t kLargestConfig = std::uint64_t { 1 } << 20;

std::optional<std::string> readSmallFile(const std::string& path)
{
    platform::ReadOnlyFile file;
    if (!file.open(path) || file.size() > kLargestConfig)
        return std::nullopt;
    std::string bytes(static_cast<std::size_t>(file.size()), '\0');
    const std::optional<std::size_t> got = file.readAt(0, bytes.data(), bytes.size());
    if (!got)
        return std::nullopt;
    // A read may return fewer bytes than the size announced; cutting to the count keeps the zero
    // padding away from the parser.
    bytes.resize(*got);
    return bytes;
}

// Only a plain language code names a catalogue folder.
bool isLanguageCode(const std::string& code)
{
    // With dots, slashes and digits refused, the code stays one folder name below locales: pt_BR
    // passes, ../x does not.
    return !code.empty() && code.size() <= 16
        && code.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ_-")
        == std::string::npos;
}

} // namespace

// The command works without its settings: any problem there leaves it English.
Messages Messages::ofProgramFolder(const std::string& folder)
{
    Messages messages;
    const std::optional<std::string> text = readSmallFile(platform::joinPath(folder, "config.ini"));
    if (!text)
        return messages;
    const std::optional<ini::Document> config = ini::Document::parse(*text, nullptr);
    if (!config)
        return messages;
    const ini::ValueResult language = config->value("Default", "soft_lang");
    if (!language.value || !isLanguageCode(*language.value))
        return messages;
    const std::string catalogue = platform::joinPath(
        platform::joinPath(
            platform::joinPath(platform::joinPath(folder, "locales"), *language.value),
            "LC_MESSAGES"),
        "Stratavue.mo");
    // Loaded apart, so that a failed load leaves the returned catalogue untouched.
    mo::Catalog loaded;
    if (mo::loadCatalogFile(catalogue, &loaded, nullptr) == mo::LoadStatus::Loaded)
        messages.m_catalog = std::move(loaded);
    return messages;
}

std::string Messages::text(
    const char* source, std::initializer_list<std::string_view> arguments) const
{
    return text(source, std::vector<std::string>(arguments.begin(), arguments.end()));
}

std::string Messages::text(const char* source, const std::vector<std::string>& values) const
{
    // Translated before filling, since the lookup goes by the source with its %1 still in place.
    return mo::fillArguments(m_catalog.translate(source), values);
}

} // namespace stratavue::survey
