// The document summary, its filter and its writers: what the survey command
// prints and the window's export writes.

#include "analysis/record_writers.h"
#include "analysis/survey_filter.h"
#include "analysis/survey_record.h"
#include "check.h"

#include <sstream>

using namespace stratavue;

namespace {

// Two documents that between them reach every escape and every empty value.
std::vector<SurveyRecord> sampleRecords()
{
    // All eleven fields of this record end up with a value and none needs escaping, so its line in
    // each format shows the bare layout. hidden and psb are left alone and come out as "no" in the
    // text formats and false in JSON.
    SurveyRecord plain;
    plain.path = "top/a.psd";
    plain.name = "a.psd";
    plain.width = 640;
    plain.height = 480;
    plain.color_mode_number = 3;
    plain.color_mode = "RGB";
    plain.layers = { "Background", "Sky" };
    plain.depth = 8;
    plain.channels = 3;

    SurveyRecord odd;
    // A hex escape in a C++ literal runs on for as long as hex digits follow. The dot after \xFF
    // ends it here; a name going on with a letter from a to f would be read as part of the escape.
    odd.path = "top/\"q\",\\\xFF.psd"; // a quote, a comma, a backslash, a stray byte
    odd.name = "\"q\",\\\xFF.psd";
    odd.width = 1;
    odd.height = 2;
    // color_mode stays unset, which the writers show as an empty cell in TSV and CSV and as null
    // in JSON. The number is still written, so the mode is not lost.
    odd.color_mode_number = 5; // no text for this mode
    // One name each for a tab, a leading formula sign, a line break inside the name and non-ASCII
    // text. The line break matters most, because joined layer names are also separated by line
    // breaks.
    odd.layers = { "tab\there", "=SUM(A1)", "line\nfeed", "日本" };
    odd.hidden = true;
    odd.psb = true;
    odd.depth = 16;
    odd.channels = 4;
    return { plain, odd };
}

// Runs a writer through its whole sequence: begin, one write per record in order, finish. The text
// is taken only after finish, since the end of a JSON array can be written only once no further
// record can follow.
std::string written(const WriterOptions& options, const std::vector<SurveyRecord>& records)
{
    std::ostringstream out;
    RecordWriter writer(out, options);
    writer.begin();
    for (const SurveyRecord& record : records)
        writer.write(record);
    writer.finish();
    return out.str();
}

} // namespace

// Every byte that belongs to no valid sequence becomes its own U+FFFD, so the number of marks
// equals the number of bad bytes. The cut sequence E3 81 gives two marks, not one for the pair,
// and the four bytes F4 90 80 80 give four. Decoding resumes at the next byte, which is why the z
// after a cut sequence and a valid character after FF both survive.
CORE_TEST(invalidUtf8IsReplacedNeverDropped)
{
    const struct {
        const char* name;
        std::string bytes;
        std::string text;
    } rows[] = {
        { "ascii", "a.psd", "a.psd" },
        { "valid multi-byte", "日本\xF0\x9F\x98\x80", "日本\xF0\x9F\x98\x80" },
        { "stray byte", "a\xFF.psd", "a\uFFFD.psd" },
        { "Latin-1 name", "caf\xE9.psd", "caf\uFFFD.psd" },
        { "cut sequence, byte by byte", "x\xE3\x81", "x\uFFFD\uFFFD" },
        { "cut sequence before ASCII", "\xE3\x81z", "\uFFFD\uFFFDz" },
        { "valid after invalid", "\xFF\xE6\x97\xA5", "\uFFFD\xE6\x97\xA5" },
        { "overlong slash", "\xC0\xAF", "\uFFFD\uFFFD" },
        { "surrogate", "\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD" },
        { "beyond U+10FFFF", "\xF4\x90\x80\x80", "\uFFFD\uFFFD\uFFFD\uFFFD" },
        { "lone continuation", "\x80", "\uFFFD" },
    };
    for (const auto& row : rows)
        CHECK_EQ(validUtf8(row.bytes), row.text, row.name);
}

