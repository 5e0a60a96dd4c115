// The results view's delegate must size every cell exactly as Qt's own delegate
// does; only the cost may differ. Each text is sized by both, under the program's
// style sheet and others, with fonts whose line heights are not whole pixels.

#include "widgets/line_cache_delegate.h"

#include <QApplication>
#include <QFile>
#include <QFont>
#include <QHeaderView>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QtTest>

#include <memory>

// What resizeRowsToContents and resizeColumnsToContents ask for, without the
// headers' own sizes in the way.
class View : public QTableView {
public:
    using QTableView::sizeHintForColumn;
    using QTableView::sizeHintForRow;
};

class TestLineCacheDelegate : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void sameSizesAsQt_data();
    void sameSizesAsQt();
    void sameRowHeightsAsQt();
    void leavesTheViewsKeysAlone();
    void lowRowsShowTheWholeText();

private:
    View* makeView(QAbstractItemDelegate* delegate);

    QStandardItemModel m_model { 1, 1 };
    std::unique_ptr<View> m_reference;
    std::unique_ptr<View> m_cached;
    QString m_program_style;
};

View* TestLineCacheDelegate::makeView(QAbstractItemDelegate* delegate)
{
    auto* view = new View;
    if (delegate != nullptr)
        view->setItemDelegate(delegate);
    view->setModel(&m_model);
    view->resize(900, 600);
    view->show();
    return view;
}

void TestLineCacheDelegate::initTestCase()
{
    QFile style(QStringLiteral(STRATAVUE_SOURCE_DIR "/data/style.qss"));
    QVERIFY(style.open(QIODevice::ReadOnly));
    m_program_style = QString::fromUtf8(style.readAll());
    QVERIFY(m_program_style.contains(QLatin1String("QTableView")));
    m_reference.reset(makeView(nullptr));
    QVERIFY(qobject_cast<QStyledItemDelegate*>(m_reference->itemDelegate()));
    m_cached.reset(makeView(nullptr));
    m_cached->setItemDelegate(new LineCacheDelegate(m_cached.get()));
    QVERIFY(QTest::qWaitForWindowExposed(m_cached.get()));
}

void TestLineCacheDelegate::cleanupTestCase()
{
    qApp->setStyleSheet(QString());
}

void TestLineCacheDelegate::sameSizesAsQt_data()
{
    QTest::addColumn<QString>("text");
    QStringList names;
    for (int i = 0; i < 40; ++i) {
        QString name
            = i % 3 == 0 ? QStringLiteral("レイヤー %1").arg(i) : QStringLiteral("Layer %1").arg(i);
        if (i % 8 == 0)
            name += i % 16 == 0 ? QStringLiteral("（最終調整・クライアント確認済み）")
                                : QStringLiteral(" - final, approved by client");
        names << name;
    }
    QTest::newRow("forty layer names") << names.join(QLatin1Char('\n'));
    QTest::newRow("one name") << QStringLiteral("Background");
    QTest::newRow("Japanese") << QStringLiteral("背景");
    QTest::newRow("mixed scripts") << QStringLiteral("Layer 1\n背景\nÜnïcödé Ω ≈ ç\n😀 Smile");
    QTest::newRow("wraps at spaces")
        << QStringLiteral("Long name - final, approved by client, second revision");
    QTest::newRow("wraps between CJK characters")
        << QStringLiteral("（最終調整・クライアント確認済み）長い名前の付いたレイヤー");
    QTest::newRow("cannot wrap") << QStringLiteral(
        "Supercalifragilisticexpialidocious_and_more_and_more\nshort");
    QTest::newRow("empty lines") << QStringLiteral("\na\n\nb\n");
    QTest::newRow("paragraph separator and tab")
        << QStringLiteral("a") + QChar(QChar::ParagraphSeparator) + QStringLiteral("b\nc\td");
    QTest::newRow("right to left") << QStringLiteral("Layer\nطبقة 1\nשכבה");
    QTest::newRow("number") << QStringLiteral("1200");
}

void TestLineCacheDelegate::sameSizesAsQt()
{
    QFETCH(QString, text);
    m_model.setItem(0, 0, new QStandardItem(text));

    const QStringList styles = { QString(), m_program_style,
        m_program_style
            + QStringLiteral("QTableView::item { padding: 3px 7px; border: 2px solid red; }") };
    QFont fractional = QApplication::font();
    fractional.setPointSizeF(10.3);
    QFont large = QApplication::font();
    large.setPixelSize(21);
    large.setBold(true);
    const QList<QFont> fonts = { QApplication::font(), fractional, large };

    // One delegate goes through every style sheet and font, changing one of them at
    // a time, so that sizes measured under the one before would show.
    for (int f = 0; f < fonts.size(); ++f) {
        m_reference->setFont(fonts[f]);
        m_cached->setFont(fonts[f]);
        for (int i = 0; i < styles.size(); ++i) {
            const int s = f % 2 == 0 ? i : static_cast<int>(styles.size()) - 1 - i;
            qApp->setStyleSheet(styles[s]);
            const QByteArray where
                = "style sheet " + QByteArray::number(s) + ", font " + fonts[f].toString().toUtf8();
            QVERIFY2(m_cached->sizeHintForColumn(0) == m_reference->sizeHintForColumn(0),
                where + ": widths " + QByteArray::number(m_cached->sizeHintForColumn(0)) + " and "
                    + QByteArray::number(m_reference->sizeHintForColumn(0)));
            // Every width from narrow to wide, so that each place the text can wrap
            // is passed on the way.
            for (int column_width = 40; column_width <= 400; column_width += 3) {
                m_reference->setColumnWidth(0, column_width);
                m_cached->setColumnWidth(0, column_width);
                QVERIFY2(m_cached->sizeHintForRow(0) == m_reference->sizeHintForRow(0),
                    where + ", column " + QByteArray::number(column_width) + ": heights "
                        + QByteArray::number(m_cached->sizeHintForRow(0)) + " and "
                        + QByteArray::number(m_reference->sizeHintForRow(0)));
            }
        }
    }
}

