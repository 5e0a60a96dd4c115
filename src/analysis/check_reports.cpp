/*
 * Gathers the outcome of a rule check in memory, then writes it as one string, in JUnit XML or
 * SARIF JSON. addDocument and addUnreadable fill two lists in call order; junit and sarif just
 * read them, so both can be made from one report once the last document is in. Broken rules are
 * kept as positions in the profiles, not as copies, so the vector given to the constructor must
 * outlive the report and stay unchanged. The markup is built by hand: free text goes through
 * appendXml or appendJson, while fixed words are added as they are.
 */
#include "analysis/check_reports.h"

#include "analysis/record_writers.h"
#include "platform/path.h"

#include <algorithm>
#include <cctype>

namespace stratavue::rules {

namespace {

// Names the producer in both reports. It is written without escaping, so it must hold no character
// that XML or JSON would need escaped.
constexpr const char* kTool = "stratavue-survey";
constexpr const char* kSarifSchema
    = "https://docs.oasis-open.org/sarif/sarif/v2.1.0/errata01/os/schemas/sarif-schema-2.1.0.json";

// Text for XML, made valid UTF-8 first: the five special characters as
// entities, line breaks and tabs as character references in attributes (where
// they would otherwise be read as spaces), and the control characters XML 1.0
// cannot hold as U+FFFD.
void appendXml(std::string& out, std::string_view text, bool attribute)
{
    const std::string valid = validUtf8(text);
    for (const char character : valid) {
        switch (character) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&apos;";
            break;
        case '\n':
            out += attribute ? "&#10;" : "\n";
            break;
        case '\r':
            // A reference in element text too: an XML parser turns a bare carriage return into a
            // line feed.
            out += "&#13;";
            break;
        case '\t':
            out += attribute ? "&#9;" : "\t";
            break;
        default:
            // The cast matters where char is signed: the bytes of a multi-byte UTF-8 character
            // would be negative there, so below 0x20, and each would be replaced.
            if (static_cast<unsigned char>(character) < 0x20)
                out += "\xEF\xBF\xBD";
            else
                out += character;
        }
    }
}

// The value comes with its own quotes, so callers write none around it, unlike with appendXml.
void appendJson(std::string& out, std::string_view text)
{
    appendJsonString(out, validUtf8(text));
}

// Two profiles may use the same rule id; the profile's id in front keeps their SARIF rules apart.
std::string qualifiedId(const Profile& profile, const Rule& rule)
{
    return profile.id + "/" + rule.id;
}

// rfind from position 0 can match at the very start and nowhere else, which makes it a prefix
// test. It is case-sensitive.
bool webAddress(const std::string& text)
{
    return text.rfind("https://", 0) == 0 || text.rfind("http://", 0) == 0;
}

// A layer by the groups it lies in: "Head / Eyes / Left".
std::string joinedPath(const std::vector<std::string>& path)
{
    std::string joined;
    for (const std::string& name : path)
        joined += (joined.empty() ? "" : " / ") + name;
    return joined;
}

// The rule's text, then the layers that break it.
std::string violationText(const Rule& rule, const std::vector<std::vector<std::string>>& layers)
{
    // With two layers this gives "<text> Layers: Head / Eyes; Body"; a rule broken by the document
    // as a whole has no layers and keeps its bare text.
    std::string text = rule.text;
    if (!layers.empty()) {
        text += layers.size() == 1 ? " Layer: " : " Layers: ";
        for (std::size_t i = 0; i < layers.size(); ++i)
            text += (i > 0 ? "; " : "") + joinedPath(layers[i]);
    }
    return text;
}

} // namespace