// Each text goes through all the escapers, so a row shows where they differ. JSON escapes quotes,
// backslashes and control bytes. CSV leaves the content alone, but wraps the cell in quotes and
// doubles inner quotes when it holds a separator, quote or line break. TSV never quotes: it turns
// tab, line feed, carriage return and backslash into backslash pairs and passes other control
// bytes through.
CORE_TEST(cellEscaping)
{
    const struct {
        const char* name;
        std::string text;
        std::string json;
        std::string csv;
        // The guard puts an apostrophe in front of a text that starts with a formula sign and also
        // quotes the cell, so =SUM(A1) becomes "'=SUM(A1)". A sign further in, as in a=b, changes
        // nothing.
        std::string csv_guarded;
        std::string tsv;
    } rows[] = {
        { "plain", "a b", "\"a b\"", "a b", "a b", "a b" },
        { "empty", "", "\"\"", "", "", "" },
        { "quote and backslash", "say \"hi\" \\", "\"say \\\"hi\\\" \\\\\"",
            "\"say \"\"hi\"\" \\\"", "\"say \"\"hi\"\" \\\"", "say \"hi\" \\\\" },
        { "comma", "a,b", "\"a,b\"", "\"a,b\"", "\"a,b\"", "a,b" },
        { "line breaks", "a\nb\r", "\"a\\nb\\r\"", "\"a\nb\r\"", "\"a\nb\r\"", "a\\nb\\r" },
        { "tab", "a\tb", "\"a\\tb\"", "a\tb", "a\tb", "a\\tb" },
        { "control byte", std::string("a\x01\x1f", 3), "\"a\\u0001\\u001f\"",
            std::string("a\x01\x1f", 3), std::string("a\x01\x1f", 3), std::string("a\x01\x1f", 3) },
        { "formula", "=SUM(A1)", "\"=SUM(A1)\"", "=SUM(A1)", "\"'=SUM(A1)\"", "=SUM(A1)" },
        { "plus, minus, at", "-1+@", "\"-1+@\"", "-1+@", "\"'-1+@\"", "-1+@" },
        { "at only", "@x", "\"@x\"", "@x", "\"'@x\"", "@x" },
        { "formula sign inside", "a=b", "\"a=b\"", "a=b", "a=b", "a=b" },
        { "non-ASCII kept", "日本 😀", "\"日本 😀\"", "日本 😀", "日本 😀", "日本 😀" },
    };
    for (const auto& row : rows) {
        // The functions append to the string they are given, so each row needs fresh empty ones;
        // otherwise the previous row's cells would stay in front.
        std::string json, csv, guarded, tsv;
        appendJsonString(json, row.text);
        appendCsvField(csv, row.text);
        appendCsvField(guarded, row.text, true);
        appendTsvField(tsv, row.text);
        CHECK_EQ(json, row.json, row.name);
        CHECK_EQ(csv, row.csv, row.name);
        CHECK_EQ(guarded, row.csv_guarded, row.name);
        CHECK_EQ(tsv, row.tsv, row.name);
    }
    // With a tab as separator, as on the clipboard: the tab quotes, the comma does not.
    const struct {
        const char* text;
        const char* quoted;
    } tab_separated[] = { { "a\tb", "\"a\tb\"" }, { "a,b", "a,b" },
        { "say \"hi\"\nnow", "\"say \"\"hi\"\"\nnow\"" } };
    for (const auto& row : tab_separated) {
        std::string cell;
        // The separator decides which character forces quoting. Quotes and line breaks still force
        // it whatever the separator is, as the third row shows.
        appendCsvField(cell, row.text, false, '\t');
        CHECK_EQ(cell, std::string(row.quoted), row.text);
    }
}

