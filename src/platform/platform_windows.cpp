// The platform layer on Windows: paths are UTF-8 inside the program and wide
// characters at every system call, so names in any script survive whatever
// the code page.

#include "platform/console.h"
#include "platform/directory.h"
#include "platform/file.h"
#include "platform/path.h"
#include "platform/program.h"
#include "platform/storage.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <memory>

#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <shellapi.h>
#include <shlobj.h>

namespace stratavue::platform {

namespace {

std::wstring wide(const std::string& text)
{
    // The conversion call reports a length of zero as an error, so empty text is answered before
    // it.
    if (text.empty())
        return {};
    // The first call, given no buffer, returns the number of wide characters needed. Because the
    // length is passed explicitly, no terminator is counted and the result holds none.
    const int size
        = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring result(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(
        CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(), size);
    return result;
}

// Unpaired surrogates, which NTFS allows in names, become U+FFFD.
std::string utf8(const wchar_t* text, std::size_t length)
{
    if (length == 0)
        return {};
    const int size = WideCharToMultiByte(
        CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
    std::string result(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(
        CP_UTF8, 0, text, static_cast<int>(length), result.data(), size, nullptr, nullptr);
    return result;
}

// A path for the system calls. Deep trees pass the 260-character limit of the
// plain form, which the \\?\ form does not have; that form takes no '/' and
// no relative paths, so it is used only where it is needed and possible.
std::wstring systemPath(const std::string& path)
{
    std::wstring result = wide(path);
    // MAX_PATH is 260, so paths of up to 247 characters pass unchanged and longer ones are
    // rewritten. The 12 characters held back match the room Windows keeps for an 8.3 name when it
    // creates a folder.
    if (result.size() < MAX_PATH - 12)
        return result;
    for (wchar_t& character : result) {
        if (character == L'/')
            character = L'\\';
    }
    // The backslash matters: "C:name" is relative to the current folder of drive C and cannot take
    // the prefix.
    const bool drive = result.size() > 2 && result[1] == L':' && result[2] == L'\\';
    const bool unc = result.rfind(L"\\\\", 0) == 0 && result.rfind(L"\\\\?\\", 0) != 0;
    if (drive)
        return L"\\\\?\\" + result;
    // The two leading backslashes give way to the prefix: \\server\share\a becomes
    // \\?\UNC\server\share\a.
    if (unc)
        return L"\\\\?\\UNC\\" + result.substr(2);
    // A long relative path, or one that already has the prefix, ends up here and gains no second
    // one.
    return result;
}

// The few reasons a person can act on, in the words the POSIX build uses.
std::string reasonOf(DWORD code)
{
    switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        return "No such file or directory";
    case ERROR_ACCESS_DENIED:
        return "Permission denied";
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return "the file is locked by another program";
    default:
        // A full disk, for example, comes out as "Windows error 112".
        return "Windows error " + std::to_string(code);
    }
}

HANDLE handleOf(std::intptr_t value)
{
    return reinterpret_cast<HANDLE>(value);
}

} // namespace

// ---- Files

ReadOnlyFile::~ReadOnlyFile()
{
    reset();
}

// Can be called repeatedly: storing INVALID_HANDLE_VALUE keeps a later call, or the destructor,
// from closing the same handle twice. The error text and the not-found flag go too, so read them
// before calling this.
void ReadOnlyFile::reset()
{
    if (handleOf(m_handle) != INVALID_HANDLE_VALUE)
        CloseHandle(handleOf(m_handle));
    m_handle = reinterpret_cast<std::intptr_t>(INVALID_HANDLE_VALUE);
    m_size = 0;
    m_modified.reset();
    m_error.clear();
    m_not_found = false;
}

bool ReadOnlyFile::open(const std::string& path, Reads reads)
{
    reset();
    // Sharing everything: Photoshop and file-sync tools keep documents open
    // for writing, and a survey must neither fail on them nor get in their way.
    const HANDLE handle = CreateFileW(systemPath(path).c_str(), GENERIC_READ,
        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
        FILE_ATTRIBUTE_NORMAL | (reads == Reads::Scattered ? FILE_FLAG_RANDOM_ACCESS : 0), nullptr);
    // A folder also fails here, with "Permission denied", because CreateFileW opens folders only
    // when given FILE_FLAG_BACKUP_SEMANTICS.
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        m_not_found = code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND;
        m_error = "cannot open the file: " + reasonOf(code);
        return false;
    }
    // Stored before the checks below, so when one of them fails the handle stays owned by this
    // object and the next reset closes it. Calling reset in those branches after setting m_error
    // would wipe the message.
    m_handle = reinterpret_cast<std::intptr_t>(handle);
    // Pipes and devices such as NUL can be opened by name but have no size or positions to read
    // at.
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        m_error = "not a regular file";
        return false;
    }
    LARGE_INTEGER size {};
    if (!GetFileSizeEx(handle, &size)) {
        m_error = "cannot query the file: " + reasonOf(GetLastError());
        return false;
    }
    m_size = static_cast<std::uint64_t>(size.QuadPart);
    FILETIME written {};
    // The time is optional: if the query fails, m_modified stays empty and the open still
    // succeeds.
    if (GetFileTime(handle, nullptr, nullptr, &written)) {
        // 100-nanosecond ticks since 1601-01-01; the Unix epoch is 11644473600 s later.
        const std::uint64_t ticks
            = (std::uint64_t { written.dwHighDateTime } << 32) | written.dwLowDateTime;
        // The division drops fractions of a second. For example, 116444736010000000 ticks are
        // 11644473601 s, which gives 1.
        m_modified = static_cast<std::int64_t>(ticks / 10000000) - 11644473600LL;
    }
    return true;
}

// Returns the number of bytes read, which is less than n only when the file ends first, and
// nullopt when a read fails, even if earlier chunks arrived.
std::optional<std::size_t> ReadOnlyFile::readAt(std::uint64_t offset, void* buffer, std::size_t n)
{
    auto* bytes = static_cast<unsigned char*>(buffer);
    std::size_t done = 0;
    while (done < n) {
        // A positioned read on a synchronous handle: no shared file pointer, so
        // threads reading other files never disturb one another.
        OVERLAPPED at {};
        // The position is split into two 32-bit halves: 4294967312 gives OffsetHigh 1 and Offset
        // 16.
        const std::uint64_t position = offset + done;
        at.Offset = static_cast<DWORD>(position & 0xFFFFFFFFu);
        at.OffsetHigh = static_cast<DWORD>(position >> 32);
        // ReadFile takes a 32-bit count, so larger requests go in pieces of at most 1 GiB; 2.5 GiB
        // takes at least three calls.
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(n - done, 1u << 30));
        DWORD got = 0;
        if (!ReadFile(handleOf(m_handle), bytes + done, chunk, &got, &at)) {
            // With a position given, a read that starts at or past the end fails with this code
            // instead of returning zero bytes. It is an ordinary end, and what was read so far is
            // returned.
            if (GetLastError() == ERROR_HANDLE_EOF)
                break;
            return std::nullopt;
        }
        if (got == 0)
            break;
        done += got;
    }
    return done;
}

