#include "program_folder.h"

#include "bench_error.h"

#include <QFile>

#include <filesystem>
#include <fstream>
#include <system_error>

namespace bench {

namespace {

namespace fs = std::filesystem;

void copyFile(const fs::path& from, const fs::path& to)
{
    // With an error_code neither call throws its own filesystem error, and a failure in either
    // step ends in the one BenchError.
    std::error_code error;
    fs::create_directories(to.parent_path(), error);
    if (!error)
        fs::copy_file(from, to, fs::copy_options::overwrite_existing, error);
    if (error)
        throw BenchError("cannot copy " + from.string() + ": " + error.message()
            + " (build the program_data target first)");
}

} // namespace

ProgramFolder::ProgramFolder() : m_folder("stratavue-bench-program")
{
    const fs::path built = STRATAVUE_BENCH_PROGRAM_DIR;
    const fs::path folder = m_folder.path();
    std::ofstream(folder / "config.ini") << "[Default]\nsoft_lang = en\ncurrent_folder = \n\n";
    // The window's figures are of surveys that read every document: with the
    // survey index, each run after the first would answer from what the one
    // before stored.
    std::ofstream(folder / "view.ini") << "[Index]\nenabled = false\n";
    copyFile(built / "style.qss", folder / "style.qss");
    for (const char* language : { "en", "ja" }) {
        const fs::path catalogue = fs::path("locales") / language / "LC_MESSAGES" / "Stratavue.mo";
        copyFile(built / catalogue, folder / catalogue);
    }
}

QString ProgramFolder::path() const
{
    return QFile::decodeName(QByteArray::fromStdString(m_folder.path()));
}

} // namespace bench
