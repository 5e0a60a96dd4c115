/*
 * Runs the survey command from its arguments to its exit status. The arguments become Options, the
 * profiles of --check are loaded next, and --problem is resolved after them because its items may
 * be ids of their rules. Options and profiles together decide what the reader reads. Documents
 * then pass one at a time through a callback that checks, filters and writes them, so rows appear
 * while the walk is still going on. Notices, unreadable documents and reports wait until the rows
 * are finished. Wrong arguments and faulty profiles travel as exceptions to runSurvey, which turns
 * them into messages and a status.
 */
#include "survey/survey_command.h"

#include "analysis/check_reports.h"
#include "analysis/document_survey.h"
#include "analysis/record_writers.h"
#include "analysis/rule_check.h"
#include "analysis/rule_profiles.h"
#include "analysis/survey_filter.h"
#include "analysis/survey_record.h"
#include "app/source_text.h"
#include "index/indexed_reading.h"
#include "index/survey_index.h"
#include "platform/directory.h"
#include "platform/file.h"
#include "platform/path.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#ifndef STRATAVUE_VERSION
// Used when the build defines no version; it then shows in --version and is handed to the SARIF
// report.
#define STRATAVUE_VERSION "unknown"
#endif

namespace stratavue::survey {

namespace {

// Begins the messages on stderr, except the lines for unreadable documents, and the --version
// line.
constexpr const char* kProgram = "stratavue-survey";

// The whole text is looked up as one message, so a change to any line changes the key its
// translation is found by. The options, defaults and exit statuses it promises are set in
// takeOption, Options and the end of runSurvey, and have to be changed together with it.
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
         "                      duplicate-ids, no-composite, empty-layers, missing-links,\n"
         "                      or the ids of rules of the profiles checked (RULE, or\n"
         "                      PROFILE/RULE for one profile's)\n"
         "\n"
         "Checks:\n"
         "  --check LIST        check each document against these profiles, comma-\n"
         "                      separated: the id of one that comes with the program\n"
         "                      (live2d, print-color, print-mono, ...) or the path of a\n"
         "                      profile file; adds the rules it breaks as violations\n"
         "  --report KIND FILE  also write the checks to FILE as junit (JUnit XML) or\n"
         "                      sarif (SARIF 2.1.0); may be given more than once\n"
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
         "  --index FILE        keep what was found in the index FILE (made when absent)\n"
         "                      and read again only the documents changed since; the\n"
         "                      rows are the same as without it\n"
         "  --fail-if-any       exit with status 3 when any document passes the filters\n"
         "  --help              show this help and exit\n"
         "  --version           show the version and exit\n"
         "\n"
         "Exit status: 0 every document was read; 1 some could not be read (each named\n"
         "on stderr after the rows); 2 wrong arguments, a FOLDER that is not a folder or\n"
         "a profile that cannot be read; 3 with --fail-if-any, some document passed the\n"
         "filters, or with --check, a document listed breaks a rule of severity error\n"
         "(3 before 1).\n");

enum class ReportKind { JUnit, Sarif };

// One --report option. Each is kept in order and written on its own, so the same kind may go to
// several files.
struct Report {
    ReportKind kind;
    std::string file;
};

// The command line once parsed; the defaults here are what a run without options uses.
// filter.problems may still be incomplete when parseArguments returns, because items that name
// rules wait for the profiles.
struct Options {
    SurveyFilter filter;
    std::optional<std::string> problems; // --problem, taken once the profiles are read
    std::vector<std::string> checks; // --check: ids of shipped profiles, or files
    std::vector<Report> reports;
    // Which file names count as documents during the walk, set by --include-psb and --ignore-case.
    DocumentNames names;
    RecordFormat format = RecordFormat::Tsv;
    bool details = false;
    bool fonts = false;
    bool links = false;
    bool guard_formulas = false;
    bool fail_if_any = false;
    bool help = false;
    bool version = false;
    // When set it is not empty, as takeOption refuses an empty file name.
    std::optional<std::string> index; // --index FILE
    // In the order given; empty only when --help or --version was asked for.
    std::vector<std::string> folders;
};

// Thrown wherever an argument is found wrong and caught in runSurvey, which prints the message,
// then the help, and returns kUsageError. The message is already translated.
struct UsageError {
    std::string message;
};

// The match is exact, so "JSON" gives none; the caller words the error, since it knows the option.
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
    // The element type is whatever parse returns for a string; the call inside decltype is not
    // run.
    std::vector<decltype(parse(std::string()))> items;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = list.find(',', start);
        // At the last item comma is npos, and npos - start is still longer than what remains, so
        // substr takes the rest. "8,,16" gives "8", "" and "16", and an empty list gives one empty
        // item, so parse has to decide what an empty item means.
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
        // Tests whether a mode was found, not its value, so a mode whose number is 0 is not taken
        // for unknown.
        if (!mode)
            throw UsageError { messages.text(N_("unknown colour mode '%1' in --mode"), { item }) };
        return *mode;
    });
}