// ---- Batches of files

// Windows has no queue that opens files: they are opened one by one.
struct FileBatch::Queue { };

FileBatch::FileBatch() = default;

FileBatch::~FileBatch() = default;

void FileBatch::open(const std::vector<std::string>& paths, std::size_t)
{
    // Closes the previous batch first, while m_count still tells how many entries it used.
    close();
    // The list only grows, so entries are reused from batch to batch and there may be more of them
    // than m_count.
    while (m_entries.size() < paths.size())
        m_entries.emplace_back();
    m_count = paths.size();
    // A file that fails to open does not stop the rest: its entry has opened set to false, and the
    // others keep their places, matching paths by index.
    for (std::size_t at = 0; at < m_count; ++at)
        m_entries[at].opened = m_entries[at].file.open(paths[at]);
}

// With no queue, requests are dropped here and readAsked has nothing to fetch.
void FileBatch::ask(std::size_t, std::uint64_t, std::size_t) { }

void FileBatch::readAsked() { }

// Entries are kept for the next batch, but their files are closed and their error texts cleared.
// Those past m_count were reset when their own batch closed.
void FileBatch::close()
{
    for (std::size_t at = 0; at < m_count; ++at) {
        m_entries[at].file.reset();
        m_entries[at].opened = false;
    }
    m_count = 0;
}

