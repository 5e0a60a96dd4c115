#pragma once

#include "analysis/rule_check.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace stratavue::rules {

// What continuous-integration systems read of a checked survey: JUnit XML (a
// test suite for each profile, a test case for each document in it, failing
// with the texts of the error-severity rules it breaks) and SARIF 2.1.0 (a
// result for each violation, the rules described in the tool's driver). Both
// are written in English, as the rows are: pipelines read them.
class CheckReport {
public:
    explicit CheckReport(const std::vector<Profile>& profiles) : m_profiles(profiles) { }

    // A document listed by the survey, with what it broke; tree is its
    // details->tree, which the violations' layers point into.
    void addDocument(const std::string& path, const Violations& violations,
        const std::vector<psd::LayerNode>* tree);
    // A document that could not be read, and why.
    void addUnreadable(const std::string& path, const std::string& reason);

    std::string junit() const;
    // tool_version is the driver's; exit_status the command's.
    std::string sarif(const std::string& tool_version, int exit_status) const;

private:
    struct Broken {
        std::uint32_t profile;
        std::uint32_t rule;
        std::vector<std::vector<std::string>> layers; // each as layerPath gives it
        std::vector<std::uint32_t> positions; // of the same layers in the tree
    };
    struct Document {
        std::string path;
        std::vector<Broken> broken; // in the order of the profiles and their rules
    };
    struct Unreadable {
        std::string path;
        std::string reason;
    };

    const std::vector<Profile>& m_profiles;
    std::vector<Document> m_documents;
    std::vector<Unreadable> m_unreadable;
};

// A path as a URI reference: an absolute path as a file: URI, a relative one
// as a relative reference, both with each byte outside the unreserved
// characters and '/' percent-encoded (backslashes read as separators on
// Windows).
std::string pathUri(const std::string& path);

} // namespace stratavue::rules
