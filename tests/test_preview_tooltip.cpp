// Hovering a row's file name: the tooltip with the document's path and its
// picture, through the real window; and the decoded composites of real
// documents against the thumbnails Photoshop embedded in them.

#include "analysis/psd_preview.h"
#include "app/mo_catalog.h"
#include "corpus.h"
#include "gui_session.h"
#include "picture_documents.h"
#include "psd_writer.h"
#include "widgets/preview_tooltip.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHelpEvent>
#include <QImage>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSemaphore>
#include <QTableView>
#include <QTimer>
#include <QToolTip>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

using stratavue::psd::Preview;
using stratavue::testing::flatComposite;
using stratavue::testing::flatThumbnail;
using stratavue::testing::near;
using stratavue::testing::PsdSpec;
using Bytes = std::vector<std::uint8_t>;

Q_DECLARE_METATYPE(stratavue::testing::PsdSpec)

namespace {

// How long a state may take to come on a loaded machine under the sanitizers.
constexpr int kPatience = 30000;

PreviewToolTip* previewToolTip()
{
    return resultsView()->findChild<PreviewToolTip*>();
}

// Rests the mouse on the file name of row, as the tooltip's event says; false
// when the file name is not in view.
bool hoverFileName(int row)
{
    QTableView* view = resultsView();
    const QModelIndex index = view->model()->index(row, 0);
    const QRect cell = view->visualRect(index);
    if (!view->viewport()->rect().contains(cell.center()))
        return false;
    QHelpEvent event(QEvent::ToolTip, cell.center(), view->viewport()->mapToGlobal(cell.center()));
    QApplication::sendEvent(view->viewport(), &event);
    return true;
}

// Hovers the first row's file name and waits for its picture to be read;
// gives the tooltip's text, or what went wrong in brackets.
QString hoverFirstFileName()
{
    // A tooltip still up from an earlier hover would be read as this one.
    QToolTip::hideText();
    if (!QTest::qWaitFor([] { return !QToolTip::isVisible(); }, kPatience))
        return QStringLiteral("[earlier tooltip stays]");
    if (!hoverFileName(0))
        return QStringLiteral("[file name not in view]");
    if (!QTest::qWaitFor(
            [] { return QToolTip::isVisible() && !previewToolTip()->reading(); }, kPatience))
        return QStringLiteral("[no tooltip]");
    return QToolTip::text();
}

// The picture a tooltip text embeds; null when it embeds none.
QImage embeddedPicture(const QString& text)
{
    static const QRegularExpression kImage(
        QStringLiteral("src=\"data:image/png;base64,([^\"]+)\""));
    const QRegularExpressionMatch match = kImage.match(text);
    if (!match.hasMatch())
        return {};
    return QImage::fromData(QByteArray::fromBase64(match.captured(1).toLatin1()), "PNG");
}

// An image reduced to 8 × 8 averaged cells, in 8-bit RGB.
QImage coarse(const QImage& image)
{
    return image.convertToFormat(QImage::Format_RGB888)
        .scaled(8, 8, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

} // namespace

class TestPreviewToolTip : public QObject {
    Q_OBJECT

private slots:
    void hoverShowsPathAndPicture_data();
    void hoverShowsPathAndPicture();
    void changedDocumentIsReadAgain();
    void noPreviewSaysSoInJapanese();
    void readingShowsUntilThePictureComes();
    void pictureForARowLeftIsDropped_data();
    void pictureForARowLeftIsDropped();
    void compositeLooksLikeThumbnail_data();
    void compositeLooksLikeThumbnail();
};

void TestPreviewToolTip::hoverShowsPathAndPicture_data()
{
    QTest::addColumn<PsdSpec>("spec");
    QTest::addColumn<QSize>("size"); // empty: no picture
    QTest::addColumn<QColor>("color");

    PsdSpec spec = stratavue::testing::document(3, 400, 200);
    spec.resources = { flatThumbnail(1036, 40, 20, Qt::red) };
    QTest::newRow("Photoshop thumbnail, enlarged") << spec << QSize(256, 128) << QColor(Qt::red);
    // Photoshop 4 stored blue, green, red: the red the JPEG holds is the document's blue.
    spec.resources = { flatThumbnail(1033, 160, 80, Qt::red) };
    QTest::newRow("Photoshop 4 thumbnail") << spec << QSize(256, 128) << QColor(Qt::blue);
    // Full magenta ink over no black, as Photoshop stores CMYK: inverted.
    QTest::newRow("16-bit CMYK composite")
        << flatComposite(4, 300, 600, 16, { 65535, 0, 65535, 65535 }) << QSize(128, 256)
        << QColor(Qt::magenta);
    QTest::newRow("8-bit grayscale composite, with alpha")
        << flatComposite(1, 512, 512, 8, { 100, 0 }) << QSize(256, 256) << QColor(100, 100, 100);
    QTest::newRow("Multichannel, no thumbnail")
        << flatComposite(7, 10, 10, 8, { 50, 128, 128 }) << QSize() << QColor();
}

void TestPreviewToolTip::hoverShowsPathAndPicture()
{
    QFETCH(PsdSpec, spec);
    QFETCH(QSize, size);
    QFETCH(QColor, color);
    // Characters that the tooltip's rich text must escape; Windows allows no
    // '<' or '>' in a name, so there the ampersand stands alone.
#ifdef Q_OS_WIN
    const QString relative = QStringLiteral("a folder/ドキュメント & 1.psd");
#else
    const QString relative = QStringLiteral("a folder/ドキュメント & <1>.psd");
#endif
    const StartedWindow program({ { relative, spec } });
    QVERIFY(program.started());
    const QString path = program.filePath(relative);
    QVERIFY(program.launch());
    const QString text = hoverFirstFileName();
    // With the system's own separator.
    QVERIFY2(
        text.contains(QDir::toNativeSeparators(path).toHtmlEscaped()), qPrintable(text.left(300)));

    const QImage picture = embeddedPicture(text);
    QCOMPARE(picture.isNull(), size.isEmpty());
    QCOMPARE(text.contains(QStringLiteral("No preview")), size.isEmpty());
    if (!size.isEmpty()) {
        QCOMPARE(picture.size(), size);
        QVERIFY2(near(picture.pixelColor(picture.rect().center()), color),
            qPrintable(picture.pixelColor(picture.rect().center()).name()));
    }
}

// The picture is of the file as it is at the hover, not as the survey found it: a
// document changed since the last hover is read again, not taken from the cache.
void TestPreviewToolTip::changedDocumentIsReadAgain()
{
    const StartedWindow program(
        { { QStringLiteral("doc.psd"), flatComposite(3, 20, 20, 8, { 255, 0, 0 }) } });
    QVERIFY(program.started());
    const QString path = program.filePath(QStringLiteral("doc.psd"));
    QVERIFY(program.launch());
    QString text = hoverFirstFileName();
    QImage picture = embeddedPicture(text);
    QVERIFY2(near(picture.pixelColor(10, 10), Qt::red), qPrintable(text.left(300)));

    QVERIFY(program.write(
        { { QStringLiteral("doc.psd"), flatComposite(3, 20, 20, 8, { 0, 255, 0 }) } }));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.setFileTime(
        QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime));
    file.close();
    text = hoverFirstFileName();
    picture = embeddedPicture(text);
    QVERIFY2(near(picture.pixelColor(10, 10), Qt::green), qPrintable(text.left(300)));

    // Gone since: the path still shows, the old picture does not.
    QVERIFY(QFile::remove(path));
    text = hoverFirstFileName();
    QVERIFY2(text.contains(QDir::toNativeSeparators(path))
            && text.contains(QStringLiteral("No preview")),
        qPrintable(text));
    QVERIFY(embeddedPicture(text).isNull());
}

void TestPreviewToolTip::noPreviewSaysSoInJapanese()
{
    stratavue::mo::Catalog japanese;
    std::string error;
    QVERIFY2(loadBuiltCatalog(QStringLiteral("ja"), &japanese, &error), error.c_str());
    const QString expected = translated(japanese, QStringLiteral("No preview"));
    QVERIFY(expected != QStringLiteral("No preview"));

    const StartedWindow program(
        { { QStringLiteral("channels.psd"), stratavue::testing::document(7, 5, 5) } },
        WindowOptions().language(QStringLiteral("ja")));
    QVERIFY(program.started());
    QVERIFY(program.launch());
    const QString text = hoverFirstFileName();
    QVERIFY2(text.contains(expected), qPrintable(text));
    QVERIFY(embeddedPicture(text).isNull());
}

// The picture is read beside the window: the tooltip says so at once, the
// window answers meanwhile, and the picture takes its place when it comes.
void TestPreviewToolTip::readingShowsUntilThePictureComes()
{
    const StartedWindow program(
        { { QStringLiteral("doc.psd"), flatComposite(3, 20, 20, 8, { 255, 0, 0 }) } });
    QVERIFY(program.started());
    const QString path = program.filePath(QStringLiteral("doc.psd"));
    QVERIFY(program.launch());

    QSemaphore held;
    PreviewToolTip::setReadHook([&held](const std::string&) { held.acquire(); });
    auto restore = qScopeGuard([&held] {
        held.release(16);
        PreviewToolTip::setReadHook({});
    });
    QVERIFY(hoverFileName(0));
    QTRY_VERIFY_WITH_TIMEOUT(QToolTip::isVisible(), kPatience);
    QVERIFY2(QToolTip::text().contains(QStringLiteral("Reading…")), qPrintable(QToolTip::text()));
    QVERIFY(QToolTip::text().contains(QDir::toNativeSeparators(path)));
    QVERIFY(embeddedPicture(QToolTip::text()).isNull());
    // The event loop goes on while the read is held.
    bool answered = false;
    QTimer::singleShot(0, [&answered] { answered = true; });
    QTRY_VERIFY(answered);
    QVERIFY(previewToolTip()->reading());

    held.release();
    QTRY_VERIFY_WITH_TIMEOUT(!previewToolTip()->reading(), kPatience);
    QVERIFY(QToolTip::isVisible());
    const QImage picture = embeddedPicture(QToolTip::text());
    QVERIFY2(near(picture.pixelColor(picture.rect().center()), Qt::red),
        qPrintable(QToolTip::text().left(300)));
}

void TestPreviewToolTip::pictureForARowLeftIsDropped_data()
{
    QTest::addColumn<bool>("other_row"); // false: the mouse leaves the view
    QTest::newRow("the mouse moves to another row") << true;
    QTest::newRow("the mouse leaves the view") << false;
}

// A picture that comes once the mouse has left its row is not shown: neither
// over the row the mouse went to, nor once the tooltip has gone.
void TestPreviewToolTip::pictureForARowLeftIsDropped()
{
    QFETCH(bool, other_row);
    const StartedWindow program(
        { { QStringLiteral("1/red.psd"), flatComposite(3, 20, 20, 8, { 255, 0, 0 }) },
            { QStringLiteral("2/green.psd"), flatComposite(3, 20, 20, 8, { 0, 255, 0 }) } });
    QVERIFY(program.started());
    QVERIFY(program.launch());
    QCOMPARE(resultsView()->model()->rowCount(), 2);
    const QString first = resultsView()->model()->index(0, 0).data().toString();
    const QColor second_color
        = resultsView()->model()->index(1, 0).data().toString() == QLatin1String("red.psd")
        ? QColor(Qt::red)
        : QColor(Qt::green);

    // The first read waits until the mouse has gone; later ones go on at once.
    QSemaphore held;
    std::atomic<int> reads { 0 };
    PreviewToolTip::setReadHook([&](const std::string&) {
        if (reads++ == 0)
            held.acquire();
    });
    auto restore = qScopeGuard([&held] {
        held.release(16);
        PreviewToolTip::setReadHook({});
    });
    QVERIFY(hoverFileName(0));
    QTRY_VERIFY_WITH_TIMEOUT(QToolTip::isVisible() && reads > 0, kPatience);
    QVERIFY(QToolTip::text().contains(first));
    if (other_row) {
        QVERIFY(hoverFileName(1));
    } else {
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(resultsView()->viewport(), &leave);
        QToolTip::hideText();
        QTRY_VERIFY_WITH_TIMEOUT(!QToolTip::isVisible(), kPatience);
    }
    held.release();
    QTRY_VERIFY_WITH_TIMEOUT(!previewToolTip()->reading(), kPatience);
    if (!other_row) {
        QVERIFY(!QToolTip::isVisible());
        return;
    }
    QVERIFY(QToolTip::isVisible());
    const QString text = QToolTip::text();
    QVERIFY2(!text.contains(first), qPrintable(text.left(300)));
    const QImage picture = embeddedPicture(text);
    QVERIFY2(near(picture.pixelColor(picture.rect().center()), second_color),
        qPrintable(text.left(300)));
}

// Real documents that hold both: the composite, decoded with the thumbnail hidden
// from the reader, looks like the thumbnail Photoshop made of it. This checks the
// planar layout, RLE, CMYK's inversion and 16-bit samples on bytes no test wrote.
// Photoshop made its thumbnails through the documents' colour profiles, which the
// plain conversion leaves out: where that moves colours far, only the order of
// light and dark across the picture is compared.
void TestPreviewToolTip::compositeLooksLikeThumbnail_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("tolerance"); // largest difference in a channel; -1: order only
    QTest::newRow("RGB, RLE") << QStringLiteral("hidden-layer.psd") << 24;
    QTest::newRow("RGB and alpha, RLE") << QStringLiteral("ag_groups_src.psd") << 24;
    QTest::newRow("grayscale and alpha, RLE") << QStringLiteral("gray-blend-modes.psd") << 24;
    QTest::newRow("PSB, 4-byte row lengths") << QStringLiteral("0layers.psb") << 24;
    QTest::newRow("RGB, RLE, 256 px") << QStringLiteral("transparency-group.psd") << 24;
    QTest::newRow("CMYK of saturated inks, raw") << QStringLiteral("4x4_8bit_cmyk.psd") << -1;
}

