// What the reader gives of a document beyond its top-level entries when asked:
// the properties, the whole layer tree, the problems, the fonts and the linked
// files; and that asking never changes the entries or the errors.

#include "analysis/psd/file_source.h"
#include "analysis/psd_reader.h"
#include "psd_blocks.h"
#include "psd_writer.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

using stratavue::psd::DocumentDetails;
using stratavue::psd::LayerKind;
using stratavue::psd::Problem;
using stratavue::psd::ReadOptions;
using stratavue::psd::ReadResult;
using stratavue::testing::group;
using stratavue::testing::ImageResourceSpec;
using stratavue::testing::layer;
using stratavue::testing::LayerSpec;
using stratavue::testing::PsdSpec;
using stratavue::testing::TaggedBlockSpec;
using Bytes = std::vector<std::uint8_t>;
using stratavue::testing::engineData;
using stratavue::testing::iccProfile;
using stratavue::testing::linkedFileItem;
using stratavue::testing::typeToolBlock;
using stratavue::testing::Writer;

// Builds small Photoshop documents from specs, reads them back with chosen details and compares
// the outcome with values known beforehand. A spec of layers, resources and tagged blocks is
// turned into bytes by the writer; the reader takes these from memory or from a file in a
// temporary folder and gives a ReadResult. The details are an optional part of its document, there
// just when they were asked for and the reading succeeded, so ok() is checked before they are
// used. The test functions share no state and can run in any order; the last one compares readings
// with and without details over damaged bytes.
Q_DECLARE_METATYPE(PsdSpec)
Q_DECLARE_METATYPE(LayerSpec)
Q_DECLARE_METATYPE(LayerKind)

namespace {

// The default body of four zero bytes serves tests in which the key alone matters. Tests of a
// field's value, or of a block too short for it, pass their own data.
TaggedBlockSpec block(const char* key, Bytes data = Bytes(4, 0))
{
    return TaggedBlockSpec { "8BIM", key, std::move(data), 0 };
}

// The options are given by position: details at all, the layer tree, the fonts, the links. The
// default asks for the tree but neither fonts nor links, so tests of those two must pass their own
// set.
ReadResult readDetails(const PsdSpec& spec, ReadOptions options = { true, true, false, false })
{
    // These bytes are gone when the function returns, so nothing a test reads from the result may
    // still point into them.
    const Bytes bytes = stratavue::testing::buildPsd(spec);
    return stratavue::psd::readBytes(bytes.data(), bytes.size(), options);
}

// Turns the bit set into text so that a failed comparison names the problems. The ids come in the
// order of allProblems(), not in the order the layers cause them, and expected strings must follow
// that order. No bit set gives an empty string.
QString problemIds(std::uint8_t problems)
{
    QStringList ids;
    for (const Problem problem : stratavue::psd::allProblems()) {
        if ((problems & static_cast<std::uint8_t>(problem)) != 0)
            ids << QString::fromLatin1(stratavue::psd::problemId(problem));
    }
    return ids.join(QLatin1Char(','));
}

// The tree as "depth name [hidden|shown-but-hidden-by-a-group]" lines.
QStringList treeLines(const DocumentDetails& details)
{
    QStringList lines;
    for (const stratavue::psd::LayerNode& node : details.tree) {
        QString line
            = QString::number(node.depth) + QLatin1Char(' ') + QString::fromStdString(node.name);
        // A layer's own hidden flag is named first: one that is hidden itself inside a hidden
        // group reads "hidden", not "hidden-by-group". The second mark thus shows that the state
        // was passed down from a group.
        if (!node.visible)
            line += QStringLiteral(" hidden");
        else if (!node.effective_visible)
            line += QStringLiteral(" hidden-by-group");
        lines << line;
    }
    return lines;
}

} // namespace

// Qt Test runs the private slots; a slot ending in _data fills the table for the slot of the same
// name, which then runs once for each row.
class PsdDetailsTest : public QObject {
    Q_OBJECT

private slots:
    void tree();
    void layerFields();
    void kinds_data();
    void kinds();
    void properties();
    void problems_data();
    void problems();
    void fonts();
    void links();
    void detailsNeverChangeTheSurvey();
};