// The problems and rules --problem names, into filter.problems and rules. An
// item may name a problem, rules of that id in any profile checked, or with
// PROFILE/RULE one profile's rule; it must name one of them.
void parseProblems(const std::string& list, const std::vector<rules::Profile>& profiles,
    std::uint8_t& problems, std::vector<const rules::Rule*>& selected, const Messages& messages)
{
    // parseList serves here for its walk over the items; the list it returns is dropped, and the
    // results go out through problems and selected.
    parseList(list, [&](const std::string& item) {
        bool known = false;
        if (const std::optional<psd::Problem> problem = psd::problemOfId(item)) {
            // Bits are added to those already set, so several items widen the filter. The search
            // goes on into the rules, so an id that is both a problem and a rule selects both.
            problems |= static_cast<std::uint8_t>(*problem);
            known = true;
        }
        // The first slash divides the item: "a/b/c" asks for rule "b/c" of profile "a".
        const std::size_t slash = item.find('/');
        for (const rules::Profile& profile : profiles) {
            // Compares the part before the slash with the whole profile id, so the beginning of an
            // id is not enough to match.
            if (slash != std::string::npos && item.compare(0, slash, profile.id) != 0)
                continue;
            const std::string rule_id = slash == std::string::npos ? item : item.substr(slash + 1);
            for (const rules::Rule& rule : profile.rules) {
                if (rule.id == rule_id) {
                    // Points into the caller's profiles, so these must stay where they are for as
                    // long as selected is used. Without a slash, rules of the same id in several
                    // profiles are all taken.
                    selected.push_back(&rule);
                    known = true;
                }
            }
        }
        // One item that matches nothing fails the whole option. Rules are mentioned in the message
        // only when there are profiles they could have come from.
        if (!known)
            throw UsageError { profiles.empty()
                    ? messages.text(N_("unknown problem '%1' in --problem"), { item })
                    : messages.text(N_("unknown problem or rule '%1' in --problem"), { item }) };
        // True whenever this is reached; it is here because parseList needs a value for each item.
        return known;
    });
}

std::vector<std::uint16_t> parseDepths(const std::string& list, const Messages& messages)
{
    return parseList(list, [&](const std::string& item) {
        for (const std::uint16_t depth : { 1, 8, 16, 32 }) {
            // Compares as text, so "08" or " 8" is refused although it stands for a depth in the
            // list.
            if (item == std::to_string(depth))
                return depth;
        }
        throw UsageError { messages.text(N_("unknown bit depth '%1' in --depth"), { item }) };
    });
}

// Shared by --width and --height; option is there for the message alone.
PixelRange parseRange(const std::string& option, const std::string& text, const Messages& messages)
{
    const std::optional<PixelRange> range = parsePixelRange(text);
    if (!range)
        throw UsageError { messages.text(
            N_("%1 wants MIN:MAX in whole pixels, not '%2'"), { option, text }) };
    return *range;
}

