// Documents are read by a few threads at once but must reach the table in the
// order of the walk, each with its own result.

#include "analysis/document_survey.h"
#include "psd_writer.h"

#include <QTemporaryDir>
#include <QtTest>

#include <string>
#include <vector>

using stratavue::testing::document;
using stratavue::testing::layer;

class TestDocumentSurvey : public QObject {
    Q_OBJECT

private slots:
    void keepsOrderAndResults_data();
    void keepsOrderAndResults();
    void stopsWhenAsked_data();
    void stopsWhenAsked();
};

void TestDocumentSurvey::keepsOrderAndResults_data()
{
    QTest::addColumn<int>("documents");
    QTest::addColumn<int>("threads");
    QTest::addColumn<bool>("all_slow"); // every read counts as waiting, so the pool grows
    QTest::newRow("none") << 0 << 4 << false;
    QTest::newRow("one thread") << 150 << 1 << false;
    QTest::newRow("fewer than the read-ahead") << 10 << 4 << false;
    QTest::newRow("many times the read-ahead") << 500 << 4 << false;
    QTest::newRow("default pool") << 300 << 0 << false;
    QTest::newRow("default pool grown at the first result") << 500 << 0 << true;
}

void TestDocumentSurvey::keepsOrderAndResults()
{
    QFETCH(int, documents);
    QFETCH(int, threads);
    QFETCH(bool, all_slow);

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    // Each document's width is its position; every seventh path is damaged and
    // every eleventh does not exist, so results cannot be swapped unnoticed.
    std::vector<std::string> paths;
    for (int index = 0; index < documents; ++index) {
        const std::string path
            = folder.filePath(QStringLiteral("d%1.psd").arg(index)).toStdString();
        if (index % 11 == 10) {
            paths.push_back(path + ".missing");
            continue;
        }
        std::vector<std::uint8_t> bytes = stratavue::testing::buildPsd(document(
            3, static_cast<std::uint32_t>(index + 1), 1, { layer("L" + std::to_string(index)) }));
        if (index % 7 == 6)
            bytes.resize(20);
        QFile file(QString::fromStdString(path));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
        paths.push_back(path);
    }

    std::vector<std::size_t> seen;
    stratavue::readDocuments(
        paths,
        [&](std::size_t index, stratavue::psd::ReadResult&& result) {
            seen.push_back(index);
            const int position = static_cast<int>(index);
            if (position % 11 == 10) {
                QCOMPARE(result.error, stratavue::psd::ReadError::CannotOpen);
            } else if (position % 7 == 6) {
                QCOMPARE(result.error, stratavue::psd::ReadError::Truncated);
            } else {
                QVERIFY(result.ok());
                QCOMPARE(result.document.width, static_cast<std::uint32_t>(position + 1));
                QCOMPARE(result.document.layers.size(), static_cast<std::size_t>(1));
                QCOMPARE(result.document.layers[0].name, "L" + std::to_string(position));
            }
        },
        static_cast<std::size_t>(threads), {},
        all_slow ? std::chrono::microseconds(0) : std::chrono::milliseconds(1));

    QCOMPARE(seen.size(), paths.size());
    for (std::size_t index = 0; index < seen.size(); ++index)
        QCOMPARE(seen[index], index);
}

void TestDocumentSurvey::stopsWhenAsked_data()
{
    QTest::addColumn<int>("threads");
    QTest::addColumn<int>("stop_after");
    QTest::newRow("one thread, at once") << 1 << 0;
    QTest::newRow("one thread, midway") << 1 << 37;
    QTest::newRow("pool, at once") << 4 << 0;
    QTest::newRow("pool, midway") << 4 << 37;
    QTest::newRow("pool, beyond the read-ahead") << 4 << 150;
}

void TestDocumentSurvey::stopsWhenAsked()
{
    QFETCH(int, threads);
    QFETCH(int, stop_after);

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const std::string path = folder.filePath(QStringLiteral("d.psd")).toStdString();
    QVERIFY(stratavue::testing::writePsdFile(path, document(3, 1, 1)));
    const std::vector<std::string> paths(300, path);

    // Once the request comes, not one more result is handed over, and the
    // call returns although most documents were never read.
    std::vector<std::size_t> seen;
    stratavue::readDocuments(
        paths,
        [&](std::size_t index, stratavue::psd::ReadResult&& result) {
            QVERIFY(result.ok());
            seen.push_back(index);
        },
        static_cast<std::size_t>(threads),
        [&] { return seen.size() >= static_cast<std::size_t>(stop_after); });
    QCOMPARE(seen.size(), static_cast<std::size_t>(stop_after));
    for (std::size_t index = 0; index < seen.size(); ++index)
        QCOMPARE(seen[index], index);
}

QTEST_GUILESS_MAIN(TestDocumentSurvey)
#include "test_document_survey.moc"