// ---- Folders

namespace {

// Search handles must be released with FindClose, not CloseHandle. HANDLE is a void pointer, so
// unique_ptr<void> can hold one.
struct FindCloser {
    void operator()(HANDLE handle) const { FindClose(handle); }
};

bool isDotOrDotDot(const wchar_t* name)
{
    // The tests stop at the first mismatch, so nothing past the terminator is read. Names such as
    // "..a" or ".git" do not match.
    return name[0] == L'.' && (name[1] == L'\0' || (name[1] == L'.' && name[2] == L'\0'));
}

} // namespace

// The tag means something only when the reparse attribute is set, so both are tested before
// calling an entry a link. A symbolic link to a file is reported as File.
EntryType windowsEntryType(unsigned long attributes, unsigned long reparse_tag)
{
    const bool folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    const bool reparse = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    // Only links lead elsewhere: other reparse points (cloud placeholders,
    // deduplicated files) are the folder or file they stand for.
    const bool link = reparse
        && (reparse_tag == IO_REPARSE_TAG_SYMLINK || reparse_tag == IO_REPARSE_TAG_MOUNT_POINT);
    if (folder)
        return link ? EntryType::LinkToFolder : EntryType::Folder;
    if ((attributes & FILE_ATTRIBUTE_DEVICE) != 0)
        return EntryType::Other;
    return EntryType::File;
}

bool listDirectory(const std::string& path, std::vector<DirectoryEntry>* entries)
{
    // An empty path names no folder, as on POSIX; "*" alone would list the
    // current one.
    if (path.empty())
        return false;
    std::wstring pattern = systemPath(path);
    // A path such as "C:\" already ends in a separator and must not get a second one.
    if (!pattern.empty() && pattern.back() != L'\\' && pattern.back() != L'/')
        pattern += L'\\';
    pattern += L'*';
    WIN32_FIND_DATAW data;
    const HANDLE found = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data,
        FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
    // A folder that does not exist gives ERROR_PATH_NOT_FOUND instead, and so returns false.
    if (found == INVALID_HANDLE_VALUE)
        return GetLastError() == ERROR_FILE_NOT_FOUND; // an empty drive root
    const std::unique_ptr<void, FindCloser> closer(found);
    do {
        // Entries are appended to whatever the caller's list holds, and those found before a
        // failure stay in it.
        if (!isDotOrDotDot(data.cFileName))
            entries->push_back({ utf8(data.cFileName, wcslen(data.cFileName)),
                windowsEntryType(data.dwFileAttributes, data.dwReserved0) });
    } while (FindNextFileW(found, &data));
    // The result is worked out before closer runs FindClose, so the code tested is still the one
    // FindNextFileW left.
    return GetLastError() == ERROR_NO_MORE_FILES;
}

