/*
 * Turns a flat list of layers with depths into a tree that Qt's views can walk. setTree derives
 * the parent, row and child tables from the depths, and index, parent and rowCount answer from
 * those tables without searching the nodes. An index carries its node number as internal id, which
 * leads data back to the layer and its broken rules. The tables fit just the nodes they were built
 * from, so setTree replaces them together inside one model reset.
 */
#include "window/layer_tree_model.h"

#include "app/translator.h"

#include <QApplication>
#include <QBrush>
#include <QPalette>
#include <QStyle>

#include <cstring>

namespace {

using stratavue::psd::LayerKind;
using stratavue::psd::LayerNode;

// The key has room for four characters and the null its literal brings. Shorter keys are filled up
// with a space, as in "mul ", and match a layer's mode only with it.
struct BlendMode {
    char key[5];
    const char* name;
};

// Photoshop's blend modes in the order of its menu.
constexpr BlendMode kBlendModes[] = {
    { "pass", N_("Pass Through") },
    { "norm", N_("Normal") },
    { "diss", N_("Dissolve") },
    { "dark", N_("Darken") },
    { "mul ", N_("Multiply") },
    { "idiv", N_("Color Burn") },
    { "lbrn", N_("Linear Burn") },
    { "dkCl", N_("Darker Color") },
    { "lite", N_("Lighten") },
    { "scrn", N_("Screen") },
    { "div ", N_("Color Dodge") },
    { "lddg", N_("Linear Dodge (Add)") },
    { "lgCl", N_("Lighter Color") },
    { "over", N_("Overlay") },
    { "sLit", N_("Soft Light") },
    { "hLit", N_("Hard Light") },
    { "vLit", N_("Vivid Light") },
    { "lLit", N_("Linear Light") },
    { "pLit", N_("Pin Light") },
    { "hMix", N_("Hard Mix") },
    { "diff", N_("Difference") },
    { "smud", N_("Exclusion") },
    { "fsub", N_("Subtract") },
    { "fdiv", N_("Divide") },
    { "hue ", N_("Hue") },
    { "sat ", N_("Saturation") },
    { "colr", N_("Color") },
    { "lum ", N_("Luminosity") },
};

// In the order of LayerTreeModel::Column, as headerData picks a title by its section number.
constexpr const char* kColumnTitles[]
    = { N_("Name"), N_("Kind"), N_("Visible"), N_("Opacity"), N_("Fill opacity"), N_("Blend mode"),
          N_("Clipped"), N_("Layer mask"), N_("Vector mask"), N_("Color label"), N_("Layer ID") };
// Catches a column added without its title, or the reverse, but not two titles in the wrong order.
static_assert(std::size(kColumnTitles) == LayerTreeModel::ColumnCount);

QString blendModeName(const LayerNode& layer)
{
    for (const BlendMode& mode : kBlendModes) {
        if (std::memcmp(mode.key, layer.blend_mode, sizeof layer.blend_mode) == 0)
            return translate(mode.name);
    }
    // A mode the table lacks is shown by its raw characters. The length is passed, so no
    // terminating null is needed.
    return QString::fromLatin1(layer.blend_mode, sizeof layer.blend_mode);
}

QString layerKindName(LayerKind kind)
{
    // With no default label, a compiler can warn when a new kind is left out here. A value outside
    // the cases ends at the empty string below.
    switch (kind) {
    case LayerKind::Pixel:
        return translate("Pixel");
    case LayerKind::Group:
        return translate("Group");
    case LayerKind::Text:
        return translate("Text");
    case LayerKind::SmartObject:
        return translate("Smart object");
    case LayerKind::Shape:
        return translate("Shape");
    case LayerKind::Fill:
        return translate("Fill");
    case LayerKind::Adjustment:
        return translate("Adjustment");
    }
    return QString();
}

QString colorLabelName(std::uint16_t label)
{
    using stratavue::psd::kColorLabels;
    // A label beyond the table is shown as its bare number, so an unknown one can still be told
    // apart.
    return label < std::size(kColorLabels) ? translate(kColorLabels[label].name)
                                           : QString::number(label);
}

QString yesNo(bool value)
{
    return translate(value ? "Yes" : "No");
}

// Opacities are stored as 0 to 255; Photoshop shows them as whole per cents.
QString percent(std::uint8_t value)
{
    // Adding 127, about half of 255, rounds to the nearest whole: 128 gives 12927 / 255 = 50, 2
    // gives 327 / 255 = 1, and 255 gives exactly 100. The product is worked out as int, so it does
    // not overflow the byte.
    return translate("%1%").arg((value * 100 + 127) / 255);
}

} // namespace

LayerTreeModel::LayerTreeModel(QObject* parent) : QAbstractItemModel(parent)
{
    // The document, number 0, needs its empty child list from the start: a view may ask for the
    // top level's row count before setTree is called.
    m_children.resize(1);
}

void LayerTreeModel::setTree(std::vector<LayerNode> nodes, std::vector<QStringList> broken)
{
    beginResetModel();
    m_nodes = std::move(nodes);
    m_broken = std::move(broken);
    const std::size_t count = m_nodes.size();
    // One slot more than there are nodes, as slot 0 belongs to the document.
    m_parent.assign(count + 1, 0);
    m_row.assign(count + 1, 0);
    m_children.assign(count + 1, {});
    // The groups enclosing the node at hand, outermost first: a node's parent is
    // the last one above its depth.
    std::vector<std::uint32_t> enclosing;
    for (std::uint32_t number = 1; number <= count; ++number) {
        const std::size_t depth = node(number).depth;
        // Drops whatever lies as deep as this node or deeper. Depths 0, 1, 1, 0 give the parents
        // 0, 1, 1, 0 and the rows 0, 0, 1, 1: node 3 cuts node 2 off the list and finds node 1 at
        // its end.
        if (enclosing.size() > depth)
            enclosing.resize(depth);
        const std::uint32_t parent = enclosing.empty() ? 0 : enclosing.back();
        m_parent[number] = parent;
        // Read before the node is added, so the number of earlier siblings is its row.
        m_row[number] = static_cast<std::uint32_t>(m_children[parent].size());
        m_children[parent].push_back(number);
        // Layers are added as well as groups; the next node of the same depth cuts them off again.
        enclosing.push_back(number);
    }
    endResetModel();
}

