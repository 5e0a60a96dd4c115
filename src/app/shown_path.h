#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

// A document's path as the results hold it, as the user reads it. The
// program's paths are UTF-8 on Windows, shown with the system's separator even
// where the chosen folder was typed with '/'; elsewhere they are the file
// system's own bytes.
inline QString shownPath(const QByteArray& path)
{
#ifdef Q_OS_WIN
    return QDir::toNativeSeparators(QString::fromUtf8(path));
#else
    return QFile::decodeName(path);
#endif
}