bool writeWholeFile(const std::string& path, std::string_view bytes, std::string* error)
{
    const std::wstring target = systemPath(path);
    // The bytes go to a neighbouring file that is moved over the target at the end, so a failed
    // write leaves the old target as it was. The process ID keeps two programs writing the same
    // target apart; threads of one process share the name and must not write the same path at
    // once.
    const std::wstring written = target + L".part-" + std::to_wstring(GetCurrentProcessId());
    // The error code comes in as an argument because DeleteFileW may overwrite the last error.
    const auto failed = [&](const char* what, DWORD code) {
        if (error != nullptr)
            *error = std::string(what) + ": " + reasonOf(code);
        DeleteFileW(written.c_str());
        return false;
    };
    HANDLE file = CreateFileW(
        written.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return failed("cannot create the file", GetLastError());
    // Empty input skips the loop and produces an empty file.
    while (!bytes.empty()) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
        DWORD count = 0;
        // A write that succeeds with a count of zero is treated as a failure, since otherwise the
        // loop would never end.
        if (!WriteFile(file, bytes.data(), chunk, &count, nullptr) || count == 0) {
            const DWORD code = GetLastError();
            // The file was opened without sharing, so it has to be closed before failed can delete
            // it. The code is saved first because closing may change it.
            CloseHandle(file);
            return failed("cannot write the file", code);
        }
        bytes.remove_prefix(count);
    }
    // Closing must come before the move, which an open, unshared handle would block.
    if (!CloseHandle(file))
        return failed("cannot write the file", GetLastError());
    if (!MoveFileExW(written.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING))
        return failed("cannot put the file in place", GetLastError());
    return true;
}

PathKind pathKind(const std::string& path)
{
    const DWORD attributes = GetFileAttributesW(systemPath(path).c_str());
    // Any failure counts as Missing, including a path that may not be queried.
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return PathKind::Missing;
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? PathKind::Folder : PathKind::NotFolder;
}

// ---- Storage

namespace {

// 100-nanosecond ticks since 1601-01-01 as nanoseconds since 1970-01-01.
std::int64_t unixNanoseconds(const FILETIME& time)
{
    const std::uint64_t ticks = (std::uint64_t { time.dwHighDateTime } << 32) | time.dwLowDateTime;
    // The subtracted constant is 11644473600 s in ticks. One tick past the Unix epoch,
    // 116444736000000001, gives 100.
    return (static_cast<std::int64_t>(ticks) - 116444736000000000LL) * 100;
}

std::string utf8(const std::wstring& text)
{
    return utf8(text.data(), text.size());
}

} // namespace

