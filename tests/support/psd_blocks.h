#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// The contents of blocks the details of a document come from, built as
// Photoshop writes them: descriptors, type layers' engine data, linked files
// and ICC profiles. They go into a document through psd_writer.h's specs.
namespace stratavue::testing {

using Bytes = std::vector<std::uint8_t>;

// Big-endian fields, descriptors and Unicode strings as the format stores them.
class Writer {
public:
    Writer& u8(std::uint8_t value)
    {
        m_bytes.push_back(value);
        return *this;
    }
    Writer& u16(std::uint16_t value)
    {
        return u8(static_cast<std::uint8_t>(value >> 8)).u8(value & 0xFF);
    }
    Writer& u32(std::uint32_t value) { return u16(value >> 16).u16(value & 0xFFFF); }
    Writer& u64(std::uint64_t value)
    {
        return u32(static_cast<std::uint32_t>(value >> 32)).u32(value & 0xFFFFFFFF);
    }
    Writer& text(const std::string& text)
    {
        m_bytes.insert(m_bytes.end(), text.begin(), text.end());
        return *this;
    }
    Writer& bytes(const Bytes& bytes)
    {
        m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
        return *this;
    }
    Writer& zeros(std::size_t count)
    {
        m_bytes.insert(m_bytes.end(), count, 0);
        return *this;
    }
    // A count of UTF-16 units, then the units; the text is ASCII here.
    Writer& unicode(const std::string& text)
    {
        u32(static_cast<std::uint32_t>(text.size()));
        for (const char c : text)
            u16(static_cast<unsigned char>(c));
        return *this;
    }
    // A descriptor key: 0 and four letters, or its length and its letters.
    Writer& key(const std::string& key)
    {
        u32(key.size() == 4 ? 0 : static_cast<std::uint32_t>(key.size()));
        return text(key);
    }
    std::size_t size() const { return m_bytes.size(); }
    const Bytes& done() const { return m_bytes; }

private:
    Bytes m_bytes;
};

// A text layer's TySh block: version, transform, text version, then the text
// descriptor with its EngineData, then an empty warp descriptor and the bounds.
Bytes typeToolBlock(const std::string& engine_data);

// Engine data with two runs: the first set in font1, the second without a font
// of its own, so in the normal style sheet's font, font0.
std::string engineData(const std::string& font0, const std::string& font1);

// One item of a linked-file block (lnk2): its kind (liFE outside the document,
// liFD inside), the name it was placed from, and for a file outside its paths.
Bytes linkedFileItem(const std::string& kind, const std::string& name, const std::string& full_path,
    const std::string& relative_path);

// An ICC profile whose `desc` tag holds the text of a single entry with an empty
// locale (version 2), or else an `mluc` table of every (language and country,
// text) given (version 4). A copyright tag comes first, as in real profiles.
Bytes iccProfile(const std::vector<std::pair<std::string, std::string>>& texts);

} // namespace stratavue::testing