CORE_TEST(wholeOutputOfEachFormat)
{
    const std::vector<SurveyRecord> records = sampleRecords();
    // Untouched options mean TSV with all eleven fields, the field names as header, and yes and no
    // as words. The expected text therefore also pins the defaults.
    WriterOptions tsv;
    // Layer names are joined with line feeds first and the cell is escaped afterwards, so a
    // separator and a line feed inside a name both appear as \n. The four names of the second
    // record read as five pieces here.
    CHECK_EQ(written(tsv, records),
        std::string("path\tname\twidth\theight\tcolor_mode\tcolor_mode_number\tlayers\thidden\t"
                    "psb\tdepth\tchannels\n"
                    "top/a.psd\ta.psd\t640\t480\tRGB\t3\tBackground\\nSky\tno\tno\t8\t3\n"
                    "top/\"q\",\\\\\uFFFD.psd\t\"q\",\\\\\uFFFD.psd\t1\t2\t\t5\t"
                    "tab\\there\\n=SUM(A1)\\nline\\nfeed\\n日本\tyes\tyes\t16\t4\n"),
        "tsv");

    // Rows end in CR LF while the line feeds between layer names stay bare inside the quoted cell.
    // The backslash is not special in CSV and stays single, unlike in TSV.
    WriterOptions csv;
    csv.format = RecordFormat::Csv;
    CHECK_EQ(written(csv, records),
        std::string("path,name,width,height,color_mode,color_mode_number,layers,hidden,psb,depth,"
                    "channels\r\n"
                    "top/a.psd,a.psd,640,480,RGB,3,\"Background\nSky\",no,no,8,3\r\n"
                    "\"top/\"\"q\"\",\\\uFFFD.psd\",\"\"\"q\"\",\\\uFFFD.psd\",1,2,,5,"
                    "\"tab\there\n=SUM(A1)\nline\nfeed\n日本\",yes,yes,16,4\r\n"),
        "csv");

    // Layers stay an array here, so this format alone keeps the bounds between names that contain
    // line breaks. Numbers and booleans are written unquoted, and the comma between records goes
    // before the line break, with none after the last record.
    WriterOptions json;
    json.format = RecordFormat::Json;
    CHECK_EQ(written(json, records),
        std::string(
            "[\n"
            "{\"path\":\"top/a.psd\",\"name\":\"a.psd\",\"width\":640,\"height\":480,"
            "\"color_mode\":\"RGB\",\"color_mode_number\":3,"
            "\"layers\":[\"Background\",\"Sky\"],\"hidden\":false,\"psb\":false,"
            "\"depth\":8,\"channels\":3},\n"
            "{\"path\":\"top/\\\"q\\\",\\\\\uFFFD.psd\",\"name\":\"\\\"q\\\",\\\\\uFFFD.psd\","
            "\"width\":1,\"height\":2,\"color_mode\":null,\"color_mode_number\":5,"
            "\"layers\":[\"tab\\there\",\"=SUM(A1)\",\"line\\nfeed\",\"日本\"],"
            "\"hidden\":true,\"psb\":true,\"depth\":16,\"channels\":4}\n"
            "]\n"),
        "json");
    CHECK_EQ(written(json, {}), std::string("[]\n"), "json without records");
    // The first line break must also be the last character, so no row follows the header.
    CHECK_EQ(written(tsv, {}).find('\n'), written(tsv, {}).size() - 1, "tsv without records");
}

// The window's export: its own field set, translated labels, its own yes and
// no, and formulas guarded.
CORE_TEST(exportOptions)
{
    WriterOptions csv;
    csv.format = RecordFormat::Csv;
    csv.fields = windowExportFields();
    // Labels pair with fields by position: eight labels for the eight window fields, which leave
    // out psb, depth and channels. A change to windowExportFields needs the same change here.
    csv.labels = { "パス", "名前", "幅", "高さ", "カラーモード", "番号", "レイヤー", "非表示" };
    csv.guard_formulas = true;
    csv.yes = "はい";
    csv.no = "いいえ";
    // The layers cell gets no apostrophe although the guard is on: it starts with "tab", and the
    // =SUM(A1) comes only after a line break within the cell. The guard looks at the start of the
    // whole cell, not of each name.
    CHECK_EQ(written(csv, { sampleRecords()[1] }),
        std::string("パス,名前,幅,高さ,カラーモード,番号,レイヤー,非表示\r\n"
                    "\"top/\"\"q\"\",\\\uFFFD.psd\",\"\"\"q\"\",\\\uFFFD.psd\",1,2,,5,"
                    "\"tab\there\n=SUM(A1)\nline\nfeed\n日本\",はい\r\n"),
        "export csv");

    // No labels are set, so the keys are the plain field names. The shorter field set applies to
    // JSON just as it does to CSV.
    WriterOptions json;
    json.format = RecordFormat::Json;
    json.fields = windowExportFields();
    const std::string text = written(json, { sampleRecords()[0] });
    CHECK_EQ(text,
        std::string("[\n{\"path\":\"top/a.psd\",\"name\":\"a.psd\",\"width\":640,\"height\":480,"
                    "\"color_mode\":\"RGB\",\"color_mode_number\":3,"
                    "\"layers\":[\"Background\",\"Sky\"],\"hidden\":false}\n]\n"),
        "export json");
}