// Every layer and group in stored order, a group before its children; hidden
// groups hide what they hold; the top level is the survey's list.
void PsdDetailsTest::tree()
{
    PsdSpec spec;
    // The trailing true hides a layer or group. "Deepest" is two levels below the hidden group and
    // "Deeper" is not hidden itself, so the state must pass through a shown group to reach it.
    spec.layers = { layer("Background"),
        group("Hidden group", { layer("Inside"), group("Deeper", { layer("Deepest") }) }, true),
        group("Shown group", { layer("Own hidden", true), layer("Shown") }), layer("Top") };
    const ReadResult result = readDetails(spec);
    QVERIFY(result.ok());
    QVERIFY(result.document.details);
    const DocumentDetails& details = *result.document.details;
    QCOMPARE(treeLines(details),
        QStringList({ "0 Background", "0 Hidden group hidden", "1 Inside hidden-by-group",
            "1 Deeper hidden-by-group", "2 Deepest hidden-by-group", "0 Shown group",
            "1 Own hidden hidden", "1 Shown", "0 Top" }));
    // Groups count as layers here: six layers and three groups make nine, the same as the lines
    // above.
    QCOMPARE(details.layer_count, 9u);
    // The nodes at depth 0, taken in tree order, must be the entries the survey lists, with the
    // same names in the same order.
    QStringList top_level;
    for (const stratavue::psd::LayerNode& node : details.tree) {
        if (node.depth == 0)
            top_level << QString::fromStdString(node.name);
    }
    QStringList entries;
    for (const stratavue::psd::Layer& entry : result.document.layers)
        entries << QString::fromStdString(entry.name);
    QCOMPARE(entries, top_level);

    // Without the tree asked for, the counts and problems come all the same.
    const ReadResult lean = readDetails(spec, { true, false, false, false });
    QVERIFY(lean.document.details->tree.empty());
    QCOMPARE(lean.document.details->layer_count, 9u);
    QCOMPARE(lean.document.details->problems, details.problems);
    // And without details nothing of them is there.
    QVERIFY(!readDetails(spec, {}).document.details);
}

void PsdDetailsTest::layerFields()
{
    LayerSpec styled = layer("Styled");
    styled.blend_mode = "mul ";
    styled.opacity = 128;
    styled.clipped = true;
    styled.mask_data = Bytes(20, 0);
    styled.layer_id = 77;
    // The fill opacity is the first byte of its block, here 64. The colour label is a big-endian
    // 16-bit number at the start of its block, so 0, 2 is label 2, which the reader names
    // "orange".
    styled.extra_blocks = { block("iOpa", { 64, 0, 0, 0 }),
        block("lclr", { 0, 2, 0, 0, 0, 0, 0, 0 }), block("vmsk", Bytes(12, 0)) };
    LayerSpec plain = layer("Plain");
    // Without an id block the node's id must stay unset, not become 0, which could be mistaken for
    // a stored id.
    plain.write_layer_id = false;
    LayerSpec dissolving = group("Group", { plain });
    dissolving.blend_mode = "diss";
    // Blocks too short for their field leave it as if they were not there.
    LayerSpec cut = layer("Cut");
    cut.write_layer_id = false;
    // Two bytes where the id needs four, no byte for the fill opacity and one byte for the 16-bit
    // label. The reading must still succeed, with 255, "none" and no id in their place.
    cut.extra_blocks = { block("lyid", { 0, 7 }), block("iOpa", {}), block("lclr", { 0 }) };
    PsdSpec spec;
    spec.layers = { styled, dissolving, group("Passing", { layer("In") }), cut };
    const ReadResult result = readDetails(spec);
    QVERIFY(result.ok());
    const std::vector<stratavue::psd::LayerNode>& tree = result.document.details->tree;
    // The nodes lie as Styled, Group, Plain, Passing, In, Cut. The indexes below rest on this
    // order, in which a group comes just before its children.
    QCOMPARE(tree.size(), std::size_t { 6 });
    const stratavue::psd::LayerNode& node = tree[0];
    QCOMPARE(stratavue::psd::blendModeText(node), std::string("mul "));
    QCOMPARE(int { node.opacity }, 128);
    QCOMPARE(int { node.fill_opacity }, 64);
    QVERIFY(node.clipped);
    QVERIFY(node.mask);
    QVERIFY(node.vector_mask);
    QCOMPARE(stratavue::psd::colorLabelId(node.color_label), std::string("orange"));
    QCOMPARE(node.id, std::optional<std::uint32_t>(77));
    // A group's blend mode is its divider block's, whatever its record holds.
    QCOMPARE(stratavue::psd::blendModeText(tree[1]), std::string("diss"));
    // "Passing" sets no blend mode of its own, and a group made that way reads as "pass".
    QCOMPARE(stratavue::psd::blendModeText(tree[3]), std::string("pass"));
    const stratavue::psd::LayerNode& bare = tree[2];
    QCOMPARE(int { bare.fill_opacity }, 255);
    QVERIFY(!bare.clipped && !bare.mask && !bare.vector_mask);
    QCOMPARE(stratavue::psd::colorLabelId(bare.color_label), std::string("none"));
    QCOMPARE(bare.id, std::optional<std::uint32_t>());
    const stratavue::psd::LayerNode& short_fields = tree[5];
    QCOMPARE(short_fields.name, std::string("Cut"));
    QCOMPARE(int { short_fields.fill_opacity }, 255);
    QCOMPARE(stratavue::psd::colorLabelId(short_fields.color_label), std::string("none"));
    QCOMPARE(short_fields.id, std::optional<std::uint32_t>());
}

