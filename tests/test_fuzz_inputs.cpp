// Every fuzz seed and every crash reproducer, read again in each build: a
// regression on an input the fuzzers once found shows up in a plain ctest run,
// not only when somebody fuzzes. Each file's outcome is listed in
// fuzz/expected-outcomes.tsv; a file missing from the list, or listed but
// missing, fails too, so a new reproducer cannot be added without its outcome.

#include "analysis/psd_reader.h"
#include "analysis/rule_profiles.h"
#include "app/ini_document.h"
#include "app/mo_catalog.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QStringList>
#include <QtTest>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The fuzz targets' own entry points, built into this test under these names,
// so that each input also meets every check the fuzzers make (they abort on a
// failed check, which ends this test with the fuzzer's message).
extern "C" int stratavueFuzzPsd(const std::uint8_t* data, std::size_t size);
extern "C" int stratavueFuzzPreview(const std::uint8_t* data, std::size_t size);
extern "C" int stratavueFuzzIni(const std::uint8_t* data, std::size_t size);
extern "C" int stratavueFuzzMo(const std::uint8_t* data, std::size_t size);
extern "C" int stratavueFuzzProfile(const std::uint8_t* data, std::size_t size);

namespace {

const QString kFuzzDir = QStringLiteral(STRATAVUE_SOURCE_DIR "/fuzz");
const QString kOutcomes = QStringLiteral("expected-outcomes.tsv");
// Folders of inputs below fuzz/, each holding one folder per reader.
const QStringList kInputFolders { QStringLiteral("corpus"), QStringLiteral("crashers") };

// The one place that names the reader's error kinds for the outcome table.
QString errorName(stratavue::psd::ReadError error)
{
    using stratavue::psd::ReadError;
    switch (error) {
    case ReadError::None:
        return QStringLiteral("ok");
    case ReadError::CannotOpen:
        return QStringLiteral("CannotOpen");
    case ReadError::ReadFailed:
        return QStringLiteral("ReadFailed");
    case ReadError::Truncated:
        return QStringLiteral("Truncated");
    case ReadError::BadSignature:
        return QStringLiteral("BadSignature");
    case ReadError::BadVersion:
        return QStringLiteral("BadVersion");
    case ReadError::BadHeader:
        return QStringLiteral("BadHeader");
    case ReadError::LengthBeyondEnd:
        return QStringLiteral("LengthBeyondEnd");
    case ReadError::ImpossibleCount:
        return QStringLiteral("ImpossibleCount");
    case ReadError::DamagedLayerRecord:
        return QStringLiteral("DamagedLayerRecord");
    }
    return QStringLiteral("unknown error %1").arg(static_cast<int>(error));
}

const std::uint8_t* bytesOf(const QByteArray& data)
{
    return reinterpret_cast<const std::uint8_t*>(data.constData());
}

QString psdOutcome(const QString& path, const QByteArray& data)
{
    const auto from_memory
        = stratavue::psd::readBytes(bytesOf(data), static_cast<std::size_t>(data.size()));
    const auto from_file = stratavue::psd::readFile(path.toStdString());
    if (from_file.error != from_memory.error) {
        return QStringLiteral("%1 from the file but %2 from its bytes")
            .arg(errorName(from_file.error), errorName(from_memory.error));
    }
    return errorName(from_memory.error);
}

// "parse error at line N", "ok", or "ok, N unreadable" when the file parses
// but some of its values cannot be interpolated.
QString iniOutcome(const QByteArray& data)
{
    stratavue::ini::ParseError error;
    const auto document = stratavue::ini::Document::parse(
        std::string_view(data.constData(), static_cast<std::size_t>(data.size())), &error);
    if (!document)
        return QStringLiteral("parse error at line %1").arg(error.line);
    int unreadable = 0;
    for (const auto& section : document->sections()) {
        for (const auto& entry : section.entries) {
            if (!document->value(section.name, entry.key).value)
                ++unreadable;
        }
    }
    return unreadable == 0 ? QStringLiteral("ok")
                           : QStringLiteral("ok, %1 unreadable").arg(unreadable);
}

// "ok, N rules", or "refused at line N" for a profile that is not read.
QString profileOutcome(const QByteArray& data)
{
    stratavue::rules::ProfileError error;
    const auto profile = stratavue::rules::parseProfile(
        std::string_view(data.constData(), static_cast<std::size_t>(data.size())), "seed", &error);
    if (!profile)
        return QStringLiteral("refused at line %1").arg(error.line);
    return QStringLiteral("ok, %1 rules").arg(profile->rules.size());
}

QString moOutcome(const QByteArray& data)
{
    stratavue::mo::Catalog catalog;
    std::string error;
    if (!catalog.load(bytesOf(data), static_cast<std::size_t>(data.size()), &error))
        return QStringLiteral("invalid");
    return QStringLiteral("ok, %1 entries").arg(catalog.size());
}

// Input files below fuzz/, relative to it ("corpus/psd/lr16.psd").
QStringList inputFiles()
{
    QStringList files;
    const QDir fuzz(kFuzzDir);
    for (const QString& folder : kInputFolders) {
        QDirIterator it(
            fuzz.filePath(folder), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString relative = fuzz.relativeFilePath(it.next());
            // A folder's notes on its inputs are not inputs.
            if (!relative.endsWith(QLatin1String(".md")))
                files << relative;
        }
    }
    files.sort();
    return files;
}

// file -> outcome from the table; false with the reason when it cannot be read.
bool readOutcomes(QMap<QString, QString>* outcomes, QString* problem)
{
    QFile table(QDir(kFuzzDir).filePath(kOutcomes));
    if (!table.open(QIODevice::ReadOnly | QIODevice::Text)) {
        *problem = table.fileName() + QStringLiteral(" cannot be read");
        return false;
    }
    const QStringList lines = QString::fromUtf8(table.readAll()).split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        if (lines[i].isEmpty() || lines[i].startsWith(QLatin1Char('#')))
            continue;
        const QStringList cells = lines[i].split(QLatin1Char('\t'));
        if (cells.size() != 2 || cells[0].isEmpty() || cells[1].isEmpty()) {
            *problem
                = QStringLiteral("%1 line %2: not <file> TAB <outcome>").arg(kOutcomes).arg(i + 1);
            return false;
        }
        if (outcomes->contains(cells[0])) {
            *problem = QStringLiteral("%1 line %2: %3 listed twice")
                           .arg(kOutcomes)
                           .arg(i + 1)
                           .arg(cells[0]);
            return false;
        }
        outcomes->insert(cells[0], cells[1]);
    }
    return true;
}

} // namespace