// One option as the command line gives it, with its value attached
// ("--option=value") or in the argument after it ("--option value").
class OptionArgument final {
public:
    OptionArgument(
        const std::vector<std::string>& arguments, std::size_t& index, const Messages& messages)
        : m_arguments(arguments), m_index(index), m_messages(messages), m_name(arguments[index])
    {
        // Splits at the first "=", so "--name=a=b" has the value "a=b". "--name=" attaches an
        // empty value, which is not the same as attaching none.
        if (const std::size_t equals = m_name.find('='); equals != std::string::npos) {
            // The value has to be copied out before the name is cut short, as both lie in the same
            // string.
            m_attached = m_name.substr(equals + 1);
            m_name.resize(equals);
        }
    }

    const std::string& name() const { return m_name; }

    // The option's value; the argument after it is taken when none is attached.
    std::string value()
    {
        if (m_attached)
            return *m_attached;
        // Written as index + 1 against the size, so that an option at the very end is caught
        // before anything is read past the list.
        if (m_index + 1 >= m_arguments.size())
            throw UsageError { m_messages.text(N_("%1 needs a value"), { m_name }) };
        // Moves the index of the loop in parseArguments, which therefore goes on after the value.
        // The argument is taken whatever it looks like: in "--name --hidden" the text searched for
        // is "--hidden".
        return m_arguments[++m_index];
    }

    // The argument after the value, for an option that takes two.
    std::string nextArgument()
    {
        // To be called after value(), which has by then moved the index past the first value if it
        // was not attached. Both "--report junit FILE" and "--report=junit FILE" work this way.
        if (m_index + 1 >= m_arguments.size())
            throw UsageError { m_messages.text(N_("%1 needs two values"), { m_name }) };
        return m_arguments[++m_index];
    }

    // Sets target for an option that takes no value.
    void flag(bool* target)
    {
        // "--hidden=" is refused too, because an empty attached value still counts as attached.
        if (m_attached)
            throw UsageError { m_messages.text(N_("%1 takes no value"), { m_name }) };
        *target = true;
    }

private:
    // The references are to the list, index and messages that parseArguments works with, so an
    // OptionArgument must not outlive the loop turn it was made in.
    const std::vector<std::string>& m_arguments;
    std::size_t& m_index;
    const Messages& m_messages;
    std::string m_name;
    // Unset when the argument has no "="; an empty string is a value.
    std::optional<std::string> m_attached;
};

// Takes a filter option into filter; false when the option is none.
bool takeFilterOption(OptionArgument& option, SurveyFilter& filter, const Messages& messages)
{
    const std::string& name = option.name();
    if (name == "--name") {
        // Assigned, not added to, as are the other filters with a value: when an option is
        // repeated, the last one counts.
        filter.name_contains = option.value();
    } else if (name == "--layer") {
        filter.layer_contains = option.value();
    } else if (name == "--mode") {
        filter.color_modes = parseModes(option.value(), messages);
    } else if (name == "--width") {
        filter.width = parseRange(name, option.value(), messages);
    } else if (name == "--height") {
        filter.height = parseRange(name, option.value(), messages);
    } else if (name == "--hidden") {
        option.flag(&filter.hidden_only);
    } else if (name == "--layer-anywhere") {
        filter.layer_anywhere = option.value();
    } else if (name == "--depth") {
        filter.depths = parseDepths(option.value(), messages);
    } else if (name == "--resolution") {
        const std::string text = option.value();
        filter.resolution = parseResolutionRange(text);
        // An unset resolution means that there is no such filter, so text that cannot be read has
        // to end in an error here, or the survey would quietly list too much.
        if (!filter.resolution)
            throw UsageError { messages.text(
                N_("--resolution wants MIN:MAX in pixels per inch, not '%1'"), { text }) };
    } else if (name == "--profile") {
        filter.profile_contains = option.value();
    } else {
        // No value has been taken at this point, so takeOption can still try the same argument
        // against its own names.
        return false;
    }
    return true;
}

