// How the writers escape text cells. Plain runs are searched a word at a time, so
// every escaped character is tried at every position around word boundaries.

#include "analysis/record_writers.h"

#include <QString>
#include <QtTest>

#include <sstream>
#include <string>

class TestRecordWriters : public QObject {
    Q_OBJECT

private slots:
    void tsvEscapesEveryPosition();
    void writerTakesPlainTextsAsTheyAre();
};

namespace {

// The escaping a TSV cell wants, one character at a time.
std::string escapedOneByOne(const std::string& text)
{
    std::string out;
    for (const char character : text) {
        switch (character) {
        case '\\':
            out += "\\\\";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            out += character;
        }
    }
    return out;
}

} // namespace

void TestRecordWriters::tsvEscapesEveryPosition()
{
    // Non-ASCII bytes and bytes next to the escaped ones in value ('[' is '\\' - 1,
    // ']' is '\\' + 1) must pass unchanged.
    const std::string plain = "ab[]\xE6\x97\xA5xy\x0B\x0C\x08zq0123456789";
    for (const char special : { '\\', '\t', '\n', '\r' }) {
        for (std::size_t length = 0; length <= plain.size(); ++length) {
            for (std::size_t at = 0; at <= length; ++at) {
                std::string text = plain.substr(0, length);
                text.insert(at, 1, special);
                // A second one further on, where there is room.
                if (at + 9 <= text.size())
                    text.insert(at + 9, 1, special);
                std::string written = "prefix|";
                stratavue::appendTsvField(written, text);
                const std::string expected = "prefix|" + escapedOneByOne(text);
                if (written != expected)
                    QFAIL(qPrintable(QStringLiteral("special %1 at %2 in %3 bytes: %4")
                                         .arg(int { special })
                                         .arg(at)
                                         .arg(length)
                                         .arg(QString::fromStdString(written))));
            }
        }
        std::string written;
        stratavue::appendTsvField(written, plain);
        QCOMPARE(written, plain);
    }
}

void TestRecordWriters::writerTakesPlainTextsAsTheyAre()
{
    // The writer passes printable ASCII straight through, checks and escapes TSV
    // in one pass, and sends anything else the long way: UTF-8 made valid, then
    // escaped or quoted. Whichever way a text goes, the cell must be what the long
    // way makes of it.
    using stratavue::RecordFormat;
    const std::string plain = "Layer 12 (copy) ~}|{`_^]";
    // Well-formed sequences of two, three and four bytes pass; a cut one, a lone
    // continuation byte, a surrogate and an overlong form are made valid, also
    // after a character that was escaped.
    const std::string awkward[] = { "\"", "\\", "\t", "\n", "\r", "\x1F", "\x7F", ",", "=",
        "\xC3\xA9", "\xE6\x97\xA5\xE6\x9C\xAC", "\xF0\x9F\x98\x80", "\xE6\x97\xA5\t\xE6\x9C\xAC",
        "\xE6", "\xE6\x97", "\x80", "\xED\xA0\x80", "\xC0\xAF", "\xE6\x97\xA5\xE6", "\t\xE6\x97" };
    for (const RecordFormat format : { RecordFormat::Tsv, RecordFormat::Csv, RecordFormat::Json }) {
        stratavue::WriterOptions options;
        options.format = format;
        options.fields = { stratavue::RecordField::Name };
        options.guard_formulas = true;
        for (const std::string& inserted : awkward) {
            for (std::size_t at = 0; at <= plain.size(); ++at) {
                std::string text = plain;
                text.insert(at, inserted);
                stratavue::SurveyRecord record;
                record.name = text;
                std::ostringstream out;
                stratavue::RecordWriter writer(out, options);
                writer.write(record);
                const std::string valid = stratavue::validUtf8(text);
                std::string cell;
                if (format == RecordFormat::Tsv)
                    stratavue::appendTsvField(cell, valid);
                else if (format == RecordFormat::Csv)
                    stratavue::appendCsvField(cell, valid, true);
                else
                    stratavue::appendJsonString(cell, valid);
                const std::string line = out.str();
                const std::size_t start
                    = format == RecordFormat::Json ? line.find("\"name\":") + 7 : std::size_t { 0 };
                const std::string expected = format == RecordFormat::Json
                    ? cell + "}"
                    : cell + (format == RecordFormat::Csv ? "\r\n" : "\n");
                if (start > line.size() || line.substr(start) != expected)
                    QFAIL(qPrintable(
                        QStringLiteral("format %1, %2 at %3: %4")
                            .arg(static_cast<int>(format))
                            .arg(QString::fromLatin1(QByteArray::fromStdString(inserted).toHex()))
                            .arg(at)
                            .arg(QString::fromStdString(line))));
            }
        }
        // A plain text is the cell itself, with JSON's quotes.
        stratavue::SurveyRecord record;
        record.name = plain;
        std::ostringstream out;
        stratavue::RecordWriter writer(out, options);
        writer.write(record);
        QVERIFY(out.str().find(format == RecordFormat::Json ? "\"" + plain + "\"" : plain)
            != std::string::npos);
    }
}

QTEST_GUILESS_MAIN(TestRecordWriters)

#include "test_record_writers.moc"