std::string pathUri(const std::string& path)
{
    std::string slashed = path;
    if (platform::kPathSeparator == '\\')
        std::replace(slashed.begin(), slashed.end(), '\\', '/');
    std::string uri;
    // A view into slashed, which therefore has to live and stay unchanged until the loop below is
    // done.
    std::string_view rest = slashed;
    // A drive letter, on Windows only: elsewhere "a:b" is a name like any other.
    const bool drive = platform::kPathSeparator == '\\' && rest.size() >= 2 && rest[1] == ':'
        && std::isalpha(static_cast<unsigned char>(rest[0]));
    if (rest.rfind("//", 0) == 0) {
        uri = "file:";
    } else if (!rest.empty() && rest[0] == '/') {
        uri = "file://";
    } else if (drive) {
        uri = "file:///";
        uri += rest.substr(0, 2);
        rest.remove_prefix(2);
    }
    static const char kHex[] = "0123456789ABCDEF";
    for (const char character : rest) {
        // Unsigned, because isalnum must not be given a negative value and the shift below has to
        // yield an index from 0 to 15. A space, 0x20, gives digits 2 and 0, so %20.
        const auto byte = static_cast<unsigned char>(character);
        if (std::isalnum(byte) || character == '-' || character == '.' || character == '_'
            || character == '~' || character == '/') {
            uri += character;
        } else {
            uri += '%';
            uri += kHex[byte >> 4];
            uri += kHex[byte & 0xF];
        }
    }
    return uri;
}

// Documents that break nothing are to be added too: junit counts them and lists them as passed
// cases. tree is dereferenced just for violations that name layers, so it may be null when none
// does.
void CheckReport::addDocument(
    const std::string& path, const Violations& violations, const std::vector<psd::LayerNode>* tree)
{
    Document document { path, {} };
    for (std::size_t i = 0; i < violations.size(); ++i) {
        const Profile& profile = violations.profile(i);
        const Rule& rule = violations.rule(i);
        Broken broken;
        // The position is found by subtracting addresses, which holds only if violations refers to
        // the very profiles this report was made with. A copy with equal contents would give a
        // meaningless number.
        broken.profile = static_cast<std::uint32_t>(&profile - m_profiles.data());
        broken.rule = static_cast<std::uint32_t>(&rule - profile.rules.data());
        for (const std::uint32_t position : violations.layers(i)) {
            // Paths are worked out now, so the tree need not outlive this call. layers and
            // positions grow together, as sarif reads both with one index.
            broken.layers.push_back(layerPath(*tree, position));
            broken.positions.push_back(position);
        }
        document.broken.push_back(std::move(broken));
    }
    m_documents.push_back(std::move(document));
}

void CheckReport::addUnreadable(const std::string& path, const std::string& reason)
{
    m_unreadable.push_back({ path, reason });
}