// Takes any other option into options; a usage error when the option is none.
void takeOption(OptionArgument& option, Options& options, const Messages& messages)
{
    if (takeFilterOption(option, options.filter, messages))
        return;
    const std::string& name = option.name();
    if (name == "--problem") {
        // Kept as text, because the profiles that could give its rule names a meaning may come
        // later on the command line. A second --problem replaces the first.
        options.problems = option.value();
    } else if (name == "--check") {
        // Lists add up over repeated options: "--check a,b --check c" checks a, b and c, in that
        // order.
        for (std::string& item : parseList(option.value(), [&](const std::string& text) {
                 if (text.empty())
                     throw UsageError { messages.text(N_("an empty item in --check")) };
                 return text;
             }))
            options.checks.push_back(std::move(item));
    } else if (name == "--report") {
        // Kind and file are read in two statements because each call may move on to the next
        // argument; as arguments of one function call their order would not be fixed.
        const std::string kind = option.value();
        const std::string file = option.nextArgument();
        if (kind != "junit" && kind != "sarif")
            throw UsageError { messages.text(
                N_("--report wants junit or sarif, not '%1'"), { kind }) };
        options.reports.push_back(
            { kind == "junit" ? ReportKind::JUnit : ReportKind::Sarif, file });
    } else if (name == "--include-psb") {
        option.flag(&options.names.include_psb);
    } else if (name == "--ignore-case") {
        option.flag(&options.names.ignore_case);
    } else if (name == "--details") {
        option.flag(&options.details);
    } else if (name == "--fonts") {
        option.flag(&options.fonts);
    } else if (name == "--links") {
        option.flag(&options.links);
    } else if (name == "--format") {
        const std::string text = option.value();
        // Parsed into a value of its own first, so that options.format is set only to a format
        // that was recognised.
        const std::optional<RecordFormat> format = parseFormat(text);
        if (!format)
            throw UsageError { messages.text(
                N_("--format wants tsv, csv or json, not '%1'"), { text }) };
        options.format = *format;
    } else if (name == "--guard-formulas") {
        option.flag(&options.guard_formulas);
    } else if (name == "--index") {
        options.index = option.value();
        if (options.index->empty())
            throw UsageError { messages.text(N_("--index needs a file")) };
    } else if (name == "--fail-if-any") {
        option.flag(&options.fail_if_any);
    } else if (name == "--help" || name == "-h") {
        option.flag(&options.help);
    } else if (name == "--version") {
        option.flag(&options.version);
    } else {
        // The name is shown without its value: "--colour=1" is reported as "--colour".
        throw UsageError { messages.text(N_("unknown option %1"), { name }) };
    }
}

// Starts at 1, as the first argument is the program itself. Options and folders may be mixed, and
// options keep their meaning after a folder until "--" is met.
Options parseArguments(const std::vector<std::string>& arguments, const Messages& messages)
{
    Options options;
    bool only_folders = false;
    for (std::size_t index = 1; index < arguments.size(); ++index) {
        const std::string& argument = arguments[index];
        // An empty argument and a lone "-" are taken as folders, left for checkFolders to judge.
        // After "--" so is everything else, which lets a folder's name begin with "-".
        if (only_folders || argument.empty() || argument[0] != '-' || argument == "-") {
            options.folders.push_back(argument);
        } else if (argument == "--") {
            only_folders = true;
        } else {
            // Taking the option may move index past one or two further arguments.
            OptionArgument option(arguments, index, messages);
            takeOption(option, options, messages);
        }
    }
    // Tested after the loop, since --help or --version may stand anywhere among the arguments.
    if (options.folders.empty() && !options.help && !options.version)
        throw UsageError { messages.text(N_("no FOLDER given")) };
    if (!options.reports.empty() && options.checks.empty())
        throw UsageError { messages.text(N_("--report needs --check")) };
    // Without profiles, --problem names problems only, and is taken at once.
    if (options.problems && options.checks.empty()) {
        // Stays empty, since without profiles no item can name a rule; parseProblems merely needs
        // somewhere to put them.
        std::vector<const rules::Rule*> none;
        parseProblems(*options.problems, {}, options.filter.problems, none, messages);
    }
    return options;
}