class TestFuzzInputs : public QObject {
    Q_OBJECT

private slots:
    void tableListsEveryInput();
    void replay_data();
    void replay();
};

void TestFuzzInputs::tableListsEveryInput()
{
    QMap<QString, QString> outcomes;
    QString problem;
    QVERIFY2(readOutcomes(&outcomes, &problem), qPrintable(problem));
    const QStringList files = inputFiles();
    QVERIFY2(files.size() > 30, "the committed seeds are not where this test looks");
    QStringList unlisted;
    for (const QString& file : files) {
        if (!outcomes.contains(file))
            unlisted << file;
    }
    QStringList missing;
    for (const QString& file : outcomes.keys()) {
        if (!files.contains(file))
            missing << file;
    }
    QVERIFY2(unlisted.isEmpty(),
        qPrintable(QStringLiteral("inputs without an outcome in %1: %2")
                       .arg(kOutcomes, unlisted.join(QStringLiteral(", ")))));
    QVERIFY2(missing.isEmpty(),
        qPrintable(QStringLiteral("listed in %1 but not there: %2")
                       .arg(kOutcomes, missing.join(QStringLiteral(", ")))));
}

void TestFuzzInputs::replay_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("expected");
    QMap<QString, QString> outcomes;
    QString problem;
    readOutcomes(&outcomes, &problem);
    // Unlisted files replay too, so that a new reproducer already shows what it does.
    for (const QString& file : inputFiles())
        QTest::newRow(qPrintable(file)) << file << outcomes.value(file);
}

void TestFuzzInputs::replay()
{
    QFETCH(QString, file);
    QFETCH(QString, expected);

    QFile input(QDir(kFuzzDir).filePath(file));
    QVERIFY2(input.open(QIODevice::ReadOnly), qPrintable(input.fileName()));
    const QByteArray data = input.readAll();
    const auto size = static_cast<std::size_t>(data.size());
    // <folder>/<reader>/<name>
    const QString reader = file.section(QLatin1Char('/'), 1, 1);
    QString outcome;
    if (reader == QLatin1String("psd")) {
        outcome = psdOutcome(input.fileName(), data);
        stratavueFuzzPsd(bytesOf(data), size);
        // A hovered document's picture is read from the same bytes.
        stratavueFuzzPreview(bytesOf(data), size);
    } else if (reader == QLatin1String("ini")) {
        outcome = iniOutcome(data);
        stratavueFuzzIni(bytesOf(data), size);
    } else if (reader == QLatin1String("mo")) {
        outcome = moOutcome(data);
        stratavueFuzzMo(bytesOf(data), size);
    } else if (reader == QLatin1String("profile")) {
        outcome = profileOutcome(data);
        stratavueFuzzProfile(bytesOf(data), size);
    } else {
        QFAIL(qPrintable(
            file + QStringLiteral(" is in no folder of a reader (psd, ini, mo, profile)")));
    }
    QCOMPARE(outcome, expected);
}

QTEST_APPLESS_MAIN(TestFuzzInputs)
#include "test_fuzz_inputs.moc"
