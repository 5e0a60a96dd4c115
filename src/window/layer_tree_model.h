#pragma once

#include "analysis/psd_reader.h"

#include <QAbstractItemModel>
#include <QStringList>

#include <cstdint>
#include <vector>

// One document's layers and groups as a tree, nested as its groups are, for the
// Details window. Texts are made when the view asks for them, in the language in
// force then, so a tree of any size costs only the rows on screen.
class LayerTreeModel final : public QAbstractItemModel {
    Q_OBJECT

public:
    enum Column {
        Name,
        Kind,
        Visible,
        Opacity,
        FillOpacity,
        BlendMode,
        Clipped,
        LayerMask,
        VectorMask,
        ColorLabel,
        LayerId,
        ColumnCount,
    };

    explicit LayerTreeModel(QObject* parent = nullptr);

    // The nodes as the reader gives them: in stored order, each group before its
    // children, with their depths.
    // broken gives, by position in nodes, the texts of the rules a layer
    // breaks; a layer beyond its end breaks none.
    void setTree(
        std::vector<stratavue::psd::LayerNode> nodes, std::vector<QStringList> broken = {});
    const std::vector<stratavue::psd::LayerNode>& tree() const { return m_nodes; }
    // The index of the node at position in the nodes given, in the Name column.
    QModelIndex indexOfNode(std::size_t position) const;
    // Shows every text again in the language now in force.
    void retranslate();

    QModelIndex index(
        int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(
        int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    // Nodes are numbered from 1 in m_nodes order; 0 stands for the document,
    // the parent of the top level. An index's internal id is its node number.
    const stratavue::psd::LayerNode& node(std::size_t number) const { return m_nodes[number - 1]; }
    QString text(const stratavue::psd::LayerNode& layer, int column) const;

    std::vector<stratavue::psd::LayerNode> m_nodes;
    std::vector<QStringList> m_broken; // by position in m_nodes
    std::vector<std::uint32_t> m_parent; // by node number; 0 for the top level
    std::vector<std::uint32_t> m_row; // the node's position among its siblings
    std::vector<std::vector<std::uint32_t>> m_children; // by node number, 0 the top level
};