// Columns a line takes on a terminal, near enough to blank it afterwards: a
// character beyond U+1100 is counted as wide, as CJK text is.
std::size_t displayWidth(const std::string& text)
{
    std::size_t width = 0;
    for (std::size_t at = 0; at < text.size(); ++at) {
        const auto byte = static_cast<unsigned char>(text[at]);
        // Bytes of the form 10xxxxxx continue a UTF-8 character, so each character is counted
        // once, at its first byte.
        if ((byte & 0xC0) == 0x80)
            continue;
        // "é" begins with 0xC3 and counts 1; "文" begins with 0xE6 and counts 2.
        width += byte >= 0xE1 ? 2 : 1;
    }
    return width;
}

// "Surveyed 1200 of 10000 documents", rewritten in place a few times a second.
class ProgressLine final {
public:
    ProgressLine(std::ostream& err, bool shown, const Messages& messages)
        : m_err(err), m_messages(messages), m_shown(shown)
    {
    }

    // Of the documents found so far, which grow while the walk goes on.
    void update(std::size_t done, std::size_t found)
    {
        if (!m_shown)
            return;
        const auto now = std::chrono::steady_clock::now();
        // At most one line in 100 ms while documents are waiting, so that the terminal does not
        // slow the survey down. When done has caught up with found the line is written regardless,
        // so the final count is not skipped.
        if (done < found && now - m_last < std::chrono::milliseconds(100))
            return;
        m_last = now;
        const std::string line = m_messages.text(
            N_("Surveyed %1 of %2 documents"), { std::to_string(done), std::to_string(found) });
        // Keeps the widest line written so far, which is what clear() must cover.
        m_width = std::max(m_width, displayWidth(line));
        m_err << '\r' << line << std::flush;
    }

    // Blanks the line so that what follows starts on a clean one.
    void clear()
    {
        // A width of 0 means that no line was written, so there is nothing to blank.
        if (m_shown && m_width > 0)
            m_err << '\r' << std::string(m_width, ' ') << '\r' << std::flush;
    }

private:
    std::ostream& m_err;
    const Messages& m_messages;
    bool m_shown;
    std::size_t m_width = 0;
    std::chrono::steady_clock::time_point m_last {};
};

// Throws a usage error for a FOLDER that is no folder.
void checkFolders(const std::vector<std::string>& folders, const Messages& messages)
{
    // Stops at the first folder that fails, before any row is written, so a mistyped name does not
    // leave half a listing behind.
    for (const std::string& folder : folders) {
        switch (platform::pathKind(folder)) {
        case platform::PathKind::Folder:
            break;
        case platform::PathKind::Missing:
            throw UsageError { messages.text(N_("no such folder: %1"), { folder }) };
        case platform::PathKind::NotFolder:
            throw UsageError { messages.text(N_("not a folder: %1"), { folder }) };
        }
    }
}

// What the reader reads: what the columns asked for show, and what the filters
// look at.
psd::ReadOptions readingFor(const Options& options)
{
    // Needs filter.problems complete, so it may run only after --problem has been resolved against
    // the profiles.
    const SurveyFilter& filter = options.filter;
    psd::ReadOptions reading;
    reading.details
        = options.details || filter.problems != 0 || filter.resolution || filter.profile_contains;
    // The tree is written in JSON only; a layer at any depth is looked for in it.
    reading.tree = (options.details && options.format == RecordFormat::Json)
        || !filter.layer_anywhere.empty();
    // Fonts follow the column alone, as no filter here looks at them; rules that need them add
    // them through combined().
    reading.fonts = options.fonts;
    // Missing links are only known once the links are looked for.
    reading.links = options.links
        || (filter.problems & static_cast<std::uint8_t>(psd::Problem::MissingLinks)) != 0;
    return reading;
}

