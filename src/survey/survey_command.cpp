/*
 * Turns a command line into a survey of documents, written as rows to one stream while progress
 * and complaints go to another. The arguments become one Options value, or a thrown UsageError
 * that ends the run before anything is searched. The filters and output options then decide how
 * much of each document is read, the folders are searched, and each result is either matched and
 * written or kept as a report of failure. Those reports come out only after the last row, and the
 * exit status is worked out from what passed and what failed.
 */
#include "survey/survey_command.h"

#include "analysis/document_survey.h"
#include "analysis/record_writers.h"
#include "analysis/survey_filter.h"
#include "analysis/survey_record.h"
#include "app/source_text.h"
#include "platform/directory.h"

#include <chrono>
#include <optional>
#include <string_view>
#include <utility>

#ifndef STRATAVUE_VERSION
// Stands in when the build defines no version, so that --version still has something to print.
#define STRATAVUE_VERSION "unknown"
#endif

namespace stratavue::survey {

namespace {

// Starts usage errors and the --version line. The help text spells the same name out itself, so a
// change here has to be made there too.
constexpr const char* kProgram = "stratavue-survey";

// One single message, which runSurvey looks up whole. The options are matched by hand in
// parseArguments, so adding or renaming one means editing both places.
const char* const kHelp
    = N_("Usage: stratavue-survey [options] FOLDER...\n"
         "\n"
         "Lists every PSD document below each FOLDER (every file whose name ends in\n"
         "\".psd\"), one row per document in walk order: path, file name, width,\n"
         "height, colour mode, colour-mode number, top-level layer names, whether\n"
         "one of them is hidden, whether the document is a PSB, bit depth and\n"
         "channel count. Filters are inclusive and combine with \"and\".\n"
         "\n"
         "Filters:\n"
         "  --name TEXT         the file name contains TEXT (case-sensitive)\n"
         "  --layer TEXT        some top-level layer name contains TEXT (case-sensitive)\n"
         "  --layer-anywhere TEXT\n"
         "                      some layer or group at any depth has a name containing\n"
         "                      TEXT (case-sensitive)\n"
         "  --mode LIST         colour modes, comma-separated: Bitmap, Grayscale, Indexed,\n"
         "                      RGB, CMYK, Multichannel, Duotone, Lab (any case) or numbers\n"
         "  --width MIN:MAX     width in pixels; either side may be left empty\n"
         "  --height MIN:MAX    height in pixels; either side may be left empty\n"
         "  --depth LIST        bits per channel, comma-separated: 1, 8, 16, 32\n"
         "  --resolution MIN:MAX\n"
         "                      pixels per inch, up to two decimals; either side may be\n"
         "                      left empty; documents that do not say are left out\n"
         "  --profile TEXT      the embedded colour profile's description contains TEXT\n"
         "                      (case-sensitive)\n"
         "  --hidden            only documents with a hidden top-level layer or group\n"
         "  --problem LIST      documents with any of these problems, comma-separated:\n"
         "                      hidden-layers (at any depth), duplicate-names (siblings),\n"
         "                      duplicate-ids, no-composite, empty-layers, missing-links\n"
         "\n"
         "Documents:\n"
         "  --include-psb       also list documents whose name ends in \".psb\"\n"
         "  --ignore-case       take \".PSD\" and other cases as well\n"
         "\n"
         "Output:\n"
         "  --format FORMAT     tsv (default), csv or json\n"
         "  --details           add resolution, icc_profile, composite, layer_count,\n"
         "                      file_size, modified (UTC) and problems; in JSON also the\n"
         "                      whole layer tree\n"
         "  --fonts             add the fonts that text layers use\n"
         "  --links             add the files linked smart objects show, and whether each\n"
         "                      is found beside the document or at its stored path\n"
         "  --guard-formulas    csv: put ' before cells starting with = + - or @ so that\n"
         "                      a spreadsheet shows them instead of running them\n"
         "  --fail-if-any       exit with status 3 when any document passes the filters\n"
         "  --help              show this help and exit\n"
         "  --version           show the version and exit\n"
         "\n"
         "Exit status: 0 every document was read; 1 some could not be read (each named\n"
         "on stderr after the rows); 2 wrong arguments or a FOLDER that is not a folder;\n"
         "3 with --fail-if-any, some document passed the filters (before 1).\n");

// The defaults describe a plain run: tab-separated rows, no extra fields, no guard. Help and
// version are only noted here and acted on after parsing, so "--help --nonsense" is still a usage
// error.
struct Options {
    SurveyFilter filter;
    DocumentNames names;
    RecordFormat format = RecordFormat::Tsv;
    bool details = false;
    bool fonts = false;
    bool links = false;
    bool guard_formulas = false;
    bool fail_if_any = false;
    bool help = false;
    bool version = false;
    std::vector<std::string> folders;
};

// Thrown from any depth of the parsing and caught in runSurvey, which prints the message above the
// help. The message has already been through Messages when it is thrown.
struct UsageError {
    std::string message;
};

// Matches exact lower case only; "JSON" gives nullopt, and the caller words the error.
std::optional<RecordFormat> parseFormat(std::string_view text)
{
    if (text == "tsv")
        return RecordFormat::Tsv;
    if (text == "csv")
        return RecordFormat::Csv;
    if (text == "json")
        return RecordFormat::Json;
    return std::nullopt;
}

// A comma-separated list, each item through parse, which names what it does not take.
template <typename Parse> auto parseList(const std::string& list, Parse parse)
{
    // The item type is whatever parse returns. The call inside decltype is never run, so parse
    // sees only real items.
    std::vector<decltype(parse(std::string()))> items;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = list.find(',', start);
        // For the last item comma is npos, and the huge count that results is cut by substr to the
        // end of the text. "1,8" gives "1" from position 0, then "8" from position 2. Empty items
        // are passed on as well: "8," yields "8" and "", and an empty list yields one empty item,
        // so it is parse that has to refuse them.
        items.push_back(parse(list.substr(start, comma - start)));
        if (comma == std::string::npos)
            return items;
        start = comma + 1;
    }
}

std::vector<std::uint16_t> parseModes(const std::string& list, const Messages& messages)
{
    return parseList(list, [&](const std::string& item) {
        const std::optional<std::uint16_t> mode = parseColorMode(item);
        if (!mode)
            throw UsageError { messages.text(N_("unknown colour mode '%1' in --mode"), { item }) };
        return *mode;
    });
}

// Folds the named problems into one set of bits, so naming one twice changes nothing. Zero means
// that no problem was asked for, which runSurvey relies on when it decides what to read.
std::uint8_t parseProblems(const std::string& list, const Messages& messages)
{
    std::uint8_t problems = 0;
    for (const psd::Problem problem : parseList(list, [&](const std::string& item) {
             const std::optional<psd::Problem> known = psd::problemOfId(item);
             if (!known)
                 throw UsageError { messages.text(
                     N_("unknown problem '%1' in --problem"), { item }) };
             return *known;
         }))
        problems |= static_cast<std::uint8_t>(problem);
    return problems;
}

std::vector<std::uint16_t> parseDepths(const std::string& list, const Messages& messages)
{
    return parseList(list, [&](const std::string& item) {
        // Compares text and not numbers, so "08" or " 8" is refused although its value would fit.
        for (const std::uint16_t depth : { 1, 8, 16, 32 }) {
            if (item == std::to_string(depth))
                return depth;
        }
        throw UsageError { messages.text(N_("unknown bit depth '%1' in --depth"), { item }) };
    });
}

// Shared by --width and --height; the option's name is passed in only so that the message can say
// which one was wrong.
PixelRange parseRange(const std::string& option, const std::string& text, const Messages& messages)
{
    const std::optional<PixelRange> range = parsePixelRange(text);
    if (!range)
        throw UsageError { messages.text(
            N_("%1 wants MIN:MAX in whole pixels, not '%2'"), { option, text }) };
    return *range;
}

Options parseArguments(const std::vector<std::string>& arguments, const Messages& messages)
{
    Options options;
    bool only_folders = false;
    // Starts at 1 because the first argument is the program's own name. When an option with a
    // value is repeated, the later value replaces the earlier one: "--mode RGB --mode CMYK" keeps
    // only CMYK.
    for (std::size_t index = 1; index < arguments.size(); ++index) {
        std::string argument = arguments[index];
        if (only_folders || argument.empty() || argument[0] != '-' || argument == "-") {
            options.folders.push_back(argument);
            continue;
        }
        // Everything after "--" is a folder, which lets a folder's name begin with '-'.
        if (argument == "--") {
            only_folders = true;
            continue;
        }
        // --option=value and --option value are the same.
        std::optional<std::string> attached;
        // Splits at the first '=' only, so "--name=a=b" looks for "a=b". From here on argument
        // holds the bare option, which is what the comparisons and messages need.
        if (const std::size_t equals = argument.find('='); equals != std::string::npos) {
            attached = argument.substr(equals + 1);
            argument.resize(equals);
        }
        // Moves index past the value it takes, so the loop does not read that value as an option.
        // It must therefore be called at most once per option. The next argument is taken whatever
        // it looks like: "--name --hidden" looks for the text "--hidden".
        const auto value = [&]() -> std::string {
            if (attached)
                return *attached;
            if (index + 1 >= arguments.size())
                throw UsageError { messages.text(N_("%1 needs a value"), { argument }) };
            return arguments[++index];
        };
        // Refuses an attached value, so "--hidden=no" is an error instead of quietly switching the
        // filter on.
        const auto flag = [&](bool* target) {
            if (attached)
                throw UsageError { messages.text(N_("%1 takes no value"), { argument }) };
            *target = true;
        };
        if (argument == "--name") {
            options.filter.name_contains = value();
        } else if (argument == "--layer") {
            options.filter.layer_contains = value();
        } else if (argument == "--mode") {
            options.filter.color_modes = parseModes(value(), messages);
        } else if (argument == "--width") {
            options.filter.width = parseRange(argument, value(), messages);
        } else if (argument == "--height") {
            options.filter.height = parseRange(argument, value(), messages);
        } else if (argument == "--hidden") {
            flag(&options.filter.hidden_only);
        } else if (argument == "--layer-anywhere") {
            options.filter.layer_anywhere = value();
        } else if (argument == "--depth") {
            options.filter.depths = parseDepths(value(), messages);
        } else if (argument == "--resolution") {
            // Kept in a variable because the error message quotes it, and a second call of value()
            // would take the following argument.
            const std::string text = value();
            options.filter.resolution = parseResolutionRange(text);
            if (!options.filter.resolution)
                throw UsageError { messages.text(
                    N_("--resolution wants MIN:MAX in pixels per inch, not '%1'"), { text }) };
        } else if (argument == "--profile") {
            options.filter.profile_contains = value();
        } else if (argument == "--problem") {
            options.filter.problems = parseProblems(value(), messages);
        } else if (argument == "--include-psb") {
            flag(&options.names.include_psb);
        } else if (argument == "--ignore-case") {
            flag(&options.names.ignore_case);
        } else if (argument == "--details") {
            flag(&options.details);
        } else if (argument == "--fonts") {
            flag(&options.fonts);
        } else if (argument == "--links") {
            flag(&options.links);
        } else if (argument == "--format") {
            const std::string text = value();
            const std::optional<RecordFormat> format = parseFormat(text);
            if (!format)
                throw UsageError { messages.text(
                    N_("--format wants tsv, csv or json, not '%1'"), { text }) };
            options.format = *format;
        } else if (argument == "--guard-formulas") {
            flag(&options.guard_formulas);
        } else if (argument == "--fail-if-any") {
            flag(&options.fail_if_any);
        } else if (argument == "--help" || argument == "-h") {
            flag(&options.help);
        } else if (argument == "--version") {
            flag(&options.version);
        } else {
            throw UsageError { messages.text(N_("unknown option %1"), { argument }) };
        }
    }
    // Checked after the loop, since folders and options may come in any order.
    if (options.folders.empty() && !options.help && !options.version)
        throw UsageError { messages.text(N_("no FOLDER given")) };
    return options;
}

// Columns a line takes on a terminal, near enough to blank it afterwards: a
// character beyond U+1100 is counted as wide, as CJK text is.
std::size_t displayWidth(const std::string& text)
{
    std::size_t width = 0;
    for (std::size_t at = 0; at < text.size(); ++at) {
        const auto byte = static_cast<unsigned char>(text[at]);
        // Continuation bytes of UTF-8 have the form 10xxxxxx; skipping them counts each character
        // once, by its first byte.
        if ((byte & 0xC0) == 0x80)
            continue;
        // "é" is C3 A9 and counts 1; "文" is E6 96 87 and counts 2. Counting too many columns only
        // blanks a few extra ones.
        width += byte >= 0xE1 ? 2 : 1;
    }
    return width;
}

// "Surveyed 1200 of 10000 documents", rewritten in place a few times a second.
class ProgressLine final {
public:
    // Keeps references to the stream and the messages, so both must outlive the line.
    ProgressLine(std::ostream& err, bool shown, std::size_t total, const Messages& messages)
        : m_err(err), m_messages(messages), m_shown(shown), m_total(total)
    {
    }

