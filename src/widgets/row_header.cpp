#include "widgets/row_header.h"

#include <QAbstractItemModel>

RowHeader::RowHeader(QWidget* parent) : QHeaderView(Qt::Vertical, parent)
{
    // As the row header a table view makes for itself: a click selects the row.
    setSectionsClickable(true);
    setHighlightSections(true);
}

void RowHeader::shareEmptySectionSize(const std::function<void()>& sizing)
{
    sharing_ = true;
    empty_section_size_.reset();
    sizing();
    sharing_ = false;
    empty_section_size_.reset();
}

QSize RowHeader::sectionSizeFromContents(int logicalIndex) const
{
    const QAbstractItemModel* source = model();
    if (!sharing_ || source == nullptr)
        return QHeaderView::sectionSizeFromContents(logicalIndex);
    // Everything a section's size depends on besides the header's own state.
    for (const int role : { Qt::SizeHintRole, Qt::DisplayRole, Qt::DecorationRole, Qt::FontRole }) {
        if (source->headerData(logicalIndex, orientation(), role).isValid())
            return QHeaderView::sectionSizeFromContents(logicalIndex);
    }
    if (!empty_section_size_)
        empty_section_size_ = QHeaderView::sectionSizeFromContents(logicalIndex);
    return *empty_section_size_;
}
