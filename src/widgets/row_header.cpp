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
    m_sharing = true;
    m_empty_section_size.reset();
    sizing();
    m_sharing = false;
    m_empty_section_size.reset();
}

QSize RowHeader::sectionSizeFromContents(int logicalIndex) const
{
    const QAbstractItemModel* source = model();
    if (!m_sharing || source == nullptr)
        return QHeaderView::sectionSizeFromContents(logicalIndex);
    // Everything a section's size depends on besides the header's own state.
    for (const int role : { Qt::SizeHintRole, Qt::DisplayRole, Qt::DecorationRole, Qt::FontRole }) {
        if (source->headerData(logicalIndex, orientation(), role).isValid())
            return QHeaderView::sectionSizeFromContents(logicalIndex);
    }
    if (!m_empty_section_size)
        m_empty_section_size = QHeaderView::sectionSizeFromContents(logicalIndex);
    return *m_empty_section_size;
}
