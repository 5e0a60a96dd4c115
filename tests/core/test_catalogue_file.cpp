// Catalogue files found by UTF-8 paths: run on Linux and, in the Windows build,
// under Wine, where a folder name outside the ANSI code page is the case that
// matters.

#include "app/mo_catalog.h"
#include "check.h"
#include "scratch_folder.h"
#include "survey/survey_messages.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

using namespace stratavue;
using check::ScratchFolder;

namespace {

// A catalogue msgfmt compiled from fuzz/seed-sources/ja.po.
std::string japaneseCatalogue()
{
    std::ifstream in(
        std::filesystem::u8path(STRATAVUE_SOURCE_DIR "/fuzz/corpus/mo/ja-le.mo"), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    CHECK(!bytes.empty());
    return bytes;
}

const char* statusName(mo::LoadStatus status)
{
    switch (status) {
    case mo::LoadStatus::Loaded:
        return "Loaded";
    case mo::LoadStatus::Absent:
        return "Absent";
    case mo::LoadStatus::Invalid:
        break;
    }
    return "Invalid";
}

// Where the program looks for its Japanese catalogue, below an install folder
// whose name no Western code page can spell.
const std::string kInstall = "日本語 インストール";
const std::string kCatalogue = kInstall + "/locales/ja/LC_MESSAGES/Stratavue.mo";

} // namespace

CORE_TEST(catalogueBelowJapaneseFolder)
{
    const ScratchFolder scratch;
    const std::string path = scratch.write(kCatalogue, japaneseCatalogue());

    mo::Catalog catalog;
    std::string error;
    CHECK_EQ(std::string(statusName(mo::loadCatalogFile(path, &catalog, &error))),
        std::string("Loaded"), error);
    CHECK_EQ(std::string(catalog.translate("File Name")), std::string("ファイル名"), path);

    // The survey command installed there speaks the language its settings choose.
    scratch.write(kInstall + "/config.ini", "[Default]\nsoft_lang = ja\n");
    const survey::Messages messages
        = survey::Messages::ofProgramFolder(scratch.path() + "/" + kInstall);
    CHECK_EQ(messages.text("File Name"), std::string("ファイル名"), "survey messages");
}

CORE_TEST(catalogueFileOutcomes)
{
    const ScratchFolder scratch;
    const std::string catalogue = japaneseCatalogue();
    const std::string install = scratch.path() + "/" + kInstall;
    scratch.write(kInstall + "/locales/file/LC_MESSAGES", "a file where a folder should be");
    const struct {
        const char* name;
        std::string path;
        mo::LoadStatus status;
    } rows[] = {
        { "missing file", scratch.folder(kInstall + "/locales/ja/LC_MESSAGES") + "/Stratavue.mo",
            mo::LoadStatus::Absent },
        { "missing folder", install + "/locales/de/LC_MESSAGES/Stratavue.mo",
            mo::LoadStatus::Absent },
        { "file in place of a folder", install + "/locales/file/LC_MESSAGES/Stratavue.mo",
            mo::LoadStatus::Absent },
        { "folder", scratch.folder(kInstall + "/locales/folder/Stratavue.mo"),
            mo::LoadStatus::Invalid },
        { "cut short", scratch.write(kInstall + "/cut.mo", catalogue.substr(0, 40)),
            mo::LoadStatus::Invalid },
    };
    for (const auto& row : rows) {
        mo::Catalog catalog;
        std::string error;
        const mo::LoadStatus status = mo::loadCatalogFile(row.path, &catalog, &error);
        CHECK_EQ(std::string(statusName(status)), std::string(statusName(row.status)), row.name);
        // Only something unreadable is reported; a catalogue that is not there is
        // simply not used.
        CHECK_EQ(error.empty(), row.status != mo::LoadStatus::Invalid, row.name);
        CHECK_EQ(catalog.size(), static_cast<std::size_t>(0), row.name);
    }
}