void LayerTreeModel::retranslate()
{
    // The rows stay where they are, so the view keeps which groups are open.
    emit layoutAboutToBeChanged();
    emit layoutChanged();
    // The titles are not part of the rows' layout, so the header is told separately.
    emit headerDataChanged(Qt::Horizontal, 0, ColumnCount - 1);
}

QModelIndex LayerTreeModel::index(int row, int column, const QModelIndex& parent) const
{
    const std::size_t parent_number = parent.isValid() ? parent.internalId() : 0;
    // The order matters: the parent's number is checked before it subscripts m_children, and a
    // negative row is ruled out before the cast to an unsigned type.
    if (row < 0 || column < 0 || column >= ColumnCount || parent_number >= m_children.size()
        || static_cast<std::size_t>(row) >= m_children[parent_number].size())
        return QModelIndex();
    return createIndex(row, column, m_children[parent_number][static_cast<std::size_t>(row)]);
}

QModelIndex LayerTreeModel::indexOfNode(std::size_t position) const
{
    if (position >= m_nodes.size())
        return QModelIndex();
    // Positions count from 0 and node numbers from 1, so position 0 is node 1.
    const std::size_t number = position + 1;
    return createIndex(static_cast<int>(m_row[number]), Name, static_cast<quintptr>(number));
}

QModelIndex LayerTreeModel::parent(const QModelIndex& child) const
{
    if (!child.isValid())
        return QModelIndex();
    const std::uint32_t parent = m_parent[child.internalId()];
    // The document has no index of its own; an invalid one stands for it.
    if (parent == 0)
        return QModelIndex();
    // Always in column 0, the one column under which rowCount reports children.
    return createIndex(static_cast<int>(m_row[parent]), 0, parent);
}

int LayerTreeModel::rowCount(const QModelIndex& parent) const
{
    // By Qt's convention children hang from the first column only; otherwise each cell of a
    // group's row would seem to hold them.
    if (parent.isValid() && parent.column() != 0)
        return 0;
    const std::size_t number = parent.isValid() ? parent.internalId() : 0;
    return static_cast<int>(m_children[number].size());
}

int LayerTreeModel::columnCount(const QModelIndex&) const
{
    return ColumnCount;
}

QString LayerTreeModel::text(const LayerNode& layer, int column) const
{
    switch (column) {
    case Name:
        return QString::fromStdString(layer.name);
    case Kind:
        return layerKindName(layer.kind);
    case Visible:
        return yesNo(layer.visible);
    case Opacity:
        return percent(layer.opacity);
    case FillOpacity:
        return percent(layer.fill_opacity);
    case BlendMode:
        return blendModeName(layer);
    case Clipped:
        return yesNo(layer.clipped);
    case LayerMask:
        return yesNo(layer.mask);
    case VectorMask:
        return yesNo(layer.vector_mask);
    case ColorLabel:
        return colorLabelName(layer.color_label);
    case LayerId:
        // A layer without an ID leaves its cell blank.
        return layer.id ? QString::number(*layer.id) : QString();
    default:
        return QString();
    }
}

QVariant LayerTreeModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return QVariant();
    // The id is used as a subscript unchecked, so the index must come from the present tree, not
    // from one before the last reset.
    const std::size_t number = index.internalId();
    const std::uint32_t parent = m_parent[number];
    // A group that is hidden, itself or by its own group, hides what it holds,
    // whatever their own flags say.
    const bool hidden_by_group = parent != 0 && !node(parent).effective_visible;
    // Null both for a layer past the end of m_broken and for one with an empty list, so the roles
    // below need a single test.
    const QStringList* broken = number - 1 < m_broken.size() && !m_broken[number - 1].isEmpty()
        ? &m_broken[number - 1]
        : nullptr;
    switch (role) {
    case Qt::DisplayRole:
        return text(node(number), index.column());
    case Qt::ForegroundRole:
        if (hidden_by_group)
            return QApplication::palette().brush(QPalette::Disabled, QPalette::Text);
        return QVariant();
    case Qt::DecorationRole:
        // A layer that breaks a rule of the profile checked against stands out.
        if (broken != nullptr && index.column() == Name)
            return QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning);
        return QVariant();
    case Qt::ToolTipRole: {
        QStringList lines;
        if (hidden_by_group)
            lines << translate("Hidden by an enclosing group");
        if (broken != nullptr)
            lines << translate("Breaks: %1").arg(broken->join(QStringLiteral("\n")));
        return lines.isEmpty() ? QVariant() : QVariant(lines.join(QLatin1Char('\n')));
    }
    case Qt::TextAlignmentRole:
        // An empty answer leaves the names at the view's own alignment; the other columns are
        // centred.
        if (index.column() == Name)
            return QVariant();
        return static_cast<int>(Qt::AlignCenter);
    default:
        return QVariant();
    }
}

QVariant LayerTreeModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0
        || section >= ColumnCount)
        return QVariant();
    return translate(kColumnTitles[section]);
}