void PsdDetailsTest::kinds_data()
{
    QTest::addColumn<LayerSpec>("spec");
    QTest::addColumn<LayerKind>("kind");
    // Makes one layer whose kind must follow from the keys of its blocks and its flags. The blocks
    // hold just the four default bytes, so the kind may not depend on parsing their contents.
    const auto with = [](std::vector<TaggedBlockSpec> blocks, std::uint8_t flags = 0) {
        LayerSpec spec = layer("Layer");
        spec.extra_blocks = std::move(blocks);
        spec.more_flags = flags;
        return spec;
    };
    QTest::newRow("pixels") << layer("Layer") << LayerKind::Pixel;
    QTest::newRow("group") << group("Group", {}) << LayerKind::Group;
    QTest::newRow("text") << with({ block("TySh") }) << LayerKind::Text;
    QTest::newRow("old text") << with({ block("tySh") }) << LayerKind::Text;
    // The fill block comes first here, so taking the first known key would give Fill. Text has to
    // win wherever its block stands.
    QTest::newRow("text whatever else")
        << with({ block("SoCo"), block("TySh") }) << LayerKind::Text;
    QTest::newRow("smart object") << with({ block("SoLd") }) << LayerKind::SmartObject;
    QTest::newRow("placed") << with({ block("PlLd") }) << LayerKind::SmartObject;
    QTest::newRow("solid colour") << with({ block("SoCo") }) << LayerKind::Fill;
    QTest::newRow("gradient") << with({ block("GdFl") }) << LayerKind::Fill;
    QTest::newRow("pattern") << with({ block("PtFl") }) << LayerKind::Fill;
    // The flag 0x10 says that the layer's pixels do not count. A fill with a vector mask is a
    // shape with it; the masked fill in the next row lacks it and stays a fill.
    QTest::newRow("shape tool") << with({ block("SoCo"), block("vmsk"), block("vogk") }, 0x10)
                                << LayerKind::Shape;
    // A fill with a vector mask whose pixels still count is a masked fill.
    QTest::newRow("masked fill") << with({ block("SoCo"), block("vmsk") }) << LayerKind::Fill;
    // A shape may have a stroke and no fill block, so the kind cannot hang on finding a fill.
    QTest::newRow("stroke only") << with({ block("vstk") }, 0x10) << LayerKind::Shape;
    QTest::newRow("levels") << with({ block("levl") }) << LayerKind::Adjustment;
    QTest::newRow("hue") << with({ block("hue2") }) << LayerKind::Adjustment;
    // The same flag and vector mask that make a fill a shape leave an adjustment layer what it is.
    QTest::newRow("masked adjustment")
        << with({ block("curv"), block("vmsk") }, 0x10) << LayerKind::Adjustment;
}

void PsdDetailsTest::kinds()
{
    QFETCH(LayerSpec, spec);
    QFETCH(LayerKind, kind);
    PsdSpec document;
    document.layers = { spec };
    const ReadResult result = readDetails(document);
    QVERIFY(result.ok());
    QCOMPARE(result.document.details->tree.front().kind, kind);
}

