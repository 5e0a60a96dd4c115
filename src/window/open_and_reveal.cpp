#include "window/open_and_reveal.h"

#include "app/translator.h"
#include "window/results_selection.h"
#include "window/warning.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

namespace {

UrlOpener url_opener;
ProgramStarter program_starter;

bool openUrl(const QUrl& url)
{
    return url_opener ? url_opener(url) : QDesktopServices::openUrl(url);
}

#ifdef Q_OS_WIN
bool startProgram(const QString& program, const QStringList& arguments)
{
    return program_starter ? program_starter(program, arguments)
                           : QProcess::startDetached(program, arguments);
}
#endif

// The document at row, or the empty text after telling the user it is gone.
QString existingDocument(const QTableView* view, int row, const char* title)
{
    QString document = documentPath(view, row);
    if (document.isEmpty())
        return QString();
    if (!QFileInfo(document).isFile()) {
        warn(title,
            translate("The document is no longer there: %1")
                .arg(QDir::toNativeSeparators(document)));
        return QString();
    }
    return document;
}

} // namespace

void setUrlOpener(UrlOpener opener)
{
    url_opener = std::move(opener);
}

void setProgramStarter(ProgramStarter starter)
{
    program_starter = std::move(starter);
}

void openRow(const QTableView* view, int row)
{
    const QString document = existingDocument(view, row, N_("Open"));
    if (document.isEmpty())
        return;
    if (!openUrl(QUrl::fromLocalFile(document))) {
        warn(N_("Open"),
            translate("The system could not open the document: %1")
                .arg(QDir::toNativeSeparators(document)));
    }
}

void showRowInFolder(const QTableView* view, int row)
{
    const QString document = existingDocument(view, row, N_("Show in Folder"));
    if (document.isEmpty())
        return;
#ifdef Q_OS_WIN
    // Explorer opens the folder with the document selected in it.
    if (startProgram(QStringLiteral("explorer.exe"),
            { QStringLiteral("/select,"), QDir::toNativeSeparators(document) }))
        return;
#endif
    const QString folder = QFileInfo(document).absolutePath();
    if (!openUrl(QUrl::fromLocalFile(folder))) {
        warn(N_("Show in Folder"),
            translate("The system could not show the folder: %1")
                .arg(QDir::toNativeSeparators(folder)));
    }
}