std::string CheckReport::junit() const
{
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    // True for a broken rule of any severity: it decides whether the test case needs a body.
    // Whether the case counts as a failure is up to erring.
    const auto failed = [](const Document& document, std::uint32_t profile) {
        return std::any_of(document.broken.begin(), document.broken.end(),
            [&](const Broken& broken) { return broken.profile == profile; });
    };
    std::size_t all_failures = 0;
    const auto erring = [&](const Document& document, std::uint32_t profile) {
        return std::any_of(document.broken.begin(), document.broken.end(), [&](const Broken& b) {
            return b.profile == profile
                && m_profiles[profile].rules[b.rule].severity == Severity::Error;
        });
    };
    for (std::uint32_t p = 0; p < m_profiles.size(); ++p) {
        // Counts documents, not rules: one that breaks three error rules of a profile adds 1, and
        // one that breaks error rules in two profiles adds 2, once for each suite.
        all_failures += static_cast<std::size_t>(std::count_if(m_documents.begin(),
            m_documents.end(), [&](const Document& document) { return erring(document, p); }));
    }
    // Each profile repeats all documents, unreadable ones included. With 2 profiles, 3 documents
    // read and 1 unreadable there are 8 cases, 2 of them errors.
    const std::size_t cases = m_profiles.size() * (m_documents.size() + m_unreadable.size());
    out += "<testsuites name=\"";
    out += kTool;
    out += "\" tests=\"" + std::to_string(cases) + "\" failures=\"" + std::to_string(all_failures)
        + "\" errors=\"" + std::to_string(m_profiles.size() * m_unreadable.size()) + "\">\n";
    for (std::uint32_t p = 0; p < m_profiles.size(); ++p) {
        const Profile& profile = m_profiles[p];
        // The same test as for the total above, so the failures of the suites add up to that of
        // testsuites.
        const auto failures = std::count_if(m_documents.begin(), m_documents.end(),
            [&](const Document& document) { return erring(document, p); });
        out += "  <testsuite name=\"";
        appendXml(out, profile.id, true);
        out += "\" tests=\"" + std::to_string(m_documents.size() + m_unreadable.size())
            + "\" failures=\"" + std::to_string(failures) + "\" errors=\""
            + std::to_string(m_unreadable.size()) + "\" skipped=\"0\">\n";
        out += "    <properties>\n      <property name=\"name\" value=\"";
        appendXml(out, profile.name, true);
        out += "\"/>\n      <property name=\"source\" value=\"";
        appendXml(out, profile.source, true);
        out += "\"/>\n    </properties>\n";
        for (const Document& document : m_documents) {
            out += "    <testcase name=\"";
            appendXml(out, document.path, true);
            out += "\" classname=\"";
            appendXml(out, profile.id, true);
            if (!failed(document, p)) {
                out += "\"/>\n";
                continue;
            }
            out += "\">\n";
            // Collected unescaped and escaped once when written out below; escaping here as well
            // would turn "&" into "&amp;amp;".
            std::string errors;
            std::string warnings;
            std::string error_ids;
            for (const Broken& broken : document.broken) {
                if (broken.profile != p)
                    continue;
                const Rule& rule = profile.rules[broken.rule];
                std::string& into = rule.severity == Severity::Error ? errors : warnings;
                into += rule.id + " (" + severityId(rule.severity)
                    + "): " + violationText(rule, broken.layers) + "\n";
                if (rule.severity == Severity::Error)
                    error_ids += (error_ids.empty() ? "" : ", ") + rule.id;
            }
            if (!errors.empty()) {
                out += "      <failure type=\"error\" message=\"";
                appendXml(out, "rules broken: " + error_ids, true);
                out += "\">";
                appendXml(out, errors, false);
                out += "</failure>\n";
            }
            // Without a failure element beside it the case still passes, so a document that breaks
            // nothing but warnings shows them without failing the suite.
            if (!warnings.empty()) {
                out += "      <system-out>";
                appendXml(out, warnings, false);
                out += "</system-out>\n";
            }
            out += "    </testcase>\n";
        }
        // An unreadable document was checked against no profile, so it appears as an error in each
        // suite, which matches the errors count in the suite's opening tag.
        for (const Unreadable& unreadable : m_unreadable) {
            out += "    <testcase name=\"";
            appendXml(out, unreadable.path, true);
            out += "\" classname=\"";
            appendXml(out, profile.id, true);
            out += "\">\n      <error type=\"unreadable\" message=\"";
            appendXml(out, unreadable.reason, true);
            out += "\"/>\n    </testcase>\n";
        }
        out += "  </testsuite>\n";
    }
    out += "</testsuites>\n";
    return out;
}

