/*
 * Builds byte blocks for test documents by chaining Writer calls, each of which appends big-endian
 * fields. Sizes, counts and offsets are written ahead of the data they describe, so they are
 * either computed from the texts or fixed to match the calls that follow; a change to one side has
 * to be made on the other.
 */
#include "psd_blocks.h"

namespace stratavue::testing {

namespace {

// An engine data string: UTF-16 after a byte order mark, '(' ')' '\' escaped.
std::string engineString(const std::string& ascii)
{
    std::string out = "(\xFE\xFF";
    for (const char c : ascii) {
        out += '\0';
        // Escaping works on bytes, so the backslash goes between the two halves of the unit: '('
        // becomes 00 5C 28.
        if (c == '(' || c == ')' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + ")";
}

} // namespace

Bytes typeToolBlock(const std::string& engine_data)
{
    Writer block;
    block.u16(1).zeros(48).u16(50).u32(16);
    block.unicode("").key("TxLr").u32(2);
    // The trailing space makes four letters, so key() writes a length of 0; EngineData gets its
    // length, 10. The 2 above counts these two items.
    block.key("Txt ").text("TEXT").unicode("Hello");
    block.key("EngineData").text("tdta").u32(static_cast<std::uint32_t>(engine_data.size()));
    block.text(engine_data);
    block.u16(1).u32(16).unicode("").key("warp").u32(0).zeros(16);
    return block.done();
}

std::string engineData(const std::string& font0, const std::string& font1)
{
    return "\n\n<<\n\t/EngineDict\n\t<<\n\t\t/StyleRun\n\t\t<<\n\t\t\t/RunArray [\n"
           "\t\t\t<< /StyleSheet << /StyleSheetData << /Font 1 /FontSize 12.0 >> >> >>\n"
           "\t\t\t<< /StyleSheet << /StyleSheetData << /FauxBold true >> >> >>\n"
           "\t\t\t]\n\t\t>>\n\t>>\n\t/ResourceDict\n\t<<\n\t\t/FontSet [\n"
           "\t\t<< /Name "
        + engineString(font0) + " /Script 0 >>\n\t\t<< /Name " + engineString(font1)
        + " /Script 0 >>\n\t\t]\n\t\t/StyleSheetSet [ << /Name " + engineString("Normal")
        + " /StyleSheetData << /Font 0 >> >> ]\n\t\t/TheNormalStyleSheet 0\n\t>>\n>>";
}

Bytes linkedFileItem(const std::string& kind, const std::string& name, const std::string& full_path,
    const std::string& relative_path)
{
    Writer item;
    item.text(kind).u32(7).u8(4).text("uuid").unicode(name).text("png 8BIM");
    // For liFD, 3 is the length of the "PNG" contents written below.
    item.u64(kind == "liFD" ? 3 : 0).u8(0);
    if (kind == "liFE") {
        // The 3 counts the descriptor's items: descVersion, fullPath and relPath.
        item.u32(16).unicode("").key("ExternalFileLink").u32(3);
        item.key("descVersion").text("long").u32(2);
        item.key("fullPath").text("TEXT").unicode(full_path);
        item.key("relPath").text("TEXT").unicode(relative_path);
        item.zeros(16).u64(0);
    } else {
        item.text("PNG");
    }
    Writer framed;
    framed.u64(item.size()).bytes(item.done());
    // Pads to a multiple of four, which the framed size leaves out: 10 bytes get 2 zeros, and 12
    // get none, thanks to the outer remainder.
    framed.zeros((4 - item.size() % 4) % 4);
    return framed.done();
}

Bytes iccProfile(const std::vector<std::pair<std::string, std::string>>& texts)
{
    Writer tag;
    if (texts.size() == 1 && texts[0].first.empty()) {
        // The length includes the terminating zero byte.
        tag.text("desc").zeros(4).u32(static_cast<std::uint32_t>(texts[0].second.size() + 1));
        tag.text(texts[0].second).u8(0).zeros(12);
    } else {
        tag.text("mluc").zeros(4).u32(static_cast<std::uint32_t>(texts.size())).u32(12);
        // Offsets count from the start of the tag: 16 bytes of head, then 12 per record. With two
        // texts the first starts at 40; if it has 3 letters, it takes 6 bytes and the second
        // starts at 46.
        std::uint32_t offset = 16 + 12 * static_cast<std::uint32_t>(texts.size());
        for (const auto& [locale, text] : texts) {
            tag.text(locale).u32(static_cast<std::uint32_t>(text.size() * 2)).u32(offset);
            offset += static_cast<std::uint32_t>(text.size() * 2);
        }
        for (const auto& [locale, text] : texts) {
            for (const char c : text)
                tag.u16(static_cast<unsigned char>(c));
        }
    }
    Writer profile;
    profile.zeros(128).u32(2);
    profile.text("cprt").u32(156).u32(12);
    profile.text("desc").u32(168).u32(static_cast<std::uint32_t>(tag.size()));
    profile.text("text").zeros(8); // the copyright, which must not be taken
    return profile.bytes(tag.done()).done();
}

} // namespace stratavue::testing