CORE_TEST(recordFromDocument)
{
    psd::Document document;
    document.version = 2;
    document.channels = 5;
    document.width = 7;
    document.height = 9;
    document.depth = 32;
    document.color_mode = 8;
    // The flags are mixed, and the record must report hidden for the document as a whole while
    // keeping all three names in document order.
    document.layers = { { "bottom", true }, { "group", false }, { "top", true } };
    const SurveyRecord record = makeSurveyRecord("d/x.psb", "x.psb", document);
    CHECK_EQ(record.path, std::string("d/x.psb"), "path");
    CHECK_EQ(record.name, std::string("x.psb"), "name");
    // The extra parentheses are needed because the preprocessor does not treat braces as grouping;
    // without them the commas in the list would split the macro's arguments.
    CHECK_EQ(record.layers, (std::vector<std::string> { "bottom", "group", "top" }), "layers");
    CHECK(record.hidden);
    CHECK(record.psb);
    CHECK_EQ(record.color_mode, std::optional<std::string>("Duo Tone"), "duotone text");
    // Checks both sizes at once: 7 * 100 + 9 is 709, whereas swapped sides would give 907.
    CHECK_EQ(record.width * 100 + record.height, 709u, "size");
    // Adding 0 promotes an integer narrower than int to int, so it is compared with the literal as
    // a number of the same type.
    CHECK_EQ(record.depth + 0, 32, "depth");
    CHECK_EQ(record.channels + 0, 5, "channels");
    CHECK_EQ(joinedLayerNames(record.layers), std::string("bottom\ngroup\ntop"), "joined");

    // The same document is changed and read again for the opposite case: version 1 is not psb,
    // mode 6 has no text, and no layers means nothing hidden and an empty joined text.
    document.version = 1;
    document.color_mode = 6;
    document.layers = {};
    const SurveyRecord bare = makeSurveyRecord("p", "n", document);
    CHECK(!bare.hidden);
    CHECK(!bare.psb);
    CHECK(!bare.color_mode);
    CHECK_EQ(joinedLayerNames(bare.layers), std::string(), "no layers");
}

CORE_TEST(filterMatch)
{
    auto record = [](std::string name, std::uint16_t mode, std::uint32_t width,
                      std::uint32_t height, std::vector<std::string> layers, bool hidden) {
        SurveyRecord made;
        made.name = std::move(name);
        made.color_mode_number = mode;
        made.width = width;
        made.height = height;
        made.layers = std::move(layers);
        made.hidden = hidden;
        return made;
    };
    // The values sit on the edges the filters test: widths 100 and 101, height 99 beside 100, one
    // record without layers, and a name with brackets that a pattern match would read differently.
    const std::vector<SurveyRecord> records = {
        record("a.psd", 3, 100, 100, { "Sky", "Ground" }, false),
        record("B.PSD.psd", 4, 101, 99, {}, true),
        record("c[1].psd", 5, 0, 10000, { "ab", "cd" }, false),
        record("d.psd", 9, 5000, 5000, { "Background" }, true),
    };
    // Returns the names of the matching records in their original order, so a row's expected list
    // must follow that order too.
    const auto kept = [&](const SurveyFilter& filter) {
        std::vector<std::string> names;
        for (const SurveyRecord& one : records) {
            if (filter.match(one))
                names.push_back(one.name);
        }
        return names;
    };
    using Names = std::vector<std::string>;
    using Modes = std::vector<std::uint16_t>;
    // Builds a filter from the defaults and lets a row set only the conditions it tests. The row's
    // lambda must take the filter by reference; a change made to a copy would be lost and the
    // filter would keep everything.
    const auto with = [](auto change) {
        SurveyFilter filter;
        change(filter);
        return filter;
    };
    // An unset mode list keeps every record, while a list that is set but empty keeps none. Layer
    // text is sought in each name separately: "ab" and "cd" joined would contain "b\nc", yet that
    // filter must keep nothing.
    const struct {
        const char* name;
        SurveyFilter filter;
        Names kept;
    } rows[] = {
        { "no filter keeps all", {}, { "a.psd", "B.PSD.psd", "c[1].psd", "d.psd" } },
        { "name is case-sensitive", with([](SurveyFilter& f) { f.name_contains = "PSD"; }),
            { "B.PSD.psd" } },
        { "name taken literally", with([](SurveyFilter& f) { f.name_contains = "[1]"; }),
            { "c[1].psd" } },
        { "mode list", with([](SurveyFilter& f) {
             f.color_modes = Modes { 3, 5 };
         }),
            { "a.psd", "c[1].psd" } },
        { "empty mode list keeps none", with([](SurveyFilter& f) { f.color_modes = Modes {}; }),
            {} },
        { "width bounds inclusive", with([](SurveyFilter& f) {
             f.width = { 100, 101 };
         }),
            { "a.psd", "B.PSD.psd" } },
        { "height open above", with([](SurveyFilter& f) { f.height.minimum = 5000; }),
            { "c[1].psd", "d.psd" } },
        { "minimum above maximum", with([](SurveyFilter& f) {
             // No width can be at least 10 and at most 9, so reversed bounds give an empty result;
             // they are not swapped.
             f.width = { 10, 9 };
         }),
            {} },
        { "layer part of one name", with([](SurveyFilter& f) { f.layer_contains = "roun"; }),
            { "a.psd", "d.psd" } },
        { "layer never across names", with([](SurveyFilter& f) { f.layer_contains = "b\nc"; }),
            {} },
        { "hidden only", with([](SurveyFilter& f) { f.hidden_only = true; }),
            { "B.PSD.psd", "d.psd" } },
        { "all combine with and", with([](SurveyFilter& f) {
             // Hidden leaves B.PSD.psd and d.psd, and modes 4 and 9 admit both. The maximum of 99
             // then drops d.psd with its height of 5000 and keeps the other at exactly 99.
             f.hidden_only = true;
             f.color_modes = Modes { 4, 9 };
             f.height.maximum = 99;
         }),
            { "B.PSD.psd" } },
    };
    for (const auto& row : rows)
        CHECK_EQ(kept(row.filter), row.kept, row.name);
}

