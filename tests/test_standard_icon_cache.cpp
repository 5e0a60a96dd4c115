/*
 * Checks that StandardIconCache hands out the icons its base style gives while asking that base
 * just once for each distinct request. CountingStyle sits underneath as the base and counts what
 * reaches it on its own thread; the tests then compare pictures with a plain Fusion style, or
 * compare the count with what they expect. The count is tried with repeated requests, a change of
 * icon theme, and a save dialog shown after prepareFileDialogIcons() has finished.
 */
#include "widgets/standard_icon_cache.h"

#include <QApplication>
#include <QFileDialog>
#include <QImage>
#include <QStyleFactory>
#include <QStyleOption>
#include <QThread>
#include <QtTest>

#include <iterator>
#include <memory>

namespace {

// Qt's Fusion style, counting the standard icons asked of it on the window's
// thread.
class CountingStyle final : public QProxyStyle {
public:
    CountingStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) { }

    QIcon standardIcon(StandardPixmap standard_icon, const QStyleOption* option,
        const QWidget* widget) const override
    {
        // Requests from other threads pass through uncounted, so the style's own increments of
        // this plain int come from a single thread.
        if (QThread::currentThread() == thread())
            ++asked;
        return QProxyStyle::standardIcon(standard_icon, option, widget);
    }

    mutable int asked = 0;
};

// QIcon has no comparison of its own, so icons are compared as 16 by 16 pixels in one fixed
// format.
QImage picture(const QIcon& icon)
{
    return icon.pixmap(QSize(16, 16)).toImage().convertToFormat(QImage::Format_ARGB32);
}

QStyleOption withDirection(Qt::LayoutDirection direction)
{
    QStyleOption option;
    option.direction = direction;
    return option;
}

} // namespace

class TestStandardIconCache : public QObject {
    Q_OBJECT

private slots:
    void givesTheBaseStylesIconsAskingOnce();
    void anotherIconThemeIsAskedAgain();
    void saveDialogFindsItsIconsPrepared();
};

// Arrows point the other way from right to left: kept apart, each is the icon
// Fusion itself gives, and the base is asked once for each.
void TestStandardIconCache::givesTheBaseStylesIconsAskingOnce()
{
    auto* counting = new CountingStyle;
    const StandardIconCache cache(counting);
    const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    const QStyleOption left_to_right = withDirection(Qt::LeftToRight);
    const QStyleOption right_to_left = withDirection(Qt::RightToLeft);
    const struct {
        QStyle::StandardPixmap icon;
        const QStyleOption* option;
    } requests[] = {
        { QStyle::SP_ArrowBack, &left_to_right },
        { QStyle::SP_ArrowBack, &right_to_left },
        { QStyle::SP_DialogCancelButton, nullptr },
        { QStyle::SP_DirIcon, nullptr },
    };
    // If both arrows looked alike, a cache mixing up the two directions would still pass the
    // comparisons below.
    QVERIFY(picture(fusion->standardIcon(QStyle::SP_ArrowBack, &left_to_right))
        != picture(fusion->standardIcon(QStyle::SP_ArrowBack, &right_to_left)));
    // Eight requests in two rounds must leave the count at 4: the second round is answered from
    // the cache.
    for (int round = 0; round < 2; ++round) {
        for (const auto& request : requests) {
            const QImage cached = picture(cache.standardIcon(request.icon, request.option));
            QVERIFY(!cached.isNull());
            QCOMPARE(cached, picture(fusion->standardIcon(request.icon, request.option)));
        }
    }
    QCOMPARE(counting->asked, int(std::size(requests)));
}

void TestStandardIconCache::anotherIconThemeIsAskedAgain()
{
    auto* counting = new CountingStyle;
    const StandardIconCache cache(counting);
    const QString theme = QIcon::themeName();
    cache.standardIcon(QStyle::SP_DirIcon);
    QIcon::setThemeName(QStringLiteral("stratavue-test-theme"));
    cache.standardIcon(QStyle::SP_DirIcon);
    // Going back to the first theme counts as a third ask, so icons made for an earlier theme are
    // not reused.
    QIcon::setThemeName(theme);
    cache.standardIcon(QStyle::SP_DirIcon);
    QCOMPARE(counting->asked, 3);
}

// A save dialog made once the icons are prepared, as an export makes it, asks
// the base style for nothing: every icon it shows was made beforehand.
void TestStandardIconCache::saveDialogFindsItsIconsPrepared()
{
    auto* counting = new CountingStyle;
    auto* cache = new StandardIconCache(counting);
    QApplication::setStyle(cache);
    cache->prepareFileDialogIcons();
    QTRY_VERIFY_WITH_TIMEOUT(!cache->preparing(), 60000);
    // Without this, a count that never moved would make the zero at the end meaningless.
    QVERIFY(counting->asked > 0);
    counting->asked = 0;
    {
        QFileDialog dialog(nullptr, QStringLiteral("Export Shown Rows"), QString(),
            QStringLiteral("CSV (*.csv);;JSON (*.json)"));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    }
    // Read after the dialog is destroyed, so its closing is covered too.
    QCOMPARE(counting->asked, 0);
}

QTEST_MAIN(TestStandardIconCache)
#include "test_standard_icon_cache.moc"