    void update(std::size_t done)
    {
        if (!m_shown)
            return;
        const auto now = std::chrono::steady_clock::now();
        // The last document gets past the time limit, so the line ends on the full count.
        if (done < m_total && now - m_last < std::chrono::milliseconds(100))
            return;
        m_last = now;
        const std::string line = m_messages.text(
            N_("Surveyed %1 of %2 documents"), { std::to_string(done), std::to_string(m_total) });
        // Remembers the widest line drawn, because that is how much clear() has to cover.
        m_width = std::max(m_width, displayWidth(line));
        m_err << '\r' << line << std::flush;
    }

    // Blanks the line so that what follows starts on a clean one.
    void clear()
    {
        // A width of zero means nothing was drawn, and then nothing is written either.
        if (m_shown && m_width > 0)
            m_err << '\r' << std::string(m_width, ' ') << '\r' << std::flush;
    }

private:
    std::ostream& m_err;
    const Messages& m_messages;
    bool m_shown;
    std::size_t m_total;
    std::size_t m_width = 0;
    std::chrono::steady_clock::time_point m_last {};
};

} // namespace

int runSurvey(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err,
    bool progress, const Messages& messages)
{
    // Fetched before the try block because both the error path and --help print it.
    const std::string help = messages.text(kHelp);
    Options options;
    try {
        options = parseArguments(arguments, messages);
        // All folders are checked before the first row is written, so a mistyped one ends the run
        // with no partial output. This also comes before --help is looked at.
        for (const std::string& folder : options.folders) {
            switch (platform::pathKind(folder)) {
            case platform::PathKind::Folder:
                break;
            case platform::PathKind::Missing:
                throw UsageError { messages.text(N_("no such folder: %1"), { folder }) };
            case platform::PathKind::NotFolder:
                throw UsageError { messages.text(N_("not a folder: %1"), { folder }) };
            }
        }
    } catch (const UsageError& error) {
        // The message can quote an argument as it was typed, hence validUtf8.
        err << kProgram << ": " << validUtf8(error.message) << "\n\n" << help;
        return kUsageError;
    }
    if (options.help) {
        out << help;
        return kAllRead;
    }
    if (options.version) {
        out << kProgram << ' ' << STRATAVUE_VERSION << '\n';
        return kAllRead;
    }

    const SurveyFilter& filter = options.filter;
    psd::ReadOptions reading;
    // Filters can need details that the output does not show: --resolution alone has them read but
    // adds no column.
    reading.details
        = options.details || filter.problems != 0 || filter.resolution || filter.profile_contains;
    // The tree is written in JSON only; a layer at any depth is looked for in it.
    reading.tree = (options.details && options.format == RecordFormat::Json)
        || !filter.layer_anywhere.empty();
    reading.fonts = options.fonts;
    // Missing links are only known once the links are looked for.
    reading.links = options.links
        || (filter.problems & static_cast<std::uint8_t>(psd::Problem::MissingLinks)) != 0;

    // The index handed to the callback below selects from this vector, so its order must not
    // change between the search and the reading.
    std::vector<FoundDocument> documents;
    DocumentReader reader(reading);
    for (const std::string& folder : options.folders)
        findDocuments(folder, reader, &documents, {}, {}, options.names);

    WriterOptions writing;
    writing.format = options.format;
    writing.guard_formulas = options.guard_formulas;
    if (options.details) {
        for (const RecordField field : detailFields(options.format))
            writing.fields.push_back(field);
    }
    if (options.fonts)
        writing.fields.push_back(RecordField::Fonts);
    if (options.links) {
        writing.fields.push_back(RecordField::Links);
        // JSON gets the links field alone; the other two formats get a separate field for the
        // missing ones.
        if (options.format != RecordFormat::Json)
            writing.fields.push_back(RecordField::MissingLinks);
    }
    RecordWriter writer(out, std::move(writing));
    writer.begin();
    ProgressLine line(err, progress, documents.size(), messages);
    std::size_t passed = 0;
    std::vector<std::string> unreadable;
    reader.consumeAll([&](std::size_t index, psd::ReadResult&& result) {
        line.update(index + 1);
        FoundDocument& document = documents[index];
        if (!result.ok()) {
            // Uses the path before it is moved into a record further down; a document's entry is
            // not usable after that move.
            std::string report = validUtf8(document.full_path) + ": "
                + messages.text(unreadableReason(result.error));
            if (!result.detail.empty())
                report += " (" + result.detail + ")";
            // Held back until the rows are finished, so reports do not mix with the progress line.
            unreadable.push_back(std::move(report));
            return;
        }
        const SurveyRecord record = makeSurveyRecord(std::move(document.full_path),
            std::move(document.file_name), std::move(result.document));
        if (filter.match(record)) {
            writer.write(record);
            ++passed;
        }
    });
    writer.finish();
    // Has to come before the reports, or the first would begin on top of the progress line.
    line.clear();
    for (const std::string& report : unreadable)
        err << report << '\n';
    err.flush();

    // A match outranks a failure: with one document passed and another unreadable, --fail-if-any
    // decides the status.
    if (options.fail_if_any && passed > 0)
        return kFoundWithFailIfAny;
    return unreadable.empty() ? kAllRead : kSomeUnreadable;
}

} // namespace stratavue::survey
