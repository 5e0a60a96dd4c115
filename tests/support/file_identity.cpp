#include "gui_session.h"

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <QFile>

#include <sys/stat.h>
#endif

quint64 fileIdentity(const QString& path)
{
#ifdef Q_OS_WIN
    // The file index is the inode of NTFS; the folder flag lets a folder be opened too.
    const HANDLE file = CreateFileW(reinterpret_cast<const wchar_t*>(path.utf16()), 0,
        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
        FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 0;
    BY_HANDLE_FILE_INFORMATION information {};
    const bool known = GetFileInformationByHandle(file, &information) != 0;
    CloseHandle(file);
    return known
        ? (static_cast<quint64>(information.nFileIndexHigh) << 32) | information.nFileIndexLow
        : 0;
#else
    struct stat information { };
    return ::stat(QFile::encodeName(path).constData(), &information) == 0 ? information.st_ino : 0;
#endif
}
