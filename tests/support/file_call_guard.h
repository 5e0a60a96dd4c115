#pragma once

#include <QString>
#include <QStringList>

// Fails, and records, the file calls that the window's thread makes on the
// paths below a folder, while it lives: a survey's tree may lie on a share
// whose every call takes seconds, and the window must never wait on one.
// The calls are caught where the C library is entered (open, stat, listing a
// folder, ...), so that Qt's own calls are caught too. Linux only: elsewhere
// supported() is false and nothing is caught.
class WindowThreadFileCalls final {
public:
    // Made on the window's thread.
    explicit WindowThreadFileCalls(const QString& folder);
    ~WindowThreadFileCalls();
    WindowThreadFileCalls(const WindowThreadFileCalls&) = delete;
    WindowThreadFileCalls& operator=(const WindowThreadFileCalls&) = delete;

    static bool supported();

    // Each call caught, as its name and path ("stat /tmp/tree/a.psd").
    QStringList caught() const;
    // How many calls below the folder any other thread made: that the
    // catching works at all.
    int elsewhere() const;
};
