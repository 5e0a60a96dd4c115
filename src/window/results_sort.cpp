/*
 * Turns clicks on the header into a sort state, a column and a direction, and puts the rows in
 * that order. A click changes the state; apply() then works out the order on the worker and hands
 * it to the model through the sizer, which carries the row heights along. The same state is
 * applied again when a new model is shown, so columnsChosen() has to renumber the sorted column
 * while the old model is still in the view.
 */
#include "window/results_sort.h"

#include "analysis/progress.h"
#include "analysis/results_display_abstract_table.h"
#include "widgets/row_sizer.h"
#include "window/results_selection.h"

#include <QHeaderView>
#include <QTableView>

#include <algorithm>
#include <memory>
#include <optional>

ResultsSort::ResultsSort(QTableView* view, RowSizer* sizer)
    : QObject(view), m_view(view), m_sizer(sizer)
{
    QHeaderView* header = m_view->horizontalHeader();
    header->setSectionsClickable(true);
    connect(header, &QHeaderView::sectionClicked, this, &ResultsSort::headerClicked);
}

void ResultsSort::headerClicked(int section)
{
    // A picture has no value to sort by: the rows stay as they are.
    const ResultsDisplayAbstractTable* shown = shownModel(m_view);
    if (const std::optional<stratavue::OptionalColumn> optional
        = shown != nullptr ? shown->optionalColumnAt(section) : std::nullopt;
        optional && !stratavue::optionalColumnHasFacts(*optional)) {
        // The header moves its own arrow on a click, so it is put back to the sort in force.
        showIndicator();
        return;
    }
    const int previous_column = m_column;
    const Qt::SortOrder previous_order = m_order;
    if (section != m_column) {
        m_column = section;
        m_order = Qt::AscendingOrder;
    } else if (m_order == Qt::AscendingOrder) {
        m_order = Qt::DescendingOrder;
    } else {
        // Clicking column 2 again and again gives 2 ascending, 2 descending, -1, then 2 ascending
        // once more, as no section equals -1.
        m_column = -1;
    }
    if (!apply()) {
        // Stopped: the rows stay in the order they were in, and so does the header.
        m_column = previous_column;
        m_order = previous_order;
        showIndicator();
    }
}

void ResultsSort::modelShown()
{
    if (!apply()) {
        m_column = -1;
        apply();
    }
}

void ResultsSort::columnsChosen(const std::vector<stratavue::OptionalColumn>& columns)
{
    const ResultsDisplayAbstractTable* before = shownModel(m_view);
    if (before == nullptr || m_column < 0)
        return;
    const std::optional<stratavue::OptionalColumn> sorted_by = before->optionalColumnAt(m_column);
    if (!sorted_by)
        return;
    const auto found = std::find(columns.begin(), columns.end(), *sorted_by);
    // With 10 table columns and optional columns A and B, a sort by B is column 11. If only B
    // stays it becomes 10; if B goes it becomes -1.
    m_column = found == columns.end()
        ? -1
        : static_cast<int>(before->table().columnCount() + (found - columns.begin()));
}

void ResultsSort::showIndicator()
{
    QHeaderView* header = m_view->horizontalHeader();
    header->setSortIndicatorShown(m_column >= 0);
    header->setSortIndicator(m_column, m_order);
}

bool ResultsSort::apply()
{
    showIndicator();
    ResultsDisplayAbstractTable* shown = shownModel(m_view);
    // Rows still in some other order go on from here even without a sort: the order stays empty,
    // which stands for walk order.
    if (shown == nullptr || (m_column < 0 && shown->inWalkOrder()))
        return true;
    // Tall rows are as high as their own layer lists: their heights go with
    // them. Where each row was before the move is worked out with the order,
    // as it takes a pass over every row.
    const std::shared_ptr<const stratavue::ResultsTable> table = shown->sharedTable();
    const std::vector<stratavue::OptionalColumn> optional = shown->optionalColumns();
    const CellTexts texts = shown->cellTexts();
    const ResultsDisplayAbstractTable::Order before = shown->order();
    const int column = m_column;
    const Qt::SortOrder sort_order = m_order;
    const std::size_t rows = table->rowCount();
    ResultsDisplayAbstractTable::Order order;
    std::optional<std::vector<std::uint32_t>> old_rows;
    const std::unique_ptr<Progress> progress = makeProgress();
    const bool done = progress->aside(
        N_("Sorting rows"), N_("Rows sorted: %1 of %2"), rows, [&](Progress::Aside aside) {
            if (column >= 0) {
                std::optional<ResultsDisplayAbstractTable::Order> sorted = sortedOrder(
                    *table, optional, column, sort_order, texts, &aside.stop, &aside.done);
                if (!sorted)
                    return;
                order = std::move(*sorted);
            }
            // Both orders give the table row for a shown row. With before {2, 0, 1}, was becomes
            // {1, 2, 0}; a new order {0, 1, 2} then gives old_rows {1, 2, 0}.
            std::vector<std::uint32_t> was(rows);
            for (std::size_t row = 0; row < rows; ++row)
                was[before.empty() ? row : before[row]] = static_cast<std::uint32_t>(row);
            old_rows.emplace(rows);
            for (std::size_t row = 0; row < rows; ++row)
                (*old_rows)[row] = was[order.empty() ? row : order[row]];
        });
    // A stopped sort leaves old_rows unset, and the model has not been touched up to here.
    if (!done || !old_rows)
        return false;
    m_sizer->keepHeightsAcross([&] { shown->showInOrder(std::move(order)); }, *old_rows);
    return true;
}