void PsdDetailsTest::properties()
{
    // The resolution is a 16.16 fixed-point number and the reader gives whole hundredths.
    // 0x00480000 is 72.0 and gives 7200. 0x00480290 adds 656 / 65536, about 0.01001, and gives
    // 7201. A fraction of 328 on top of 300 makes 30000.5005 hundredths, which rounds to 30001.
    const auto resolution = [](std::uint32_t fixed) {
        return ImageResourceSpec { 1005,
            Writer().u32(fixed).u16(1).u16(2).u32(fixed).u16(1).u16(2).done() };
    };
    // The byte after the version number says whether the document holds a real composite: 1 for
    // yes, 0 for no. The two strings and the last number are there to make the resource whole.
    const auto versionInfo = [](std::uint8_t composite) {
        return ImageResourceSpec { 1057,
            Writer()
                .u32(1)
                .u8(composite)
                .unicode("Adobe Photoshop")
                .unicode("Adobe Photoshop")
                .u32(1)
                .done() };
    };
    const auto cut = [](Bytes bytes, std::size_t size) {
        bytes.resize(size);
        return bytes;
    };
    // A resource's name is a length byte and its characters, padded to an even size. "a" takes 2
    // bytes and no pad; "ab" takes 3 and one pad byte. A reader that gets the pad wrong loses its
    // place and misses the resources that follow.
    const auto named = [](ImageResourceSpec resource, std::string name) {
        resource.name = std::move(name);
        return resource;
    };
    // One set of resources and what must be read from it. An empty optional means that the
    // document does not say, which for the composite is not the same as false.
    struct Case {
        const char* name;
        std::vector<ImageResourceSpec> resources;
        std::optional<std::uint32_t> resolution;
        std::optional<std::string> profile;
        std::optional<bool> composite;
    };
    const std::vector<Case> cases = {
        { "nothing said", {}, std::nullopt, std::nullopt, std::nullopt },
        { "72 ppi, composite", { resolution(0x00480000), versionInfo(1) }, 7200u, std::nullopt,
            true },
        // 72.01 as Photoshop stores it; 350 ppi; halves round up.
        { "72.01 ppi", { resolution(0x00480290) }, 7201u, std::nullopt, std::nullopt },
        { "350 ppi, no composite", { versionInfo(0), resolution(350u << 16) }, 35000u, std::nullopt,
            false },
        { "a half hundredth", { resolution((300u << 16) + 328) }, 30001u, std::nullopt,
            std::nullopt },
        { "version 2 profile",
            { ImageResourceSpec { 1039, iccProfile({ { "", "sRGB IEC61966-2.1" } }) } },
            std::nullopt, std::string("sRGB IEC61966-2.1"), std::nullopt },
        { "version 4, American English chosen",
            { ImageResourceSpec {
                1039, iccProfile({ { "deDE", "Profil" }, { "enUS", "Profile" } }) } },
            std::nullopt, std::string("Profile"), std::nullopt },
        { "version 4, else the first",
            { ImageResourceSpec {
                1039, iccProfile({ { "jaJP", "Japan" }, { "frFR", "France" } }) } },
            std::nullopt, std::string("Japan"), std::nullopt },
        // Named blocks: names shorter than the size field's place and longer, of
        // odd and even lengths, so that the pad byte is there or not.
        { "named blocks",
            { named(versionInfo(1), "a"), named(ImageResourceSpec { 4000, Bytes(3, 0) }, "ab"),
                named(ImageResourceSpec { 1039, iccProfile({ { "", "sRGB" } }) }, "abcdefg"),
                named(resolution(350u << 16), "abcdefgh") },
            35000u, std::string("sRGB"), true },
        // A profile cut short inside its description leaves the rest standing.
        { "damaged profile",
            { ImageResourceSpec { 1039, cut(iccProfile({ { "", "sRGB" } }), 180) },
                resolution(72u << 16) },
            7200u, std::nullopt, std::nullopt },
    };
    // The resources are walked where the first read of a file left them, unless they
    // are too large for it; then they are read through the file. A document with
    // a large plug-in block behind them takes the second way.
    QTemporaryDir temp;
    QVERIFY(temp.isValid());
    const QString path = temp.filePath(QStringLiteral("properties.psd"));
    for (const Case& c : cases) {
        // Each case runs four times: small and large resources, each from memory and from a file.
        // The expected values are the same in all four, so the way the bytes are reached may not
        // show in the result.
        for (const bool large : { false, true }) {
            PsdSpec spec;
            spec.layers = { layer("Layer") };
            spec.resources = c.resources;
            spec.image_resources_size = 30; // an opaque block behind them
            if (large) {
                // Four times the first window of a file that waits to be read, so the resource
                // section cannot fit in it whatever value that constant has.
                spec.resources.push_back(ImageResourceSpec {
                    4000, Bytes(4 * stratavue::psd::detail::FileSource::kWaitingFirstWindow, 0) });
            }
            const Bytes bytes = stratavue::testing::buildPsd(spec);
            QFile file(path);
            // One path serves all cases, so the file is emptied first; otherwise the tail of a
            // longer document would stay behind a shorter one.
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            QCOMPARE(file.write(reinterpret_cast<const char*>(bytes.data()),
                         static_cast<qint64>(bytes.size())),
                static_cast<qint64>(bytes.size()));
            // Closing writes out what Qt still buffers, which must happen before readFile opens
            // the same path.
            file.close();
            for (const bool from_file : { false, true }) {
                const std::string name = std::string(c.name) + (from_file ? ", from a file" : "")
                    + (large ? ", large resources" : "");
                const ReadResult result = from_file ? stratavue::psd::readFile(path.toStdString(),
                                              ReadOptions { true, true, false, false })
                                                    : readDetails(spec);
                QVERIFY2(result.ok(), name.c_str());
                const DocumentDetails& details = *result.document.details;
                QVERIFY2(details.resolution == c.resolution, name.c_str());
                QVERIFY2(details.icc_profile == c.profile, name.c_str());
                QVERIFY2(details.composite == c.composite, name.c_str());
                // An empty optional does not equal false, so a document that says nothing of a
                // composite must not be reported. The problem goes with an explicit 0 alone.
                QCOMPARE((details.problems & static_cast<std::uint8_t>(Problem::NoComposite)) != 0,
                    c.composite == false);
            }
        }
    }
}

