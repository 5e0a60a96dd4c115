// Settings files are edited by hand, so the reader meets every kind of text.
// Beyond not crashing, a parsed file must survive a write and a re-read
// unchanged: the program rewrites the file at every start.

#include "app/ini_document.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

[[noreturn]] void fail(const char* what, const std::string& first, const std::string& second)
{
    std::fprintf(
        stderr, "%s\n--- first ---\n%s\n--- second ---\n%s\n", what, first.c_str(), second.c_str());
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    stratavue::ini::ParseError error;
    const auto document = stratavue::ini::Document::parse(text, &error);
    if (!document) {
        return 0;
    }

    for (const auto& section : document->sections()) {
        for (const auto& entry : section.entries) {
            const auto result = document->value(section.name, entry.key);
            if (!result.value && result.error.empty()) {
                fail("an unreadable value without a reason", section.name, entry.key);
            }
        }
    }

    const std::string written = document->serialize();
    const auto reread = stratavue::ini::Document::parse(written, &error);
    if (!reread) {
        fail(("the written form does not parse again: " + error.message).c_str(), written, "");
    }
    const std::string rewritten = reread->serialize();
    if (rewritten != written) {
        fail("a second write differs from the first", written, rewritten);
    }
    return 0;
}
