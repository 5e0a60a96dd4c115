// view.ini: what it shows of the optional columns, and that a change of them
// keeps whatever else the file holds.

#include "app/ini_document.h"
#include "app/view_settings.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

using stratavue::OptionalColumn;

namespace {

// Succeeds when the file opens and the whole text is accepted. WriteOnly also truncates, so
// nothing of an earlier file stays behind.
bool writeText(const QString& path, const QByteArray& text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

// A file that cannot be opened gives nullopt, so the has_value() check in the test also proves
// that setShown() created view.ini where there was none.
std::optional<stratavue::ini::Document> readDocument(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray text = file.readAll();
    return stratavue::ini::Document::parse(
        std::string_view(text.constData(), static_cast<std::size_t>(text.size())), nullptr);
}

} // namespace

class TestViewSettings : public QObject {
    Q_OBJECT

private slots:
    void readsAndKeepsWhatElseTheFileHolds_data();
    void readsAndKeepsWhatElseTheFileHolds();
};

void TestViewSettings::readsAndKeepsWhatElseTheFileHolds_data()
{
    QTest::addColumn<QByteArray>("before"); // empty: no file
    QTest::addColumn<std::vector<OptionalColumn>>("shown");
    QTest::addColumn<bool>("others_kept");

    QTest::newRow("no file") << QByteArray() << std::vector<OptionalColumn> {} << false;
    // The file names problems before depth, yet Depth is expected first: the result follows the
    // order of the enum, not of the file. The unknown name "later" leaves no entry.
    QTest::newRow("columns, unknown names passed over, and other settings")
        << QByteArray("[Index]\nenabled = false\n\n[Results]\ncolumns = problems, later,depth\n"
                      "width = 3\n")
        << std::vector<OptionalColumn> { OptionalColumn::Depth, OptionalColumn::Problems } << true;
    // Nothing can be read from this text, but the change must still succeed and leave a file that
    // parses.
    QTest::newRow("not an INI file")
        << QByteArray("no = section\n[unclosed\n") << std::vector<OptionalColumn> {} << false;
}

void TestViewSettings::readsAndKeepsWhatElseTheFileHolds()
{
    QFETCH(QByteArray, before);
    QFETCH(std::vector<OptionalColumn>, shown);
    QFETCH(bool, others_kept);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("view.ini"));
    if (!before.isEmpty())
        QVERIFY(writeText(path, before));

    ViewSettings settings(path);
    QCOMPARE(settings.shownColumns(), shown);
    QString error;
    QVERIFY2(settings.setShown(OptionalColumn::Size, true, &error), qPrintable(error));
    std::vector<OptionalColumn> now = shown;
    now.push_back(OptionalColumn::Size);
    // Size was put at the end; sorting moves it to its enum position, the order in which
    // shownColumns() answers.
    std::sort(now.begin(), now.end());
    QCOMPARE(settings.shownColumns(), now);

    const std::optional<stratavue::ini::Document> after = readDocument(path);
    QVERIFY(after.has_value());
    // A second object has to read the file, so this shows that the change was saved and not merely
    // remembered by the first.
    QCOMPARE(ViewSettings(path).shownColumns(), now);
    const std::string* enabled = after->rawValue("Index", "enabled");
    const std::string* width = after->rawValue("Results", "width");
    // Without the setting the pointer is null and the left side is false, which is what the rows
    // with others_kept false expect.
    QCOMPARE(enabled != nullptr && *enabled == "false", others_kept);
    QCOMPARE(width != nullptr && *width == "3", others_kept);
}

QTEST_GUILESS_MAIN(TestViewSettings)
#include "test_view_settings.moc"