void PsdDetailsTest::problems_data()
{
    QTest::addColumn<PsdSpec>("spec");
    QTest::addColumn<QString>("problems");
    const auto document = [](std::vector<LayerSpec> layers) {
        PsdSpec spec;
        spec.layers = std::move(layers);
        return spec;
    };
    const auto withId = [](LayerSpec spec, std::uint32_t id) {
        spec.layer_id = id;
        return spec;
    };
    LayerSpec blank = layer("Blank");
    blank.no_pixels = true;
    LayerSpec blank_fill = layer("Fill");
    blank_fill.no_pixels = true;
    blank_fill.extra_blocks = { block("SoCo") };
    PsdSpec without_composite = document({ layer("Layer") });
    without_composite.resources = { ImageResourceSpec {
        1057, Writer().u32(1).u8(0).unicode("").unicode("").u32(1).done() } };

    // "A" is there twice, but once at the top level and once inside "G". Names are compared among
    // the children of one parent, so this is no duplicate.
    QTest::newRow("clean") << document({ layer("A"), group("G", { layer("A") }), layer("B") })
                           << "";
    QTest::newRow("hidden deep inside")
        << document({ layer("A"), group("G", { group("H", { layer("x", true) }) }) })
        << "hidden-layers";
    QTest::newRow("hidden group") << document({ group("G", { layer("x") }, true) })
                                  << "hidden-layers";
    QTest::newRow("siblings share a name")
        << document({ layer("A"), group("G", { layer("x"), layer("x") }) }) << "duplicate-names";
    // A layer and a group under the same parent are compared with each other too.
    QTest::newRow("top-level siblings share a name")
        << document({ layer("A"), group("A", {}) }) << "duplicate-names";
    // Names are equal when their texts are, however they are stored.
    LayerSpec counted_nul = layer("x");
    counted_nul.luni_units = std::u16string(u"x") + u'\0';
    // The same letter stored without a Unicode name, as one byte E9 here and as the UTF-8 pair C3
    // A9 below. Comparing the stored bytes would find them different; the decoded texts are equal.
    LayerSpec latin = layer("\u00e9");
    latin.write_luni = false;
    latin.pascal_bytes_override = std::string("\xE9");
    LayerSpec utf8 = layer("\u00e9");
    utf8.write_luni = false;
    utf8.pascal_bytes_override = std::string("\xC3\xA9");
    QTest::newRow("one name counts its U+0000")
        << document({ layer("x"), counted_nul }) << "duplicate-names";
    QTest::newRow("one name in two legacy encodings")
        << document({ latin, utf8 }) << "duplicate-names";
    QTest::newRow("a stored and a Unicode name")
        << document({ latin, layer("\u00e9") }) << "duplicate-names";
    // The two spellings of one letter now have different parents, and the sibling "e" lacks the
    // accent, so nothing may be reported.
    QTest::newRow("one name in two encodings, in two groups")
        << document({ latin, group("G", { utf8, layer("e") }) }) << "";
    QTest::newRow("beyond the basic plane")
        << document({ layer("\U0001F47D"), layer("\U0001F47D") }) << "duplicate-names";
    // With no name stored anywhere the names' buffer stays empty.
    QTest::newRow("unnamed siblings") << document({ layer(""), layer("") }) << "duplicate-names";
    // Many siblings share the hash table's slots.
    std::vector<LayerSpec> many;
    for (int i = 0; i < 40; ++i)
        many.push_back(layer("Layer " + std::to_string(i)));
    QTest::newRow("many siblings, all different") << document(many) << "";
    many.push_back(layer("Layer 17"));
    QTest::newRow("many siblings, two alike") << document(many) << "duplicate-names";
    // Replaces the second "Layer 17", so that the two spellings added at the end are the one equal
    // pair among 42 siblings.
    many.back() = latin;
    many.push_back(utf8);
    QTest::newRow("many siblings, two alike in two encodings")
        << document(many) << "duplicate-names";
    QTest::newRow("accents differ") << document({ layer("\u00e9"), layer("\u00e8") }) << "";
    QTest::newRow("same ids") << document({ withId(layer("A"), 5), withId(layer("B"), 5) })
                              << "duplicate-ids";
    // IDs alike in their low bits meet in the table and must still be told apart.
    std::vector<LayerSpec> numbered;
    // The ids run from 40 << 16 down to 1 << 16, so their low 16 bits are all zero. The names
    // differ, which keeps duplicate-names out of the result.
    for (std::uint32_t i = 0; i < 40; ++i)
        numbered.push_back(withId(layer("Layer " + std::to_string(i)), (40 - i) << 16));
    QTest::newRow("many ids, all different") << document(numbered) << "";
    // The layer with i = 23 already has this id, since 40 - 23 is 17. The two stand far apart in
    // the list, so comparing neighbours would not find them.
    numbered.push_back(withId(layer("Last"), 17u << 16));
    QTest::newRow("many ids, two alike") << document(numbered) << "duplicate-ids";
    QTest::newRow("no composite") << without_composite << "no-composite";
    QTest::newRow("empty pixel layer") << document({ layer("A"), blank }) << "empty-layers";
    // Fills and groups have no pixels of their own and are not empty for that.
    QTest::newRow("empty fill and group") << document({ blank_fill, group("G", {}) }) << "";
    // The blank layer comes first in the document but its problem comes last in the text, since
    // the order is that of allProblems().
    QTest::newRow("several") << document({ blank, layer("x", true), layer("x") })
                             << "hidden-layers,duplicate-names,empty-layers";
}