CORE_TEST(parsingFilterValues)
{
    using Mode = std::optional<std::uint16_t>;
    // Names match in any letter case, and some modes have several spellings. A decimal number is
    // taken even if the mode has no text, like 5, but must fit 16 bits, so 65536 is refused.
    // Nothing is trimmed: "RGB " with its space is no match.
    const struct {
        const char* text;
        Mode mode;
    } modes[] = {
        { "Bitmap", 0 },
        { "grayscale", 1 },
        { "INDEXED", 2 },
        { "rgb", 3 },
        { "Cmyk", 4 },
        { "multichannel", 7 },
        { "Multi Channel", 7 },
        { "duotone", 8 },
        { "Duo Tone", 8 },
        { "lab", 9 },
        { "Color Lab", 9 },
        { "5", 5 },
        { "03", 3 },
        { "", std::nullopt },
        { "RGB ", std::nullopt },
        { "-1", std::nullopt },
        { "65536", std::nullopt },
        { "3x", std::nullopt },
        { "Grey", std::nullopt },
    };
    for (const auto& row : modes)
        CHECK_EQ(parseColorMode(row.text), row.mode, row.text);

    // A missing upper bound becomes the largest value of the type and a missing lower bound
    // becomes 0, so matching needs no special case for open ranges.
    constexpr std::int64_t kOpen = std::numeric_limits<std::int64_t>::max();
    using Range = std::optional<std::vector<std::int64_t>>;
    // The colon is required, so a single number is not a range. Signs, spaces and a second colon
    // are refused, and so is a number too large for 64 bits; it is not cut down to the open bound.
    const struct {
        const char* text;
        Range range;
    } ranges[] = {
        { "10:20", std::vector<std::int64_t> { 10, 20 } },
        { ":20", std::vector<std::int64_t> { 0, 20 } },
        { "10:", std::vector<std::int64_t> { 10, kOpen } },
        { ":", std::vector<std::int64_t> { 0, kOpen } },
        { "20:10", std::vector<std::int64_t> { 20, 10 } }, // allowed; keeps nothing
        { "10", std::nullopt },
        { "a:b", std::nullopt },
        { "-1:5", std::nullopt },
        { "1:2:3", std::nullopt },
        { "+1:5", std::nullopt },
        { " 1:5", std::nullopt },
        { "99999999999999999999:", std::nullopt },
    };
    for (const auto& row : ranges) {
        const std::optional<PixelRange> parsed = parsePixelRange(row.text);
        // The bounds are put into a vector so that a parsed range and a refusal can be compared as
        // one optional value.
        const Range got = parsed
            ? Range(std::vector<std::int64_t> { parsed->minimum, parsed->maximum })
            : std::nullopt;
        CHECK_EQ(got, row.range, row.text);
    }
}

