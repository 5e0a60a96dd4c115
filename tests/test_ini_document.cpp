/*
 * Checks the INI reader and writer byte for byte: what is accepted and how it is written back,
 * which line a bad input is refused on, how raw values are looked up and set, and how percent
 * references expand. Most cases go through parsed, which ends the whole program when the text does
 * not parse, so inputs meant to be refused call Document::parse directly. Table-driven tests get
 * their rows from the slot of the same name ending in _data. The last tests put limits on the
 * depth, work and time that hostile or huge inputs may cost.
 */
#include "app/ini_document.h"

#include <QByteArray>
#include <QtTest>

#include <optional>
#include <string>
#include <string_view>

using stratavue::ini::Document;
using stratavue::ini::ParseError;

namespace {

// Borrows the bytes without copying them, so the array must outlive the view. Zero bytes inside
// the array would be kept, because the length comes from size() and not from a terminator.
std::string_view view(const QByteArray& bytes)
{
    return std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// Callers pass temporary arrays and go on using the Document after those are gone, so a Document
// has to own its text and not point into the input.
Document parsed(const QByteArray& text)
{
    ParseError error;
    std::optional<Document> document = Document::parse(view(text), &error);
    if (!document) {
        // qFatal ends the program, which is why the optional can be dereferenced below without
        // another check.
        qFatal("unexpected parse error at line %zu: %s", error.line, error.message.c_str());
    }
    // The dereferenced optional is an lvalue, so without the move the whole document would be
    // copied on return.
    return std::move(*document);
}

// "[s]\n" followed by lines, ready for interpolation cases.
QByteArray inSection(const QByteArray& lines)
{
    // No line end is added after the last line, so a case such as "a = 50%" also ends at the very
    // end of the input.
    return "[s]\n" + lines;
}

} // namespace

// Qt Test runs the private slots in the order they are declared here, a slot with a _data partner
// once per row.
class TestIniDocument : public QObject {
    Q_OBJECT

private slots:
    void readAndWrite_data();
    void readAndWrite();
    void unreadable_data();
    void unreadable();
    void rawValueLookup();
    void setRawValueKeepsPosition();
    void interpolation_data();
    void interpolation();
    void expansionIsBounded_data();
    void expansionIsBounded();
    void largeInputsParse();
};

// The written column is the normal form: comments and blank lines between entries gone, keys in
// lower case, " = " as delimiter, continuation lines led by one tab, and one empty line after
// every section.
void TestIniDocument::readAndWrite_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("written");