// What the checks need read besides.
psd::ReadOptions combined(psd::ReadOptions reading, const psd::ReadOptions& checks)
{
    // Can only add to what is read: a part wanted by either side stays wanted, so the checks
    // cannot take away what a column or filter needs.
    reading.details = reading.details || checks.details;
    reading.tree = reading.tree || checks.tree;
    reading.fonts = reading.fonts || checks.fonts;
    reading.links = reading.links || checks.links;
    return reading;
}

// The columns: the survey's own, then those the options add.
WriterOptions writingFor(const Options& options)
{
    // The order in which fields are added here is the order they are handed to the writer.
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
        // JSON does without this separate field; in tsv and csv it follows the links.
        if (options.format != RecordFormat::Json)
            writing.fields.push_back(RecordField::MissingLinks);
    }
    if (!options.checks.empty())
        writing.fields.push_back(RecordField::Violations);
    return writing;
}

// A fault of a profile as one line, in the person's language.
std::string profileFault(const rules::ProfileError& error, const Messages& messages)
{
    // Without a message to translate, the first argument is the text as it stands, or nothing if
    // there is none.
    const std::string text = error.message == nullptr
        ? (error.arguments.empty() ? std::string() : error.arguments.front())
        : messages.text(error.message, error.arguments);
    // Applied last, to the finished line, so that whatever was put into it is covered.
    return validUtf8(rules::errorLine(error, text));
}

// Thrown when a profile cannot be read: its fault, said as profileFault says it.
struct ProfileFault {
    // Already translated and valid UTF-8, so it is printed as it is.
    std::string message;
};

// Reads every profile --check names, whole, or throws the first fault.
std::vector<rules::Profile> readProfiles(
    const Options& options, const std::string& program_folder, const Messages& messages)
{
    std::vector<rules::Profile> profiles;
    for (const std::string& item : options.checks) {
        const std::string file = rules::profileFile(item, program_folder);
        // An item that is not a file's path and has no file behind it is a wrong id, and gets an
        // error listing the ids that exist. A path goes straight on to loadProfile, whose own
        // error tells what is wrong with it.
        if (!rules::namesProfileFile(item)
            && platform::pathKind(file) != platform::PathKind::NotFolder) {
            // Joined as "a, b, c"; the message shows "-" when there are none.
            std::string shipped;
            for (const std::string& id : rules::shippedProfileIds(program_folder))
                shipped += (shipped.empty() ? "" : ", ") + id;
            throw UsageError { messages.text(
                N_("no profile '%1' comes with the program (those that do: %2); give a profile "
                   "file of your own by its path"),
                { item, shipped.empty() ? "-" : shipped }) };
        }
        rules::ProfileError error;
        std::optional<rules::Profile> profile = rules::loadProfile(file, &error);
        if (!profile)
            throw ProfileFault { profileFault(error, messages) };
        // Ids must differ, because PROFILE/RULE in --problem picks a profile by its id alone.
        // Naming the same profile twice, as in "--check live2d,live2d", is refused by the same
        // test.
        for (const rules::Profile& earlier : profiles) {
            if (earlier.id == profile->id)
                throw UsageError { messages.text(N_("two profiles have the id '%1': %2 and %3"),
                    { profile->id, earlier.file, profile->file }) };
        }
        // May move the profiles read earlier, so pointers to their rules are taken only once the
        // list is complete, in runSurvey.
        profiles.push_back(std::move(*profile));
    }
    return profiles;
}

