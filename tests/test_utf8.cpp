// The strict UTF-8 check the settings file and the PSD reader share, and the encoder
// that writes layer names.

#include "core/utf8.h"

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <QtTest>

#include <cstdint>
#include <string>
#include <string_view>

// Checks the strict UTF-8 validator and the encoder, first against a table of hand-made byte
// strings and then against Qt's own encoder. Qt Test runs invalidAt once for each row that
// invalidAt_data adds, comparing the reported offset of the first bad sequence. The exhaustive
// test links the two halves: whatever the encoder writes is joined into one string that the
// validator must accept whole.
class TestUtf8 : public QObject {
    Q_OBJECT

private slots:
    void invalidAt_data();
    void invalidAt();
    void encodesEveryCodePointAsQtDoes();
};

void TestUtf8::invalidAt_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("offset"); // -1: valid

    const auto row = [](const char* name, QByteArray text, int offset) {
        QTest::newRow(name) << text << offset;
    };
    row("empty", "", -1);
    // The length is passed because the plain pointer constructor would stop at the NUL and test
    // only "a".
    row("ASCII with a NUL", QByteArray("a\0b", 3), -1);
    row("two, three and four bytes", "\xC3\xA9 \xE6\x97\xA5 \xF0\x9F\x98\x80", -1);
    row("last before the surrogates, first after", "\xED\x9F\xBF\xEE\x80\x80", -1);
    row("U+10FFFF", "\xF4\x8F\xBF\xBF", -1);
    row("overlong two bytes", "ab\xC0\xAF", 2);
    row("overlong two bytes, C1", "\xC1\xBF", 0);
    row("overlong three bytes", "\xE0\x9F\xBF", 0);
    row("overlong four bytes", "x\xF0\x8F\xBF\xBF", 1);
    row("surrogate", "\xED\xA0\x80", 0);
    row("past U+10FFFF", "\xF4\x90\x80\x80", 0);
    row("lead byte F5", "\xF5\x80\x80\x80", 0);
    row("lead byte FF", "\xFF", 0);
    row("lone continuation byte", "abc\x80", 3);
    row("cut short at the end", "a\xE3\x81", 1);
    // The offset names the lead byte of the broken sequence, so this expects 0 although the byte
    // that breaks it is at 2.
    row("ASCII where a continuation belongs", "\xE3\x81\x41", 0);
    row("error after valid characters", "\xE3\x81\x82\xE3\x81", 3);
    // ASCII is passed eight bytes at a time: errors on either side of a whole word.
    row("after a whole ASCII word", "abcdefgh\x80", 8);
    row("first byte of a word", "abcdefgh\x80zyxwvuts", 8);
    row("last byte of a word", "abcdefg\x80zyxwvuts", 7);
    // The literal is split because a hex escape takes in every hex digit after it, so \xA9 would
    // swallow "abcdef". The bad byte follows 7 + 2 + 8 = 17 bytes.
    row("sequence across a word's end",
        "abcdefg\xC3\xA9"
        "abcdefgh\xFF",
        17);
    row("in the second word", "0123456789ab\xC0\xAFxyzxyzxyz", 12);
    row("long valid mix", "a path/with/folders/\xE6\x97\xA5\xE6\x9C\xAC/and/a/file.psd", -1);
}

void TestUtf8::invalidAt()
{
    QFETCH(QByteArray, text);
    QFETCH(int, offset);
    const std::size_t found = stratavue::utf8::invalidAt(
        std::string_view(text.constData(), static_cast<std::size_t>(text.size())));
    QCOMPARE(found == std::string_view::npos ? -1 : static_cast<int>(found), offset);
}

// Every scalar value encodes to the bytes Qt gives it, and the check accepts them.
void TestUtf8::encodesEveryCodePointAsQtDoes()
{
    std::string all;
    for (char32_t code_point = 0; code_point <= 0x10FFFF; ++code_point) {
        if (code_point >= 0xD800 && code_point <= 0xDFFF)
            continue;
        std::string ours;
        stratavue::utf8::append(ours, code_point);
        // fromUcs4 returns a temporary holding one or two UTF-16 units. The view into it is good
        // only within this expression, so toUtf8 must copy here.
        const QByteArray qts = QStringView(QChar::fromUcs4(code_point)).toUtf8();
        if (ours != qts.toStdString())
            QFAIL(qPrintable(QStringLiteral("U+%1: %2 vs %3")
                                 .arg(static_cast<quint32>(code_point), 4, 16, QLatin1Char('0'))
                                 .arg(QString::fromLatin1(QByteArray::fromStdString(ours).toHex()),
                                     QString::fromLatin1(qts.toHex()))));
        all += ours;
    }
    QVERIFY(stratavue::utf8::isValid(all));
}

QTEST_GUILESS_MAIN(TestUtf8)
#include "test_utf8.moc"