std::optional<FileStatus> fileStatus(const std::string& path)
{
    // The attributes come without opening the file, which on a share is a
    // round trip fewer; its ID would need it opened, so it is left out.
    WIN32_FILE_ATTRIBUTE_DATA data {};
    // Folders give nullopt just as missing files do, so a status always describes something that
    // is not a folder.
    if (!GetFileAttributesExW(systemPath(path).c_str(), GetFileExInfoStandard, &data)
        || (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return std::nullopt;
    FileStatus status;
    status.size = (std::uint64_t { data.nFileSizeHigh } << 32) | data.nFileSizeLow;
    status.modified_ns = unixNanoseconds(data.ftLastWriteTime);
    return status;
}

std::vector<std::optional<FileStatus>> fileStatuses(
    const std::string& folder, const std::vector<std::string>& names)
{
    // One result for each name, in the same order, with nullopt holding the place of a file that
    // could not be queried.
    std::vector<std::optional<FileStatus>> statuses;
    statuses.reserve(names.size());
    for (const std::string& name : names)
        statuses.push_back(fileStatus(joinPath(folder, name)));
    return statuses;
}

std::string userCacheFolder()
{
    PWSTR folder = nullptr;
    if (SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &folder) != S_OK) {
        // The shell asks for the pointer to be freed even after a failure; CoTaskMemFree accepts
        // null.
        CoTaskMemFree(folder);
        return {};
    }
    std::string result = utf8(folder, wcslen(folder));
    CoTaskMemFree(folder);
    return result;
}

bool makeFolders(const std::string& path, std::string* error)
{
    std::error_code code;
    std::filesystem::create_directories(std::filesystem::path(wide(path)), code);
    // Folders that already exist leave the code clear, so they count as success.
    if (code && error != nullptr)
        *error = code.message();
    return !code;
}

bool renameFile(const std::string& from, const std::string& to, std::string* error)
{
    if (MoveFileExW(systemPath(from).c_str(), systemPath(to).c_str(), MOVEFILE_REPLACE_EXISTING))
        return true;
    const DWORD code = GetLastError();
    // A source that is not there counts as done. A missing folder in either path gives a different
    // code and is still reported as a failure.
    if (code == ERROR_FILE_NOT_FOUND)
        return true;
    if (error != nullptr)
        *error = reasonOf(code);
    return false;
}

std::string absolutePath(const std::string& path)
{
    const std::wstring named = wide(path);
    // The size from this first call includes the terminator, while the length from the second does
    // not. A length that reaches size therefore means the path outgrew the buffer between the
    // calls, for instance after a change of current folder, and the path is returned as given.
    const DWORD size = GetFullPathNameW(named.c_str(), 0, nullptr, nullptr);
    if (size == 0)
        return path;
    std::wstring full(size, L'\0');
    const DWORD length = GetFullPathNameW(named.c_str(), size, full.data(), nullptr);
    if (length == 0 || length >= size)
        return path;
    full.resize(length);
    return utf8(full);
}

namespace {

// Read only while g_type_faked is true; it stands in for a result of GetDriveTypeW, whatever the
// path.
std::atomic<std::int64_t> g_faked_type { 0 };
std::atomic<bool> g_type_faked { false };

} // namespace

FileSystem fileSystemOf(const std::string& path)
{
    std::int64_t type = 0;
    if (g_type_faked.load()) {
        type = g_faked_type.load();
    } else {
        std::wstring root(MAX_PATH + 1, L'\0');
        if (!GetVolumePathNameW(
                wide(absolutePath(path)).c_str(), root.data(), static_cast<DWORD>(root.size())))
            return {};
        // GetDriveTypeW expects a root with a trailing backslash, which is the form
        // GetVolumePathNameW returns.
        type = GetDriveTypeW(root.c_str());
    }
    if (type == DRIVE_REMOTE)
        return { true, "network drive" };
    return {};
}

void fakeFileSystemType(std::optional<std::int64_t> type)
{
    // The type is stored before the flag, so a thread that sees the flag newly set also finds the
    // type. An empty type turns the faking off.
    g_faked_type.store(type.value_or(0));
    g_type_faked.store(type.has_value());
}

// ---- Program

std::string executablePath(const char* argv0)
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length
            = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0)
            return argv0 != nullptr ? argv0 : "";
        // A name that does not fit is cut and the full buffer size returned, so only a smaller
        // length proves it whole. Otherwise the buffer doubles, from 260 to 520 to 1040, and the
        // call is repeated.
        if (length < path.size())
            return utf8(path.data(), length);
        path.resize(path.size() * 2);
    }
}

// ---- Console

std::vector<std::string> commandLineArguments(int argc, char** argv)
{
    int count = 0;
    // The wide command line is split afresh because argv has already been through the code page.
    // The pointers and their strings form one block, released by a single LocalFree.
    const std::unique_ptr<LPWSTR, decltype(&LocalFree)> arguments(
        CommandLineToArgvW(GetCommandLineW(), &count), &LocalFree);
    if (!arguments)
        return std::vector<std::string>(argv, argv + argc);
    std::vector<std::string> result;
    for (int index = 0; index < count; ++index)
        result.push_back(utf8(arguments.get()[index], wcslen(arguments.get()[index])));
    return result;
}

void prepareConsole()
{
    SetConsoleOutputCP(CP_UTF8);
    // In text mode each '\n' would be written as "\r\n", altering output that is piped or saved.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
}

bool standardErrorIsTerminal()
{
    DWORD mode = 0;
    // GetConsoleMode fails on anything but a console, so a redirected or missing error stream
    // gives false.
    return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

} // namespace stratavue::platform