// The line that names an unreadable document and why.
std::string unreadableReport(
    const std::string& path, const psd::ReadResult& result, const Messages& messages)
{
    // Gives "path: reason", with the reader's detail, if there is one, in brackets after it and
    // not translated.
    std::string report = validUtf8(path) + ": " + messages.text(unreadableReason(result.error));
    if (!result.detail.empty())
        report += " (" + result.detail + ")";
    return report;
}

// What the person is told of the index, in their language.
std::string noticeText(const index::Notice& notice, const Messages& messages)
{
    std::string reason = notice.reason == nullptr ? std::string() : messages.text(notice.reason);
    // With both parts the result is "reason (detail)"; a detail on its own stands without
    // brackets, and with neither the reason stays empty.
    if (!notice.detail.empty())
        reason = reason.empty() ? notice.detail : reason + " (" + notice.detail + ")";
    return validUtf8(messages.text(notice.text, { notice.file, reason, notice.aside }));
}

} // namespace

// Rows, help and version go to out; progress, messages and unreadable documents go to err, so a
// pipeline receives nothing but rows. Returns the exit status.
int runSurvey(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err,
    bool progress, const Messages& messages, const std::string& program_folder)
{
    // Fetched before parsing, as a usage error prints it as well as --help.
    const std::string help = messages.text(kHelp);
    Options options;
    std::vector<rules::Profile> profiles;
    std::vector<const rules::Rule*> selected; // the rules --problem names
    try {
        options = parseArguments(arguments, messages);
        checkFolders(options.folders, messages);
        // Help and version need no profiles, so a faulty one does not keep them from being shown.
        if (!options.help && !options.version) {
            profiles = readProfiles(options, program_folder, messages);
            // The counterpart of the end of parseArguments, which resolved --problem if there was
            // no --check; each run does it in one of the two places. From here on selected points
            // into profiles, which must not be changed any more.
            if (options.problems && !profiles.empty())
                parseProblems(
                    *options.problems, profiles, options.filter.problems, selected, messages);
        }
    } catch (const UsageError& error) {
        // The message may quote an argument, whose bytes need not be valid UTF-8.
        err << kProgram << ": " << validUtf8(error.message) << "\n\n" << help;
        return kUsageError;
    } catch (const ProfileFault& fault) {
        err << kProgram << ": " << fault.message << '\n';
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

    // Worked out once for the whole run, and given alike to the index and to the survey.
    const psd::ReadOptions reading = combined(readingFor(options), rules::readOptionsFor(profiles));
    // Filled while the index is opened and used, and printed after the rows. Declared before the
    // index objects so that it outlives them.
    std::vector<index::Notice> notices;
    // Null without --index, and also when open() returns nothing; the survey then goes on without
    // an index.
    std::unique_ptr<index::SurveyIndex> survey_index;
    // Declared after survey_index, which it uses, so that it is destroyed first.
    std::optional<index::IndexedReading> indexed;
    if (options.index)
        survey_index = index::SurveyIndex::open(*options.index, {}, notices);
    if (survey_index)
        indexed.emplace(*survey_index, reading, notices);

    const bool checking = !profiles.empty();
    rules::Checker checker(profiles);
    // Shared by the steps below: take has the checker fill it for a document before passes, the
    // writer and the report look at it.
    rules::Violations violations;
    std::optional<rules::CheckReport> report;
    if (!options.reports.empty())
        report.emplace(profiles);
    // With rules among --problem's items, a document passes that filter with any
    // of the problems or any of the rules; the other filters stay as they are.
    SurveyFilter others = options.filter;
    // Pulls the problems out of the common filter, which joins its conditions with "and". For
    // "--problem no-composite,RULE" the others must all match first, and then either the problem
    // or the broken rule is enough.
    const bool rules_selected = !selected.empty();
    if (rules_selected)
        others.problems = 0;
    const auto passes = [&](const SurveyRecord& record) {
        if (!rules_selected)
            return options.filter.match(record);
        if (!others.match(record))
            return false;
        // The details may be absent from a record, so they are tested before use.
        if (record.details && (record.details->problems & options.filter.problems) != 0)
            return true;
        for (std::size_t i = 0; i < violations.size(); ++i) {
            // Compares addresses, not ids, so that a rule chosen in one profile does not match one
            // of the same id in another. This relies on the checker reporting the very rules held
            // in profiles.
            if (std::find(selected.begin(), selected.end(), &violations.rule(i)) != selected.end())
                return true;
        }
        return false;
    };

    RecordWriter writer(out, writingFor(options));
    writer.begin();
    ProgressLine line(err, progress, messages);
    // Counts the documents listed, which is what --fail-if-any asks about; unreadable ones are not
    // among them.
    std::size_t passed = 0;
    std::size_t surveyed = 0;
    // Set by listed documents only, so a broken rule in a document the filters leave out does not
    // change the exit status.
    bool errors_broken = false;
    std::vector<std::string> unreadable;
    // The rows are written while the walk and the reading go on.
    const auto take = [&](FoundDocument&& document, psd::ReadResult&& result, std::size_t found) {
        // Unreadable documents count too, or the number done could not reach the number found.
        line.update(++surveyed, found);
        if (!result.ok()) {
            unreadable.push_back(unreadableReport(document.full_path, result, messages));
            if (report) {
                // Left untranslated for the report file, unlike the line for stderr just above.
                std::string reason = unreadableReason(result.error);
                if (!result.detail.empty())
                    reason += " (" + result.detail + ")";
                report->addUnreadable(document.full_path, reason);
            }
            return;
        }
        // Has to come before the record is made, which moves the document and its path away; and
        // before passes, which reads the violations.
        if (checking)
            checker.check(result.document, document.full_path, violations);
        const SurveyRecord record = makeSurveyRecord(std::move(document.full_path),
            std::move(document.file_name), std::move(result.document));
        if (!passes(record))
            return;
        ++passed;
        if (!checking) {
            writer.write(record);
            return;
        }
        writer.write(record, violations);
        errors_broken = errors_broken || violations.anyError();
        // The report follows the filters like the rows do. Without details there is no layer tree
        // to hand over, so it gets null.
        if (report)
            report->addDocument(
                record.path, violations, record.details ? &record.details->tree : nullptr);
    };
    surveyDocuments(options.folders, reading, options.names, take, indexed ? &*indexed : nullptr);
    writer.finish();
    if (indexed)
        indexed->finish();
    // Must come before anything else is written to err, or the first message would run into the
    // progress line.
    line.clear();
    for (const index::Notice& notice : notices)
        err << kProgram << ": " << noticeText(notice, messages) << '\n';
    for (const std::string& report_line : unreadable)
        err << report_line << '\n';

    int status = unreadable.empty() ? kAllRead : kSomeUnreadable;
    // Overrides the status for unreadable documents: with 2 unreadable and 5 listed, --fail-if-any
    // gives kFoundWithFailIfAny. The unreadable ones have still been named above.
    if ((options.fail_if_any && passed > 0) || errors_broken)
        status = kFoundWithFailIfAny;
    // Comes after the status is known because the SARIF report contains it. report is set whenever
    // this list has entries, as both depend on options.reports.
    for (const Report& wanted : options.reports) {
        const std::string text = wanted.kind == ReportKind::JUnit
            ? report->junit()
            : report->sarif(STRATAVUE_VERSION, status);
        std::string why;
        // A report that cannot be written does not stop the others, but its failure replaces
        // whatever status the survey had reached.
        if (!platform::writeWholeFile(wanted.file, text, &why)) {
            err << kProgram << ": "
                << validUtf8(
                       messages.text(N_("cannot write the report %1: %2"), { wanted.file, why }))
                << '\n';
            status = kUsageError;
        }
    }
    err.flush();
    return status;
}

} // namespace stratavue::survey
