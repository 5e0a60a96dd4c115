#pragma once

#include <QHash>
#include <QIcon>
#include <QProxyStyle>
#include <QString>
#include <QTimer>

#include <cstddef>

// The application's style, keeping the standard icons it makes. Qt 6.4 makes a
// standard icon anew at each request: it looks its names up in the icon theme,
// remembering none that the theme lacks, and decodes Qt's own pictures for it
// again. Without a desktop the theme is hicolor, which has none of them, and
// where its icon-theme.cache is older than one of its folders every name is
// looked for in every folder. Qt's save dialog asks for fifteen icons each time
// it is made, and making them all held the window at each export.
class StandardIconCache final : public QProxyStyle {
public:
    // Over base, or over the application's default style when base is null;
    // takes base over.
    explicit StandardIconCache(QStyle* base = nullptr);

    QIcon standardIcon(StandardPixmap standard_icon, const QStyleOption* option = nullptr,
        const QWidget* widget = nullptr) const override;

    // Makes the icons of Qt's save dialog and of its question whether to
    // replace a file, one at a time while the event loop has nothing else to
    // do, so that the first export finds them made.
    void prepareFileDialogIcons();
    bool preparing() const { return m_preparing.isActive(); }

private:
    mutable QHash<quint64, QIcon> m_icons; // by standard icon and direction
    mutable QString m_theme; // the icon theme m_icons came from
    QTimer m_preparing;
    std::size_t m_prepared = 0;
};
