#pragma once

#include <QString>

// The folder a file dialog is to start in. The dialog looks at it on the
// window's thread, and a share that has gone away would hold the window
// meanwhile: folder is asked after beside the window first, behind the
// progress dialog, and the home folder is given when it has gone or the user
// stopped waiting. An empty folder stays empty.
QString answeringFolder(const QString& folder);