// Resolutions are written and taken in hundredths of a pixel per inch, times
// in UTC to the second.
CORE_TEST(detailTexts)
{
    // The second before 1970 must fall on the previous day, which takes division rounding down;
    // rounding toward zero would put -1 on day 0. The other rows cover a leap day in a century
    // year, a year's start and a count beyond 32 bits.
    const struct {
        std::int64_t seconds;
        const char* text;
    } times[] = {
        { 0, "1970-01-01T00:00:00Z" },
        { -1, "1969-12-31T23:59:59Z" },
        { 951782400, "2000-02-29T00:00:00Z" },
        { 1781234567, "2026-06-12T03:22:47Z" },
        { 1798765432, "2027-01-01T01:03:52Z" },
        { 253402300799, "9999-12-31T23:59:59Z" },
    };
    for (const auto& row : times)
        CHECK_EQ(isoUtcTime(row.seconds), std::string(row.text), row.text);

    CHECK_EQ(hundredthsText(7200), std::string("72.00"), "whole");
    CHECK_EQ(hundredthsText(7201), std::string("72.01"), "hundredths");
    // The part after the point is padded to two digits; without that, 5 would read as 0.5, ten
    // times too much.
    CHECK_EQ(hundredthsText(5), std::string("0.05"), "below one");

    using Range = std::optional<std::vector<std::uint64_t>>;
    constexpr std::uint64_t kOpen = std::numeric_limits<std::uint64_t>::max();
    // A single decimal counts tenths, so 72.5 becomes 7250, not 7205. A third decimal is refused
    // rather than rounded, and a point needs digits on both sides.
    const struct {
        const char* text;
        Range range;
    } ranges[] = {
        { "350:", std::vector<std::uint64_t> { 35000, kOpen } },
        { ":72.5", std::vector<std::uint64_t> { 0, 7250 } },
        { "299.99:300.01", std::vector<std::uint64_t> { 29999, 30001 } },
        { "72", std::nullopt },
        { "72.:", std::nullopt },
        { ".5:", std::nullopt },
        { "72.001:", std::nullopt },
        { "-1:", std::nullopt },
        { "7x:", std::nullopt },
    };
    for (const auto& row : ranges) {
        const std::optional<ResolutionRange> parsed = parseResolutionRange(row.text);
        const Range got = parsed
            ? Range(std::vector<std::uint64_t> { parsed->minimum, parsed->maximum })
            : std::nullopt;
        CHECK_EQ(got, row.range, row.text);
    }
}

// A row of the window's table gives back the record it was stored from: the
// layer names from its cell, or from the row's own list where a name holds the
// separator and the cell would split them wrongly.
CORE_TEST(recordFromWindowRow)
{
    // No layers and one empty name both join to an empty cell, yet must come back as different
    // lists. In the last list the cell would split into three names instead of two.
    const std::vector<std::vector<std::string>> layer_lists {
        {},
        { "" },
        { "", "" },
        { "Background", "Sky" },
        { "line\nfeed", "@at" },
    };
    ResultsTable table({ "File Name", "Width in px", "Height in px", "Color Mode", "Layer list",
        "Has hidden layers" });
    for (std::size_t index = 0; index < layer_lists.size(); ++index) {
        SurveyRecord record;
        // The record's own name stays unset and the name cell holds another text, so the expected
        // "0.psd" can only come from the last part of the path.
        record.path = "top/" + std::to_string(index) + ".psd";
        record.width = static_cast<std::uint32_t>(10 + index);
        record.height = 20;
        record.color_mode_number = index % 2 == 0 ? 3 : 5;
        record.layers = layer_lists[index];
        record.hidden = index % 2 == 1;
        // Cells follow the column order given to the table. The mode cell is empty and the hidden
        // cell holds "?", so neither can supply its value; the facts passed last have to carry
        // them.
        table.store(record.path,
            { Cell(std::string("shown name")), Cell(std::int64_t { record.width }),
                Cell(std::int64_t { record.height }), Cell(), Cell(joinedLayerNames(record.layers)),
                Cell(std::string("?")) },
            recordFactsOf(record));

        const SurveyRecord back = surveyRecord(table, index);
        const std::string context = "layer list " + std::to_string(index);
        CHECK_EQ(back.path, record.path, context);
        CHECK_EQ(back.name, std::to_string(index) + ".psd", context);
        CHECK_EQ(back.width, record.width, context);
        CHECK_EQ(back.height, record.height, context);
        CHECK_EQ(back.layers, record.layers, context);
        CHECK_EQ(back.hidden, record.hidden, context);
        CHECK_EQ(back.color_mode_number + 0, record.color_mode_number + 0, context);
        // The mode text is found again from the number: even rows have 3 and give RGB, odd rows
        // have 5 and give no text.
        CHECK_EQ(back.color_mode, index % 2 == 0 ? std::optional<std::string>("RGB") : std::nullopt,
            context);
    }
}