    QTest::newRow("empty file") << QByteArray() << QByteArray();
    // The first delimiter on a line splits it, whichever of the two it is: "url=a=b:c" gives the
    // key url with a=b:c, and "a:b = c" gives the key a with "b = c". A # or ; later in a line
    // belongs to the value.
    QTest::newRow("comments, delimiters, blanks, case")
        << QByteArray("# leading comment\n"
                      "; another\n"
                      "\n"
                      "[Default]\n"
                      "   # indented comment\n"
                      "\t; indented too\n"
                      "Soft_Lang: ja\n"
                      "  \n"
                      "CURRENT_FOLDER   =   /home/me/my pics  \n"
                      "note = a # not a comment ; nor this\n"
                      "url=a=b:c\n"
                      "a:b = c\n")
        << QByteArray("[Default]\n"
                      "soft_lang = ja\n"
                      "current_folder = /home/me/my pics\n"
                      "note = a # not a comment ; nor this\n"
                      "url = a=b:c\n"
                      "a = b = c\n"
                      "\n");
    // Parsing and writing leave percent signs alone; expansion happens when value() is asked, so a
    // round trip must not turn %% into %.
    QTest::newRow("percent signs kept raw")
        << QByteArray("[Default]\ncurrent_folder = /data/100%% done %(x)s\n")
        << QByteArray("[Default]\ncurrent_folder = /data/100%% done %(x)s\n\n");
    QTest::newRow("empty value") << QByteArray("[s]\nempty =\nalso:\n")
                                 << QByteArray("[s]\nempty = \nalso = \n\n");
    // Empty lines between two continuation lines are part of the value and come out as a lone tab.
    // The three blank lines after "third" are followed by a new key, so they are dropped.
    QTest::newRow("continued value with empty lines")
        << QByteArray("[s]\nkey = first\n  second\n\n\tthird\n\n\n  \nnext = 1\n")
        << QByteArray("[s]\nkey = first\n\tsecond\n\t\n\tthird\nnext = 1\n\n");
    // The empty first line still counts, so the value is an empty line, then a, then b. Dropping
    // it would move a up beside the key.
    QTest::newRow("value starting empty, then continued")
        << QByteArray("[s]\nkey =\n  a\n  b\n") << QByteArray("[s]\nkey = \n\ta\n\tb\n\n");
    // The comment leaves no empty line behind, unlike a blank line in the same place.
    QTest::newRow("comment inside a continued value is dropped")
        << QByteArray("[s]\nkey = a\n# gone\n  b\n") << QByteArray("[s]\nkey = a\n\tb\n\n");
    // Being indented deeper than the key decides before the content of a line is looked at, so [t]
    // opens no section and other is no key.
    QTest::newRow("indented header and key line continue the value") << QByteArray(
        "[s]\nkey = a\n  [t]\n  other = 2\n") << QByteArray("[s]\nkey = a\n\t[t]\n\tother = 2\n\n");
    // Depth is measured against the current key's line, not the left margin: b stands at 2 like a
    // and is a new key, while "more" at 4 is deeper than b and continues it.
    QTest::newRow("indented keys at one depth are keys")
        << QByteArray("[s]\n  a = 1\n  b = 2\n    more\nc = 3\n")
        << QByteArray("[s]\na = 1\nb = 2\n\tmore\nc = 3\n\n");
    // Section names keep their case, so Default, DEFAULT and default are three sections and not
    // duplicates. A section without keys is still written.
    QTest::newRow("sections kept in order, DEFAULT ordinary")
        << QByteArray(
               "[Zeta]\nz = 1\n[Default]\nsoft_lang = en\n[DEFAULT]\nz = 2\n[default]\n[alpha]\n")
        << QByteArray("[Zeta]\nz = 1\n\n[Default]\nsoft_lang = en\n\n[DEFAULT]\nz = 2\n\n"
                      "[default]\n\n[alpha]\n\n");
    // The name runs to the last closing bracket of the line: "[a]b] x" is named a]b and "[[c]]" is
    // named [c]. What follows that bracket is lost on writing.
    QTest::newRow("header with text after the bracket")
        << QByteArray("[Default] tail\nk = v\n[a]b] x\n[[c]]\n")
        << QByteArray("[Default]\nk = v\n\n[a]b]\n\n[[c]]\n\n");
    // CRLF, lone CR and LF each end one line, and the written form uses LF alone.
    QTest::newRow("CRLF and lone CR line ends")
        << QByteArray("[s]\r\nk = v\r\n  w\rj = x\r") << QByteArray("[s]\nk = v\n\tw\nj = x\n\n");
    // The three bytes around the value are U+3000, the ideographic space, which a strip limited to
    // ASCII would leave in.
    QTest::newRow("UTF-8 text, Unicode spaces stripped") << QByteArray(
        "[表]\nキー = \xe3\x80\x80日本語\xe3\x80\x80\n") << QByteArray("[表]\nキー = 日本語\n\n");
}

// Also checks that the written form reads back to itself.
void TestIniDocument::readAndWrite()
{
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, written);

    const std::string first = parsed(input).serialize();
    QCOMPARE(QByteArray::fromStdString(first), written);
    // The second pass reads the writer's own output, so anything written in a way the reader takes
    // differently, such as a continuation line without its tab, shows up here.
    const std::string second = parsed(QByteArray::fromStdString(first)).serialize();
    QCOMPARE(QByteArray::fromStdString(second), written);
}