std::string CheckReport::sarif(const std::string& tool_version, int exit_status) const
{
    std::string out = "{\n  \"$schema\": \"";
    out += kSarifSchema;
    out += "\",\n  \"version\": \"2.1.0\",\n  \"runs\": [\n    {\n      \"tool\": {\n"
           "        \"driver\": {\n          \"name\": \"";
    out += kTool;
    out += "\",\n          \"version\": ";
    appendJson(out, tool_version);
    out += ",\n          \"rules\": [";
    // Rules are numbered in the order of the profiles and their rules.
    std::vector<std::size_t> first_rule;
    std::size_t rules = 0;
    for (const Profile& profile : m_profiles) {
        first_rule.push_back(rules);
        for (const Rule& rule : profile.rules) {
            out += rules++ == 0 ? "\n" : ",\n";
            out += "            {\"id\": ";
            appendJson(out, qualifiedId(profile, rule));
            out += ", \"shortDescription\": {\"text\": ";
            appendJson(out, rule.text);
            out += "}";
            // A rule without a source of its own takes its profile's. helpUri has to be a URI, so
            // other text, such as a book title, goes into the properties alone.
            const std::string& source = rule.source.empty() ? profile.source : rule.source;
            if (webAddress(source)) {
                out += ", \"helpUri\": ";
                appendJson(out, source);
            }
            out += ", \"defaultConfiguration\": {\"level\": \"";
            // severityId's text serves as the SARIF level here and in the results, so it must stay
            // one of the level names that format defines.
            out += severityId(rule.severity);
            out += "\"}, \"properties\": {\"profile\": ";
            appendJson(out, profile.id);
            out += ", \"profileName\": ";
            appendJson(out, profile.name);
            out += ", \"test\": \"";
            out += testId(rule.test);
            out += "\"";
            if (!source.empty()) {
                out += ", \"source\": ";
                appendJson(out, source);
            }
            out += "}}";
        }
    }
    out += "\n          ]\n        }\n      },\n      \"invocations\": [\n        "
           "{\"executionSuccessful\": "
           "true, \"exitCode\": "
        + std::to_string(exit_status) + ", \"toolExecutionNotifications\": [";
    // Unreadable documents break no rule, so they are reported once each as notifications of the
    // run, not as results.
    for (std::size_t i = 0; i < m_unreadable.size(); ++i) {
        const Unreadable& unreadable = m_unreadable[i];
        out += i == 0 ? "\n" : ",\n";
        out += "          {\"level\": \"error\", \"message\": {\"text\": ";
        appendJson(out, unreadable.path + ": " + unreadable.reason);
        out += "}, \"locations\": [{\"physicalLocation\": {\"artifactLocation\": {\"uri\": ";
        appendJson(out, pathUri(unreadable.path));
        out += "}}}]}";
    }
    out += m_unreadable.empty() ? "]}\n      ],\n" : "\n        ]}\n      ],\n";
    out += "      \"results\": [";
    // Stays true across documents until a result is written. It places the commas, and at the end
    // tells whether the array closes on its own line.
    bool first = true;
    for (const Document& document : m_documents) {
        const std::string uri = pathUri(document.path);
        for (const Broken& broken : document.broken) {
            const Profile& profile = m_profiles[broken.profile];
            const Rule& rule = profile.rules[broken.rule];
            out += first ? "\n" : ",\n";
            first = false;
            out += "        {\"ruleId\": ";
            appendJson(out, qualifiedId(profile, rule));
            out += ", \"ruleIndex\": " + std::to_string(first_rule[broken.profile] + broken.rule)
                + ", \"level\": \"" + severityId(rule.severity) + "\", \"message\": {\"text\": ";
            appendJson(out, violationText(rule, broken.layers));
            out += "}, \"locations\": [{\"physicalLocation\": {\"artifactLocation\": {\"uri\": ";
            appendJson(out, uri);
            // Closes artifactLocation and physicalLocation but leaves the location open, so that
            // logicalLocations lands in the same object; the "}]}" after it closes the rest.
            out += "}}";
            if (!broken.layers.empty()) {
                out += ", \"logicalLocations\": [";
                for (std::size_t i = 0; i < broken.layers.size(); ++i) {
                    const std::vector<std::string>& layer = broken.layers[i];
                    out += i > 0 ? ", " : "";
                    out += "{\"name\": ";
                    // The last name of the path is the layer itself, the ones before it its
                    // groups. back() needs a path with at least one name.
                    appendJson(out, layer.back());
                    out += ", \"fullyQualifiedName\": ";
                    appendJson(out, joinedPath(layer));
                    // Layers may share a name and a path: their place in the tree
                    // tells them apart.
                    out += ", \"kind\": \"element\", \"properties\": {\"treeIndex\": "
                        + std::to_string(broken.positions[i]) + "}}";
                }
                out += "]";
            }
            out += "}]}";
        }
    }
    out += first ? "]\n    }\n  ]\n}\n" : "\n      ]\n    }\n  ]\n}\n";
    return out;
}

} // namespace stratavue::rules