void TestPreviewToolTip::compositeLooksLikeThumbnail()
{
    QFETCH(QString, file);
    QFETCH(int, tolerance);
    if (skippedWithoutCorpus())
        return;
    QFile source(corpusPath(file));
    QVERIFY(source.open(QIODevice::ReadOnly));
    QByteArray bytes = source.readAll();

    const std::string path = source.fileName().toStdString();
    const Preview embedded = stratavue::psd::readPreview(path, PreviewToolTip::kSide);
    QCOMPARE(embedded.kind, Preview::Kind::Jpeg);
    const QImage thumbnail = PreviewToolTip::picture(embedded);
    QVERIFY(!thumbnail.isNull());

    // Resource 1036 renamed to an id no reader knows.
    const qsizetype at = bytes.indexOf(QByteArray("8BIM\x04\x0C", 6));
    QVERIFY(at > 0);
    bytes[at + 4] = '\x0F';
    bytes[at + 5] = '\xA0';
    const Preview composite
        = stratavue::psd::readPreviewBytes(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
            static_cast<std::size_t>(bytes.size()), PreviewToolTip::kSide);
    QVERIFY2(composite.kind == Preview::Kind::Rgb, composite.reason.c_str());
    const QImage decoded = PreviewToolTip::picture(composite);
    QVERIFY(!decoded.isNull());

    const QImage a = coarse(thumbnail);
    const QImage b = coarse(decoded);
    auto cell = [](const QImage& image, int i) { return image.pixelColor(i % 8, i / 8); };
    for (int i = 0; i < 64; ++i) {
        const QString where = QStringLiteral("cell %1: thumbnail %2, composite %3")
                                  .arg(i)
                                  .arg(cell(a, i).name(), cell(b, i).name());
        if (tolerance >= 0) {
            QVERIFY2(near(cell(a, i), cell(b, i), tolerance), qPrintable(where));
            continue;
        }
        // A cell clearly lighter in the thumbnail is not darker in the composite.
        for (int j = 0; j < 64; ++j) {
            const int lighter = qGray(cell(a, i).rgb()) - qGray(cell(a, j).rgb());
            const int composite_lighter = qGray(cell(b, i).rgb()) - qGray(cell(b, j).rgb());
            if (lighter > 24)
                QVERIFY2(composite_lighter >= -4,
                    qPrintable(where + QStringLiteral(" against cell %1").arg(j)));
        }
    }
}

QTEST_MAIN(TestPreviewToolTip)
#include "test_preview_tooltip.moc"