// Lines count from 1 and include blank and comment lines. For a duplicate, the line of the repeat
// is expected, not that of the first use.
void TestIniDocument::unreadable_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("line");

    QTest::newRow("duplicate section") << QByteArray("[a]\nk = 1\n[b]\n\n[a]\n") << 5;
    QTest::newRow("duplicate key differing in case")
        << QByteArray("[a]\nKey = 1\nx = 2\nkEY = 3\n") << 4;
    // The second line is indented less than the first key, so it cannot continue the value and is
    // read as a key of its own.
    QTest::newRow("duplicate key as a dedented line")
        << QByteArray("[a]\n    k = 1\n  k = 2\n") << 3;
    QTest::newRow("key before any section") << QByteArray("# c\n\nk = v\n[a]\n") << 3;
    // The mark is not skipped, so the line does not start with a bracket and no section is open
    // yet.
    QTest::newRow("byte order mark before the first header")
        << QByteArray("\xef\xbb\xbf[a]\n") << 1;
    QTest::newRow("line without delimiter") << QByteArray("[a]\nk = v\njust text\n") << 3;
    QTest::newRow("empty brackets") << QByteArray("[a]\n[]\n") << 2;
    QTest::newRow("empty key before =") << QByteArray("[a]\nk = v\n= v\n") << 3;
    QTest::newRow("empty key before :") << QByteArray("[a]\n:v\n") << 2;
    QTest::newRow("invalid UTF-8") << QByteArray("[a]\r\nk = \xff\n") << 2;
    QTest::newRow("UTF-8 surrogate") << QByteArray("[a]\n\nk = \xed\xa0\x80\n") << 3;
    QTest::newRow("first fault reported") << QByteArray("[a]\nnothing\n[a]\n") << 2;
}

void TestIniDocument::unreadable()
{
    QFETCH(QByteArray, input);
    QFETCH(int, line);

    ParseError error;
    QVERIFY(!Document::parse(view(input), &error));
    QCOMPARE(error.line, static_cast<std::size_t>(line));
    QVERIFY(!error.message.empty());
    // The error argument is optional: a null pointer must give the same refusal without being
    // written to.
    QVERIFY(!Document::parse(view(input), nullptr));
}

// Keys are matched without regard to case, section names exactly. A key is looked for in the named
// section alone, so x from [Other] is not found in [Default], and a miss gives a null pointer.
void TestIniDocument::rawValueLookup()
{
    const Document document = parsed("[Default]\nSoft_Lang = ja\n[Other]\nx = 1\n");
    const std::string* value = document.rawValue("Default", "SOFT_lang");
    QVERIFY(value != nullptr);
    QCOMPARE(*value, std::string("ja"));
    QVERIFY(document.rawValue("default", "soft_lang") == nullptr);
    QVERIFY(document.rawValue("Default", "x") == nullptr);
    QVERIFY(document.section("Other") != nullptr);
    QVERIFY(document.section("other") == nullptr);
}

// Covers the three places a value can go: an existing key is replaced where it stands, a new key
// goes to the end of its section, and a new section goes to the end of the document. Untouched
// values keep their raw %%, and a line break in a value is written as a continuation line.
void TestIniDocument::setRawValueKeepsPosition()
{
    Document document
        = parsed("[First]\na = 1\n[Default]\nsoft_lang = fr\ncurrent_folder = /x%%\n");
    document.setRawValue("Default", "Soft_Lang", "ja");
    document.setRawValue("Default", "added", "");
    document.setRawValue("New", "k", "two\nlines");
    QCOMPARE(QByteArray::fromStdString(document.serialize()),
        QByteArray("[First]\na = 1\n\n"
                   "[Default]\nsoft_lang = ja\ncurrent_folder = /x%%\nadded = \n\n"
                   "[New]\nk = two\n\tlines\n\n"));
}

