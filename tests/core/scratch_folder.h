/*
 * Makes a directory named after a clock reading under the system's temporary folder and deletes
 * the whole tree when the object goes out of scope. Its helpers create missing parent folders and
 * return full paths a test can hand straight to the code it checks.
 */
#pragma once

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace stratavue::check {

// A fresh folder for one case, removed afterwards. Paths are handled as UTF-8
// text, as the program holds them.
class ScratchFolder final {
public:
    ScratchFolder()
    {
        const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
        m_path
            = std::filesystem::temp_directory_path() / ("stratavue-core-" + std::to_string(stamp));
        std::filesystem::create_directories(m_path);
    }
    // A copy would delete the same tree a second time, while the other still used it.
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    ~ScratchFolder()
    {
        // An exception leaving a destructor would end the whole test run, so a failed removal goes
        // into this code instead.
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }

    std::string path() const { return m_path.u8string(); }

    std::string write(const std::string& relative, const std::string& bytes) const
    {
        const std::filesystem::path file = m_path / std::filesystem::u8path(relative);
        std::filesystem::create_directories(file.parent_path());
        // Binary mode keeps Windows from writing "\n" as "\r\n".
        std::ofstream(file, std::ios::binary) << bytes;
        return file.u8string();
    }

    std::string folder(const std::string& relative) const
    {
        const std::filesystem::path made = m_path / std::filesystem::u8path(relative);
        std::filesystem::create_directories(made);
        return made.u8string();
    }

private:
    std::filesystem::path m_path;
};

} // namespace stratavue::check
