// Every file below the chosen folder whose name ends in ".psd" is read, so the
// reader sees whatever bytes a user's disk holds.

#include "analysis/psd_reader.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const stratavue::psd::ReadResult result = stratavue::psd::readBytes(data, size);

    if (result.ok() && !result.header_read) {
        fail("a document read without its header");
    }
    if (!result.ok() && result.detail.empty()) {
        fail("a failure without a detail");
    }
    // Bytes in memory are always there: only a file can fail to open or to be read.
    if (result.error == stratavue::psd::ReadError::CannotOpen
        || result.error == stratavue::psd::ReadError::ReadFailed) {
        fail("a disk failure from bytes in memory");
    }
    if (result.ok() && result.document.version != 1 && result.document.version != 2) {
        fail("a document of an unknown version read");
    }

    // A layer takes dozens of bytes in the file and a name byte becomes at most
    // three bytes of UTF-8, so anything beyond that was made up, not read.
    std::size_t name_bytes = 0;
    for (const auto& layer : result.document.layers) {
        name_bytes += layer.name.size();
    }
    if (result.document.layers.size() > size || name_bytes > 3 * size) {
        fail("more layers or name bytes than the input can hold");
    }

    // Details are read on top of the survey's reading and never change it.
    const stratavue::psd::ReadResult detailed
        = stratavue::psd::readBytes(data, size, { true, true, true, true });
    if (detailed.error != result.error || detailed.detail != result.detail
        || detailed.document.layers.size() != result.document.layers.size()) {
        fail("details changed what the survey reads");
    }
    if (detailed.document.details.has_value() != result.ok()) {
        fail("details without a read document, or a read document without them");
    }
    if (detailed.document.details && detailed.document.details->tree.size() > size) {
        fail("more layers in the tree than the input can hold");
    }
    return 0;
}