void PsdDetailsTest::problems()
{
    QFETCH(PsdSpec, spec);
    QFETCH(QString, problems);
    const ReadResult result = readDetails(spec);
    QVERIFY(result.ok());
    QCOMPARE(problemIds(result.document.details->problems), problems);
    // Each problem's id must lead back to the same problem. The last check uses the beginning of
    // "hidden-layers": an id has to match whole.
    for (const Problem problem : stratavue::psd::allProblems())
        QCOMPARE(stratavue::psd::problemOfId(stratavue::psd::problemId(problem)), problem);
    QCOMPARE(stratavue::psd::problemOfId("hidden"), std::nullopt);
}

void PsdDetailsTest::fonts()
{
    LayerSpec heading = layer("Heading");
    // Parentheses delimit strings in this data, so a font name that holds them shows whether
    // escaped ones are read as part of the name.
    heading.extra_blocks
        = { block("TySh", typeToolBlock(engineData("Base-Font", "Title (Bold)"))) };
    LayerSpec body = layer("Body");
    body.extra_blocks = { block("TySh", typeToolBlock(engineData("Base-Font", "Body-Regular"))) };
    LayerSpec damaged = layer("Damaged");
    // The data ends inside a font's name, right after the byte order mark. This layer must add no
    // font, and it must not cost the others theirs or make the reading fail.
    damaged.extra_blocks
        = { block("TySh", typeToolBlock("<< /ResourceDict << /FontSet [ << /Name (\xFE\xFF")) };
    PsdSpec spec;
    spec.layers = { heading, group("G", { body, damaged }) };
    const ReadResult result = readDetails(spec, { true, false, true, false });
    QVERIFY(result.ok());
    // "Base-Font" is used by two layers and listed once. The fonts of the nested layer are found
    // although the tree was not asked for and stays empty.
    QCOMPARE(result.document.details->fonts,
        std::vector<std::string>({ "Title (Bold)", "Base-Font", "Body-Regular" }));
    QCOMPARE(result.document.details->tree.size(), std::size_t { 0 });
    QVERIFY(readDetails(spec, { true, false, false, false }).document.details->fonts.empty());
}

