// Catalogue files come from outside the program and may be damaged or hostile.

#include "app/mo_catalog.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    stratavue::mo::Catalog catalog;
    std::string error;
    if (!catalog.load(data, size, &error)) {
        if (error.empty()) {
            std::fprintf(stderr, "a rejected catalogue without a reason\n");
            std::abort();
        }
        return 0;
    }

    // The header entry's key is the empty text; it must never leak out as a translation.
    if (!catalog.translate("").empty()) {
        std::fprintf(stderr, "the empty text was translated\n");
        std::abort();
    }
    for (const char* source : { "File Name", "Yes", "Japanese", "menu\x04Open", "layer" }) {
        const std::string translation(catalog.translate(source));
    }

    // Texts cut from the input itself, at its NUL bytes, are the likeliest keys.
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::size_t start = 0;
    for (int pieces = 0; pieces < 64 && start < bytes.size(); ++pieces) {
        const std::size_t end = std::min(bytes.find('\0', start), bytes.size());
        const std::string_view source = bytes.substr(start, end - start);
        // Copying reads every byte of the answer, so a view into freed or
        // foreign memory shows up under AddressSanitizer. Every answer is cut
        // from the input, so none can be longer than it.
        const std::string translation(catalog.translate(source));
        if (translation.size() > size) {
            std::fprintf(stderr, "an answer longer than the whole catalogue\n");
            std::abort();
        }
        start = end + 1;
    }
    return 0;
}
