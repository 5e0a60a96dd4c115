/*
 * Has a Progress check, ahead of the file dialog, that the remembered path is still a folder.
 */
#include "window/dialog_start.h"

#include "analysis/progress.h"
#include "app/source_text.h"

#include <QDir>
#include <QFileInfo>

#include <memory>

QString answeringFolder(const QString& folder)
{
    if (folder.isEmpty())
        return folder;
    bool answered = false;
    const std::unique_ptr<Progress> progress = makeProgress();
    const bool waited = progress->aside(N_("Opening the folder"), N_("Folders reached: %1 of %2"),
        1, [&folder, &answered](Progress::Aside aside) {
            answered = QFileInfo(folder).isDir();
            aside.done = 1;
        });
    // A path that now leads to a file gives the home folder too, as isDir is false for it.
    return waited && answered ? folder : QDir::homePath();
}