void PsdDetailsTest::links()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("assets")));
    // The files stay empty, since a link counts as found when its file exists, whatever is in it.
    const auto touch = [&](const QString& name) {
        QFile file(folder.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
    };
    touch(QStringLiteral("beside.png"));
    touch(QStringLiteral("assets/relative.png"));
    touch(QStringLiteral("assets/absolute.png"));
    const std::string absolute
        = folder.filePath(QStringLiteral("assets/absolute.png")).toStdString();

    // Each linked item can be found in one way at most: "beside.png" by its name next to the
    // document, "relative.png" by its relative path, "renamed.png" by its full URL although the
    // file there has another name. "gone.png" fails in all three. The embedded item needs no
    // outside file and must not be listed, so five items give four links.
    Writer links;
    links.bytes(
        linkedFileItem("liFE", "beside.png", "file:///nowhere/beside.png", "nowhere/beside.png"));
    links.bytes(linkedFileItem("liFD", "embedded.png", "", ""));
    links.bytes(linkedFileItem(
        "liFE", "relative.png", "file:///nowhere/relative.png", "assets/relative.png"));
    links.bytes(
        linkedFileItem("liFE", "renamed.png", "file://" + absolute, "elsewhere/renamed.png"));
    links.bytes(linkedFileItem("liFE", "gone.png", "file:///nowhere/gone.png", "nowhere/gone.png"));
    PsdSpec spec;
    LayerSpec placed = layer("Placed");
    placed.extra_blocks = { block("SoLE", Bytes(8, 0)) };
    spec.layers = { placed };
    spec.section_blocks_after = { TaggedBlockSpec { "8BIM", "lnk2", links.done(), 0 } };
    // The document must lie in the same folder as the files, since names and relative paths are
    // looked up from where it is.
    const QString path = folder.filePath(QStringLiteral("linked.psd"));
    QVERIFY(stratavue::testing::writePsdFile(path.toStdString(), spec));

    const ReadResult result
        = stratavue::psd::readFile(path.toStdString(), { true, false, false, true });
    QVERIFY(result.ok());
    const DocumentDetails& details = *result.document.details;
    QCOMPARE(details.links.size(), std::size_t { 4 });
    QStringList found;
    for (const stratavue::psd::LinkedFile& link : details.links)
        found << QString::fromStdString(link.name)
                + (link.found ? QString() : QStringLiteral(" missing"));
    QCOMPARE(
        found, QStringList({ "beside.png", "relative.png", "renamed.png", "gone.png missing" }));
    // A missing link still gives the path it was stored with, taken from the URL and not from the
    // relative path, which has no leading slash.
    QCOMPARE(details.links[3].path, std::string("/nowhere/gone.png"));
    // A path with a drive letter is stored as a URL with a slash before the letter.
    Writer drive;
    // The URL's path part is "/C:/Art/c.png"; the slash before the letter has to go, or the result
    // would not be a Windows path. This document is read from memory, so no folder is known and
    // just the path is checked.
    drive.bytes(linkedFileItem("liFE", "c.png", "file:///C:/Art/c.png", "c.png"));
    spec.section_blocks_after = { TaggedBlockSpec { "8BIM", "lnk2", drive.done(), 0 } };
    const Bytes bytes = stratavue::testing::buildPsd(spec);
    QCOMPARE(stratavue::psd::readBytes(bytes.data(), bytes.size(), { true, false, false, true })
                 .document.details->links.at(0)
                 .path,
        std::string("C:/Art/c.png"));
    QCOMPARE(problemIds(details.problems), QStringLiteral("missing-links"));
    // Links are looked for only when asked, and so are missing ones.
    const ReadResult unasked
        = stratavue::psd::readFile(path.toStdString(), { true, false, false, false });
    QVERIFY(unasked.document.details->links.empty());
    QCOMPARE(unasked.document.details->problems, std::uint8_t { 0 });
}

