#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace stratavue::psd {

// A small picture of one document: the thumbnail it embeds, or else its composite
// image decoded straight into a reduced size.
struct Preview {
    enum class Kind {
        None, // no picture; `reason` says why
        Jpeg, // `bytes` is the embedded thumbnail, a JFIF stream
        Rgb, // `bytes` is width × height pixels of R, G, B, top row first
    };

    // Kind::None: why there is none, in terms a user can act on.
    enum class Absence {
        Unreadable, // the file could not be opened or read as far as its image resources
        NoComposite, // no thumbnail, and the document stores no composite ("Maximize
                     // compatibility" was off when it was saved)
        UnsupportedComposite, // no thumbnail, and the composite is of a mode, depth or
                              // compression no picture is drawn from
        DamagedComposite, // no thumbnail, and the composite is cut short or damaged
    };

    Kind kind = Kind::None;
    // Jpeg: the size the thumbnail's own header declares; Rgb: the size of `bytes`.
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    // Jpeg: the thumbnail comes from Photoshop 4's resource, whose JPEG holds its
    // colours in blue, green, red order.
    bool bgr = false;
    std::vector<std::uint8_t> bytes;
    Absence absence = Absence::Unreadable; // None: why
    std::string reason; // None: a technical reason in English

    bool ok() const { return kind != Kind::None; }
};

// The longest side a decoded composite may be asked for; larger requests get this.
constexpr std::uint32_t kMaxPreviewSide = 1024;
// A thumbnail stream larger than this is not read: Photoshop's are a few kilobytes.
constexpr std::size_t kMaxThumbnailBytes = std::size_t { 4 } << 20;

// Reads the embedded thumbnail (resource 1036, or 1033 in Photoshop 4 files) when
// there is one; else decodes the composite image of an 8- or 16-bit Grayscale, RGB
// or CMYK document (raw or RLE) to fit max_side × max_side, reading only the rows
// that picture needs, unless the document says it stores no real composite (its
// image data is then a blank stand-in). Reads only bytes the file holds, and sizes nothing by what
// a field claims, so a damaged document gives Kind::None with a reason.
Preview readPreview(const std::string& path, std::uint32_t max_side);
Preview readPreviewBytes(const std::uint8_t* data, std::size_t size, std::uint32_t max_side);

} // namespace stratavue::psd
