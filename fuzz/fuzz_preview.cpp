// Hovering a file name reads a picture from whatever bytes the document holds:
// its thumbnail resource, or rows of its composite image.

#include "analysis/psd_preview.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

// Small pictures keep each run quick; the bounds checks do not depend on the size.
constexpr std::uint32_t kSide = 48;

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using stratavue::psd::Preview;
    const Preview preview = stratavue::psd::readPreviewBytes(data, size, kSide);

    if (preview.ok() == !preview.reason.empty())
        fail("a picture with a reason, or no picture without one");
    switch (preview.kind) {
    case Preview::Kind::None:
        if (!preview.bytes.empty())
            fail("bytes without a picture");
        break;
    case Preview::Kind::Jpeg:
        // The stream is copied out of the input, never made up.
        if (preview.bytes.size() > size || preview.bytes.size() < 2 || preview.bytes[0] != 0xFF
            || preview.bytes[1] != 0xD8)
            fail("a thumbnail that is not a piece of the input");
        break;
    case Preview::Kind::Rgb:
        if (preview.width < 1 || preview.width > kSide || preview.height < 1
            || preview.height > kSide
            || preview.bytes.size() != std::size_t { preview.width } * preview.height * 3)
            fail("a picture of the wrong size");
        break;
    }
    return 0;
}