void TestIniDocument::interpolation_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<bool>("readable");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("plain") << inSection("a = hello") << QByteArray("A") << true
                           << QByteArray("hello");
    // Percent signs are taken in pairs from the left, so four of them give two.
    QTest::newRow("double percent") << inSection("a = 100%% sure, %%%%") << QByteArray("a") << true
                                    << QByteArray("100% sure, %%");
    QTest::newRow("reference") << inSection("a = <%(b)s>\nb = mid") << QByteArray("a") << true
                               << QByteArray("<mid>");
    // Text that came from a reference is not scanned again: c gives 50%, b gives [50%|50%], and
    // those percent signs must not be taken for new references when they reach a.
    QTest::newRow("nested reference") << inSection("a = %(b)s!\nb = [%(c)s|%(c)s]\nc = 50%%")
                                      << QByteArray("a") << true << QByteArray("[50%|50%]!");
    QTest::newRow("mixed-case reference name") << inSection("a = %(Other_KEY)s\nOTHER_key = v")
                                               << QByteArray("a") << true << QByteArray("v");
    QTest::newRow("multi-line value") << inSection("a = one\n  %(b)s\nb = two") << QByteArray("a")
                                      << true << QByteArray("one\ntwo");
    // The referenced value looks like the tail of a reference, which does no harm because it is
    // inserted as it is.
    QTest::newRow("referenced value taken raw when it has no percent")
        << inSection("a = %(b)s\nb = x)s(") << QByteArray("a") << true << QByteArray("x)s(");
    QTest::newRow("missing key") << inSection("a = %(nope)s") << QByteArray("a") << false
                                 << QByteArray();
    // References stay inside their own section, so b in [t] does not help a in [s].
    QTest::newRow("key of another section")
        << QByteArray("[t]\nb = 1\n[s]\na = %(b)s\n") << QByteArray("a") << false << QByteArray();
    QTest::newRow("name is not stripped")
        << inSection("a = %( b)s\nb = 1") << QByteArray("a") << false << QByteArray();
    // A cycle has to end as an unreadable value; followed without a limit it would recurse until
    // the stack ran out.
    QTest::newRow("cycle") << inSection("a = %(b)s\nb = %(a)s") << QByteArray("a") << false
                           << QByteArray();
    QTest::newRow("self reference")
        << inSection("a = x%(a)s") << QByteArray("a") << false << QByteArray();
    QTest::newRow("lone percent at end")
        << inSection("a = 50%") << QByteArray("a") << false << QByteArray();
    QTest::newRow("lone percent inside")
        << inSection("a = 5% off") << QByteArray("a") << false << QByteArray();
    QTest::newRow("percent d") << inSection("a = %d") << QByteArray("a") << false << QByteArray();
    QTest::newRow("unterminated reference")
        << inSection("a = %(b\nb = 1") << QByteArray("a") << false << QByteArray();
    QTest::newRow("reference without s")
        << inSection("a = %(b)\nb = 1") << QByteArray("a") << false << QByteArray();
    QTest::newRow("reference with d")
        << inSection("a = %(b)d\nb = 1") << QByteArray("a") << false << QByteArray();
    QTest::newRow("empty reference name")
        << inSection("a = %()s") << QByteArray("a") << false << QByteArray();
    QTest::newRow("stray percent in referenced value")
        << inSection("a = %(b)s\nb = 5% off") << QByteArray("a") << false << QByteArray();
    QTest::newRow("missing key asked")
        << inSection("a = 1") << QByteArray("b") << false << QByteArray();

    // a0 is read at depth 1 and a9 at depth 10, the deepest allowed; a10 is only
    // read when it holds a percent sign.
    QByteArray chain;
    // Builds a0 to a9, each holding one reference to the next; every row supplies its own a10.
    for (int i = 0; i < 10; ++i) {
        chain += "a" + QByteArray::number(i) + " = %(a" + QByteArray::number(i + 1) + ")s\n";
    }
    QTest::newRow("depth at the cap")
        << inSection(chain + "a10 = end") << QByteArray("a0") << true << QByteArray("end");
    // The %% makes a10 need expanding too, which would be depth 11. Starting from a1 in the next
    // row brings the same a10 back to depth 10.
    QTest::newRow("depth over the cap")
        << inSection(chain + "a10 = 1%%") << QByteArray("a0") << false << QByteArray();
    QTest::newRow("depth at the cap from one level down")
        << inSection(chain + "a10 = 1%%") << QByteArray("a1") << true << QByteArray("1%");
}

