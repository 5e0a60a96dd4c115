// How the writers escape text cells. Plain runs are searched a word at a time, so
// every escaped character is tried at every position around word boundaries.

#include "analysis/record_writers.h"

#include <QString>
#include <QtTest>

#include <string>

class TestRecordWriters : public QObject {
    Q_OBJECT

private slots:
    void tsvEscapesEveryPosition();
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

QTEST_GUILESS_MAIN(TestRecordWriters)

#include "test_record_writers.moc"
