#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QTableView;
class QUrl;

// Hands the document of a results row, or its folder, to the system's own
// programs, and tells the user when that could not be done.

// Whether the document is still there is asked beside the window, and what
// follows comes through the event loop.

// Opens the document at row of view in the program the system gives it.
void openRow(const QTableView* view, int row);
// Shows the folder of the document at row of view; on Windows, Explorer opens
// it with the document selected.
void showRowInFolder(const QTableView* view, int row);

// How documents and folders are handed to the system's own programs. Tests put
// a recorder in place so that no other program starts; an empty function
// restores QDesktopServices::openUrl.
using UrlOpener = std::function<bool(const QUrl&)>;
void setUrlOpener(UrlOpener opener);
// How a program is started for the user, on Windows Explorer with a document
// selected in its folder. Tests put a recorder in place; an empty function
// restores QProcess::startDetached.
using ProgramStarter = std::function<bool(const QString& program, const QStringList& arguments)>;
void setProgramStarter(ProgramStarter starter);