// Sizing many rows lays the lines of the rows below out ahead, some of them on
// other threads while the rows above are sized; every row must still come out
// as Qt sizes it, also when the font changes between two sizings.
void TestLineCacheDelegate::sameRowHeightsAsQt()
{
    QStandardItemModel model(1500, 2);
    for (int row = 0; row < model.rowCount(); ++row) {
        // File names never repeat, layer names mostly do; some lines wrap.
        QString name = row % 5 == 0 ? QStringLiteral("素材_%1_最終稿.psd").arg(row)
                                    : QStringLiteral("poster draft %1.psd").arg(row);
        if (row % 7 == 0)
            name += QStringLiteral(" - approved by the client after the second review");
        auto* item = new QStandardItem(name);
        // Cells with a font of their own or an icon are sized with them.
        if (row % 11 == 0) {
            QFont own = QApplication::font();
            own.setPointSizeF(own.pointSizeF() * 2);
            item->setFont(own);
        }
        if (row % 13 == 0) {
            QPixmap icon(40, 40);
            icon.fill(Qt::red);
            item->setIcon(QIcon(icon));
        }
        model.setItem(row, 0, item);
        QStringList layers;
        for (int layer = 0; layer < row % 6; ++layer)
            layers << (layer % 2 == 0 ? QStringLiteral("Layer %1").arg(layer)
                                      : QStringLiteral("レイヤー %1").arg(row % 50));
        model.setItem(row, 1, new QStandardItem(layers.join(QLatin1Char('\n'))));
    }
    QFont larger = QApplication::font();
    larger.setPointSizeF(QApplication::font().pointSizeF() * 1.4);
    const QList<QFont> fonts = { QApplication::font(), larger };
    for (int pass = 0; pass < fonts.size(); ++pass) {
        const QFont& font = fonts[pass];
        for (View* view : { m_reference.get(), m_cached.get() }) {
            view->setModel(&model);
            view->setColumnWidth(0, 150 + 20 * pass);
            view->setColumnWidth(1, 90);
            // One row sized at a new width leaves the lines of the rows below it
            // being laid out, in the font the view had until now.
            view->sizeHintForRow(0);
            view->setFont(font);
            view->resizeRowsToContents();
        }
        for (int row = 0; row < model.rowCount(); ++row) {
            QVERIFY2(m_cached->rowHeight(row) == m_reference->rowHeight(row),
                "font " + font.toString().toUtf8() + ", row " + QByteArray::number(row) + ": "
                    + QByteArray::number(m_cached->rowHeight(row)) + " and "
                    + QByteArray::number(m_reference->rowHeight(row)));
        }
    }
    for (View* view : { m_reference.get(), m_cached.get() }) {
        view->setFont(QApplication::font());
        view->setModel(&m_model);
    }
}

// The delegate watches its view for style and font changes; the view's own keys
// must still reach it, as they do with Qt's delegate.
void TestLineCacheDelegate::leavesTheViewsKeysAlone()
{
    QStandardItemModel model(2, 3);
    for (QTableView* view :
        { static_cast<QTableView*>(m_reference.get()), static_cast<QTableView*>(m_cached.get()) }) {
        view->setModel(&model);
        view->activateWindow();
        view->setFocus();
        view->setCurrentIndex(model.index(0, 0));
        QTest::keyClick(view, Qt::Key_Tab);
        QCOMPARE(view->currentIndex(), model.index(0, 1));
        QTest::keyClick(view, Qt::Key_Backtab);
        QCOMPARE(view->currentIndex(), model.index(0, 0));
        view->setModel(&m_model);
    }
}

// In a row lower than the font's lines, as compact rows are, the text is
// painted whole: an underscore, which sits low in its line, still shows where
// Qt's own delegate cuts it off with the bottom of the line.
void TestLineCacheDelegate::lowRowsShowTheWholeText()
{
    QFont font = m_reference->font();
    font.setPixelSize(16);
    const auto inkOf = [this, font](const QAbstractItemDelegate& delegate, int height) {
        QStandardItemModel model(1, 1);
        model.setItem(0, 0, new QStandardItem(QStringLiteral("_")));
        QImage image(120, height, QImage::Format_RGB32);
        image.fill(Qt::white);
        QStyleOptionViewItem option;
        option.initFrom(m_reference.get());
        option.font = font;
        option.fontMetrics = QFontMetrics(font);
        option.rect = image.rect();
        option.displayAlignment = Qt::AlignCenter;
        option.palette.setColor(QPalette::Text, Qt::black);
        QPainter painter(&image);
        delegate.paint(&painter, option, model.index(0, 0));
        painter.end();
        image.save(QStringLiteral("/tmp/ink-%1-%2.png").arg(height).arg(qintptr(&delegate)));
        int ink = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x)
                ink += qGray(image.pixel(x, y)) < 224 ? 1 : 0;
        }
        return ink;
    };
    const QStyledItemDelegate plain;
    const LineCacheDelegate cached(m_reference.get());
    // A row tall enough shows the underscore either way; a 10-pixel row only
    // with the font fitted to it.
    QVERIFY(inkOf(plain, 40) > 0);
    QVERIFY(inkOf(cached, 40) > 0);
    QCOMPARE(inkOf(plain, 10), 0);
    QVERIFY(inkOf(cached, 10) > 0);
}

QTEST_MAIN(TestLineCacheDelegate)
#include "test_line_cache_delegate.moc"
