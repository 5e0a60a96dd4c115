#include "window/open_and_reveal.h"

#include "app/background.h"
#include "app/translator.h"
#include "window/results_selection.h"
#include "window/warning.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

#include <functional>
#include <utility>

namespace {

UrlOpener url_opener;
ProgramStarter program_starter;

// Hands url to the system, and tells the user, titled title, with failure
// when nothing could take it.
void openUrl(const QUrl& url, const char* title, const QString& failure)
{
    if (url_opener) {
        if (!url_opener(url))
            warn(title, failure);
        return;
    }
#if !defined(Q_OS_WIN) && !defined(Q_OS_MACOS)
    // Qt hands the URL to xdg-open and calls it done once that has started,
    // though xdg-open may then find no program for it: its own exit says so
    // (3: no program to open it with, 4: the program failed), and comes back
    // through the event loop.
    auto* process = new QProcess(qApp);
    QObject::connect(process, &QProcess::finished, process,
        [process, title, failure](int code, QProcess::ExitStatus status) {
            process->deleteLater();
            if (status == QProcess::NormalExit && (code == 3 || code == 4))
                warn(title, failure);
        });
    QObject::connect(process, &QProcess::errorOccurred, process,
        [process, url, title, failure](QProcess::ProcessError error) {
            if (error != QProcess::FailedToStart)
                return;
            process->deleteLater();
            if (!QDesktopServices::openUrl(url))
                warn(title, failure);
        });
    process->start(QStringLiteral("xdg-open"), { url.toString(QUrl::FullyEncoded) });
#else
    if (!QDesktopServices::openUrl(url))
        warn(title, failure);
#endif
}

#ifdef Q_OS_WIN
bool startProgram(const QString& program, const QStringList& arguments)
{
    return program_starter ? program_starter(program, arguments)
                           : QProcess::startDetached(program, arguments);
}
#endif

// Asks beside the window whether the document at row is still there, as the
// answer may take a share's round trip, then hands it to then; tells the
// user, titled title, when it is gone.
void withExistingDocument(
    const QTableView* view, int row, const char* title, std::function<void(const QString&)> then)
{
    QString document = documentPath(view, row);
    if (document.isEmpty())
        return;
    background::run(
        qApp, [document] { return QFileInfo(document).isFile(); },
        [document, title, then = std::move(then)](bool there) {
            if (!there) {
                warn(title,
                    translate("The document is no longer there: %1")
                        .arg(QDir::toNativeSeparators(document)));
                return;
            }
            then(document);
        });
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
    withExistingDocument(view, row, N_("Open"), [](const QString& document) {
        openUrl(QUrl::fromLocalFile(document), N_("Open"),
            translate("The system could not open the document: %1")
                .arg(QDir::toNativeSeparators(document)));
    });
}

void showRowInFolder(const QTableView* view, int row)
{
    withExistingDocument(view, row, N_("Show in Folder"), [](const QString& document) {
#ifdef Q_OS_WIN
        // Explorer opens the folder with the document selected in it.
        if (startProgram(QStringLiteral("explorer.exe"),
                { QStringLiteral("/select,"), QDir::toNativeSeparators(document) }))
            return;
#endif
        // The document's path is absolute: its folder is found without a file call.
        const QString folder = QFileInfo(document).absolutePath();
        openUrl(QUrl::fromLocalFile(folder), N_("Show in Folder"),
            translate("The system could not show the folder: %1")
                .arg(QDir::toNativeSeparators(folder)));
    });
}