void TestIniDocument::interpolation()
{
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, key);
    QFETCH(bool, readable);
    QFETCH(QByteArray, expected);

    const Document document = parsed(input);
    // The section is fixed, so every input in the table needs an [s]. Exactly one of value and
    // error is filled in the result.
    const stratavue::ini::ValueResult result = document.value("s", view(key));
    if (readable) {
        QVERIFY2(result.value.has_value(), result.error.c_str());
        QCOMPARE(QByteArray::fromStdString(*result.value), expected);
        QVERIFY(result.error.empty());
    } else {
        QVERIFY(!result.value.has_value());
        QVERIFY(!result.error.empty());
    }
}

void TestIniDocument::expansionIsBounded_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("expectedSize"); // -1: unreadable

    // Ten levels of 200 references each: 200^9 references if followed through.
    const auto fanOut = [](const QByteArray& last) {
        QByteArray text;
        // The loop writes l0 to l8 and l9 holds the given text. Read from l0, l8 is at depth 9 and
        // l9 has no percent sign, so the depth cap of 10 does not stop this input; another limit
        // has to.
        for (int level = 0; level < 9; ++level) {
            text += "l" + QByteArray::number(level) + " = ";
            for (int i = 0; i < 200; ++i) {
                text += "%(l" + QByteArray::number(level + 1) + ")s";
            }
            text += "\n";
        }
        return inSection(text + "l9 = " + last + "\n");
    };
    QTest::newRow("fan-out to text") << fanOut("xyz") << static_cast<int>(-1);
    // Output never grows here: only the work of following references does.
    QTest::newRow("fan-out to empty values") << fanOut("") << static_cast<int>(-1);

    QByteArray wide = "a = ";
    for (int i = 0; i < 50; ++i) {
        wide += "%(b)s";
    }
    // The %% makes b go through expansion at each of its 50 uses. One use gives 1000 letters and
    // one percent sign, so 50 uses give 50050 bytes, which must still be allowed.
    QTest::newRow("large expansion within the cap")
        << inSection(wide + "\nb = " + QByteArray(1000, 'x') + "%%\n")
        << static_cast<int>(50 * 1001);
}

void TestIniDocument::expansionIsBounded()
{
    QFETCH(QByteArray, input);
    QFETCH(int, expectedSize);

    // The sign of expectedSize also picks the key: the fan-out rows start at l0, the wide row at
    // a.
    const stratavue::ini::ValueResult result
        = parsed(input).value("s", expectedSize < 0 ? "l0" : "a");
    if (expectedSize < 0) {
        QVERIFY(!result.value.has_value());
        QVERIFY(!result.error.empty());
    } else {
        QVERIFY2(result.value.has_value(), result.error.c_str());
        QCOMPARE(static_cast<int>(result.value->size()), expectedSize);
    }
}

// Many sections, many keys and one very long continued value: linear work
// finishes at once, quadratic work would run into the test timeout.
void TestIniDocument::largeInputsParse()
{
    const int count = 100000;
    QByteArray text;
    for (int i = 0; i < count; ++i) {
        text += "[s" + QByteArray::number(i) + "]\n";
    }
    text += "[last]\nlong = start\n";
    for (int i = 0; i < count; ++i) {
        // Each round adds one text line and one empty line to the same value. The first unindented
        // key below ends it.
        text += "  line\n\n";
    }
    for (int i = 0; i < count; ++i) {
        text += "k" + QByteArray::number(i) + " = v\n";
    }
    const Document document = parsed(text);
    QCOMPARE(document.sections().size(), static_cast<std::size_t>(count + 1));
    const stratavue::ini::Section& last = document.sections().back();
    QCOMPARE(last.entries.size(), static_cast<std::size_t>(count + 1));
    // A round adds a line break, the four letters of "line" and another line break, 6 bytes. The
    // empty line after the last round is dropped, hence the minus one: 5 + 600000 - 1 = 600004.
    QCOMPARE(last.entries.front().value.size(), std::string("start").size() + count * 6 - 1);
    QCOMPARE(last.entries.back().key, std::string("k99999"));
}

// A plain core application is enough here, so the test runs without a display.
QTEST_GUILESS_MAIN(TestIniDocument)
#include "test_ini_document.moc"