// Details are read on top of the survey's reading: whatever the bytes, damaged
// or whole, asking for them leaves the entries, the header and the error alone.
void PsdDetailsTest::detailsNeverChangeTheSurvey()
{
    Writer links;
    links.bytes(linkedFileItem("liFE", "a.png", "file:///a.png", "a.png"));
    LayerSpec text = layer("Text");
    text.extra_blocks = { block("TySh", typeToolBlock(engineData("F0", "F1"))),
        block("lclr", { 0, 1, 0, 0, 0, 0, 0, 0 }) };
    PsdSpec spec;
    spec.layers = { layer("Background"), group("G", { text, layer("Hidden", true) }) };
    spec.resources = { ImageResourceSpec { 1005, Writer().u32(72u << 16).zeros(12).done() },
        ImageResourceSpec { 1039, iccProfile({ { "enUS", "Profile" } }) } };
    spec.section_blocks_after = { TaggedBlockSpec { "8BIM", "lnk2", links.done(), 0 } };
    const Bytes whole = stratavue::testing::buildPsd(spec);
    const ReadOptions everything { true, true, true, true };

    // A fixed seed makes the damage the same in each run, so a failing round can be repeated.
    std::uint32_t state = 12345;
    const auto next = [&state] {
        // The product wraps modulo 2^32, which unsigned arithmetic allows. The low bits of such a
        // generator repeat after a few steps, so the lowest eight are dropped.
        state = state * 1103515245 + 12345;
        return state >> 8;
    };
    for (std::size_t round = 0; round < 3000; ++round) {
        Bytes bytes = whole;
        // Even rounds below the document's size cut it short, in steps of three bytes: round 0
        // leaves nothing, round 2 leaves 3 bytes, round 4 leaves 6, starting over past the end.
        // The other rounds keep the full length and overwrite up to four bytes, as two hits may
        // fall on the same one.
        if (round < whole.size() && round % 2 == 0) {
            bytes.resize(round / 2 * 3 % whole.size());
        } else {
            for (int flips = 0; flips < 4; ++flips)
                bytes[next() % bytes.size()] = static_cast<std::uint8_t>(next());
        }
        // The default options ask for no details, so this is the survey's own reading, against
        // which the other is measured.
        const ReadResult plain = stratavue::psd::readBytes(bytes.data(), bytes.size());
        const ReadResult detailed
            = stratavue::psd::readBytes(bytes.data(), bytes.size(), everything);
        QCOMPARE(detailed.error, plain.error);
        QCOMPARE(detailed.detail, plain.detail);
        QCOMPARE(detailed.header_read, plain.header_read);
        QCOMPARE(detailed.document.layers.size(), plain.document.layers.size());
        for (std::size_t i = 0; i < plain.document.layers.size(); ++i)
            QCOMPARE(detailed.document.layers[i].name, plain.document.layers[i].name);
        // Details must be there exactly when the plain reading succeeds: a fault in the details
        // alone may not take them away, and a failed reading may not leave half of them.
        QCOMPARE(detailed.document.details.has_value(), plain.ok());
        if (detailed.document.details) {
            const DocumentDetails& details = *detailed.document.details;
            // Even in a damaged document the count and the tree must agree. The document names two
            // fonts and one link; damage may lose or garble them but must not make more.
            QCOMPARE(details.tree.size(), std::size_t { details.layer_count });
            QVERIFY(details.fonts.size() <= 2);
            QVERIFY(details.links.size() <= 1);
        }
    }
}

// The reader needs no window, so the test runs with a core application and works on machines
// without a display.
QTEST_GUILESS_MAIN(PsdDetailsTest)
#include "test_psd_details.moc"
