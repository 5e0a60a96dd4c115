#include "widgets/standard_icon_cache.h"

#include <QGuiApplication>
#include <QStyleOption>
#include <QThread>

#include <iterator>

namespace {

// What Qt's save dialog asks the style for when it is made, and what its
// question whether to replace a file shows.
constexpr QStyle::StandardPixmap kFileDialogIcons[] = {
    QStyle::SP_DialogOpenButton,
    QStyle::SP_DialogSaveButton,
    QStyle::SP_DialogCancelButton,
    QStyle::SP_DialogOkButton,
    QStyle::SP_ArrowBack,
    QStyle::SP_ArrowForward,
    QStyle::SP_FileDialogToParent,
    QStyle::SP_FileDialogNewFolder,
    QStyle::SP_FileDialogListView,
    QStyle::SP_FileDialogDetailedView,
    QStyle::SP_ComputerIcon,
    QStyle::SP_DriveHDIcon,
    QStyle::SP_DirHomeIcon,
    QStyle::SP_DirIcon,
    QStyle::SP_FileIcon,
    QStyle::SP_MessageBoxWarning,
    QStyle::SP_DialogYesButton,
    QStyle::SP_DialogNoButton,
};

// Which way the style draws arrows, decided as Qt's common style does.
bool rightToLeft(const QStyleOption* option)
{
    return option != nullptr ? option->direction == Qt::RightToLeft
                             : QGuiApplication::isRightToLeft();
}

} // namespace

StandardIconCache::StandardIconCache(QStyle* base) : QProxyStyle(base)
{
    connect(&m_preparing, &QTimer::timeout, this, [this] {
        if (m_prepared == std::size(kFileDialogIcons)) {
            m_preparing.stop();
            return;
        }
        standardIcon(kFileDialogIcons[m_prepared++]);
    });
}

QIcon StandardIconCache::standardIcon(
    StandardPixmap standard_icon, const QStyleOption* option, const QWidget* widget) const
{
    // The file dialog's list asks from a thread of its own, and the icons of
    // links are drawn for the widget's screen: these are made each time.
    if (QThread::currentThread() != thread() || standard_icon == SP_FileLinkIcon
        || standard_icon == SP_DirLinkIcon)
        return QProxyStyle::standardIcon(standard_icon, option, widget);
    if (QIcon::themeName() != m_theme) {
        m_icons.clear();
        m_theme = QIcon::themeName();
    }
    const quint64 key = (quint64(standard_icon) << 1) | (rightToLeft(option) ? 1 : 0);
    auto found = m_icons.constFind(key);
    if (found == m_icons.constEnd())
        found = m_icons.insert(key, QProxyStyle::standardIcon(standard_icon, option, widget));
    return *found;
}

void StandardIconCache::prepareFileDialogIcons()
{
    m_prepared = 0;
    m_preparing.start(0);
}
